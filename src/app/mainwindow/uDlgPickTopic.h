#pragma once
// The topic picker: the project's topic tree in a dialog; OK or a double click confirms the
// selected topic.
#include <QDialog>
#include <optional>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;

namespace tw {

class TDocProject;

class TfrmPickTopic : public QDialog {
    Q_OBJECT
  public:
    TfrmPickTopic(QWidget* owner, const TDocProject& project);

    // Shows the picker; the chosen topic's id, or nothing when cancelled.
    static std::optional<std::string> Execute(QWidget* owner, const TDocProject& project);

    QTreeWidget* Tree() const { return tvPick; }
    const std::string& SelectedID() const { return FSelectedID; }
    // OK and double click: confirm the selected topic; without one it counts as Cancel.
    void btnOKClick();

  private:
    void FillTree();
    void AddSubtree(QTreeWidgetItem* parent, const std::string& topicId, int depth);

    const TDocProject& FProject;
    std::string FSelectedID;
    QTreeWidget* tvPick = nullptr;
};

}  // namespace tw

#pragma once
// The topic tree: one node per topic, carrying the topic's id. Dragging a node onto another
// is ours, not QTreeWidget's: the row under the pointer is cut in thirds (before, as the last
// child, after) and the window decides and moves the topic in the project, then rebuilds.
#include <QTreeWidget>
#include <functional>
#include <string>

#include "app/mainwindow/uTreeDrop.h"

namespace tw {

class TTopicTreeWidget : public QTreeWidget {
    Q_OBJECT
  public:
    explicit TTopicTreeWidget(QWidget* parent = nullptr);

    static constexpr int kIdRole = Qt::UserRole;
    static std::string IdOf(const QTreeWidgetItem* item);

    // Whether the dragged topic may land on the target (set by the window).
    std::function<bool(const std::string& draggedId, const std::string& targetId)> CanDrop;

    // What a drag over `position` (viewport coordinates) would do; false when refused.
    bool DropAt(const QPoint& position, const std::string& draggedId, std::string& targetId,
                TDropMode& mode) const;

  signals:
    void topicDropped(const QString& draggedId, const QString& targetId, int mode);
    void renameRequested();
    void deleteRequested();

  protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void ClearDropMark();

    std::string FDragId;  // the topic being dragged
    QTreeWidgetItem* FDropTarget = nullptr;
    TDropMode FDropMode = TDropMode::dmChild;
};

}  // namespace tw

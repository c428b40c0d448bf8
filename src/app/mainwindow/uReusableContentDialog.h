#pragma once
// The dialog in which the author edits the project's variables, snippets and conditions, one
// grid per kind, and picks a token to insert at the editor's caret. The rows-to-content rules
// are plain functions, so they are tested without the dialog.
#include <QDialog>
#include <string>
#include <vector>

#include "reuse/uReusableContent.h"

class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tw {

// One grid row as typed: the name cell and the value cell.
struct TReusableRow {
    std::string name;
    std::string value;
};

// The rows a grid gets for that many entries, header included: room for at least eleven new
// entries, and never fewer than sixteen rows.
int ReusableGridRowCount(size_t entries);
// Whether a condition's cell switches it on: "true", "yes", "1" or "on" (trimmed, any case).
bool IsConditionEnabledText(const std::string& text);
// The store the three grids describe: rows with a blank name are dropped, names are trimmed,
// values kept as typed.
TReusableProjectContent ContentFromRows(const std::vector<TReusableRow>& variables,
                                        const std::vector<TReusableRow>& snippets,
                                        const std::vector<TReusableRow>& conditions);

// Which button closed the dialog.
enum class TReusableChoice {
    Cancel,
    Save,
    InsertVariable,
    InsertSnippet,
    InsertBeginCondition,
    InsertEndCondition
};

class TReusableContentDialog : public QDialog {
    Q_OBJECT
  public:
    TReusableContentDialog(const TReusableProjectContent& content, QWidget* parent);

    TReusableChoice Choice() const { return FChoice; }
    // The store as the grids hold it now.
    TReusableProjectContent Content() const;
    // The trimmed name of the current row of the grid the choice's kind lives in (the first
    // entry row when the current row is none).
    std::string SelectedName(TReusableChoice choice) const;

    QTabWidget* Pages() const { return FPages; }
    QTableWidget* Grid(int tab) const { return FGrids[tab]; }
    QPushButton* Button(TReusableChoice choice) const;

  private:
    QTableWidget* AddTab(const char* caption, const char* valueHeader, bool translateHeader,
                         const std::vector<const char*>& help);
    // Only the insert buttons of the visible tab can be pressed.
    void UpdateButtons();
    void Finish(TReusableChoice choice);
    std::vector<TReusableRow> Rows(int tab) const;

    TReusableChoice FChoice = TReusableChoice::Cancel;
    QTabWidget* FPages = nullptr;
    QTableWidget* FGrids[3] = {nullptr, nullptr, nullptr};
    std::vector<std::pair<TReusableChoice, QPushButton*>> FButtons;
};

}  // namespace tw

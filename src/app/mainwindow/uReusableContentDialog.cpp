/*
 * Builds a tabbed dialog for editing a project's variables, snippets and conditions as two-column
 * grids, and for picking one entry to insert. The constructor fills each grid from
 * TReusableProjectContent and adds blank spare rows. Every button except Cancel closes the dialog
 * through Finish, which commits any open cell editor and records the choice. Afterwards Content()
 * rebuilds the content from all grid rows and drops those with a blank name. SelectedName()
 * returns the name in the current row of the tab that matches an insert choice.
 */
#include "app/mainwindow/uReusableContentDialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/uQtText.h"
#include "i18n/translation.h"

namespace tw {

namespace {

// This is a marker in the snippets' help list. AddTab compares pointers, not text, so only this
// very array triggers the specially translated example row.
const char kSnippetExample[] = "(snippet example)";

// Trims whitespace as QString defines it, by a round trip through QString.
std::string Trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// Snippet HTML keeps its line breaks: its cells are edited in a multi-line box that opens
// taller than the row (Return starts a new line, Tab moves on, leaving the cell keeps the text).
class TMultiLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        // Tab changes the focus instead of inserting a tab character, so Tab still moves through
        // the grid.
        auto* editor = new QPlainTextEdit(parent);
        editor->setTabChangesFocus(true);
        editor->setAccessibleName(Tr("Snippet HTML"));
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // Text is read and written through EditRole, so line breaks survive the edit round trip.
        static_cast<QPlainTextEdit*>(editor)->setPlainText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        model->setData(index, static_cast<QPlainTextEdit*>(editor)->toPlainText(), Qt::EditRole);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        QRect area = option.rect;
        // The editor opens five rows tall, with at least 120 pixels; a 26-pixel row gives max(130,
        // 120) = 130.
        area.setHeight(std::max(area.height() * 5, 120));
        editor->setGeometry(area);
    }
};

}  // namespace

// Leaves room for new entries: twelve spare rows beyond the stored ones and at least 16 in all.
// For example, 3 entries give max(15, 16) = 16 and 10 entries give 22.
int ReusableGridRowCount(size_t entries) {
    return std::max(static_cast<int>(entries) + 12, 16);
}

// Case and surrounding spaces are ignored, so " Yes " counts as on. Any other text, including an
// empty one, counts as off.
bool IsConditionEnabledText(const std::string& text) {
    const QString value = QString::fromStdString(text).trimmed().toLower();
    return value == QLatin1String("true") || value == QLatin1String("yes") ||
           value == QLatin1String("1") || value == QLatin1String("on");
}

// Rows whose trimmed name is empty are skipped, which is how blank spare rows vanish. Names are
// stored trimmed but values as typed. Duplicate names are all kept, in grid order.
TReusableProjectContent ContentFromRows(const std::vector<TReusableRow>& variables,
                                        const std::vector<TReusableRow>& snippets,
                                        const std::vector<TReusableRow>& conditions) {
    TReusableProjectContent content;
    for (const TReusableRow& row : variables)
        if (std::string name = Trimmed(row.name); !name.empty())
            content.Variables().push_back({name, row.value});
    for (const TReusableRow& row : snippets)
        if (std::string name = Trimmed(row.name); !name.empty())
            content.Snippets().push_back({name, row.value});
    for (const TReusableRow& row : conditions)
        if (std::string name = Trimmed(row.name); !name.empty())
            content.Conditions().push_back({name, IsConditionEnabledText(row.value)});
    return content;
}

TReusableContentDialog::TReusableContentDialog(const TReusableProjectContent& content,
                                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dlgReusableContent"));
    setWindowTitle(Tr("Variables, snippets and conditions"));
    setAccessibleName(windowTitle());
    setSizeGripEnabled(true);
    setMinimumSize(820, 560);
    QSize size(1100, 760);
    // The size grows with the screen: 55% of the available width and 75% of its height, never
    // below 1100×760, then clipped to the screen. A 2560×1400 work area gives 1408×1050. With no
    // screen the fixed 1100×760 stays.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        QRect work = screen->availableGeometry();
        size = QSize(std::max(1100, work.width() * 55 / 100), std::max(760, work.height() * 3 / 4))
                   .boundedTo(work.size());
    }
    resize(size);

    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("Pages"));
    FPages->setAccessibleName(Tr("Reusable content"));
    layout->addWidget(FPages, 1);

    // The FGrids indexes 0, 1 and 2 match the tab order, which UpdateButtons, Rows and
    // SelectedName rely on.
    FGrids[0] = AddTab("Variables", "Value", true,
                       {"Variables let you define text once and reuse it in many topics. ",
                        "Use exactly this token form in text: {var:VariableName}. ",
                        "Example row: Name = ProductName, Value = Vido Vediz. ",
                        "On export, every {var:ProductName} token is replaced with Vido Vediz. ",
                        "After changing the value here, export again and all variable tokens use "
                        "the new value."});
    // The false here keeps the snippets' "HTML" header untranslated.
    FGrids[1] =
        AddTab("Snippets", "HTML", false,
               {"Snippets let you store reusable HTML once and reuse it in many topics. ",
                "Use exactly this token form in text: {snip:SnippetName}. ", kSnippetExample,
                "On export, every {snip:SupportNote} token is replaced with that HTML. ",
                "Snippet HTML may also contain {var:ProductName}, {snip:OtherSnippet}, or "
                "{begincond:ProEdition}...{endcond}."});
    FGrids[2] = AddTab(
        "Conditions", "Enabled", true,
        {"Conditions are ON/OFF switches for normal editor text. ",
         "Put {begincond:ConditionName} before the content and {endcond} after it. ",
         "Example row: Name = ProEdition, Enabled = false.",
         "And we write in editor: {begincond:ProEdition}This paragraph appears only in Pro "
         "builds. {endcond}",
         "If value in second column (Enabled) is true, yes, 1, or on, the content between the "
         "tokens is exported. ",
         "If value in second column (Enabled) is false, no, 0, off, or empty, that content is "
         "removed."});
    // Only the snippets' HTML column gets the multi-line editor; the delegate is parented to that
    // grid.
    FGrids[1]->setItemDelegateForColumn(1, new TMultiLineDelegate(FGrids[1]));

    auto fill = [](QTableWidget* grid,
                   const std::vector<std::pair<std::string, std::string>>& rows) {
        // For example, 2 variables give 16 - 1 = 15 rows: 2 filled and 13 blank.
        grid->setRowCount(ReusableGridRowCount(rows.size()) - 1);  // the header is not a row here
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < 2; ++c) {
                const size_t index = static_cast<size_t>(r);
                QString text;
                if (index < rows.size())
                    text = QString::fromStdString(c == 0 ? rows[index].first : rows[index].second);
                // Every cell gets an item, blank ones too, so typing into a spare row edits an
                // existing item.
                grid->setItem(r, c, new QTableWidgetItem(text));
            }
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& v : content.Variables()) rows.emplace_back(v.Name, v.Value);
    fill(FGrids[0], rows);
    rows.clear();
    for (const auto& s : content.Snippets()) rows.emplace_back(s.Name, s.Html);
    fill(FGrids[1], rows);
    rows.clear();
    for (const auto& c : content.Conditions())
        rows.emplace_back(c.Name, c.Enabled ? "true" : "false");
    fill(FGrids[2], rows);

    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);
    // Each button carries its choice into Finish. With autoDefault off, only Save acts as the
    // default button.
    auto addButton = [&](TReusableChoice choice, const char* caption, const char* name) {
        auto* button = new QPushButton(Tr(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(button->text());
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, choice] { Finish(choice); });
        FButtons.emplace_back(choice, button);
        buttons->addWidget(button);
        return button;
    };
    addButton(TReusableChoice::InsertVariable, "Insert variable", "btnInsertVariable");
    addButton(TReusableChoice::InsertSnippet, "Insert snippet", "btnInsertSnippet");
    addButton(TReusableChoice::InsertBeginCondition, "Insert begin condition",
              "btnInsertBeginCondition");
    addButton(TReusableChoice::InsertEndCondition, "Insert end condition", "btnInsertEndCondition");
    buttons->addStretch(1);
    addButton(TReusableChoice::Save, "Save", "btnSave")->setDefault(true);
    // Cancel is kept out of FButtons; it rejects the dialog without recording a choice.
    auto* cancel = new QPushButton(Tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);

    FPages->setCurrentIndex(0);
    // The insert buttons follow the open tab; the call below sets them for the first tab.
    connect(FPages, &QTabWidget::currentChanged, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

QTableWidget* TReusableContentDialog::AddTab(const char* caption, const char* valueHeader,
                                             bool translateHeader,
                                             const std::vector<const char*>& help) {
    auto* page = new QWidget(FPages);
    auto* layout = new QVBoxLayout(page);
    QStringList lines;
    for (const char* line : help) {
        // The snippets' example row is translated around the support address, kept as it is.
        if (line == kSnippetExample)
            lines << Tr("Example row: Name = SupportNote, HTML = <p>Contact <b>") +
                         QStringLiteral("support@tomewise.org") + Tr("</b> for help.</p>. ");
        else
            lines << Tr(line);
    }
    // PlainText shows the help's tags and tokens literally instead of rendering them.
    auto* label = new QLabel(lines.join(QLatin1Char('\n')), page);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // Object names come from the untranslated caption (for example lblHelpVariables), so they are
    // the same in every language.
    label->setObjectName(QStringLiteral("lblHelp%1").arg(QString::fromLatin1(caption)));
    label->setAccessibleName(Tr(caption));
    layout->addWidget(label);

    auto* grid = new QTableWidget(0, 2, page);
    grid->setObjectName(QStringLiteral("grid%1").arg(QString::fromLatin1(caption)));
    grid->setAccessibleName(Tr(caption));
    grid->setHorizontalHeaderLabels(
        {Tr("Name"), translateHeader ? Tr(valueHeader) : QString::fromLatin1(valueHeader)});
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // AllEditTriggers starts editing as soon as the user types in a cell.
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid->setTabKeyNavigation(true);
    // Rows are at least 26 pixels high, or the font height plus 10 when that is more.
    const int rowHeight = std::max(26, fontMetrics().height() + 10);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->setColumnWidth(0, 190);
    grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid, 1);
    FPages->addTab(page, Tr(caption));
    return grid;
}

// Choices the switch does not name, such as Save, are left as they are.
void TReusableContentDialog::UpdateButtons() {
    const int tab = FPages->currentIndex();
    for (const auto& [choice, button] : FButtons) {
        switch (choice) {
            case TReusableChoice::InsertVariable:
                button->setEnabled(tab == 0);
                break;
            case TReusableChoice::InsertSnippet:
                button->setEnabled(tab == 1);
                break;
            case TReusableChoice::InsertBeginCondition:
            case TReusableChoice::InsertEndCondition:
                button->setEnabled(tab == 2);
                break;
            default:
                break;
        }
    }
}

// A linear search; returns null for a choice without a button.
QPushButton* TReusableContentDialog::Button(TReusableChoice choice) const {
    for (const auto& [c, button] : FButtons)
        if (c == choice) return button;
    return nullptr;
}

void TReusableContentDialog::Finish(TReusableChoice choice) {
    // A cell still being edited holds the author's last words: its editor hands them over
    // when it loses the focus.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // The choice is stored before accept(), so it is set by the time exec() returns.
    FChoice = choice;
    accept();
}

// Returns every row, blank ones included, with empty text for a cell without an item. Filtering is
// left to ContentFromRows.
std::vector<TReusableRow> TReusableContentDialog::Rows(int tab) const {
    std::vector<TReusableRow> rows;
    QTableWidget* grid = FGrids[tab];
    for (int r = 0; r < grid->rowCount(); ++r) {
        auto text = [&](int c) {
            QTableWidgetItem* item = grid->item(r, c);
            return item ? item->text().toStdString() : std::string();
        };
        rows.push_back({text(0), text(1)});
    }
    return rows;
}

// The grids are read in tab order: variables, snippets, conditions.
TReusableProjectContent TReusableContentDialog::Content() const {
    return ContentFromRows(Rows(0), Rows(1), Rows(2));
}

std::string TReusableContentDialog::SelectedName(TReusableChoice choice) const {
    // Any choice other than the two single-tab inserts maps to the conditions tab.
    int tab = choice == TReusableChoice::InsertVariable  ? 0
              : choice == TReusableChoice::InsertSnippet ? 1
                                                         : 2;
    QTableWidget* grid = FGrids[tab];
    // With no current row, row 0 is used. The result is empty when that name cell is blank.
    int row = grid->currentRow() < 0 ? 0 : grid->currentRow();
    QTableWidgetItem* item = grid->item(row, 0);
    return item ? Trimmed(item->text().toStdString()) : std::string();
}

}  // namespace tw

// The formatting toolbar above the editor: its controls and lists, the commands they send to
// the page, the Edit menu's commands, and the caret reports that make the controls show the
// formatting at the caret.
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "app/mainwindow/uCaretSync.h"
#include "app/mainwindow/uColorBox.h"
#include "app/mainwindow/uFontFamilies.h"
#include "app/mainwindow/uIcons.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uTopicTree.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uJson.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// Runs the callback for Enter in a box and swallows the key (no beep, no item added).
class TEnterKeyFilter : public QObject {
  public:
    // The filter is parented to the box, so it is deleted with the box; the callback runs on every
    // Enter press.
    TEnterKeyFilter(QObject* parent, std::function<void()> onEnter)
        : QObject(parent), FOnEnter(std::move(onEnter)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                FOnEnter();
                // Returning true stops the key here, so the line edit and the box never get Enter.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> FOnEnter;
};

// Whether the keyboard focus is in the control (an editable box's line edit included).
bool HasFocusWithin(const QWidget* control) {
    const QWidget* focus = QApplication::focusWidget();
    // False when no widget in the application has focus.
    return focus && (focus == control || control->isAncestorOf(focus));
}

bool IsDroppedDown(const QComboBox* box) {
    // True while the box's popup list is open, so a report does not change the box under an open
    // list.
    return box->view() && box->view()->isVisible();
}

// Selects the first entry whose trimmed caption equals the text (letter case ignored).
int SelectCaption(QComboBox* box, const QString& text) {
    QString wanted = text.trimmed();
    for (int i = 0; i < box->count(); ++i) {
        // Both sides are trimmed and compared ignoring case, so " 1.5 " matches the entry "1.5".
        if (box->itemText(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            box->setCurrentIndex(i);
            return i;
        }
    }
    // No match leaves the current index as it was; callers then set the edit text themselves.
    return -1;
}

QFrame* MakeBevel(QWidget* parent, const char* objectName) {
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(QString::fromLatin1(objectName));
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    // An 8 by 24 sunken vertical line that separates button groups on the toolbar.
    bevel->setFixedSize(8, 24);
    bevel->setAccessibleName(QStringLiteral("Separator"));
    return bevel;
}

// Indexed like cmbHeading's entries: 0 is "Standard text" and sends "p", and 1 to 3 are H1 to H3.
const char* const kHeadingTags[] = {"p", "h1", "h2", "h3"};

}  // namespace

// Sets FUpdatingUi for its lifetime: the host filling its own controls must not echo back.
class TUpdatingUiScope {
  public:
    // The destructor clears the flag when the scope ends, also when an exception leaves it.
    explicit TUpdatingUiScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TUpdatingUiScope() { FFlag = false; }
    TUpdatingUiScope(const TUpdatingUiScope&) = delete;
    TUpdatingUiScope& operator=(const TUpdatingUiScope&) = delete;

  private:
    bool& FFlag;
};

// Creates every toolbar control through small helper lambdas and pushes them into FToolbarGroups,
// each button or bevel as a group of its own and each icon label with its box as one group. It
// then wires the signals and fills the lists through InitToolbar.
void TfrmMain::BuildToolbar() {
    auto button = [this](QToolButton*& field, const char* name, const char* icon, const char* hint,
                         std::function<void()> onClick, bool checkable) -> QWidget* {
        // Every toolbar button gets the same 30 by 28 size; checkable is true only for the
        // formatting and alignment buttons.
        field = MakeToolButton(name, icon, hint, std::move(onClick));
        field->setFixedSize(30, 28);
        field->setCheckable(checkable);
        field->setFocusPolicy(Qt::NoFocus);  // typing goes on in the editor after a click
        return field;
    };
    auto combo = [this](QComboBox* box, const char* name, const char* hint, int width) {
        box->setObjectName(QString::fromLatin1(name));
        box->setToolTip(Tr(hint));
        box->setAccessibleName(Tr(hint));
        box->setFixedWidth(width);
        return box;
    };
    // NoInsert keeps typed text out of the item list. Enter goes to onEnter through the filter,
    // which is the only path from typing to a command.
    auto editable = [this](QComboBox* box, const char* hint, std::function<void()> onEnter) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setCompleter(nullptr);  // no automatic completion or drop-down while typing
        box->lineEdit()->setAccessibleName(Tr(hint));
        box->lineEdit()->installEventFilter(new TEnterKeyFilter(box, std::move(onEnter)));
    };
    auto iconLabel = [this](const char* name, const char* icon, const char* boxHint) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setPixmap(TwIcon(icon).pixmap(16, 16));
        label->setFixedSize(20, 24);
        label->setToolTip(Tr(boxHint));
        label->setAccessibleName(Tr(boxHint));
        return label;
    };
    // Each call returns its own closure. A string literal lives for the whole program, so
    // capturing its pointer is enough.
    auto style = [this](const char* cmd) { return [this, cmd] { SendStyleCommand(cmd); }; };
    auto align = [this](TTextAlign a) { return [this, a] { AlignButtonClick(a); }; };

    // The vector order is the order the groups are pushed. Bevels split the character styles, the
    // lists, the alignment and the insert commands.
    std::vector<QWidget*> singles = {
        button(btnBold, "btnBold", "format-text-bold", "Bold", style("bold"), true),
        button(btnItalic, "btnItalic", "format-text-italic", "Italic", style("italic"), true),
        button(btnUnderline, "btnUnderline", "format-text-underline", "Underline",
               style("underline"), true),
        MakeBevel(this, "Bevel1"),
        button(btnUL, "btnUL", "format-list-unordered", "Bullet List", style("ul"), true),
        button(btnOL, "btnOL", "format-list-ordered", "Numeric List", style("ol"), true),
        MakeBevel(this, "Bevel2"),
        button(btnAlignLeft, "btnAlignLeft", "format-justify-left", "Left Align",
               align(TTextAlign::taLeft), true),
        button(btnAlignCenter, "btnAlignCenter", "format-justify-center", "Center Align",
               align(TTextAlign::taCenter), true),
        button(btnAlignRight, "btnAlignRight", "format-justify-right", "Right Align",
               align(TTextAlign::taRight), true),
        MakeBevel(this, "Bevel3"),
        button(
            btnLink, "btnLink", "insert-link", "Create Link...", [this] { btnLinkClick(); }, false),
        button(
            btnTopicLink, "btnTopicLink", "tw-topic-link", "Create Topic Link...",
            [this] { btnTopicLinkClick(); }, false),
        button(
            btnImage, "btnImage", "insert-image", "Add Image...", [this] { btnImageClick(); },
            false),
        button(
            btnReplaceImage, "btnReplaceImage", "tw-replace-image", "Replace Image...",
            [this] { btnReplaceImageClick(); }, false),
        button(
            btnInsertTable, "btnInsertTable", "insert-table", "Add Table...",
            [this] { btnInsertTableClick(); }, false),
        button(
            btnTableDropdownMenu, "btnTableDropdownMenu", "tw-table-menu", "Table Rows and Columns",
            [this] { btnTableDropdownMenuClick(); }, false),
        button(
            btnImportHTML, "btnImportHTML", "document-import", "Add HTML...",
            [this] { btnImportHTMLClick(); }, false),
        MakeBevel(this, "Bevel4"),
    };
    // One group per widget here; the label and box pairs follow below as two-widget groups.
    for (QWidget* w : singles) FToolbarGroups.push_back({w});

    // The two lists allow all buttons up and at most one down; the alignment has one down.
    connect(btnUL, &QToolButton::toggled, this, [this](bool on) {
        // Unchecking the other list fires its toggled(false), which does nothing, so there is no
        // loop. Pressing a down list button raises it, leaving both up.
        if (on) btnOL->setChecked(false);
    });
    connect(btnOL, &QToolButton::toggled, this, [this](bool on) {
        if (on) btnUL->setChecked(false);
    });
    // An exclusive group keeps the clicked button down, so clicking the down alignment button does
    // not raise it.
    auto* alignGroup = new QButtonGroup(this);
    alignGroup->setExclusive(true);
    for (QToolButton* b : {btnAlignLeft, btnAlignCenter, btnAlignRight}) alignGroup->addButton(b);

    cmbLineSpacing = combo(new QComboBox(this), "cmbLineSpacing", "Line Spacing", 64);
    editable(cmbLineSpacing, "Line Spacing", [this] {
        // FEditorReady and FUpdatingUi are checked before RunCommand, so Enter during start-up or
        // while the code fills the box sends nothing.
        if (FEditorReady && !FUpdatingUi) RunCommand([this] { ApplyLineSpacingFromBox(); });
    });
    // activated comes only from the user choosing an entry, not from setCurrentIndex, so filling
    // the box in code does not apply a spacing.
    connect(cmbLineSpacing, &QComboBox::activated, this, [this] {
        if (FEditorReady && !FUpdatingUi) RunCommand([this] { ApplyLineSpacingFromBox(); });
    });

    cbTextColor = new TColorBox(this);
    combo(cbTextColor, "cbTextColor", "Font Color", 130);
    // colorChosen carries the colour, which is captured by value for the queued command.
    connect(cbTextColor, &TColorBox::colorChosen, this,
            [this](TColor color) { RunCommand([this, color] { cbTextColorChange(color); }); });

    cmbHeading = combo(new QComboBox(this), "cmbHeading", "Text Heading", 120);
    connect(cmbHeading, &QComboBox::activated, this,
            [this] { RunCommand([this] { cmbHeadingChange(); }); });

    cmbTextFont = combo(new QComboBox(this), "cmbTextFont", "Font Name", 160);
    connect(cmbTextFont, &QComboBox::activated, this,
            [this] { RunCommand([this] { cmbTextFontChange(); }); });

    cmbFontSize = combo(new QComboBox(this), "cmbFontSize", "Font Size", 64);
    editable(cmbFontSize, "Font Size", [this] {
        if (FEditorReady && !FUpdatingUi) RunCommand([this] { ApplyFontSizeFromBox(); });
    });
    connect(cmbFontSize, &QComboBox::activated, this, [this] {
        if (FEditorReady && !FUpdatingUi) RunCommand([this] { ApplyFontSizeFromBox(); });
    });

    FToolbarGroups.push_back(
        {iconLabel("VirtualImage1", "format-line-spacing", "Line Spacing"), cmbLineSpacing});
    FToolbarGroups.push_back(
        {iconLabel("VirtualImage2", "format-text-color", "Font Color"), cbTextColor});
    FToolbarGroups.push_back(
        {iconLabel("VirtualImage3", "format-text-heading", "Text Heading"), cmbHeading});
    FToolbarGroups.push_back(
        {iconLabel("VirtualImage5", "preferences-desktop-font", "Font Name"), cmbTextFont});
    FToolbarGroups.push_back(
        {iconLabel("VirtualImage4", "tw-font-size", "Font Size"), cmbFontSize});
    // The lists are filled after all the controls exist, because InitToolbar touches every box and
    // the left-align button.
    InitToolbar();
}

// ---------------------------------------------------------------------- lists

void TfrmMain::InitToolbar() {
    // The blockers last until the function returns, so clearing and refilling the boxes emits no
    // change signals.
    QSignalBlocker blockFont(cmbTextFont), blockSpacing(cmbLineSpacing), blockHeading(cmbHeading);
    const QStringList families = InstalledFontFamilies();
    cmbTextFont->clear();
    cmbTextFont->addItems(families);
    // With no families the box shows no entry rather than a stale one.
    cmbTextFont->setCurrentIndex(families.isEmpty() ? -1 : 0);

    cmbLineSpacing->clear();
    for (const char* value : {"1.0", "1.15", "1.2", "1.5", "2.0"})
        cmbLineSpacing->addItem(QString::fromLatin1(value));
    // Index 3 is "1.5", the starting line spacing.
    cmbLineSpacing->setCurrentIndex(3);

    FillFontSizeList();

    cmbHeading->clear();
    cmbHeading->addItem(Tr("Standard text"));
    for (const char* h : {"H1", "H2", "H3"}) cmbHeading->addItem(QString::fromLatin1(h));
    cmbHeading->setCurrentIndex(0);

    cbTextColor->SetColor(RgbColor(0, 0, 0));
    btnAlignLeft->setChecked(true);
}

void TfrmMain::FillFontSizeList() {
    QSignalBlocker block(cmbFontSize);
    cmbFontSize->clear();
    for (int px : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40, 48, 60, 72})
        cmbFontSize->addItem(QString::number(px));
    // 14 is in the list, so it is found; the 0 fallback would select "8".
    int fourteen = cmbFontSize->findText(QStringLiteral("14"));
    cmbFontSize->setCurrentIndex(fourteen < 0 ? 0 : fourteen);
    // Copies the selected caption into the editable field, because clearing the box may leave old
    // typed text there.
    cmbFontSize->setEditText(cmbFontSize->currentText());
}

// ---------------------------------------------------------------------- commands

void TfrmMain::SendStyleCommand(const char* cmd) {
    if (!FEditorReady) return;
    // Opens a window of kStyleSyncMs. BridgeCursorStyle leaves the style and list buttons alone
    // while SyncWindowOpen reports it open, so a report sent before the page applied the command
    // does not undo the click.
    FIgnoreStyleSyncUntil = FServices.clock() + kStyleSyncMs;
    FBridge->ExecCommand(cmd);
    FocusEditorLater();
}

void TfrmMain::AlignButtonClick(TTextAlign align) {
    if (!FEditorReady || FUpdatingUi) return;
    // Any value other than centre or right maps to the left button.
    QToolButton* down = align == TTextAlign::taCenter  ? btnAlignCenter
                        : align == TTextAlign::taRight ? btnAlignRight
                                                       : btnAlignLeft;
    down->setChecked(true);
    FBridge->SetAlign(align);
    FocusEditorLater();
}

void TfrmMain::cmbHeadingChange() {
    int index = cmbHeading->currentIndex();
    // Index -1 (empty box) and anything past 3 would fall outside kHeadingTags and sizes, so both
    // are refused.
    if (!FEditorReady || FUpdatingUi || index < 0 || index > 3) return;
    FBridge->ExecCommand(kHeadingTags[index]);
    // Parallel to kHeadingTags. For example, choosing H2 (index 2) sends "h2" and then sets the
    // font size to FontSizeH2.
    const int sizes[] = {FSettings->FontSizeBody, FSettings->FontSizeH1, FSettings->FontSizeH2,
                         FSettings->FontSizeH3};
    int size = sizes[index];
    {
        // The flag and the blocker keep the size box from sending its own command while it shows
        // the new size. A size not in the list, such as 15, only changes the edit text.
        TUpdatingUiScope updating(FUpdatingUi);
        QSignalBlocker block(cmbFontSize);
        QString text = QString::number(size);
        int entry = cmbFontSize->findText(text);
        if (entry >= 0) cmbFontSize->setCurrentIndex(entry);
        cmbFontSize->setEditText(text);
    }
    // Recording the size and opening the window stops a caret report still carrying the old size
    // from overwriting the box.
    FLastAppliedFontSize = size;
    FIgnoreFontSizeSyncUntil = FServices.clock() + kValueSyncMs;
    FBridge->SetFontSizePx(size);
    FocusEditorLater();
}

void TfrmMain::cmbTextFontChange() {
    if (!FEditorReady || FUpdatingUi || cmbTextFont->currentIndex() < 0) return;
    std::string name = Trim(cmbTextFont->currentText().toStdString());
    if (name.empty()) return;
    // Refilling the size list resets the shown size to 14 (or the first entry) but does not send a
    // size to the page.
    FillFontSizeList();
    FLastAppliedFontName = name;
    FIgnoreFontNameSyncUntil = FServices.clock() + kValueSyncMs;
    FBridge->SetFontName(name);
    FocusEditorLater();
}

void TfrmMain::ApplyFontSizeFromBox() {
    // FBridge is also checked because this runs from Enter and activated without passing through
    // FUpdatingUi here.
    if (!FEditorReady || !FBridge) return;
    // Zero or below means the text was not a usable size, and nothing is sent.
    int px = FontSizeFromBox(cmbFontSize->currentText().toStdString());
    if (px <= 0) return;
    FLastAppliedFontSize = px;
    FIgnoreFontSizeSyncUntil = FServices.clock() + kValueSyncMs;
    FBridge->SetFontSizePx(px);
    FocusEditorLater();
}

void TfrmMain::ApplyLineSpacingFromBox() {
    if (!FEditorReady || !FBridge) return;
    std::string text = Trim(cmbLineSpacing->currentText().toStdString());
    // An empty edit field falls back to the selected entry's caption.
    if (text.empty() && cmbLineSpacing->currentIndex() >= 0)
        text = Trim(cmbLineSpacing->itemText(cmbLineSpacing->currentIndex()).toStdString());
    // A decimal comma is accepted, so "1,5" becomes "1.5" before parsing and is stored in that
    // form.
    std::string normalised = ReplaceAll(text, ",", ".");
    double value = LineSpacingFromBox(normalised);
    if (value <= 0) return;
    // The dotted text is what later reports are compared against in TakeReportedLineHeight.
    FLastAppliedLineHeight = normalised;
    FIgnoreLineHeightSyncUntil = FServices.clock() + kValueSyncMs;
    FBridge->SetLineSpacing(value);
    FocusEditorLater();
}

void TfrmMain::cbTextColorChange(TColor color) {
    if (!FEditorReady || FUpdatingUi) return;
    // Stored as the hex text the page is sent, so a report of the same colour can be recognised.
    FLastAppliedTextColor = ColorToHex(color);
    FIgnoreTextColorSyncUntil = FServices.clock() + kValueSyncMs;
    FBridge->SetTextColor(FLastAppliedTextColor);
    FocusEditorLater();
}

void TfrmMain::EditCommand(const char* cmd) {
    // The page's receiver guard makes these harmless before it is ready.
    FBridge->ExecCommand(cmd);
    // Every command except "paste" hands focus back to the editor afterwards.
    if (qstrcmp(cmd, "paste") != 0) FocusEditorLater();
}

// ---------------------------------------------------------------------- caret reports

void TfrmMain::BridgeCursorStyle(const TEditorCursorStyle& s) {
    // A report arriving while the code is filling controls is dropped instead of nesting.
    if (FUpdatingUi) return;
    const uint64_t now = FServices.clock();
    // Every setChecked and setCurrentIndex below runs with FUpdatingUi set, so the toggled
    // handlers and command handlers return without sending anything back to the page.
    TUpdatingUiScope updating(FUpdatingUi);

    if (!SyncWindowOpen(FIgnoreStyleSyncUntil, now)) {
        btnBold->setChecked(s.Bold);
        btnItalic->setChecked(s.Italic);
        btnUnderline->setChecked(s.Underline);
        // Any other list type, empty included, raises both list buttons.
        bool ul = SameText(s.ListType, "ul"), ol = SameText(s.ListType, "ol");
        btnUL->setChecked(ul);
        btnOL->setChecked(ol);
    }

    // The heading box is skipped while the user is in it, so a report does not change a choice
    // being made.
    if (!HasFocusWithin(cmbHeading)) {
        QSignalBlocker block(cmbHeading);
        int entry = 0;
        // The loop starts at 1. A block tag that is not h1 to h3 ("p", "div" and so on) leaves
        // entry 0, "Standard text".
        for (int i = 1; i <= 3; ++i)
            if (SameText(s.BlockTag, kHeadingTags[i])) entry = i;
        cmbHeading->setCurrentIndex(entry);
    }

    // Skipped while the box has focus or its list is open. TakeReportedText decides, from the last
    // applied name and the window, whether the report may be shown. An empty name is ignored.
    if (!HasFocusWithin(cmbTextFont) && !IsDroppedDown(cmbTextFont) &&
        TakeReportedText(s.FontName, FLastAppliedFontName, FIgnoreFontNameSyncUntil, now) &&
        !s.FontName.empty()) {
        QSignalBlocker block(cmbTextFont);
        // A family not in the list appears as the italic placeholder at the top.
        SelectFontFamily(cmbTextFont, QString::fromStdString(s.FontName));
    }

    if (!HasFocusWithin(cmbFontSize) &&
        TakeReportedFontSize(s.FontSizePx, FLastAppliedFontSize, FIgnoreFontSizeSyncUntil, now)) {
        QSignalBlocker block(cmbFontSize);
        QString text = QString::number(s.FontSizePx);
        int entry = cmbFontSize->findText(text);
        // A size missing from the list, such as 15, still shows as edit text.
        if (entry >= 0) cmbFontSize->setCurrentIndex(entry);
        cmbFontSize->setEditText(text);
    }

    if (!HasFocusWithin(cbTextColor) && !IsDroppedDown(cbTextColor) &&
        TakeReportedText(s.TextColorHtml, FLastAppliedTextColor, FIgnoreTextColorSyncUntil, now) &&
        !s.TextColorHtml.empty()) {
        // The colour box is updated only outside focus and an open list, and only for a non-empty
        // colour the report may show.
        cbTextColor->SetColor(HtmlToColor(s.TextColorHtml, cbTextColor->Color()));
    }

    // Exactly one alignment button is down, so another value ("justify") leaves them alone.
    if (s.Align.empty() || SameText(s.Align, "left"))
        btnAlignLeft->setChecked(true);
    else if (SameText(s.Align, "center"))
        btnAlignCenter->setChecked(true);
    else if (SameText(s.Align, "right"))
        btnAlignRight->setChecked(true);

    if (!HasFocusWithin(cmbLineSpacing)) {
        // The shown text is derived from the reported line height together with the font size,
        // then filtered like the other values.
        std::string shown = CaretLineHeight(s.LineHeight, s.FontSizePx);
        auto taken =
            TakeReportedLineHeight(shown, FLastAppliedLineHeight, FIgnoreLineHeightSyncUntil, now);
        // Nothing changes when the report is refused or yields empty text.
        if (taken && !taken->empty()) {
            QSignalBlocker block(cmbLineSpacing);
            QString text = QString::fromStdString(*taken);
            // A value without an entry, such as "1.75", finds no caption and leaves the index, but
            // the edit text still shows it.
            SelectCaption(cmbLineSpacing, text);
            cmbLineSpacing->setEditText(text);
        }
    }
}

// Kept for the insert commands to consult.
void TfrmMain::BridgeAreaChanged(const std::string& area) {
    // The header has no images or tables of its own; the inserts act on the topic's body.
    FEditorArea = area;
}

// ---------------------------------------------------------------------- project settings

void TfrmMain::ApplySettingsToToolbar() {
    // The whole method runs under FUpdatingUi, so handlers fired by these changes return early.
    TUpdatingUiScope updating(FUpdatingUi);
    const TProjectSettings& s = *FSettings;
    cbTextColor->SetColor(s.DefaultTextColor);
    {
        QSignalBlocker block(cmbTextFont);
        // A blank default font name leaves the font box as it is.
        if (!Trim(s.DefaultFontName).empty())
            SelectFontFamily(cmbTextFont, QString::fromStdString(s.DefaultFontName));
    }
    {
        QSignalBlocker block(cmbFontSize);
        QString size = QString::number(s.FontSizeBody);
        int entry = cmbFontSize->findText(size);
        if (entry >= 0) cmbFontSize->setCurrentIndex(entry);
        cmbFontSize->setEditText(size);
    }
    {
        QSignalBlocker block(cmbLineSpacing);
        // The project's line spacing number is formatted as text, selected if it matches an entry
        // and always shown as edit text.
        QString spacing = QString::fromStdString(FormatJsonNumber(s.DefaultLineSpacing));
        SelectCaption(cmbLineSpacing, spacing);
        cmbLineSpacing->setEditText(spacing);
    }
    QPalette tree = tvToc->palette();
    TColor toc = ColorToRgb(s.TocTextColor);
    // The shifts read the colour with red in the low byte, green in the next and blue in bits 16
    // to 23; for example 0x0000FF gives red 255.
    tree.setColor(QPalette::Text, QColor(toc & 0xFF, (toc >> 8) & 0xFF, (toc >> 16) & 0xFF));
    tvToc->setPalette(tree);
    QFont treeFont = tvToc->font();
    treeFont.setPointSize(s.TocTextSize);
    tvToc->setFont(treeFont);
    TColor page = ColorToRgb(s.DefaultPageBgColor);
    QPalette left = pnlLeft->palette();
    left.setColor(QPalette::Window, QColor(page & 0xFF, (page >> 8) & 0xFF, (page >> 16) & 0xFF));
    pnlLeft->setPalette(left);
    // Without auto-fill the panel would not paint the Window colour set above.
    pnlLeft->setAutoFillBackground(true);
    // The project title is updated from the same settings as the toolbar.
    FProject->SetTitle(s.ProjTitle);
}

}  // namespace tw

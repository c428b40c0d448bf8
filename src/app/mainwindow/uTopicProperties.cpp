// The Properties panel beside the editor: the selected topic's keywords, index entries and
// output exclusions, and the project's style profile.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <filesystem>

#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uTopicTree.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"
#include "publish/uPublishCommon.h"

namespace tw {

namespace {

// A profile is a plain file name in the styles folder, never a path out of it (the rule the
// exporters use).
bool IsPlainStyleName(const std::string& name) {
    // A name counts as plain only when sanitising leaves it unchanged.
    return SafeStyleProfileName(name) == name;
}

// The non-blank lines of the text, trimmed, in order (duplicates kept).
std::vector<std::string> TrimmedLines(const QString& text) {
    // Splits on line feeds only; each line is converted with toStdString before Trim.
    std::vector<std::string> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        std::string trimmed = Trim(line.toStdString());
        if (!trimmed.empty()) lines.push_back(trimmed);
    }
    return lines;
}

QString JoinLines(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines) list << QString::fromStdString(line);
    // Display counterpart of TrimmedLines: a round trip drops blank lines and surrounding spaces.
    return list.join(QLatin1Char('\n'));
}

}  // namespace

QWidget* TfrmMain::BuildPropertiesPanel(QWidget* parent) {
    tsProperties = new QWidget(parent);
    tsProperties->setObjectName(QStringLiteral("tsProperties"));
    tsProperties->setAccessibleName(Tr("Properties"));
    tsProperties->setMinimumWidth(180);
    auto* layout = new QVBoxLayout(tsProperties);
    layout->setContentsMargins(6, 0, 0, 0);
    // Each of the three helpers creates a child of tsProperties, names it, and adds it to the
    // vertical layout. The order of the calls below is the panel's order.
    auto label = [this, layout](const char* name, const char* text) {
        auto* l = new QLabel(Tr(text), tsProperties);
        l->setObjectName(QString::fromLatin1(name));
        layout->addWidget(l);
        return l;
    };
    auto memo = [this, layout](const char* name, const char* text) {
        auto* m = new QPlainTextEdit(tsProperties);
        m->setObjectName(QString::fromLatin1(name));
        m->setAccessibleName(Tr(text));
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab moves the focus on instead of typing a tab character, so keyboard users can leave
        // the box.
        m->setTabChangesFocus(true);
        // Stretch 1 makes the two text boxes share the spare height.
        layout->addWidget(m, 1);
        return m;
    };
    auto check = [this, layout](const char* name, const char* text) {
        auto* c = new QCheckBox(Tr(text), tsProperties);
        c->setObjectName(QString::fromLatin1(name));
        c->setAccessibleName(Tr(text));
        layout->addWidget(c);
        // Each toggle saves at once through PropertiesCheckChanged, run through RunCommand like
        // the other handlers.
        connect(c, &QCheckBox::toggled, this,
                [this] { RunCommand([this] { PropertiesCheckChanged(); }); });
        return c;
    };
    // The memo is created inside the call and stored in its member before it becomes the label's
    // buddy.
    label("lblKeywords", "Keywords (one per line)")
        ->setBuddy(memKeywords = memo("memKeywords", "Keywords (one per line)"));
    label("lblIndex", "Index entries (one per line)")
        ->setBuddy(memIndex = memo("memIndex", "Index entries (one per line)"));
    chkExcludeWeb = check("chkExcludeWeb", "Exclude from WebHelp");
    chkExcludeChm = check("chkExcludeChm", "Exclude from CHM");
    chkExcludePdf = check("chkExcludePdf", "Exclude from PDF");
    auto* apply = new QPushButton(Tr("Apply"), tsProperties);
    apply->setObjectName(QStringLiteral("btnApplyProps"));
    apply->setAccessibleName(Tr("Apply"));
    layout->addWidget(apply);
    connect(apply, &QPushButton::clicked, this,
            [this] { RunCommand([this] { btnApplyPropsClick(); }); });
    layout->addSpacing(10);
    label("lblStyle", "Style profile");
    cbStyle = new QComboBox(tsProperties);
    cbStyle->setObjectName(QStringLiteral("cbStyle"));
    cbStyle->setAccessibleName(Tr("Style profile"));
    layout->addWidget(cbStyle);
    // activated fires only on the user's choice, not on setCurrentIndex, so the selection
    // FillStyleList makes is not saved.
    connect(cbStyle, &QComboBox::activated, this,
            [this] { RunCommand([this] { cbStyleChange(); }); });
    // Stays disabled until LoadTopicProperties finds a topic.
    tsProperties->setEnabled(false);
    return tsProperties;
}

void TfrmMain::AddWritingMenuItems() {
    // Finds the menu by its translated title. The first match gets the item and the loop stops;
    // with no such menu, no item is added.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
        if (menu->title() != Tr("&Topic")) continue;
        menu->addSeparator();
        QAction* properties = menu->addAction(Tr("Properties..."));
        properties->setObjectName(QStringLiteral("actTopicProperties"));
        properties->setStatusTip(Tr("Properties..."));
        properties->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
        connect(properties, &QAction::triggered, this, [this] { ShowPropertiesPanel(); });
        // Registered under its object name so that Action() finds it.
        FActions[properties->objectName()] = properties;
        break;
    }
    // The editing keys act once: in the page, a line edit or a text box the focused control
    // takes them first (its shortcut override), elsewhere these items send them to the page.
    const std::pair<const char*, QKeySequence::StandardKey> editKeys[] = {
        {"actUndo", QKeySequence::Undo},   {"actRedo", QKeySequence::Redo},
        {"actCut", QKeySequence::Cut},     {"actCopy", QKeySequence::Copy},
        {"actPaste", QKeySequence::Paste}, {"actSelectAll", QKeySequence::SelectAll}};
    // Actions that are not found are skipped.
    for (const auto& [name, key] : editKeys)
        if (QAction* action = Action(QString::fromLatin1(name))) action->setShortcut(key);
    // Each project has its own style sheets.
    connect(this, &TfrmMain::projectOpened, this, [this] {
        memKeywords->document()->setModified(false);  // edits of the project left behind
        memIndex->document()->setModified(false);
        // Cleared before LoadTopicProperties runs, so keywords from the previous project cannot be
        // saved into this one.
        FPropsTopicID.clear();
        FillStyleList();
        LoadTopicProperties(FCurrentTopicID);
    });
}

void TfrmMain::ShowPropertiesPanel() {
    // When the properties side is narrower than 180, the split is reset to give it 260 and the
    // editor the rest, never below zero. For example, a total of 1000 becomes 740 and 260.
    QList<int> sizes = FEditorSplitter->sizes();
    if (sizes.size() == 2 && sizes[1] < 180) {
        int total = sizes[0] + sizes[1];
        FEditorSplitter->setSizes({std::max(0, total - 260), 260});
    }
    tsProperties->show();
    memKeywords->setFocus();
}

void TfrmMain::LoadTopicProperties(const std::string& topicId) {
    // Keywords typed for the topic left behind are kept, not dropped with the switch.
    if (!FPropsTopicID.empty() && FPropsTopicID != topicId &&
        (memKeywords->document()->isModified() || memIndex->document()->isModified()) &&
        FProject->FindTopic(FPropsTopicID)) {
        // Saved only when a text box was edited and the old topic still exists.
        SaveTopicProperties(FPropsTopicID);
    }
    // Cleared first and set again only at the end, when a topic was found. While it is empty,
    // PropertiesCheckChanged and Apply save nothing.
    FPropsTopicID.clear();
    const TTopic* topic = topicId.empty() ? nullptr : FProject->FindTopic(topicId);
    tsProperties->setEnabled(topic != nullptr);
    // Signals are blocked so that setting the checkboxes does not trigger the save handler; the
    // blockers release when the function returns.
    QSignalBlocker blockWeb(chkExcludeWeb), blockChm(chkExcludeChm), blockPdf(chkExcludePdf);
    memKeywords->setPlainText(topic ? JoinLines(topic->Keywords()) : QString());
    memIndex->setPlainText(topic ? JoinLines(topic->IndexEntries()) : QString());
    // Reset so that only later typing counts as an edit at the next switch.
    memKeywords->document()->setModified(false);
    memIndex->document()->setModified(false);
    chkExcludeWeb->setChecked(topic && topic->ExcludeWeb());
    chkExcludeChm->setChecked(topic && topic->ExcludeChm());
    chkExcludePdf->setChecked(topic && topic->ExcludePdf());
    if (topic) FPropsTopicID = topicId;
}

void TfrmMain::SaveTopicProperties(const std::string& topicId) {
    // The callers here check first that the topic exists, either through FindTopic or because the
    // id equals FPropsTopicID, which is set only for found topics.
    TTopic& topic = FProject->GetTopic(topicId);
    // The whole panel is written to the topic, every field at once, and then the project is saved
    // to its folder.
    topic.Keywords() = TrimmedLines(memKeywords->toPlainText());
    topic.IndexEntries() = TrimmedLines(memIndex->toPlainText());
    topic.SetExcludeWeb(chkExcludeWeb->isChecked());
    topic.SetExcludeChm(chkExcludeChm->isChecked());
    topic.SetExcludePdf(chkExcludePdf->isChecked());
    SaveProjectToFolder(*FProject);
    memKeywords->document()->setModified(false);
    memIndex->document()->setModified(false);
}

void TfrmMain::PropertiesCheckChanged() {
    // Exclusions are written at once: the exporters read them from the tree files.
    if (!FPropsTopicID.empty() && FProject->FindTopic(FPropsTopicID))
        SaveTopicProperties(FPropsTopicID);
}

void TfrmMain::btnApplyPropsClick() {
    std::string id = SelectedTopicID();
    // Writes only when the selection is the topic the panel shows.
    if (!id.empty() && id == FPropsTopicID) SaveTopicProperties(id);
    ShowStatus(Tr("Properties saved"));
}

void TfrmMain::FillStyleList() {
    namespace fs = std::filesystem;
    // Blocked so that clearing and refilling the list fire no handlers.
    QSignalBlocker block(cbStyle);
    cbStyle->clear();
    QStringList names;
    std::string styles = JoinPath(FProject->RootPath(), "styles");
    std::error_code error;
    // Directory errors end the scan quietly through the error code. Entries that are not regular
    // files, files that do not end in .css, and names that are not plain are skipped.
    if (!FProject->RootPath().empty() && DirectoryExists(styles)) {
        for (fs::directory_iterator it(styles, error), end; !error && it != end;
             it.increment(error)) {
            if (!it->is_regular_file(error) || it->path().extension() != ".css") continue;
            std::string name = it->path().stem().string();
            if (IsPlainStyleName(name)) names << QString::fromStdString(name);
        }
    }
    // An empty or missing folder still offers "default".
    if (names.isEmpty()) names << QStringLiteral("default");
    names.sort(Qt::CaseInsensitive);
    cbStyle->addItems(names);
    int current = cbStyle->findText(QString::fromStdString(FProject->StyleProfile()));
    // A stored profile that is not listed shows the first entry, and the project is left
    // unchanged.
    cbStyle->setCurrentIndex(current < 0 ? 0 : current);
}

void TfrmMain::cbStyleChange() {
    if (cbStyle->currentIndex() < 0) return;
    std::string name = cbStyle->currentText().toStdString();
    // Sanitised before storing, as ProfileStyleSheetPath does when reading.
    name = SafeStyleProfileName(name);
    FProject->SetStyleProfile(name);
    SaveProjectToFolder(*FProject);
    ShowStatus(QStringLiteral("Style set: ") + QString::fromStdString(name));
    // The page's style sheet is rebuilt from the new profile right away.
    ApplyEditorCss();
}

}  // namespace tw

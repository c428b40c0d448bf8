// The Language menu: the languages of the translation table, one checked; a choice is
// remembered for the next start and the menus and tool tips change at once. Qt's own texts
// (standard buttons, file dialogs) follow through Qt's translation of the same language.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QTranslator>
#include <memory>

#include "app/mainwindow/uMain.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uJson.h"

namespace tw {

namespace {

// Qt names some languages differently from the table's codes.
QString QtLanguageName(const std::string& code) {
    if (code == "cn") return QStringLiteral("zh_CN");
    if (code == "jp") return QStringLiteral("ja");
    if (code == "kr") return QStringLiteral("ko");
    return QString::fromStdString(code);
}

// Qt's own translation for the current language, replaced on every switch.
void LoadQtTranslation() {
    static std::unique_ptr<QTranslator> current;
    if (current) {
        QApplication::removeTranslator(current.get());
        current.reset();
    }
    const std::string code = LanguageCode();
    if (code.empty() || code == "en") return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qtbase_") + QtLanguageName(code),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator.get());
        current = std::move(translator);
    }
}

struct TSource {
    const char* name;
    const char* text;
};

// The menu items by name and their English captions.
const TSource kActionTexts[] = {
    {"actNewProject", "New Project"},
    {"actOpenProject", "Open Project..."},
    {"actSave", "Save Project"},
    {"actSaveAs", "Save Project As..."},
    {"actExit", "Exit"},
    {"actNewRootTopic", "New Root Topic..."},
    {"actNewChildTopic", "New Child Topic..."},
    {"actRemoveTopic", "Remove Topic"},
    {"actMoveUp", "Up"},
    {"actMoveDown", "Down"},
    {"actMoveLevelUp", "Move Level Up"},
    {"actRename", "Rename..."},
    {"actUndo", "Undo"},
    {"actRedo", "Redo"},
    {"actCut", "Cut"},
    {"actCopy", "Copy"},
    {"actPaste", "Paste"},
    {"actDelete", "Delete"},
    {"actSelectAll", "Select All"},
    {"actPublishWebHelp", "WebHelp"},
    {"actPublishChm", "CHM"},
    {"actPublishPdf", "PDF"},
    {"actOpenOutputFolder", "Open Output Folder"},
    {"actProjectSettings", "Project Settings..."},
    {"actReusableContent", "Variables, Snippets, Conditions..."},
    {"actCheckLinks", "Check Links..."},
    {"actManual", "User Manual"},
    {"actContactUs", "Contact Us"},
    {"actVisitWebsite", "Visit Website"},
    {"actAbout", "About..."},
    {"actTopicProperties", "Properties..."},
};

// The tool bar's controls by name and their English hints.
const TSource kHintTexts[] = {
    {"btnNewProject", "New Project"},
    {"btnOpenProject", "Open Project..."},
    {"btnSave", "Save Project"},
    {"btnProjectSettings", "Project Settings..."},
    {"btnVariablesConditionsSnippets", "Variables, Snippets, Conditions..."},
    {"btnExportWeb", "Publish WebHelp"},
    {"btnExportCHM", "Publish CHM"},
    {"btnExportPDF", "Publish PDF"},
    {"btnDeleteTopic", "Remove Topic"},
    {"btnNewSubTopic", "Add Child Topic..."},
    {"btnNewRootTopic", "Add Root Topic..."},
    {"btnBold", "Bold"},
    {"btnItalic", "Italic"},
    {"btnUnderline", "Underline"},
    {"btnUL", "Bullet List"},
    {"btnOL", "Numeric List"},
    {"btnAlignLeft", "Left Align"},
    {"btnAlignCenter", "Center Align"},
    {"btnAlignRight", "Right Align"},
    {"btnLink", "Create Link..."},
    {"btnTopicLink", "Create Topic Link..."},
    {"btnImage", "Add Image..."},
    {"btnReplaceImage", "Replace Image..."},
    {"btnInsertTable", "Add Table..."},
    {"btnImportHTML", "Add HTML..."},
};

// The captions of the editor page's own controls (its find bar); "%d" stands for a count.
const char* const kPageTexts[] = {
    "Find and replace", "Find",       "Next",       "Close",    "Replace with", "Replace",
    "Replace all",      "Match case", "Whole word", "%d found", "Not found",    "%d replaced",
};

// The menus of the menu bar, in order, with the letter Alt opens them by.
const TSource kMenuTexts[] = {{"&File", "File"},       {"&Topic", "Topic"}, {"&Edit", "Edit"},
                              {"&Publish", "Publish"}, {"T&ools", "Tools"}, {"&Help", "Help"}};

}  // namespace

void TfrmMain::BuildLanguageMenu() {
    LoadQtTranslation();
    auto* menu = findChild<QMenu*>(QStringLiteral("mmLanguage"));
    if (!menu) return;
    menu->clear();
    const auto& table = LanguageTable();
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (size_t k = 0; k < table.size(); ++k) {
        // A language without its name and code rows is left out (the loader refuses such a
        // table, but the menu does not rely on it).
        if (table[k].size() < 2 || table[k][0].empty()) continue;
        QString name = QString::fromStdString(table[k][0]);
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = menu->addAction(name);
        item->setObjectName(
            QStringLiteral("actLanguage_%1").arg(QString::fromStdString(table[k][1])));
        item->setCheckable(true);
        item->setChecked(static_cast<int>(k) == LanguageIndex());
        group->addAction(item);
        connect(item, &QAction::triggered, this,
                [this, k] { LanguageMenuItemClick(static_cast<int>(k)); });
    }
    menu->setEnabled(!menu->isEmpty());
    ApplyTranslations();
}

void TfrmMain::LanguageMenuItemClick(int languageIndex) {
    SelectLanguage(languageIndex);
    try {
        StoreLanguageCode(LanguageCode());
    } catch (const std::exception&) {
        // The choice then lasts until the program ends; nothing to tell the author.
    }
    LoadQtTranslation();
    ApplyTranslations();
}

void TfrmMain::ApplyTranslations() {
    const QList<QAction*> menus = menuBar()->actions();
    for (int i = 0; i < menus.size() && i < static_cast<int>(std::size(kMenuTexts)); ++i) {
        QString text = Tr(kMenuTexts[i].text);
        // The Alt letter stays on the English word's letter when the translation has it.
        const QString english = QString::fromLatin1(kMenuTexts[i].name);
        const QChar key = english.at(english.indexOf(QLatin1Char('&')) + 1);
        int at = text.indexOf(key, 0, Qt::CaseInsensitive);
        menus[i]->setText(text.insert(at < 0 ? 0 : at, QLatin1Char('&')));
    }
    for (const TSource& source : kActionTexts)
        if (QAction* action = Action(QString::fromLatin1(source.name))) {
            action->setText(Tr(source.text));
            action->setStatusTip(action->text());
        }
    for (QMenu* menu : findChildren<QMenu*>()) {
        if (menu->objectName() == QLatin1String("mmLanguage"))
            menu->menuAction()->setText(Tr("Language"));
        else if (QAction* up = Action(QStringLiteral("actMoveUp"));
                 up && menu->actions().contains(up))
            menu->menuAction()->setText(Tr("Move"));
    }
    for (const TSource& source : kHintTexts)
        if (auto* button = findChild<QToolButton*>(QString::fromLatin1(source.name))) {
            const QString text = Tr(source.text);
            button->setToolTip(text);
            button->setAccessibleName(text);
            if (button->toolButtonStyle() == Qt::ToolButtonTextOnly) button->setText(text);
        }
    if (auto* cancel = findChild<QPushButton*>(QStringLiteral("btnCancelPublish")))
        cancel->setText(Tr("Cancel"));
    SendPageTexts();
    ApplySpellCheckLanguage();  // the dictionary may follow the interface language
}

void TfrmMain::SendPageTexts() {
    if (!FEditorReady || !FBridge) return;
    std::string texts = "{";
    for (const char* text : kPageTexts) {
        if (texts.size() > 1) texts += ',';
        texts += JsonQuote(text) + ':' + JsonQuote(Translate(text));
    }
    texts += '}';
    TEditorBridge::TProgrammaticSection section(*FBridge);
    FBridge->ExecCommand("setUiTexts", texts);
}

}  // namespace tw

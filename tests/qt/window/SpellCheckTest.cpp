// Spell checking in the editor: the dictionary follows the interface language and the author's
// choice, a language without a dictionary leaves checking off without a word; and with the real
// page a misspelt word is marked and a suggestion from the context menu reaches the saved topic.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <filesystem>

#include "WindowHarness.h"
#include "app/editorview/uEditorWebView.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uProjectSettingsDialog.h"
#include "editor/uSpellCheck.h"
#include "i18n/translation.h"
#include "model/uFileUtils.h"

namespace {

namespace fs = std::filesystem;
using namespace twtest;

// The language table of the program, English chosen; put back after each test.
struct TLanguages {
    TLanguages() { Use(SourceDir() + "/transl.tw", 0); }
    ~TLanguages() { Use(SourceDir() + "/transl.tw", 0); }
    static void Use(const std::string& table, int index) {
        tw::LoadTranslationsFrom(table);
        tw::SelectLanguage(index);
    }
};

void Choose(tw::TfrmProjectSettings& dialog, const QString& code) {
    auto* box = dialog.findChild<QComboBox*>(QStringLiteral("cmbSpelling"));
    ASSERT_NE(box, nullptr);
    int index = box->findData(code);
    ASSERT_GE(index, 0) << code.toStdString();
    box->setCurrentIndex(index);
}

TEST(SpellCheck, TheDictionaryFollowsTheInterfaceLanguageUnlessTheAuthorChoseOne) {
    ASSERT_FALSE(tw::AvailableSpellCheckDictionaries(tw::SpellCheckDictionaryFolder()).empty())
        << "the build converts the dictionaries into " << tw::SpellCheckDictionaryFolder();
    TLanguages languages;
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    window->ShowProjectSettingsDialog = [](tw::TProjectSettings&) { return true; };
    EXPECT_EQ(window->SpellCheckLanguage(), "en-US") << "nothing chosen: the interface's";

    struct Case {
        const char* choice;     // set in the settings dialog; nullptr: left as it is
        const char* interface;  // language menu item, by its code
        const char* expected;
    } cases[] = {
        {nullptr, "de", "de-DE"}, {nullptr, "fr", "fr-FR"}, {nullptr, "en", "en-US"},
        {"de-DE", "en", "de-DE"}, {nullptr, "fr", "de-DE"},  // the choice stays over a switch
        {"off", "fr", ""},        {nullptr, "de", ""},      {"auto", "de", "de-DE"},
    };
    for (const Case& c : cases) {
        if (c.choice) {
            tw::TfrmProjectSettings dialog(window.get(), window->Settings(), f.prompts);
            Choose(dialog, QString::fromLatin1(c.choice));
            dialog.btnOkClick();
            ASSERT_EQ(dialog.result(), QDialog::Accepted);
            ASSERT_TRUE(window->RunCommand([&] { window->btnProjectSettingsClick(); }));
        }
        QAction* item = window->findChild<QAction*>(QStringLiteral("actLanguage_") + c.interface);
        ASSERT_NE(item, nullptr) << c.interface;
        item->trigger();
        EXPECT_EQ(window->SpellCheckLanguage(), c.expected)
            << (c.choice ? c.choice : "-") << " / " << c.interface;
    }
    EXPECT_EQ(tw::ReadUserConfigValue("SpellCheck"), "auto") << "remembered per user";
    std::string settingsFile = tw::ReadTextFile(
        tw::TProjectSettings::DefaultSettingsPathForProject(window->Project().RootPath()));
    EXPECT_EQ(settingsFile.find("pell"), std::string::npos) << "never in the project";

    // The dialog shows what is remembered, also a dictionary named by hand in the file.
    tw::StoreUserConfigValue("SpellCheck", "nl-NL");
    tw::TfrmProjectSettings dialog(window.get(), window->Settings(), f.prompts);
    EXPECT_EQ(dialog.SpellingChoice(), "nl-NL");
    EXPECT_TRUE(f.prompts.errors.empty());
}

TEST(SpellCheck, ALanguageWithoutADictionaryLeavesCheckingOffQuietly) {
    TLanguages languages;
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    ASSERT_EQ(window->SpellCheckLanguage(), "en-US");
    // An interface language the program has no dictionary for.
    WriteBytes(f.temp / "transl.tw",
               "3\nEnglish\nNederlands\nDeutsch\nen\nnl\nde\nFile\nBestand\nDatei\n");
    tw::LoadTranslationsFrom(f.temp / "transl.tw");
    window->BuildLanguageMenu();
    window->findChild<QAction*>(QStringLiteral("actLanguage_nl"))->trigger();
    EXPECT_EQ(window->SpellCheckLanguage(), "");
    window->findChild<QAction*>(QStringLiteral("actLanguage_de"))->trigger();
    EXPECT_EQ(window->SpellCheckLanguage(), "de-DE");
    // A chosen dictionary that is not there.
    tw::StoreUserConfigValue("SpellCheck", "nl-NL");
    window->ShowProjectSettingsDialog = [](tw::TProjectSettings&) { return true; };
    ASSERT_TRUE(window->RunCommand([&] { window->btnProjectSettingsClick(); }));
    EXPECT_EQ(window->SpellCheckLanguage(), "");
    EXPECT_TRUE(f.prompts.errors.empty()) << f.prompts.errors.front().toStdString();
}

// ----- with the real editor page

// Where the first occurrence of `word` in the page's topic is drawn, in view coordinates.
QRect WordBox(QWebEnginePage& page, const QString& word) {
    QVariant rect = RunScript(
        page,
        QStringLiteral("(function(w){var body=document.getElementById('twBody');"
                       "var walk=document.createTreeWalker(body,NodeFilter.SHOW_TEXT);"
                       "for(var n=walk.nextNode();n;n=walk.nextNode()){var i=n.data.indexOf(w);"
                       "if(i<0)continue;var r=document.createRange();r.setStart(n,i);"
                       "r.setEnd(n,i+w.length);var b=r.getBoundingClientRect();"
                       "return [b.left,b.top,b.width,b.height];}return null;})('%1')")
            .arg(word));
    QVariantList box = rect.toList();
    if (box.size() < 4) return {};
    return QRect(qRound(box[0].toDouble()), qRound(box[1].toDouble()), qRound(box[2].toDouble()),
                 qRound(box[3].toDouble()));
}

QPoint WordCentre(QWebEnginePage& page, const QString& word) {
    QRect box = WordBox(page, word);
    return box.isNull() ? QPoint() : box.center();
}

// Red pixels in a band along the bottom of `box` (the spelling underline), as rendered.
int RedPixelsUnder(QWidget* view, QRect box) {
    QImage shot = view->grab().toImage();
    int red = 0;
    for (int y = box.bottom() - 3; y <= box.bottom() + 4; ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!shot.valid(x, y)) continue;
            QColor c = shot.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110) ++red;
        }
    return red;
}

QWidget* MouseTarget(QWidget* view) {
    return view->focusProxy() ? view->focusProxy() : view;
}

// Right-clicks the point and returns the editor's context menu once it is open.
QMenu* OpenContextMenu(QWidget* view, QPoint at) {
    QWidget* target = MouseTarget(view);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QTest::mousePress(target, Qt::RightButton, {}, at);
    QTest::mouseRelease(target, Qt::RightButton, {}, at);
    QMenu* menu = nullptr;
    WaitFor(
        [&] {
            for (QMenu* m : view->findChildren<QMenu*>(QStringLiteral("mnuEditorContext")))
                if (m->isVisible()) menu = m;
            return menu != nullptr;
        },
        5000);
    return menu;
}

QStringList Captions(QMenu* menu, const QString& objectName) {
    QStringList texts;
    for (QAction* a : menu->actions())
        if (a->objectName() == objectName) texts << a->text();
    return texts;
}

TEST(SpellCheckEndToEnd, AMisspeltWordIsMarkedAndASuggestionReachesTheSavedTopic) {
    TLanguages languages;
    TWindowFixture f;
    std::string pointer = f.CopySample();
    // The first topic holds a misspelt word.
    const std::string welcome =
        (f.temp / "Garden Guide/topics/") + "C7CAE628A637433AAA13FC9E503AB165.html";
    ASSERT_TRUE(tw::FileExists(welcome));
    WriteBytes(welcome, "<p>Members recieve the newsletter every month.</p>");
    auto window = OpenWithRealPage(f, pointer, f.Services());
    ASSERT_TRUE(WaitFor([&] { return window->EditorShowsCurrentTopic(); }, 10000));
    auto* view = qobject_cast<tw::TEditorWebView*>(window->EditorWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->SpellCheckLanguage(), "en-US");
    EXPECT_TRUE(view->page()->profile()->isSpellCheckEnabled());
    EXPECT_EQ(view->page()->profile()->spellCheckLanguages(), QStringList{"en-US"});

    // The engine marks the word once the topic has the focus; its context menu request then
    // names the word and its corrections. Asked again until the check has run.
    QPoint word = WordCentre(*view->page(), QStringLiteral("recieve"));
    ASSERT_FALSE(word.isNull());
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (menu) menu->close();
            menu = OpenContextMenu(view, word);
            return menu && view->lastContextMenuRequest() &&
                   view->lastContextMenuRequest()->misspelledWord() == QStringLiteral("recieve");
        },
        30000))
        << "the word is not marked as misspelt";
    // ... and draws the underline under it, not under a correct word.
    menu->close();
    EXPECT_TRUE(WaitFor(
        [&] { return RedPixelsUnder(view, WordBox(*view->page(), QStringLiteral("recieve"))) > 5; },
        10000))
        << "no red underline under the misspelt word";
    EXPECT_EQ(RedPixelsUnder(view, WordBox(*view->page(), QStringLiteral("newsletter"))), 0);
    menu = OpenContextMenu(view, word);
    ASSERT_NE(menu, nullptr);
    const QStringList suggestions = Captions(menu, QStringLiteral("actSpellingSuggestion"));
    ASSERT_TRUE(suggestions.contains(QStringLiteral("receive")))
        << suggestions.join(',').toStdString();
    // The editing entries stay beside the corrections.
    QStringList all;
    for (QAction* a : menu->actions()) all << a->text();
    for (auto action : {QWebEnginePage::Cut, QWebEnginePage::Copy, QWebEnginePage::Paste})
        EXPECT_TRUE(menu->actions().contains(view->pageAction(action)))
            << action << ": " << all.join(',').toStdString();

    // A correctly spelt word offers no corrections.
    menu->close();
    QMenu* plain = OpenContextMenu(view, WordCentre(*view->page(), QStringLiteral("newsletter")));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(Captions(plain, QStringLiteral("actSpellingSuggestion")).isEmpty());
    EXPECT_TRUE(view->lastContextMenuRequest()->misspelledWord().isEmpty());
    plain->close();

    // Choosing the correction changes the topic like typing does.
    ASSERT_FALSE(window->ProjectDirty());
    menu = OpenContextMenu(view, word);
    ASSERT_NE(menu, nullptr);
    QAction* receive = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QStringLiteral("actSpellingSuggestion") &&
            a->text() == QStringLiteral("receive"))
            receive = a;
    ASSERT_NE(receive, nullptr);
    receive->trigger();
    menu->close();
    ASSERT_TRUE(WaitFor(
        [&] { return window->DirtyHtml().find("Members receive the") != std::string::npos; },
        10000))
        << window->DirtyHtml();
    EXPECT_TRUE(window->ProjectDirty());
    ASSERT_TRUE(window->btnSaveClick());
    std::string saved = tw::ReadTextFile(welcome);
    EXPECT_NE(saved.find("Members receive the newsletter"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("recieve"), std::string::npos) << saved;

    // The engine checks in the interface language.
    window->findChild<QAction*>(QStringLiteral("actLanguage_de"))->trigger();
    EXPECT_EQ(view->page()->profile()->spellCheckLanguages(), QStringList{"de-DE"});
    EXPECT_TRUE(view->page()->profile()->isSpellCheckEnabled());

    // Switched off in the settings: no marks, no corrections.
    tw::StoreUserConfigValue("SpellCheck", "off");
    window->ShowProjectSettingsDialog = [](tw::TProjectSettings&) { return true; };
    ASSERT_TRUE(window->RunCommand([&] { window->btnProjectSettingsClick(); }));
    EXPECT_FALSE(view->page()->profile()->isSpellCheckEnabled());
}

}  // namespace

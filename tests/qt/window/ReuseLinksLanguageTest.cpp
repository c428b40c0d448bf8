// The reusable content dialog, Check Links and the Language menu of the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "WindowHarness.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uReusableContentDialog.h"
#include "i18n/translation.h"
#include "model/uFileUtils.h"
#include "reuse/uReusableContent.h"

namespace {

using namespace twtest;
using tw::TReusableChoice;
using tw::TReusableRow;

// Converts to std::string so EXPECT_EQ can compare with plain literals and a failure prints the
// text readably.
std::string S(const QString& text) {
    return text.toStdString();
}

// Scans every topic of the open project and returns the id of the first one met whose title
// matches exactly, or an empty string when none does, which callers check before going on.
std::string IdOfTitle(tw::TfrmMain& window, const std::string& title) {
    for (const auto& [id, topic] : window.Project().Topics())
        if (topic->Title() == title) return id;
    return {};
}

TEST(ReusableContentRows, GridsBecomeTheStoreAsTheAuthorMeantIt) {
    // A grid shows 16 rows for 0 or 4 entries and 32 for 20 entries, so free rows stay below the
    // entries in each of these cases.
    EXPECT_EQ(tw::ReusableGridRowCount(0), 16);
    EXPECT_EQ(tw::ReusableGridRowCount(4), 16);
    EXPECT_EQ(tw::ReusableGridRowCount(20), 32);

    // Switch texts as the author may type them: "true", "Yes", " ON " (padded) and "1" enable a
    // condition; "enabled", "y", an empty cell and "off" do not.
    struct {
        const char* text;
        bool enabled;
    } switches[] = {{"true", true},     {"Yes", true}, {" ON ", true}, {"1", true},
                    {"enabled", false}, {"y", false},  {"", false},    {"off", false}};
    for (const auto& c : switches)
        EXPECT_EQ(tw::IsConditionEnabledText(c.text), c.enabled) << c.text;

    // The three row lists are variables, snippets and conditions. "  Product " is trimmed to
    // "Product" while its value "Acme  " keeps its spaces. The rows with an empty or all-space
    // name are dropped, and the second "Product" stays, giving 2 variables.
    tw::TReusableProjectContent content = tw::ContentFromRows(
        {{"  Product ", "Acme  "}, {"", "value without a name"}, {"   ", "x"}, {"Product", "dup"}},
        {{"Note", "<p>one</p>\n<p>two</p>"}}, {{"Pro", "Yes"}, {"Lite", "nope"}});
    ASSERT_EQ(content.Variables().size(), 2u);
    EXPECT_EQ(content.Variables()[0].Name, "Product");
    EXPECT_EQ(content.Variables()[0].Value, "Acme  ");
    EXPECT_EQ(content.Variables()[1].Value, "dup");  // duplicates are kept as they come
    ASSERT_EQ(content.Snippets().size(), 1u);
    EXPECT_EQ(content.Snippets()[0].Html, "<p>one</p>\n<p>two</p>");  // line breaks kept
    ASSERT_EQ(content.Conditions().size(), 2u);
    EXPECT_TRUE(content.Conditions()[0].Enabled);
    EXPECT_FALSE(content.Conditions()[1].Enabled);
}

// Opens the dialog from the menu and lets `script` act on it.
void RunDialog(tw::TfrmMain& window,
               const std::function<void(tw::TReusableContentDialog&)>& script) {
    // The hook runs when the dialog opens. The script is queued rather than called there, so it
    // acts once the dialog's own event loop is turning.
    window.ReusableDialogOpened = [&](tw::TReusableContentDialog& dialog) {
        QMetaObject::invokeMethod(
            &dialog, [&dialog, script] { script(dialog); }, Qt::QueuedConnection);
    };
    // trigger() returns only after the dialog has ended, so every script must end it, either by
    // rejecting or by pressing a button that closes it.
    window.Action(QStringLiteral("actReusableContent"))->trigger();
    // The hook captures `script` by reference, and that parameter dies on return. Clearing the
    // hook keeps a later dialog from reaching it.
    window.ReusableDialogOpened = nullptr;
}

TEST(ReusableContentDialog, AVariableAddedAndInsertedIsPublishedWithItsValue) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto window = f.Open({QString::fromStdString(pointer)});
    std::string file = window->Project().RootPath() + "meta/reusable_content.json";
    // With a project open, both the menu action and the toolbar button for the dialog can be used.
    ASSERT_TRUE(window->Action(QStringLiteral("actReusableContent"))->isEnabled());
    ASSERT_TRUE(window->findChild<QToolButton*>(QStringLiteral("btnVariablesConditionsSnippets"))
                    ->isEnabled());

    RunDialog(*window, [](tw::TReusableContentDialog& dialog) {
        // Only the insert buttons of the visible tab can be pressed.
        EXPECT_TRUE(dialog.Button(TReusableChoice::InsertVariable)->isEnabled());
        EXPECT_FALSE(dialog.Button(TReusableChoice::InsertSnippet)->isEnabled());
        // Tab 2 holds the conditions, which have two insert buttons, one to begin a condition and
        // one to end it. Tab 0 holds the variables.
        dialog.Pages()->setCurrentIndex(2);
        EXPECT_FALSE(dialog.Button(TReusableChoice::InsertVariable)->isEnabled());
        EXPECT_TRUE(dialog.Button(TReusableChoice::InsertBeginCondition)->isEnabled());
        EXPECT_TRUE(dialog.Button(TReusableChoice::InsertEndCondition)->isEnabled());
        dialog.Pages()->setCurrentIndex(0);

        QTableWidget* grid = dialog.Grid(0);
        // Finds the first row with an empty name cell, where a new variable can be typed.
        int row = 0;
        while (!grid->item(row, 0)->text().isEmpty()) ++row;
        EXPECT_GE(grid->rowCount() - row, 11);
        // The padded name tests trimming on save. Its '&' tests that the inserted token is
        // HTML-encoded.
        grid->item(row, 0)->setText(QStringLiteral(" R&D "));
        grid->item(row, 1)->setText(QStringLiteral("Research & Development"));
        // The current row decides which variable is inserted. The cell is in the value column,
        // which shows the row counts, not the column.
        grid->setCurrentCell(row, 1);
        dialog.Button(TReusableChoice::InsertVariable)->click();
    });

    // Reads the store back from the project's files, so this checks what the dialog wrote, not
    // what it holds in memory.
    tw::TReusableProjectContent saved;
    saved.LoadFromProject(&window->Project());
    ASSERT_FALSE(saved.Variables().empty());
    EXPECT_EQ(saved.Variables().back().Name, "R&D");
    EXPECT_TRUE(window->ProjectDirty());
    // The token went to the caret, HTML-encoded so the editor shows it as typed.
    bool inserted = false;
    // f.page.received records each message the window sent to the stub page. The insert is an
    // insertHTML whose arg is the encoded token.
    for (const auto& message : f.page.received)
        if (message.value("cmd", "") == "insertHTML" && message.value("arg", "") == "{var:R&amp;D}")
            inserted = true;
    EXPECT_TRUE(inserted);

    // The page shows the token (the real page does so after the insert); WebHelp expands it.
    f.page.UserTypes("<p>Made by {var:R&amp;D}.</p>");
    // Waits until the window has taken the typed HTML with the token as the topic's unsaved text,
    // so WebHelp publishes it.
    ASSERT_TRUE(WaitFor([&] { return window->DirtyHtml().find("{var:") != std::string::npos; }));
    window->Action(QStringLiteral("actPublishWebHelp"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->IsPublishing(); }, 60000));
    std::string page = tw::ReadTextFile(window->Project().RootPath() + "build/webhelp/topics/" +
                                        window->CurrentTopicID() + ".html");
    // WebHelp replaces the token with the value, and the value's '&' appears encoded as "&amp;".
    EXPECT_NE(page.find("Made by Research &amp; Development."), std::string::npos) << page;
}

TEST(ReusableContentDialog, CancelChangesNothingAndEmptyNamesAreRefusedAfterSaving) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto window = f.Open({QString::fromStdString(pointer)});
    std::string file = window->Project().RootPath() + "meta/reusable_content.json";
    // The sample may or may not ship the store file, so both its presence and its text are
    // recorded for comparison.
    const bool existed = tw::FileExists(file);
    const std::string before = existed ? tw::ReadTextFile(file) : "";

    RunDialog(*window, [](tw::TReusableContentDialog& dialog) {
        dialog.Grid(0)->item(0, 0)->setText(QStringLiteral("Changed"));
        dialog.reject();
    });
    // Reject discards the edited cell: the file keeps its presence and its text, and the project
    // stays unmodified.
    EXPECT_EQ(tw::FileExists(file), existed);
    if (existed) {
        EXPECT_EQ(tw::ReadTextFile(file), before);
    }
    EXPECT_FALSE(window->ProjectDirty());

    // Insert snippet on an empty row: the grids are saved, then the message.
    RunDialog(*window, [](tw::TReusableContentDialog& dialog) {
        // Tab 1 is the snippets page. Its insert button is only enabled while that tab is visible.
        dialog.Pages()->setCurrentIndex(1);
        QTableWidget* grid = dialog.Grid(1);
        int row = 0;
        while (!grid->item(row, 0)->text().isEmpty()) ++row;
        grid->setCurrentCell(row, 0);
        dialog.Button(TReusableChoice::InsertSnippet)->click();
    });
    ASSERT_EQ(f.prompts.infos.size(), 1u);
    EXPECT_EQ(S(f.prompts.infos[0]), "Select or enter a snippet name first.");
    // The grids were saved before the empty name was refused, so the project is modified and the
    // store file exists although nothing was inserted.
    EXPECT_TRUE(window->ProjectDirty());
    EXPECT_TRUE(tw::FileExists(file));
}

TEST(CheckLinks, ABrokenTopicLinkAndAMissingImageAreListedAndLeadToTheirTopic) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto window = f.Open({QString::fromStdString(pointer)});
    std::string target = IdOfTitle(*window, "Tomatoes");
    ASSERT_FALSE(target.empty());
    // The Tomatoes topic now holds one doc: link to an id that the checker must report as broken,
    // and one image that is not on disk, giving two issues.
    tw::WriteTextFile(window->Project().TopicHtmlPath(target),
                      "<p><a href=\"doc:0123456789ABCDEF0123456789ABCDEF\">gone</a> <img "
                      "src=\"assets/none.png\"></p>");

    QStringList problems;
    window->LinkCheckDialogOpened = [&](QDialog& dialog) {
        QMetaObject::invokeMethod(
            &dialog,
            [&dialog, &problems, target] {
                // Each row of the issue list is read as its three column texts joined with " | ".
                // Column 0 holds the topic title, as the startsWith check below shows.
                auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("lvLinkIssues"));
                ASSERT_NE(list, nullptr);
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    problems << list->topLevelItem(i)->text(0) + QStringLiteral(" | ") +
                                    list->topLevelItem(i)->text(1) + QStringLiteral(" | ") +
                                    list->topLevelItem(i)->text(2);
                // The row whose UserRole data is the Tomatoes id is activated, as a double-click
                // would. That ends the dialog and selects the topic.
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() ==
                        QString::fromStdString(target)) {
                        emit list->itemActivated(list->topLevelItem(i), 0);
                        return;
                    }
                // When no row points to the topic, the dialog is rejected so trigger() returns and
                // the assertions fail instead of hanging.
                dialog.reject();
            },
            Qt::QueuedConnection);
    };
    window->Action(QStringLiteral("actCheckLinks"))->trigger();
    ASSERT_EQ(problems.size(), 2) << S(problems.join(QStringLiteral("\n")));
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Tomatoes | ")));
    EXPECT_TRUE(problems.join(QStringLiteral("\n"))
                    .contains(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")));
    EXPECT_TRUE(problems.join(QStringLiteral("\n")).contains(QStringLiteral("none.png")));
    // The double-click selected the topic in the tree (it is loaded once the command ended).
    EXPECT_EQ(window->SelectedTopicID(), target);
    EXPECT_TRUE(WaitFor([&] { return window->CurrentTopicID() == target; }));
}

TEST(CheckLinks, BrokenLinksBeforePublishingAskWhenTheAuthorWantsThat) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto window = f.Open({QString::fromStdString(pointer)});
    std::string target = IdOfTitle(*window, "Tomatoes");
    tw::WriteTextFile(window->Project().TopicHtmlPath(target),
                      "<p><a href=\"doc:0123456789ABCDEF0123456789ABCDEF\">gone</a></p>");
    std::string index = window->Project().RootPath() + "build/webhelp/index.html";
    QAction* option = window->Action(QStringLiteral("actCheckLinksBeforePublishing"));
    ASSERT_NE(option, nullptr);
    // Checking links before publishing is off until the author turns it on.
    EXPECT_FALSE(option->isChecked());

    option->setChecked(true);
    // The stub answers the next yes/no question with "no", so publishing stops before anything is
    // written.
    f.prompts.yesNo.push_back(false);
    window->Action(QStringLiteral("actPublishWebHelp"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->IsPublishing(); }));
    ASSERT_EQ(f.prompts.questions.size(), 1u);
    EXPECT_TRUE(
        f.prompts.questions[0].contains(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")));
    EXPECT_FALSE(tw::FileExists(index));

    // This time the answer is "yes": the broken link is accepted and WebHelp is built.
    f.prompts.yesNo.push_back(true);
    window->Action(QStringLiteral("actPublishWebHelp"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->IsPublishing(); }, 60000));
    EXPECT_TRUE(tw::FileExists(index));

    // The option is the user's: a new window has it on.
    window.reset();
    // The reopened window reads the option back, so it is stored for the user, not kept in the
    // window.
    window = f.Open({QString::fromStdString(pointer)});
    EXPECT_TRUE(window->Action(QStringLiteral("actCheckLinksBeforePublishing"))->isChecked());
}

TEST(LanguageMenu, SwitchingToGermanAndBackChangesCaptionsHintsAndQtButtonsAndIsRemembered) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    // Loads the program's own translation table, so German captions come from the real table.
    tw::LoadTranslationsFrom(SourceDir() + "/transl.tw");
    auto window = f.Open({QString::fromStdString(pointer)});
    auto* language = window->findChild<QMenu*>(QStringLiteral("mmLanguage"));
    ASSERT_NE(language, nullptr);
    ASSERT_TRUE(language->isEnabled());
    ASSERT_GE(language->actions().size(), 2);
    EXPECT_EQ(S(language->actions()[0]->text()), "English");
    EXPECT_TRUE(language->actions()[0]->isChecked());
    auto* open = window->findChild<QToolButton*>(QStringLiteral("btnNewProject"));

    // A new box is built on each call, so the caption shows whichever Qt translation is installed
    // at that moment.
    auto yesText = [] {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes);
        return box.button(QMessageBox::Yes)->text();
    };
    const QString englishYes = yesText();

    QAction* german = window->findChild<QAction*>(QStringLiteral("actLanguage_de"));
    ASSERT_NE(german, nullptr);
    german->trigger();
    EXPECT_TRUE(german->isChecked());
    EXPECT_FALSE(language->actions()[0]->isChecked());
    EXPECT_EQ(S(window->Action(QStringLiteral("actSave"))->text()), "Projekt speichern");
    // The first menu-bar entry is compared with its '&' mnemonic marker removed.
    EXPECT_EQ(S(window->menuBar()->actions()[0]->text().remove(QLatin1Char('&'))), "Datei");
    EXPECT_EQ(S(open->toolTip()), "Neues Projekt");
    EXPECT_EQ(S(window->Action(QStringLiteral("actTopicProperties"))->text()), "Eigenschaften...");
    // The editor page's find bar gets its captions in the same language.
    auto pageTexts = [&] {
        // Parses the arg of the last setUiTexts message sent to the page. With none sent it yields
        // an empty json, and value() then gives "".
        auto sent = f.page.Sent("setUiTexts");
        return sent.empty() ? nlohmann::json()
                            : nlohmann::json::parse(sent.back().value("arg", "{}"));
    };
    EXPECT_EQ(pageTexts().value("Find", ""), "Suchen");
    EXPECT_EQ(pageTexts().value("Replace all", ""), "Alle ersetzen");
    EXPECT_EQ(pageTexts().value("%d found", ""), "%d gefunden");
    EXPECT_NE(yesText(), englishYes);  // Qt's own texts follow
    EXPECT_EQ(tw::ReadStoredLanguageCode(), "de");

    // A restart reads the choice back.
    window.reset();
    // Reloads the tables as start-up does before reopening, so German can only come from the
    // stored language code.
    tw::LoadTranslations();
    tw::LoadTranslationsFrom(SourceDir() + "/transl.tw");
    window = f.Open({QString::fromStdString(pointer)});
    german = window->findChild<QAction*>(QStringLiteral("actLanguage_de"));
    ASSERT_NE(german, nullptr);
    EXPECT_TRUE(german->isChecked());
    EXPECT_EQ(S(window->Action(QStringLiteral("actSave"))->text()), "Projekt speichern");

    window->findChild<QAction*>(QStringLiteral("actLanguage_en"))->trigger();
    EXPECT_EQ(S(window->Action(QStringLiteral("actSave"))->text()), "Save Project");
    EXPECT_EQ(S(window->findChild<QToolButton*>(QStringLiteral("btnNewProject"))->toolTip()),
              "New Project");
    EXPECT_EQ(yesText(), englishYes);
    EXPECT_EQ(S(window->Action(QStringLiteral("actTopicProperties"))->text()), "Properties...");
    EXPECT_EQ(pageTexts().value("Find", ""), "Find");
    EXPECT_EQ(tw::ReadStoredLanguageCode(), "en");
    window.reset();
    // Puts the process back on language 0, English, so later tests start with English captions.
    tw::SelectLanguage(0);
}

}  // namespace

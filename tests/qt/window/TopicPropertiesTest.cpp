// The Properties panel beside the editor: a topic's keywords, index entries and exclusions
// written to the tree files, and the style profile list.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <filesystem>

#include "WindowHarness.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uTopicTree.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"

namespace {

namespace fs = std::filesystem;
using namespace twtest;

// Each test gets its own window opened on a fresh copy of the sample project, so edits and written
// files never carry over from one test to the next.
struct TPropsFixture {
    TWindowFixture f;
    std::unique_ptr<tw::TfrmMain> window;
    TPropsFixture() { window = f.Open({QString::fromStdString(f.CopySample())}); }
    // Looks a child widget up by its object name. A missing widget is recorded as a failure that
    // names it, and nullptr comes back.
    template <class T>
    T* Find(const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string TopicsJson() {
        return tw::ReadTextFile(window->Project().RootPath() + "/meta/topics.json");
    }
    // Makes the tree's item with this id current, then waits until the window reports that topic
    // as current and is no longer busy. Only then is the panel showing that topic.
    void Select(const std::string& id) {
        for (QTreeWidgetItemIterator it(window->TopicTree()); *it; ++it)
            if (tw::TTopicTreeWidget::IdOf(*it) == id) window->TopicTree()->setCurrentItem(*it);
        WaitFor([&] { return window->CurrentTopicID() == id && !window->IsBusy(); });
    }
};

TEST(TopicProperties, LinesAreStoredTrimmedAndExclusionsAreWrittenAtOnce) {
    TPropsFixture t;
    std::string id = t.window->CurrentTopicID();
    ASSERT_FALSE(id.empty());
    auto* keywords = t.Find<QPlainTextEdit>("memKeywords");
    auto* index = t.Find<QPlainTextEdit>("memIndex");
    // The text has padded words, an empty line, a tab-only line and a repeated word. It should be
    // stored as {"roses", "pruning", "roses"}: each line trimmed, blank lines dropped, and
    // duplicates kept in their order.
    keywords->setPlainText("  roses  \n\n\t\npruning\nroses");
    // The comma stays inside the one entry, and the trailing newline adds no empty entry.
    index->setPlainText(" Roses, pruning \n");
    t.Find<QPushButton>("btnApplyProps")->click();
    const tw::TTopic& topic = t.window->Project().GetTopic(id);
    EXPECT_EQ(topic.Keywords(), (std::vector<std::string>{"roses", "pruning", "roses"}));
    EXPECT_EQ(topic.IndexEntries(), std::vector<std::string>{"Roses, pruning"});
    // Apply writes at once, so the new keyword is already in meta/topics.json.
    EXPECT_NE(t.TopicsJson().find("\"pruning\""), std::string::npos);
    EXPECT_EQ(t.window->StatusText(), "Properties saved");
    EXPECT_FALSE(t.window->ProjectDirty()) << "written at once, nothing left to save";

    // Only the checkbox is clicked, with no Apply. Reloading the folder into a separate project
    // proves the flag reached the disk.
    t.Find<QCheckBox>("chkExcludePdf")->click();
    EXPECT_TRUE(topic.ExcludePdf());
    tw::TDocProject reread;
    tw::LoadProjectFromFolder(t.window->Project().RootPath(), reread);
    EXPECT_TRUE(reread.GetTopic(id).ExcludePdf());
    // Only the PDF exclusion changed; the web exclusion stays as it was.
    EXPECT_FALSE(reread.GetTopic(id).ExcludeWeb());
}

// Lines typed but never applied still go to the topic they were typed for when the selection
// moves. The panel then shows the next topic's own lines.
TEST(TopicProperties, FollowTheSelectedTopicAndKeepUnappliedLines) {
    TPropsFixture t;
    std::string first = t.window->CurrentTopicID();
    std::string second;
    for (const auto& [id, topic] : t.window->Project().Topics())
        if (id != first) second = id;
    ASSERT_FALSE(second.empty());
    auto* keywords = t.Find<QPlainTextEdit>("memKeywords");
    keywords->clear();
    // Types key by key into an emptied box, which is how a user edit reaches the panel.
    QTest::keyClicks(keywords, "typed but not applied");
    t.Select(second);
    EXPECT_EQ(t.window->Project().GetTopic(first).Keywords(),
              std::vector<std::string>{"typed but not applied"});
    EXPECT_NE(keywords->toPlainText(), "typed but not applied");
    t.Select(first);
    EXPECT_EQ(keywords->toPlainText(), "typed but not applied");
}

// Style files are written into the first project's styles folder, with mixed case and one non-CSS
// file. The test then switches projects to check which folder fills the list.
TEST(TopicProperties, StyleListIsSortedPlainAndRefilledWithoutWriting) {
    TPropsFixture t;
    std::string root = t.window->Project().RootPath();
    WriteBytes(root + "/styles/zeta.css", "p{}");
    WriteBytes(root + "/styles/Alpha.css", "p{}");
    WriteBytes(root + "/styles/notes.txt", "x");
    // These snapshots let the test check that refilling the list wrote nothing to the first
    // project.
    std::string before = t.TopicsJson();
    std::string projectJson = tw::ReadTextFile(root + "/project.json");
    // Another project opened: the list is filled anew, and filling writes nothing.
    std::string other = t.f.CopySample("Other");
    WriteBytes(t.f.temp / "Other/styles/mine.css", "p{}");
    // The style list is refilled while another project opens. RunCommand returns true only when
    // the command ran.
    ASSERT_TRUE(t.window->RunCommand([&] { t.window->OpenProjectFile(other); }));
    auto* style = t.Find<QComboBox>("cbStyle");
    QStringList names;
    for (int i = 0; i < style->count(); ++i) names << style->itemText(i);
    EXPECT_TRUE(names.contains("mine"));
    EXPECT_FALSE(names.contains("zeta")) << "the list belongs to the open project";
    // The list must already be in case-insensitive order.
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(tw::ReadTextFile(root + "/project.json"), projectJson);

    std::string otherRoot = t.window->Project().RootPath();
    std::string otherProject = tw::ReadTextFile(otherRoot + "/project.json");
    // A programmatic index change must leave project.json untouched. Only the activated signal
    // below counts as the author's choice.
    style->setCurrentIndex(names.indexOf("mine"));  // from code: nothing written
    EXPECT_EQ(tw::ReadTextFile(otherRoot + "/project.json"), otherProject);
    emit style->activated(style->currentIndex());  // the author's choice
    EXPECT_EQ(t.window->Project().StyleProfile(), "mine");
    // The chosen name is written to the open project's project.json, not to the first project's.
    EXPECT_NE(tw::ReadTextFile(otherRoot + "/project.json").find("mine"), std::string::npos);
    EXPECT_EQ(t.window->StatusText(), "Style set: mine");
}

// The panel must be visible and enabled once the window is shown. Triggering the Topic menu action
// must leave it visible.
TEST(TopicProperties, ThePanelIsShownBesideTheEditorAndReachedFromTheTopicMenu) {
    TPropsFixture t;
    t.window->show();
    auto* panel = t.Find<QWidget>("tsProperties");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isEnabled());
    QAction* action = t.window->Action("actTopicProperties");
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_TRUE(panel->isVisible());
}

}  // namespace

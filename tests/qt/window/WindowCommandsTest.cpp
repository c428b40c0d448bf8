// The main window's commands against a scripted editor page, with real project files in a
// temporary folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <filesystem>

#include "WindowHarness.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uProjectPaths.h"
#include "app/mainwindow/uTopicTree.h"
#include "model/uFileUtils.h"
#include "model/uProjectCopy.h"
#include "model/uStorage.h"

namespace {

namespace fs = std::filesystem;
using namespace twtest;
using tw::TAnswer;

// Converts a QString to std::string for comparisons and messages.
std::string S(const QString& text) {
    return text.toStdString();
}

// Collects every tree item's first-column text, top to bottom, parents before their children.
std::vector<std::string> TopicTitles(tw::TfrmMain& window) {
    std::vector<std::string> titles;
    for (QTreeWidgetItemIterator it(window.TopicTree()); *it; ++it)
        titles.push_back(S((*it)->text(0)));
    return titles;
}

// Finds a topic id from its title in the project model; an empty string means no topic has that
// title. When titles repeat, the last match in the Topics() order wins.
std::string IdOfTitle(tw::TfrmMain& window, const std::string& title) {
    for (const auto& [id, topic] : window.Project().Topics())
        if (topic->Title() == title) return id;
    return {};
}

// Every file below a folder with its bytes (internal/ and build/ left out: they are ours).
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = entry.path().lexically_relative(root).string();
        // A prefix test (rfind at position 0) skips anything under internal and build. The default
        // stylesheet is skipped as well, and so are entries that are not regular files.
        if (!entry.is_regular_file() || relative.rfind("internal", 0) == 0 ||
            relative.rfind("build", 0) == 0 || relative == "styles/default.css")
            continue;
        files[relative] = ReadBytes(entry.path().string());
    }
    return files;
}

// The first loop catches files that changed or disappeared. The second loop catches files that
// were added. Both are needed for an exact match.
void ExpectSameFiles(const std::map<std::string, std::string>& now,
                     const std::map<std::string, std::string>& before) {
    for (const auto& [file, bytes] : before) {
        auto it = now.find(file);
        EXPECT_TRUE(it != now.end() && it->second == bytes) << file << " changed";
    }
    for (const auto& [file, bytes] : now) EXPECT_TRUE(before.count(file)) << file << " added";
}

// Opening a project from the command line must leave its folder byte-for-byte as it was. It must
// also record the project as the last one opened.
TEST(MainWindowStartUp, OpensTheProjectOnTheCommandLineWithoutWritingItsFiles) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto before = Snapshot(f.temp / "Garden Guide");
    auto window = f.Open({QString::fromStdString(pointer)});

    EXPECT_EQ(window->ProjectFileName(), pointer);
    EXPECT_EQ(S(window->windowTitle()), "Tomewise - Garden Guide [" + pointer + "]");
    std::vector<std::string> titles = TopicTitles(*window);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "Welcome");
    // The first topic is in the editor, as stored.
    std::string firstId = IdOfTitle(*window, "Welcome");
    EXPECT_EQ(window->CurrentTopicID(), firstId);
    // The fake page's body must equal the stored HTML file exactly, with nothing rewritten on
    // load.
    EXPECT_EQ(f.page.body, ReadBytes(window->Project().TopicHtmlPath(firstId)));
    EXPECT_FALSE(window->ProjectDirty());
    ExpectSameFiles(Snapshot(f.temp / "Garden Guide"), before);
    EXPECT_TRUE(f.prompts.errors.empty());
    EXPECT_EQ(tw::ReadTextFile(tw::LastProjectFilePath()), pointer);
}

// Each row decides what the last-project file holds. An unusable argument (missing file, folder,
// or a file that is not a project pointer) falls back to a good last project. Without one, it
// falls back to the welcome project in the workspace folder.
TEST(MainWindowStartUp, FallsBackToTheLastProjectThenToAWelcomeProject) {
    struct {
        const char* argument;  // relative to the temporary folder
        bool lastProjectGood;
        bool damagedLast;
        const char* opened;  // "sample", "welcome"
    } cases[] = {
        {"missing.twp", true, false, "sample"},
        {"Garden Guide", true, false, "sample"},               // a folder
        {"Garden Guide/project.json", true, false, "sample"},  // another file type
        {"missing.twp", false, false, "welcome"},
        {"missing.twp", false, true, "welcome"},
    };
    for (const auto& c : cases) {
        TWindowFixture f;
        std::string pointer = f.CopySample();
        if (c.lastProjectGood) tw::WriteTextFile(tw::LastProjectFilePath(), pointer);
        if (c.damagedLast) {
            // A truncated JSON pointer stands in for a damaged last project.
            WriteBytes(f.temp / "Damaged.twp", "{\"root\":");
            tw::WriteTextFile(tw::LastProjectFilePath(), f.temp / "Damaged.twp");
        }
        auto window = f.Open({QString::fromStdString(f.temp / c.argument)});
        if (std::string(c.opened) == "sample") {
            EXPECT_EQ(window->ProjectFileName(), pointer) << c.argument;
        } else {
            EXPECT_EQ(window->ProjectFileName(), "") << c.argument;
            EXPECT_EQ(window->Project().RootPath(), tw::WorkspaceFolder());
            EXPECT_EQ(TopicTitles(*window), std::vector<std::string>{"Welcome"});
        }
        // A damaged last project is reported once; start-up goes on.
        EXPECT_EQ(f.prompts.errors.size(), c.damagedLast ? 1u : 0u) << c.argument;
    }
}

// An edit typed into topic A is kept in memory while topic B is shown. Save writes both topics.
TEST(MainWindowEditing, TypedTextIsStashedAcrossTopicsAndWrittenBySave) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto window = f.Open({QString::fromStdString(pointer)});
    std::string root = window->Project().RootPath();
    auto before = Snapshot(root);
    std::string a = window->CurrentTopicID();
    std::string b = IdOfTitle(*window, "Tomatoes");

    f.page.UserTypes("<p>Typed into A</p>");
    ASSERT_TRUE(WaitFor([&] { return window->ProjectDirty(); }));
    EXPECT_EQ(S(window->windowTitle()), "Tomewise* - Garden Guide [" + pointer + "]");
    EXPECT_TRUE(window->Action("actSave")->isEnabled());

    window->SelectTopicNode(b);
    EXPECT_EQ(window->CurrentTopicID(), b);
    // Leaving A moves its typed HTML into the unsaved map, keyed by A's id.
    EXPECT_EQ(window->UnsavedTopicHtml().at(a), "<p>Typed into A</p>");
    f.page.UserTypes("<p>Typed into B</p>");
    // The dirty HTML now belongs to B, the topic in the editor.
    ASSERT_TRUE(WaitFor([&] { return window->DirtyHtml() == "<p>Typed into B</p>"; }));

    // Back to A: the stashed text, not the file.
    window->SelectTopicNode(a);
    EXPECT_EQ(f.page.body, "<p>Typed into A</p>");

    ASSERT_TRUE(window->btnSaveClick());
    EXPECT_FALSE(window->ProjectDirty());
    EXPECT_EQ(ReadBytes(window->Project().TopicHtmlPath(a)), "<p>Typed into A</p>");
    EXPECT_EQ(ReadBytes(window->Project().TopicHtmlPath(b)), "<p>Typed into B</p>");
    auto after = Snapshot(root);
    // Only the two edited topic files may differ after Save. Header files under meta/ are skipped
    // because they are written when a topic is left.
    for (const auto& [file, bytes] : before) {
        if (file == "topics/" + a + ".html" || file == "topics/" + b + ".html") continue;
        if (file.rfind("meta/header", 0) == 0) continue;  // headers are written on leaving
        EXPECT_EQ(after[file], bytes) << file << " changed";
    }
    EXPECT_EQ(f.prompts.errors, std::vector<QString>{});
}

// The page answers getHtml late, so an answer may arrive for a topic that has already been
// replaced in the editor.
TEST(MainWindowEditing, LateAnswersAndEditsReachOnlyTheirOwnTopic) {
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    std::string a = window->CurrentTopicID();
    std::string b = IdOfTitle(*window, "Tomatoes");

    // The page is slow: the answer about A comes after B was loaded.
    f.page.answers = TFakePage::TAnswerMode::Late;
    // Answers arrive 700 ms after the request. The 900 ms wait below is long enough for A's late
    // answer to land after B is loaded.
    f.page.lateMs = 700;
    f.page.body = "<p>A as the page had it</p>";
    window->SelectTopicNode(b);
    std::string bHtml = f.page.body;
    ASSERT_TRUE(WaitFor([&] { return f.page.Count("getHtml") >= 1; }));
    // The condition never holds, so this only lets events run for the given time.
    WaitFor([] { return false; }, 900);
    EXPECT_EQ(window->DirtyHtml(), "") << "A's late answer must not become B's text";

    // An edit typed in A but reported after B went to the page belongs to A.
    f.page.answers = TFakePage::TAnswerMode::AtOnce;
    window->SelectTopicNode(a);
    WaitFor([] { return false; }, 50);  // the page takes A
    // This edit is posted while A is in the page, so it belongs to A.
    f.page.Post({{"type", "htmlChanged"}, {"html", "<p>last keystrokes in A</p>"}, {"user", true}});
    window->SelectTopicNode(b);  // sends setHtml; the page has not taken it yet
    // This edit is posted after setHtml for B was sent but before the page took B. It must still
    // be credited to A, replacing the earlier keystrokes.
    f.page.Post({{"type", "htmlChanged"}, {"html", "<p>more keystrokes in A</p>"}, {"user", true}});
    ASSERT_TRUE(WaitFor([&] { return f.page.body == bHtml; }));
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(window->UnsavedTopicHtml().at(a), "<p>more keystrokes in A</p>");
    // B has no edits of its own; A's edits sit only in the unsaved map.
    EXPECT_EQ(window->DirtyHtml(), "");
    EXPECT_TRUE(window->ProjectDirty());
}

// The page never answers. At 100 ms a user edit arrives, and at 200 ms a second command is tried.
// Both happen during a 600 ms wait inside the first command.
TEST(MainWindowEditing, AUserEditDuringAWaitIsKeptAndMarksTheProject) {
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    f.page.answers = TFakePage::TAnswerMode::Never;
    QTimer::singleShot(100, [&] {
        f.page.Post(
            {{"type", "htmlChanged"}, {"html", "<p>typed while waiting</p>"}, {"user", true}});
    });
    bool secondCommandRan = false;
    bool refused = false;
    QTimer::singleShot(200,
                       [&] { refused = !window->RunCommand([&] { secondCommandRan = true; }); });
    window->RunCommand([&] { window->WaitForEditorHtml(600); });
    EXPECT_TRUE(window->ProjectDirty());
    EXPECT_EQ(window->DirtyHtml(), "<p>typed while waiting</p>");
    EXPECT_TRUE(refused) << "a command arriving during a wait must be refused";
    EXPECT_FALSE(secondCommandRan);
}

// The save question × the answer × how Save As ends: does the pending command go on, and what
// is on disk.
TEST(MainWindowProject, TheSaveQuestionKeepsItsWord) {
    // NotNeeded uses a project that already has a file. The other three start from the never-saved
    // welcome project, so Yes leads to Save As. Completes queues a target file, Fails queues a
    // relative path, and Cancelled queues none.
    enum class TSaveAs { NotNeeded, Completes, Cancelled, Fails };
    struct {
        TAnswer answer;
        TSaveAs saveAs;
        bool goesOn;
        // Example: Yes with a failed Save As must block the pending command and leave the typed
        // text out of the file.
        bool written;  // the typed text reached a file
    } cases[] = {
        {TAnswer::Yes, TSaveAs::NotNeeded, true, true},
        {TAnswer::No, TSaveAs::NotNeeded, true, false},
        {TAnswer::Cancel, TSaveAs::NotNeeded, false, false},
        {TAnswer::Yes, TSaveAs::Completes, true, true},
        {TAnswer::Yes, TSaveAs::Cancelled, false, false},
        {TAnswer::Yes, TSaveAs::Fails, false, false},
    };
    for (const auto& c : cases) {
        TWindowFixture f;
        std::unique_ptr<tw::TfrmMain> window;
        if (c.saveAs == TSaveAs::NotNeeded) {
            window = f.Open({QString::fromStdString(f.CopySample())});
        } else {
            window = f.Open({});  // the welcome project, never saved
            if (c.saveAs == TSaveAs::Completes)
                f.prompts.saveFiles.push_back(QString::fromStdString(f.temp / "Saved.twp"));
            if (c.saveAs == TSaveAs::Fails)
                f.prompts.saveFiles.push_back(QStringLiteral("relative.twp"));
        }
        std::string topic = window->CurrentTopicID();
        f.page.UserTypes("<p>words</p>");
        ASSERT_TRUE(WaitFor([&] { return window->ProjectDirty(); }));
        f.prompts.yesNoCancel.push_back(c.answer);
        // The return value says whether the command waiting on the question may go on.
        bool goesOn = window->ConfirmSaveChanges();
        // Labels every failure below with the row's answer and Save As outcome.
        SCOPED_TRACE("answer " + std::to_string(static_cast<int>(c.answer)) + ", save as " +
                     std::to_string(static_cast<int>(c.saveAs)));
        EXPECT_EQ(goesOn, c.goesOn);
        std::string file = window->Project().TopicHtmlPath(topic);
        EXPECT_EQ(tw::FileExists(file) && ReadBytes(file) == "<p>words</p>", c.written)
            << static_cast<int>(c.answer) << "/" << static_cast<int>(c.saveAs);
        // The project stays dirty exactly when the command does not go on. Yes clears it by
        // saving, No by discarding.
        EXPECT_EQ(window->ProjectDirty(), !c.goesOn);
        if (c.saveAs == TSaveAs::Completes) {
            EXPECT_TRUE(tw::FileExists(f.temp / "Saved/project.json"));
        }
    }
}

// A project that cannot be opened must leave the open project and its unsaved edits in place.
TEST(MainWindowProject, OpenChoosesFirstAndAFailedOpenChangesNothing) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto window = f.Open({QString::fromStdString(pointer)});
    f.page.UserTypes("<p>unsaved</p>");
    ASSERT_TRUE(WaitFor([&] { return window->ProjectDirty(); }));

    // A damaged project: the error shows, the current project and its edits stay.
    WriteBytes(f.temp / "Broken.twp", "not json");
    f.prompts.openFiles.push_back(QString::fromStdString(f.temp / "Broken.twp"));
    EXPECT_FALSE(window->RunCommand([&] { window->btnOpenProjectClick(); }));
    EXPECT_EQ(f.prompts.errors.size(), 1u);
    // Exactly one entry is expected in the recorded questions.
    EXPECT_TRUE(f.prompts.questions.size() == 1)
        << "no save question for a project that cannot open";
    EXPECT_TRUE(window->ProjectDirty());
    EXPECT_EQ(window->ProjectFileName(), pointer);

    // A foreign folder with files: asked first; declined, nothing is planted in it.
    fs::create_directories(f.temp / "Photos");
    WriteBytes(f.temp / "Photos/holiday.jpg", "jpeg");
    // A pointer whose root is an existing folder with unrelated files in it.
    WriteBytes(f.temp / "Photos.twp",
               "{\"root\":\"" + (f.temp / "Photos") + "\",\"title\":\"x\",\"version\":\"1\"}");
    f.prompts.openFiles.push_back(QString::fromStdString(f.temp / "Photos.twp"));
    // Declining the question must leave the folder without project subfolders and keep the old
    // project open.
    f.prompts.yesNo.push_back(false);
    window->RunCommand([&] { window->btnOpenProjectClick(); });
    EXPECT_FALSE(tw::DirectoryExists(f.temp / "Photos/topics"));
    EXPECT_FALSE(tw::DirectoryExists(f.temp / "Photos/meta"));
    EXPECT_EQ(window->ProjectFileName(), pointer);
}

// Answering No discards the edit. The new project starts from the workspace welcome project with
// nothing carried over.
TEST(MainWindowProject, NewProjectLeavesNothingOfTheOldTopicBehind) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto window = f.Open({QString::fromStdString(pointer)});
    std::string oldTopic = window->CurrentTopicID();
    std::string oldRoot = window->Project().RootPath();
    std::string oldFile = ReadBytes(window->Project().TopicHtmlPath(oldTopic));
    f.page.UserTypes("<p>throw away</p>");
    ASSERT_TRUE(WaitFor([&] { return window->ProjectDirty(); }));
    f.prompts.yesNoCancel.push_back(TAnswer::No);
    window->RunCommand([&] { window->btnNewProjectClick(); });

    EXPECT_EQ(window->Project().RootPath(), tw::WorkspaceFolder());
    EXPECT_EQ(TopicTitles(*window), std::vector<std::string>{"Welcome"});
    EXPECT_NE(window->CurrentTopicID(), oldTopic);
    EXPECT_FALSE(window->ProjectDirty());
    EXPECT_TRUE(window->UnsavedTopicHtml().empty());
    // RootPath ends with a separator, so paths are built by plain concatenation. The old topic
    // file keeps its stored bytes, since No wrote nothing.
    EXPECT_EQ(ReadBytes(oldRoot + "topics/" + oldTopic + ".html"), oldFile);
    // The new project's default header is not the old topic's.
    std::string header =
        tw::ReadTextFileIfExists(tw::HeaderHtmlPath(window->Project().RootPath(), "default"));
    // The new default header must not contain text from the sample project.
    EXPECT_EQ(header.find("Garden"), std::string::npos);
    EXPECT_FALSE(tw::FileExists(window->Project().RootPath() + "topics/" + oldTopic + ".html"));
}

// Two links are planted inside the project's assets: one to a file outside the project, and one to
// a system folder. Neither may be copied by Save As.
TEST(MainWindowProject, SaveAsCopiesOnlyTheProjectsOwnFiles) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    // A link inside the project to a file outside must not be copied.
    WriteBytes(f.temp / "secret.txt", "secret");
    fs::create_symlink(f.temp / "secret.txt", f.temp / "Garden Guide/assets/secret.txt");
    fs::create_directory_symlink("/etc", f.temp / "Garden Guide/assets/etc");
    auto window = f.Open({QString::fromStdString(pointer)});
    std::string oldRoot = window->Project().RootPath();
    auto oldFiles = Snapshot(oldRoot);

    struct {
        std::string target;
        bool accepted;
    } refused[] = {
        {oldRoot + "assets/Copy.twp", false},  // inside the project
        {tw::WorkspaceFolder() + "Copy.twp", false},
        {"relative.twp", false},
    };
    for (const auto& r : refused) {
        f.prompts.saveFiles.push_back(QString::fromStdString(r.target));
        EXPECT_FALSE(window->btnSaveAsClick()) << r.target;
    }
    EXPECT_EQ(f.prompts.errors.size(), 3u);

    // A non-empty folder: asked first.
    WriteBytes(f.temp / "Copy/keep.txt", "keep");
    f.prompts.saveFiles.push_back(QString::fromStdString(f.temp / "Copy.twp"));
    f.prompts.yesNo.push_back(false);
    EXPECT_FALSE(window->btnSaveAsClick());
    EXPECT_FALSE(tw::FileExists(f.temp / "Copy/project.json"));

    f.page.UserTypes("<p>edited before save as</p>");
    ASSERT_TRUE(WaitFor([&] { return window->ProjectDirty(); }));
    f.prompts.saveFiles.push_back(QString::fromStdString(f.temp / "Copy.twp"));
    // After Yes, the existing file is kept beside the copied project (checked below). The unsaved
    // edit is written into the copy.
    f.prompts.yesNo.push_back(true);
    ASSERT_TRUE(window->btnSaveAsClick());
    std::string newRoot = f.temp / "Copy/";
    EXPECT_EQ(window->Project().RootPath(), newRoot);
    EXPECT_EQ(window->ProjectFileName(), f.temp / "Copy.twp");
    EXPECT_EQ(ReadBytes(newRoot + "topics/" + window->CurrentTopicID() + ".html"),
              "<p>edited before save as</p>");
    // symlink_status checks the link itself, so this also catches a dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(newRoot + "assets/secret.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(newRoot + "assets/etc")));
    EXPECT_EQ(ReadBytes(newRoot + "keep.txt"), "keep");
    // The original folder keeps exactly its files and bytes after the copy.
    ExpectSameFiles(Snapshot(oldRoot), oldFiles);  // the old project stays as it was
    EXPECT_EQ(tw::ReadTextFile(tw::LastProjectFilePath()), f.temp / "Copy.twp");
    tw::TDocProject reread;
    // Reopening through the new pointer must give the same number of topics as the window shows.
    tw::OpenProject(f.temp / "Copy.twp", reread);
    EXPECT_EQ(reread.Topics().size(), window->Project().Topics().size());
}

// Each window command is repeated by the matching call on a separately loaded copy of the project.
// After both save, the two topic trees must have the same shape.
TEST(MainWindowTree, CommandsGiveTheTreeTheCoreGives) {
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    std::string root = window->Project().RootPath();
    // The same operations on the core, on a copy of the project.
    fs::copy(root, f.temp / "Core", fs::copy_options::recursive);
    tw::TDocProject core;
    tw::LoadProjectFromFolder(f.temp / "Core/", core);

    std::string tomatoes = IdOfTitle(*window, "Tomatoes");
    window->SelectTopicNode(tomatoes);
    f.prompts.texts.push_back(QStringLiteral("Peppers"));
    // NewTopic(false) with Tomatoes selected is mirrored by adding Peppers with Tomatoes as the
    // second argument.
    window->RunCommand([&] { window->NewTopic(false); });
    std::string peppers = IdOfTitle(*window, "Peppers");
    ASSERT_FALSE(peppers.empty());
    EXPECT_EQ(window->CurrentTopicID(), peppers);
    EXPECT_TRUE(tw::FileExists(window->Project().TopicHtmlPath(peppers)));
    tw::TTopic& corePeppers = core.AddTopic("Peppers", tomatoes);

    f.prompts.texts.push_back(QStringLiteral("Sweet Peppers"));
    window->RunCommand([&] { window->Rename1Click(); });
    corePeppers.SetTitle("Sweet Peppers");
    // Up is mirrored by moving Peppers to index 0 under Tomatoes.
    window->RunCommand([&] { window->Up1Click(); });
    core.MoveTopic(corePeppers.ID(), tomatoes, 0);
    // Change Parent is mirrored by moving Peppers to Tomatoes' parent, just after Tomatoes.
    window->RunCommand([&] { window->ChangeParent1Click(); });
    const tw::TTopic& tomatoTopic = core.GetTopic(tomatoes);
    std::string growing = tomatoTopic.ParentID();
    auto& siblings = core.GetTopic(growing).Children();
    // The position of Tomatoes among its siblings. If Tomatoes is at index 2, Peppers goes to
    // index 3.
    int at =
        static_cast<int>(std::find(siblings.begin(), siblings.end(), tomatoes) - siblings.begin());
    core.MoveTopic(corePeppers.ID(), growing, at + 1);
    std::string soil = IdOfTitle(*window, "Soil and Compost");
    // A child drop onto Soil and Compost is mirrored as index 0 under that topic.
    ASSERT_TRUE(window->DropTopic(peppers, soil, tw::TDropMode::dmChild));
    core.MoveTopic(corePeppers.ID(), soil, 0);
    std::string staking = IdOfTitle(*window, "Staking and Pruning");
    window->SelectTopicNode(staking);
    f.prompts.yesNo.push_back(true);
    window->RunCommand([&] { window->btnDeleteTopicClick(); });
    core.DeleteTopic(staking);
    window->RunCommand([&] { window->btnSaveClick(); });
    tw::SaveProjectToFolder(core);

    std::string windowJson = ReadBytes(tw::TopicsJsonPath(root));
    std::string coreJson = ReadBytes(tw::TopicsJsonPath(f.temp / "Core"));
    // Ids of topics made on each side differ; the shapes must not.
    EXPECT_EQ(TreeShape(windowJson), TreeShape(coreJson));
    // Each topic in the model has exactly one tree item.
    EXPECT_EQ(TopicTitles(*window).size(), window->Project().Topics().size());
}

// Tomatoes' edit is stashed when Growing Vegetables is selected. Deleting Growing Vegetables
// removes Tomatoes with it.
TEST(MainWindowTree, RemoveDropsTheRemovedTopicsEdits) {
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    std::string growing = IdOfTitle(*window, "Growing Vegetables");
    std::string tomatoes = IdOfTitle(*window, "Tomatoes");
    window->SelectTopicNode(tomatoes);
    f.page.UserTypes("<p>edit of a topic about to go</p>");
    ASSERT_TRUE(WaitFor([&] { return !window->DirtyHtml().empty(); }));
    window->SelectTopicNode(growing);
    ASSERT_TRUE(window->UnsavedTopicHtml().count(tomatoes));

    // Answering No to the delete question keeps the topic and its subtree.
    f.prompts.yesNo.push_back(false);  // No keeps everything
    window->RunCommand([&] { window->btnDeleteTopicClick(); });
    EXPECT_TRUE(window->Project().HasTopic(growing));

    std::string tomatoFile = window->Project().TopicHtmlPath(tomatoes);
    f.prompts.yesNo.push_back(true);
    window->RunCommand([&] { window->btnDeleteTopicClick(); });
    EXPECT_FALSE(window->Project().HasTopic(growing));
    EXPECT_FALSE(window->Project().HasTopic(tomatoes));
    // After the delete, selection moves to the Welcome topic.
    EXPECT_EQ(window->CurrentTopicID(), IdOfTitle(*window, "Welcome"));
    window->RunCommand([&] { window->btnSaveClick(); });
    // The stashed edit of a removed topic is dropped, so Save does not recreate its file.
    EXPECT_FALSE(tw::FileExists(tomatoFile)) << "Save must not bring a removed topic back";
}

TEST(MainWindowTree, RenamingChangesTheTopicOfTheEditedNode) {
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    std::string tomatoes = IdOfTitle(*window, "Tomatoes");
    QTreeWidgetItem* node = nullptr;
    for (QTreeWidgetItemIterator it(window->TopicTree()); *it; ++it)
        if (tw::TTopicTreeWidget::IdOf(*it) == tomatoes) node = *it;
    ASSERT_NE(node, nullptr);
    ASSERT_NE(window->CurrentTopicID(), tomatoes);  // another topic is selected
    // The rename goes to the topic of the edited item, not to the topic currently selected.
    window->tvTocEdited(node, QStringLiteral("Tomatoes & Co"));
    EXPECT_EQ(window->Project().GetTopic(tomatoes).Title(), "Tomatoes & Co");
    EXPECT_EQ(window->Project().GetTopic(window->CurrentTopicID()).Title(), "Welcome");
    EXPECT_TRUE(window->ProjectDirty());
}

// Runs twice: once restoring the recovery copy at restart, once discarding it. Either way, no
// recovery copy may remain afterwards.
TEST(MainWindowRecovery, UnsavedEditsComeBackAfterACrash) {
    for (bool restore : {true, false}) {
        TWindowFixture f;
        std::string pointer = f.CopySample();
        std::string topic;
        std::string file;
        {
            auto window = f.Open({QString::fromStdString(pointer)});
            topic = window->CurrentTopicID();
            file = window->Project().TopicHtmlPath(topic);
            f.page.UserTypes("<p>words a crash must not take</p>");
            ASSERT_TRUE(WaitFor([&] { return window->ProjectDirty(); }));
            tw::TRecoveryStore store(f.RecoveryFolder());
            std::string root = window->Project().RootPath();
            // Waits until a recovery entry for this project root has been stored.
            ASSERT_TRUE(WaitFor([&] { return store.Load(root).has_value(); }));
            // The window goes without closing (as in a crash): no question, no save.
        }
        std::string original = ReadBytes(file);
        // Queues the answer to the restore question asked after reopening.
        f.prompts.yesNo.push_back(restore);
        auto window = f.Open({QString::fromStdString(pointer)});
        ASSERT_TRUE(WaitFor([&] { return !f.prompts.questions.empty(); }));
        WaitFor([&] { return !window->IsBusy(); });
        tw::TRecoveryStore store(f.RecoveryFolder());
        if (restore) {
            EXPECT_TRUE(window->ProjectDirty());
            EXPECT_EQ(f.page.body, "<p>words a crash must not take</p>");
            window->RunCommand([&] { window->btnSaveClick(); });
            EXPECT_EQ(ReadBytes(file), "<p>words a crash must not take</p>");
        } else {
            EXPECT_FALSE(window->ProjectDirty());
            EXPECT_EQ(ReadBytes(file), original);
        }
        // Saved or discarded: no recovery copy is left.
        EXPECT_FALSE(store.Load(window->Project().RootPath()));
        EXPECT_TRUE(tw::IsFolderEmptyOrMissing(f.RecoveryFolder()));
    }
}

// After a renderer crash the editor is not ready until the page reloads. The reload counts as the
// second navigation, and the unsaved HTML is put back into the page.
TEST(MainWindowEditor, ARendererCrashKeepsTheEditsAndReloadsThePage) {
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    f.page.UserTypes("<p>before the crash</p>");
    ASSERT_TRUE(WaitFor([&] { return window->ProjectDirty(); }));
    window->EditorCrashed();
    EXPECT_FALSE(window->EditorReady());
    ASSERT_TRUE(WaitFor([&] { return window->EditorReady(); }));
    EXPECT_EQ(f.page.navigations, 2);
    EXPECT_EQ(f.page.body, "<p>before the crash</p>");
}

TEST(MainWindowEditor, AHeaderThatCannotBeWrittenIsReported) {
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    std::string a = window->CurrentTopicID();
    // A folder where the header file should be: the write fails, even for root.
    fs::remove(tw::HeaderHtmlPath(window->Project().RootPath(), a));
    fs::create_directories(tw::HeaderHtmlPath(window->Project().RootPath(), a));
    // Leaving the topic writes its header. The failure is reported once, and the switch to
    // Tomatoes still happens.
    window->SelectTopicNode(IdOfTitle(*window, "Tomatoes"));
    EXPECT_EQ(f.prompts.errors.size(), 1u);
    EXPECT_EQ(window->Project().GetTopic(window->CurrentTopicID()).Title(), "Tomatoes");
}

// The stored style profile is changed to a path that climbs out of the styles folder. Only a plain
// name is accepted, so the outside CSS must not reach the effective editor CSS.
TEST(MainWindowEditor, AStyleProfileIsAPlainNameInTheStylesFolder) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    WriteBytes(f.temp / "outside.css", "body{color:red} /* outside */");
    std::string projectJson = ReadBytes(f.temp / "Garden Guide/project.json");
    size_t at = projectJson.find("\"styleProfile\":\"");
    ASSERT_NE(at, std::string::npos);
    size_t end = projectJson.find('"', at + 16);
    // 16 is the length of the "styleProfile":" key and quote. The value is replaced with an
    // escaped ../../outside path.
    projectJson.replace(at + 16, end - at - 16, "..\\/..\\/outside");
    WriteBytes(f.temp / "Garden Guide/project.json", projectJson);
    auto window = f.Open({QString::fromStdString(pointer)});
    std::string css =
        ReadBytes(window->Project().RootPath() + "internal/editor/editor_effective.css");
    EXPECT_EQ(css.find("outside"), std::string::npos);
}

TEST(MainWindowHelp, ManualAboutAndWebsite) {
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    window->UserManual1Click();
    // The manual may or may not be installed. When it is present, it opens as a local file; when
    // it is missing, one error names its path.
    if (QFileInfo::exists(tw::TfrmMain::UserManualPath())) {
        ASSERT_EQ(f.desktop.opened.size(), 1u);
        EXPECT_TRUE(f.desktop.opened[0].isLocalFile());
    } else {
        ASSERT_EQ(f.prompts.errors.size(), 1u);
        EXPECT_TRUE(f.prompts.errors[0].contains(tw::TfrmMain::UserManualPath()));
    }
    window->About1Click();
    ASSERT_EQ(f.prompts.infos.size(), 1u);
    EXPECT_TRUE(f.prompts.infos[0].contains(QStringLiteral("Version: 2.4")));
    window->VisitWebsite1Click();
    // The website opens through the fake desktop, over https.
    EXPECT_EQ(f.desktop.opened.back().scheme(), QStringLiteral("https"));
}

}  // namespace

namespace {

// Screen readers (and our acceptance checks over AT-SPI) find controls by their names.
TEST(MainWindowAccessibility, EveryControlAndMenuItemHasAName) {
    // Every visible button, combo box, item view and line edit must have a non-blank accessible
    // name. More than 20 of them must be checked, so the loop cannot pass over an empty window.
    twtest::TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    window->show();
    int checked = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                       qobject_cast<QAbstractItemView*>(w) || qobject_cast<QLineEdit*>(w);
        if (!control || !w->isVisibleTo(window.get())) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 20);
    for (QAction* action : window->findChildren<QAction*>()) {
        // Separators and unnamed actions are skipped. Every other action needs visible text.
        if (action->isSeparator() || action->objectName().isEmpty()) continue;
        EXPECT_FALSE(action->text().isEmpty()) << action->objectName().toStdString();
    }
    // The tree's items are named by their topic titles.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(window->TopicTree());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->text(QAccessible::Name), QStringLiteral("Topics"));
}

}  // namespace

namespace {

// The zones come from the row the pointer is over, in the tree as it is drawn.
TEST(MainWindowTree, ThePointerPicksTheZoneByThirdsOfTheRow) {
    twtest::TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    window->show();
    tw::TTopicTreeWidget* tree = window->TopicTree();
    QTreeWidgetItem* dragged = tree->topLevelItem(0);
    QTreeWidgetItem* target = tree->topLevelItem(1);
    QTreeWidgetItem* child = target->child(0);
    std::string draggedId = tw::TTopicTreeWidget::IdOf(dragged);
    // The row of the second top-level item is split into thirds. Example: near the top gives a
    // drop before it, the centre gives a child drop, and near the bottom gives a drop after it.
    QRect row = tree->visualItemRect(target);
    struct {
        int y;
        tw::TDropMode mode;
    } cases[] = {
        {row.top() + 1, tw::TDropMode::dmBefore},
        {row.center().y(), tw::TDropMode::dmChild},
        {row.bottom() - 1, tw::TDropMode::dmAfter},
    };
    for (const auto& c : cases) {
        std::string targetId;
        tw::TDropMode mode;
        // DropAt reports through its out-parameters the target id and drop mode under the point.
        ASSERT_TRUE(tree->DropAt(QPoint(row.center().x(), c.y), draggedId, targetId, mode));
        EXPECT_EQ(targetId, tw::TTopicTreeWidget::IdOf(target));
        EXPECT_EQ(mode, c.mode) << c.y;
    }
    // Over the dragged topic itself or its own subtree: refused.
    std::string targetId;
    tw::TDropMode mode;
    std::string parentId = tw::TTopicTreeWidget::IdOf(target);
    QRect childRow = tree->visualItemRect(child);
    // The dragged id here is the target item itself. Dropping it onto its own child, or onto
    // itself, is refused.
    EXPECT_FALSE(tree->DropAt(childRow.center(), parentId, targetId, mode));
    EXPECT_FALSE(tree->DropAt(row.center(), parentId, targetId, mode));
}

}  // namespace

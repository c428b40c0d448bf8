// The window with the real editor page in Qt WebEngine: typing by key events, switching topics,
// saving; and the recovery copy surviving a killed process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "WindowHarness.h"
#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uTopicTree.h"
#include "model/uFileUtils.h"
#include "model/uProjectCopy.h"
#include "model/uRecovery.h"
#include "model/uStorage.h"

namespace {

namespace fs = std::filesystem;
using namespace twtest;

// Opens the window on the real editor page with the given recovery folder and a 300 ms recovery
// delay, so recovery copies are written soon after typing.
std::unique_ptr<tw::TfrmMain> OpenReal(TWindowFixture& f, const std::string& pointer,
                                       const std::string& recoveryFolder) {
    tw::TfrmMain::TServices services = f.Services();
    services.recoveryFolder = recoveryFolder;
    services.recoveryDelayMs = 300;
    return OpenWithRealPage(f, pointer, services, QSize(1100, 760));
}

void ClickTopic(tw::TfrmMain& window, const std::string& id) {
    // If no item has the ID, the selection stays as it was and the wait that follows times out.
    for (QTreeWidgetItemIterator it(window.TopicTree()); *it; ++it)
        if (tw::TTopicTreeWidget::IdOf(*it) == id) window.TopicTree()->setCurrentItem(*it);
}

void TypeInEditor(tw::TfrmMain& window, const QString& text) {
    QWidget* target = EditorKeyTarget(window);
    // Ctrl+End puts the caret at the end of the page, so the typed text is appended.
    QTest::keyClick(target, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(target, text);
}

TEST(MainWindowEndToEnd, TypedTextOfTwoTopicsIsSavedAndNothingElseChanges) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    std::string root = f.temp / "Garden Guide/";
    // Records every file's bytes before opening, so that afterwards only the two edited topics may
    // differ.
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            before[entry.path().string()] = ReadBytes(entry.path().string());

    auto window = OpenReal(f, pointer, f.RecoveryFolder());
    std::string first = IdOfTitle(*window, "Choosing a Site");
    std::string second = IdOfTitle(*window, "Seasonal Calendar");
    ClickTopic(*window, first);
    ASSERT_TRUE(WaitFor([&] { return window->CurrentTopicID() == first && !window->IsBusy(); }));
    TypeInEditor(*window, QStringLiteral(" Typed into the site topic."));
    // Key events reach the page asynchronously; the text must show up in the dirty HTML before the
    // topic is left, or it could be lost.
    ASSERT_TRUE(WaitFor(
        [&] { return window->DirtyHtml().find("Typed into the site topic.") != std::string::npos; },
        10000));
    EXPECT_TRUE(window->ProjectDirty());

    ClickTopic(*window, second);
    ASSERT_TRUE(WaitFor([&] { return window->CurrentTopicID() == second && !window->IsBusy(); }));
    TypeInEditor(*window, QStringLiteral(" Typed into the calendar."));
    ASSERT_TRUE(WaitFor(
        [&] { return window->DirtyHtml().find("Typed into the calendar.") != std::string::npos; },
        10000));

    ASSERT_TRUE(window->btnSaveClick());
    std::string firstFile = window->Project().TopicHtmlPath(first);
    std::string secondFile = window->Project().TopicHtmlPath(second);
    EXPECT_NE(ReadBytes(firstFile).find("Typed into the site topic."), std::string::npos);
    EXPECT_NE(ReadBytes(secondFile).find("Typed into the calendar."), std::string::npos);
    for (const auto& [file, bytes] : before) {
        if (file == firstFile || file == secondFile) continue;
        // Apart from the two topics and header files, every file must be byte-identical after
        // saving.
        if (file.find("/meta/header") != std::string::npos) continue;  // written on leaving a topic
        EXPECT_TRUE(ReadBytes(file) == bytes) << file << " changed";
    }
}

// The child of the crash test: open the project, type, wait for the recovery copy, say so,
// and wait to be killed.
int RunRecoveryChild(const std::string& pointer, const std::string& recoveryFolder) {
    TWindowFixture f;  // its own temporary folder; the per-user folders come from the parent
    tw::TfrmMain::TServices services = f.Services();
    // The child runs without a browser service.
    services.browser = nullptr;
    services.recoveryFolder = recoveryFolder;
    services.recoveryDelayMs = 300;
    tw::TfrmMain window(services, {QString::fromStdString(pointer)});
    window.show();
    QApplication::setActiveWindow(&window);
    // Exit codes 3 and 4 tell the parent which wait failed; 2 means bad arguments.
    if (!WaitFor([&] { return window.EditorReady() && !window.IsBusy(); }, 60000)) return 3;
    // A predicate that never holds makes this a plain 300 ms pause that keeps events flowing.
    WaitFor([] { return false; }, 300);
    TypeInEditor(window, QStringLiteral(" Words a crash must not take."));
    tw::TRecoveryStore store(recoveryFolder);
    if (!WaitFor(
            [&] {
                // Polls the recovery store until the saved copy of the first topic holds the typed
                // words.
                auto copy = store.Load(window.Project().RootPath());
                return copy && copy->topicHtml.begin()->second.find("crash must not take") !=
                                   std::string::npos;
            },
            20000))
        return 4;
    // std::endl flushes, so the parent reading the pipe sees READY at once.
    std::cout << "READY" << std::endl;
    // Keeps the event loop running while it waits; the parent kills the process long before this
    // ends.
    WaitFor([] { return false; }, 120000);
    return 0;
}

TEST(MainWindowEndToEnd, TheRecoveryCopySurvivesAKilledProcess) {
    // Runs twice: once accepting the recovery prompt, once declining it.
    for (bool restore : {true, false}) {
        TWindowFixture f;
        std::string pointer = f.CopySample();
        std::string recovery = f.temp / "recovery";
        QProcess child;
        // The child is this same test binary; main hands --recovery-child to
        // RunRecoveryChildFromMain.
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--recovery-child"), QString::fromStdString(pointer),
                            QString::fromStdString(recovery)});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        ASSERT_TRUE(WaitFor(
            [&] {
                // Stops waiting as soon as READY appears or the child has already exited.
                return child.readAllStandardOutput().contains("READY") ||
                       child.state() == QProcess::NotRunning;
            },
            90000));
        // If the child ended early, its exit code shows which step failed.
        ASSERT_EQ(child.state(), QProcess::Running) << "child ended with " << child.exitCode();
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        // SIGKILL cannot be caught, so no shutdown code runs and only what the recovery store
        // already wrote survives.
        child.waitForFinished(10000);

        std::string topicFile;
        {
            // Opened in its own scope to find the first root topic's file and read its bytes
            // before the window could change them.
            tw::TDocProject project;
            tw::OpenProject(pointer, project);
            topicFile = project.TopicHtmlPath(project.RootTopicIDs().front());
        }
        std::string original = ReadBytes(topicFile);
        // Queues the yes or no answer for the recovery question the window will ask.
        f.prompts.yesNo.push_back(restore);
        auto window = OpenReal(f, pointer, recovery);
        ASSERT_TRUE(
            WaitFor([&] { return !f.prompts.questions.empty() && !window->IsBusy(); }, 10000));
        if (restore) {
            EXPECT_TRUE(window->ProjectDirty());
            ASSERT_TRUE(window->btnSaveClick());
            EXPECT_NE(ReadBytes(topicFile).find("Words a crash must not take."), std::string::npos);
        } else {
            EXPECT_FALSE(window->ProjectDirty());
            EXPECT_EQ(ReadBytes(topicFile), original);
        }
        // Whether restored and saved or declined, the recovery copy must be gone afterwards.
        EXPECT_TRUE(tw::IsFolderEmptyOrMissing(recovery)) << "saved or discarded: no copy is left";
        EXPECT_FALSE(tw::TRecoveryStore(recovery).Load(window->Project().RootPath()));
    }
}

}  // namespace

// Called by main() for the child process of the crash test.
int RunRecoveryChildFromMain(int argc, char** argv) {
    // argv[1] is the --recovery-child flag; argv[2] and argv[3] are the project pointer and the
    // recovery folder.
    if (argc < 4) return 2;
    return RunRecoveryChild(argv[2], argv[3]);
}

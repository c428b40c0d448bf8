// Publishing from the window: the save step, the job on its worker thread with real exporters
// on a copy of the sample project, stub compilers on PATH (succeeding, writing nothing,
// hanging, failing), cancelling, and what the author is told and shown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "WindowHarness.h"
#include "app/mainwindow/uMain.h"
#include "model/uFileUtils.h"
#include "publish/uChmCompiler.h"
#include "publish/uExportPdf.h"

namespace {

namespace fs = std::filesystem;
using namespace twtest;

std::string S(const QString& text) {
    return text.toStdString();
}

// PATH for the test: a folder of stub programs first (or alone), restored after.
class TPathScope {
  public:
    TPathScope(const std::string& folder, bool alone) {
        const char* old = std::getenv("PATH");
        FOld = old ? old : "";
        std::string path = alone ? folder : folder + ":" + FOld;
        setenv("PATH", path.c_str(), 1);
    }
    ~TPathScope() { setenv("PATH", FOld.c_str(), 1); }

  private:
    std::string FOld;
};

// A stub compiler named chmcmd whose body is the given shell text; runs in the output folder.
std::string WriteStubCompiler(const TempDir& temp, const std::string& body) {
    std::string folder = temp / "stubs";
    std::string path = folder + "/chmcmd";
    WriteBytes(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return folder;
}

const char kCompiles[] = "printf 'ITSF new' > help.chm";
const char kWritesNothing[] = "exit 0";
const char kHangs[] = "exec sleep 30";
const char kFails[] = "echo 'stub: the contents file is damaged'; exit 3";

// What a command printed (the paths here hold no quotes).
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

bool Publish(tw::TfrmMain& window, const char* action) {
    window.Action(QString::fromLatin1(action))->trigger();
    return WaitFor([&] { return !window.IsPublishing(); }, 120000);
}

TEST(PublishCommands, ChmWithStubCompilersReportsWhatCameOut) {
    struct {
        const char* body;
        bool made;
        const char* errorPart;  // "" when no error box
    } cases[] = {
        {kCompiles, true, ""},
        {kWritesNothing, false, "did not write help.chm"},
        {kFails, false, "the contents file is damaged"},
    };
    for (const auto& c : cases) {
        TWindowFixture f;
        std::string pointer = f.CopySample();
        TPathScope path(WriteStubCompiler(f.temp, c.body), false);
        auto window = f.Open({QString::fromStdString(pointer)});
        std::string root = window->Project().RootPath();
        // An earlier help file that a failed run must leave in place.
        WriteBytes(root + "build/chm/help.chm", "ITSF old");
        f.page.UserTypes("<p>Typed before publishing</p>");
        ASSERT_TRUE(WaitFor([&] { return window->ProjectDirty(); }));

        ASSERT_TRUE(Publish(*window, "actPublishChm")) << c.body;
        // CHM saves the project first, whatever the compiler does.
        EXPECT_FALSE(window->ProjectDirty()) << c.body;
        EXPECT_EQ(ReadBytes(window->Project().TopicHtmlPath(window->CurrentTopicID())),
                  "<p>Typed before publishing</p>");
        std::string chm = root + "build/chm/help.chm";
        if (c.made) {
            EXPECT_EQ(S(window->StatusText()), "CHM exported: " + chm);
            EXPECT_EQ(ReadBytes(chm), "ITSF new");
            ASSERT_EQ(f.desktop.opened.size(), 1u);
            EXPECT_EQ(S(f.desktop.opened[0].toLocalFile()), chm);
            EXPECT_TRUE(f.prompts.errors.empty());
            // The sources the compiler read have the typed text.
            EXPECT_NE(ReadBytes(root + "build/chm/topics/" + window->CurrentTopicID() + ".html")
                          .find("Typed before publishing"),
                      std::string::npos);
        } else {
            // Never "CHM exported" for a compile that made nothing: an error box with the
            // compiler's words, nothing opened, the old file kept.
            EXPECT_EQ(S(window->StatusText()), "CHM export failed") << c.body;
            ASSERT_EQ(f.prompts.errors.size(), 1u) << c.body;
            EXPECT_TRUE(f.prompts.errors[0].startsWith("CHM export failed: "));
            EXPECT_TRUE(f.prompts.errors[0].contains(QString::fromLatin1(c.errorPart)))
                << S(f.prompts.errors[0]);
            EXPECT_TRUE(f.desktop.opened.empty());
            EXPECT_EQ(ReadBytes(chm), "ITSF old");
        }
    }
}

TEST(PublishCommands, CancelDuringAHangingCompilerKeepsThePreviousFileAndTheWindowAnswers) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    TPathScope path(WriteStubCompiler(f.temp, kHangs), false);
    auto window = f.Open({QString::fromStdString(pointer)});
    std::string chm = window->Project().RootPath() + "build/chm/help.chm";
    WriteBytes(chm, "ITSF old");

    // The event loop must keep turning while the job runs: a timer counts its ticks.
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(20);

    window->Action(QStringLiteral("actPublishChm"))->trigger();
    // trigger() came back while the compiler still runs: the job is in the background.
    ASSERT_TRUE(window->IsPublishing());
    ASSERT_TRUE(WaitFor([&] { return ticks >= 10; }, 10000));
    auto* panel = window->findChild<QWidget*>(QStringLiteral("pnlPublishProgress"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isHidden());

    // A second publish and a project change are refused meanwhile; editing goes on.
    window->Action(QStringLiteral("actPublishWebHelp"))->trigger();
    EXPECT_FALSE(fs::exists(window->Project().RootPath() + "build/webhelp/index.html"));
    EXPECT_FALSE(window->btnSaveClick());
    EXPECT_TRUE(window->StatusText().contains(QStringLiteral("publishing is still running")));
    f.page.UserTypes("<p>Typed while publishing</p>");
    EXPECT_TRUE(WaitFor([&] { return window->ProjectDirty(); }));

    // Cancel once the compiler runs (the status bar names the phase).
    auto* phase = window->findChild<QLabel*>(QStringLiteral("lblPublishPhase"));
    ASSERT_NE(phase, nullptr);
    ASSERT_TRUE(
        WaitFor([&] { return phase->text() == QStringLiteral("Compiling the help file"); }, 20000));
    const int ticksBeforeCancel = ticks;
    QElapsedTimer clock;
    clock.start();
    auto* cancel = window->findChild<QPushButton*>(QStringLiteral("btnCancelPublish"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(WaitFor([&] { return !window->IsPublishing(); }, 15000));
    EXPECT_LT(clock.elapsed(), 10000);  // not the 30 s the stub would sleep
    EXPECT_EQ(ReadBytes(chm), "ITSF old");
    EXPECT_TRUE(f.prompts.errors.empty());
    EXPECT_TRUE(f.desktop.opened.empty());
    EXPECT_TRUE(window->StatusText().contains(QStringLiteral("cancelled")));
    EXPECT_GT(ticks, ticksBeforeCancel);
    heartbeat.stop();
}

TEST(PublishCommands, WebHelpKeepsTheProjectModifiedAndNeverAsksForAName) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto window = f.Open({QString::fromStdString(pointer)});
    f.page.UserTypes("<p>Shown in the site</p>");
    ASSERT_TRUE(WaitFor([&] { return window->ProjectDirty(); }));

    ASSERT_TRUE(Publish(*window, "actPublishWebHelp"));
    std::string index = window->Project().RootPath() + "build/webhelp/index.html";
    EXPECT_EQ(S(window->StatusText()), "WebHelp exported: " + index);
    EXPECT_TRUE(window->ProjectDirty());
    EXPECT_TRUE(f.prompts.errors.empty());
    ASSERT_EQ(f.desktop.opened.size(), 1u);
    EXPECT_EQ(S(f.desktop.opened[0].toLocalFile()), index);
    EXPECT_NE(ReadBytes(window->Project().RootPath() + "build/webhelp/topics/" +
                        window->CurrentTopicID() + ".html")
                  .find("Shown in the site"),
              std::string::npos);
    EXPECT_TRUE(f.prompts.questions.empty());
}

TEST(PublishCommands, ANeverSavedProjectAsksForANameForChmAndPdfOnly) {
    for (const char* action : {"actPublishChm", "actPublishPdf", "actPublishWebHelp"}) {
        TWindowFixture f;
        TPathScope path(WriteStubCompiler(f.temp, kCompiles), false);
        auto window = f.Open({});  // the welcome project, never saved
        ASSERT_EQ(window->ProjectFileName(), "");
        ASSERT_TRUE(Publish(*window, action));
        bool webhelp = std::string(action) == "actPublishWebHelp";
        // Declining the name ends the command before anything is published.
        EXPECT_EQ(f.prompts.questions.size(), webhelp ? 0u : 1u) << action;
        EXPECT_EQ(f.desktop.opened.size(), webhelp ? 1u : 0u) << action;
    }
}

TEST(PublishCommands, NoCompilerAnywhereAndTheDialogCancelledShowsCancelledOnly) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    TPathScope path(f.temp / "empty-bin", true);
    auto window = f.Open({QString::fromStdString(pointer)});
    ASSERT_TRUE(Publish(*window, "actPublishChm"));
    EXPECT_EQ(S(window->StatusText()), "CHM export cancelled");
    ASSERT_EQ(f.prompts.infos.size(), 1u);
    EXPECT_TRUE(f.prompts.infos[0].contains(QStringLiteral("could not find")));
    EXPECT_TRUE(f.prompts.errors.empty());
    EXPECT_FALSE(fs::exists(window->Project().RootPath() + "build/chm/help.chm"));
}

TEST(PublishCommands, ChosenCompilerIsRememberedAndUsed) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    std::string stubs = WriteStubCompiler(f.temp, kCompiles);
    TPathScope path(f.temp / "empty-bin", true);
    auto window = f.Open({QString::fromStdString(pointer)});
    f.prompts.openFiles.push_back(QString::fromStdString(stubs + "/chmcmd"));
    ASSERT_TRUE(Publish(*window, "actPublishChm"));
    EXPECT_EQ(tw::LoadHhcPath(), stubs + "/chmcmd");
    EXPECT_EQ(ReadBytes(window->Project().RootPath() + "build/chm/help.chm"), "ITSF new");
}

TEST(PublishCommands, RealChmAndPdfFromTheMenu) {
    TWindowFixture f;
    std::string pointer = f.CopySample();
    auto window = f.Open({QString::fromStdString(pointer)});
    std::string root = window->Project().RootPath();

    ASSERT_TRUE(Publish(*window, "actPublishChm"));
    ASSERT_TRUE(f.prompts.errors.empty()) << S(f.prompts.errors[0]);
    EXPECT_EQ(ReadBytes(root + "build/chm/help.chm").substr(0, 4), "ITSF");
    // Every topic has its page in the compiled file.
    std::string listing = Output("chmls '" + root + "build/chm/help.chm'");
    for (const auto& [id, topic] : window->Project().Topics())
        EXPECT_NE(listing.find("/topics/" + id + ".html"), std::string::npos) << topic->Title();

    ASSERT_TRUE(Publish(*window, "actPublishPdf"));
    ASSERT_TRUE(f.prompts.errors.empty()) << S(f.prompts.errors[0]);
    std::string pdf = root + "build/pdf/manual.pdf";
    EXPECT_EQ(S(window->StatusText()), "PDF exported: " + pdf);
    EXPECT_EQ(ReadBytes(pdf).substr(0, 5), "%PDF-");
    // Every topic's heading is in the manual (its start: the text tool spells dashes its own way).
    std::string text = Output("pdftotext '" + pdf + "' -");
    for (const auto& [id, topic] : window->Project().Topics()) {
        std::string heading = tw::PdfHeadingText(window->Project(), id, topic->Title());
        EXPECT_NE(text.find(heading.substr(0, 20)), std::string::npos) << heading;
    }
    ASSERT_EQ(f.desktop.opened.size(), 2u);
    EXPECT_EQ(S(f.desktop.opened[1].toLocalFile()), pdf);
}

}  // namespace

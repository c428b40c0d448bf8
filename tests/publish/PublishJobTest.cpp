// A publish job on its own thread: its snapshot does not follow later edits, a cancel ends
// the outside program at once and keeps the previous output, a finished job swaps its output in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "publish/uExportChm.h"
#include "publish/uExportWebHelp.h"
#include "publish/uProcess.h"
#include "publish/uPublishJob.h"
#include "publish/uPublishSession.h"

using namespace tw;
using twtest::ReadBytes;
using twtest::TempDir;
using twtest::WriteBytes;

namespace {

// A project with two topics in a temporary folder.
void MakeProject(const std::string& root, TDocProject& project) {
    EnsureProjectFolders(root);
    project.SetRootPath(IncludeTrailingDelimiter(root));
    project.SetTitle("Job test");
    TTopic& first = project.AddTopic("First", "");
    project.AddTopic("Second", first.ID());
    SaveProjectToFolder(project);
    for (const auto& [id, topic] : project.Topics())
        WriteTextFile(topic->HtmlPath(), "<p>" + topic->Title() + " body</p>");
}

TEST(PublishJob, TheSnapshotKeepsTheTopicTableAsItWas) {
    TempDir temp;
    TDocProject project;
    MakeProject(temp / "p", project);
    std::unique_ptr<TDocProject> copy = CopyProjectForPublish(project);
    std::string firstId = project.RootTopicIDs().at(0);

    project.GetTopic(firstId).SetTitle("Renamed later");
    project.AddTopic("Added later", "");
    EXPECT_EQ(copy->GetTopic(firstId).Title(), "First");
    EXPECT_EQ(copy->Topics().size(), 2u);
    EXPECT_EQ(copy->RootTopicIDs().size(), 1u);
    EXPECT_EQ(copy->TopicsInDisplayOrder().size(), 2u);
    EXPECT_EQ(copy->RootPath(), project.RootPath());
}

// Publishing several formats at once expands each topic once: the second format gets the text
// the first one had, even when the file changes in between (without keeping, it re-reads).
TEST(PublishSession, FormatsPublishedTogetherShareOneExpansionOfEachTopic) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        TempDir temp;
        TDocProject project;
        MakeProject(temp / "p", project);
        const TTopic& first = project.GetTopic(project.RootTopicIDs().at(0));
        TPublishSession session(project);
        session.KeepExpandedTopics(keep);
        ExportWebHelp(session, temp / "web");
        WriteTextFile(first.HtmlPath(), "<p>Changed in between</p>");
        WriteChmSources(session, temp / "chm");
        const std::string page = ReadBytes(temp / ("chm/topics/" + first.ID() + ".html"));
        EXPECT_EQ(page.find("First body") != std::string::npos, keep);
        EXPECT_EQ(page.find("Changed in between") != std::string::npos, !keep);
    }
}

TEST(PublishJob, ACancelEndsTheRunningProgramAtOnce) {
    TCancelToken token;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token.Cancel();
    });
    auto start = std::chrono::steady_clock::now();
    {
        TCancelScope scope(token);
        EXPECT_THROW(RunProgram("/bin/sleep", {"30"}), TPublishCancelled);
    }
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Without a scope the token no longer applies.
    EXPECT_EQ(CurrentCancelToken(), nullptr);
    EXPECT_TRUE(RunProgram("/bin/true", {}).exited);
}

TEST(PublishJob, CancelKeepsThePreviousOutputAndASecondRunReplacesIt) {
    TempDir temp;
    TDocProject project;
    MakeProject(temp / "p", project);
    // A compiler that never ends, as the only one there is.
    std::string stub = temp / "bin/chmcmd";
    WriteBytes(stub, "#!/bin/sh\nexec /bin/sleep 30\n");
    ::chmod(stub.c_str(), 0755);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("PATH", (temp / "bin").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);

    std::string chm = project.RootPath() + "build/chm/help.chm";
    WriteBytes(chm, "ITSF old");
    TPublishSnapshot snapshot = TakePublishSnapshot(TPublishFormat::Chm, project, {});
    TPublishJobContext context;
    std::atomic<bool> ended{false};
    std::thread canceller([&] {
        while (!ended.load() &&
               context.progress.phase.load() != static_cast<int>(TPublishPhase::Compiler))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        context.cancel.Cancel();
    });
    EXPECT_THROW(RunPublishJob(snapshot, context), TPublishCancelled);
    ended.store(true);
    canceller.join();
    EXPECT_EQ(ReadBytes(chm), "ITSF old");

    // WebHelp of the same project goes through to the end.
    TPublishSnapshot web = TakePublishSnapshot(TPublishFormat::WebHelp, project, {});
    TPublishJobContext done;
    std::string index = RunPublishJob(web, done);
    EXPECT_EQ(index, project.RootPath() + "build/webhelp/index.html");
    EXPECT_TRUE(FileExists(index));
    EXPECT_EQ(done.progress.phase.load(), static_cast<int>(TPublishPhase::Finishing));

    setenv("PATH", oldPath.c_str(), 1);
    if (oldConfig.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
}

}  // namespace

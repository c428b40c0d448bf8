/*
 * Runs the built command-line program's check-links command on a saved project and checks its
 * report, its exit status and that it changes no files. It must exit 1 with one line per issue, 0
 * with a fixed message when none remain, and 2 when the project cannot be checked or the call is
 * malformed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uStorage.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

std::string Cli() {
    return twtest::BinDir() + "/tomewise-cli";
}

// A topic's file in the project saved as Guide.twp (saving puts the project's old root back).
std::string TopicFile(const twtest::TempDir& dir, const std::string& id) {
    return dir / ("Guide/topics/" + id + ".html");
}

// Collects paths only, so the later comparison catches files created or removed, not changed
// contents.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.insert(entry.path().string());
    return files;
}

}  // namespace

TEST(CliCheckLinks, OneLinePerIssueAndTheExitStatus) {
    twtest::TempDir dir;
    TDocProject project;
    project.SetTitle("Guide");
    TTopic& setup = project.AddTopic("Setup", "");
    TTopic& other = project.AddTopic("Other", "");
    SaveProjectFile(dir / "Guide.twp", project);
    twtest::WriteBytes(TopicFile(dir, other.ID()), "<p>fine</p>");
    twtest::WriteBytes(
        TopicFile(dir, setup.ID()),
        "<img src=\"assets/images/a.png\"><img src=\"missing.png\"><a href=\"../../x\">x</a>");
    // The first image exists, so only the missing file and the reference leaving the project
    // folder are reported.
    twtest::WriteBytes(dir / "Guide/assets/images/a.png", "png");
    const std::set<std::string> before = FilesBelow(dir.path());

    std::string out, err;
    EXPECT_EQ(twtest::RunProgram(Cli(), {"check-links", dir / "Guide.twp"}, &out, &err), 1) << err;
    // Each line is prefixed by the topic's title, here in the order the references appear in the
    // topic.
    EXPECT_EQ(out,
              "Setup: Missing local reference: missing.png\n"
              "Setup: Local reference outside the project folder: ../../x\n");
    EXPECT_EQ(FilesBelow(dir.path()), before);  // the check writes nothing

    twtest::WriteBytes(TopicFile(dir, setup.ID()), "<img src=\"assets/images/a.png\">");
    EXPECT_EQ(twtest::RunProgram(Cli(), {"check-links", dir / "Guide.twp"}, &out, &err), 0) << err;
    EXPECT_EQ(out, "No link issues found.\n");

    // Could not check: 2, apart from "issues found".
    EXPECT_EQ(twtest::RunProgram(Cli(), {"check-links", dir / "missing.twp"}, &out, &err), 2);
    EXPECT_NE(err.find("Project file not found: " + (dir / "missing.twp")), std::string::npos)
        << err;
    EXPECT_EQ(twtest::RunProgram(Cli(), {"check-links"}, &out, &err), 2);  // a usage error
    EXPECT_NE(err.find("check-links needs exactly one project file (.twp)"), std::string::npos)
        << err;
}

/*
 * Publishes a one-topic project as CHM twice. With a PATH that holds no compiler, the command must
 * fail with the prompt text and a cancellation line and write nothing. With the system PATH, it
 * must compile into the --output folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"

using namespace tw;

namespace {

std::string Cli() {
    return twtest::BinDir() + "/tomewise-cli";
}

// A topic's file in the project saved as Guide.twp (saving puts the project's old root back).
std::string TopicFile(const twtest::TempDir& dir, const std::string& id) {
    return dir / ("Guide/topics/" + id + ".html");
}

// Runs the CLI with its own settings folder and the given PATH.
int RunCli(const twtest::TempDir& dir, const std::string& path,
           const std::vector<std::string>& args, std::string* out, std::string* err) {
    // /usr/bin/env sets both variables for the child only. PATH decides which compiler can be
    // found, and a private XDG_CONFIG_HOME keeps a remembered compiler location out of the user's
    // settings.
    std::vector<std::string> all = {"PATH=" + path, "XDG_CONFIG_HOME=" + (dir / "config"), Cli()};
    all.insert(all.end(), args.begin(), args.end());
    return twtest::RunProgram("/usr/bin/env", all, out, err);
}

}  // namespace

TEST(CliPublishChm, CompilesWithChmcmdOrAbortsWithoutIt) {
    twtest::TempDir dir;
    TDocProject project;
    project.SetTitle("Guide");
    TTopic& intro = project.AddTopic("Intro", "");
    SaveProjectFile(dir / "Guide.twp", project);
    twtest::WriteBytes(TopicFile(dir, intro.ID()), "<p>Hello</p>");
    std::filesystem::create_directories(dir / "empty-bin");

    std::string out, err;
    // An empty folder as the whole PATH leaves no compiler to find.
    EXPECT_EQ(RunCli(dir, dir / "empty-bin", {"publish", "--chm", dir / "Guide.twp"}, &out, &err),
              1);
    EXPECT_EQ(out, "");
    EXPECT_NE(
        err.find(
            "Tomewise could not find the HTML Help compiler (hhc.exe).\n\nPlease select hhc.exe "
            "from "
            "the HTML Help Workshop folder.\nTomewise will remember this location for future CHM "
            "exports.\n"),
        std::string::npos)
        << err;
    EXPECT_NE(
        err.find("tomewise-cli: CHM export was cancelled because hhc.exe was not selected.\n"),
        std::string::npos)
        << err;
    // A failed export leaves no half-built output behind.
    EXPECT_FALSE(FileExists(dir / "Guide/build/chm/help.chm"));
    EXPECT_FALSE(FileExists(dir / "Guide/build/chm/project.hhp"));

    ASSERT_EQ(RunCli(dir, "/usr/bin:/bin",
                     {"publish", "--chm", "--output", dir / "out", dir / "Guide.twp"}, &out, &err),
              0)
        << err;
    // On success stdout holds only the path of the compiled file.
    EXPECT_EQ(out, dir / "out/help.chm\n");
    // A compiled CHM file begins with these four bytes.
    EXPECT_EQ(twtest::ReadBytes(dir / "out/help.chm").substr(0, 4), "ITSF");
    EXPECT_TRUE(FileExists(dir / ("out/topics/" + intro.ID() + ".html")));
}

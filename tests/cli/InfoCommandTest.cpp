/*
 * Runs the info command on a saved project and checks its summary and topic tree. It then checks
 * the failures: exit 1 with the reason on stderr and nothing on stdout, and 2 for an unknown
 * command.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uStorage.h"

using namespace tw;

namespace {

std::string Cli() { return twtest::BinDir() + "/tomewise-cli"; }

}  // namespace

TEST(CliInfo, PrintsTheTreeInDisplayOrderWithExclusions) {
    twtest::TempDir dir;
    TDocProject project;
    project.SetTitle("Guide");
    project.SetStyleProfile("print");
    TTopic& intro = project.AddTopic("Intro", "");
    TTopic& child = project.AddTopic("Details & more", intro.ID());
    child.SetExcludeWeb(true);
    child.SetExcludePdf(true);
    project.AddTopic("Last", "");
    SaveProjectFile(dir / "Guide.twp", project);

    std::string out, err;
    ASSERT_EQ(twtest::RunProgram(Cli(), {"info", dir / "Guide.twp"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("Title: Guide\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Style profile: print\n"), std::string::npos);
    // Each level indents two more spaces after a base of two. The ID follows in brackets and the
    // exclusions in parentheses, and "&" is printed as written.
    std::string tree = "  Intro  [" + intro.ID() + "]\n    Details & more  [" + child.ID() +
                       "]  (excluded from WebHelp, PDF)\n  Last  [";
    EXPECT_NE(out.find(tree), std::string::npos) << out;
}

TEST(CliInfo, FailsWithTheErrorMessage) {
    twtest::TempDir dir;
    twtest::WriteBytes(dir / "bad.twp", "{not json");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"info", dir / "missing.twp"}, "Project file not found: " + (dir / "missing.twp")},
        {{"info", dir / "bad.twp"}, "Invalid project file: " + (dir / "bad.twp")},
    };
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(twtest::RunProgram(Cli(), c.args, &out, &err), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // stdout stays empty when the project cannot be read.
        EXPECT_TRUE(out.empty());
    }
    // Only the exit status is checked for the unknown command.
    EXPECT_EQ(twtest::RunProgram(Cli(), {"frobnicate"}), 2);
}

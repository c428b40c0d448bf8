/*
 * Runs the built command-line program as a child process through twtest::RunProgram and checks its
 * exit status, standard output and standard error. Each test saves a small project with SaveGuide
 * and passes its path, or the folder holding it, as an argument. The tests separate usage errors,
 * which exit with 2 and name the command's own help, from sound command lines that fail, which
 * exit with 1. They also check the help and version text, how a folder is resolved to the one
 * project file inside it, and the output written to a terminal that the script tool provides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uStorage.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

// The program is looked up in the test build's binary folder, so these tests need tomewise-cli to
// be built beside them.
std::string Cli() {
    return twtest::BinDir() + "/tomewise-cli";
}

// Writes a project titled "Guide" with two empty topics to the given path and returns that same
// path, so a call can sit inside an initializer.
std::string SaveGuide(const std::string& file) {
    TDocProject project;
    project.SetTitle("Guide");
    project.AddTopic("Intro", "");
    project.AddTopic("Next", "");
    SaveProjectFile(file, project);
    return file;
}

}  // namespace

// A command line that says nothing sensible exits with 2 and points at the help; a sound command
// line that fails exits with 1.
TEST(CliUsage, UsageErrorsExitWithTwoOtherErrorsWithOne) {
    twtest::TempDir dir;
    const std::string guide = SaveGuide(dir / "Guide.twp");
    // Each case gives the arguments, the exit status expected and a piece of text that standard
    // error must contain.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{}, 2, "Usage: tomewise-cli COMMAND"},
        {{"frobnicate", guide}, 2, "unknown command \"frobnicate\""},
        {{"help", "frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"info"}, 2, "info needs exactly one argument"},
        {{"info", guide, guide}, 2, "info needs exactly one argument"},
        {{"info", "--verbose"}, 2, "info needs exactly one argument"},
        {{"check-links"}, 2, "check-links needs exactly one project file"},
        {{"publish", guide}, 2, "choose what to publish"},
        {{"publish", "--webhelp"}, 2, "publish needs the project file"},
        {{"publish", "--webhelp", "--fast", guide}, 2, "unknown option \"--fast\""},
        {{"publish", "--webhelp", guide, "--output"}, 2, "--output needs a folder"},
        {{"publish", "--webhelp", guide, guide}, 2, "more than one project file"},
        {{"info", dir / "missing.twp"}, 1, "Project file not found"},
        {{"publish", "--webhelp", dir / "missing.twp"}, 1, "Project file not found"},
    };
    // Every case runs as a new process, so no case depends on state left by another.
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(twtest::RunProgram(Cli(), c.args, &out, &err), c.status) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // A usage error for a known command must also name that command's own help, for example
        // "tomewise-cli publish --help". The check is skipped when there is no command at all, for
        // "frobnicate", and for "help frobnicate", because in those cases the command is unknown.
        if (c.status == 2 && !c.args.empty() && c.args[0] != "frobnicate" && c.args[0] != "help") {
            EXPECT_NE(err.find("tomewise-cli " + c.args[0] + " --help"), std::string::npos) << err;
        }
        // Errors go only to standard error; standard output stays empty in every case, including
        // exit status 1.
        EXPECT_TRUE(out.empty()) << out;
    }
}

TEST(CliUsage, HelpAndVersion) {
    std::string out, err;
    ASSERT_EQ(twtest::RunProgram(Cli(), {"--version"}, &out, &err), 0) << err;
    const std::string prefix = "tomewise-cli ";
    // rfind(prefix, 0) can only match at position 0, so a result of 0 means the output starts with
    // the prefix.
    ASSERT_EQ(out.rfind(prefix, 0), 0u) << out;
    const std::string version = out.substr(prefix.size());
    // The rest must be digits and dots with exactly two dots and a final newline: "1.4.2\n"
    // passes, while "1.4\n" has one dot and fails. A size above 1 rules out a bare "\n".
    EXPECT_TRUE(version.size() > 1 && version.back() == '\n' &&
                version.find_first_not_of("0123456789.\n") == std::string::npos &&
                std::count(version.begin(), version.end(), '.') == 2)
        << out;

    // The three ways to ask for general help all exit with 0, print to standard output, and
    // explain exit status 2 as a usage error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
        out.clear();
        ASSERT_EQ(twtest::RunProgram(Cli(), args, &out, &err), 0) << err;
        EXPECT_NE(out.find("Usage: tomewise-cli COMMAND"), std::string::npos) << out;
        EXPECT_NE(out.find("2 usage error"), std::string::npos) << out;
    }
    // Each command's own help names its options, also when other arguments come with it.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    } commands[] = {
        {{"publish", "--help"},
         {"Usage: tomewise-cli publish", "--webhelp", "--chm", "--pdf", "--all", "--output DIR"}},
        {{"publish", "--webhelp", "-h", "nowhere.twp"}, {"Usage: tomewise-cli publish"}},
        {{"help", "publish"}, {"Usage: tomewise-cli publish"}},
        {{"info", "--help"}, {"Usage: tomewise-cli info PROJECT", "folder holding exactly one"}},
        {{"check-links", "--help"}, {"Usage: tomewise-cli check-links PROJECT"}},
    };
    // A help request wins over any other argument, so the case with "nowhere.twp" exits with 0
    // even though that file does not exist.
    for (const auto& c : commands) {
        out.clear();
        EXPECT_EQ(twtest::RunProgram(Cli(), c.args, &out, &err), 0) << err;
        for (const std::string& m : c.mentions)
            EXPECT_NE(out.find(m), std::string::npos) << m << "\n" << out;
    }
}

// A folder stands for the one project file it holds; with none or several it says which.
TEST(CliUsage, FolderWithOneProjectFileIsTheProject) {
    twtest::TempDir dir;
    SaveGuide(dir / "one/Guide.twp");
    std::string out, err;
    ASSERT_EQ(twtest::RunProgram(Cli(), {"info", dir / "one"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("Title: Guide\n"), std::string::npos) << out;
    out.clear();
    // The trailing slash is accepted as well. The result is written to Guide/build/webhelp beside
    // the project file, named after the project file's stem.
    ASSERT_EQ(twtest::RunProgram(Cli(), {"publish", "--webhelp", dir / "one/"}, &out, &err), 0)
        << err;
    // On success, standard output holds exactly the result path followed by one newline.
    EXPECT_EQ(out, (dir / "one/Guide/build/webhelp/index.html") + "\n");
    err.clear();
    // The exit status of check-links is not checked here; the only requirement is that resolving
    // the folder writes nothing to standard error.
    twtest::RunProgram(Cli(), {"check-links", dir / "one"}, &out, &err);
    EXPECT_EQ(err, "");

    // The folder holds a file, but not one ending in .twp, so it counts as holding no project.
    fs::create_directories(dir / "none");
    twtest::WriteBytes(dir / "none/notes.txt", "x");
    EXPECT_EQ(twtest::RunProgram(Cli(), {"info", dir / "none"}, &out, &err), 1);
    EXPECT_NE(err.find("holds no project file (.twp)"), std::string::npos) << err;

    // With two project files, the error names both paths so that the user can pick one.
    SaveGuide(dir / "two/A.twp");
    SaveGuide(dir / "two/B.twp");
    EXPECT_EQ(twtest::RunProgram(Cli(), {"info", dir / "two"}, &out, &err), 1);
    EXPECT_NE(err.find("holds several project files"), std::string::npos) << err;
    EXPECT_NE(err.find(dir / "two/A.twp"), std::string::npos) << err;
    EXPECT_NE(err.find(dir / "two/B.twp"), std::string::npos) << err;
}

// On a terminal the progress bar's line is finished before the result's path is printed, so
// the path stands on a line of its own. util-linux's script gives the program a terminal.
TEST(CliUsage, ResultPathStartsItsOwnLineAfterTheProgressBar) {
    // command -v runs through the shell and succeeds only when script can be found on PATH.
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is missing";
    twtest::TempDir dir;
    const std::string guide = SaveGuide(dir / "Guide.twp");
    // script -c takes the whole command as one shell string, so the program path and the project
    // path are each put in single quotes.
    const std::string command = "'" + Cli() + "' publish --webhelp '" + guide + "'";
    std::string out, err;
    // -q suppresses script's own start and end notes, -e passes on the child's exit status, and
    // /dev/null as the typescript file means no log is kept.
    ASSERT_EQ(twtest::RunProgram("script", {"-qec", command, "/dev/null"}, &out, &err), 0)
        << err << out;
    const std::string index = dir / "Guide/build/webhelp/index.html";
    EXPECT_NE(out.find("WebHelp ["), std::string::npos) << out;
    // On a terminal every newline comes out as "\r\n", so the progress bar's last count "2/2" must
    // be followed by a line break, and the path must then stand on its own line.
    EXPECT_NE(out.find("2/2\r\n" + index + "\r\n"), std::string::npos) << out;
}

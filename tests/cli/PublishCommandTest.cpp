#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uStorage.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

std::string Cli() {
    return twtest::BinDir() + "/tomewise-cli";
}

}  // namespace

// Pages go into <output>/topics, so publishing into the project folder itself would write
// them over the author's topic files. However the folder is named, it is refused and nothing
// of the project changes.
TEST(CliPublish, RefusesTheProjectFolderAsOutput) {
    twtest::TempDir dir;
    TDocProject project;
    project.SetTitle("Guide");
    TTopic& intro = project.AddTopic("Intro", "");
    // A project folder named like a format's sub-folder, so that --all into its parent folder
    // would land in it too.
    SaveProjectFile(dir / "webhelp.twp", project);
    const std::string topicFile = dir / ("webhelp/topics/" + intro.ID() + ".html");
    twtest::WriteBytes(topicFile, "<p>My work</p>");
    fs::create_directory_symlink(dir / "webhelp", dir / "link");

    const struct {
        std::vector<std::string> options;
    } cases[] = {
        {{"--webhelp", "--output", dir / "webhelp"}},
        {{"--chm", "--output", dir / "webhelp/"}},
        {{"--pdf", "--output=" + (dir / "webhelp/../webhelp")}},
        {{"--webhelp", "--output", dir / "link"}},
        {{"--all", "--output", dir.path()}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"publish"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir / "webhelp.twp");
        std::string out, err;
        EXPECT_EQ(twtest::RunProgram(Cli(), args, &out, &err), 1)
            << c.options[0] << " " << c.options[1];
        EXPECT_NE(err.find("is the project folder"), std::string::npos) << err;
        EXPECT_EQ(twtest::ReadBytes(topicFile), "<p>My work</p>");
        EXPECT_FALSE(fs::exists(dir / "webhelp/toc.json"));
        EXPECT_FALSE(fs::exists(dir / "webhelp/manual.html"));
    }
}

// Damaged project files and pointers to nothing, through every command: exit status 1, the
// message names the file and the reason, and nothing on disk changes (an earlier WebHelp
// output stays, no folder is created).
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "settings/uProjectSettings.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

std::string Cli() {
    return twtest::BinDir() + "/tomewise-cli";
}

// Every file below a folder with its bytes, to compare before and after.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    // Folders are recorded too, under their path with a trailing "/", so a folder a command
    // creates shows up as a difference even when it is empty.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = twtest::ReadBytes(entry.path().string());
        else if (entry.is_directory())
            files[entry.path().string() + "/"] = "";
    return files;
}

}  // namespace

TEST(CliDamagedProject, EveryCommandFailsWithTheFileAndTheReason) {
    struct TDamage {
        const char* file;
        std::string bytes;
        const char* reason;
    };
    // Each case names the file, its bytes and the reason the message must give. The cases are JSON
    // cut short, 100000 opening brackets against the 512-level nesting limit, a NUL inside a
    // string (the length 14 keeps the bytes after it), a UTF-16 byte-order mark, and an unpaired
    // surrogate escape.
    const TDamage damages[] = {
        {"meta/topics.json", "{\"rootTopicIds\":[],\"topics\":[",
         "is damaged: it is not valid JSON"},
        {"meta/topics.json", std::string(100000, '['),
         "is damaged: it is nested more than 512 levels deep"},
        {"project.json", std::string("{\"title\":\"a\0\"}", 14),
         "is damaged: it is not valid JSON"},
        {"project.json", "\xFF\xFE{\0}\0", "is damaged: it is UTF-16 text, not UTF-8"},
        {"meta/project_settings.json", "{\"ProjTitle\":\"\\udc00\"}",
         "is damaged: it is not valid JSON"},
    };
    for (const TDamage& damage : damages) {
        twtest::TempDir dir;
        TDocProject project;
        project.SetTitle("Guide");
        project.AddTopic("Intro", "");
        SaveProjectFile(dir / "Guide.twp", project);
        const std::string root = dir / "Guide";
        // Default settings are saved first, so only the damaged file is wrong in each case.
        TProjectSettings().SaveToFile(TProjectSettings::DefaultSettingsPathForProject(root));
        // An earlier site in build is the reference: a failing command must leave it exactly as it
        // was.
        twtest::WriteBytes(root + "/build/webhelp/index.html", "<p>the last good site</p>");
        const std::string path = root + "/" + damage.file;
        twtest::WriteBytes(path, damage.bytes);
        // The command may set up the project folder as the window would; the outputs and the
        // damaged file stay as they were.
        const auto before = Snapshot(root + "/build");

        // A damaged settings file is tried with publish only, since the other two commands would
        // not read it.
        const bool settings = std::string(damage.file).find("settings") != std::string::npos;
        std::vector<std::vector<std::string>> commands = {
            {"publish", "--webhelp", dir / "Guide.twp"}};
        if (!settings) {  // info and check-links do not read the settings
            commands.push_back({"info", dir / "Guide.twp"});
            commands.push_back({"check-links", dir / "Guide.twp"});
        }
        for (const auto& args : commands) {
            std::string out, err;
            EXPECT_EQ(twtest::RunProgram(Cli(), args, &out, &err), 1)
                << args[0] << " " << damage.file;
            // The message must quote the full path and follow it with the reason.
            EXPECT_NE(err.find("\"" + path + "\" " + damage.reason), std::string::npos)
                << args[0] << " " << damage.file << ": " << err;
            // No "Topics:" line means info printed no summary before failing.
            EXPECT_EQ(out.find("Topics:"), std::string::npos) << out;
            EXPECT_TRUE(Snapshot(root + "/build") == before) << args[0] << " " << damage.file;
            EXPECT_EQ(twtest::ReadBytes(path), damage.bytes) << args[0] << " " << damage.file;
        }
    }
}

TEST(CliDamagedProject, APointerToNothingCreatesNoFolder) {
    twtest::TempDir dir;
    // A pointer file with an empty root. The folder Lost expected beside it is absent, and each
    // command must fail without creating it.
    twtest::WriteBytes(dir / "Lost.twp", "{\"version\":\"1.0\",\"title\":\"Lost\",\"root\":\"\"}");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", dir / "Lost.twp"},
                                                 {"check-links", dir / "Lost.twp"},
                                                 {"publish", "--all", dir / "Lost.twp"}}) {
        std::string out, err;
        EXPECT_EQ(twtest::RunProgram(Cli(), args, &out, &err), 1) << args[0];
        EXPECT_NE(err.find("The project folder \"" + (dir / "Lost") + "\" named by \"" +
                           (dir / "Lost.twp") + "\" does not exist."),
                  std::string::npos)
            << args[0] << ": " << err;
        EXPECT_FALSE(fs::exists(dir / "Lost")) << args[0];
    }
}

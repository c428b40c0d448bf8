// Damaged project files: every damage in every file the project keeps is an error that names
// the file and what is wrong, the project object and the files on disk stay as they were, and
// a file that is simply not there still reads as absent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "settings/uProjectSettings.h"

using namespace tw;

namespace {

// A 32-character id made of one letter, in the same length and upper-case hex form that
// DocModelTest expects of generated ids, used to build the truncated topics.json text.
const std::string kA = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

// One kind of damage: the bytes written over a project file, and a fragment that the resulting
// error message must contain.
struct TDamage {
    const char* name;
    std::string bytes;
    const char* reason;  // what the message says after "is damaged: "
};

// Built fresh on each call. The strings that hold NUL bytes use the length constructor so that the
// NUL is kept instead of ending the literal; for example, the UTF-16 case keeps all 8 bytes. Each
// reason is matched with find, so a message can carry more text after it, such as the column
// number in the truncated case.
std::vector<TDamage> Damages() {
    return {
        {"truncated", "{\"rootTopicIds\":[\"" + kA + "\"],\"topics\":[{\"id\":\"" + kA + "\"",
         "it is not valid JSON (parse error at line 1, column "},
        {"UTF-16", std::string("\xFF\xFE{\0\"\0}\0", 8), "it is UTF-16 text, not UTF-8"},
        {"NUL", std::string("{\"title\":\"a\0b\"}", 15),
         "invalid string: control character U+0000"},
        {"not UTF-8", "{\"title\":\"Caf\xE9\"}", "it is not UTF-8 text (byte 13)"},
        {"100,000 brackets", std::string(100000, '['), "it is nested more than 512 levels deep"},
        {"huge number", "{\"title\":1e999999999}", "number overflow parsing '1e999999999'"},
        {"lone surrogate", "{\"title\":\"\\ud800\"}", "surrogate U+D800..U+DBFF must be followed"},
        {"empty", "", "it is empty"},
        {"white space", "\xEF\xBB\xBF \r\n", "it is empty"},
        {"an array", "[{\"title\":\"x\"}]", "it does not hold a JSON object"},
        {"a string", "\"text\"", "it does not hold a JSON object"},
    };
}

// Returns the message of a TError that the action throws, or "no error" when the action returns
// normally. Other exception types are not caught and fail the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TError& e) {
        return e.what();
    }
    return "no error";
}

// A saved project with one topic and settings, to damage one file of.
struct TSavedProject {
    twtest::TempDir dir;
    // Declared after dir, so dir is already built when this initializer reads its path; members
    // initialize in declaration order.
    std::string root = dir.path() + "/";
    // Writes project.json and topics.json through SaveProjectToFolder, then writes the settings
    // file at its default place. Every file the test damages therefore starts out valid.
    TSavedProject() {
        TDocProject project;
        project.SetRootPath(root);
        project.SetTitle("Good");
        project.AddTopic("Intro", "");
        SaveProjectToFolder(project);
        TProjectSettings settings;
        settings.ProjTitle = "Good";
        settings.SaveToFile(TProjectSettings::DefaultSettingsPathForProject(root));
    }
};

}  // namespace

// Three files crossed with eleven damages gives 33 fresh saved projects, plus one folder case for
// each file.
TEST(DamagedFiles, EveryDamageInEveryFileIsAnErrorNamingTheFile) {
    struct TFile {
        const char* name;
        // Plain function pointers, so the lambdas in the table below must capture nothing.
        std::string (*path)(const std::string& root);
        // Loads what the file feeds; returns a text of the loaded state to compare.
        std::string (*load)(const std::string& root);
    };
    const TFile files[] = {
        {"project.json", [](const std::string& r) { return ProjectJsonPath(r); },
         [](const std::string& r) {
             TDocProject p;
             p.SetTitle("before");
             // The title is set before the load, so the check that follows shows a failed load
             // changed nothing in the object.
             std::string error = ErrorOf([&] { LoadProjectFromFolder(r, p); });
             EXPECT_EQ(p.Title(), "before");  // left as it was
             return error;
         }},
        {"topics.json", [](const std::string& r) { return TopicsJsonPath(r); },
         [](const std::string& r) {
             TDocProject p;
             p.SetTitle("before");
             // topics.json is reached through the same folder load as project.json; only the
             // damaged file differs between the two entries.
             std::string error = ErrorOf([&] { LoadProjectFromFolder(r, p); });
             EXPECT_EQ(p.Title(), "before");
             return error;
         }},
        {"project_settings.json",
         [](const std::string& r) { return TProjectSettings::DefaultSettingsPathForProject(r); },
         [](const std::string& r) {
             // Settings load from their own file, so the error and the unchanged ProjTitle come
             // from LoadFromFile, not from the folder load.
             TProjectSettings s;
             s.ProjTitle = "before";
             std::string error = ErrorOf(
                 [&] { s.LoadFromFile(TProjectSettings::DefaultSettingsPathForProject(r)); });
             EXPECT_EQ(s.ProjTitle, "before");
             return error;
         }},
    };
    for (const TFile& file : files) {
        for (const TDamage& damage : Damages()) {
            // A new saved project for each damage, so one damaged file never carries over into the
            // next case.
            TSavedProject saved;
            const std::string path = file.path(saved.root);
            twtest::WriteBytes(path, damage.bytes);
            const std::string error = file.load(saved.root);
            const std::string head = "The file \"" + path + "\" is damaged: ";
            // rfind with start position 0 can only return 0 when the error begins with head, so
            // this is a prefix test.
            EXPECT_EQ(error.rfind(head, 0), 0u)
                << file.name << ", " << damage.name << ": " << error;
            EXPECT_NE(error.find(damage.reason), std::string::npos)
                << file.name << ", " << damage.name << ": " << error;
            // Caps the text after the head below 300 characters, so even the 100,000-bracket input
            // cannot be echoed back in the message.
            EXPECT_LT(error.size(), head.size() + 300) << file.name << ", " << damage.name;
            // A failed load must not repair or rewrite the file: its bytes read back exactly as
            // written.
            EXPECT_EQ(twtest::ReadBytes(path), damage.bytes) << file.name << ", " << damage.name;
        }
        // A folder where the file belongs cannot be read either.
        TSavedProject saved;
        const std::string path = file.path(saved.root);
        // The saved file is removed first, because mkdir fails on a path that already exists.
        std::remove(path.c_str());
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        // Compared whole, so the folder case has this exact sentence and nothing after it.
        EXPECT_EQ(file.load(saved.root),
                  "The file \"" + path + "\" is damaged: it is a folder, not a file.")
            << file.name;
    }
}

// Valid JSON whose topics or rootTopicIds member has the wrong kind is refused with an error. In
// contrast, a wrongly typed member inside a topic is skipped in ReadsWhatCanBeUsedFromOddFiles.
TEST(DamagedFiles, WrongKindsOfTheTreeListsAreErrors) {
    TSavedProject saved;
    for (const char* text : {"{\"topics\":5}", "{\"rootTopicIds\":{},\"topics\":[]}"}) {
        twtest::WriteBytes(TopicsJsonPath(saved.root), text);
        TDocProject p;
        EXPECT_NE(ErrorOf([&] { LoadProjectFromFolder(saved.root, p); }).find("is not a list"),
                  std::string::npos)
            << text;
    }
}

// An empty folder loads as a fresh project: the default title, no topics, and no throw.
TEST(DamagedFiles, MissingFilesReadAsAbsent) {
    twtest::TempDir dir;
    TDocProject p;
    LoadProjectFromFolder(dir.path() + "/", p);
    EXPECT_EQ(p.Title(), "Untitled Documentation");
    EXPECT_TRUE(p.Topics().empty());
    TProjectSettings s;
    s.ProjTitle = "kept";
    // A settings file that is not there is reported by returning false rather than by throwing,
    // and ProjTitle keeps its value.
    EXPECT_FALSE(s.LoadFromFile(TProjectSettings::DefaultSettingsPathForProject(dir.path())));
    EXPECT_EQ(s.ProjTitle, "kept");
    // A link to nothing is no file either.
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "link.json").c_str()), 0);
    // A symbolic link whose target does not exist counts as absent, like a missing file.
    EXPECT_FALSE(s.LoadFromFile(dir / "link.json"));
}

TEST(DamagedFiles, APointerToAFolderThatIsNotThereCreatesNothing) {
    twtest::TempDir dir;
    twtest::WriteBytes(dir / "Gone.twp", "{\"version\":\"1.0\",\"title\":\"T\",\"root\":\"" +
                                             dir.path() + "/elsewhere\"}");
    TDocProject p;
    // The pointer's root names a folder that does not exist. The open fails without creating that
    // folder or the sibling folder named after the pointer.
    EXPECT_EQ(ErrorOf([&] { OpenProject(dir / "Gone.twp", p); }),
              "The project folder \"" + dir.path() + "/elsewhere\" named by \"" +
                  (dir / "Gone.twp") + "\" does not exist.");
    EXPECT_FALSE(DirectoryExists(dir / "Gone"));
    EXPECT_FALSE(DirectoryExists(dir / "elsewhere"));
    // The path is passed with a trailing slash, but the message names the folder without it.
    EXPECT_EQ(ErrorOf([&] { LoadProjectFromFolder(dir / "nowhere/", p); }),
              "The project folder \"" + (dir / "nowhere") + "\" does not exist.");
    EXPECT_FALSE(DirectoryExists(dir / "nowhere"));
}

/*
 * Tests how projects are written to and read from disk. It checks the exact bytes of the pointer
 * file, project.json and meta/topics.json, and that a load followed by a save changes no byte. It
 * also checks that Save As writes the pointer file last, that calls with no folder are refused,
 * and that oddly shaped but parseable files are read leniently. Further tests cover pointer-file
 * fallbacks and errors, folder setup, and header lookup. WriteProject puts hand-made JSON where
 * the loader looks, so tests can feed it text the saver would never write.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"

using namespace tw;

namespace {

// Single-letter 32-character ids, easy to spot inside the expected JSON text.
const std::string kA = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
const std::string kB = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

// Writes the project files of a tiny project with a given topics.json text.
void WriteProject(const std::string& root, const std::string& topicsJson,
                  const std::string& projectJson = "{\"title\":\"T\",\"styleProfile\":\"p\"}") {
    twtest::WriteBytes(root + "/project.json", projectJson);
    twtest::WriteBytes(root + "/meta/topics.json", topicsJson);
}

}  // namespace

TEST(Storage, WritesTheExactFileForm) {
    twtest::TempDir dir;
    TDocProject project;
    // The root points elsewhere, yet SaveProjectFile saves into the Guide folder beside the
    // pointer and then puts this root back.
    project.SetRootPath(dir.path() + "/elsewhere/");
    project.SetTitle("Caf\xC3\xA9 A/B");
    auto topic = std::make_unique<TTopic>();
    topic->SetID(kA);
    topic->SetTitle("R\xC3\xA9sum\xC3\xA9");
    topic->SetExcludeChm(true);
    topic->Keywords() = {"k1", "k/2"};
    project.InsertLoadedTopic(std::move(topic));
    // The id is added to the root list by hand here.
    project.RootTopicIDs().push_back(kA);

    std::string pointer = dir / "Guide.twp";
    SaveProjectFile(pointer, project);
    EXPECT_EQ(project.RootPath(), dir.path() + "/elsewhere/");  // restored

    std::string root = dir.path() + "/Guide";
    std::string escapedRoot = root;
    // at += 2 steps past the backslash and slash just inserted, so the same slash is not found
    // again; for example, /tmp/x becomes \/tmp\/x.
    for (size_t at = 0; (at = escapedRoot.find('/', at)) != std::string::npos; at += 2) escapedRoot.replace(at, 1, "\\/");
    // Only the pointer file starts with a byte-order mark; project.json and topics.json have none.
    EXPECT_EQ(twtest::ReadBytes(pointer),
              "\xEF\xBB\xBF{\"version\":\"1.0\",\"title\":\"Caf\\u00E9 A\\/B\",\"root\":\"" + escapedRoot + "\"}");
    // The style profile was never set, so default is written.
    EXPECT_EQ(twtest::ReadBytes(root + "/project.json"), "{\"title\":\"Caf\\u00E9 A\\/B\",\"styleProfile\":\"default\"}");
    // htmlPath is stored relative to the root with a backslash separator and is named after the
    // id. Every field is written in a fixed order, even when it is false or empty.
    EXPECT_EQ(twtest::ReadBytes(root + "/meta/topics.json"),
              "{\"rootTopicIds\":[\"" + kA + "\"],\"topics\":[{\"id\":\"" + kA +
                  "\",\"title\":\"R\\u00E9sum\\u00E9\",\"htmlPath\":\"topics\\\\" + kA +
                  ".html\",\"parentId\":\"\",\"excludeWeb\":false,\"excludeChm\":true,\"excludePdf\":false,"
                  "\"children\":[],\"keywords\":[\"k1\",\"k\\/2\"],\"index\":[]}]}");

    TDocProject empty;
    empty.SetRootPath(dir.path() + "/empty/");
    // A project with no topics still writes both lists, as empty arrays.
    SaveProjectToFolder(empty);
    EXPECT_EQ(twtest::ReadBytes(dir / "empty/meta/topics.json"), "{\"rootTopicIds\":[],\"topics\":[]}");
}

TEST(Storage, RoundTripKeepsEverything) {
    twtest::TempDir dir;
    TDocProject project;
    project.SetRootPath(dir.path() + "/");
    project.SetTitle("Guide \xE2\x82\xAC");
    project.SetStyleProfile("print");
    TTopic& a = project.AddTopic("A", "");
    TTopic& child = project.AddTopic("Child \"quoted\"", a.ID());
    child.SetExcludeWeb(true);
    child.SetExcludePdf(true);
    child.Keywords() = {"x", "y"};
    child.IndexEntries() = {"idx"};
    // An untitled root topic is included too, so an empty title must also survive the round trip.
    project.AddTopic("", "");
    SaveProjectToFolder(project);

    TDocProject loaded;
    LoadProjectFromFolder(dir.path() + "/", loaded);
    EXPECT_EQ(loaded.Title(), project.Title());
    EXPECT_EQ(loaded.StyleProfile(), "print");
    EXPECT_EQ(loaded.RootTopicIDs(), project.RootTopicIDs());
    ASSERT_EQ(loaded.Topics().size(), project.Topics().size());
    for (const auto& [id, original] : project.Topics()) {
        const TTopic& t = loaded.GetTopic(id);
        EXPECT_EQ(t.Title(), original->Title());
        EXPECT_EQ(t.ParentID(), original->ParentID());
        EXPECT_EQ(t.HtmlPath(), original->HtmlPath());
        EXPECT_EQ(t.Children(), original->Children());
        EXPECT_EQ(t.Keywords(), original->Keywords());
        EXPECT_EQ(t.IndexEntries(), original->IndexEntries());
        EXPECT_EQ(t.ExcludeWeb(), original->ExcludeWeb());
        EXPECT_EQ(t.ExcludeChm(), original->ExcludeChm());
        EXPECT_EQ(t.ExcludePdf(), original->ExcludePdf());
    }
    // Saving what was loaded gives the same bytes.
    const std::string first = twtest::ReadBytes(TopicsJsonPath(dir.path()));
    // Saving the loaded copy must give the same bytes as saving the project it came from.
    SaveProjectToFolder(loaded);
    EXPECT_EQ(twtest::ReadBytes(TopicsJsonPath(dir.path())), first);
}

// Open and save without edits changes no byte of either file, whatever order the file holds
// its topics in; a new topic goes at the end.
TEST(Storage, OpenAndSaveKeepsTheFileByteForByte) {
    twtest::TempDir dir;
    std::string topics;
    std::vector<std::string> ids;
    // Each id is 31 copies of one hex digit followed by one decimal digit, so the order is not
    // sorted; i = 0 gives F then 0, and i = 1 gives E then 1. Since i % 16 and i % 10 repeat
    // together only every 80 steps, the 50 ids are all distinct.
    for (int i = 0; i < 50; ++i) ids.push_back(std::string(31, "FEDCBA9876543210"[i % 16]) + "0123456789"[i % 10]);
    std::string rootIds;
    for (const std::string& id : ids) {
        rootIds += (rootIds.empty() ? "\"" : ",\"") + id + "\"";
        topics += std::string(topics.empty() ? "" : ",") + "{\"id\":\"" + id + "\",\"title\":\"T" + id.substr(30) +
                  "\",\"htmlPath\":\"topics\\\\" + id + ".html\",\"parentId\":\"\",\"excludeWeb\":false,"
                  "\"excludeChm\":false,\"excludePdf\":false,\"children\":[],\"keywords\":[],\"index\":[]}";
    }
    const std::string treeText = "{\"rootTopicIds\":[" + rootIds + "],\"topics\":[" + topics + "]}";
    const std::string projectText = "{\"title\":\"Ordered\",\"styleProfile\":\"default\"}";
    WriteProject(dir.path(), treeText, projectText);

    // Three rounds show the bytes stay the same across repeated load-save cycles, not just once.
    for (int round = 0; round < 3; ++round) {
        TDocProject project;
        LoadProjectFromFolder(dir.path() + "/", project);
        SaveProjectToFolder(project);
        EXPECT_EQ(twtest::ReadBytes(TopicsJsonPath(dir.path())), treeText) << round;
        EXPECT_EQ(twtest::ReadBytes(ProjectJsonPath(dir.path())), projectText) << round;
    }
    TDocProject project;
    LoadProjectFromFolder(dir.path() + "/", project);
    const std::string added = project.AddTopic("New", "").ID();
    SaveProjectToFolder(project);
    const std::string saved = twtest::ReadBytes(TopicsJsonPath(dir.path()));
    // The new topic's object starts where the last object starts, so the new topic was appended
    // after all loaded topics.
    EXPECT_EQ(saved.find("{\"id\":\"" + added), saved.rfind("{\"id\":"));  // the last object
    // 10 is the length of "topics":[, so this takes the old list's length from right after it. The
    // result must equal the old text, which shows the existing topics are untouched and in their
    // order.
    EXPECT_EQ(saved.substr(saved.find("\"topics\":[") + 10, topics.size()), topics);
}

// Save As: the folder is written first and the pointer file last, so a failure while saving
// the folder leaves the pointer file as it was.
TEST(PointerFile, WrittenOnlyAfterTheFolderWasSaved) {
    twtest::TempDir dir;
    const std::string pointer = dir / "Guide.twp";
    const std::string before = "\xEF\xBB\xBF{\"version\":\"1.0\",\"title\":\"Other\",\"root\":\"\"}";
    twtest::WriteBytes(pointer, before);
    // A plain file where the meta folder must go makes saving the folder fail.
    twtest::WriteBytes(dir / "Guide/meta", "a file where the meta folder belongs");
    TDocProject project;
    project.SetRootPath(dir.path() + "/old/");
    project.SetTitle("New");
    EXPECT_THROW(SaveProjectFile(pointer, project), TError);
    EXPECT_EQ(twtest::ReadBytes(pointer), before);
    // A failed Save As also leaves the project's root path as it was.
    EXPECT_EQ(project.RootPath(), dir.path() + "/old/");

    // With the blocking file gone, the same call succeeds and the pointer is rewritten.
    std::remove((dir / "Guide/meta").c_str());
    SaveProjectFile(pointer, project);
    EXPECT_NE(twtest::ReadBytes(pointer).find("\"title\":\"New\""), std::string::npos);
    EXPECT_TRUE(FileExists(dir / "Guide/meta/topics.json"));
}

// Every path derived from a project folder needs one: an empty root would put them under "/".
TEST(Storage, NoFolderNoPaths) {
    TDocProject project;
    project.AddTopic("New", "");
    // Each call given an empty root throws, and the project keeps its one topic afterwards.
    EXPECT_THROW(SaveProjectToFolder(project), TError);
    EXPECT_THROW(LoadProjectFromFolder("", project), TError);
    EXPECT_THROW(EnsureProjectFolders(""), TError);
    EXPECT_THROW(InstallRuntimeFiles(""), TError);
    EXPECT_THROW(HeaderHtmlPath("", "default"), TError);
    EXPECT_THROW(HeaderBackgroundPath("", "default"), TError);
    EXPECT_THROW(TopicsJsonPath(""), TError);
    EXPECT_THROW(ProjectJsonPath(""), TError);
    EXPECT_EQ(project.Topics().size(), 1u);
}

// A parseable file with wrongly shaped parts loads what it can instead of failing.
TEST(Storage, ReadsWhatCanBeUsedFromOddFiles) {
    twtest::TempDir dir;
    const std::string root = dir.path();
    // Wrong kinds, repeated ids, a hostile id, a string flag, an unknown id in the root list.
    WriteProject(root,
                 "{\"rootTopicIds\":[\"" + kA + "\",\"NOPE\",{\"x\":1},7],\"topics\":["
                 "{\"id\":\"" + kA + "\",\"title\":\"first\",\"htmlPath\":\"C:\\\\x\\\\y.html\",\"excludeWeb\":\"TRUE\","
                 "\"children\":{\"not\":\"an array\"},\"keywords\":[\"k\",[1],2]},"
                 "{\"id\":\"" + kA + "\",\"title\":\"second\"},"
                 "{\"title\":\"no id\"},\"a string\",[],"
                 "{\"id\":\"..\\/..\\/etc\\/passwd\"},"
                 "{\"id\":\"" + kB + "\",\"title\":[\"wrong\"],\"excludeChm\":1}]}",
                 "{\"styleProfile\":[\"not a name\"]}");
    TDocProject project;
    LoadProjectFromFolder(root + "/", project);
    // project.json has no title, so the default one is used; the style profile that is an array is
    // not treated as a name.
    EXPECT_EQ(project.Title(), "Untitled Documentation");
    // Of the seven entries in topics, only the first kA and kB survive. The repeated kA, the
    // entries without an id, the string, the array and the path-like id are all dropped.
    EXPECT_EQ(project.Topics().size(), 2u);
    const TTopic& a = project.GetTopic(kA);
    EXPECT_EQ(a.Title(), "first");
    // The string TRUE counts as true for excludeWeb, while the number 1 does not count for
    // excludeChm.
    EXPECT_TRUE(a.ExcludeWeb());
    // The stored htmlPath is ignored; the path is derived from the root and the id.
    EXPECT_EQ(a.HtmlPath(), root + "/topics/" + kA + ".html");
    EXPECT_TRUE(a.Children().empty());
    // The nested array is dropped and the number 2 is kept as the text "2".
    EXPECT_EQ(a.Keywords(), (std::vector<std::string>{"k", "2"}));
    // A title of the wrong kind loads as empty.
    EXPECT_EQ(project.GetTopic(kB).Title(), "");
    EXPECT_FALSE(project.GetTopic(kB).ExcludeChm());
    // NOPE, the object and 7 are dropped from the root list. kB is in no list, so it is loaded but
    // not shown.
    EXPECT_EQ(project.TopicsInDisplayOrder(), std::vector<std::string>{kA});

    // Files that cannot be read at all are errors (DamagedFilesTest.cpp).
}

TEST(Storage, CyclicTreeFromDiskIsWalkedOnce) {
    twtest::TempDir dir;
    WriteProject(dir.path(), "{\"rootTopicIds\":[\"" + kA + "\"],\"topics\":["
                             "{\"id\":\"" + kA + "\",\"parentId\":\"" + kB + "\",\"children\":[\"" + kB + "\"]},"
                             "{\"id\":\"" + kB + "\",\"parentId\":\"" + kA + "\",\"children\":[\"" + kA + "\",\"" + kB + "\"]}]}");
    TDocProject project;
    LoadProjectFromFolder(dir.path() + "/", project);
    // Display order visits each topic once despite the cycle.
    EXPECT_EQ(project.TopicsInDisplayOrder(), (std::vector<std::string>{kA, kB}));
    EXPECT_TRUE(project.IsDescendant(kA, kB));
    EXPECT_FALSE(project.IsDescendant(kA, "CCCC"));  // the loop ends instead of spinning
    // Deleting A also removes B, found through the cycle, and the walk ends.
    project.DeleteTopic(kA);
    EXPECT_TRUE(project.Topics().empty());
}

TEST(PointerFile, FallsBackToTheSiblingFolder) {
    twtest::TempDir dir;
    WriteProject(dir / "Guide", "{\"rootTopicIds\":[],\"topics\":[]}");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty root", "{\"version\":\"1.0\",\"title\":\"T\",\"root\":\"\"}"},
        {"root without project.json", "{\"title\":\"T\",\"root\":\"" + dir.path() + "/nowhere\"}"},
        {"written on Windows", "\xEF\xBB\xBF{\r\n  \"version\": \"1.0\",\r\n  \"title\": \"T\",\r\n"
                               "  \"root\": \"C:\\\\Users\\\\me\\\\Guide\"\r\n}\r\n"},
    };
    for (const auto& c : cases) {
        twtest::WriteBytes(dir / "Guide.twp", c.bytes);
        TProjectFileInfo info = ReadProjectFile(dir / "Guide.twp");
        EXPECT_EQ(info.root, dir.path() + "/Guide") << c.name;
        EXPECT_EQ(info.title, "T") << c.name;
    }
    // A pointer with an empty stem falls back to a folder named Project.
    EXPECT_EQ(SiblingProjectFolder(dir / ".twp"), dir.path() + "/Project");
}

TEST(PointerFile, ErrorsNameTheProblem) {
    twtest::TempDir dir;
    std::string path = dir / "x.twp";
    auto message = [&] {
        try {
            ReadProjectFile(path);
        } catch (const TError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // A missing pointer file has its own message, separate from an unreadable one.
    EXPECT_EQ(message(), "Project file not found: " + path);
    for (const char* bad : {"{", "[]", "\"text\"", "\xFF\xFE{}"}) {
        twtest::WriteBytes(path, bad);
        // An unparseable text, an array, a string and UTF-16 bytes all give one message.
        EXPECT_EQ(message(), "Invalid project file: " + path) << bad;
    }
    twtest::WriteBytes(path, "{\"title\":\"T\"}");
    // An object without a root member is refused, and the message names root.
    EXPECT_NE(message().find("root"), std::string::npos);
}

TEST(ProjectFolders, SetUpAndRuntimeFiles) {
    twtest::TempDir dir;
    std::string root = dir / "P";
    // Creates the whole folder tree in one call, including nested folders such as assets/images.
    EnsureProjectFolders(root);
    for (const char* sub : {"topics", "meta", "assets/images", "build", "styles", "internal/editor", "internal/webhelp"})
        EXPECT_TRUE(DirectoryExists(root + "/" + sub)) << sub;
    twtest::WriteBytes(root + "/styles/default.css", "/* mine */");
    InstallRuntimeFiles(root);
    EXPECT_EQ(twtest::ReadBytes(root + "/styles/default.css"), "/* mine */");  // the project's copy is kept
}

// With no header files, the background is #fafafa. The default profile's files apply until the
// topic has its own. Surrounding spaces and CRLF are trimmed from the background, and a background
// of only spaces falls back to #fafafa.
TEST(Headers, PublishingTakesDefaultThenOwn) {
    twtest::TempDir dir;
    std::string root = dir.path();
    EXPECT_EQ(PublishedTopicHeader(root, kA).background, "#fafafa");
    twtest::WriteBytes(HeaderHtmlPath(root, "default"), "<p>default</p>");
    twtest::WriteBytes(HeaderBackgroundPath(root, "default"), "  #eeeeee \r\n");
    EXPECT_EQ(PublishedTopicHeader(root, kA).html, "<p>default</p>");
    EXPECT_EQ(PublishedTopicHeader(root, kA).background, "#eeeeee");
    twtest::WriteBytes(HeaderHtmlPath(root, kA), "<p>own</p>");
    twtest::WriteBytes(HeaderBackgroundPath(root, kA), "   ");
    EXPECT_EQ(PublishedTopicHeader(root, kA).html, "<p>own</p>");
    EXPECT_EQ(PublishedTopicHeader(root, kA).background, "#fafafa");
    // The PDF header takes the topic's own file for kA and the default for kB, which has none.
    EXPECT_EQ(PdfTopicHeaderHtml(root, kA), "<p>own</p>");
    EXPECT_EQ(PdfTopicHeaderHtml(root, kB), "<p>default</p>");
}

/*
 * Tests TDocProject and its topics in memory and on disk: id generation, adding, deleting and
 * moving topics in the tree, clearing, and the paths of topic files. It also covers the path
 * helpers and the text-file writers and readers. ThreeRoots gives each test a project rooted in
 * its own temporary folder, with root topics A, B and C added in that order. Tests that need a
 * fresh tree for each case build a new ThreeRoots inside the loop. Disk state is checked directly
 * through raw byte reads, FileExists and DirectoryExists rather than through the model.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <map>
#include <regex>
#include <set>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"

using namespace tw;

namespace {

// A project in a temporary folder with root topics A, B, C.
struct ThreeRoots {
    twtest::TempDir dir;
    TDocProject project;
    std::string a, b, c;
    // a, b and c are string copies of the ids, so they stay usable after their topics are deleted.
    ThreeRoots() {
        project.SetRootPath(dir.path() + "/");
        a = project.AddTopic("A", "").ID();
        b = project.AddTopic("B", "").ID();
        c = project.AddTopic("C", "").ID();
    }
};

}  // namespace

// Two hundred topics are added; a set of size 200 shows that no id repeats.
TEST(DocModel, NewIdsAreUniqueUpperHex) {
    TDocProject project;
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        std::string id = project.AddTopic("t", "").ID();
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{32}"))) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 200u);
}

TEST(DocModel, AddTopicPlacesFileInTopicsFolderWithoutCreatingIt) {
    ThreeRoots p;
    // An empty parent id appends the new topic to the end of the root list.
    TTopic& t = p.project.AddTopic("", "");
    EXPECT_EQ(p.project.RootTopicIDs().back(), t.ID());
    EXPECT_EQ(t.HtmlPath(), p.dir.path() + "/topics/" + t.ID() + ".html");
    // AddTopic leaves the topics folder in place but does not write the topic's own HTML file.
    EXPECT_TRUE(DirectoryExists(p.dir.path() + "/topics"));
    EXPECT_FALSE(FileExists(t.HtmlPath()));
    // An unknown parent id is refused with TError rather than creating a root topic.
    EXPECT_THROW(p.project.AddTopic("x", "NOSUCHID"), TError);
}

TEST(DocModel, DeleteRemovesSubtreeAndItsFilesOnly) {
    ThreeRoots p;
    std::vector<std::string> subtree;
    // B gets three children, each with one grandchild, so six topics sit under B.
    for (int i = 0; i < 3; ++i) {
        std::string child = p.project.AddTopic("child", p.b).ID();
        subtree.push_back(child);
        subtree.push_back(p.project.AddTopic("grandchild", child).ID());
    }
    for (const auto& id : subtree) twtest::WriteBytes(p.project.GetTopic(id).HtmlPath(), "<p>x</p>");
    twtest::WriteBytes(p.project.GetTopic(p.a).HtmlPath(), "<p>keep</p>");

    // Deleting B removes B and its six descendants, leaving only A and C, so Topics holds 2.
    p.project.DeleteTopic(p.b);
    EXPECT_EQ(p.project.RootTopicIDs(), (std::vector<std::string>{p.a, p.c}));
    EXPECT_EQ(p.project.Topics().size(), 2u);
    // The paths are built by hand because GetTopic no longer knows the deleted ids.
    for (const auto& id : subtree) EXPECT_FALSE(FileExists(p.dir.path() + "/topics/" + id + ".html"));
    EXPECT_TRUE(FileExists(p.project.GetTopic(p.a).HtmlPath()));
    p.project.DeleteTopic("unknown");  // silently ignored
}

// The index is applied after the moved topic leaves its list, and it is clamped to the list's
// ends. Moving A to 1 leaves B C, then inserts A to give B A C. An index of 99 clamps to the end,
// giving B C A. An index of -5 clamps to 0, so A returns to its place.
TEST(DocModel, MoveTopicClampsIndexAfterRemoval) {
    struct Case {
        char moved;
        int index;
        const char* expected;
    } cases[] = {{'C', 0, "CAB"}, {'A', 1, "BAC"}, {'A', 99, "BCA"}, {'A', -5, "ABC"}};
    for (const auto& c : cases) {
        ThreeRoots p;
        std::map<char, std::string> ids{{'A', p.a}, {'B', p.b}, {'C', p.c}};
        // An empty parent id means the root list.
        p.project.MoveTopic(ids[c.moved], "", c.index);
        std::string order;
        for (const auto& id : p.project.RootTopicIDs()) order += p.project.GetTopic(id).Title();
        EXPECT_EQ(order, c.expected) << c.moved << " to " << c.index;
    }
}

TEST(DocModel, MoveRefusesCyclesAndKeepsSubtree) {
    ThreeRoots p;
    std::string child = p.project.AddTopic("child", p.a).ID();
    std::string grandchild = p.project.AddTopic("grandchild", child).ID();
    // A topic cannot move under itself, under its own grandchild, or under an unknown id. After
    // each refusal A still holds its child.
    EXPECT_THROW(p.project.MoveTopic(p.a, p.a, 0), TError);
    EXPECT_THROW(p.project.MoveTopic(p.a, grandchild, 0), TError);
    EXPECT_THROW(p.project.MoveTopic(p.a, "NOSUCH", 0), TError);
    EXPECT_EQ(p.project.GetTopic(p.a).Children(), std::vector<std::string>{child});

    // Moving the child carries its grandchild with it.
    p.project.MoveTopic(child, p.c, 0);
    EXPECT_EQ(p.project.GetTopic(p.c).Children(), std::vector<std::string>{child});
    EXPECT_TRUE(p.project.GetTopic(p.a).Children().empty());
    EXPECT_EQ(p.project.GetTopic(child).Children(), std::vector<std::string>{grandchild});
    EXPECT_TRUE(p.project.IsDescendant(grandchild, p.c));
    // IsDescendant counts a topic as its own descendant, and it gives false for an id the project
    // does not know.
    EXPECT_TRUE(p.project.IsDescendant(p.c, p.c));
    EXPECT_FALSE(p.project.IsDescendant(p.c, grandchild));
    EXPECT_FALSE(p.project.IsDescendant("unknown", p.c));
}

TEST(DocModel, ClearKeepsRootPath) {
    ThreeRoots p;
    p.project.SetTitle("T");
    p.project.SetStyleProfile("dark");
    // Clear drops the topics and resets the title and style profile to their defaults, but the
    // root path survives.
    p.project.Clear();
    EXPECT_TRUE(p.project.Topics().empty());
    EXPECT_EQ(p.project.Title(), "Untitled Documentation");
    EXPECT_EQ(p.project.StyleProfile(), "default");
    EXPECT_EQ(p.project.RootPath(), p.dir.path() + "/");
}

TEST(PathHelpers, SafeFileNameAndJoinPath) {
    // Outer spaces are trimmed and each listed punctuation character becomes an underscore; a name
    // that ends up empty becomes topic.
    EXPECT_EQ(SafeFileName("  a:b?c  "), "a_b_c");
    EXPECT_EQ(SafeFileName("   "), "topic");
    EXPECT_EQ(SafeFileName("\"*/<>\\|"), "_______");
    // An empty part gives the base with a trailing slash. An absolute part, whether it has a drive
    // letter or a leading slash, replaces the base.
    EXPECT_EQ(JoinPath("/x", ""), "/x/");
    EXPECT_EQ(JoinPath("/x/", "y"), "/x/y");
    EXPECT_EQ(JoinPath("/x", "C:\\y"), "C:\\y");
    EXPECT_EQ(JoinPath("/x", "/abs"), "/abs");
    // The length constructor keeps the embedded NUL, which JoinPath refuses.
    EXPECT_THROW(JoinPath("/x", std::string("a\0b", 3)), TError);
}

TEST(TextFiles, BomSkippedInvalidUtf8RefusedWritesAtomic) {
    twtest::TempDir dir;
    std::string path = dir / "sub/a.txt";
    // The sub folder does not exist yet, so WriteTextFile must create it. The plain writer adds no
    // byte-order mark.
    WriteTextFile(path, "h\xC3\xA9");
    EXPECT_EQ(twtest::ReadBytes(path), "h\xC3\xA9");
    twtest::WriteBytes(dir / "bom.txt", "\xEF\xBB\xBFx");
    // A leading UTF-8 byte-order mark is dropped on read.
    EXPECT_EQ(ReadTextFile(dir / "bom.txt"), "x");
    twtest::WriteBytes(dir / "latin1.txt", "caf\xE9");
    // A byte that is not valid UTF-8 is refused with the specific TInvalidUtf8Error type.
    EXPECT_THROW(ReadTextFile(dir / "latin1.txt"), TInvalidUtf8Error);
    WriteTextFileWithBom(path, "y");
    EXPECT_EQ(twtest::ReadBytes(path), "\xEF\xBB\xBFy");
    // No temporary files are left beside the target.
    int files = 0;
    // After two writes to a.txt, exactly one regular file must remain, so any temporary file left
    // beside it would raise the count.
    for (const auto& e : std::filesystem::directory_iterator(dir / "sub")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_THROW(ReadTextFile(dir / "missing.txt"), TError);
}

// A project that has no folder yet keeps its topics in memory but derives no path: it would
// otherwise read, write or delete under "/".
TEST(DocModel, NoFolderNoPaths) {
    TDocProject project;
    TTopic& topic = project.AddTopic("New", "");
    const std::string kNoFolder = "The project has no folder yet: save it first.";
    // Same as ErrorOf in DamagedFilesTest: returns a TError's message or "no error".
    auto errorOf = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const TError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(errorOf([&] { (void)topic.HtmlPath(); }), kNoFolder);
    EXPECT_EQ(errorOf([&] { (void)project.TopicHtmlPath(topic.ID()); }), kNoFolder);
    EXPECT_EQ(errorOf([&] { (void)ProjectFilePath("", "meta"); }), kNoFolder);
    // With no folder there is no file to remove, yet the topic still leaves the project.
    project.DeleteTopic(topic.ID());  // nothing on disk to delete, and no error
    EXPECT_TRUE(project.Topics().empty());
    // A default-built TTopic has no project to take a root from, so it has a separate message.
    EXPECT_NE(errorOf([] { (void)TTopic().HtmlPath(); }).find("belongs to no project"), std::string::npos);
}

// One rule for a topic's file: the topic's own path and the project's path for its id agree
// whatever the root, before and after it changes.
TEST(DocModel, TopicPathsFollowTheRoot) {
    ThreeRoots p;
    // a is a reference held across SetRootPath, so its new path shows that the path is derived
    // from the current root on each call rather than stored.
    const TTopic& a = p.project.GetTopic(p.a);
    EXPECT_EQ(a.HtmlPath(), p.dir.path() + "/topics/" + p.a + ".html");
    p.project.SetRootPath(p.dir.path() + "/moved/");
    EXPECT_EQ(a.HtmlPath(), p.dir.path() + "/moved/topics/" + p.a + ".html");
    for (const auto& [id, topic] : p.project.Topics()) EXPECT_EQ(topic->HtmlPath(), p.project.TopicHtmlPath(id));
    // Deleting works on the current root's files.
    twtest::WriteBytes(p.project.TopicHtmlPath(p.b), "<p>b</p>");
    // A file for B also sits under the old root; deleting must touch only the copy under the
    // current root.
    twtest::WriteBytes(p.dir.path() + "/topics/" + p.b + ".html", "<p>old root</p>");
    p.project.DeleteTopic(p.b);
    EXPECT_FALSE(FileExists(p.dir.path() + "/moved/topics/" + p.b + ".html"));
    EXPECT_TRUE(FileExists(p.dir.path() + "/topics/" + p.b + ".html"));
}

// Topics iterates in insertion order, not id order. D, added under A, comes after C, and E comes
// after D. Deleting B just drops it from the sequence.
TEST(DocModel, TopicsKeepTheOrderTheyWereAdded) {
    ThreeRoots p;
    std::string d = p.project.AddTopic("D", p.a).ID();
    p.project.DeleteTopic(p.b);
    std::string e = p.project.AddTopic("E", "").ID();
    std::vector<std::string> order;
    for (const auto& [id, topic] : p.project.Topics()) order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::string>{p.a, p.c, d, e}));
    // GetTopic and FindTopic hand out the same object, not copies.
    EXPECT_EQ(&p.project.GetTopic(e), p.project.FindTopic(e));
    EXPECT_TRUE(p.project.HasTopic(d));
    EXPECT_FALSE(p.project.HasTopic(p.b));
}

// Saving from several threads at once: the umask is read, never changed, so no thread's file
// gets the permissions of a cleared mask.
TEST(TextFiles, AtomicWritesLeaveTheUmaskAlone) {
    // Reads the umask from /proc/self/status, where it is written in octal, and returns -1 if the
    // line is absent. Reading it there leaves it unchanged, unlike calling umask.
    auto currentUmask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0) return std::stoi(line.substr(6), nullptr, 8);
        return -1;
    };
    twtest::TempDir dir;
    // The previous mask is kept so it can be restored at the end.
    const mode_t previous = ::umask(027);
    twtest::WriteBytes(dir / "kept", "x");
    ::chmod((dir / "kept").c_str(), 0604);
    std::atomic<bool> writing{true}, cleared{false};
    std::thread watcher([&] {
        while (writing) cleared = cleared || currentUmask() != 027;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                WriteFileAtomically(dir / ("f" + std::to_string(t) + "-" + std::to_string(i)), "data");
                WriteFileAtomically(dir / "kept", "replaced");
            }
        });
    for (auto& w : writers) w.join();
    // Set only after all writers have joined, so the watcher covers every write.
    writing = false;
    watcher.join();
    EXPECT_FALSE(cleared);
    EXPECT_EQ(currentUmask(), 027);
    ::umask(previous);
    struct stat st {};
    // f3-99 is the last file of the last writer.
    ASSERT_EQ(::stat((dir / "f3-99").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // 0666 less the umask
    ASSERT_EQ(::stat((dir / "kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);  // a replaced file keeps its mode
    EXPECT_EQ(twtest::ReadBytes(dir / "kept"), "replaced");
}

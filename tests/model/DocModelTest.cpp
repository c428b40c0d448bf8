#include <gtest/gtest.h>

#include <filesystem>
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
    ThreeRoots() {
        project.SetRootPath(dir.path() + "/");
        a = project.AddTopic("A", "").ID();
        b = project.AddTopic("B", "").ID();
        c = project.AddTopic("C", "").ID();
    }
};

}  // namespace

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
    TTopic& t = p.project.AddTopic("", "");
    EXPECT_EQ(p.project.RootTopicIDs().back(), t.ID());
    EXPECT_EQ(t.HtmlPath(), p.dir.path() + "/topics/" + t.ID() + ".html");
    EXPECT_TRUE(DirectoryExists(p.dir.path() + "/topics"));
    EXPECT_FALSE(FileExists(t.HtmlPath()));
    EXPECT_THROW(p.project.AddTopic("x", "NOSUCHID"), TError);
}

TEST(DocModel, DeleteRemovesSubtreeAndItsFilesOnly) {
    ThreeRoots p;
    std::vector<std::string> subtree;
    for (int i = 0; i < 3; ++i) {
        std::string child = p.project.AddTopic("child", p.b).ID();
        subtree.push_back(child);
        subtree.push_back(p.project.AddTopic("grandchild", child).ID());
    }
    for (const auto& id : subtree) twtest::WriteBytes(p.project.GetTopic(id).HtmlPath(), "<p>x</p>");
    twtest::WriteBytes(p.project.GetTopic(p.a).HtmlPath(), "<p>keep</p>");

    p.project.DeleteTopic(p.b);
    EXPECT_EQ(p.project.RootTopicIDs(), (std::vector<std::string>{p.a, p.c}));
    EXPECT_EQ(p.project.Topics().size(), 2u);
    for (const auto& id : subtree) EXPECT_FALSE(FileExists(p.dir.path() + "/topics/" + id + ".html"));
    EXPECT_TRUE(FileExists(p.project.GetTopic(p.a).HtmlPath()));
    p.project.DeleteTopic("unknown");  // silently ignored
}

TEST(DocModel, MoveTopicClampsIndexAfterRemoval) {
    struct Case {
        char moved;
        int index;
        const char* expected;
    } cases[] = {{'C', 0, "CAB"}, {'A', 1, "BAC"}, {'A', 99, "BCA"}, {'A', -5, "ABC"}};
    for (const auto& c : cases) {
        ThreeRoots p;
        std::map<char, std::string> ids{{'A', p.a}, {'B', p.b}, {'C', p.c}};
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
    EXPECT_THROW(p.project.MoveTopic(p.a, p.a, 0), TError);
    EXPECT_THROW(p.project.MoveTopic(p.a, grandchild, 0), TError);
    EXPECT_THROW(p.project.MoveTopic(p.a, "NOSUCH", 0), TError);
    EXPECT_EQ(p.project.GetTopic(p.a).Children(), std::vector<std::string>{child});

    p.project.MoveTopic(child, p.c, 0);
    EXPECT_EQ(p.project.GetTopic(p.c).Children(), std::vector<std::string>{child});
    EXPECT_TRUE(p.project.GetTopic(p.a).Children().empty());
    EXPECT_EQ(p.project.GetTopic(child).Children(), std::vector<std::string>{grandchild});
    EXPECT_TRUE(p.project.IsDescendant(grandchild, p.c));
    EXPECT_TRUE(p.project.IsDescendant(p.c, p.c));
    EXPECT_FALSE(p.project.IsDescendant(p.c, grandchild));
    EXPECT_FALSE(p.project.IsDescendant("unknown", p.c));
}

TEST(DocModel, ClearKeepsRootPath) {
    ThreeRoots p;
    p.project.SetTitle("T");
    p.project.SetStyleProfile("dark");
    p.project.Clear();
    EXPECT_TRUE(p.project.Topics().empty());
    EXPECT_EQ(p.project.Title(), "Untitled Documentation");
    EXPECT_EQ(p.project.StyleProfile(), "default");
    EXPECT_EQ(p.project.RootPath(), p.dir.path() + "/");
}

TEST(PathHelpers, SafeFileNameAndJoinPath) {
    EXPECT_EQ(SafeFileName("  a:b?c  "), "a_b_c");
    EXPECT_EQ(SafeFileName("   "), "topic");
    EXPECT_EQ(SafeFileName("\"*/<>\\|"), "_______");
    EXPECT_EQ(JoinPath("/x", ""), "/x/");
    EXPECT_EQ(JoinPath("/x/", "y"), "/x/y");
    EXPECT_EQ(JoinPath("/x", "C:\\y"), "C:\\y");
    EXPECT_EQ(JoinPath("/x", "/abs"), "/abs");
    EXPECT_THROW(JoinPath("/x", std::string("a\0b", 3)), TError);
}

TEST(TextFiles, BomSkippedInvalidUtf8RefusedWritesAtomic) {
    twtest::TempDir dir;
    std::string path = dir / "sub/a.txt";
    WriteTextFile(path, "h\xC3\xA9");
    EXPECT_EQ(twtest::ReadBytes(path), "h\xC3\xA9");
    twtest::WriteBytes(dir / "bom.txt", "\xEF\xBB\xBFx");
    EXPECT_EQ(ReadTextFile(dir / "bom.txt"), "x");
    twtest::WriteBytes(dir / "latin1.txt", "caf\xE9");
    EXPECT_THROW(ReadTextFile(dir / "latin1.txt"), TInvalidUtf8Error);
    WriteTextFileWithBom(path, "y");
    EXPECT_EQ(twtest::ReadBytes(path), "\xEF\xBB\xBFy");
    // No temporary files are left beside the target.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "sub")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_THROW(ReadTextFile(dir / "missing.txt"), TError);
}

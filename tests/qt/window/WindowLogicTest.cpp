// The window's decisions that need no widgets: which topic an editor report belongs to, where
// a drop lands, how the toolbar wraps, which paths the project commands accept.
#include <gtest/gtest.h>

#include "app/mainwindow/uEditorAnswers.h"
#include "app/mainwindow/uProjectPaths.h"
#include "app/mainwindow/uToolbarLayout.h"
#include "app/mainwindow/uTreeDrop.h"
#include "model/uDocModel.h"

namespace {

using tw::TEditorAnswerRouter;
using TRoute = TEditorAnswerRouter::TRoute;

TEST(EditorAnswerRouter, AnswersAndEditsReachOnlyTheTopicTheyBelongTo) {
    TEditorAnswerRouter router;
    router.TopicSent("");  // topic A goes to the page
    EXPECT_EQ(router.OnBodyHtml(false, false).route, TRoute::LoadAck);
    EXPECT_EQ(router.OnBodyHtml(false, true).route, TRoute::CurrentEdit);

    router.HtmlRequested();  // asked about A ...
    router.TopicSent("A");   // ... but B is loaded before the answer comes
    // A's user edit typed before the page took B still belongs to A.
    auto edit = router.OnBodyHtml(false, true);
    EXPECT_EQ(edit.route, TRoute::EditOfTopic);
    EXPECT_EQ(edit.topicId, "A");
    // The answer about A is stale for B.
    EXPECT_EQ(router.OnBodyHtml(true, false).route, TRoute::StaleAnswer);
    EXPECT_EQ(router.OnBodyHtml(false, false).route, TRoute::LoadAck);
    // Now B is in the page: edits and answers are B's.
    EXPECT_EQ(router.OnBodyHtml(false, true).route, TRoute::CurrentEdit);
    router.HtmlRequested();
    EXPECT_EQ(router.OnBodyHtml(true, false).route, TRoute::CurrentAnswer);
    // An answer nobody asked for is dropped; a program change report is no edit.
    EXPECT_EQ(router.OnBodyHtml(true, false).route, TRoute::StaleAnswer);
    EXPECT_EQ(router.OnBodyHtml(false, false).route, TRoute::Ignore);
}

TEST(EditorAnswerRouter, EditsOfForgottenTopicsAreDropped) {
    TEditorAnswerRouter router;
    router.TopicSent("A");
    router.TopicSent("B");
    router.ForgetTopic("A");
    EXPECT_EQ(router.OnBodyHtml(false, true).route, TRoute::Ignore);
    router.OnBodyHtml(false, false);
    EXPECT_EQ(router.OnBodyHtml(false, true).topicId, "B");
    router.ForgetAllTopics();
    EXPECT_EQ(router.OnBodyHtml(false, true).route, TRoute::Ignore);
}

TEST(TreeDrop, ZonesAreThirdsOfTheRow) {
    struct {
        int offset, height;
        tw::TDropMode mode;
    } cases[] = {
        {0, 18, tw::TDropMode::dmBefore}, {5, 18, tw::TDropMode::dmBefore},
        {6, 18, tw::TDropMode::dmChild},  {12, 18, tw::TDropMode::dmChild},
        {13, 18, tw::TDropMode::dmAfter}, {17, 18, tw::TDropMode::dmAfter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tw::DropZone(c.offset, c.height), c.mode) << c.offset << " of " << c.height;
}

// Siblings A B C D, each drop from the same start; the result as a string of titles.
TEST(TreeDrop, DroppedTopicLandsBeforeAfterOrInsideTheTarget) {
    struct {
        char dragged, target;
        tw::TDropMode mode;
        const char* order;  // root order afterwards; '(' ')' mark children of the target
    } cases[] = {
        {'A', 'C', tw::TDropMode::dmBefore, "BACD"},  {'A', 'B', tw::TDropMode::dmAfter, "BACD"},
        {'A', 'D', tw::TDropMode::dmAfter, "BCDA"},   {'D', 'A', tw::TDropMode::dmBefore, "DABC"},
        {'A', 'C', tw::TDropMode::dmChild, "BC(A)D"},
    };
    for (const auto& c : cases) {
        tw::TDocProject project;
        project.SetRootPath("/nonexistent/project/");
        std::map<char, std::string> ids;
        for (char t : std::string("ABCD")) ids[t] = project.AddTopic(std::string(1, t), "").ID();
        auto place = tw::PlaceForDrop(project, ids[c.dragged], ids[c.target], c.mode);
        ASSERT_TRUE(place);
        project.MoveTopic(ids[c.dragged], place->parentId, place->index);
        std::string order;
        for (const auto& id : project.RootTopicIDs()) {
            const tw::TTopic& t = project.GetTopic(id);
            order += t.Title();
            if (!t.Children().empty()) {
                order += "(";
                for (const auto& child : t.Children()) order += project.GetTopic(child).Title();
                order += ")";
            }
        }
        EXPECT_EQ(order, c.order) << c.dragged << " onto " << c.target;
    }
}

TEST(TreeDrop, ADropIntoItselfOrItsSubtreeIsRefused) {
    tw::TDocProject project;
    project.SetRootPath("/nonexistent/project/");
    std::string a = project.AddTopic("A", "").ID();
    std::string child = project.AddTopic("child", a).ID();
    std::string grandChild = project.AddTopic("grandchild", child).ID();
    for (auto mode : {tw::TDropMode::dmBefore, tw::TDropMode::dmChild, tw::TDropMode::dmAfter}) {
        EXPECT_FALSE(tw::PlaceForDrop(project, a, a, mode));
        EXPECT_FALSE(tw::PlaceForDrop(project, a, child, mode));
        EXPECT_FALSE(tw::PlaceForDrop(project, a, grandChild, mode));
        EXPECT_FALSE(tw::PlaceForDrop(project, a, "NOSUCHTOPIC", mode));
    }
    EXPECT_TRUE(tw::PlaceForDrop(project, grandChild, a, tw::TDropMode::dmBefore));
}

TEST(ToolbarLayout, GroupsMoveWholeToTheSecondRow) {
    struct {
        std::vector<int> widths;
        int available;
        int split;
    } cases[] = {
        {{30, 30, 30}, 100, -1},
        {{30, 30, 30}, 89, 2},
        {{30, 0, 30, 100}, 70, 3},  // a hidden group takes no room
        {{150, 30}, 100, 1},        // the first group stays even when too wide
        {{}, 100, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tw::ToolbarSplitIndex(c.widths, c.available), c.split) << c.available;
}

TEST(ProjectPaths, NormalizePathAndProjectFileNames) {
    EXPECT_EQ(tw::NormalizePath("  /tmp/a/../b/Guide.twp \n"), "/tmp/b/Guide.twp");
    EXPECT_EQ(tw::NormalizePath("/home/me/C:\\Docs\\Guide.twp"), "C:\\Docs\\Guide.twp");
    struct {
        const char* path;
        bool valid;
    } names[] = {
        {"/tmp/Guide.twp", true},  {"/tmp/Guide.TWP", true}, {"Guide.twp", false},
        {"/tmp/Guide.txt", false}, {"/tmp/Guide", false},    {"", false},
    };
    for (const auto& n : names) EXPECT_EQ(tw::IsValidProjectFileName(n.path), n.valid) << n.path;
    EXPECT_EQ(tw::ProjectFolderForPointer("/tmp/x/Guide.twp"), "/tmp/x/Guide/");
    EXPECT_EQ(tw::ProjectFolderForPointer("/tmp/x/.twp"), "/tmp/x/Project/");
}

TEST(ProjectPaths, SaveAsRefusesFoldersThatHoldOrLieInsideTheProject) {
    EXPECT_EQ(tw::SaveAsProblem("/p/Guide/", "/p/Other/"), "");
    EXPECT_EQ(tw::SaveAsProblem("/p/Guide/", "/p/Guide2/"), "");  // a prefix is no parent
    EXPECT_NE(tw::SaveAsProblem("/p/Guide/", "/p/Guide/assets/Copy/"), "");
    EXPECT_NE(tw::SaveAsProblem("/p/Guide/", "/p/"), "");
    EXPECT_NE(tw::SaveAsProblem("/p/Guide/", tw::WorkspaceFolder() + "Copy/"), "");
}

}  // namespace

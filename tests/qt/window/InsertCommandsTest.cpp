// The insert commands against a scripted editor page: the exact command each sends, the files
// an image insert leaves in the project, and the topic picker.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <filesystem>

#include "WindowHarness.h"
#include "app/mainwindow/uDlgPickTopic.h"
#include "app/mainwindow/uMain.h"
#include "model/uFileUtils.h"

namespace {

namespace fs = std::filesystem;
using namespace twtest;
using nlohmann::json;

// Unlike the toolbar fixture, this one leaves the window's clock alone and only empties the log
// after opening.
struct TInsertFixture {
    TWindowFixture f;
    std::unique_ptr<tw::TfrmMain> window;
    TInsertFixture() {
        window = f.Open({QString::fromStdString(f.CopySample())});
        f.page.received.clear();
    }
    std::vector<json> Sent(const char* cmd) { return f.page.Sent(cmd); }
    std::string Root() { return window->Project().RootPath(); }
};

// Five prompts are answered in order. The padded address is trimmed and sent with origin "user",
// and the null QString cancels. The two script addresses are refused with an error, including the
// upper-case "DATA:" one. The empty answer removes the link.
TEST(InsertCommands, WebLinkSendsTheAddressAndRefusesScripts) {
    TInsertFixture t;
    t.f.prompts.texts = {"  https://example.org/a b  ", QString(), "javascript:alert(1)",
                         "DATA:text/html,x", ""};
    for (int i = 0; i < 5; ++i) t.window->RunCommand([&] { t.window->btnLinkClick(); });
    std::vector<json> sent = t.Sent("link");
    ASSERT_EQ(sent.size(), 2u) << "cancel and the refused ones send nothing";
    EXPECT_EQ(sent[0].value("arg", ""), "https://example.org/a b");
    EXPECT_EQ(sent[0].value("origin", ""), "user");
    EXPECT_FALSE(sent[1].contains("arg")) << "an empty answer removes the link";
    ASSERT_EQ(t.f.prompts.errors.size(), 2u);
    // The error names the refused address.
    EXPECT_TRUE(t.f.prompts.errors[0].contains("javascript:alert(1)"));
}

TEST(InsertCommands, TopicLinkSendsTheTopicsIdAndTitle) {
    TInsertFixture t;
    // Quotes, angle brackets and non-ASCII letters in the title check that the argument survives
    // as JSON.
    tw::TTopic& target = t.window->Project().AddTopic("Say \"hi\" <now> — Grüße", "");
    t.window->PickTopic = [&](const tw::TDocProject&) { return std::optional(target.ID()); };
    t.window->btnTopicLinkClick();
    // The second pick returns no ID, so only the first click sends topicLink.
    t.window->PickTopic = [](const tw::TDocProject&) { return std::optional<std::string>(); };
    t.window->btnTopicLinkClick();
    std::vector<json> sent = t.Sent("topicLink");
    ASSERT_EQ(sent.size(), 1u);
    // The argument is a JSON string itself; parsing it back checks href "doc:" plus the ID and the
    // exact title.
    json arg = json::parse(sent[0].value("arg", ""));
    EXPECT_EQ(arg["href"], "doc:" + target.ID());
    EXPECT_EQ(arg["text"], target.Title());
}

// The same file inserted twice is copied as photo.png, then photo_2.png, with no overwrite. The
// odd name keeps its file name on disk, but its address is percent-encoded: a space becomes %20
// and # becomes %23. An empty open-file answer cancels.
TEST(InsertCommands, ImagesAreCopiedUnderFreeNamesWithEncodedAddresses) {
    TInsertFixture t;
    std::string photo = t.f.temp / "in/photo.png";
    std::string odd = t.f.temp / "in/my photo #1.png";
    WriteBytes(photo, "first");
    WriteBytes(odd, "odd");
    t.f.prompts.openFiles = {QString::fromStdString(photo), QString::fromStdString(photo),
                             QString::fromStdString(odd), QString()};
    t.window->btnImageClick();
    t.window->btnImageClick();
    t.window->btnReplaceImageClick();
    t.window->btnImageClick();  // cancelled
    std::vector<json> images = t.Sent("image");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].value("arg", ""), "assets/images/photo.png");
    EXPECT_EQ(images[1].value("arg", ""), "assets/images/photo_2.png");
    std::vector<json> replaced = t.Sent("replaceSelectedImage");
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].value("arg", ""), "assets/images/my%20photo%20%231.png");
    std::string folder = t.Root() + "/assets/images/";
    EXPECT_EQ(ReadBytes(folder + "photo.png"), "first");
    EXPECT_EQ(ReadBytes(folder + "photo_2.png"), "first");
    EXPECT_EQ(ReadBytes(folder + "my photo #1.png"), "odd");

    // A picture that cannot be read is reported and nothing goes to the page.
    t.f.prompts.openFiles = {QString::fromStdString(t.f.temp / "in/gone.png")};
    // A file that cannot be read makes the command report failure, shows an error, and sends no
    // image.
    EXPECT_FALSE(t.window->RunCommand([&] { t.window->btnImageClick(); }));
    EXPECT_EQ(t.Sent("image").size(), 2u);
    EXPECT_FALSE(t.f.prompts.errors.empty());
}

TEST(InsertCommands, TablesAreCheckedAndCapped) {
    TInsertFixture t;
    // " 3 , 4 " is trimmed to "3,4". "3x4", "0,4" and "2,1000000" send nothing, and the null
    // answer cancels. Only one error is shown for them, and it mentions 100.
    t.f.prompts.texts = {" 3 , 4 ", "3x4", "0,4", "2,1000000", QString()};
    for (int i = 0; i < 5; ++i) t.window->btnInsertTableClick();
    std::vector<json> tables = t.Sent("table");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].value("arg", ""), "3,4");
    ASSERT_EQ(t.f.prompts.errors.size(), 1u);
    EXPECT_TRUE(t.f.prompts.errors[0].contains("100"));

    const std::pair<int, const char*> items[] = {{1, "insertTableRowAfter"},
                                                 {2, "removeTableRow"},
                                                 {3, "insertTableColumnAfter"},
                                                 {4, "removeTableColumn"}};
    // Menu tags 1 to 4 each send one table command without an argument.
    for (const auto& [tag, cmd] : items) {
        t.window->TableDropdownMenuItemClick(tag);
        std::vector<json> sent = t.Sent(cmd);
        ASSERT_EQ(sent.size(), 1u) << cmd;
        EXPECT_FALSE(sent[0].contains("arg"));
    }
    size_t before = t.f.page.received.size();
    // Tag 5 maps to no command and sends nothing.
    t.window->TableDropdownMenuItemClick(5);
    EXPECT_EQ(t.f.page.received.size(), before);
}

// The picker skips IDs that name no topic, both among the roots and among children. It expands the
// first topic and selects it. A double-click accepts with that item's ID, while OK with nothing
// selected rejects and leaves the ID empty.
TEST(TopicPicker, ShowsExistingTopicsAndConfirmsOnlyASelection) {
    tw::TDocProject project;
    tw::TTopic& a = project.AddTopic("A", "");
    tw::TTopic& child = project.AddTopic("A child", a.ID());
    project.AddTopic("B", "");
    // "MISSING" goes between A and B, so the tree must still show exactly A, then B.
    project.RootTopicIDs().insert(project.RootTopicIDs().begin() + 1, "MISSING");
    a.Children().push_back("ALSO-MISSING");

    tw::TfrmPickTopic picker(nullptr, project);
    QTreeWidget* tree = picker.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "A");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "B");
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));

    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    emit tree->itemDoubleClicked(tree->currentItem(), 0);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.SelectedID(), child.ID());

    tw::TfrmPickTopic none(nullptr, project);
    none.Tree()->setCurrentItem(nullptr);
    none.btnOKClick();
    EXPECT_EQ(none.result(), QDialog::Rejected) << "OK without a topic is Cancel";
    EXPECT_TRUE(none.SelectedID().empty());
}

}  // namespace

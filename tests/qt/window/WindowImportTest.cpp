// Add HTML... in the window: a page with its picture goes in at the caret, cleaned.
#include <gtest/gtest.h>

#include "WindowHarness.h"
#include "model/uFileUtils.h"

namespace {

using namespace twtest;

// Importing must drop the script element and event attributes, copy the picture into the project's
// assets/images, rewrite its src there, and mark the project dirty.
TEST(MainWindowImport, APageGoesInAtTheCaretWithItsPictureAndWithoutScript) {
    TWindowFixture f;
    auto window = f.Open({QString::fromStdString(f.CopySample())});
    WriteBytes(f.temp / "page/pic.png", "png bytes");
    WriteBytes(f.temp / "page/page.html",
               "<html><head><title>Old page</title><script>alert(1)</script></head>"
               "<body><p onclick=\"steal()\">Hello <img src=\"pic.png\"></p></body></html>");
    // Answers the open-file dialog that the import command shows.
    f.prompts.openFiles.push_back(QString::fromStdString(f.temp / "page/page.html"));
    ASSERT_TRUE(window->RunCommand([&] { window->btnImportHTMLClick(); }));

    std::string inserted;
    // Takes the arg of the last insertHTML exec message received.
    for (const auto& m : f.page.received)
        if (m.value("cmd", "") == "insertHTML") inserted = m.value("arg", "");
    ASSERT_FALSE(inserted.empty());
    EXPECT_NE(inserted.find("Hello"), std::string::npos);
    EXPECT_EQ(inserted.find("alert"), std::string::npos);
    EXPECT_EQ(inserted.find("onclick"), std::string::npos);
    EXPECT_NE(inserted.find("assets/images/pic.png"), std::string::npos) << inserted;
    EXPECT_EQ(ReadBytes(window->Project().RootPath() + "assets/images/pic.png"), "png bytes");
    EXPECT_TRUE(window->ProjectDirty());
    EXPECT_TRUE(window->StatusText().startsWith(QStringLiteral("Inserted HTML: page.html")));

    // A page with nothing to bring in says so and changes nothing.
    WriteBytes(f.temp / "empty.html", "<html><body>   </body></html>");
    f.prompts.openFiles.push_back(QString::fromStdString(f.temp / "empty.html"));
    // The message count before the second import, so it can be checked that this import sends
    // nothing to the page.
    size_t sent = f.page.received.size();
    window->RunCommand([&] { window->btnImportHTMLClick(); });
    ASSERT_FALSE(f.prompts.infos.empty());
    // A body of only whitespace gives an info message that names nothing importable.
    EXPECT_TRUE(f.prompts.infos.back().contains(QStringLiteral("importable")));
    EXPECT_EQ(f.page.received.size(), sent);
}

}  // namespace

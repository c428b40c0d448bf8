/*
 * Drives the program's import command: a single page under a chosen parent, a page at the top
 * level, refused calls, and a whole folder imported with --recursive. After each run the project
 * is opened again to check the topic tree, the rewritten topic bodies and the copied files.
 * Refusals must leave meta/topics.json byte for byte as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

std::string Cli() {
    return twtest::BinDir() + "/tomewise-cli";
}

// An empty project saved as Guide.twp in the folder.
std::string MakeProject(const twtest::TempDir& dir, std::string* topicId = nullptr) {
    TDocProject project;
    project.SetTitle("Guide");
    TTopic& intro = project.AddTopic("Intro", "");
    // When topicId is given it receives Intro's ID, for use with --parent.
    if (topicId) *topicId = intro.ID();
    SaveProjectFile(dir / "Guide.twp", project);
    twtest::WriteBytes(dir / ("Guide/topics/" + intro.ID() + ".html"), "<p>intro</p>");
    return dir / "Guide.twp";
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(CliImport, OnePageBecomesATopicWithItsFiles) {
    twtest::TempDir dir;
    std::string introId;
    const std::string twp = MakeProject(dir, &introId);
    fs::copy(twtest::SourceDir() + "/tests/import/fixture", dir / "in",
             fs::copy_options::recursive);

    std::string out, err;
    ASSERT_EQ(twtest::RunProgram(Cli(),
                                 {"import", twp, dir / "in/site/page.html", "--parent", introId,
                                  "--title", "Imported page"},
                                 &out, &err),
              0)
        << err;
    TDocProject project;
    OpenProject(twp, project);
    const TTopic& intro = project.GetTopic(introId);
    // Exactly one child shows the page went under Intro and not beside it.
    ASSERT_EQ(intro.Children().size(), 1u);
    const TTopic& topic = project.GetTopic(intro.Children()[0]);
    EXPECT_EQ(topic.Title(), "Imported page");
    EXPECT_TRUE(Contains(out, "as topic " + topic.ID())) << out;
    // A reference leading out of the imported folder is not copied but listed on stdout.
    EXPECT_TRUE(Contains(out, "Left out (outside the imported folder): ../outside.png\n")) << out;
    const std::string body = twtest::ReadBytes(topic.HtmlPath());
    // The image reference is rewritten to the project's assets/images folder, where the file
    // itself now lies.
    EXPECT_TRUE(Contains(body, "<img src=\"assets/images/logo.png\" alt=\"logo\">")) << body;
    EXPECT_TRUE(FileExists(dir / "Guide/assets/images/logo.png"));
    EXPECT_TRUE(FileExists(dir / "Guide/assets/css/site.css"));

    // The page's own title when none is given.
    ASSERT_EQ(twtest::RunProgram(Cli(), {"import", twp, dir / "in/site/other.html"}, &out, &err), 0)
        << err;
    OpenProject(twp, project);
    // Without --parent the page becomes a second top-level topic after Intro.
    ASSERT_EQ(project.RootTopicIDs().size(), 2u);
    EXPECT_EQ(project.GetTopic(project.RootTopicIDs()[1]).Title(), "Other");
}

TEST(CliImport, RefusalsLeaveTheProjectAsItWas) {
    twtest::TempDir dir;
    const std::string twp = MakeProject(dir);
    twtest::WriteBytes(dir / "blank.html", "<html><body>  </body></html>");
    twtest::WriteBytes(dir / "p.html", "<p>x</p>");
    // Read once before all cases, so the final comparison proves that none of the six refusals
    // wrote the tree.
    const std::string topicsBefore = twtest::ReadBytes(dir / "Guide/meta/topics.json");
    struct TCase {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"import", twp, dir / "blank.html"}, "does not contain importable body content"},
        {{"import", twp, dir / "none.html"}, "HTML file not found"},
        {{"import", twp, dir / "p.html", "--parent", "0123456789ABCDEF0123456789ABCDEF"},
         "Topic not found"},
        {{"import", twp, "--recursive", dir / "nothing-here"}, "Folder not found"},
        {{"import", twp, "--recursive", dir.path(), "--title", "x"}, "--title names a single page"},
        {{"import", twp}, "needs the project file and one HTML page"},
    };
    // Each refusal must exit 1 and name its reason on stderr.
    for (const TCase& c : cases) {
        std::string out, err;
        EXPECT_EQ(twtest::RunProgram(Cli(), c.args, &out, &err), 1) << c.message;
        EXPECT_TRUE(Contains(err, c.message)) << err;
    }
    EXPECT_EQ(twtest::ReadBytes(dir / "Guide/meta/topics.json"), topicsBefore);
}

TEST(CliImport, RecursiveFolderMirrorsItsTreeWithTopicLinks) {
    twtest::TempDir dir;
    const std::string twp = MakeProject(dir);
    const std::string site = dir / "site";
    // The site mixes the link forms the import must resolve: a fragment, a folder with a trailing
    // slash in single quotes, a parent path, and a path rooted at the site folder.
    twtest::WriteBytes(site + "/index.html",
                       "<title>Home</title><p><a href=\"guide/b.html#x\">B</a></p>");
    twtest::WriteBytes(
        site + "/a.html",
        "<title>A</title><p><a href='guide/'>dir</a> <a href=\"index.html\">home</a></p>");
    // index.htm counts as the guide folder's index page, and the folder's topic takes its title
    // from it.
    twtest::WriteBytes(site + "/guide/index.htm", "<title>Guide</title><p>guide</p>");
    twtest::WriteBytes(
        site + "/guide/b.html",
        "<title>B</title><p><a href=\"../a.html\">A</a><img src=\"../img/p.png\"></p>");
    // c.html has no title element, and the expected tree shows it titled "c".
    twtest::WriteBytes(site + "/more/c.html", "<p><a href=\"/a.html\">rooted A</a></p>");
    twtest::WriteBytes(site + "/img/p.png", "png");
    // A folder holding no pages yields no topic.
    twtest::WriteBytes(site + "/empty/notes.txt", "no pages here");

    std::string out, err;
    ASSERT_EQ(twtest::RunProgram(Cli(), {"import", twp, "--recursive", site}, &out, &err), 0)
        << err;
    // The five pages are index, a, guide/index.htm, guide/b and more/c; the text file and the
    // image are not pages.
    EXPECT_TRUE(Contains(out, "Imported 5 pages from")) << out;

    TDocProject project;
    OpenProject(twp, project);
    // Intro, then Home (index first), A, the guide (its index page) with B, and "more" with c.
    std::vector<std::string> shape;
    std::map<std::string, std::string> ids;
    project.WalkTree([&](const TTopic& topic, int depth) {
        // Two spaces per depth level with roots at depth 0, so the expected list reads as an
        // indented outline.
        shape.push_back(std::string(depth * 2, ' ') + topic.Title());
        ids[topic.Title()] = topic.ID();
        return true;
    });
    EXPECT_EQ(shape,
              (std::vector<std::string>{"Intro", "Home", "A", "Guide", "  B", "more", "  c"}));

    auto body = [&](const char* title) {
        return twtest::ReadBytes(project.GetTopic(ids[title]).HtmlPath());
    };
    // The fragment #x is dropped, and the link becomes a plain doc: link to B's topic.
    EXPECT_TRUE(Contains(body("Home"), "<a href=\"doc:" + ids["B"] + "\">B</a>")) << body("Home");
    EXPECT_TRUE(Contains(body("A"), "<a href=\"doc:" + ids["Home"] + "\">home</a>")) << body("A");
    // The folder link guide/ resolves to the topic made from that folder's index page.
    EXPECT_TRUE(Contains(body("A"), "<a href=\"doc:" + ids["Guide"] + "\">dir</a>")) << body("A");
    EXPECT_TRUE(Contains(body("B"),
                         "<a href=\"doc:" + ids["A"] + "\">A</a><img src=\"assets/images/p.png\">"))
        << body("B");
    // A leading slash is taken from the imported site's folder, not from the file system root.
    EXPECT_TRUE(Contains(body("c"), "<a href=\"doc:" + ids["A"] + "\">rooted A</a>")) << body("c");

    // Every topic link points at a topic and every image at a file.
    std::string checkOut;
    // Exit 0 confirms that every doc: link names an existing topic and every image was copied.
    EXPECT_EQ(twtest::RunProgram(Cli(), {"check-links", twp}, &checkOut, &err), 0) << checkOut;
}

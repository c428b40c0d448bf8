/*
 * Exports WebHelp from a small fixture project and checks the files written. The fixture writes
 * topic bodies, reusable content, a stylesheet and settings to disk, then saves the project. Each
 * test exports into out and reads the pages, contents and search scripts back. The tests cover
 * variable expansion, link rewriting, escaping of titles and text, excluded topics, installing the
 * viewer from template files, and re-exporting after settings and topics change. A last test
 * writes only the contents for a tree built by BuildDamagedTree.
 */
#include <gtest/gtest.h>

#include "DamagedTree.h"
#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "publish/uExportWebHelp.h"
#include "publish/uHtmlUtils.h"
#include "reuse/uReusableContent.h"
#include "settings/uProjectSettings.h"

using namespace tw;

namespace {

// Used as a link target that names none of the fixture's topics; the page test expects its link to
// become href="#".
const std::string kUnknown = "0123456789ABCDEF0123456789ABCDEF";

// A small project: Intro (with a child Details), Hidden (excluded, with a child Orphan that is
// not), Empty (no file), and the reusable content and settings every page uses.
struct WebHelpFixture {
    // Owns the temporary folder that holds both the project and the export output.
    twtest::TempDir dir;
    TDocProject project;
    std::string intro, details, hidden, orphan, empty;
    std::string out;

    // Topics are added before their bodies are written, because Body looks up each topic's HTML
    // path; Empty never gets a body, so its page shows only its title.
    WebHelpFixture() {
        project.SetRootPath(dir.path() + "/P/");
        // The ampersand makes the title appear as "A &amp; B" in page headers and the viewer's
        // title.
        project.SetTitle("A & B");
        intro = project.AddTopic("Intro", "").ID();
        details = project.AddTopic("D\xC3\xA9tails", intro).ID();
        hidden = project.AddTopic("Hidden", "").ID();
        // Hidden gets no page and is left out of contents and search, but Orphan, its child, still
        // gets a page and a search entry.
        project.GetTopic(hidden).SetExcludeWeb(true);
        orphan = project.AddTopic("Orphan", hidden).ID();
        empty = project.AddTopic("<Empty> & \"q\"", "").ID();
        project.GetTopic(intro).Keywords() = {"start", "welcome"};
        // Intro's links cover the cases: a doc: link to Details becomes Details' page file, while
        // the links to the excluded topic and to kUnknown both become "#".
        Body(intro, "<p>Hello {var:Product}</p><img src=\"assets/images/a.png\">"
                    "<a href=\"doc:" + details + "\">d</a><a href='doc:" + hidden + "'>h</a>"
                    "<a href=\"doc:" + kUnknown + "\">u</a>");
        // The white background is expected to be gone from the exported page.
        Body(details, "<h2>Details</h2><p style=\"background-color:#ffffff\">x &amp; y</p>");
        Body(hidden, "<p>secret</p>");
        Body(orphan, "<p>orphan</p>");
        twtest::WriteBytes(project.RootPath() + "assets/images/a.png", "PNG");
        // Defines Product, which {var:Product} expands to, escaped as Tome&lt;wise&gt; in the page
        // but raw in the search text.
        twtest::WriteBytes(project.RootPath() + "meta/reusable_content.json",
                           "{\"variables\":[{\"name\":\"Product\",\"value\":\"Tome<wise>\"}],\"snippets\":[],\"conditions\":[]}");
        // Expected to start style.css, followed by the CSS built from settings.
        twtest::WriteBytes(project.RootPath() + "styles/default.css", "/*profile*/");
        TProjectSettings settings;
        settings.CopyrightEnabled = true;
        settings.CopyrightText = "\xC2\xA9 2026 A&B";
        // Shows up as the 13px values replacing __TW_TOC_SIZE__ in the viewer's CSS.
        settings.TocTextSize = 13;
        settings.SaveToFile(TProjectSettings::DefaultSettingsPathForProject(project.RootPath()));
        SaveProjectToFolder(project);
        out = dir.path() + "/out";
    }
    void Body(const std::string& id, const std::string& html) { twtest::WriteBytes(project.GetTopic(id).HtmlPath(), html); }
    std::string Page(const std::string& id) const { return twtest::ReadBytes(out + "/topics/" + id + ".html"); }
    // Reads the settings back from the saved file, so comparisons use what the export itself
    // loads.
    TProjectSettings Settings() const {
        TProjectSettings s;
        s.LoadFromFile(TProjectSettings::DefaultSettingsPathForProject(project.RootPath()));
        return s;
    }
};

}  // namespace

TEST(WebHelpExport, PageIsTheExactSkeleton) {
    WebHelpFixture f;
    ExportWebHelp(f.project, f.out);
    const std::string footer =
        "<div class=\"tw-page-footer\" style=\"padding:10px 16px;border-top:1px solid #d0d0d0;font-size:12px;"
        "opacity:0.85;\">\xC2\xA9 2026 A&amp;B</div>";
    EXPECT_EQ(f.Page(f.intro),
              "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
              "initial-scale=1\"><link rel=\"stylesheet\" href=\"../style.css\"><style>body{margin:0;font-family:Segoe "
              "UI,Arial;background:#FFFFFF;}.tw-page-body p{margin:0;}.tw-page-body h1,.tw-page-body h2,.tw-page-body "
              "h3,.tw-page-body h4,.tw-page-body h5,.tw-page-body h6{margin:0;}.tw-page-body ul,.tw-page-body "
              "ol{margin:0;padding-left:1.5em;}.tw-page-body li{margin:0;}table{border-collapse:collapse;max-width:100%;}"
              "td,th{border:1px solid #999;padding:4px;vertical-align:top;}</style><title>Intro</title>"
              "<script src=\"../app.js\" defer></script></head><body>"
              "<div class=\"tw-page-header\" style=\"background:#fafafa;padding:12px 16px;\">"
              "<div style=\"font-size:14px;\"><b>A &amp; B</b></div></div>"
              "<div class=\"tw-page-body\" style=\"padding:16px;\"><p>Hello Tome&lt;wise&gt;</p>"
              "<img src=\"../assets/images/a.png\"><a href=\"" + f.details + ".html\">d</a><a href=\"#\">h</a>"
              "<a href=\"#\">u</a></div>" + footer + "</body></html>");
    // The empty topic shows its escaped title as heading; white backgrounds become transparent.
    EXPECT_NE(f.Page(f.empty).find("<h1>&lt;Empty&gt; &amp; &quot;q&quot;</h1>"), std::string::npos);
    EXPECT_NE(f.Page(f.empty).find("<title>&lt;Empty&gt; &amp; &quot;q&quot;</title>"), std::string::npos);
    EXPECT_EQ(f.Page(f.details).find("#ffffff"), std::string::npos);
    // Excluded topics get no page; their children still do.
    EXPECT_FALSE(FileExists(f.out + "/topics/" + f.hidden + ".html"));
    EXPECT_TRUE(FileExists(f.out + "/topics/" + f.orphan + ".html"));
    EXPECT_EQ(twtest::ReadBytes(f.out + "/assets/images/a.png"), "PNG");
    TProjectSettings settings = f.Settings();
    // style.css is the project stylesheet followed directly by the settings CSS in its Standard
    // flavour.
    EXPECT_EQ(twtest::ReadBytes(f.out + "/style.css"), "/*profile*/" + BuildSettingsCss(&settings, TCssFlavour::Standard));
}

TEST(WebHelpExport, ContentsAndSearchScripts) {
    WebHelpFixture f;
    ExportWebHelp(f.project, f.out);
    // The slash in the file path is written as "\/" in the JSON.
    auto node = [](const std::string& id, const std::string& title, const std::string& children) {
        return "{\"id\":\"" + id + "\",\"title\":\"" + title + "\",\"file\":\"topics\\/" + id + ".html\",\"children\":[" +
               children + "]}";
    };
    // Hidden and its whole subtree are left out of the contents, even though Orphan has a page.
    std::string toc = "{\"roots\":[" + node(f.intro, "Intro", node(f.details, "D\\u00E9tails", "")) + "," +
                      node(f.empty, "<Empty> & \\\"q\\\"", "") + "]}";
    EXPECT_EQ(twtest::ReadBytes(f.out + "/toc.json"), toc);
    EXPECT_EQ(twtest::ReadBytes(f.out + "/toc.js"), "window.__TW_TOC = " + toc + ";");

    std::string search = twtest::ReadBytes(f.out + "/search.js");
    EXPECT_EQ(search, "window.__TW_SEARCH = " + twtest::ReadBytes(f.out + "/search.json") + ";");
    // The search text is the body with tags stripped and the variable expanded, with link texts
    // separated by single spaces; keywords are joined by a space.
    EXPECT_NE(search.find("{\"id\":\"" + f.intro + "\",\"title\":\"Intro\",\"file\":\"topics\\/" + f.intro +
                          ".html\",\"text\":\"Hello Tome<wise> d h u\",\"keywords\":\"start welcome\"}"),
              std::string::npos)
        << search;
    // The topic with no file still gets an entry, with empty text and keywords.
    EXPECT_NE(search.find("\"text\":\"\",\"keywords\":\"\""), std::string::npos);  // the empty topic
    EXPECT_EQ(search.find(f.hidden), std::string::npos);
    EXPECT_NE(search.find(f.orphan), std::string::npos);
}

TEST(WebHelpExport, ViewerGetsTitleAndPlaceholders) {
    WebHelpFixture f;
    std::string tmpl = f.project.RootPath() + "internal/webhelp/";
    // Only the title inside head is replaced; the second title and the placeholder comment show
    // what stays and what becomes the contents list.
    twtest::WriteBytes(tmpl + "app.html",
                       "<head><title>WebHelp</title></head><title>WebHelp</title><noscript><!--tw:contents--></noscript>");
    // __TW_TOC_SIZE__ occurs twice, and every occurrence is replaced.
    twtest::WriteBytes(tmpl + "app.css", "a{color:__TW_TOC_COLOR__;font-size:__TW_TOC_SIZE__px}b{background:__TW_LEFT_BG__}"
                                         "c{font-size:__TW_TOC_SIZE__px}");
    twtest::WriteBytes(tmpl + "app.js", "js");
    // A file that is not part of the viewer, expected to stay behind in the template folder.
    twtest::WriteBytes(tmpl + "extra.txt", "not copied");
    TProjectSettings settings = f.Settings();
    InstallWebHelpViewer(f.out, f.project, &settings);
    // Without scripts the index lists the contents: the tree's shape, excluded subtrees left out.
    const std::string link = "<li><a href=\"topics/";
    EXPECT_EQ(twtest::ReadBytes(f.out + "/index.html"),
              "<head><title>A &amp; B</title></head><title>WebHelp</title><noscript><ul>" + link + f.intro +
                  ".html\">Intro</a><ul>" + link + f.details + ".html\">D\xC3\xA9tails</a></li></ul></li>" + link +
                  f.empty + ".html\">&lt;Empty&gt; &amp; &quot;q&quot;</a></li></ul></noscript>");
    EXPECT_EQ(twtest::ReadBytes(f.out + "/app.css"), "a{color:#000000;font-size:13px}b{background:#FFFFFF}c{font-size:13px}");
    EXPECT_EQ(twtest::ReadBytes(f.out + "/app.js"), "js");
    EXPECT_FALSE(FileExists(f.out + "/extra.txt"));

    std::remove((tmpl + "app.js").c_str());
    // With app.js gone from the template folder, installing the viewer fails with TError.
    EXPECT_THROW(InstallWebHelpViewer(f.out, f.project, &settings), TError);
}

TEST(WebHelpExport, BlankFooterAndStalePagesAndHeaders) {
    WebHelpFixture f;
    ExportWebHelp(f.project, f.out);
    TProjectSettings settings = f.Settings();
    settings.CopyrightText = "   ";
    settings.SaveToFile(TProjectSettings::DefaultSettingsPathForProject(f.project.RootPath()));
    twtest::WriteBytes(f.project.RootPath() + "meta/header_" + f.intro + ".html", "<p>Own header</p>");
    // Spaces around the colour are dropped, as the header's expected style attribute shows.
    twtest::WriteBytes(f.project.RootPath() + "meta/headerbg_" + f.intro + ".txt", " #123456 ");
    std::string deleted = f.details;
    f.project.DeleteTopic(deleted);
    ExportWebHelp(f.project, f.out);
    EXPECT_TRUE(FileExists(f.out + "/topics/" + deleted + ".html"));  // nothing is deleted before an export
    std::string page = f.Page(f.intro);
    EXPECT_EQ(page.find("tw-page-footer"), std::string::npos);
    EXPECT_NE(page.find("style=\"background:#123456;padding:12px 16px;\"><p>Own header</p></div>"), std::string::npos);
    // A link to a deleted topic is rewritten to "#", like one to an unknown ID.
    EXPECT_NE(page.find("<a href=\"#\">d</a>"), std::string::npos);  // the link to the deleted topic
}

TEST(WebHelpExport, DamagedTreePlacesEveryTopicOnce) {
    twtest::TempDir dir;
    TDocProject project;
    project.SetRootPath(dir.path() + "/");
    BuildDamagedTree(project, 200000);
    WriteWebHelpToc(project, dir.path());
    std::string toc = twtest::ReadBytes(dir / "toc.json");
    // D appears once, under its first parent; A does not contain itself.
    const std::string tail =
        "{\"id\":\"A\",\"title\":\"A\",\"file\":\"topics\\/A.html\",\"children\":["
        "{\"id\":\"D\",\"title\":\"D\",\"file\":\"topics\\/D.html\",\"children\":[]}]},"
        "{\"id\":\"B\",\"title\":\"B\",\"file\":\"topics\\/B.html\",\"children\":[]}]}";
    // Guards the substr below, whose start offset would wrap around if the file were shorter than
    // tail.
    ASSERT_GT(toc.size(), tail.size());
    EXPECT_EQ(toc.substr(toc.size() - tail.size()), tail);
    // Equal first and last positions mean the id occurs no more than once in the contents.
    EXPECT_EQ(toc.find("\"id\":\"C199999\""), toc.rfind("\"id\":\"C199999\""));
}

/*
 * Tests the PDF manual: BuildManualHtml walks the topic tree into one HTML document with a
 * contents page, or a hidden list of anchors, followed by one section per topic. Heading tags
 * follow depth, tokens are expanded and doc: links become jumps within the page. Further tests
 * cover each piece the builder uses: heading text taken from a header file, the default header or
 * the title; plain text from header HTML; link targets; and the style sheet. The last test checks
 * how PrintToPdf and WaitForPdf turn printer failures into TError. The fixture saves a small
 * project with a reusable variable and header files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"
#include "publish/uExportPdf.h"
#include "publish/uHtmlUtils.h"
#include "publish/uPublishSession.h"
#include "settings/uProjectSettings.h"

using namespace tw;

namespace {

// Thirty-two hex characters naming no topic in the fixture, used for links that must jump to the
// top.
const std::string kUnknown = "0123456789ABCDEF0123456789ABCDEF";

std::string Lower(std::string s) {
    // The cast keeps bytes above 0x7F out of std::tolower's undefined negative range.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Roots A (children A1, A2), Hidden (excluded, with a child that is not) and B with a chain of
// six descendants; A links to A1, to Hidden, to an unknown topic and to A1 in lower case.
struct PdfFixture {
    twtest::TempDir dir;
    TDocProject project;
    // hiddenChild is not marked itself, yet neither it nor Hidden gets a section or contents
    // entry, since the whole excluded subtree is left out.
    std::string a, a1, a2, hidden, hiddenChild, b;
    // Six ids, each the child of the one before, so they sit at depths 1 to 6 beneath Beta.
    std::vector<std::string> chain;

    PdfFixture() {
        project.SetRootPath(dir.path() + "/P/");
        // The ampersand checks escaping: it appears as "A &amp; B" in both <title> and the
        // contents title.
        project.SetTitle("A & B");
        a = project.AddTopic("Alpha", "").ID();
        a1 = project.AddTopic("Alpha one", a).ID();
        a2 = project.AddTopic("Alpha <two>", a).ID();
        hidden = project.AddTopic("Hidden", "").ID();
        project.GetTopic(hidden).SetExcludePdf(true);
        hiddenChild = project.AddTopic("Hidden child", hidden).ID();
        b = project.AddTopic("Beta", "").ID();
        std::string parent = b;
        // The assignment moves parent down one level each step, which builds a chain rather than
        // six siblings.
        for (int i = 1; i <= 6; ++i)
            chain.push_back(parent = project.AddTopic("Level " + std::to_string(i), parent).ID());

        // One link has spaces around "=" and one uses single quotes; the expected section shows
        // each rewritten as href="#...".
        Body(a,
             "<p>Hello {var:Product}</p>\n<img src=\"assets/images/a.png\">"
             "<a href=\"doc:" +
                 a1 + "\">one</a><a href='doc:" + hidden +
                 "'>hidden</a>"
                 "<a href = \"doc:" +
                 kUnknown + "\">unknown</a><a href=\"doc:" + Lower(a1) + "\">lower</a>");
        Body(a1, "<p>First</p>");
        Body(a2, "<h2>Second</h2>");
        Body(hidden, "<p>secret</p>");
        Body(hiddenChild, "<p>secret child</p>");
        Body(b, "<p style=\"background-color:#ffffff\">x &amp; y</p>");
        // The value contains angle brackets, so {var:Product} is expected to expand to
        // "Tome&lt;wise&gt;".
        twtest::WriteBytes(
            project.RootPath() + "meta/reusable_content.json",
            "{\"variables\":[{\"name\":\"Product\",\"value\":\"Tome<wise>\"}],\"snippets\":[],"
            "\"conditions\":[]}");
        // Alpha's heading becomes "Setup & install": the tags are stripped, the entity is decoded
        // and the trailing &#160; is dropped. The heading is then escaped again wherever it is
        // printed.
        twtest::WriteBytes(HeaderHtmlPath(project.RootPath(), a),
                           "<p><b>Setup &amp; install</b>&#160;</p>");
        // A header without text gives way to the title.
        twtest::WriteBytes(HeaderHtmlPath(project.RootPath(), a2), "<p><br></p>");
        SaveProjectToFolder(project);
    }
    void Body(const std::string& id, const std::string& html) {
        twtest::WriteBytes(project.GetTopic(id).HtmlPath(), html);
    }
};

// The builder writes CRLF line ends around the heading and section tags, while a topic body keeps
// its own line ends, such as the "\n" in Alpha's body.
std::string Section(const std::string& id, const std::string& tag, const std::string& heading,
                    const std::string& body) {
    return "<section id=\"" + id + "\">\r\n<" + tag + ">" + heading + "</" + tag + ">\r\n" + body +
           "\r\n</section>\r\n";
}

}  // namespace

TEST(PdfManual, WholeManualInTreeOrder) {
    PdfFixture f;
    // Page size and margin rules come first, then ManualPrintCssLines joined with CRLF, all inside
    // one <style> element.
    std::string expected =
        "<!doctype html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>A &amp; "
        "B</title>\r\n"
        "<link rel=\"stylesheet\" href=\"style.css\">\r\n<style>\r\n@page {\r\n  size: auto;\r\n"
        "  margin: 20mm 0mm;\r\n}\r\nhtml, body { margin: 0mm 10mm; }\r\n" +
        JoinCrLf(ManualPrintCssLines()) + "</style>\r\n</head>\r\n<body>\r\n";
    // The contents page: one link per section in the same order, indented by depth (at most six
    // steps), headings as printed.
    auto entry = [](int level, const std::string& id, const std::string& heading) {
        return "<div class=\"tw-toc-" + std::to_string(level) + "\"><a href=\"#" + id +
               "\"><span>" + heading + "</span></a></div>\r\n";
    };
    expected += "<nav class=\"tw-contents\">\r\n<p class=\"tw-contents-title\">A &amp; B</p>\r\n";
    // Alpha uses its header text. Alpha <two> has an empty header, so its title is used, escaped
    // as HTML.
    expected += entry(1, f.a, "Setup &amp; install") + entry(2, f.a1, "Alpha one") +
                entry(2, f.a2, "Alpha &lt;two&gt;") + entry(1, f.b, "Beta");
    // The contents level is depth plus one, capped at six: chain[0] gets 2, chain[4] gets 6 and
    // chain[5] gets min(7, 6) = 6.
    for (size_t i = 0; i < f.chain.size(); ++i)
        expected += entry(std::min<int>(static_cast<int>(i) + 2, 6), f.chain[i],
                          "Level " + std::to_string(i + 1));
    expected += "</nav>\r\n";
    // Tokens expanded, topic links turned into jumps (the excluded topic keeps its anchor name,
    // unknown and wrongly cased ids jump to the top), asset paths and backgrounds as written.
    expected +=
        Section(f.a, "h1", "Setup &amp; install",
                "<p>Hello Tome&lt;wise&gt;</p>\n<img src=\"assets/images/a.png\"><a href=\"#" +
                    f.a1 + "\">one</a><a href=\"#" + f.hidden +
                    "\">hidden</a><a href=\"#\">unknown</a><a href=\"#\">lower</a>");
    expected += Section(f.a1, "h2", "Alpha one", "<p>First</p>");
    expected += Section(f.a2, "h2", "Alpha &lt;two&gt;", "<h2>Second</h2>");
    expected += Section(f.b, "h1", "Beta", "<p style=\"background-color:#ffffff\">x &amp; y</p>");
    // Depths 1 to 6 map to h2 to h6, with depth 6 capped at h6 again.
    const char* tags[] = {"h2", "h3", "h4", "h5", "h6", "h6"};
    for (size_t i = 0; i < f.chain.size(); ++i)
        expected += Section(f.chain[i], tags[i], "Level " + std::to_string(i + 1), "");
    expected += "</body>\r\n</html>\r\n";
    EXPECT_EQ(BuildManualHtml(f.project), expected);
}

// Without the contents page every section is still the target of a link (the printer writes
// destinations only for those), in a list that is not shown; the sections follow unchanged.
TEST(PdfManual, WithoutContentsPageTheSectionsAreStillLinked) {
    PdfFixture f;
    TPublishSession session(f.project);
    std::vector<TManualEntry> entries;
    // The {false} options leave out the contents page, as the asserts below show, and entries
    // receives the printed sections.
    const std::string manual = BuildManualHtml(session, {}, {false}, &entries);
    std::string links;
    for (const std::string& id : {f.a, f.a1, f.a2, f.b})
        links += "<a href=\"#" + id + "\"></a>\r\n";
    for (const std::string& id : f.chain) links += "<a href=\"#" + id + "\"></a>\r\n";
    // The hidden anchor list comes right after <body>, in section order, before the first section.
    EXPECT_NE(manual.find("<body>\r\n<nav class=\"tw-anchors\" style=\"display:none\">\r\n" +
                          links + "</nav>\r\n<section id=\"" + f.a + "\">"),
              std::string::npos)
        << manual;
    EXPECT_EQ(manual.find("tw-contents\""), std::string::npos);
    // From the first <section> on, the output equals the manual built with a contents page.
    EXPECT_EQ(manual.substr(manual.find("<section")),
              BuildManualHtml(f.project).substr(BuildManualHtml(f.project).find("<section")));

    // What the finisher gets: the sections in order, with their printed headings and depths.
    ASSERT_EQ(entries.size(), 4 + f.chain.size());
    // Entry headings are plain text, not escaped, and depth starts at 0 for roots. It is not
    // capped: chain[5] has depth 6 even though its tag and contents level are capped.
    const std::tuple<std::string, std::string, int> expected[] = {
        {f.a, "Setup & install", 0}, {f.a1, "Alpha one", 1},
        {f.a2, "Alpha <two>", 1},    {f.b, "Beta", 0},
        {f.chain[0], "Level 1", 1},  {f.chain[5], "Level 6", 6}};
    for (const auto& [id, heading, depth] : expected) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const TManualEntry& e) { return e.id == id; });
        ASSERT_NE(it, entries.end()) << heading;
        EXPECT_EQ(it->heading, heading);
        EXPECT_EQ(it->depth, depth) << heading;
    }
    EXPECT_EQ(entries[3].id, f.b);
    EXPECT_EQ(entries.back().id, f.chain.back());
}

TEST(PdfManual, DamagedTreesEndAndUnsafeIdsStayInTheirAttribute) {
    PdfFixture f;
    // A cycle (Beta under its own descendant), a repeated root and an id that is not a topic.
    f.project.GetTopic(f.chain.back()).Children().push_back(f.b);
    f.project.RootTopicIDs().push_back(f.a);
    f.project.RootTopicIDs().push_back(kUnknown);
    std::string manual = BuildManualHtml(f.project);
    auto count = [&](const std::string& needle) {
        size_t n = 0;
        for (size_t at = manual.find(needle); at != std::string::npos;
             at = manual.find(needle, at + 1))
            ++n;
        return n;
    };
    // Each topic is written once, despite the cycle and the second root entry for Alpha, and the
    // root id that is not a topic produces nothing at all.
    EXPECT_EQ(count("<section id=\"" + f.b + "\">"), 1u);
    EXPECT_EQ(count("<section id=\"" + f.a + "\">"), 1u);
    EXPECT_EQ(count(kUnknown), 0u);

    TDocProject odd;
    odd.SetRootPath(f.dir.path() + "/Q/");
    // InsertLoadedTopic takes ownership of the topic. Its id holds a quote and angle brackets,
    // which must come out escaped in both id and href.
    std::unique_ptr<TTopic> topic = std::make_unique<TTopic>();
    topic->SetID("x\"><b>1");
    topic->SetTitle("T");
    odd.InsertLoadedTopic(std::move(topic));
    odd.RootTopicIDs().push_back("x\"><b>1");
    EXPECT_NE(BuildManualHtml(odd).find("<section id=\"x&quot;&gt;&lt;b&gt;1\">\r\n<h1>T</h1>"),
              std::string::npos);
    EXPECT_NE(BuildManualHtml(odd).find("<a href=\"#x&quot;&gt;&lt;b&gt;1\"><span>T</span></a>"),
              std::string::npos);
}

TEST(PdfManual, HeadingTagPerDepth) {
    // Depth 0 gives h1, and every depth of 5 or more gives h6.
    const std::pair<int, const char*> cases[] = {{0, "h1"}, {1, "h2"}, {4, "h5"},
                                                 {5, "h6"}, {6, "h6"}, {40, "h6"}};
    for (const auto& [depth, tag] : cases) EXPECT_EQ(HeadingTagForDepth(depth), tag) << depth;
}

TEST(PdfManual, HeaderPlainText) {
    const std::pair<const char*, const char*> cases[] = {
        {"<p><b>Setup &amp; install</b>&#160;</p>", "Setup & install"},
        {"<p>\n  Caf\xC3\xA9 &#x41;&#66; &quot;q&quot; &apos;s&apos; &lt;b&gt;</p>",
         "Caf\xC3\xA9 AB \"q\" 's' <b>"},
        // Decoded once only; unknown named entities stay; the editor's &nbsp; is a space.
        {"&amp;lt; &eacute; &#0; &#xD800;", "&lt; &eacute; &#0; &#xD800;"},
        {"<span>a&nbsp;b</span>&nbsp;", "a b"},
        {"<p><br></p>\r\n<div style=\"x\"></div>", ""},
    };
    for (const auto& [html, text] : cases) EXPECT_EQ(HeaderPlainText(html), text) << html;
}

TEST(PdfManual, HeadingComesFromOwnThenDefaultHeaderThenTitle) {
    PdfFixture f;
    const std::string root = f.project.RootPath();
    EXPECT_EQ(PdfHeadingText(f.project, f.a, "Alpha"), "Setup & install");
    EXPECT_EQ(PdfHeadingText(f.project, f.a1, "Alpha one"), "Alpha one");
    // The default header applies to a1, which has no header of its own; Alpha keeps its own
    // header.
    twtest::WriteBytes(HeaderHtmlPath(root, "default"), "<div><b>Guide</b></div>");
    EXPECT_EQ(PdfHeadingText(f.project, f.a1, "Alpha one"), "Guide");
    EXPECT_EQ(PdfHeadingText(f.project, f.a, "Alpha"), "Setup & install");
    // A topic's own header without text is not replaced by the default one: the title is used.
    EXPECT_EQ(PdfHeadingText(f.project, f.a2, "Alpha <two>"), "Alpha <two>");
    // Backgrounds play no part.
    twtest::WriteBytes(HeaderBackgroundPath(root, f.a1), "#123456");
    // A background file for a1 leaves its heading unchanged.
    EXPECT_EQ(PdfHeadingText(f.project, f.a1, "Alpha one"), "Guide");
}

TEST(PdfManual, LinkTargets) {
    PdfFixture f;
    // A link target is "#id" for every known topic, including excluded ones, and "#" for an
    // unknown id, a wrongly cased id or an empty one.
    EXPECT_EQ(PdfLinkTarget(f.project, f.a1), "#" + f.a1);
    EXPECT_EQ(PdfLinkTarget(f.project, f.hidden), "#" + f.hidden);
    EXPECT_EQ(PdfLinkTarget(f.project, f.hiddenChild), "#" + f.hiddenChild);
    EXPECT_EQ(PdfLinkTarget(f.project, kUnknown), "#");
    EXPECT_EQ(PdfLinkTarget(f.project, Lower(f.a1)), "#");
    EXPECT_EQ(PdfLinkTarget(f.project, ""), "#");
}

TEST(PdfManual, StyleSheet) {
    PdfFixture f;
    TProjectSettings settings;
    settings.LinkStyle = "dotted";
    const std::string css = BuildSettingsCss(&settings, TCssFlavour::Standard);
    const std::string profile = f.project.RootPath() + "styles/default.css";
    // With no profile file, a built-in body rule and a p margin rule come first, followed by the
    // settings CSS.
    EXPECT_EQ(
        PdfStyleSheet(f.project, settings),
        "body{font-family:Segoe UI,Arial;line-height:1.5;margin:0;}\r\np { margin: 0; }" + css);
    twtest::WriteBytes(profile, "p { margin-bottom: 4px; }");
    // A profile file replaces the built-in text. The expected strings show the p margin rule
    // appended after the other two profiles, but not after this one.
    EXPECT_EQ(PdfStyleSheet(f.project, settings), "p { margin-bottom: 4px; }" + css);
    twtest::WriteBytes(profile, "\xEF\xBB\xBFp{margin:0}");
    EXPECT_EQ(PdfStyleSheet(f.project, settings), "p{margin:0}\r\np { margin: 0; }" + css);
    // Selecting "print" reads styles/print.css instead of default.css.
    f.project.SetStyleProfile("print");
    twtest::WriteBytes(f.project.RootPath() + "styles/print.css", "body{}");
    EXPECT_EQ(PdfStyleSheet(f.project, settings), "body{}\r\np { margin: 0; }" + css);
}

TEST(PdfPrinting, PrinterFailuresAreErrors) {
    twtest::TempDir dir;
    const std::string manual = dir / "manual.html", pdf = dir / "manual.pdf";
    twtest::WriteBytes(manual, "<p>x</p>");
    auto messageOf = [&](const std::string& printer) {
        try {
            PrintToPdf(manual, pdf, printer);
        } catch (const TError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // rfind(..., 0) == 0 checks only the prefix; the system's reason for the failed start follows
    // it.
    EXPECT_EQ(messageOf(dir / "no-such-printer")
                  .rfind("Cannot start the PDF printer \"" + dir / "no-such-printer" + "\": ", 0),
              0u);
    // A program that fails, and one that fails with a message on its last line.
    EXPECT_EQ(messageOf("/bin/false"), "The PDF printer ended with exit status 1.");
    const std::string script = dir / "printer";
    twtest::WriteBytes(
        script, "#!/bin/sh\necho starting\necho 'cannot print: disk full' >&2\necho\nexit 7\n");
    ::chmod(script.c_str(), 0755);
    // The message carries the exit status and the script's error line. The "starting" line and the
    // blank line it writes to stdout do not appear.
    EXPECT_EQ(messageOf(script),
              "The PDF printer ended with exit status 7: cannot print: disk full");
    // A printer that ends well but leaves nothing behind.
    EXPECT_EQ(messageOf("/bin/true"), "no error");
    EXPECT_THROW(
        {
            try {
                WaitForPdf(pdf, 100);
            } catch (const TError& e) {
                EXPECT_STREQ(e.what(), "PDF file was not created in time");
                // Rethrowing lets EXPECT_THROW see the same TError after its message is checked.
                throw;
            }
        },
        TError);
    twtest::WriteBytes(pdf, "");
    // An empty file counts as not created.
    EXPECT_THROW(WaitForPdf(pdf, 100), TError);
    twtest::WriteBytes(pdf, "%PDF-1.4");
    // The result is the file's size: "%PDF-1.4" is eight bytes.
    EXPECT_EQ(WaitForPdf(pdf, 100), 8u);
}

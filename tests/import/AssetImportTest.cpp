/*
 * Tests for bringing an HTML page into a project: ImportHtmlFileAsTopicHtml returns the cleaned
 * topic markup, the title and the references it left out, and copies each file the page or its
 * style sheets reach into an assets subfolder chosen by extension. References are rewritten to the
 * copies with percent-encoded names, a name already taken gets a _2 suffix, and anything outside
 * the imported site folder or not found stays as written and is reported with a reason. The later
 * tests check the resolver and the small string helpers on their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "import/uAssetImport.h"
#include "import/uAssetTarget.h"
#include "import/uHtmlImport.h"
#include "model/uFileUtils.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

// The fixture site copied into a temporary folder (so a symbolic link can point out of it),
// beside an empty project folder.
struct TFixture {
    twtest::TempDir dir;
    std::string site = dir / "in/site";
    std::string project = dir / "project";

    TFixture() {
        fs::copy(twtest::SourceDir() + "/tests/import/fixture", dir / "in",
                 fs::copy_options::recursive);
        // The link lies inside site/img, but its relative target resolves to the in folder beside
        // site, so following it would leave the imported tree.
        fs::create_symlink("../../outside.png", site + "/img/link-out.png");
        fs::create_directories(project);
    }
};

// Relative paths with forward slashes, regular files only; the set makes the comparison
// independent of walk order.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).generic_string());
    return files;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(AssetImport, FixturePageComesInWithItsFilesOnly) {
    TFixture f;
    THtmlImportResult result = ImportHtmlFileAsTopicHtml(f.project, f.site + "/page.html");
    const std::string& html = result.html;
    EXPECT_EQ(result.title, "Fixture & page");

    // Head style sheets come first as link lines ending in CRLF, in page order with remote ones
    // kept, then the style block with flex display turned into block while "flexible" is left,
    // then the body as a div.
    EXPECT_TRUE(
        html.starts_with("<link rel=\"stylesheet\" href=\"assets/css/site.css\">\r\n"
                         "<link rel=\"stylesheet\" href=\"assets/css/style.css\">\r\n"
                         "<link rel=\"stylesheet\" href=\"https://cdn.example.com/x.css\">\r\n"
                         "<style>.box { display: block; } .f { display:flexible; }</style>\r\n"
                         "<div class=\"page\"><div><h1>Fixture</h1></div>"))
        << html;
    EXPECT_TRUE(html.ends_with("</div>")) << html;
    // Each file copied once, every reference pointing at its copy, names percent-encoded.
    const char* expectedParts[] = {
        "<img src=\"assets/images/logo.png\" alt=\"logo\"> and again <img "
        "src=\"assets/images/logo.png\">",
        "<img src=\"assets/images/pic.png\">",
        "srcset=\"assets/images/logo.png 1x, assets/images/big%2Cone.png 2x\" "
        "src=\"assets/images/a%20b.png\"",
        "<video poster=\"assets/images/pic.png\" src=\"media/v.mp4\">",
        "<img src=\"https://example.com/remote.png\">",
        "<img src=\"../outside.png\">",
        "<img src=\"/etc/passwd\">",
        "<img src=\"file:///etc/passwd\">",
        "<img src=\"img/link-out.png\">",
        "<img src=\"img/missing.png\">",
        "<img src=\"assets/images/100%25.png\">",
        "<a href=\"other.html#part\">other</a>",
    };
    for (const char* part : expectedParts)
        EXPECT_TRUE(Contains(html, part)) << part << "\n" << html;
    EXPECT_FALSE(Contains(html, "<object")) << html;  // plug-ins go before their files are followed
    EXPECT_FALSE(Contains(html, "onload")) << html;
    EXPECT_FALSE(Contains(html, "script")) << html;

    // Only referenced files arrive, and on disk they keep their plain names: "a b.png" and
    // "100%.png" here, against a%20b.png and 100%25.png in the markup.
    EXPECT_EQ(FilesBelow(f.project),
              (std::set<std::string>{
                  "assets/css/base.css", "assets/css/bg.png", "assets/css/f.woff2",
                  "assets/css/site.css", "assets/css/style.css", "assets/css/style_2.css",
                  "assets/images/100%.png", "assets/images/a b.png", "assets/images/big,one.png",
                  "assets/images/logo.png", "assets/images/pic.png"}));
    EXPECT_EQ(twtest::ReadBytes(f.project + "/assets/images/logo.png"), "PNG-logo");

    // Style sheets: the @import chain (with its cycle) and url() files next to them.
    EXPECT_EQ(twtest::ReadBytes(f.project + "/assets/css/site.css"),
              "\xEF\xBB\xBF@import url(\"base.css\") screen;\n"
              "body { background:url(\"bg.png\"); }\n"
              "@font-face { font-family: F; src: url(\"f.woff2\") format(\"woff2\"), "
              "url(\"f.woff2\"); }\n"
              ".x { background: url(\"data:image/png;base64,AAAA\"); }\n"
              ".out { background: url(\"../../outside.png\"); }\n");
    // site.css and base.css import each other; each is copied once and the cycle ends, with every
    // copy written behind a UTF-8 byte-order mark.
    EXPECT_EQ(twtest::ReadBytes(f.project + "/assets/css/base.css"),
              "\xEF\xBB\xBF@import url(\"site.css\");\np { display: block; }\n");
    // The @import in style.css points at style_2.css, the name the sheet it imports received in
    // the project.
    EXPECT_EQ(twtest::ReadBytes(f.project + "/assets/css/style.css"),
              "\xEF\xBB\xBF@import url(\"style_2.css\");\n");
    EXPECT_EQ(twtest::ReadBytes(f.project + "/assets/css/style_2.css"),
              "\xEF\xBB\xBFh1 { color: red; }\n");

    std::vector<std::pair<std::string, std::string>> leftOut;
    for (const TLeftOutReference& r : result.leftOut) leftOut.emplace_back(r.reference, r.reason);
    // /etc/passwd counts as missing rather than outside because a leading slash resolves to the
    // site root; the file URL and the symbolic link count as outside.
    EXPECT_EQ(leftOut, (std::vector<std::pair<std::string, std::string>>{
                           {"../../outside.png", "outside the imported folder"},
                           {"../outside.png", "outside the imported folder"},
                           {"/etc/passwd", "file not found"},
                           {"file:///etc/passwd", "outside the imported folder"},
                           {"img/link-out.png", "outside the imported folder"},
                           {"img/missing.png", "file not found"},
                       }));
}

// A name already taken in the project gets _2, and the file already there keeps its bytes.
TEST(AssetImport, ExistingNamesAreNeverOverwritten) {
    TFixture f;
    twtest::WriteBytes(f.project + "/assets/images/logo.png", "mine");
    twtest::WriteBytes(f.project + "/assets/css/site.css", "mine");
    THtmlImportResult result = ImportHtmlFileAsTopicHtml(f.project, f.site + "/page.html");
    EXPECT_TRUE(Contains(result.html, "<img src=\"assets/images/logo_2.png\" alt=\"logo\">"))
        << result.html;
    EXPECT_TRUE(Contains(result.html, "href=\"assets/css/site_2.css\"")) << result.html;
    EXPECT_EQ(twtest::ReadBytes(f.project + "/assets/images/logo.png"), "mine");
    EXPECT_EQ(twtest::ReadBytes(f.project + "/assets/css/site.css"), "mine");
    // The imported base.css refers to the sheet under the name it really got.
    EXPECT_TRUE(Contains(twtest::ReadBytes(f.project + "/assets/css/base.css"),
                         "@import url(\"site_2.css\")"));
}

TEST(AssetImport, ReferencesResolveOnlyInsideTheImportedTree) {
    twtest::TempDir dir;
    // Relative references resolve against the page folder set next, a leading slash against the
    // site root.
    TAssetImporter importer(dir / "project", dir / "site");
    importer.SetPageFolder(dir / "site/sub");
    const std::string site = ExpandFileName(dir / "site");
    struct TResolveCase {
        const char* reference;
        std::string expected;
    } cases[] = {
        {"img/a%20b.png?v=3#top", site + "/sub/img/a b.png"},
        {"/img/a.png", site + "/img/a.png"},
        {"//img/a.png", site + "/img/a.png"},  // not IsNonFileUrl's concern here: still inside
        {"..\\up.png", site + "/up.png"},
        {"c++.png", site + "/sub/c++.png"},
        {"file:///etc/passwd", "/etc/passwd"},
        {"file://server/share/a.png", "file://server/share/a.png"},
        {"", ""},
        {"#only", ""},
    };
    // Query and fragment are dropped before percent-decoding, a backslash counts as a separator
    // and a plus stays a plus; a file URL without host becomes its path, to be judged later, one
    // with a host comes back unchanged, and an empty or fragment-only reference gives an empty
    // result.
    for (const TResolveCase& c : cases)
        EXPECT_EQ(importer.ResolvePageReference(c.reference), c.expected) << c.reference;

    // A sibling folder whose name starts with the tree's name is outside it.
    twtest::WriteBytes(dir / "site2/x.png", "x");
    // site2 shares its first characters with site, so a plain prefix test would let it in;
    // AdmitFile returns an empty reference and records one left-out entry.
    EXPECT_EQ(
        importer.AdmitFile("../../site2/x.png", importer.ResolvePageReference("../../site2/x.png")),
        "");
    ASSERT_EQ(importer.LeftOut().size(), 1u);
    EXPECT_EQ(importer.LeftOut()[0].reason, "outside the imported folder");
}

TEST(AssetImport, SmallRules) {
    // Schemes match without case and blank text counts as no file; http.png has no colon, so it is
    // a file.
    for (const char* r : {"http://x", "HTTPS://x", "data:x", "mailto:a", "doc:ABC", "//cdn/x", "#a",
                          "javascript:x", "tel:1", "cid:x", "  ", ""})
        EXPECT_TRUE(IsNonFileUrl(r)) << r;
    for (const char* r : {"a.png", "/a.png", "file:///a.png", "http.png"})
        EXPECT_FALSE(IsNonFileUrl(r)) << r;
    // Rel is read as whitespace-separated words compared without case, so "stylesheets" is no
    // match.
    EXPECT_TRUE(IsStylesheetRel("alternate\tStyleSheet"));
    EXPECT_FALSE(IsStylesheetRel("icon"));
    EXPECT_FALSE(IsStylesheetRel("stylesheets"));
    // Spaces are trimmed and the text is cut at the first ? or #, whichever comes first.
    EXPECT_EQ(StripUrlQueryAndFragment(" a.png?x#y "), "a.png");
    EXPECT_EQ(StripUrlQueryAndFragment("a.png#y?x"), "a.png");
    EXPECT_EQ(CssUrlEscape("a\\b\"c"), "a/b\\\"c");
    // Only flex and grid values change, spaces around the colon allowed; "flexible" merely starts
    // with flex.
    EXPECT_EQ(ReplaceFlexAndGridDisplay("display:inline-flex;display : grid;display:flexible"),
              "display: block;display: block;display:flexible");
    // Space, #, ?, %, comma and parentheses are encoded; non-ASCII letters pass unchanged.
    EXPECT_EQ(EncodeReferenceName("a b#c?d%e,f(g).png"), "a%20b%23c%3Fd%25e%2Cf%28g%29.png");
    EXPECT_EQ(EncodeReferenceName("Größe.png"), "Größe.png");
    // Malformed escapes and a lone percent are kept as they are, and + is no space.
    EXPECT_EQ(PercentDecodeReference("a%20b%2x%%+c%41"), "a b%2x%%+cA");
}

TEST(AssetImport, AssetTargetsByExtensionAndFreeNames) {
    twtest::TempDir dir;
    std::set<std::string> chosen;
    struct TTargetCase {
        const char* source;
        const char* reference;
    } cases[] = {
        {"/x/Logo.PNG", "assets/images/Logo.PNG"},
        {"/y/Logo.PNG", "assets/images/Logo_2.PNG"},
        {"/x/f.woff2", "assets/fonts/f.woff2"},
        {"/x/v.webm", "assets/media/v.webm"},
        {"/x/s.css", "assets/css/s.css"},
        {"/x/README", "assets/files/README"},
        {"/x/my file.pdf", "assets/files/my%20file.pdf"},
    };
    for (const TTargetCase& c : cases) {
        // chosen carries the names given so far, so the second Logo.PNG gets _2 although nothing
        // was written; the extension picks the folder and keeps its case, and a name without
        // extension goes to files.
        TAssetTarget target = MakeAssetTargetByExtension(dir.path(), c.source, &chosen);
        EXPECT_TRUE(target.ok);
        EXPECT_EQ(target.reference, c.reference) << c.source;
    }
    EXPECT_FALSE(MakeAssetTargetByExtension("", "/x/a.png").ok);
    // Target folders are created while targets are made, as media shows.
    EXPECT_TRUE(DirectoryExists(dir / "assets/media"));
}

TEST(AssetImport, PageWithOnlyAStyleBlockStillInserts) {
    twtest::TempDir dir;
    twtest::WriteBytes(dir / "p.html",
                       "<html><head><style>p{}</style></head><body>  </body></html>");
    twtest::WriteBytes(dir / "blank.html", "<html><body> \n </body></html>");
    // A page whose body is blank still yields its style block; a blank page without style yields
    // nothing, and a missing file throws.
    EXPECT_EQ(ImportHtmlFileAsTopicHtml(dir / "project", dir / "p.html").html,
              "<style>p{}</style>\r\n");
    EXPECT_EQ(ImportHtmlFileAsTopicHtml(dir / "project", dir / "blank.html").html, "");
    EXPECT_THROW(ImportHtmlFileAsTopicHtml(dir / "project", dir / "none.html"), std::exception);
}

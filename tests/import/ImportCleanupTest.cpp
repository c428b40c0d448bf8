#include <gtest/gtest.h>

#include "TestSupport.h"
#include "import/uImportCleanup.h"

using namespace tw;

namespace {

struct TCase {
    const char* input;
    const char* expected;
};

}  // namespace

TEST(ImportCleanup, FullPageBecomesItsBody) {
    const std::string page =
        "<!DOCTYPE html><html><head><title>T</title><meta charset=\"utf-8\">"
        "<script>alert(1)</script><style>p{}</style></head><BODY class=\"x\">Hello</BODY></html>";
    EXPECT_EQ(CleanImportedHtml(page), "Hello");
    EXPECT_EQ(BuildBodyWrapper(page), "<div class=\"x\">");
}

TEST(ImportCleanup, CleanupTable) {
    const TCase cases[] = {
        // A fragment: html and head go, the rest stays.
        {"<html><head><title>t</title><link rel=x></head><p>a</p></html>", "<p>a</p>"},
        // No closing body tag: everything after the start tag.
        {"<body>\n  tail <b>x</b>", "tail <b>x</b>"},
        // Style, link and meta inside the body go; comments stay.
        {"<body><style>a{}</style><!-- c --><p>x</p><meta name=a><link href=b></body>",
         "<!-- c --><p>x</p>"},
        {"<body>   \n </body>", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(CleanImportedHtml(c.input), c.expected) << c.input;
}

TEST(ImportCleanup, BodyWrapperKeepsOnlyItsFourAttributesEscapedOnce) {
    const TCase cases[] = {
        {"<body style=\"font-family:&quot;Segoe UI&quot;\">",
         "<div style=\"font-family:&quot;Segoe UI&quot;\">"},
        {"<body id=a onload=\"x()\">", ""},
        {"<body dir=rtl lang='he' class=\"a&amp;b\">",
         "<div class=\"a&amp;b\" lang=\"he\" dir=\"rtl\">"},
        {"<p>no body</p>", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(BuildBodyWrapper(c.input), c.expected) << c.input;
}

TEST(ImportCleanup, Html5ElementsMapped) {
    const TCase cases[] = {
        {"<section id=\"a\"><time datetime=\"2020\">x</time></section>",
         "<div id=\"a\"><span datetime=\"2020\">x</span></div>"},
        {"<picture><source srcset=\"a.webp\"><img src=\"a.png\"></picture>",
         "<source srcset=\"a.webp\"><img src=\"a.png\">"},
        {"<p>a</p><template><b>hidden</b></template>", "<p>a</p>"},
        {"<NAV><mark>m</mark></NAV>", "<div><span>m</span></div>"},
    };
    for (const TCase& c : cases) EXPECT_EQ(MapHtml5Elements(c.input), c.expected) << c.input;
}

TEST(ImportCleanup, NothingActiveSurvives) {
    const TCase cases[] = {
        {"<p onclick=\"x()\">a</p>", "<p>a</p>"},
        {"<img src=a.png onerror=alert(1) alt=b>", "<img src=a.png alt=b>"},
        {"<img/onerror=alert(1) src=x>", "<img src=x>"},
        {"<svg onload=alert(1)>", "<svg>"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" JaVa&#x09;Script:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"&#106;avascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"&#106avascript&colon;alert(1)\">x</a>", "<a>x</a>"},
        {"<a href='vbscript:msgbox'>x</a>", "<a>x</a>"},
        {"<a xlink:href=javascript:alert(1)>x</a>", "<a>x</a>"},
        {"<form action=\"/x\"><button formaction=\"javascript:x\">b</button></form>",
         "<button>b</button>"},
        {"<iframe src=\"evil.html\">fallback</iframe>after", "after"},
        {"<object data=\"x.swf\"><embed src=\"x.swf\"></object>after", "after"},
        {"<embed src=\"x.swf\">after", "after"},
        {"<base href=\"http://evil/\"><p>x</p>", "<p>x</p>"},
        {"<meta http-equiv=\"refresh\" content=\"0;url=http://evil\"><p>x</p>", "<p>x</p>"},
        {"<p>a</p><script src=\"x.js\">", "<p>a</p>"},
        {"<p>a</p><script", "<p>a</p>"},
        {"<scr<script>x</script>ipt>alert(1)</script>", "alert(1)"},  // only text is left
        {"<a onclick=\"x()\"href=y>x</a>", "<a href=y>x</a>"},
        {"<svg><animate attributeName=href values=\"#;javascript:alert(1)\"/></svg>",
         "<svg><animate attributeName=href /></svg>"},
        // A value that only looks like the start of an attribute inside a quoted value.
        {"<img alt=\"x onerror=alert(1)\">", "<img alt=\"x onerror=alert(1)\">"},
        // A comment hides no tag from the browser's reading, and neither from ours.
        {"<!--<img src=\"--><img src=x onerror=alert(1)//\">", "<!--<img src=\"--><img src=x>"},
        // Raw text ends at its end tag even inside what looks like an attribute.
        {"<textarea><img alt=\"</textarea><img src=x onerror=alert(1)>\">",
         "<textarea></textarea><img src=x>\">"},
        {"<style><!--</style><img src=x onerror=alert(1)>-->", "<style><!--</style><img src=x>-->"},
        // In SVG, title and style hold markup: an image there breaks out into the page.
        {"<svg><title><img src=x onerror=alert(1)></title></svg>",
         "<svg><title><img src=x></title></svg>"},
        {"<svg><style><img src=x onerror=alert(1)></style></svg>",
         "<svg><style><img src=x></style></svg>"},
        // An unterminated tag at the end is dropped, as a browser drops it.
        {"<p>a</p><img src=x onerror=\"alert(1)", "<p>a</p>"},
        // Harmless look-alikes stay.
        {"<a href=\"javascript-guide.html\" title=\"online help\">x</a>",
         "<a href=\"javascript-guide.html\" title=\"online help\">x</a>"},
        {"<p>if a<b and c>d</p>", "<p>if a<b and c>d</p>"},
    };
    for (const TCase& c : cases) EXPECT_EQ(RemoveActiveContent(c.input), c.expected) << c.input;
}

TEST(ImportCleanup, DeeplyNestedHalvesOfTagsSettle) {
    std::string html;
    for (int i = 0; i < 40; ++i) html = "<scr<script></script>" + html + "ipt>";
    html += "alert(1)</script>";
    const std::string cleaned = RemoveActiveContent(html);
    EXPECT_EQ(cleaned.find("<script"), std::string::npos) << cleaned;
    EXPECT_EQ(RemoveActiveContent(cleaned), cleaned);  // nothing left to remove
    // Thousands of nested raw-text elements are no problem either.
    std::string styles;
    for (int i = 0; i < 100000; ++i) styles += "<style>";
    EXPECT_EQ(RemoveActiveContent(styles).size(), styles.size());
}

TEST(ImportCleanup, ReadTagAttributeForms) {
    EXPECT_EQ(ReadTagAttribute("<a href=\"x y\">", "href"), "x y");
    EXPECT_EQ(ReadTagAttribute("<a href='x'>", "HREF"), "x");
    EXPECT_EQ(ReadTagAttribute("<a href=x>", "href"), "x");
    EXPECT_EQ(ReadTagAttribute("<a href=\"a&amp;b\">", "href"), "a&b");
    EXPECT_EQ(ReadTagAttribute("<a data-class=\"d\" class=\"c\">", "class"),
              "d");  // as the pattern reads it
    EXPECT_EQ(ReadTagAttribute("<a>", "href"), "");
    EXPECT_EQ(HtmlAttrEscape("a&\"<>"), "a&amp;&quot;&lt;&gt;");
}

TEST(ImportCleanup, PageWithoutCharsetInWindows1252IsRead) {
    twtest::TempDir dir;
    // "Café – “quoted”" in Windows-1252: not UTF-8.
    twtest::WriteBytes(dir / "p.html", "<p>Caf\xE9 \x96 \x93quoted\x94</p>");
    EXPECT_EQ(ReadTextWithFallback(dir / "p.html"), "<p>Café – “quoted”</p>");
    twtest::WriteBytes(dir / "u.html", "\xEF\xBB\xBF<p>Café</p>");
    EXPECT_EQ(ReadTextWithFallback(dir / "u.html"), "<p>Café</p>");
}

/*
 * Checks the HTML helpers under publish: plain search text from HTML, doc: link rewriting through
 * a resolver, asset path rebasing and white background stripping for each output kind, the
 * settings stylesheet, text escaping, JSON value reading and folder tree copying. Most tests pass
 * a table of inputs and exact expected outputs through one function. The search text is also
 * compared with a slower reference built from separate regex replacements, both on fixed rows and
 * on random text. Several tests check that an input with nothing to change comes back in the same
 * buffer, and one runs the text functions on several threads to see that they agree.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <random>
#include <thread>

#include "TestSupport.h"
#include "model/uErrors.h"
#include "model/uJson.h"
#include "model/uRegex.h"
#include "model/uTextUtils.h"
#include "publish/uHtmlUtils.h"
#include "settings/uProjectSettings.h"

using namespace tw;

namespace {

const std::string kId = "0123456789abcdef0123456789ABCDEF";  // mixed case, as written in the link
// kUpper is an id the test resolver maps to a page name; kNoPage is the one id it maps to an empty
// string, which must turn the link into "#".
const std::string kUpper = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
const std::string kNoPage = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

// One row of a table test: the HTML handed in and the exact text expected back.
struct TRewriteCase {
    std::string input;
    std::string expected;
};

// The search text computed the slow way, one replacement after the other, to hold the
// one-pass implementation to the same result.
std::string SearchTextOneStepAtATime(const std::string& html) {
    // Drops each script or style element with its body, in any letter case and across line breaks;
    // the lazy body and the back-reference stop it at the first closing tag of the same name, so
    // in "<script>x</style>y</script>z" everything before "z" goes.
    static const TRegex scriptOrStyle(R"(<(script|style)[^>]*>.*?</\1>)",
                                      TRegex::Caseless | TRegex::DotAll);
    static const TRegex tag("<[^>]+>");
    static const TRegex space(R"(\s+)");
    // Whole elements go before single tags, or removing the tags alone would leave script and
    // style bodies in the text.
    std::string s = scriptOrStyle.ReplaceAll(html, " ");
    s = tag.ReplaceAll(s, " ");
    // Entities are decoded one pass each in this order, and text made by a pass is never seen by
    // an earlier one: "&amp;nbsp;x" gives "&nbsp;x" because &nbsp; was handled first, while
    // "&amp;lt;b" gives "<b" because &lt; comes after &amp;.
    for (auto [entity, text] : {std::pair<const char*, const char*>{"&nbsp;", " "},
                                {"&amp;", "&"},
                                {"&lt;", "<"},
                                {"&gt;", ">"},
                                {"&quot;", "\""},
                                {"&#39;", "'"}})
        s = TRegex(entity).ReplaceAll(s, [&](const TRegexMatch&) { return std::string(text); });
    // Space runs collapse only after the entities are decoded, so "x&nbsp;&NBSP; y" becomes "x",
    // three spaces, "y" and then "x y".
    return Trim(space.ReplaceAll(s, " "));
}

}  // namespace

TEST(HtmlUtils, SearchText) {
    // Only the six listed entities decode; &apos;, &eacute; and &#38; stay, as do a lone "&" and
    // "&amp" without its semicolon. "a<>b" keeps its brackets because a tag needs at least one
    // character inside, while "a < b > c" loses "< b >". "<scripts>" is only a tag, since
    // "</scripts>" is not "</script>".
    const TRewriteCase cases[] = {
        {"<p>A&nbsp;&amp;&nbsp;B</p><script>var x=1;</script><STYLE>p{}</STYLE>", "A & B"},
        {"&amp;lt;b&amp;gt;", "<b>"},
        {"&amp;amp;lt;", "&amp;lt;"},
        {"&amp;nbsp;x", "&nbsp;x"},
        {"&amp;&amp;lt;", "&<"},
        {"&LT;&Quot;&#39;&apos;&eacute;&#38;", "<\"'&apos;&eacute;&#38;"},
        {"a<script type=\"x\">\nif (a<b) {}\n</SCRIPT>b", "a b"},
        {"<script>x</style>y</script>z", "z"},
        {"<script <style>x</style>y", "<script y"},  // the unclosed script holds the style's start
        {"<style>p{}", "p{}"},                       // never closed: only the tag goes
        {"<scripts>x</scripts>y", "x y"},
        {"<!-- note -->a<br/>b", "a b"},
        {"a<>b", "a<>b"},
        {"a < b > c", "a c"},
        {"\t a \r\n\v\f b  ", "a b"},
        {"x&nbsp;&NBSP; y", "x y"},
        {"a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},  // a no-break space character is not white space here
        {"\x01 a \x02", "a"},
        {"<p>A</p><p>B</p>", "A B"},
        {"", ""},
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&", "&"},
        {"&amp", "&amp"},
    };
    // Every row must hold for both the library function and the reference, so a row checks the
    // reference too.
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlToSearchText(c.input), c.expected) << c.input;
        EXPECT_EQ(SearchTextOneStepAtATime(c.input), c.expected) << c.input;
    }
}

TEST(HtmlUtils, SearchTextMatchesTheStepByStepResultOnRandomText) {
    // Pieces chosen to meet at the edges that matter: entity names split from their ampersand,
    // mixed case, tag starts without an end, closing tags with odd spacing or case, and multi-byte
    // and control characters.
    const char* pieces[] = {
        "&",          "amp;",      "&amp;",      "lt;",      "&lt;",   "gt;",      "quot;",
        "#39;",       "nbsp;",     "&NBSP;",     "&AmP;",    "&Gt;",   " ",        "\t",
        "\r\n",       "\v",        "<",          ">",        "<p>",    "</p>",     "<script>",
        "</script>",  "<style a>", "<SCRIPT\n>", "<script ", "<style", "</style>", "<scripts>",
        "</Script >", "</STYLE>",  "x",          "\xC3\xA9", "\x01",   "\xC2\xA0"};
    // The fixed seed makes a failing string come back on every run; ASSERT stops at the first
    // mismatch and prints it.
    std::mt19937 random(20240601);
    // Each string joins between 0 and 24 pieces, so empty input is among the cases.
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1), length(0, 24);
    for (int i = 0; i < 3000; ++i) {
        std::string html;
        for (size_t n = length(random); n > 0; --n) html += pieces[piece(random)];
        ASSERT_EQ(HtmlToSearchText(html), SearchTextOneStepAtATime(html)) << html;
    }
}

TEST(HtmlUtils, LargeAndUnclosedScripts) {
    // The two-million-character body must still be dropped whole.
    std::string html = "a<script>" + std::string(2'000'000, 'x') + "</script>b";
    EXPECT_EQ(HtmlToSearchText(html), "a b");

    // Many elements that are never closed, before one that is.
    std::string unclosed;
    // No "<style>" here is ever closed, so the element rule matches none of them and only each tag
    // goes, leaving "s "; the final script element is removed and the space runs collapse, giving
    // 20,000 copies of "s " and then "end".
    for (int i = 0; i < 20'000; ++i) unclosed += "<style>s ";
    unclosed += "<script>x</script>end";
    std::string expected;
    for (int i = 0; i < 20'000; ++i) expected += "s ";
    EXPECT_EQ(HtmlToSearchText(unclosed), expected + "end");
}

TEST(HtmlUtils, RewriteDocLinks) {
    std::vector<std::string> asked;
    // The resolver records each id it is asked for and returns an empty name for kNoPage.
    TDocLinkResolver resolver = [&](const std::string& id) {
        asked.push_back(id);
        return id == kNoPage ? std::string() : "topic_" + id + ".html";
    };
    // A link is rewritten only in an a tag's href, with the attribute and the doc: prefix in any
    // case, spaces or line breaks around "=", a single or double quote, and exactly 32 hex digits;
    // the rewritten attribute is a lower-case href in double quotes. Unquoted values, 31 or 33
    // digits, a non-hex digit, src attributes and doc: inside another URL are left as they are.
    const TRewriteCase cases[] = {
        {"<a href = 'doc:" + kId + "'>x</a>", "<a href=\"topic_" + kId + ".html\">x</a>"},
        {"<a HREF=\"DOC:" + kUpper + "\" title=\"t\">",
         "<a href=\"topic_" + kUpper + ".html\" title=\"t\">"},
        {"<a href\n=\t\"doc:" + kUpper + "'>",
         "<a href=\"topic_" + kUpper + ".html\">"},  // quotes need not pair
        {"<a href=\"doc:" + kNoPage + "\">", "<a href=\"#\">"},
        {"<a href=\"doc:" + kUpper + "\">1</a> and <a href=\"doc:" + kUpper + "\">2</a>.",
         "<a href=\"topic_" + kUpper + ".html\">1</a> and <a href=\"topic_" + kUpper +
             ".html\">2</a>."},
        {"<a href=\"doc:" + kUpper.substr(1) + "\">",
         "<a href=\"doc:" + kUpper.substr(1) + "\">"},                             // 31 digits
        {"<a href=\"doc:" + kUpper + "A\">", "<a href=\"doc:" + kUpper + "A\">"},  // 33 digits
        {"<a href=\"doc:G" + kUpper.substr(1) + "\">",
         "<a href=\"doc:G" + kUpper.substr(1) + "\">"},
        {"<a href=doc:" + kUpper + ">", "<a href=doc:" + kUpper + ">"},  // unquoted
        {"<img src=\"doc:" + kUpper + "\">", "<img src=\"doc:" + kUpper + "\">"},
        {"<a href=\"https://example.com/doc:" + kUpper + "\">",
         "<a href=\"https://example.com/doc:" + kUpper + "\">"},
        {"no links at all", "no links at all"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RewriteDocLinks(c.input, resolver), c.expected) << c.input;
    EXPECT_EQ(asked.front(), kId);  // exactly as written, mixed case kept

    // Without a resolver the doc link becomes "#".
    EXPECT_EQ(RewriteDocLinks("<a href='doc:" + kUpper + "'>x</a>", nullptr),
              "<a href=\"#\">x</a>");

    // Without links the text comes back as it was handed in, not copied.
    std::string long_html(10'000, 'x');
    // The string is long enough to live on the heap, so an equal data pointer shows the buffer was
    // passed through rather than rebuilt.
    const char* data = long_html.data();
    std::string same = RewriteDocLinks(std::move(long_html), resolver);
    EXPECT_EQ(same.data(), data);
}

TEST(HtmlUtils, ExtractDocLinkIds) {
    // Ids come back in document order, duplicates kept and letters as written; the fourth link has
    // only 30 digits and is not an id.
    std::string html = "<a href=\"doc:" + kUpper + "\">a</a><a href = 'doc:" + kId + "'>b</a>" +
                       "<a HREF=\"doc:" + kUpper + "\">c</a><a href=\"doc:" + kUpper.substr(2) +
                       "\">d</a>";
    EXPECT_EQ(ExtractDocLinkIds(html), (std::vector<std::string>{kUpper, kId, kUpper}));
    EXPECT_TRUE(ExtractDocLinkIds("<p>none</p>").empty());
}

TEST(HtmlUtils, JsonGetString) {
    // The number is written as 12.50 so the test can see that its text is returned as written, not
    // reformatted.
    TJsonValue v = ParseJson(R"({"s":"text \/ x","n":12.50,"b":true,"z":null,"a":[1],"o":{}})");
    EXPECT_EQ(JsonGetString(v, "s"), "text / x");
    EXPECT_EQ(JsonGetString(v, "n"), "12.50");
    EXPECT_EQ(JsonGetString(v, "b"), "true");
    EXPECT_EQ(JsonGetString(v, "z"), "");
    // A missing key, an array, an object and a key differing only in case all throw TError.
    for (const char* bad : {"missing", "a", "o", "S"})
        EXPECT_THROW(JsonGetString(v, bad), TError) << bad;
    // Checks the exact message for a missing key.
    try {
        JsonGetString(v, "missing");
    } catch (const TError& e) {
        EXPECT_STREQ(e.what(), "Value 'missing' not found");
    }
}

TEST(HtmlUtils, SettingsCssStandardFlavour) {
    // A default TProjectSettings must give exactly this block, with CRLF line ends and a leading
    // blank line.
    TProjectSettings s;
    EXPECT_EQ(BuildSettingsCss(&s, TCssFlavour::Standard),
              "\r\n"
              "/* Project settings overrides */\r\n"
              "body {\r\n"
              "  font-family: \"Segoe UI\", Arial, sans-serif !important;\r\n"
              "  font-size: 16px !important;\r\n"
              "  color: #000000 !important;\r\n"
              "  line-height: 1.5 !important;\r\n"
              "}\r\n"
              "a, a:link, a:visited {\r\n"
              "  color: #0000FF !important;\r\n"
              "  text-decoration-line: underline !important;\r\n"
              "  text-decoration-style: solid !important;\r\n"
              "}\r\n"
              "table {\r\n"
              "  border-collapse: collapse;\r\n"
              "  max-width: 100%;\r\n"
              "}\r\n"
              "table, td, th {\r\n"
              "  border-style: solid !important;\r\n"
              "  border-width: 1px !important;\r\n"
              "  border-color: #999999 !important;\r\n"
              "}\r\n"
              "td, th {\r\n"
              "  padding: 6px;\r\n"
              "  vertical-align: top;\r\n"
              "}\r\n"
              "table tr:first-child > td, table tr:first-child > th {\r\n"
              "  background: #E7EFF5 !important;\r\n"
              "  background-color: #E7EFF5 !important;\r\n"
              "}\r\n");
    // Without settings both flavours give an empty string.
    EXPECT_EQ(BuildSettingsCss(nullptr, TCssFlavour::Standard), "");
    EXPECT_EQ(BuildSettingsCss(nullptr, TCssFlavour::Chm), "");
}

TEST(HtmlUtils, SettingsCssChmFlavour) {
    TProjectSettings s;
    // In the Chm flavour links are lined by a bottom border in the link colour instead of
    // text-decoration, tables and cells carry the border shorthand, and the header rule also
    // covers thead cells.
    EXPECT_EQ(
        BuildSettingsCss(&s, TCssFlavour::Chm),
        "\r\n"
        "/* Project settings overrides */\r\n"
        "body {\r\n"
        "  font-family: \"Segoe UI\", Arial, sans-serif !important;\r\n"
        "  font-size: 16px !important;\r\n"
        "  color: #000000 !important;\r\n"
        "  line-height: 1.5 !important;\r\n"
        "}\r\n"
        "a, a:link, a:visited {\r\n"
        "  color: #0000FF !important;\r\n"
        "  text-decoration: none !important;\r\n"
        "  border-bottom-width: 1px !important;\r\n"
        "  border-bottom-style: solid !important;\r\n"
        "  border-bottom-color: #0000FF !important;\r\n"
        "}\r\n"
        "table {\r\n"
        "  border-collapse: collapse;\r\n"
        "  max-width: 100%;\r\n"
        "  border: 1px solid #999999 !important;\r\n"
        "}\r\n"
        "td, th {\r\n"
        "  border: 1px solid #999999 !important;\r\n"
        "  padding: 6px;\r\n"
        "  vertical-align: top;\r\n"
        "}\r\n"
        "table thead td, table thead th, table tr:first-child td, table tr:first-child th {\r\n"
        "  background: #E7EFF5 !important;\r\n"
        "  background-color: #E7EFF5 !important;\r\n"
        "}\r\n");
}

TEST(HtmlUtils, SettingsCssValues) {
    // Splits the stylesheet into lines so one declaration can be found whatever surrounds it.
    auto lines = [](const TProjectSettings& s, TCssFlavour flavour) {
        return SplitLines(BuildSettingsCss(&s, flavour));
    };
    auto has = [](const std::vector<std::string>& all, const std::string& line) {
        return std::find(all.begin(), all.end(), line) != all.end();
    };

    TProjectSettings s;
    // Link style is read without regard to case: "NONE" removes the line in both flavours.
    s.LinkStyle = "NONE";
    auto standard = lines(s, TCssFlavour::Standard);
    auto chm = lines(s, TCssFlavour::Chm);
    EXPECT_TRUE(has(standard, "  text-decoration: none !important;"));
    EXPECT_FALSE(has(standard, "  text-decoration-line: underline !important;"));
    EXPECT_TRUE(has(chm, "  border-bottom: none !important;"));
    EXPECT_FALSE(has(chm, "  border-bottom-width: 1px !important;"));

    // The value is trimmed and lower-cased before use; an empty value falls back to solid.
    s.LinkStyle = " Dotted ";
    standard = lines(s, TCssFlavour::Standard);
    EXPECT_TRUE(has(standard, "  text-decoration-line: underline !important;"));
    EXPECT_TRUE(has(standard, "  text-decoration-style: dotted !important;"));
    s.LinkStyle = "";
    EXPECT_TRUE(has(lines(s, TCssFlavour::Chm), "  border-bottom-style: solid !important;"));

    // The font name is trimmed and written as a CSS string: quotes get a backslash, a backslash is
    // doubled, and a line break becomes the escape \a plus a space, which ends the escape before
    // the next letter.
    s.DefaultFontName = "  My \"Serif\"  ";
    EXPECT_TRUE(has(lines(s, TCssFlavour::Standard),
                    "  font-family: \"My \\\"Serif\\\"\", Arial, sans-serif !important;"));
    s.DefaultFontName = "Odd\\Name\nTwo";  // stays one valid CSS string
    EXPECT_TRUE(has(lines(s, TCssFlavour::Standard),
                    "  font-family: \"Odd\\\\Name\\a Two\", Arial, sans-serif !important;"));
    // A name of only white space counts as none and gives the default font list.
    s.DefaultFontName = " \t ";
    EXPECT_TRUE(has(lines(s, TCssFlavour::Chm),
                    "  font-family: \"Segoe UI\", Arial, sans-serif !important;"));

    s.TableBorderStyle = " Dashed";
    s.TableBorderWidth = 3;
    // Colours come out as # and six upper-case hex digits; kClBtnFace is expected as #F0F0F0.
    s.TableBorderColor = RgbColor(0x12, 0xAB, 0x0F);
    s.FontSizeBody = 13;
    s.DefaultHeaderBgColor = kClBtnFace;
    chm = lines(s, TCssFlavour::Chm);
    EXPECT_TRUE(has(chm, "  border: 3px dashed #12AB0F !important;"));
    EXPECT_TRUE(has(chm, "  font-size: 13px !important;"));
    EXPECT_TRUE(has(chm, "  background-color: #F0F0F0 !important;"));

    // The decimal separator is a point whatever the user's locale says.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The string setlocale returns may be overwritten by the next call, so it is copied before
    // switching.
    std::string saved = previous ? previous : "C";
    // Tries locales that write a comma as decimal separator and keeps the first the system
    // accepts; if none is installed, the checks run in the current locale.
    for (const char* locale : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, locale)) break;
    s.DefaultLineSpacing = 1.25;
    EXPECT_TRUE(has(lines(s, TCssFlavour::Standard), "  line-height: 1.25 !important;"));
    // A whole number is printed without a fractional part.
    s.DefaultLineSpacing = 2;
    EXPECT_TRUE(has(lines(s, TCssFlavour::Standard), "  line-height: 2 !important;"));
    // Puts the saved locale back so later tests are not affected.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(HtmlUtils, EscapeHtmlText) {
    // All five special characters are escaped, and an existing entity is escaped again rather than
    // kept.
    EXPECT_EQ(EscapeHtmlText("a&b<c>\"d\"'e' &amp;"),
              "a&amp;b&lt;c&gt;&quot;d&quot;&#39;e&#39; &amp;amp;");
    // UTF-8 bytes pass through unchanged.
    EXPECT_EQ(EscapeHtmlText("Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(EscapeHtmlText(""), "");
}

TEST(HtmlUtils, RebaseAssetPathsForWebHelp) {
    // For WebHelp, "../" goes in front only of a double-quoted value starting with lower-case
    // "assets/" right after lower-case src=, href= or data-src= with no spaces. Single quotes,
    // other letter cases, a leading "/" or "../" and "assets/" in other attributes stay; no
    // enclosing tag is needed, as the last row shows.
    const TRewriteCase cases[] = {
        {"<img src=\"assets/images/a.png\">", "<img src=\"../assets/images/a.png\">"},
        {"<a href=\"assets/files/x.pdf\">x</a><img src=\"assets/b.png\">",
         "<a href=\"../assets/files/x.pdf\">x</a><img src=\"../assets/b.png\">"},
        {"<img data-src=\"assets/a.png\">", "<img data-src=\"../assets/a.png\">"},
        {"<img SRC=\"assets/x.png\">", "<img SRC=\"assets/x.png\">"},
        {"<img src='assets/x.png'>", "<img src='assets/x.png'>"},
        {"<img src=\"Assets/x.png\">", "<img src=\"Assets/x.png\">"},
        {"<img src=\"/assets/x.png\">", "<img src=\"/assets/x.png\">"},
        {"<img src=\"../assets/x.png\">", "<img src=\"../assets/x.png\">"},
        {"<img src=\"myassets/x.png\">", "<img src=\"myassets/x.png\">"},
        {"<img src = \"assets/x.png\">", "<img src = \"assets/x.png\">"},
        {"<p title=\"assets/x\">\"assets/</p>", "<p title=\"assets/x\">\"assets/</p>"},
        {"\"assets/", "\"assets/"},
        {"href=\"assets/", "href=\"../assets/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RebaseAssetPaths(c.input, TPageOutput::WebHelp), c.expected) << c.input;
}

TEST(HtmlUtils, RebaseAssetPathsForChm) {
    // For Chm only src is rebased, in any case, when its value starts "assets/" or "/assets/" in
    // any case; attribute, prefix and folder name are rewritten as lower-case src="../assets/.
    // href, single quotes, "../" or "//" and a value without the slash are left alone.
    const TRewriteCase cases[] = {
        {"<img SRC=\"Assets/x.png\">", "<img src=\"../assets/x.png\">"},
        {"<img src=\"/assets/x.png\"><img Src=\"/ASSETS/y.png\">",
         "<img src=\"../assets/x.png\"><img src=\"../assets/y.png\">"},
        {"<a href=\"assets/x.pdf\">", "<a href=\"assets/x.pdf\">"},
        {"<img src='assets/x.png'>", "<img src='assets/x.png'>"},
        {"<img src=\"../assets/x.png\">", "<img src=\"../assets/x.png\">"},
        {"<img src=\"//assets/x.png\">", "<img src=\"//assets/x.png\">"},
        {"=\"assets/", "=\"assets/"},
        {"src=\"assets", "src=\"assets"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RebaseAssetPaths(c.input, TPageOutput::Chm), c.expected) << c.input;

    // As with doc links, an input with nothing to rebase keeps its buffer.
    std::string html(10'000, 'x');
    const char* data = html.data();
    EXPECT_EQ(RebaseAssetPaths(std::move(html), TPageOutput::Chm).data(), data);
}

TEST(HtmlUtils, StripWhiteBackgrounds) {
    // Each input with its expected output for WebHelp and for Chm.
    struct Case {
        std::string input, webHelp, chm;
    } cases[] = {
        {"<td style=\"background-color: rgb(255, 255, 255);\">",
         "<td style=\"background-color: transparent;\">",
         "<td style=\"background-color: transparent;\">"},
        {"x{background-color:rgb(255, 255, 255)}", "x{background-color: transparent}",
         "x{background-color: transparent}"},
        {"<p style=\"BACKGROUND-COLOR:#FFF\">", "<p style=\"background-color: transparent\">",
         "<p style=\"background-color: transparent\">"},
        {"a{background-color:#ffffff;b:1}", "a{background-color: transparent;b:1}",
         "a{background-color: transparent;b:1}"},
        {"background-color: #ffffff !important", "background-color: transparent !important",
         "background-color: transparent !important"},
        {"background-color: #fff;", "background-color: transparent;",
         "background-color: transparent;"},
        {"Background-Color: White", "background-color: transparent",
         "background-color: transparent"},
        {"background-color:white", "background-color: transparent",
         "background-color: transparent"},
        {"background:#fff", "background: transparent", "background:#fff"},
        {"background:#FFFFFF;", "background: transparent;", "background:#FFFFFF;"},
        {"background:white url(a.png)", "background: transparent url(a.png)",
         "background:white url(a.png)"},
        {"background: rgb(255, 255, 255)", "background: transparent",
         "background: rgb(255, 255, 255)"},
        // Longer colours that merely begin like white ones stay valid.
        {"background-color:#fff8e1", "background-color:#fff8e1", "background-color:#fff8e1"},
        {"background-color: #ffff", "background-color: #ffff", "background-color: #ffff"},
        {"background-color:#ffffff80", "background-color:#ffffff80", "background-color:#ffffff80"},
        {"background-color: whitesmoke", "background-color: whitesmoke",
         "background-color: whitesmoke"},
        {"background:#fffaf0", "background:#fffaf0", "background:#fffaf0"},
        {"background:white-ish", "background:white-ish", "background:white-ish"},
        // Forms not in the list are left as they are.
        {"background-color: rgb(255, 255, 255, 0.5)", "background-color: rgb(255, 255, 255, 0.5)",
         "background-color: rgb(255, 255, 255, 0.5)"},
        {"background-color:rgb(255,255,255)", "background-color:rgb(255,255,255)",
         "background-color:rgb(255,255,255)"},
        {"background:  #fff", "background:  #fff", "background:  #fff"},
        {"background-color:#fffbackground-color:#fff",
         "background-color:#fffbackground-color: transparent",
         "background-color:#fffbackground-color: transparent"},
        {"<td style=\"background-color:#fff\"><p style=\"background:#fff\">",
         "<td style=\"background-color: transparent\"><p style=\"background: transparent\">",
         "<td style=\"background-color: transparent\"><p style=\"background:#fff\">"},
        {"no backgrounds", "no backgrounds", "no backgrounds"},
        {"backgroun", "backgroun", "backgroun"},
    };
    // Both outputs replace white background-color values (#fff, #ffffff, white, rgb(255, 255,
    // 255)) in any case, after at most one space, with a lower-case property, ": transparent" and
    // whatever followed; only WebHelp does the same for the background shorthand. A value followed
    // by another hex digit or letter stays, so in "background-color:#fffbackground-color:#fff" the
    // first #fff is kept because "b" follows it.
    for (const auto& c : cases) {
        EXPECT_EQ(StripWhiteBackgrounds(c.input, TPageOutput::WebHelp), c.webHelp) << c.input;
        EXPECT_EQ(StripWhiteBackgrounds(c.input, TPageOutput::Chm), c.chm) << c.input;
    }

    // An input with nothing to strip keeps its buffer.
    std::string html(10'000, 'x');
    const char* data = html.data();
    EXPECT_EQ(StripWhiteBackgrounds(std::move(html), TPageOutput::WebHelp).data(), data);
}

TEST(HtmlUtils, TextFunctionsAgreeAcrossThreads) {
    std::string html;
    // 200 paragraphs that give every function something to change.
    for (int i = 0; i < 200; ++i)
        html += "<p style=\"background-color:#fff\">Item " + std::to_string(i) +
                " &amp; <a href=\"doc:" + kUpper +
                "\">link</a><img src=\"assets/i.png\"></p><script>x()</script>\n";
    TDocLinkResolver resolver = [](const std::string& id) { return id + ".html"; };
    // Joins the search text and the chained rewrites into one string so one comparison covers them
    // all.
    auto work = [&] {
        return HtmlToSearchText(html) + "|" +
               StripWhiteBackgrounds(
                   RebaseAssetPaths(RewriteDocLinks(html, resolver), TPageOutput::WebHelp),
                   TPageOutput::WebHelp);
    };
    // Each thread writes only its own slot, and the HTML and resolver are only read, so a
    // difference can only come from the functions themselves.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&r, &work] {
            for (int i = 0; i < 20; ++i) r = work();
        });
    for (auto& t : threads) t.join();
    // The single-thread result, computed after the joins, is what each thread must have produced.
    std::string expected = work();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(HtmlUtils, CopyFolderTree) {
    namespace fs = std::filesystem;
    // A temporary tree with nested files and an empty nested folder, and a target that already
    // holds an older a.txt.
    twtest::TempDir dir;
    std::string source = dir / "assets";
    twtest::WriteBytes(source + "/a.txt", "A");
    twtest::WriteBytes(source + "/images/b.png", "B");
    twtest::WriteBytes(source + "/images/deep/c.css", "C");
    fs::create_directories(source + "/empty/inner");
    twtest::WriteBytes(dir / "all/a.txt", "old");

    // The default mode copies every file and also creates folders that hold none.
    CopyFolderTree(source, dir / "all");
    EXPECT_EQ(twtest::ReadBytes(dir / "all/a.txt"), "A");  // overwritten
    EXPECT_EQ(twtest::ReadBytes(dir / "all/images/b.png"), "B");
    EXPECT_EQ(twtest::ReadBytes(dir / "all/images/deep/c.css"), "C");
    EXPECT_TRUE(fs::is_directory(dir / "all/empty/inner"));

    // FoldersWithFiles skips a folder whose tree holds no file, so empty/ with its empty inner
    // folder is not made.
    CopyFolderTree(source, dir / "some", TFolderCopy::FoldersWithFiles);
    EXPECT_EQ(twtest::ReadBytes(dir / "some/images/deep/c.css"), "C");
    EXPECT_FALSE(fs::exists(dir / "some/empty"));

    // A source that does not exist copies nothing and does not create the target.
    CopyFolderTree(dir / "missing", dir / "none");
    EXPECT_FALSE(fs::exists(dir / "none"));

    // A link back up the tree and a target inside the source do not copy without end.
    fs::create_directory_symlink(source, source + "/images/loop");
    // The target lies inside the source and images/loop links back to the source, yet the copy
    // must finish, must not contain itself and must not bring the linked folder's files.
    CopyFolderTree(source, source + "/copy");
    EXPECT_EQ(twtest::ReadBytes(source + "/copy/images/deep/c.css"), "C");
    EXPECT_FALSE(fs::exists(source + "/copy/copy"));
    EXPECT_FALSE(fs::exists(source + "/copy/images/loop/a.txt"));

    // A folder where a file must go: the copy stops with the system's message.
    fs::create_directories(dir / "blocked/a.txt");
    try {
        CopyFolderTree(source, dir / "blocked");
        FAIL() << "no error";
    } catch (const TError& e) {
        // Only the file name is checked, since the rest of the system's message may differ.
        EXPECT_NE(std::string(e.what()).find("a.txt"), std::string::npos) << e.what();
    }

    // A link to a file that is gone cannot be copied: the message names the link, not only
    // its folder, so the author can find it.
    fs::create_symlink(dir / "gone.png", source + "/images/broken.png");
    try {
        // This source still holds the loop link and the copy folder from above; the failure comes
        // from images/broken.png, whose target was never created.
        CopyFolderTree(source, dir / "fresh");
        FAIL() << "no error";
    } catch (const TError& e) {
        EXPECT_NE(std::string(e.what()).find("broken.png"), std::string::npos) << e.what();
    }
}

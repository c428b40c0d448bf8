// The expansion skips work it can prove would change nothing and searches some patterns only
// near cheap anchors. This checks it against a plain reading of the rules - every pattern over
// the whole text, every stage run its full number of times - on many generated texts.
#include <gtest/gtest.h>

#include <random>

#include "model/uRegex.h"
#include "model/uTextUtils.h"
#include "reuse/uReusableContent.h"

using namespace tw;

namespace {

// The token patterns share these options, so keywords match in any letter case and `.` also
// matches line breaks, which lets a condition body span lines. The three attribute patterns
// further down are built without them.
constexpr uint32_t kTokenOptions = TRegex::Caseless | TRegex::DotAll;

// Decodes the five named XML references and then trims the result, so "A&amp;B" gives "A&B" and "
// X " gives "X". Matching is exact, so "&AMP;" is copied unchanged.
std::string Name(std::string_view raw) {
    std::string out;
    // Scans left to right and never revisits decoded output, so "&amp;lt;" gives "&lt;" and not
    // "<".
    for (size_t i = 0; i < raw.size();) {
        static const std::pair<std::string_view, std::string_view> kRefs[] = {
            {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
        bool done = false;
        for (const auto& [ref, c] : kRefs)
            if (raw.substr(i, ref.size()) == ref) {
                out += c;
                i += ref.size();
                done = true;
                break;
            }
        // When no reference starts here, one byte is copied. Multi-byte UTF-8 characters therefore
        // pass through byte by byte, unchanged.
        if (!done) out += raw[i++];
    }
    return Trim(out);
}

// Applies re only to text outside tags. A run starting with '<' is copied verbatim through the
// next '>', or to the end of the string if there is none. Any other run reaches up to the next '<'
// and goes through ReplaceAll. For example, "a<b x=\"{var:X}\">c" splits into "a", the tag and
// "c", so the token in the attribute is never seen. A token cut by markup is never whole inside
// one run.
std::string EachTextRun(std::string_view html, const TRegex& re,
                        const std::function<std::string(const TRegexMatch&)>& f) {
    std::string out;
    size_t pos = 0;
    while (pos < html.size()) {
        size_t end = html[pos] == '<' ? html.find('>', pos) : html.find('<', pos);
        if (html[pos] == '<') {
            // end + 1 keeps the '>' in the copied tag. A '<' with no later '>' makes the rest of
            // the text one tag, so "<p {var:X}" stays as written.
            end = end == std::string_view::npos ? html.size() : end + 1;
            out += html.substr(pos, end - pos);
        } else {
            if (end == std::string_view::npos) end = html.size();
            out += re.ReplaceAll(html.substr(pos, end - pos), f);
        }
        // Each run is at least one byte long, so pos always advances and the loop ends.
        pos = end;
    }
    return out;
}

// Expands a text in four fixed stages: snippets, conditions, variables, then decoration
// attributes. Every pattern runs over the whole text and every stage runs its full count, with no
// shortcuts.
struct TReference {
    // Borrowed, so the store must outlive the object. Each test builds a temporary TReference{c}
    // inside one full expression.
    const TReusableProjectContent& c;
    // Counts the snippet expansions currently open on the call stack. It is checked against
    // kMaxSnippetNesting before each nested expansion.
    int depth = 0;

    std::string Expand(std::string html) {
        if (html.empty()) return html;
        // The name needs at least one character, so "{var:}" is not a token. In "{var: }" the
        // leading \s* gives the space back to the name, and Name then trims it to "".
        static const TRegex snip(R"(\{\s*snip\s*:\s*(?<name>[^\}]+?)\s*\})", kTokenOptions);
        static const TRegex var(R"(\{\s*var\s*:\s*(?<name>[^\}]+?)\s*\})", kTokenOptions);
        // Matches a block element holding only a begincond marker and white space, with the same
        // closing tag. It is replaced by the bare marker, so when the marker later goes, the whole
        // block goes with it.
        static const TRegex b3(
            R"(<(?<tag>p|div|section|article|li|blockquote|h[1-6]|tr|td|th)\b(?<attrs>[^>]*)>\s*(?<token>\{\s*begincond\s*:\s*[^\}]+?\s*\})\s*</\k<tag>>)",
            kTokenOptions);
        static const TRegex b4(
            R"(<(?<tag>p|div|section|article|li|blockquote|h[1-6]|tr|td|th)\b(?<attrs>[^>]*)>\s*(?<token>\{\s*endcond\s*(?::\s*[^\}]+?\s*)?\})\s*</\k<tag>>)",
            kTokenOptions);
        // The lazy body ends at the first following named endcond, whatever its name. The callback
        // below then compares the two names.
        static const TRegex named(
            R"(\{\s*begincond\s*:\s*(?<name>[^\}]+?)\s*\}(?<body>.*?)\{\s*endcond\s*:\s*(?<endname>[^\}]+?)\s*\})",
            kTokenOptions);
        static const TRegex unnamed(
            R"(\{\s*begincond\s*:\s*(?<name>[^\}]+?)\s*\}(?<body>.*?)\{\s*endcond\s*\})",
            kTokenOptions);
        // Matches any marker left unpaired, of either kind, with or without a name.
        static const TRegex any(
            R"(\{\s*begincond\s*:\s*[^\}]+?\s*\}|\{\s*endcond\s*(?::\s*[^\}]+?\s*)?\})",
            kTokenOptions);
        // Removes a whole style attribute only when its value contains the dashed 1px border or
        // the #eef5ff background. Other style attributes stay.
        static const TRegex style(
            R"(\sstyle="[^">]*(border\s*:\s*1px\s+dashed|background\s*:\s*#eef5ff)[^">]*")");
        static const TRegex editable(R"(\scontenteditable="false")");
        static const TRegex title(R"(\stitle="[^"]*")");

        // Runs the snippet stage ten times, even when nothing changes, because one run can
        // assemble a token for the next. "{sn{snip:Empty}ip:Inner}" becomes "{snip:Inner}" after
        // the first run and is expanded by the second.
        for (int i = 0; i < 10; ++i)
            html = EachTextRun(html, snip, [&](const TRegexMatch& m) {
                std::string h = c.SnippetHtml(Name(m.Named("name")), "");
                // An unknown or empty snippet becomes "". So does any snippet reached once depth
                // has hit the bound, which cuts self-references and cycles.
                if (h.empty() || depth >= kMaxSnippetNesting) return std::string();
                ++depth;
                // The nested call runs all four stages on the snippet before its result is
                // inserted.
                std::string r = Expand(h);
                --depth;
                return r;
            });
        // Each of the ten rounds first collapses marker-only blocks, then pairs markers twenty
        // times, then strips what is left.
        for (int i = 0; i < 10; ++i) {
            html = b3.ReplaceAll(html, "${token}");
            html = b4.ReplaceAll(html, "${token}");
            for (int j = 0; j < 20; ++j) {
                html = named.ReplaceAll(html, [&](const TRegexMatch& m) {
                    std::string name = Name(m.Named("name"));
                    // Mismatched names keep the match as it stands. In "{begincond:A}x{endcond:B}"
                    // neither pairing pattern removes anything, and the strip at the end of the
                    // round leaves "x".
                    if (!SameText(name, Name(m.Named("endname")))) return std::string(m.Group(0));
                    // Unknown condition names count as disabled, so their body goes.
                    return c.ConditionEnabled(name, false) ? std::string(m.Named("body")) : "";
                });
                // Pairs each begin with the nearest bare endcond. Trace of
                // "{begincond:A}a{begincond:B}b{endcond}c{endcond}": A's body "a{begincond:B}b" is
                // kept, giving "a{begincond:B}bc{endcond}". The next pass drops B's body "bc",
                // leaving "a".
                html = unnamed.ReplaceAll(html, [&](const TRegexMatch& m) {
                    return c.ConditionEnabled(Name(m.Named("name")), false)
                               ? std::string(m.Named("body"))
                               : "";
                });
            }
            // Removes stray, unclosed and mismatched markers.
            html = any.ReplaceAll(html, "");
        }
        // Variables get a single pass over text runs, so an inserted value is never scanned again.
        // Y's value "{var:X}" therefore comes out literally.
        html = EachTextRun(html, var, [&](const TRegexMatch& m) {
            return HtmlEncode(c.VariableValue(Name(m.Named("name")), ""));
        });
        // The attribute patterns run over the whole string, not per text run.
        html = style.ReplaceAll(html, "");
        html = editable.ReplaceAll(html, "");
        return title.ReplaceAll(html, "");
    }
};

}  // namespace

TEST(TokenExpansion, AgreesWithPlainReadingOfTheRules) {
    // No snippet refers to itself here: the plain reading has only a depth bound.
    TReusableProjectContent c;
    // X needs HTML encoding. "A&B" is only reachable through a decoded reference. Y holds token
    // text that must come out literally.
    c.Variables() = {{"X", "ex<\""}, {"A&B", "amp"}, {"Y", "{var:X}"}};
    // D nests N inside decoration, E is empty, C holds a condition and P is a block holding only a
    // marker.
    c.Snippets() = {{"N", "<b>{var:X}</b>"},
                    {"D", "<span style=\"border:1px dashed\" title=\"t\">d{snip:N}</span>"},
                    {"E", ""},
                    {"C", "{begincond:A}x{endcond}"},
                    {"P", "<p>{begincond:B}</p>"}};
    c.Conditions() = {{"A", true}, {"B", false}};
    // The pieces are fragments that join into tokens, near misses, other letter cases, comment
    // markers and non-ASCII text.
    const char* const pieces[] = {"<",
                                  ">",
                                  "{",
                                  "}",
                                  "var",
                                  "snip",
                                  ":",
                                  " ",
                                  "\n",
                                  "\t",
                                  "\v",
                                  "X",
                                  "p",
                                  "/",
                                  "=",
                                  "\"",
                                  "begincond",
                                  "endcond",
                                  "title=\"",
                                  "style=\"",
                                  "border:1px dashed",
                                  "background:#EEF5FF",
                                  "contenteditable=\"false\"",
                                  "&amp;",
                                  "N",
                                  "D",
                                  "E",
                                  "C",
                                  "A",
                                  "B",
                                  "P",
                                  "Y",
                                  "<p>",
                                  "</p>",
                                  "<li>",
                                  "</li>",
                                  "<td class=\"c\">",
                                  "</td>",
                                  "<h2 x=\"{\">",
                                  "</h2>",
                                  "div",
                                  "}</p>",
                                  "\xC5\xBF",
                                  "TITLE",
                                  "\xC5\xBFtyle=\"",
                                  "{var:X}",
                                  "{snip:N}",
                                  "{snip:D}",
                                  "{ SNIP:c }",
                                  "{begincond:A}",
                                  "{begincond:B}",
                                  "{endcond}",
                                  "{endcond:a}",
                                  "<!--",
                                  "-->",
                                  " title=\"x\"",
                                  " style=\"border:1px dashed\"",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80"};
    // The fixed seed makes every run produce the same texts, and the assertion prints the failing
    // input.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    int changed = 0;
    for (int i = 0; i < 6000; ++i) {
        std::string html;
        // Each text has 0 to 39 pieces, so the empty text is among them.
        for (int n = static_cast<int>(random() % 40); n > 0; --n) html += pieces[piece(random)];
        const std::string expanded = ExpandReusableContent(c, html);
        // ASSERT_EQ stops the test at the first disagreement instead of reporting thousands of
        // them.
        ASSERT_EQ(expanded, TReference{c}.Expand(html)) << "input: " << html;
        // Counts the texts the expansion altered, for the bound checked below.
        changed += expanded != html;
    }
    EXPECT_GT(changed, 3000);  // the texts do exercise the rules
}

// The same check on texts made mostly of condition markers, marker-only blocks, placeholder
// attributes and their near misses: other letter cases, the characters that case folding
// adds (long s, Kelvin sign), white space of every kind, and bytes that are not UTF-8.
TEST(TokenExpansion, AgreesWithPlainReadingOnMarkersBlocksAndAttributes) {
    TReusableProjectContent c;
    c.Variables() = {{"X", "ex"}};
    // N is made only of marker-only blocks around "n". Since B is disabled, "{snip:N}" expands to
    // "".
    c.Snippets() = {{"N", "<p>{begincond:B}</p>n<p>{endcond}</p>"}};
    // Adds an enabled condition whose name is a non-ASCII case-folding character, to check exact
    // name matching.
    c.Conditions() = {{"A", true}, {"B", false}, {"\xC5\xBF", true}};
    const char* const pieces[] = {"{begincond:A}",
                                  "{begincond:B}",
                                  "{ BeginCond :\tA }",
                                  "{begincond: }",
                                  "{begincond:}",
                                  "{begincond:\xC5\xBF}",
                                  "{endcond}",
                                  "{ENDCOND }",
                                  "{endcond:A}",
                                  "{endcond:b}",
                                  "{endcond: }",
                                  "{endcond:}",
                                  "{begin",
                                  "cond:A}",
                                  "{end",
                                  "cond}",
                                  "{",
                                  "}",
                                  ":",
                                  " ",
                                  "\f",
                                  "\r\n",
                                  "x",
                                  "<p>",
                                  "</p>",
                                  "<P class=\"a>b\">",
                                  "</P>",
                                  "<li>",
                                  "</li >",
                                  "</li>",
                                  "<blockquote>",
                                  "</BLOCKQUOTE>",
                                  "<bloc\xE2\x84\xAAquote>",
                                  "<\xC5\xBF"
                                  "ection>",
                                  "</section>",
                                  "<th>",
                                  "</th>",
                                  "<th1>",
                                  "<h6 id=x>",
                                  "</h6>",
                                  "<h7>",
                                  "<tr",
                                  "<td_>",
                                  "<p<p>",
                                  "<",
                                  ">",
                                  "\"",
                                  "=\"",
                                  " style=\"",
                                  " \xC5\xBFTYLE=\"",
                                  "border : 1px\tdashed",
                                  "border:1pxdashed",
                                  "bac\xE2\x84\xAAground:#EEF5FF",
                                  "background :#eef5f",
                                  " contenteditable=\"fal\xC5\xBF"
                                  "e\"",
                                  " contenteditable=\"false\"",
                                  "\ncontentEditable=\"FALSE\"",
                                  " title=\"",
                                  " TITLE=\"t>\"",
                                  "{snip:N}",
                                  "{var:X}",
                                  "\xFF",
                                  "\xC3",
                                  "\xE2\x82",
                                  "\xC3\xA4"};
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    int changed = 0;
    // 20000 texts of 0 to 29 pieces each, weighted toward markers and attributes.
    for (int i = 0; i < 20000; ++i) {
        std::string html;
        for (int n = static_cast<int>(random() % 30); n > 0; --n) html += pieces[piece(random)];
        const std::string expanded = ExpandReusableContent(c, html);
        ASSERT_EQ(expanded, TReference{c}.Expand(html)) << "input: " << html;
        changed += expanded != html;
    }
    EXPECT_GT(changed, 10000);
}

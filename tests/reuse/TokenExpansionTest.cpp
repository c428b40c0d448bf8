/*
 * Checks ExpandReusableContent against hand-written results for variables, snippets, conditions
 * and placeholder decoration. It also covers entry through a project, bounds on recursion and
 * output size, use from two threads, and very large topics. Most cases share the store built by
 * SampleContent and run through ExpectExpansions, which names the failing input. The project tests
 * save a store into a temporary project folder and expect a TError when the stored file is
 * damaged.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TestSupport.h"
#include "model/uErrors.h"
#include "reuse/uReusableContent.h"

using namespace tw;

namespace {

// Returns a new store on each call. Name and NAME differ only in case, to show that the first one
// wins. Other's value is token text. Self, SelfCase and PingA/PingB form cycles, and Twice uses
// one snippet twice.
TReusableProjectContent SampleContent() {
    TReusableProjectContent c;
    c.Variables() = {
        {"ProductName", "A<B"},
        {"Url", "http://x/?a=1&b=2"},
        {"Quote", "say \"hi\" it's"},
        {"Other", "{var:ProductName}"},
        {"Name", "first"},
        {"NAME", "second"},
        {"A&B", "amp"},
        {"X", "ex"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"},  // Größe: ü€😀
        {"\xF0\x9F\x98\x80", "smile"},             // 😀
    };
    c.Snippets() = {
        {"Note", "<b>{var:ProductName}</b>"},
        {"Outer", "[{snip:Inner}]"},
        {"Inner", "(inner {var:Name})"},
        {"Deco", "<span style=\"border:1px dashed #999\" title=\"Snippet\">S</span>"},
        {"CondSnip", "{begincond:Pro}pro{endcond}{begincond:Free}free{endcond}"},
        {"Empty", ""},
        {"Self", "a{snip:Self}b"},
        {"SelfCase", "x{snip:SELFCASE}y"},
        {"PingA", "A{snip:PingB}"},
        {"PingB", "B{snip:PingA}"},
        {"Twice", "{snip:Inner}|{snip:Inner}"},
    };
    c.Conditions() = {{"Pro", true}, {"Free", false}, {"A", true}, {"B", false}};
    return c;
}

struct Case {
    const char* input;
    const char* expected;
};

// Uses EXPECT_EQ, so every case runs even after one fails.
void ExpectExpansions(const TReusableProjectContent& content, std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(ExpandReusableContent(content, c.input), c.expected) << "input: " << c.input;
}

}  // namespace

TEST(TokenExpansion, Variables) {
    // Encoding covers '<', '&' and '"', for example "A<B" becomes "A&lt;B", while Quote's
    // apostrophe is kept. Numeric references decode too, and "&#x1F600;" reaches the emoji-named
    // variable.
    ExpectExpansions(
        SampleContent(),
        {
            {"<p>Use {var:ProductName} now</p>", "<p>Use A&lt;B now</p>"},
            {"{ VAR : productname }", "A&lt;B"},
            {"{var:\n ProductName\t\n}", "A&lt;B"},
            {"{var:Url} {var:Quote}", "http://x/?a=1&amp;b=2 say &quot;hi&quot; it's"},
            // The value is inserted as text, never searched for tokens again.
            {"{var:Other}", "{var:ProductName}"},
            // Tokens in tags and comments, or cut by markup, are not tokens.
            {"<a href=\"{var:Url}\">{var:X}</a>", "<a href=\"{var:Url}\">ex</a>"},
            {"<!-- {var:X} -->{var:X}", "<!-- {var:X} -->ex"},
            {"{var:Prod<b>uct</b>Name}", "{var:Prod<b>uct</b>Name}"},
            {"{var:X}<b>{var:X}</b>{var:X}", "ex<b>ex</b>ex"},
            {"<a x=\"<\" y=\"{var:X}\">a > {var:X}", "<a x=\"<\" y=\"{var:X}\">a > ex"},
            {"1 < 2 {var:X}> {var:X}", "1 < 2 {var:X}> ex"},
            {"<p>{var:X}<p {var:X}", "<p>ex<p {var:X}"},
            // Unknown and blank names vanish; a token without a name is not a token.
            {"a{var:Missing}b{var: }c", "abc"},
            {"{var:}{var}{var:X", "{var:}{var}{var:X"},
            // The first of two names that differ in case only.
            {"{var:name}/{var:NAME}", "first/first"},
            // Names are decoded (XML entities, numeric references) and then trimmed.
            {"{var:A&amp;B}{var:A&#38;B}{var:A&#x26;B}", "ampampamp"},
            {"{var:&#32;X&#9;}", "ex"},
            {"{var:A&AMP;B}{var:A&and;B}{var:A&#0;B}", ""},
            // Non-ASCII names match exactly; only ASCII letters ignore case.
            {"{var:GR\xC3\xB6\xC3\x9F"
             "E}",
             "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"},
            {"{var:GR\xC3\x96\xC3\x9F"
             "E}",
             ""},
            {"{var:\xF0\x9F\x98\x80}{var:&#x1F600;}", "smilesmile"},
            {"\xF0\x9F\x98\x80 <p>\xC3\xA4{var:X}\xC3\xA4</p>",
             "\xF0\x9F\x98\x80 <p>\xC3\xA4"
             "ex\xC3\xA4</p>"},
        });
}

TEST(TokenExpansion, Snippets) {
    // Outer expands to "[" + Inner + "]", and Inner's {var:Name} resolves to "first", giving
    // "[(inner first)]". Deco loses its dashed style and its title. Self expands to "a" + "" +
    // "b", because the nested Self is cut.
    ExpectExpansions(
        SampleContent(),
        {
            {"<p>{snip:Note}</p>", "<p><b>A&lt;B</b></p>"},
            {"{ SNIP : outer }", "[(inner first)]"},
            {"{snip:Twice}", "(inner first)|(inner first)"},
            {"<div>{snip:Deco}</div>", "<div><span>S</span></div>"},
            {"{snip:CondSnip}", "pro"},
            {"x{snip:Missing}y{snip:Empty}z", "xyz"},
            {"<img alt=\"{snip:Note}\">", "<img alt=\"{snip:Note}\">"},
            // A token that appears once another is replaced is expanded by a later run.
            {"{sn{snip:Empty}ip:Inner}", "(inner first)"},
            // A snippet already being expanded further up expands to nothing.
            {"{snip:Self}", "ab"},
            {"{snip:SelfCase}", "xy"},
            {"{snip:PingA}", "AB"},
            {"{snip:PingB}|{snip:PingA}", "BA|AB"},
        });
}

TEST(TokenExpansion, Conditions) {
    // A begincond with no name is not a marker, so in "{begincond:}x{endcond}" only the stray
    // endcond is removed. Markers inside attribute values are removed along with the whole
    // attribute's content around them.
    ExpectExpansions(
        SampleContent(),
        {
            {"<p>{begincond:Pro}</p><p>Only Pro</p><p>{endcond}</p>", "<p>Only Pro</p>"},
            {"<p>{begincond:Free}</p><p>Only Free</p><p>{endcond}</p>", ""},
            {"<h2 id=\"h\"> {begincond:Pro}\n</h2><ul><li>{endcond:Pro}</li><li>x</li></ul>",
             "<ul><li>x</li></ul>"},
            {"<li>{begincond:Free}</li><li>hidden</li><li>{endcond}</li><li>shown</li>",
             "<li>shown</li>"},
            {"<td class=\"c\">{begincond:Free}</td><td>{endcond}</td>", ""},
            // Blocks holding more than a marker keep their markup.
            {"<p>Buy {begincond:Pro}Pro {endcond}now</p>", "<p>Buy Pro now</p>"},
            {"<p>Buy {begincond:Free}Free {endcond}now</p>", "<p>Buy now</p>"},
            {"<p>{begincond:Free}</div>", "<p></div>"},
            {"{BEGINCOND : pro }x{ EndCond }", "x"},
            {"{begincond:Free}line 1\nline 2{endcond}", ""},
            {"{begincond:A}x{endcond:a}|{begincond:B}y{endcond:b}", "x|"},
            {"{begincond:A}x{endcond:B}", "x"},
            {"{begincond:B}x{endcond:A}", "x"},
            {"{begincond:A}a{begincond:B}b{endcond}c{endcond}", "a"},
            {"{begincond:A&amp;}x{endcond:A&#38;}", ""},
            {"{begincond:Unknown}gone{endcond}kept", "kept"},
            {"{begincond: }gone{endcond}kept", "kept"},
            {"stray {endcond} and {endcond:Pro} end", "stray  and  end"},
            {"open {begincond:Pro} end", "open  end"},
            {"{begincond:}x{endcond}", "{begincond:}x"},
            // Markers inside attributes are removed too (conditions see the whole HTML).
            {"<a title=\"{begincond:Pro}\" href=\"h\">{endcond}</a>", "<a href=\"h\"></a>"},
        });
}

TEST(TokenExpansion, PlaceholderDecoration) {
    // A style is stripped only with the dashed 1px border or the #EEF5FF background, in any case.
    // "data-title" and a single-quoted title stay, as does contenteditable="true".
    ExpectExpansions(
        SampleContent(),
        {
            {"<span style=\"border:1px dashed #999\" contenteditable=\"false\" "
             "title=\"Variable\">{var:X}</span>",
             "<span>ex</span>"},
            {"<div\nSTYLE=\"color:red; BACKGROUND : #EEF5FF\">t</div>", "<div>t</div>"},
            {"<p style=\"color:red\" title=\"Tip\">t</p>", "<p style=\"color:red\">t</p>"},
            {"<p style=\"border: 2px dashed\" contenteditable=\"true\">t</p>",
             "<p style=\"border: 2px dashed\" contenteditable=\"true\">t</p>"},
            {"<p data-title=\"x\" title='single'>t</p>",
             "<p data-title=\"x\" title='single'>t</p>"},
            {"no markup at all", "no markup at all"},
        });
}

TEST(TokenExpansion, EmptyInputAndProjectEntry) {
    const TReusableProjectContent content = SampleContent();
    EXPECT_EQ(ExpandReusableContent(content, ""), "");

    const std::string decorated = "<span title=\"t\">{var:X}</span>";
    // With no project, or a project without a root path, the input comes back unchanged,
    // decoration included.
    EXPECT_EQ(ExpandReusableContent(nullptr, decorated), decorated);
    TDocProject rootless;
    EXPECT_EQ(ExpandReusableContent(&rootless, decorated), decorated);

    twtest::TempDir dir;
    TDocProject project;
    // Gives the project a root in a fresh temporary folder that holds no store file yet.
    project.SetRootPath(dir.path() + "/");
    EXPECT_EQ(ExpandReusableContent(&project, ""), "");
    // No file yet: an empty store, so the token vanishes and the decoration goes.
    EXPECT_EQ(ExpandReusableContent(&project, decorated), "<span></span>");

    content.SaveToProject(&project);
    const std::string topic = "<p>{snip:Outer} {var:ProductName} {begincond:Pro}p{endcond}</p>";
    EXPECT_EQ(ExpandReusableContent(&project, topic), "<p>[(inner first)] A&lt;B p</p>");
    // Expansion through the project gives the same result as the in-memory store it was saved
    // from.
    EXPECT_EQ(ExpandReusableContent(&project, topic), ExpandReusableContent(content, topic));

    // A store file holding "[]" makes expansion throw a TError instead of falling back to an empty
    // store.
    twtest::WriteBytes(ReusableContentPath(project), "[]");
    EXPECT_THROW(ExpandReusableContent(&project, topic), TError);
}

// Chains and rings of snippets end without exhausting the stack, and snippets that multiply
// each other stop with an error instead of exhausting memory.
TEST(TokenExpansion, RecursionIsBounded) {
    TReusableProjectContent chain;
    const int length = 5000;
    // A chain of 5000 snippets, each wrapping the next in <i>. This is far deeper than the nesting
    // bound.
    for (int i = 0; i < length; ++i)
        chain.Snippets().push_back(
            {"S" + std::to_string(i), "<i>{snip:S" + std::to_string(i + 1) + "}</i>"});
    std::string nested;
    for (int i = 0; i < kMaxSnippetNesting; ++i) nested = "<i>" + nested + "</i>";
    // Starting from S0, each Sk opens at depth k, so exactly kMaxSnippetNesting <i> pairs appear
    // around an empty centre.
    EXPECT_EQ(ExpandReusableContent(chain, "{snip:S0}"), nested);
    // S4990 through S4999 give ten levels. S4999 names the missing S5000, which expands to
    // nothing.
    EXPECT_EQ(ExpandReusableContent(chain, "{snip:S4990}"),
              "<i><i><i><i><i><i><i><i><i><i></i></i></i></i></i></i></i></i></i></i>");

    TReusableProjectContent ring;
    for (int i = 0; i < 3000; ++i)
        ring.Snippets().push_back(
            {"R" + std::to_string(i), "{snip:R" + std::to_string((i + 1) % 3000) + "}"});
    // Every ring body is only a token, so once the bound cuts the cycle nothing remains between
    // "a" and "b".
    EXPECT_EQ(ExpandReusableContent(ring, "a{snip:R7}b"), "ab");

    TReusableProjectContent doubling;
    for (int i = 0; i < 40; ++i)
        doubling.Snippets().push_back(
            {"D" + std::to_string(i),
             "{snip:D" + std::to_string(i + 1) + "}{snip:D" + std::to_string(i + 1) + "}"});
    doubling.Snippets().push_back({"D40", std::string(1000, 'x')});
    EXPECT_THROW(ExpandReusableContent(doubling, "{snip:D0}"), TError);  // 2^32 snippets
    // D36 doubles four times, D37 to D40, giving 16 copies of 1000 x.
    EXPECT_EQ(ExpandReusableContent(doubling, "{snip:D36}"), std::string(16000, 'x'));

    TReusableProjectContent wide;
    // Big is 1 MiB. Wide names it 100 times, and that expansion throws, while Big on its own comes
    // through whole.
    wide.Snippets().push_back({"Big", std::string(size_t{1} << 20, 'x')});
    std::string hundredBig;
    for (int i = 0; i < 100; ++i) hundredBig += "{snip:Big}";
    wide.Snippets().push_back({"Wide", hundredBig});
    EXPECT_THROW(ExpandReusableContent(wide, "{snip:Wide}"), TError);  // 100 MB
    EXPECT_EQ(ExpandReusableContent(wide, "{snip:Big}").size(), size_t{1} << 20);
}

// One store, several topics at once: results are those of a single thread.
TEST(TokenExpansion, SameStoreFromTwoThreads) {
    const TReusableProjectContent content = SampleContent();
    const std::string topic =
        "<p title=\"t\">{snip:Outer} {var:ProductName} {begincond:Pro}p{endcond}{snip:PingA}</p>";
    // The reference result is computed before any thread starts.
    const std::string expected = ExpandReusableContent(content, topic);
    bool sameA = true, sameB = true;
    // Each thread writes only its own flag, and && keeps the flag false once a result differs.
    auto work = [&](bool& same) {
        for (int i = 0; i < 2000; ++i)
            same = same && ExpandReusableContent(content, topic) == expected;
    };
    std::thread a(work, std::ref(sameA));
    std::thread b(work, std::ref(sameB));
    a.join();
    b.join();
    EXPECT_TRUE(sameA);
    EXPECT_TRUE(sameB);
}

// Sizes at which a backtracking search gave up (and reported "no match") are ordinary input:
// a disabled condition hides all of its content, however long, and a flood of markers goes.
TEST(TokenExpansion, LargeAndHostileTopicsExpandFully) {
    TReusableProjectContent c;
    c.Conditions() = {{"Draft", false}, {"Final", true}};
    // 10 MiB of body text, far longer than a backtracking search could handle.
    const std::string draft(10 << 20, 'd');
    EXPECT_EQ(ExpandReusableContent(c, "a{begincond:Draft}" + draft + "{endcond}b"), "ab");
    EXPECT_EQ(
        ExpandReusableContent(c, "<p>{begincond:Draft}</p>" + draft + "<p>{endcond:Draft}</p>"),
        "");
    // An enabled condition keeps its body, and only the markers go.
    EXPECT_EQ(ExpandReusableContent(c, "{begincond:Final}" + draft + "{endcond}").size(),
              draft.size());

    std::string unclosed;
    // 80000 unclosed markers, all stripped, leaving only "kept".
    for (int i = 0; i < 80000; ++i) unclosed += "{begincond:a}";
    EXPECT_EQ(ExpandReusableContent(c, unclosed + "kept"), "kept");

    // Deeper than the pairing passes go: what is left after them is unwrapped, as ever.
    std::string nested;
    for (int i = 0; i < 40000; ++i) nested += "{begincond:Final}";
    nested += "x";
    for (int i = 0; i < 40000; ++i) nested += "{endcond}";
    EXPECT_EQ(ExpandReusableContent(c, nested), "x");

    // The name is "a" followed by 1 MiB of white space. It is unknown, so the token vanishes.
    std::string spaces = "{var:a" + std::string(1 << 20, ' ') + "}";
    EXPECT_EQ(ExpandReusableContent(c, spaces), "");
}

// Cutting the manual page into parts for printers that run side by side: where it is cut, what
// each part carries besides its share of the sections, and how many parts a manual gets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "publish/uPdfParts.h"

using namespace tw;

namespace {

using twtest::ScopedEnv;

// One section of a generated manual: level chooses the heading tag (h1, h2, ...), bodyBytes is the
// count of 'x' filler characters that sets its size, and extra is appended inside the section
// after the filler paragraph.
struct TSection {
    std::string id;
    int level;          // 1 for a top-level topic
    size_t bodyBytes;   // filler text
    std::string extra;  // more body HTML (links, ids)
};

// Every generated manual starts with these exact bytes, so a part's share is found by skipping
// kHead.size() bytes once the part's opening has been checked against kHead.
const std::string kHead =
    "<!doctype html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>T</title>\r\n"
    "<style>\r\n@page { size: auto; }\r\n</style>\r\n</head>\r\n<body>\r\n";
const std::string kTail = "</body>\r\n</html>\r\n";

// Example: {"R1", 1, 3, ""} yields "<section id=\"R1\">\r\n<h1>Heading
// R1</h1>\r\n<p>xxx</p>\r\n</section>\r\n"; extra lands between "</p>" and the closing
// "\r\n</section>".
std::string SectionHtml(const TSection& s) {
    const std::string tag = "h" + std::to_string(s.level);
    return "<section id=\"" + s.id + "\">\r\n<" + tag + ">Heading " + s.id + "</" + tag +
           ">\r\n<p>" + std::string(s.bodyBytes, 'x') + "</p>" + s.extra + "\r\n</section>\r\n";
}

// The text before the first section, such as a nav, followed by each section in order; with kTail
// appended, this is what the shares of all parts must add up to.
std::string Body(const std::vector<TSection>& sections, const std::string& before = "") {
    std::string body = before;
    for (const TSection& s : sections) body += SectionHtml(s);
    return body;
}

std::string Manual(const std::vector<TSection>& sections, const std::string& before = "") {
    return kHead + Body(sections, before) + kTail;
}

// A part's own share of the manual: without the head, the hidden block and the ending the part
// adds (the last part keeps the manual's own ending).
std::string Share(const std::string& part, bool last) {
    // Assumes the part opens with kHead; the caller checks that separately.
    std::string text = part.substr(kHead.size());
    const std::string hiddenStart = "<div style=\"display:none\">";
    // rfind picks the last hidden block, the one the part appends after its share; the erase runs
    // through "</div>\r\n", whose 8 bytes are why 8 is added. A part with no hidden block is left
    // as it is.
    if (size_t at = text.rfind(hiddenStart); at != std::string::npos)
        text.erase(at, text.find("</div>\r\n", at) + 8 - at);
    const std::string ending = last ? kTail : "</body>\r\n</html>\r\n";
    // Fails the test when a part does not end with the closing tags, so a part cut without its
    // ending is caught here.
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    // The last part keeps its ending so the joined shares compare equal to Body(...) + kTail.
    return last ? text : text.substr(0, text.size() - ending.size());
}

// Returns the text from the last hidden div's opening tag up to, but not including, its "</div>",
// or an empty string when there is none; expectations then search only this block.
std::string HiddenBlock(const std::string& part) {
    size_t at = part.rfind("<div style=\"display:none\">");
    return at == std::string::npos ? "" : part.substr(at, part.find("</div>", at) - at);
}

}  // namespace

TEST(PdfParts, CutsOnlyBeforeTopLevelSectionsIntoBalancedParts) {
    struct TCase {
        const char* what;
        std::vector<TSection> sections;
        size_t parts;
        std::vector<std::string> firstIds;  // the first section of each part
    };
    // Worked case: with 6000 + 1000 + 1000 bytes, any cut after R1 gives a part of at least 6000,
    // so R1 stands alone; asking for 4 parts of a manual with only two level-1 sections yields 2.
    const std::vector<TCase> cases = {
        {"equal roots, two parts",
         {{"R1", 1, 1000, ""}, {"R2", 1, 1000, ""}, {"R3", 1, 1000, ""}, {"R4", 1, 1000, ""}},
         2,
         {"R1", "R3"}},
        {"a large first root stands alone",
         {{"R1", 1, 6000, ""}, {"R2", 1, 1000, ""}, {"R3", 1, 1000, ""}},
         2,
         {"R1", "R2"}},
        {"a large last root stands alone",
         {{"R1", 1, 1000, ""}, {"R2", 1, 1000, ""}, {"R3", 1, 6000, ""}},
         2,
         {"R1", "R3"}},
        {"children stay with their root",
         {{"R1", 1, 10, ""},
          {"C1", 2, 5000, ""},
          {"D1", 3, 100, ""},
          {"R2", 1, 10, ""},
          {"C2", 2, 100, ""}},
         2,
         {"R1", "R2"}},
        {"three parts",
         {{"R1", 1, 1000, ""},
          {"R2", 1, 1000, ""},
          {"R3", 1, 1000, ""},
          {"R4", 1, 1000, ""},
          {"R5", 1, 1000, ""},
          {"R6", 1, 1000, ""}},
         3,
         {"R1", "R3", "R5"}},
        {"no more parts than roots",
         {{"R1", 1, 1000, ""}, {"C1", 2, 1000, ""}, {"R2", 1, 1000, ""}, {"C2", 2, 1000, ""}},
         4,
         {"R1", "R2"}},
        {"one root: one part",
         {{"R1", 1, 1000, ""}, {"C1", 2, 1000, ""}, {"C2", 2, 1000, ""}},
         3,
         {"R1"}},
        {"one part asked for", {{"R1", 1, 1000, ""}, {"R2", 1, 1000, ""}}, 1, {"R1"}},
        {"a section inside a body is no top-level section",
         {{"R1", 1, 1000, "\r\n<section id=\"inner\">\r\n<h2>x</h2></section>"},
          {"R2", 1, 1000, "<section id=\"inner2\"><h1>y</h1></section>"}},
         2,
         {"R1", "R2"}},
    };
    // Text placed before the first section, which must travel with part 0 and appear nowhere else.
    const std::string nav = "<nav><a href=\"#R1\">R1</a></nav>\r\n";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string manual = Manual(c.sections, nav);
        const std::vector<TManualPart> parts = SplitManual(manual, c.parts);
        ASSERT_EQ(parts.size(), c.firstIds.size());
        // A single part must be the manual byte for byte, with no hidden block, so the share
        // checks are skipped.
        if (parts.size() == 1) {
            EXPECT_EQ(parts[0].html, manual);
            continue;
        }
        std::string joined;
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string& html = parts[i].html;
            EXPECT_EQ(html.substr(0, kHead.size()), kHead) << "part " << i;
            const std::string share = Share(html, i + 1 == parts.size());
            // The text before the first section goes with the first part.
            EXPECT_EQ(share.rfind(i == 0 ? nav : "", 0), 0u) << "part " << i;
            EXPECT_NE(share.find("<section id=\"" + c.firstIds[i] + "\">"), std::string::npos);
            // Each part's first section sits right after the nav in part 0 and at offset 0 in the
            // others.
            EXPECT_EQ(share.find("<section id=\"" + c.firstIds[i] + "\">"),
                      i == 0 ? nav.size() : 0u)
                << "part " << i;
            joined += share;
        }
        // Nothing lost, nothing doubled, nothing out of order.
        EXPECT_EQ(joined, Body(c.sections, nav) + kTail);
    }
}

TEST(PdfParts, EachPartLinksItsSectionsAndStandsInForTargetsElsewhere) {
    const std::vector<TSection> sections = {
        {"R1", 1, 2000, "<a href=\"#C2\">to C2</a><a href=\"#C1\">own</a><a href=\"#gone\">x</a>"},
        {"C1", 2, 100, "<p id=\"anchor1\">a</p>"},
        {"R2", 1, 2000, "<a href='#R1'>back</a><a href=\"#anchor1\">anchor</a>"},
        {"C2", 2, 100, ""},
    };
    // R1 and R2 carry 2000 filler bytes each, so the cut falls before R2: part 0 holds R1 and C1,
    // part 1 holds R2 and C2.
    const std::vector<TManualPart> parts = SplitManual(Manual(sections), 2);
    ASSERT_EQ(parts.size(), 2u);

    // ids include anchor1, an element id inside C1, not only section ids.
    EXPECT_EQ(parts[0].ids, (std::set<std::string>{"R1", "C1", "anchor1"}));
    EXPECT_EQ(parts[1].ids, (std::set<std::string>{"R2", "C2"}));

    const std::string hidden1 = HiddenBlock(parts[0].html), hidden2 = HiddenBlock(parts[1].html);
    struct TExpect {
        const std::string& block;
        const char* text;
        bool present;
    };
    const std::vector<TExpect> expectations = {
        // A destination for every section of the part, none for the others'.
        {hidden1, "<a href=\"#R1\"></a><a href=\"#C1\"></a>", true},
        {hidden1, "href=\"#R2\"", false},
        {hidden2, "<a href=\"#R2\"></a><a href=\"#C2\"></a>", true},
        {hidden2, "href=\"#C1\"", false},
        // Stand-ins exactly for the targets that live in the other part.
        {hidden1, "<span id=\"C2\"></span>", true},
        {hidden1, "id=\"C1\"", false},
        {hidden1, "id=\"gone\"", false},
        {hidden2, "<span id=\"R1\"></span>", true},
        {hidden2, "<span id=\"anchor1\"></span>", true},
        {hidden2, "id=\"C2\"", false},
    };
    for (const TExpect& e : expectations)
        EXPECT_EQ(e.block.find(e.text) != std::string::npos, e.present)
            << e.text << " in " << e.block;
}

TEST(PdfParts, OddManualsComeBackWhole) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no body tag",
         "<section id=\"A\">\r\n<h1>A</h1>\r\n</section>\r\n<section id=\"B\">\r\n"
         "<h1>B</h1>\r\n</section>\r\n"},
        {"no sections", kHead + "<p>text</p>\r\n" + kTail},
        {"empty", ""},
    };
    // Each of these (no body tag, no sections, empty input) comes back as one part equal to the
    // input, even when 4 parts are asked for.
    for (const auto& [what, manual] : cases) {
        SCOPED_TRACE(what);
        const std::vector<TManualPart> parts = SplitManual(manual, 4);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].html, manual);
    }
}

TEST(PdfParts, ThePartCountFollowsSizeCoresAndSections) {
    // Clears the override variable so the computed counts below are not replaced by a value left
    // in the environment.
    ScopedEnv noOverride("TOMEWISE_PDF_PARTS", nullptr);
    constexpr std::uintmax_t kMB = 1024 * 1024;
    struct TCase {
        std::uintmax_t bytes;
        size_t sections;
        unsigned cores;
        size_t expected;
    };
    // Traced: 2 MB with 1 core gives 1; 3 sections with 8 cores gives 3, so the section count caps
    // it; 100 MB, 100 sections and 64 cores gives only 8; zero cores or zero sections give 1.
    const std::vector<TCase> cases = {
        {20 * 1024, 10, 2, 1},  // a small manual is not worth a second engine
        {2 * kMB, 10, 2, 2},   {2 * kMB, 10, 1, 1},     {2 * kMB, 1, 8, 1},
        {2 * kMB, 3, 8, 3},    {100 * kMB, 100, 64, 8}, {2 * kMB, 10, 0, 1},  // cores unknown
        {2 * kMB, 0, 2, 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ChoosePartCount(c.bytes, c.sections, c.cores), c.expected)
            << c.bytes << " bytes, " << c.sections << " sections, " << c.cores << " cores";

    struct TOverride {
        const char* value;
        size_t sections;
        size_t expected;
    };
    // "3" overrides the computed 1 for 20 KB on one core, yet stays capped by 2 sections; "0", "x"
    // and "2x" give 1, the same as the computed count for that size and core count.
    const std::vector<TOverride> overrides = {
        {"3", 10, 3}, {"3", 2, 2}, {"1", 10, 1}, {"0", 10, 1}, {"x", 10, 1}, {"2x", 10, 1},
    };
    for (const TOverride& o : overrides) {
        // Set for this iteration only, inside the loop body.
        ScopedEnv env("TOMEWISE_PDF_PARTS", o.value);
        EXPECT_EQ(ChoosePartCount(20 * 1024, o.sections, 1), o.expected) << o.value;
    }
}

// Throughput of token expansion over a publish-sized project. Disabled in the test run; the
// benchmark script bench/reuse_expand.sh runs it and checks the figure it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "reuse/uReusableContent.h"

using namespace tw;

namespace {

// 50 variables whose values contain < and &, 20 snippets that each refer to the variable of the
// same number, and 10 conditions that are on for even numbers. Every token in a topic except
// {var:Missing} therefore finds an entry.
TReusableProjectContent BenchContent() {
    TReusableProjectContent c;
    for (int i = 0; i < 50; ++i)
        c.Variables().push_back(
            {"Var" + std::to_string(i), "Value <" + std::to_string(i) + "> & more"});
    for (int i = 0; i < 20; ++i)
        c.Snippets().push_back({"Snip" + std::to_string(i),
                                "<div class=\"note\" title=\"Note\"><b>Note " + std::to_string(i) +
                                    ":</b> see {var:Var" + std::to_string(i) + "}.</div>"});
    for (int i = 0; i < 10; ++i) c.Conditions().push_back({"Cond" + std::to_string(i), i % 2 == 0});
    return c;
}

// About 6 KB of ordinary topic HTML with ten tokens: four variables (one in a decorated
// placeholder), two snippets, and two conditions (one in marker-only paragraphs, one inline).
std::string BenchTopic(int n) {
    // n is taken modulo the counts in BenchContent so every generated token names an entry that
    // exists; for example, topic 57 uses Var7, Snip17 and Cond7.
    const std::string k = std::to_string(n % 50);
    const std::string s = std::to_string(n % 20);
    const std::string c = std::to_string(n % 10);
    std::string html = "<h1 class=\"title\">Topic " + std::to_string(n) + "</h1>\n";
    html += "<p>Install {var:Var" + k +
            "} before you start. Stra\xC3\x9F"
            "e, caf\xC3\xA9.</p>\n";
    // Fourteen rounds of filler paragraphs and lists, with the tokens added after rounds 2, 4, 6
    // and 8.
    for (int i = 0; i < 14; ++i) {
        html +=
            "<p class=\"body\">Lorem ipsum dolor sit amet, <a href=\"doc:0123456789ABCDEF0123456789"
            "ABCDEF\">consectetur</a> adipiscing elit, sed do eiusmod tempor incididunt ut labore "
            "et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco "
            "laboris nisi ut aliquip ex ea commodo consequat.</p>\n"
            "<ul><li>First item with <em>emphasis</em></li><li>Second item</li></ul>\n";
        if (i == 2) html += "<p>{snip:Snip" + s + "}</p>\n";
        if (i == 4)
            html += "<p>{begincond:Cond" + c + "}</p><p>Conditional text.</p><p>{endcond}</p>\n";
        if (i == 6)
            html +=
                "<p>Use <span style=\"border:1px dashed #999\" contenteditable=\"false\" "
                "title=\"Variable\">{var:Var3}</span> and {var:Var7} here{begincond:Cond1} "
                "(inline){endcond}.</p>\n";
        // {var:Missing} has no entry in BenchContent, so this paragraph times the lookup that
        // fails.
        if (i == 8) html += "<p>{snip:Snip3} then {var:Missing}.</p>\n";
    }
    html += "<table><tr><td>Cell</td><td>Cell</td></tr></table>\n";
    return html;
}

}  // namespace

// All 10,000 topics are built before the clock starts, so only ExpandReusableContent is timed.
// Input and output sizes are summed for the report, and the ASSERT checks that expansion produced
// output.
TEST(TokenExpansionBench, DISABLED_TenThousandTopics) {
    const TReusableProjectContent content = BenchContent();
    std::vector<std::string> topics;
    size_t bytes = 0;
    for (int i = 0; i < 10000; ++i) {
        topics.push_back(BenchTopic(i));
        bytes += topics.back().size();
    }
    size_t outBytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& topic : topics)
        outBytes += ExpandReusableContent(content, topic).size();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    ASSERT_GT(outBytes, 0u);
    std::printf("expanded %zu topics, %.1f MB in, %.1f MB out, in %.0f ms\n", topics.size(),
                bytes / 1e6, outBytes / 1e6, ms);
    // BENCH_MS is a separate line holding only the time in milliseconds.
    std::printf("BENCH_MS %.0f\n", ms);
}

// Topics of about 1 MB (one of 10 MB) made to be hard for a backtracking search, each expanded
// once on its own. The script prints every time and checks the slowest.
TEST(TokenExpansionBench, DISABLED_HostileTopics) {
    // Draft is off and On is on. The cases below use them to hide text and to nest enabled
    // conditions.
    TReusableProjectContent content = BenchContent();
    content.Conditions().push_back({"Draft", false});
    content.Conditions().push_back({"On", true});
    // Appends whole copies of piece until the string is at least bytes long, so it can overshoot
    // by up to one piece, which the reserve allows for. With the 13-character "{begincond:a}" and
    // 80000 * 13 bytes, it gives exactly 80,000 markers.
    auto repeat = [](std::string_view piece, size_t bytes) {
        std::string out;
        out.reserve(bytes + piece.size());
        while (out.size() < bytes) out += piece;
        return out;
    };
    constexpr size_t kMB = 1 << 20;
    // Each case is a label, printed with its time, and the input for one call.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"80,000 begin markers, no end", repeat("{begincond:a}", 80000 * 13)},
        {"40,000 nested conditions",
         repeat("{begincond:On}", kMB / 2) + "x" + repeat("{endcond}", kMB / 2)},
        {"10 MB in a disabled condition",
         "{begincond:Draft}" + std::string(10 * kMB, 'd') + "{endcond}"},
        {"1 MB of {", std::string(kMB, '{')},
        {"unclosed variable, 1 MB of spaces", "{var:a" + std::string(kMB, ' ')},
        {"names sharing one }", repeat("{begincond: ", kMB) + "}"},
        {"1 MB of <p without >",
         repeat("<p", kMB) + ">" + std::string(1000, ' ') + "{begincond:a}"},
        {"style value of dashed borders, then >",
         " style=\"" + repeat("border:1px dashed ", kMB) + ">\""},
        {"markers that form again", repeat("{begin{end{begincond:x}cond}cond:Draft}y", kMB)},
        {"marker-only blocks", repeat("<p>{begincond:Draft}</p><p>t</p><li> {endcond} </li>", kMB)},
    };
    // A random mix of every kind of piece.
    const char* const pieces[] = {"{begincond:On}",
                                  "{begincond:Draft}",
                                  "{endcond}",
                                  "{endcond:On}",
                                  "{var:Var1}",
                                  "{snip:Snip2}",
                                  "<p>",
                                  "</p>",
                                  "<li>",
                                  "{",
                                  "}",
                                  " title=\"",
                                  "\"",
                                  " style=\"",
                                  "border:1px dashed",
                                  "<"};
    std::string mix;
    unsigned seed = 1;
    // A fixed seed of 1 makes the mix the same on every run. Each step advances the generator, and
    // its upper bits (seed >> 16) pick the next piece.
    while (mix.size() < kMB) {
        seed = seed * 1103515245u + 12345u;
        mix += pieces[(seed >> 16) % std::size(pieces)];
    }
    cases.emplace_back("random token mix", mix);

    // Each case is timed alone, and only the slowest time is printed as BENCH_HOSTILE_MS.
    double slowest = 0;
    for (const auto& [name, html] : cases) {
        const auto start = std::chrono::steady_clock::now();
        const size_t out = ExpandReusableContent(content, html).size();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        slowest = std::max(slowest, ms);
        std::printf("hostile: %-40s %5.1f MB in, %5.1f MB out, %7.1f ms\n", name.c_str(),
                    html.size() / 1e6, out / 1e6, ms);
    }
    std::printf("BENCH_HOSTILE_MS %.0f\n", slowest);
}

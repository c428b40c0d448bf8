#include "publish/uPdfContents.h"

#include <algorithm>

#include "model/uTextUtils.h"

namespace tw {

namespace {

// Entries deeper than this are indented like it: a page has only so much width.
constexpr int kDeepestIndent = 6;

}  // namespace

std::vector<std::string> ManualContentsLines(const std::vector<TManualEntry>& entries,
                                             const std::string& title, bool contents) {
    std::vector<std::string> lines;
    lines.reserve(entries.size() + 3);
    if (!contents) {
        // The printer writes a destination only for ids some link points at; an undisplayed
        // link is enough and leaves no trace on the page.
        lines.push_back("<nav class=\"tw-anchors\" style=\"display:none\">");
        for (const TManualEntry& entry : entries)
            lines.push_back("<a href=\"#" + HtmlEncode(entry.id) + "\"></a>");
        lines.push_back("</nav>");
        return lines;
    }
    lines.push_back("<nav class=\"tw-contents\">");
    if (!title.empty())
        lines.push_back("<p class=\"tw-contents-title\">" + HtmlEncode(title) + "</p>");
    for (const TManualEntry& entry : entries) {
        const int level = std::clamp(entry.depth + 1, 1, kDeepestIndent);
        lines.push_back("<div class=\"tw-toc-" + std::to_string(level) + "\"><a href=\"#" +
                        HtmlEncode(entry.id) + "\"><span>" + HtmlEncode(entry.heading) +
                        "</span></a></div>");
    }
    lines.push_back("</nav>");
    return lines;
}

std::vector<std::string> ManualPrintCssLines() {
    const std::string size = std::to_string(static_cast<int>(kContentsFontPt));
    return {
        // A heading never ends a page alone.
        "h1, h2, h3, h4, h5, h6 { break-after: avoid; page-break-after: avoid; "
        "break-inside: avoid; page-break-inside: avoid; }",
        // The printer's engine does not honour break-after on its own: a heading that cannot be
        // split reaches 4em further down (and gives that room back below it), so it moves to the
        // next page when less than that is left under it.
        "h1::after, h2::after, h3::after, h4::after, h5::after, h6::after { content: \"\"; "
        "display: block; height: 4em; margin-bottom: -4em; }",
        // Rows and pictures stay whole; a table's header rows come again on the next page.
        "thead { display: table-header-group; }",
        "tr, img { break-inside: avoid; page-break-inside: avoid; }",
        // The first child of a section is the topic's own heading: a top-level topic starts a
        // new page, and the topic's heading is marked off from the headings of its text.
        "section > h1:first-child { break-before: page; page-break-before: always; }",
        // (The rule goes above the heading: one below would keep the room given back above
        // from reaching the text that follows.)
        "section > :is(h1, h2, h3, h4, h5, h6):first-child { margin: 1.2em 0 0.6em; "
        "padding-top: 0.3em; border-top: 1px solid #8C8C8C; }",
        "section > h1:first-child { margin-top: 0; }",
        // The contents page: entries with dot leaders that stop short of the right edge, where
        // the page numbers are stamped into the PDF afterwards.
        "nav.tw-contents { break-after: page; page-break-after: always; }",
        ".tw-contents-title { font-size: 20pt; font-weight: bold; margin: 0 0 1em; }",
        "nav.tw-contents div { font-size: " + size +
            "pt; line-height: 1.5; break-inside: avoid; page-break-inside: avoid; }",
        "nav.tw-contents a { display: flex; align-items: baseline; padding-right: 2.5em; "
        "color: inherit !important; text-decoration: none !important; }",
        "nav.tw-contents a::after { content: \"\"; flex: 1 1 1em; margin: 0 0.4em; "
        "border-bottom: 1px dotted #8C8C8C; }",
        "nav.tw-contents .tw-toc-1 { font-weight: bold; margin-top: 0.4em; }",
        "nav.tw-contents .tw-toc-2 { padding-left: 1.5em; }",
        "nav.tw-contents .tw-toc-3 { padding-left: 3em; }",
        "nav.tw-contents .tw-toc-4 { padding-left: 4.5em; }",
        "nav.tw-contents .tw-toc-5 { padding-left: 6em; }",
        "nav.tw-contents .tw-toc-6 { padding-left: 7.5em; }",
    };
}

}  // namespace tw

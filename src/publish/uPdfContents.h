#pragma once
// The parts of manual.html that make it read as a printed book: the contents page before the
// first section (or, without it, a hidden list of links that still gives every section a
// destination in the PDF), and the print rules of the manual's own style block.
#include <string>
#include <vector>

namespace tw {

// One topic of the manual, in tree order: what the contents page, the bookmarks and the page
// numbers of the finished PDF are made from.
struct TManualEntry {
    std::string id;       // the section's anchor
    std::string heading;  // the heading text printed above the section (plain text)
    int depth = 0;        // 0 for roots
};

// Whether the manual starts with a contents page (the project setting PdfContents).
struct TManualOptions {
    bool contents = true;
};

// The lines of the block before the first section. With `contents`: a page with the title (left
// out when empty) and one visible link per entry, indented by depth. Without: the same links in
// a list that is not displayed. Either way every section id is the target of a link, which is
// what makes the printer write a named destination for it.
std::vector<std::string> ManualContentsLines(const std::vector<TManualEntry>& entries,
                                             const std::string& title, bool contents);

// The print rules that go into the manual's own style block: headings stay with what follows,
// table rows, pictures and contents entries do not split, header rows repeat, top-level topics
// start a new page, a topic's heading stands out from the headings in its text, and the
// contents page's look (dot leaders up to the space where the finisher stamps page numbers).
std::vector<std::string> ManualPrintCssLines();

// The contents entries' text size in points; the finisher stamps their page numbers at the same
// size.
inline constexpr double kContentsFontPt = 11;

}  // namespace tw

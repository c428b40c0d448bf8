#pragma once
// Cutting the manual page into parts that separate printers can print at the same time. The
// browser engine lays a page out on one core, so a long manual prints sooner as a few shorter
// pages side by side, joined afterwards (uPdfJoin). Parts are cut only before a top-level
// section, which starts a new page anyway, so the joined PDF reads like one print.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// One part: a complete page of its own, and the element ids it defines (the part whose
// destinations count for those ids after the join).
struct TManualPart {
    std::string html;
    std::set<std::string> ids;
};

// Where the manual page may be cut: the offsets of its top-level sections (a <section> line
// whose next line is an <h1>), in order. The first one ends what goes before every section (the
// contents page, when there is one).
std::vector<size_t> TopLevelSectionOffsets(std::string_view manual);

// How many parts a manual of that size with that many top-level sections is printed in, with
// that many cores: one for a small manual (an extra engine start costs more than it saves),
// never more than the cores or the top-level sections. TOMEWISE_PDF_PARTS (a number) overrides
// the size and the cores, never the sections.
size_t ChoosePartCount(std::uintmax_t manualBytes, size_t topLevelSections, unsigned cores);

// Cuts the manual page into at most `parts` pages of about equal size (fewer when it has fewer
// top-level sections). Each has the manual's head; the text before the first section goes with
// the first; the last keeps the manual's end. Each part gets, hidden, a link to every section it
// holds (so the PDF has a destination for each) and an empty element for every id defined in
// another part (so a link there is kept; the join points it at the other part). A manual
// without sections or a body comes back whole as one part.
std::vector<TManualPart> SplitManual(std::string_view manual, size_t parts);

}  // namespace tw

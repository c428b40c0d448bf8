#pragma once
// Turns the printed manual into a book a reader can find their way in: bookmarks that mirror
// the topic tree, the project title as the document's title, page numbers at the foot of every
// page and, on the contents page, each entry's page number at its right edge.
#include <string>
#include <vector>

#include "publish/uPdfContents.h"

namespace tw {

struct TPdfFinishing {
    std::string title;                  // the document's title; "" keeps what the printer wrote
    std::vector<TManualEntry> entries;  // the sections in tree order (bookmarks, page numbers)
    bool contents = true;               // the pages before the first section are a contents page
};

// Reads the printed PDF at pdfPath, adds the bookmarks (one per entry the PDF has a destination
// for, nested as the entries' depths; an entry without one is left out and its children move up
// to its parent), the title, the page numbers and the contents page's numbers, and puts the
// result in pdfPath's place: it is written to a temporary file beside it and renamed, so a
// reader never sees a half-written file. Raises TError naming the file when the printed PDF
// cannot be read or the result cannot be written; the unfinished file is removed then, so a
// failed export leaves no manual behind that looks complete.
void FinishManualPdf(const std::string& pdfPath, const TPdfFinishing& finishing);

}  // namespace tw

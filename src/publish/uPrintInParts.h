#pragma once
// Prints the manual page to one PDF, in parts side by side when it is long enough to gain from
// it: each part by its own printer (own profile, own time limit), the PDFs then joined.
#include <cstddef>
#include <string>

namespace tw {

struct TPartsPrintReport {
    size_t parts = 1;  // how many printers ran
    double print = 0;  // seconds from the first printer's start until the last one ended
    double join = 0;   // seconds spent joining their PDFs
};

// Prints manualPath (a page in the output folder, beside its style sheet and assets) to pdfPath
// with the printer FindEdge finds (or the given one). `parts` 0 chooses the number of parts from
// the page's size and the cores (ChoosePartCount). Each printer gets timeoutMs (0: a limit from
// the size of its part). The part pages and PDFs are written beside the manual under names
// starting with "." and removed afterwards. When a printer fails, the others are ended and its
// error is raised; a cancelled publish (the calling thread's cancel token) ends them all and
// raises TPublishCancelled. pdfPath is only written once the whole PDF is complete.
TPartsPrintReport PrintManualInParts(const std::string& manualPath, const std::string& pdfPath,
                                     int timeoutMs = 0, const std::string& printer = {},
                                     size_t parts = 0);

}  // namespace tw

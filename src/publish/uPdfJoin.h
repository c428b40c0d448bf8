#pragma once
// Joining the PDFs of a manual printed in parts into one document that reads like a single
// print: pages in order, one set of named destinations pointing at the joined pages, and the
// links between the parts jumping where they should.
#include <set>
#include <string>
#include <vector>

namespace tw {

// One printed part and the element ids it holds: its destinations for those ids are the ones
// kept (another part may have one for them too, from a stand-in element).
struct TPdfPart {
    std::string path;
    std::set<std::string> ids;
};

// Writes the parts, in order, as one PDF at outputPath (replaced as a whole only once it is
// complete). The first part's document information (title, producer, dates) is kept. Each
// named destination comes from the first part holding its id, else from the first part that
// has it; links keep their named targets, so a link into another part lands there. Raises
// TError naming the part that cannot be read, or when the result cannot be written.
void JoinPdfParts(const std::vector<TPdfPart>& parts, const std::string& outputPath);

}  // namespace tw

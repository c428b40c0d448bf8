#pragma once
// What the insert commands accept from the author, without widgets: a web address for a link,
// the "rows,cols" answer for a table, and the topic link's JSON for the page.
#include <string>

namespace tw {

// The largest table the insert command makes (rows and columns each).
constexpr int kMaxTableCells = 100;

struct TTableSize {
    enum class TKind { None, Ok, TooLarge } kind = TKind::None;
    int rows = 0;
    int cols = 0;
};

// "rows,cols" (blanks around each number allowed). None: no comma, or a part that is not a
// positive whole number. TooLarge: a part above kMaxTableCells.
TTableSize ParseTableSize(const std::string& answer);

// False for addresses that run code or carry a document (javascript:, vbscript:, data:),
// whatever their letter case, and whatever blanks or control characters a browser would skip
// before or inside the scheme.
bool IsSafeLinkAddress(const std::string& address);

// {"href":"doc:<id>","text":"<title>"} as compact JSON with non-ASCII escaped.
std::string TopicLinkJson(const std::string& topicId, const std::string& title);

}  // namespace tw

#include "app/mainwindow/uInsertRules.h"

#include "app/mainwindow/uCaretSync.h"
#include "model/uJson.h"
#include "model/uTextUtils.h"

namespace tw {

TTableSize ParseTableSize(const std::string& answer) {
    TTableSize size;
    size_t comma = answer.find(',');
    if (comma == std::string::npos) return size;
    auto rows = ParseWholeNumber(answer.substr(0, comma));
    auto cols = ParseWholeNumber(answer.substr(comma + 1));
    if (!rows || !cols || *rows <= 0 || *cols <= 0) return size;
    if (*rows > kMaxTableCells || *cols > kMaxTableCells) {
        size.kind = TTableSize::TKind::TooLarge;
        return size;
    }
    size.kind = TTableSize::TKind::Ok;
    size.rows = static_cast<int>(*rows);
    size.cols = static_cast<int>(*cols);
    return size;
}

bool IsSafeLinkAddress(const std::string& address) {
    // A browser drops leading blanks and control characters and ignores tabs and line breaks
    // inside the scheme, so "java\tscript:" is still a script.
    std::string scheme;
    for (char c : address) {
        if (static_cast<unsigned char>(c) <= 0x20) continue;
        if (c == ':') {
            scheme = LowerAscii(scheme);
            return scheme != "javascript" && scheme != "vbscript" && scheme != "data";
        }
        if (c == '/' || c == '?' || c == '#') break;  // no scheme: a relative address
        scheme += c;
    }
    return true;
}

std::string TopicLinkJson(const std::string& topicId, const std::string& title) {
    TJsonWriter writer;
    writer.BeginObject().Member("href", "doc:" + topicId).Member("text", title).EndObject();
    return writer.Text();
}

}  // namespace tw

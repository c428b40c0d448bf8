/*
 * Reads a JSON file from disk into its parsed top-level object. The checks run in a fixed order:
 * the path exists, it is not a folder, the text is not blank once a leading UTF-8 byte-order mark
 * is dropped, it is valid UTF-8, it parses, and it holds an object. A missing path gives nullptr.
 * Every later failure raises TError built by DamagedFileMessage, naming the file and the first
 * reason found.
 */
#include "model/uJsonFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uJson.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

bool IsBlank(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// Why bytes that are not UTF-8 cannot be read, naming the likely cause when it is plain.
std::string NotUtf8Reason(std::string_view bytes) {
    // Both UTF-16 byte-order marks are checked before the scan, so such a file gets a plain reason
    // instead of a byte offset.
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return "it is UTF-16 text, not UTF-8";
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t before = pos;
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        // Only a replacement character produced from a single consumed byte is taken as the bad
        // spot; pos is put back to that byte's offset for the message.
        if (NextCodePoint(bytes, pos) == 0xFFFD && pos - before == 1) {
            pos = before;
            break;
        }
    }
    return "it is not UTF-8 text (byte " + std::to_string(pos) + ")";
}

}  // namespace

std::string DamagedFileMessage(const std::string& path, const std::string& reason) {
    return "The file \"" + path + "\" is damaged: " + reason + ".";
}

std::unique_ptr<TJsonValue> ReadJsonObjectFile(const std::string& path) {
    struct stat st {};
    // stat runs before reading so that an absent path can be told apart from one that exists but
    // cannot be read.
    if (::stat(path.c_str(), &st) != 0) {
        // Nothing there (also a link to nothing); any other failure is not "absent".
        if (errno == ENOENT || errno == ENOTDIR) return nullptr;
        throw TError("Cannot read the file \"" + path + "\": " + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) throw TError(DamagedFileMessage(path, "it is a folder, not a file"));
    std::string bytes = ReadFileBytes(path);
    std::string_view text(bytes);
    // The mark is dropped before the blank check, so a file holding only a byte-order mark and
    // spaces reads as empty.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (IsBlank(text)) throw TError(DamagedFileMessage(path, "it is empty"));
    if (!IsValidUtf8(text)) throw TError(DamagedFileMessage(path, NotUtf8Reason(text)));
    std::string reason;
    std::unique_ptr<TJsonValue> value = ParseJsonExplained(text, reason);
    if (!value) throw TError(DamagedFileMessage(path, reason));
    if (!value->IsObject())
        throw TError(DamagedFileMessage(path, "it does not hold a JSON object"));
    return value;
}

}  // namespace tw

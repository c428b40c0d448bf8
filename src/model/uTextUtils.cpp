/*
 * Byte-level ASCII and UTF-8 helpers: trimming, case folding and comparison that touch only ASCII
 * letters, substring replacement, line splitting and joining, a one-placeholder formatter, UTF-8
 * decoding and encoding, and a small HTML text decoder. NextCodePoint is the single UTF-8 decoder,
 * and IsValidUtf8 builds on it; DecodeCharacterReference writes what it decodes through
 * AppendUtf8. DecodeHtmlText drives DecodeCharacterReference over a string, and HtmlTextContent
 * strips tags before handing the text to it.
 */
#include "model/uTextUtils.h"

#include <cstdint>
#include <utility>

namespace tw {

namespace {
// Control characters, NUL and space count as trimmed; bytes 0x80 and up never do, so trimming
// never cuts into a multi-byte character.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }
// Only A–Z and a–z shift, by 32; every other byte, including UTF-8 bytes, passes unchanged, so
// folding keeps length and sequences intact.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

std::string TrimLeft(std::string_view text) {
    size_t b = 0;
    while (b < text.size() && IsTrimmed(text[b])) ++b;
    return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && IsTrimmed(text[e - 1])) --e;
    return std::string(text.substr(0, e));
}

// The second loop stops at b, so an all-blank string gives "" without e passing b.
std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(text[b])) ++b;
    while (e > b && IsTrimmed(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string HtmlEncode(std::string_view text) {
    std::string out;
    // The 16 extra bytes leave room for a few entities before the string has to grow.
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerChar(c);
    return out;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    // Folding never changes length, so unequal lengths can be rejected at once.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i])) return false;
    return true;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
    // StartsWithText("Hhc.exe", "HHC") is true.
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsWithText(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           SameText(text.substr(text.size() - suffix.size()), suffix);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would match at every position without advancing, so the text comes back
    // unchanged.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        // The search resumes after each replaced occurrence, so output is never rescanned:
        // ReplaceAll("aaa", "aa", "a") gives "aa".
        size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    size_t size = 0;
    // Two extra bytes per line for CR LF, so one reservation holds the whole result.
    for (const std::string& line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // CR LF counts as one break; a lone CR or LF each end a line. "a\r\n\nb" gives "a",
            // "", "b".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // A trailing break leaves start at the end, so no empty last line is added; empty text gives
    // no lines.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string FormatMessage(std::string_view pattern, std::string_view value) {
    std::string out(pattern);
    size_t at = out.find("%s");
    // Only the first %s is replaced; a pattern without one comes back as is.
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

char32_t NextCodePoint(std::string_view s, size_t& pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    // The lead byte sets the length: 0xxxxxxx one, 110xxxxx two, 1110xxxx three, 11110xxx four; a
    // continuation byte or anything else gives 0.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    // Every failure advances exactly one byte, which is what IsValidUtf8 uses to tell a bad
    // sequence from a real U+FFFD.
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) {
        unsigned char b = byte(pos + k);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin rejects overlong forms: C0 80 decodes to 0, below the two-byte minimum 0x80. Values
    // above the Unicode range and surrogates are refused too.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Shortest form by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise
    // four.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[pos]);
        // ASCII bytes skip the decoder.
        if (b < 0x80) {
            ++pos;
            continue;
        }
        size_t before = pos;
        char32_t cp = NextCodePoint(text, pos);
        // A genuine U+FFFD is three bytes long; a one-byte step means a bad sequence.
        if (cp == 0xFFFD && pos - before == 1) return false;
    }
    return true;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

size_t DecodeCharacterReference(std::string_view text, size_t pos, std::string& out) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string_view rest = text.substr(pos);
    for (const auto& [entity, c] : kEntities) {
        if (rest.starts_with(entity)) {
            out += c;
            return entity.size();
        }
    }
    // No numeric reference fits in fewer than four bytes; "&#1;" is the shortest.
    if (rest.size() < 4 || rest[1] != '#') return 0;
    const bool hex = rest[2] == 'x' || rest[2] == 'X';
    size_t i = hex ? 3 : 2;
    const size_t firstDigit = i;
    uint32_t value = 0;
    for (; i < rest.size(); ++i) {
        int digit = hex ? HexDigitValue(rest[i]) : (rest[i] >= '0' && rest[i] <= '9' ? rest[i] - '0' : -1);
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        // Checked after each digit, so a long run of digits stops long before uint32_t could
        // overflow.
        if (value > 0x10FFFF) return 0;
    }
    // At least one digit and a closing ';' are needed: "&#x;" and "&#65" stay as text.
    if (i == firstDigit || i >= rest.size() || rest[i] != ';') return 0;
    // NUL and surrogate values are refused, so such references stay as written.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    AppendUtf8(out, value);
    // "&#x41;" is six bytes and appends "A".
    return i + 1;
}

std::string DecodeHtmlText(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // An '&' that starts no known reference is copied, and scanning goes on at the next byte.
        size_t used = text[i] == '&' ? DecodeCharacterReference(text, i, out) : 0;
        if (used)
            i += used;
        else
            out += text[i++];
    }
    return out;
}

std::string HtmlTextContent(std::string_view html) {
    std::string text;
    text.reserve(html.size());
    bool inTag = false;
    for (char c : html) {
        // Everything from '<' to the next '>' is dropped; a '>' outside a tag is dropped as well.
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
    // Browsers store a no-break space typed into a page as "&nbsp;", the one named entity
    // beyond XML's that shows up in what the editor writes.
    text = DecodeHtmlText(ReplaceAll(text, "&nbsp;", "\xC2\xA0"));
    // Decoding follows tag removal, so "&lt;b&gt;" becomes the literal text "<b>". No-break spaces
    // become spaces before trimming, because Trim removes only bytes up to 0x20.
    return Trim(ReplaceAll(text, "\xC2\xA0", " "));
}

}  // namespace tw

/*
 * Converts between UTF-8 and Windows code page 1251 using a table built once from iconv.
 * TCp1251Table records the character of each upper-half byte and a reverse list sorted by
 * character. Cp1251Byte searches the reverse list, and ConvertToCp1251 uses it while walking UTF-8
 * input. The converter tracks style and script elements, so a character outside the code page
 * becomes a CSS escape, a JavaScript escape or a decimal reference. Cp1251ToUtf8 maps bytes back
 * through the upper table.
 */
#include "publish/uCodePage1251.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "model/uErrors.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// The upper half of the code page, read once from iconv: the character of every byte from
// 0x80 (0 where the code page defines none) and the same pairs sorted by character.
struct TCp1251Table {
    std::array<char32_t, 128> upper{};
    std::vector<std::pair<char32_t, unsigned char>> byChar;

    TCp1251Table() {
        iconv_t cd = ::iconv_open("UTF-32LE", "CP1251");
        // Raising here makes the static initialisation in Table fail, so the next call tries iconv
        // again rather than returning an empty table.
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw TError(
                "The conversion to code page 1251 is not available on this system (iconv).");
        for (int b = 0x80; b <= 0xFF; ++b) {
            char in = static_cast<char>(b);
            unsigned char out[8] = {};
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Each byte is converted alone after a state reset; a failure, or anything other than
            // one 4-byte character, leaves the upper entry 0 and adds no pair.
            if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
                outLeft != sizeof out - 4)
                continue;
            // UTF-32LE puts the lowest byte first: the bytes 0x10 0x04 0x00 0x00 give U+0410.
            char32_t cp = out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t{out[3]} << 24);
            upper[b - 0x80] = cp;
            byChar.emplace_back(cp, static_cast<unsigned char>(b));
        }
        ::iconv_close(cd);
        // Sorted by character for the lower_bound search in Cp1251Byte.
        std::sort(byChar.begin(), byChar.end());
    }
};

const TCp1251Table& Table() {
    // Built on the first call from any converter, under C++ thread-safe static initialisation.
    static const TCp1251Table table;
    return table;
}

void AppendDecimalReference(std::string& out, char32_t cp) {
    out += "&#";
    out += std::to_string(static_cast<unsigned long>(cp));
    out += ';';
}

void AppendHex(std::string& out, unsigned long value, int minDigits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*lX", minDigits, value);
    out += buf;
}

// Which element's raw text the converter is in: references are decoded only outside them.
enum class TRawText { None, Style, Script };

// Whether `html` at `pos` (a '<') opens or closes the named element.
bool TagAt(std::string_view html, size_t pos, std::string_view name, bool closing) {
    size_t at = pos + 1 + (closing ? 1 : 0);
    if (closing && (pos + 1 >= html.size() || html[pos + 1] != '/')) return false;
    if (at + name.size() > html.size() || !SameText(html.substr(at, name.size()), name))
        return false;
    if (at + name.size() == html.size()) return true;
    // The tag name must be followed by '>', '/', white space or the end of input: "</script>"
    // closes a script element, "</scripts>" does not.
    char next = html[at + name.size()];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' ||
           next == '\n' || next == '\f';
}

}  // namespace

int Cp1251Byte(char32_t cp) {
    // ASCII maps to itself without building the table.
    if (cp < 0x80) return static_cast<int>(cp);
    const auto& byChar = Table().byChar;
    // Finds the first pair not below (cp, 0); if two bytes share a character, the smaller byte
    // wins.
    auto it = std::lower_bound(byChar.begin(), byChar.end(),
                               std::make_pair(cp, static_cast<unsigned char>(0)));
    return (it != byChar.end() && it->first == cp) ? it->second : -1;
}

namespace {

std::string ConvertToCp1251(std::string_view html, bool rawTextElements) {
    std::string out;
    out.reserve(html.size());
    TRawText raw = TRawText::None;
    for (size_t pos = 0; pos < html.size();) {
        unsigned char c = static_cast<unsigned char>(html[pos]);
        if (c < 0x80) {
            // Tags are tracked only for HTML; in raw text, only the matching closing tag returns
            // to normal text.
            if (c == '<' && rawTextElements) {
                if (raw == TRawText::None) {
                    if (TagAt(html, pos, "style", false))
                        raw = TRawText::Style;
                    else if (TagAt(html, pos, "script", false))
                        raw = TRawText::Script;
                } else if (TagAt(html, pos, raw == TRawText::Style ? "style" : "script", true)) {
                    raw = TRawText::None;
                }
            }
            out += static_cast<char>(c);
            ++pos;
            continue;
        }
        // NextCodePoint moves pos past the sequence, which is the loop's only advance for
        // non-ASCII input.
        char32_t cp = NextCodePoint(html, pos);
        int b = Cp1251Byte(cp);
        if (b >= 0) {
            out += static_cast<char>(b);
        } else if (raw == TRawText::Style) {
            // The trailing space ends the CSS hex escape: U+4E2D becomes "\4E2D ".
            out += '\\';
            AppendHex(out, cp, 1);
            out += ' ';
        } else if (raw == TRawText::Script) {
            auto unit = [&](unsigned long u) {
                out += "\\u";
                AppendHex(out, u, 4);
            };
            if (cp > 0xFFFF) {
                unit(0xD800 + ((cp - 0x10000) >> 10));
                unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                unit(cp);
            }
        } else {
            AppendDecimalReference(out, cp);
        }
    }
    return out;
}

}  // namespace

std::string HtmlToCp1251(std::string_view html) {
    return ConvertToCp1251(html, true);
}

std::string TextToCp1251(std::string_view text) {
    return ConvertToCp1251(text, false);
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // Reserves one and a half times the input, as upper-half bytes grow to two or three UTF-8
    // bytes.
    out.reserve(bytes.size() + bytes.size() / 2);
    const auto& upper = Table().upper;
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            char32_t cp = upper[c - 0x80];
            // A 0 entry marks a byte iconv left undefined; it becomes U+FFFD.
            AppendUtf8(out, cp ? cp : 0xFFFD);
        }
    }
    return out;
}

}  // namespace tw

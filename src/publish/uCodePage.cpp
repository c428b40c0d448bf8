/*
 * Converts between UTF-8 and the single-byte Windows code pages in kKnownCodePages, using tables
 * built from iconv. On first use, Table builds one TCodePageTable per known code page. Each table
 * records the character of every upper-half byte and a reverse list sorted by character, so Byte
 * finds a character's byte by binary search. ConvertToCodePage walks UTF-8 input and copies ASCII
 * unchanged. It tracks whether it is inside a style or script element and writes each character
 * the code page lacks as a CSS escape, a JavaScript escape or a decimal reference; CodePageToUtf8
 * goes back through the upper table.
 */
#include "publish/uCodePage.h"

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

// Only these code pages get tables; Table raises TError for any other number, just as it does for
// one that iconv cannot open.
constexpr std::array kKnownCodePages = {kCodePage1251, kCodePage1252, kCodePage1250,
                                        kCodePage1253, kCodePage1254, kCodePage1257};

// The upper half of one code page, read from iconv: the character of every byte from 0x80 (0
// where the code page defines none) and the same pairs sorted by character.
struct TCodePageTable {
    int number = 0;
    // Stays false when iconv cannot open the code page; Table then raises instead of returning the
    // empty table.
    bool available = false;
    std::array<char32_t, 128> upper{};
    std::vector<std::pair<char32_t, unsigned char>> byChar;

    explicit TCodePageTable(int codePage) : number(codePage) {
        const std::string name = "CP" + std::to_string(codePage);
        iconv_t cd = ::iconv_open("UTF-32LE", name.c_str());
        // Returns early, leaving available false and both tables empty.
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        for (int b = 0x80; b <= 0xFF; ++b) {
            char in = static_cast<char>(b);
            unsigned char out[8] = {};
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Each byte is converted alone after the state reset just above; a byte that fails, or
            // yields anything other than exactly one 4-byte character, is skipped, so its upper
            // entry stays 0 and it gets no pair.
            if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
                outLeft != sizeof out - 4)
                continue;
            // UTF-32LE puts the lowest byte first: the bytes 0x10 0x04 0x00 0x00 give U+0410.
            char32_t cp = out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t{out[3]} << 24);
            upper[b - 0x80] = cp;
            byChar.emplace_back(cp, static_cast<unsigned char>(b));
        }
        ::iconv_close(cd);
        // Sorted by character so that Byte can search it with lower_bound.
        std::sort(byChar.begin(), byChar.end());
        available = true;
    }

    int Byte(char32_t cp) const {
        if (cp < 0x80) return static_cast<int>(cp);
        // Searching for (cp, 0) finds the first pair whose character is not below cp; when two
        // bytes share a character, the smaller byte is returned.
        auto it = std::lower_bound(byChar.begin(), byChar.end(),
                                   std::make_pair(cp, static_cast<unsigned char>(0)));
        return (it != byChar.end() && it->first == cp) ? it->second : -1;
    }
};

// The tables of every known code page, read once on first use.
const TCodePageTable& Table(const TCodePage& codePage) {
    // Built once, under C++ thread-safe static initialisation, the first time any code page is
    // asked for.
    static const std::vector<TCodePageTable> tables = [] {
        std::vector<TCodePageTable> all;
        for (const TCodePage& known : kKnownCodePages) all.emplace_back(known.number);
        return all;
    }();
    // A known but unavailable code page and an unknown number both fall through to the throw.
    for (const TCodePageTable& table : tables) {
        if (table.number != codePage.number) continue;
        if (!table.available) break;
        return table;
    }
    throw TError("The conversion to code page " + std::to_string(codePage.number) +
                 " is not available on this system (iconv).");
}

void AppendDecimalReference(std::string& out, char32_t cp) {
    out += "&#";
    out += std::to_string(static_cast<unsigned long>(cp));
    out += ';';
}

void AppendHex(std::string& out, unsigned long value, int minDigits) {
    char buf[16];
    // Zero-pads to minDigits uppercase digits: 0xE9 with 4 gives "00E9", and with 1 gives "E9".
    std::snprintf(buf, sizeof buf, "%0*lX", minDigits, value);
    out += buf;
}

// Which element's raw text the converter is in: references are decoded only outside them.
enum class TRawText { None, Style, Script };

// Whether `html` at `pos` (a '<') opens or closes the named element.
bool TagAt(std::string_view html, size_t pos, std::string_view name, bool closing) {
    // The name starts after "<", or after "</" for a closing tag.
    size_t at = pos + 1 + (closing ? 1 : 0);
    if (closing && (pos + 1 >= html.size() || html[pos + 1] != '/')) return false;
    if (at + name.size() > html.size() || !SameText(html.substr(at, name.size()), name))
        return false;
    if (at + name.size() == html.size()) return true;
    // The name must end here: "<style>" and "<script src=...>" match, "<styles>" does not.
    char next = html[at + name.size()];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' ||
           next == '\n' || next == '\f';
}

std::string ConvertToCodePage(std::string_view html, const TCodePageTable& table,
                              bool rawTextElements, bool* held) {
    // Assumed true until one character needs a reference or escape.
    if (held) *held = true;
    std::string out;
    out.reserve(html.size());
    TRawText raw = TRawText::None;
    for (size_t pos = 0; pos < html.size();) {
        unsigned char c = static_cast<unsigned char>(html[pos]);
        if (c < 0x80) {
            // Inside style or script, only the matching closing tag ends raw text, so a "<script"
            // within a style element is copied as plain text.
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
        // NextCodePoint advances pos past the whole sequence; the loop has no increment of its own
        // for non-ASCII input.
        char32_t cp = NextCodePoint(html, pos);
        int b = table.Byte(cp);
        if (b >= 0) {
            out += static_cast<char>(b);
            continue;
        }
        if (held) *held = false;
        if (raw == TRawText::Style) {
            // The space after the hex digits ends the CSS escape, so a following letter or digit
            // is not read as part of it.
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
            // Outside raw text, a decimal reference is written: U+4E2D becomes "&#20013;".
            AppendDecimalReference(out, cp);
        }
    }
    return out;
}

}  // namespace

int CodePageByte(const TCodePage& codePage, char32_t cp) {
    return Table(codePage).Byte(cp);
}

bool CodePageHolds(const TCodePage& codePage, std::string_view text) {
    const TCodePageTable* table = nullptr;
    for (size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        // The table is looked up only at the first non-ASCII character, so ASCII-only text returns
        // true without touching iconv or raising.
        if (!table) table = &Table(codePage);
        if (table->Byte(NextCodePoint(text, pos)) < 0) return false;
    }
    return true;
}

std::string HtmlToCodePage(std::string_view html, const TCodePage& codePage, bool* held) {
    return ConvertToCodePage(html, Table(codePage), true, held);
}

std::string TextToCodePage(std::string_view text, const TCodePage& codePage) {
    return ConvertToCodePage(text, Table(codePage), false, nullptr);
}

std::string CodePageToUtf8(std::string_view bytes, const TCodePage& codePage) {
    std::string out;
    // Reserves one and a half times the input, since each upper-half byte may grow to two or three
    // UTF-8 bytes.
    out.reserve(bytes.size() + bytes.size() / 2);
    const auto& upper = Table(codePage).upper;
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            char32_t cp = upper[c - 0x80];
            // A 0 entry marks a byte iconv could not convert; it becomes U+FFFD.
            AppendUtf8(out, cp ? cp : 0xFFFD);
        }
    }
    return out;
}

}  // namespace tw

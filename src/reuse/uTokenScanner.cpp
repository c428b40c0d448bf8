/*
 * Finds token syntax in a text by walking its bytes directly. TTokenReader::At reads one
 * "{keyword:name}" form from a given brace, using MatchCaseless for the keyword, a shared
 * TCharFinder for the closing brace and TInvalidUtf8Spots to reject names with bad bytes.
 * ConditionMarkers tries each "{" in rising order, which lets the brace finder and the
 * trailing-space cache reuse earlier answers.
 */
#include "reuse/uTokenScanner.h"

#include <algorithm>

#include "model/uTextUtils.h"

namespace tw {

namespace {

constexpr size_t npos = std::string_view::npos;

}  // namespace

// A letter in word matches either ASCII case, and a non-letter must match exactly. Because "s" may
// be the two-byte long s and "k" the three-byte Kelvin sign, the end can lie past pos plus the
// word length: "ſnip" ends 5 bytes on, not 4.
size_t MatchCaseless(std::string_view text, size_t pos, std::string_view word) {
    for (char want : word) {
        if (pos >= text.size()) return npos;
        const char got = text[pos];
        if (got == want || (want >= 'a' && want <= 'z' && got == want - 'a' + 'A')) {
            ++pos;
        } else if (want == 's' && text.substr(pos, 2) == "\xC5\xBF") {  // U+017F long s
            pos += 2;
        } else if (want == 'k' && text.substr(pos, 3) == "\xE2\x84\xAA") {  // U+212A Kelvin sign
            pos += 3;
        } else {
            return npos;
        }
    }
    return pos;
}

// The cached answer holds for any from between the last asked position and the found one, because
// no match lies in that stretch. For "a}b}" and '}', From(0) finds 1, From(1) reuses it, and
// From(2) searches again and finds 3.
size_t TCharFinder::From(size_t from) {
    if (FAskedFrom != npos && from >= FAskedFrom && (FFound == npos || from <= FFound))
        return FFound;
    FAskedFrom = from;
    FFound = from < FText.size() ? FText.find(FChar, from) : npos;
    return FFound;
}

namespace {

// Skips the ASCII prefix so that only the rest goes to the full UTF-8 check.
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i == text.size() || IsValidUtf8(text.substr(i));
}

}  // namespace

// Until the text is indexed, stretches of at most 256 bytes are checked directly. The first longer
// question indexes the whole text once, and after that every question is a binary search for a bad
// spot inside [from, to).
bool TInvalidUtf8Spots::Clean(size_t from, size_t to) const {
    if (to <= from) return true;
    constexpr size_t kShort = 256;
    if (to - from <= kShort && !FIndexed) return IsUtf8(FText.substr(from, to - from));
    if (!FIndexed) {
        FIndexed = true;
        if (!IsUtf8(FText)) {
            size_t pos = 0;
            while (pos < FText.size()) {
                const size_t before = pos;
                if (static_cast<unsigned char>(FText[pos]) < 0x80) {
                    ++pos;
                    continue;
                }
                // A non-ASCII byte that decodes to U+FFFD in a one-byte step is recorded, so the
                // spots come out ascending, as lower_bound needs.
                if (NextCodePoint(FText, pos) == 0xFFFD && pos - before == 1)
                    FSpots.push_back(before);
            }
        }
    }
    if (FSpots.empty()) return true;
    auto it = std::lower_bound(FSpots.begin(), FSpots.end(), from);
    return it == FSpots.end() || *it >= to;
}

TToken TTokenReader::At(size_t brace, size_t limit) {
    TToken token;
    const std::string_view text = FText;
    size_t pos = brace + 1;
    while (pos < limit && IsTokenSpace(text[pos])) ++pos;
    if (pos >= limit) return token;
    TTokenKind kind = TTokenKind::None;
    size_t after = npos;
    // '\xC5' is the lead byte of the long s, so it can only begin "snip".
    switch (text[pos]) {
        case 'v':
        case 'V':
            kind = TTokenKind::Variable;
            after = MatchCaseless(text, pos, "var");
            break;
        case 's':
        case 'S':
        case '\xC5':
            kind = TTokenKind::Snippet;
            after = MatchCaseless(text, pos, "snip");
            break;
        case 'b':
        case 'B':
            kind = TTokenKind::Begin;
            after = MatchCaseless(text, pos, "begincond");
            break;
        case 'e':
        case 'E':
            kind = TTokenKind::End;
            after = MatchCaseless(text, pos, "endcond");
            break;
        default:
            return token;
    }
    if (after == npos || after >= limit) return token;
    pos = after;
    while (pos < limit && IsTokenSpace(text[pos])) ++pos;
    if (pos >= limit) return token;
    // An unnamed end has an empty name range at the "}" itself.
    if (kind == TTokenKind::End && text[pos] == '}') {
        token.kind = kind;
        token.start = brace;
        token.end = pos + 1;
        token.nameStart = token.nameEnd = pos;
        return token;
    }
    if (text[pos] != ':') return token;
    // The name runs to the first "}": at least one character, all of it UTF-8.
    const size_t nameFrom = pos + 1;
    const size_t close = FCloseBrace.From(nameFrom);
    if (close == npos || close >= limit || close == nameFrom || !Clean(nameFrom, close))
        return token;
    size_t nameStart = nameFrom;
    while (nameStart < close && IsTokenSpace(text[nameStart])) ++nameStart;
    size_t nameEnd = close;
    // A name of white space only keeps one character: "{var: }" yields " ".
    if (nameStart == close) {
        nameStart = close - 1;  // a blank name: its last white-space character
    } else {
        // Names that share their "}" (one marker inside another's name) share the white
        // space before it: it is measured once.
        if (FTrailClose != close) {
            FTrailClose = close;
            FTrailStart = close;
            while (FTrailStart > nameFrom && IsTokenSpace(text[FTrailStart - 1])) --FTrailStart;
        }
        // For "{var: A  }": nameFrom 5, close 9, nameStart 6, trail start 7, so the name is
        // text[6, 7) = "A".
        nameEnd = std::max(FTrailStart, nameStart + 1);
    }
    token.kind = kind == TTokenKind::End ? TTokenKind::NamedEnd : kind;
    token.start = brace;
    token.end = close + 1;
    token.nameStart = nameStart;
    token.nameEnd = nameEnd;
    return token;
}

std::vector<TToken> TTokenReader::ConditionMarkers() {
    std::vector<TToken> markers;
    // Braces rise, so the close-brace queries in At rise too.
    for (size_t brace = FText.find('{'); brace != npos; brace = FText.find('{', brace + 1)) {
        TToken token = At(brace, FText.size());
        if (token.kind == TTokenKind::Begin || token.kind == TTokenKind::End ||
            token.kind == TTokenKind::NamedEnd)
            markers.push_back(token);
    }
    return markers;
}

}  // namespace tw

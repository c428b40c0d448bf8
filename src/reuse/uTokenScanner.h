#pragma once
// Recognises the pieces token expansion works on - tokens, blocks that hold only a condition
// marker, placeholder attributes - by walking the text once, without a pattern engine: no
// backtracking, so no input can make a search slow or run into a resource limit.
//
// What counts as a piece is exactly what the token syntax's patterns match with PCRE in UTF-8
// mode, caseless and dot-all: "\s" is the six ASCII white-space characters, keyword letters
// ignore ASCII case (and s also matches U+017F, k also U+212A, as Unicode case folding has
// it), and no part of a piece holds bytes that are not UTF-8.
#include <cstddef>
#include <string_view>
#include <vector>

namespace tw {

// \s of the token patterns.
inline bool IsTokenSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Matches `word` (lower-case ASCII letters and digits) caselessly at text[pos]; the end of the
// match, or npos.
size_t MatchCaseless(std::string_view text, size_t pos, std::string_view word);

// The first position at or after `from` whose character is `c`, or npos. Remembers its last
// answer, so a walk that asks with rising positions reads the text once.
class TCharFinder {
  public:
    TCharFinder(std::string_view text, char c) : FText(text), FChar(c) {}
    size_t From(size_t from);

  private:
    std::string_view FText;
    char FChar;
    size_t FAskedFrom = std::string_view::npos;
    size_t FFound = std::string_view::npos;
};

// Where a text holds bytes that are not UTF-8 (the pattern engine never matches across them).
// Short stretches are checked where they are; the whole text is looked through only once a
// long stretch is asked about.
class TInvalidUtf8Spots {
  public:
    explicit TInvalidUtf8Spots(std::string_view text) : FText(text) {}
    // Whether text[from, to) is all UTF-8 (both ends at character boundaries).
    bool Clean(size_t from, size_t to) const;

  private:
    std::string_view FText;
    mutable bool FIndexed = false;
    mutable std::vector<size_t> FSpots;  // start of every bad sequence, ascending
};

enum class TTokenKind { None, Variable, Snippet, Begin, End, NamedEnd };

// One token: text[start, end), its name text[nameStart, nameEnd) (empty for an unnamed end).
struct TToken {
    TTokenKind kind = TTokenKind::None;
    size_t start = 0, end = 0;
    size_t nameStart = 0, nameEnd = 0;
    std::string_view Name(std::string_view text) const {
        return text.substr(nameStart, nameEnd - nameStart);
    }
};

// Reads tokens of one text: "{var:Name}", "{snip:Name}", "{begincond:Name}", "{endcond}",
// "{endcond:Name}", with white space allowed after "{", around ":" and before "}". A name is
// everything up to the first "}" (at least one character), without the white space around it.
class TTokenReader {
  public:
    explicit TTokenReader(std::string_view text)
        : FText(text), FCloseBrace(text, '}'), FSpots(text) {}

    // The token starting at text[brace] (a "{") that ends before `limit`; kind None when there
    // is none.
    TToken At(size_t brace, size_t limit);
    // Every condition marker (Begin, End, NamedEnd) in the order of their "{"; markers may
    // start inside the name of another (both then end at the same "}").
    std::vector<TToken> ConditionMarkers();
    bool Clean(size_t from, size_t to) const { return FSpots.Clean(from, to); }

  private:
    std::string_view FText;
    TCharFinder FCloseBrace;
    TInvalidUtf8Spots FSpots;
    size_t FTrailClose = std::string_view::npos;  // the "}" FTrailStart belongs to
    size_t FTrailStart = 0;                       // where the white space before it starts
};

}  // namespace tw

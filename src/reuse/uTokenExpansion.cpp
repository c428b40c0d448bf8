// Expansion of reusable-content tokens in topic HTML, as the exporters publish it.
//
// Every stage rewrites the text in place and reports whether anything changed, so a stage that
// repeats itself stops as soon as a run leaves the text as it was. Tokens, marker-only blocks
// and placeholder attributes are found by walking the text (uTokenScanner), never by a
// backtracking search: every pass reads the text a bounded number of times, whatever it holds.
#include <string.h>

#include <algorithm>
#include <memory>

#include "model/uErrors.h"
#include "model/uTextUtils.h"
#include "reuse/uReusableContent.h"
#include "reuse/uTokenScanner.h"

namespace tw {

namespace {

constexpr int kSnippetRuns = 10;
constexpr int kConditionRuns = 10;
constexpr int kConditionPairIterations = 20;
constexpr size_t npos = std::string_view::npos;

// Builds the rewritten text only once the first replacement differs from what it replaces.
class TRewrite {
  public:
    explicit TRewrite(std::string_view source) : FSource(source) {}

    void Replace(size_t start, size_t end, std::string_view with) {
        std::string_view old = FSource.substr(start, end - start);
        if (with == old) return;
        if (!FChanged) {
            FChanged = true;
            FOut.reserve(FSource.size() + with.size() + 64);
        }
        FOut.append(FSource.substr(FCopied, start - FCopied));
        FOut.append(with);
        FCopied = end;
    }

    // Stores the result in `target` (which the source may view) and tells whether it changed.
    bool Commit(std::string& target) {
        if (!FChanged) return false;
        FOut.append(FSource.substr(FCopied));
        target = std::move(FOut);
        return true;
    }

  private:
    std::string_view FSource;
    std::string FOut;
    size_t FCopied = 0;
    bool FChanged = false;
};

// Position of the last `c` in text[from, to), or npos.
size_t LastIndexOf(std::string_view text, char c, size_t from, size_t to) {
    const void* hit = ::memrchr(text.data() + from, c, to - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data())
               : std::string_view::npos;
}

// Replaces every token of `kind` in text[from, limit) - searched as a text of its own - by
// what `evaluate(token, storage)` returns: a view of the text or of storage. Tokens are found
// on the unchanged text, left to right, without overlap.
template <typename Evaluate>
void ReplaceTokensIn(TRewrite& rewrite, TTokenReader& reader, std::string_view text, size_t from,
                     size_t limit, TTokenKind kind, Evaluate&& evaluate) {
    std::string storage;
    for (size_t brace = text.find('{', from); brace != npos && brace < limit;
         brace = text.find('{', brace + 1)) {
        const TToken token = reader.At(brace, limit);
        if (token.kind != kind) continue;
        storage.clear();
        rewrite.Replace(token.start, token.end, evaluate(token, storage));
        brace = token.end - 1;
    }
}

// Applies the replacement to the text between tags only: a "<" met in text starts markup that
// runs to the next ">" (or the end) and is left as it is, so tokens inside attribute values and
// comments stay untouched; the text up to the next "<" is searched as a text of its own.
//
// Only the runs holding a "{" can hold a token, so the walk jumps from one "{" to the next.
// Walking from a point in text, a "{" lies in markup exactly when a "<" comes before it and the
// first ">" after the last such "<" does not: that "<" either opened the markup or sits in it.
template <typename Evaluate>
bool ReplaceTokensInTextRuns(std::string& html, TTokenKind kind, Evaluate&& evaluate) {
    const std::string_view text(html);
    TRewrite rewrite(text);
    TTokenReader reader(text);
    size_t pos = 0;  // always a point in text, outside markup
    while (pos < text.size()) {
        const size_t brace = text.find('{', pos);
        if (brace == npos) break;
        const size_t lastOpen = LastIndexOf(text, '<', pos, brace);
        if (lastOpen != npos) {
            const size_t close = text.find('>', lastOpen);
            if (close == npos) break;  // markup to the end
            if (close > brace) {
                pos = close + 1;
                continue;
            }
        }
        const size_t next = text.find('<', brace);
        const size_t end = next == npos ? text.size() : next;
        ReplaceTokensIn(rewrite, reader, text, brace, end, kind, evaluate);
        pos = end;
    }
    return rewrite.Commit(html);
}

std::string_view TrimView(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
    return text.substr(b, e - b);
}

// A token's name as it is looked up: character references decoded, then trimmed. The result
// views either the raw name or `storage`.
std::string_view LookupName(std::string_view raw, std::string& storage) {
    if (raw.find('&') == std::string_view::npos) return TrimView(raw);
    storage.clear();
    storage.reserve(raw.size());
    size_t pos = 0;
    while (pos < raw.size()) {
        if (raw[pos] == '&') {
            size_t used = DecodeCharacterReference(raw, pos, storage);
            if (used > 0) {
                pos += used;
                continue;
            }
        }
        storage += raw[pos++];
    }
    return TrimView(storage);
}

// The block elements that disappear around a lone condition marker, as lower-case names.
constexpr std::string_view kMarkerBlockTags[] = {"p",          "div", "section", "article", "li",
                                                 "blockquote", "h1",  "h2",      "h3",      "h4",
                                                 "h5",         "h6",  "tr",      "td",      "th"};

bool IsAsciiWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Replaces every block that holds nothing but one marker of the wanted kinds (and white space)
// by the bare marker, left to right: "<tag attrs>", white space, the marker, white space,
// "</tag>" with the same tag name, the attributes running to the first ">". Walks every "<"
// once; what several "<" share (their ">", the marker after it) is read once.
bool ReplaceMarkerOnlyBlocks(std::string& html, bool beginMarkers) {
    const std::string_view text(html);
    TRewrite rewrite(text);
    TTokenReader reader(text);
    TCharFinder tagClose(text, '>');
    size_t lastGt = npos, lastBrace = npos;  // the ">" last read and the "{" after its spaces
    TToken marker;
    size_t markerEnd = npos, closeTag = npos;  // the marker last read and where its spaces end
    for (size_t open = text.find('<'); open != npos; open = text.find('<', open + 1)) {
        // The tag's ">" is the first one after the "<" (names hold none); most tags are
        // passed over here, as no marker follows it.
        const size_t gt = tagClose.From(open + 1);
        if (gt == npos) break;
        if (gt != lastGt) {
            lastGt = gt;
            lastBrace = gt + 1;
            while (lastBrace < text.size() && IsTokenSpace(text[lastBrace])) ++lastBrace;
            marker = lastBrace < text.size() && text[lastBrace] == '{'
                         ? reader.At(lastBrace, text.size())
                         : TToken();
        }
        const bool wanted =
            beginMarkers ? marker.kind == TTokenKind::Begin
                         : marker.kind == TTokenKind::End || marker.kind == TTokenKind::NamedEnd;
        if (!wanted) continue;
        std::string_view tag;
        size_t pos = npos;
        for (std::string_view candidate : kMarkerBlockTags) {
            pos = MatchCaseless(text, open + 1, candidate);
            if (pos != npos) {
                tag = candidate;
                break;
            }
        }
        if (pos == npos || (pos < text.size() && IsAsciiWordChar(text[pos]))) continue;
        if (!reader.Clean(pos, gt)) continue;
        if (marker.end != markerEnd) {
            markerEnd = marker.end;
            closeTag = markerEnd;
            while (closeTag < text.size() && IsTokenSpace(text[closeTag])) ++closeTag;
        }
        if (text.substr(closeTag, 2) != "</") continue;
        const size_t nameEnd = MatchCaseless(text, closeTag + 2, tag);
        if (nameEnd == npos || nameEnd >= text.size() || text[nameEnd] != '>') continue;
        rewrite.Replace(open, nameEnd + 1, text.substr(marker.start, marker.end - marker.start));
        open = nameEnd;
    }
    return rewrite.Commit(html);
}

// Replaces a block that holds nothing but one condition marker by the bare marker, so that
// removing conditional content leaves no empty paragraph behind.
void StripConditionMarkerOnlyBlocks(std::string& html) {
    ReplaceMarkerOnlyBlocks(html, true);
    ReplaceMarkerOnlyBlocks(html, false);
}

// One pass of pairing, left to right without overlap: a begin marker with the first end
// marker of `endKind` after it (whatever lies between); `evaluate(text, begin, end, storage)`
// gives the replacement of the whole stretch. `markers` are the text's condition markers.
template <typename Evaluate>
bool ReplaceConditionPairs(std::string& html, const TTokenReader& reader,
                           const std::vector<TToken>& markers, TTokenKind endKind,
                           Evaluate&& evaluate) {
    const std::string_view text(html);
    TRewrite rewrite(text);
    std::string storage;
    size_t pos = 0;  // end of the last pair
    size_t end = 0;  // index of the first end marker not yet passed
    for (size_t i = 0; i < markers.size(); ++i) {
        const TToken& begin = markers[i];
        if (begin.kind != TTokenKind::Begin || begin.start < pos) continue;
        while (end < markers.size() &&
               (markers[end].start < begin.end || markers[end].kind != endKind))
            ++end;
        if (end == markers.size()) break;  // later begin markers end no earlier
        const TToken& close = markers[end];
        if (!reader.Clean(begin.end, close.start)) continue;
        storage.clear();
        rewrite.Replace(begin.start, close.end, evaluate(text, begin, close, storage));
        pos = close.end;
    }
    return rewrite.Commit(html);
}

// Removes every condition marker, left to right without overlap.
void RemoveConditionMarkers(std::string& html) {
    const std::string_view text(html);
    TRewrite rewrite(text);
    TTokenReader reader(text);
    size_t pos = 0;
    for (const TToken& marker : reader.ConditionMarkers()) {
        if (marker.start < pos) continue;
        rewrite.Replace(marker.start, marker.end, {});
        pos = marker.end;
    }
    rewrite.Commit(html);
}

// Placeholder attributes: white space, the attribute's name, '="', and the value up to the
// next '"'. Returns the end of the attribute (after its closing quote), or npos. `stopAtGt`:
// the value may not hold a ">" either.
size_t AttributeAt(std::string_view text, size_t space, std::string_view name, TCharFinder& quote,
                   TCharFinder& gt, const TInvalidUtf8Spots& spots, bool stopAtGt,
                   size_t& valueStart) {
    if (!IsTokenSpace(text[space])) return npos;
    size_t pos = MatchCaseless(text, space + 1, name);
    if (pos == npos || text.substr(pos, 2) != "=\"") return npos;
    valueStart = pos + 2;
    const size_t close = quote.From(valueStart);
    if (close == npos || !spots.Clean(valueStart, close)) return npos;
    if (stopAtGt) {
        const size_t angle = gt.From(valueStart);
        if (angle != npos && angle < close) return npos;
    }
    return close + 1;
}

// Whether a style value marks a placeholder: "border" \s* ":" \s* "1px" \s+ "dashed" or
// "background" \s* ":" \s* "#eef5ff", anywhere in it, in any letter case.
bool IsPlaceholderStyle(std::string_view value) {
    auto skipSpace = [&](size_t pos) {
        while (pos < value.size() && IsTokenSpace(value[pos])) ++pos;
        return pos;
    };
    for (size_t pos = 0; pos < value.size(); ++pos) {
        const char c = value[pos];
        if (c != 'b' && c != 'B') continue;
        size_t at = MatchCaseless(value, pos, "border");
        if (at != npos) {
            at = skipSpace(at);
            if (at < value.size() && value[at] == ':') {
                at = MatchCaseless(value, skipSpace(at + 1), "1px");
                if (at != npos) {
                    const size_t word = skipSpace(at);
                    if (word > at && MatchCaseless(value, word, "dashed") != npos) return true;
                }
            }
            continue;
        }
        at = MatchCaseless(value, pos, "background");
        if (at == npos) continue;
        at = skipSpace(at);
        if (at < value.size() && value[at] == ':' &&
            MatchCaseless(value, skipSpace(at + 1), "#eef5ff") != npos)
            return true;
    }
    return false;
}

enum class TDecoration { Style, Editable, Title };

// Removes every attribute of one kind of placeholder decoration, left to right. Candidates are
// found from their '="'; the name and the white space before it are read backwards from there.
void RemoveDecoration(std::string& html, TDecoration kind) {
    const std::string_view text(html);
    TRewrite rewrite(text);
    TCharFinder quote(text, '"'), gt(text, '>');
    const TInvalidUtf8Spots spots(text);
    const std::string_view name = kind == TDecoration::Style      ? "style"
                                  : kind == TDecoration::Editable ? "contenteditable"
                                                                  : "title";
    size_t pos = 0;
    for (size_t eq = text.find("=\""); eq != npos; eq = text.find("=\"", eq + 1)) {
        // The name ends at '='; "style" may start with the two-byte long s.
        for (size_t nameBytes : {name.size(), name.size() + 1}) {
            if (eq < nameBytes + 1) continue;
            const size_t space = eq - nameBytes - 1;
            if (space < pos) continue;
            size_t valueStart = 0;
            const size_t end = AttributeAt(text, space, name, quote, gt, spots,
                                           kind == TDecoration::Style, valueStart);
            if (end == npos) continue;
            if (kind == TDecoration::Style &&
                !IsPlaceholderStyle(text.substr(valueStart, end - 1 - valueStart)))
                continue;
            if (kind == TDecoration::Editable &&
                MatchCaseless(text, valueStart, "false") != end - 1)
                continue;
            rewrite.Replace(space, end, {});
            pos = end;
            eq = end - 1;
            break;
        }
    }
    rewrite.Commit(html);
}

// Removes the attributes that mark placeholders in the editor: a dashed-border or #eef5ff
// style, contenteditable="false", and every double-quoted title.
void StripPlaceholderDecoration(std::string& html) {
    RemoveDecoration(html, TDecoration::Style);
    RemoveDecoration(html, TDecoration::Editable);
    RemoveDecoration(html, TDecoration::Title);
}

class TExpander {
  public:
    explicit TExpander(const TReusableProjectContent& content) : FContent(content) {}

    std::string Expand(std::string_view html) {
        std::string text(html);
        if (text.empty()) return text;
        if (text.find('{') != std::string::npos) {
            for (int run = 0; run < kSnippetRuns; ++run)
                if (!ReplaceSnippetTokens(text)) break;
            for (int run = 0; run < kConditionRuns; ++run)
                if (!ReplaceConditionTokens(text)) break;
            ReplaceVariableTokens(text);
        }
        StripPlaceholderDecoration(text);
        return text;
    }

  private:
    bool ReplaceSnippetTokens(std::string& html) {
        return ReplaceTokensInTextRuns(
            html, TTokenKind::Snippet, [&](const TToken& token, std::string& storage) {
                std::string nameStorage;
                const TReusableSnippet* snippet =
                    FContent.FindSnippet(LookupName(token.Name(html), nameStorage));
                if (!snippet || snippet->Html.empty() || IsActive(snippet) ||
                    FActive.size() >= static_cast<size_t>(kMaxSnippetNesting))
                    return std::string_view();
                if (++FSnippetCount > kMaxSnippetExpansions) ThrowTooMuchSnippetContent();
                FActive.push_back(snippet);
                storage = Expand(snippet->Html);
                FActive.pop_back();
                FSnippetBytes += storage.size();
                if (FSnippetBytes > kMaxSnippetOutput) ThrowTooMuchSnippetContent();
                return std::string_view(storage);
            });
    }

    [[noreturn]] static void ThrowTooMuchSnippetContent() {
        throw TError(
            "The snippets of a topic expand to more than 64 MB of HTML or more than 100000 "
            "snippets. A snippet probably includes other snippets many times over.");
    }

    bool ReplaceVariableTokens(std::string& html) {
        return ReplaceTokensInTextRuns(
            html, TTokenKind::Variable, [&](const TToken& token, std::string& storage) {
                std::string nameStorage;
                const TReusableVariable* variable =
                    FContent.FindVariable(LookupName(token.Name(html), nameStorage));
                if (!variable) return std::string_view();
                storage = HtmlEncode(variable->Value);
                return std::string_view(storage);
            });
    }

    bool ConditionEnabled(std::string_view rawName) const {
        std::string nameStorage;
        return FContent.ConditionEnabled(LookupName(rawName, nameStorage), false);
    }

    bool ReplaceConditionTokens(std::string& html) {
        // Every step needs a marker; without one the whole run leaves the text as it is.
        if (html.find('{') == std::string::npos || TTokenReader(html).ConditionMarkers().empty())
            return false;

        StripConditionMarkerOnlyBlocks(html);
        auto namedPair = [&](std::string_view text, const TToken& begin, const TToken& end,
                             std::string&) {
            std::string beginStorage, endStorage;
            std::string_view name = LookupName(begin.Name(text), beginStorage);
            std::string_view endName = LookupName(end.Name(text), endStorage);
            // Markers of different conditions stay for the final sweep.
            if (!SameText(name, endName)) return text.substr(begin.start, end.end - begin.start);
            return FContent.ConditionEnabled(name, false)
                       ? text.substr(begin.end, end.start - begin.end)
                       : std::string_view();
        };
        auto unnamedPair = [&](std::string_view text, const TToken& begin, const TToken& end,
                               std::string&) {
            return ConditionEnabled(begin.Name(text))
                       ? text.substr(begin.end, end.start - begin.end)
                       : std::string_view();
        };
        // The markers are read again only after a pass changed the text.
        auto reader = std::make_unique<TTokenReader>(html);
        std::vector<TToken> markers = reader->ConditionMarkers();
        auto pass = [&](TTokenKind endKind, auto& evaluate) {
            const bool hasEnd = std::any_of(markers.begin(), markers.end(),
                                            [&](const TToken& t) { return t.kind == endKind; });
            if (!hasEnd || !ReplaceConditionPairs(html, *reader, markers, endKind, evaluate))
                return false;
            reader = std::make_unique<TTokenReader>(html);
            markers = reader->ConditionMarkers();
            return true;
        };
        for (int i = 0; i < kConditionPairIterations; ++i) {
            bool changed = pass(TTokenKind::NamedEnd, namedPair);
            changed |= pass(TTokenKind::End, unnamedPair);
            if (!changed) break;
        }
        RemoveConditionMarkers(html);
        return true;
    }

    bool IsActive(const TReusableSnippet* snippet) const {
        for (const TReusableSnippet* active : FActive)
            if (active == snippet) return true;
        return false;
    }

    const TReusableProjectContent& FContent;
    std::vector<const TReusableSnippet*> FActive;  // snippets being expanded, outermost first
    size_t FSnippetBytes = 0;                      // HTML produced by snippets, in all
    size_t FSnippetCount = 0;                      // snippets expanded, in all
};

}  // namespace

std::string ExpandReusableContent(const TReusableProjectContent& AContent, std::string_view AHtml) {
    TExpander expander(AContent);
    return expander.Expand(AHtml);
}

std::string ExpandReusableContent(const TDocProject* P, std::string_view AHtml) {
    if (!P || P->RootPath().empty() || AHtml.empty()) return std::string(AHtml);
    TReusableProjectContent content;
    content.LoadFromProject(P);
    return ExpandReusableContent(content, AHtml);
}

}  // namespace tw

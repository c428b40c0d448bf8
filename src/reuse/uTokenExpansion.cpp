// Expansion of reusable-content tokens in topic HTML, as the exporters publish it.
//
// Every stage rewrites the text in place and reports whether anything changed, so a stage that
// repeats itself stops as soon as a run leaves the text as it was. Stages whose patterns all
// need a character or word that the text does not hold are skipped outright; those checks only
// ever skip work that could not have matched.
#include <string.h>

#include <algorithm>

#include "model/uErrors.h"
#include "model/uRegex.h"
#include "model/uTextUtils.h"
#include "reuse/uReusableContent.h"

namespace tw {

namespace {

constexpr int kSnippetRuns = 10;
constexpr int kConditionRuns = 10;
constexpr int kConditionPairIterations = 20;

constexpr uint32_t kTokenOptions = TRegex::Caseless | TRegex::DotAll;

// Every pattern of the expansion with the numbers of the groups it reads.
struct TPatterns {
    TRegex variable{R"(\{\s*var\s*:\s*(?<name>[^\}]+?)\s*\})", kTokenOptions};
    TRegex snippet{R"(\{\s*snip\s*:\s*(?<name>[^\}]+?)\s*\})", kTokenOptions};
    TRegex beginMarkerBlock{
        R"(<(?<tag>p|div|section|article|li|blockquote|h[1-6]|tr|td|th)\b(?<attrs>[^>]*)>\s*(?<token>\{\s*begincond\s*:\s*[^\}]+?\s*\})\s*</\k<tag>>)",
        kTokenOptions};
    TRegex endMarkerBlock{
        R"(<(?<tag>p|div|section|article|li|blockquote|h[1-6]|tr|td|th)\b(?<attrs>[^>]*)>\s*(?<token>\{\s*endcond\s*(?::\s*[^\}]+?\s*)?\})\s*</\k<tag>>)",
        kTokenOptions};
    TRegex namedPair{
        R"(\{\s*begincond\s*:\s*(?<name>[^\}]+?)\s*\}(?<body>.*?)\{\s*endcond\s*:\s*(?<endname>[^\}]+?)\s*\})",
        kTokenOptions};
    TRegex unnamedPair{R"(\{\s*begincond\s*:\s*(?<name>[^\}]+?)\s*\}(?<body>.*?)\{\s*endcond\s*\})",
                       kTokenOptions};
    TRegex anyMarker{R"(\{\s*begincond\s*:\s*[^\}]+?\s*\}|\{\s*endcond\s*(?::\s*[^\}]+?\s*)?\})",
                     kTokenOptions};
    TRegex decorationStyle{
        R"(\sstyle="[^">]*(border\s*:\s*1px\s+dashed|background\s*:\s*#eef5ff)[^">]*")",
        TRegex::Caseless};
    TRegex decorationEditable{R"(\scontenteditable="false")", TRegex::Caseless};
    TRegex titleAttribute{R"(\stitle="[^"]*")", TRegex::Caseless};

    size_t variableName = Group(variable, "name");
    size_t snippetName = Group(snippet, "name");
    size_t beginBlockToken = Group(beginMarkerBlock, "token");
    size_t endBlockToken = Group(endMarkerBlock, "token");
    size_t namedPairName = Group(namedPair, "name");
    size_t namedPairBody = Group(namedPair, "body");
    size_t namedPairEndName = Group(namedPair, "endname");
    size_t unnamedPairName = Group(unnamedPair, "name");
    size_t unnamedPairBody = Group(unnamedPair, "body");

    static size_t Group(const TRegex& re, std::string_view name) {
        return static_cast<size_t>(re.GroupNumber(name));
    }
};

const TPatterns& Patterns() {
    static const TPatterns patterns;
    return patterns;
}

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

// Replaces every match of `re` in source[offset, offset + subject.size()) - searched as a text
// of its own - by what `evaluate(match, storage)` returns: a view of the subject or of storage.
// Matches are found on the unchanged text, left to right, without overlap.
template <typename Evaluate>
void ReplaceMatchesIn(TRewrite& rewrite, std::string_view subject, size_t offset, const TRegex& re,
                      Evaluate&& evaluate) {
    TRegexMatch m;
    std::string storage;
    size_t pos = 0;
    while (pos <= subject.size() && re.Search(subject, m, pos)) {
        if (m.End() == m.Start()) {
            // An empty match is left in place (none of our patterns can match empty).
            pos = m.End() + 1;
            continue;
        }
        storage.clear();
        std::string_view with = evaluate(m, storage);
        rewrite.Replace(offset + m.Start(), offset + m.End(), with);
        pos = m.End();
    }
}

template <typename Evaluate>
bool ReplaceMatches(std::string& text, const TRegex& re, Evaluate&& evaluate) {
    TRewrite rewrite(text);
    ReplaceMatchesIn(rewrite, text, 0, re, evaluate);
    return rewrite.Commit(text);
}

bool RemoveMatches(std::string& text, const TRegex& re) {
    return ReplaceMatches(text, re,
                          [](const TRegexMatch&, std::string&) { return std::string_view(); });
}

// Position of the last `c` in text[from, to), or npos.
size_t LastIndexOf(std::string_view text, char c, size_t from, size_t to) {
    const void* hit = ::memrchr(text.data() + from, c, to - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data())
               : std::string_view::npos;
}

// Applies the replacement to the text between tags only: a "<" met in text starts markup that
// runs to the next ">" (or the end) and is left as it is, so tokens inside attribute values and
// comments stay untouched; the text up to the next "<" is searched as a text of its own.
//
// Only the runs holding a "{" can hold a token, so the walk jumps from one "{" to the next.
// Walking from a point in text, a "{" lies in markup exactly when a "<" comes before it and the
// first ">" after the last such "<" does not: that "<" either opened the markup or sits in it.
template <typename Evaluate>
bool ReplaceTokensInTextRuns(std::string& html, const TRegex& re, Evaluate&& evaluate) {
    const std::string_view text(html);
    constexpr size_t npos = std::string_view::npos;
    TRewrite rewrite(text);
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
        // Matches start at a "{", so searching from the run's first one finds what the whole
        // run would give.
        ReplaceMatchesIn(rewrite, text.substr(brace, end - brace), brace, re, evaluate);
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

// A stretch of the text around one anchor that holds the whole of any match involving it.
struct TWindow {
    size_t start = 0;
    size_t end = 0;
};

// Replaces matches that can only lie in windows around anchors that are cheap to find, so the
// pattern is tried only there instead of at every "<" or space of the text. `nextWindow`
// yields the windows of the anchors from `cursor` on, in the text's order; for each, the
// pattern is searched in the text cut off at the window's end, from the window's start (or
// the end of the last match, so matches never overlap). This finds exactly the matches of a
// search over the whole text as long as every match lies in the window of its anchor, and a
// match from a given start never depends on what follows its end.
template <typename NextWindow, typename Evaluate>
bool ReplaceMatchesInWindows(std::string& html, const TRegex& re, NextWindow&& nextWindow,
                             Evaluate&& evaluate) {
    const std::string_view text(html);
    TRewrite rewrite(text);
    TRegexMatch m;
    std::string storage;
    size_t pos = 0, cursor = 0;
    TWindow window;
    while (nextWindow(text, cursor, window)) {
        const size_t from = std::max(pos, window.start);
        if (from >= window.end || !re.Search(text.substr(0, window.end), m, from)) continue;
        storage.clear();
        rewrite.Replace(m.Start(), m.End(), evaluate(m, storage));
        pos = m.End();
    }
    return rewrite.Commit(html);
}

// ASCII white space, as PCRE's \s knows it here. Taking a character more would only add
// windows that the pattern then rejects; taking one less would lose matches.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Anchors of the decoration patterns: `name="` in any ASCII letter case (none of the letters
// of these names has a non-ASCII case partner). A match starts at most `lead` bytes before the
// '=' and ends at the first '"' after the opening one.
auto AttributeWindows(std::string_view name, size_t lead) {
    return [name, lead](std::string_view text, size_t& cursor, TWindow& window) {
        constexpr size_t npos = std::string_view::npos;
        for (size_t q = text.find("=\"", cursor); q != npos; q = text.find("=\"", q + 1)) {
            if (q < name.size() || !SameText(text.substr(q - name.size(), name.size()), name))
                continue;
            const size_t quote = text.find('"', q + 2);
            if (quote == npos) return false;
            window = {q >= lead ? q - lead : 0, quote + 1};
            cursor = q + 1;
            return true;
        }
        return false;
    };
}

// Removes the attributes that mark placeholders in the editor: a dashed-border or #eef5ff
// style, contenteditable="false", and every double-quoted title.
void StripPlaceholderDecoration(std::string& html) {
    const TPatterns& p = Patterns();
    auto remove = [](const TRegexMatch&, std::string&) { return std::string_view(); };
    // \s, then "style" whose s may be the two-byte long s.
    ReplaceMatchesInWindows(html, p.decorationStyle, AttributeWindows("tyle", 7), remove);
    ReplaceMatchesInWindows(html, p.decorationEditable, AttributeWindows("contenteditable", 16),
                            remove);
    ReplaceMatchesInWindows(html, p.titleAttribute, AttributeWindows("title", 6), remove);
}

// Anchors of the marker-only block patterns: a "{" right after a ">" and white space. A block
// holding only a marker has that shape; its match starts after the ">" before the tag's own
// (attributes hold no ">") and ends at the first ">" after the marker's "}", which closes the
// end tag.
bool NextMarkerBlockWindow(std::string_view text, size_t& cursor, TWindow& window) {
    constexpr size_t npos = std::string_view::npos;
    for (size_t brace = text.find('{', cursor); brace != npos; brace = text.find('{', brace + 1)) {
        size_t tagEnd = brace;
        while (tagEnd > 0 && IsSpace(text[tagEnd - 1])) --tagEnd;
        if (tagEnd == 0 || text[--tagEnd] != '>') continue;
        const size_t before = LastIndexOf(text, '>', 0, tagEnd);
        const size_t markerEnd = text.find('}', brace);
        if (markerEnd == npos) return false;
        const size_t blockEnd = text.find('>', markerEnd);
        if (blockEnd == npos) return false;
        window = {before == npos ? 0 : before + 1, blockEnd + 1};
        cursor = brace + 1;
        return true;
    }
    return false;
}

// Replaces a block that holds nothing but one condition marker by the bare marker, so that
// removing conditional content leaves no empty paragraph behind.
void StripConditionMarkerOnlyBlocks(std::string& html) {
    const TPatterns& p = Patterns();
    ReplaceMatchesInWindows(
        html, p.beginMarkerBlock, NextMarkerBlockWindow,
        [&](const TRegexMatch& m, std::string&) { return m.Group(p.beginBlockToken); });
    ReplaceMatchesInWindows(
        html, p.endMarkerBlock, NextMarkerBlockWindow,
        [&](const TRegexMatch& m, std::string&) { return m.Group(p.endBlockToken); });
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
        const TPatterns& p = Patterns();
        return ReplaceTokensInTextRuns(
            html, p.snippet, [&](const TRegexMatch& m, std::string& storage) {
                std::string nameStorage;
                const TReusableSnippet* snippet =
                    FContent.FindSnippet(LookupName(m.Group(p.snippetName), nameStorage));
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
        const TPatterns& p = Patterns();
        return ReplaceTokensInTextRuns(
            html, p.variable, [&](const TRegexMatch& m, std::string& storage) {
                std::string nameStorage;
                const TReusableVariable* variable =
                    FContent.FindVariable(LookupName(m.Group(p.variableName), nameStorage));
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
        const TPatterns& p = Patterns();
        // Every step needs a marker; without one the whole run leaves the text as it is.
        TRegexMatch marker;
        if (html.find('{') == std::string::npos || !p.anyMarker.Search(html, marker)) return false;

        StripConditionMarkerOnlyBlocks(html);
        for (int i = 0; i < kConditionPairIterations; ++i) {
            bool changed =
                ReplaceMatches(html, p.namedPair, [&](const TRegexMatch& m, std::string&) {
                    std::string beginStorage, endStorage;
                    std::string_view name = LookupName(m.Group(p.namedPairName), beginStorage);
                    std::string_view endName = LookupName(m.Group(p.namedPairEndName), endStorage);
                    // Markers of different conditions stay for the final sweep.
                    if (!SameText(name, endName)) return m.Group(0);
                    return FContent.ConditionEnabled(name, false) ? m.Group(p.namedPairBody)
                                                                  : std::string_view();
                });
            changed |= ReplaceMatches(html, p.unnamedPair, [&](const TRegexMatch& m, std::string&) {
                return ConditionEnabled(m.Group(p.unnamedPairName)) ? m.Group(p.unnamedPairBody)
                                                                    : std::string_view();
            });
            if (!changed) break;
        }
        RemoveMatches(html, p.anyMarker);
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

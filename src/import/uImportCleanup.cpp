#include "import/uImportCleanup.h"

#include <array>
#include <cstdint>

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uRegex.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

constexpr uint32_t kHtmlOptions = TRegex::Caseless | TRegex::DotAll;

std::string RemoveAll(std::string_view text, const TRegex& pattern) {
    return pattern.ReplaceAll(text, std::string_view());
}

// ---- Active content -------------------------------------------------------------------------

bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A browser reads "&#106" without its semicolon and knows "&colon;", "&Tab;" and "&NewLine;",
// all of which can hide the scheme of an address; this decoding is only for that check.
std::string DecodeForSchemeCheck(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size();) {
        if (value[i] != '&') {
            out += value[i++];
            continue;
        }
        std::string_view rest = value.substr(i);
        if (StartsWithText(rest, "&colon;")) {
            out += ':';
            i += 7;
        } else if (StartsWithText(rest, "&tab;")) {
            i += 5;
        } else if (StartsWithText(rest, "&newline;")) {
            i += 9;
        } else if (rest.size() > 2 && rest[1] == '#') {
            const bool hex = rest[2] == 'x' || rest[2] == 'X';
            size_t j = hex ? 3 : 2;
            uint32_t code = 0;
            const size_t first = j;
            for (; j < rest.size(); ++j) {
                int digit = hex ? HexDigitValue(rest[j])
                                : (rest[j] >= '0' && rest[j] <= '9' ? rest[j] - '0' : -1);
                if (digit < 0) break;
                if (code < 0x110000) code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            }
            if (j == first) {
                out += value[i++];
                continue;
            }
            if (j < rest.size() && rest[j] == ';') ++j;
            if (code > 0 && code < 0x110000) AppendUtf8(out, code);
            i += j;
        } else {
            size_t used = DecodeCharacterReference(value, i, out);
            if (used == 0)
                out += value[i++];
            else
                i += used;
        }
    }
    return out;
}

// The value decoded, without white space and control characters (browsers skip them inside
// a scheme), in lower case.
std::string CompactValue(std::string_view value) {
    std::string compact;
    for (char c : DecodeForSchemeCheck(value)) {
        if (static_cast<unsigned char>(c) > 0x20) compact += c;
    }
    return LowerAscii(compact);
}

// Whether a script scheme starts at `pos` ("javascript&..." counts: an unknown reference may
// stand for the colon).
bool ScriptSchemeAt(std::string_view compact, size_t pos) {
    for (std::string_view scheme : {"javascript", "vbscript", "livescript"}) {
        std::string_view rest = compact.substr(pos);
        if (rest.starts_with(scheme) && rest.size() > scheme.size() &&
            (rest[scheme.size()] == ':' || rest[scheme.size()] == '&'))
            return true;
    }
    return false;
}

bool IsDangerousAttribute(std::string_view name, std::string_view value) {
    std::string lower = LowerAscii(name);
    if (lower.starts_with("on")) return true;  // event handlers
    if (lower == "srcdoc") return true;        // a whole page inside an attribute
    std::string compact = CompactValue(value);
    if (ScriptSchemeAt(compact, 0)) return true;
    // SVG animation can set an address from a list ("values", "to"...): no script scheme anywhere.
    if (lower == "values" || lower == "to" || lower == "from" || lower == "by") {
        for (size_t pos = 0; pos < compact.size(); ++pos) {
            if (ScriptSchemeAt(compact, pos)) return true;
        }
    }
    return false;
}

// Elements whose content a browser reads as text up to their end tag: in HTML, tags inside
// them are not tags and "<!--" there starts no comment, so they end only at their end tag.
bool IsRawTextElement(std::string_view lowerName) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "style", "textarea", "title", "xmp", "noembed", "noframes", "noscript", "script", "iframe"};
    for (std::string_view n : kNames) {
        if (lowerName == n) return true;
    }
    return false;
}

// Walks the text the way a browser's tokenizer finds tags, comments and raw text, and drops
// dangerous attributes from every start tag. An unterminated tag at the end is dropped, as a
// browser drops it.
std::string StripDangerousAttributes(std::string_view html, bool rawTextAware = true) {
    std::string out;
    out.reserve(html.size());
    size_t i = 0;
    const size_t n = html.size();
    while (i < n) {
        size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, lt - i));
        i = lt;
        std::string_view rest = html.substr(i);
        if (rest.starts_with("<!--")) {
            static const TRegex comment(R"re(\G<!--(?:-?>|.*?--!?>))re", kHtmlOptions);
            TRegexMatch m;
            size_t end = comment.Search(html, m, i) ? m.End() : n;  // unclosed: comment to the end
            out.append(html.substr(i, end - i));
            i = end;
            continue;
        }
        if (rest.size() > 1 &&
            (rest[1] == '!' || rest[1] == '?' ||
             (rest[1] == '/' && rest.size() > 2 && !IsAsciiLetter(rest[2]) && rest[2] != '>'))) {
            size_t gt = html.find('>', i);
            size_t end = gt == std::string_view::npos ? n : gt + 1;  // a bogus comment
            out.append(html.substr(i, end - i));
            i = end;
            continue;
        }
        const bool endTag = rest.size() > 2 && rest[1] == '/' && IsAsciiLetter(rest[2]);
        if (!endTag && !(rest.size() > 1 && IsAsciiLetter(rest[1]))) {
            out += '<';
            ++i;
            continue;
        }
        // Tag name.
        size_t p = i + (endTag ? 2 : 1);
        size_t nameStart = p;
        while (p < n && !IsHtmlSpace(html[p]) && html[p] != '/' && html[p] != '>') ++p;
        std::string tagName = LowerAscii(html.substr(nameStart, p - nameStart));
        std::string tag(html.substr(i, p - i));
        bool closed = false;
        bool dropped = false;
        // Attributes.
        while (p < n) {
            size_t gap = p;
            while (p < n && (IsHtmlSpace(html[p]) || html[p] == '/')) ++p;
            if (p >= n) break;
            if (html[p] == '>') {
                // "/" right after a bare value would become part of it.
                if (dropped && html[gap] == '/') tag += ' ';
                tag.append(html.substr(gap, p + 1 - gap));
                ++p;
                closed = true;
                break;
            }
            size_t attrStart = p;
            ++p;  // the first character may be '='
            while (p < n && !IsHtmlSpace(html[p]) && html[p] != '/' && html[p] != '>' &&
                   html[p] != '=')
                ++p;
            std::string_view name = html.substr(attrStart, p - attrStart);
            std::string_view value;
            size_t q = p;
            while (q < n && IsHtmlSpace(html[q])) ++q;
            if (q < n && html[q] == '=') {
                ++q;
                while (q < n && IsHtmlSpace(html[q])) ++q;
                if (q < n && (html[q] == '"' || html[q] == '\'')) {
                    size_t close = html.find(html[q], q + 1);
                    if (close == std::string_view::npos) {
                        p = n;  // unterminated value: the browser drops the whole tag
                        break;
                    }
                    value = html.substr(q + 1, close - q - 1);
                    p = close + 1;
                } else {
                    size_t v = q;
                    while (v < n && !IsHtmlSpace(html[v]) && html[v] != '>') ++v;
                    value = html.substr(q, v - q);
                    p = v;
                }
            }
            if (endTag || !IsDangerousAttribute(name, value)) {
                // After a dropped attribute the next one may have followed it without a gap.
                if (dropped && gap == attrStart) tag += ' ';
                tag.append(html.substr(gap, p - gap));
                dropped = false;
            } else {
                dropped = true;
            }
        }
        if (!closed) break;  // an unterminated tag at the end: dropped with the rest
        out += tag;
        i = p;
        if (rawTextAware && !endTag && IsRawTextElement(tagName)) {
            static const TRegex endOfRaw(R"re(</([a-z][^\s/>]*))re", kHtmlOptions);
            size_t from = i;
            TRegexMatch m;
            size_t stop = n;
            while (endOfRaw.Search(html, m, from)) {
                if (SameText(m.Group(1), tagName)) {
                    stop = m.Start();
                    break;
                }
                from = m.End();
            }
            // Inside SVG or MathML the same element is not raw text and its content is markup,
            // so the content is cleaned as markup too (as a piece of its own, which can only
            // remove text a browser would have shown literally).
            out += StripDangerousAttributes(html.substr(i, stop - i), false);
            i = stop;
        }
    }
    return out;
}

std::string RemoveActiveContentOnce(std::string_view html) {
    // With their content: what is inside is script, a frame's page or plug-in fallback.
    static const TRegex withContent(
        R"re(<(script|iframe|object|applet|frameset)\b[^>]*>.*?</\1\s*>)re", kHtmlOptions);
    // Left-over start tags (unclosed elements), stray end tags, and void elements. Forms go as
    // tags only, so the text inside them stays.
    static const TRegex tags(
        R"re(</?(?:script|iframe|object|applet|frameset|frame|embed|base|form|meta|portal)\b[^>]*>)re",
        kHtmlOptions);
    // A start with no ">" at all swallows the rest of the page in a browser.
    static const TRegex unclosed(
        R"re(<(?:script|iframe|object|applet|frameset|frame|embed|base|form|meta|portal)\b[^>]*\z)re",
        kHtmlOptions);
    std::string text = RemoveAll(html, withContent);
    text = RemoveAll(text, tags);
    text = RemoveAll(text, unclosed);
    return StripDangerousAttributes(text);
}

// ---- Windows-1252 ---------------------------------------------------------------------------

// 0x80..0x9F; 0 marks the five bytes the code page leaves undefined (kept as U+0080..U+009F).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string HtmlAttrEscape(std::string_view text) {
    std::string out = ReplaceAll(text, "&", "&amp;");
    out = ReplaceAll(out, "\"", "&quot;");
    out = ReplaceAll(out, "<", "&lt;");
    return ReplaceAll(out, ">", "&gt;");
}

std::string ReadTagAttribute(std::string_view tagText, std::string_view name) {
    std::string pattern = "\\b";
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-'))
            pattern += '\\';
        pattern += c;
    }
    pattern += R"re(\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re";
    const TRegex attribute(pattern, kHtmlOptions);
    TRegexMatch m;
    if (!attribute.Search(tagText, m)) return "";
    std::string_view value = m.Matched(1) ? m.Group(1) : m.Matched(2) ? m.Group(2) : m.Group(3);
    return DecodeHtmlText(value);
}

std::string CleanImportedHtml(std::string_view pageText) {
    static const TRegex doctype(R"re(<!doctype[^>]*>)re", kHtmlOptions);
    static const TRegex script(R"re(<script\b[^>]*>.*?</script>)re", kHtmlOptions);
    static const TRegex title(R"re(<title\b[^>]*>.*?</title>)re", kHtmlOptions);
    static const TRegex htmlStart(R"re(<html\b[^>]*>)re", kHtmlOptions);
    static const TRegex htmlEnd(R"re(</html>)re", kHtmlOptions);
    static const TRegex head(R"re(<head\b[^>]*>.*?</head>)re", kHtmlOptions);
    static const TRegex style(R"re(<style\b[^>]*>.*?</style>)re", kHtmlOptions);
    static const TRegex link(R"re(<link\b[^>]*>)re", kHtmlOptions);
    static const TRegex meta(R"re(<meta\b[^>]*>)re", kHtmlOptions);

    std::string text = RemoveAll(pageText, doctype);
    text = RemoveAll(text, script);
    text = RemoveAll(text, title);
    const std::string lower = LowerAscii(text);
    size_t body = lower.find("<body");
    if (body != std::string::npos) {
        size_t gt = text.find('>', body);
        if (gt != std::string::npos) {
            size_t end = lower.find("</body", gt + 1);
            text = text.substr(gt + 1, end == std::string::npos ? std::string::npos : end - gt - 1);
        }
    } else {
        text = RemoveAll(text, htmlStart);
        text = RemoveAll(text, htmlEnd);
        text = RemoveAll(text, head);
    }
    text = RemoveAll(text, style);
    text = RemoveAll(text, link);
    text = RemoveAll(text, meta);
    return Trim(text);
}

std::string BuildBodyWrapper(std::string_view pageText) {
    static const TRegex bodyTag(R"re(<body\b[^>]*>)re", kHtmlOptions);
    TRegexMatch m;
    if (!bodyTag.Search(pageText, m)) return "";
    std::string_view tag = m.Group(0);
    std::string attributes;
    for (std::string_view name : {"class", "style", "lang", "dir"}) {
        std::string value = ReadTagAttribute(tag, name);
        if (!value.empty())
            attributes += " " + std::string(name) + "=\"" + HtmlAttrEscape(value) + "\"";
    }
    return attributes.empty() ? "" : "<div" + attributes + ">";
}

std::string MapHtml5Elements(std::string_view html) {
    static const TRegex blockStart(
        R"re(<\s*(section|article|main|aside|header|footer|nav|figure|figcaption|dialog|details|summary|hgroup)\b([^>]*)>)re",
        kHtmlOptions);
    static const TRegex blockEnd(
        R"re(</\s*(section|article|main|aside|header|footer|nav|figure|figcaption|dialog|details|summary|hgroup)\s*>)re",
        kHtmlOptions);
    static const TRegex inlineStart(R"re(<\s*(time|mark|output|meter|progress)\b([^>]*)>)re",
                                    kHtmlOptions);
    static const TRegex inlineEnd(R"re(</\s*(time|mark|output|meter|progress)\s*>)re",
                                  kHtmlOptions);
    static const TRegex pictureStart(R"re(<\s*picture\b[^>]*>)re", kHtmlOptions);
    static const TRegex pictureEnd(R"re(</\s*picture\s*>)re", kHtmlOptions);
    static const TRegex templateElement(R"re(<template\b[^>]*>.*?</template>)re", kHtmlOptions);

    std::string text = blockStart.ReplaceAll(html, "<div$2>");
    text = blockEnd.ReplaceAll(text, "</div>");
    text = inlineStart.ReplaceAll(text, "<span$2>");
    text = inlineEnd.ReplaceAll(text, "</span>");
    text = RemoveAll(text, pictureStart);
    text = RemoveAll(text, pictureEnd);
    text = RemoveAll(text, templateElement);
    return Trim(text);
}

std::string RemoveActiveContent(std::string_view html) {
    // Every round only removes text. Real pages settle in one or two rounds; a page built to
    // nest halves of tags deeper than that gets the "<" of every such tag escaped instead,
    // which settles at once (and cannot take quadratic time).
    constexpr int kRounds = 8;
    std::string current(html);
    for (int round = 0; round < kRounds; ++round) {
        std::string next = RemoveActiveContentOnce(current);
        if (next == current) return next;
        current = std::move(next);
    }
    static const TRegex activeStart(
        R"re(<(?=/?(?:script|iframe|object|applet|frameset|frame|embed|base|form|meta|portal)\b))re",
        kHtmlOptions);
    return StripDangerousAttributes(activeStart.ReplaceAll(current, "&lt;"));
}

std::string DecodeWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char byte : bytes) {
        auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            out += byte;
        } else if (b < 0xA0 && kCp1252High[b - 0x80] != 0) {
            AppendUtf8(out, kCp1252High[b - 0x80]);
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::string ReadTextWithFallback(const std::string& path) {
    try {
        return ReadTextFile(path);
    } catch (const TInvalidUtf8Error&) {
        return DecodeWindows1252(ReadFileBytes(path));
    }
}

std::string ReadPageTitle(std::string_view pageText) {
    static const TRegex title(R"re(<title\b[^>]*>(.*?)</title>)re", kHtmlOptions);
    static const TRegex anyTag(R"re(<[^>]*>)re", kHtmlOptions);
    static const TRegex spaces(R"re(\s+)re", kHtmlOptions);
    TRegexMatch m;
    if (!title.Search(pageText, m)) return "";
    std::string text = RemoveAll(m.Group(1), anyTag);
    return Trim(DecodeHtmlText(spaces.ReplaceAll(text, " ")));
}

}  // namespace tw

#include "publish/uHtmlUtils.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uJson.h"
#include "model/uRegex.h"
#include "model/uTextUtils.h"
#include "settings/uProjectSettings.h"

namespace fs = std::filesystem;

namespace tw {

namespace {

char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// `text` at `pos` starts with `lowerWord` (ASCII letters compared without regard to case).
bool HasWordAt(std::string_view text, size_t pos, std::string_view lowerWord) {
    if (pos > text.size() || text.size() - pos < lowerWord.size()) return false;
    for (size_t i = 0; i < lowerWord.size(); ++i)
        if (LowerChar(text[pos + i]) != lowerWord[i]) return false;
    return true;
}

// Finds the places where a word starts, without regard to ASCII letter case. It jumps with
// memchr between occurrences of one of the word's letters (pick a rare one as the anchor) and
// remembers the next place of each letter case, so a walk over the text stays linear.
class TWordScanner {
  public:
    TWordScanner(std::string_view text, std::string_view lowerWord, size_t anchor)
        : text_(text),
          word_(lowerWord),
          anchor_(anchor),
          lower_(lowerWord[anchor]),
          upper_(static_cast<char>(lower_ - 32)) {}

    // First start at or after `from`, or npos.
    size_t Find(size_t from) {
        for (size_t pos = from + anchor_; pos < text_.size();) {
            if (nextLower_ < pos) nextLower_ = Next(lower_, pos);
            if (nextUpper_ < pos) nextUpper_ = Next(upper_, pos);
            size_t at = std::min(nextLower_, nextUpper_);
            if (at >= text_.size()) break;
            if (HasWordAt(text_, at - anchor_, word_)) return at - anchor_;
            pos = at + 1;
        }
        return std::string_view::npos;
    }

  private:
    size_t Next(char c, size_t pos) const {
        const void* hit = std::memchr(text_.data() + pos, c, text_.size() - pos);
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text_.data())
                   : text_.size();
    }

    std::string_view text_, word_;
    size_t anchor_;
    char lower_, upper_;
    size_t nextLower_ = 0, nextUpper_ = 0;  // valid when not before the place looked at
};

// A character that would carry a CSS colour value on ("#fff" in "#fff8e1", "white" in
// "whitesmoke"), so the text before it is not a whole value.
bool ContinuesValue(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '_' || c == '\\' || u >= 0x80;
}

const TRegex& DocLinkPattern() {
    static const TRegex pattern(R"(href\s*=\s*["']doc:([a-fA-F0-9]{32})["'])");
    return pattern;
}

// The entities decoded after "&amp;", by their text after the "&".
char DecodeLateEntity(std::string_view text, size_t pos, size_t& length) {
    struct Entity {
        std::string_view name;
        char value;
    };
    static constexpr Entity kEntities[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"#39;", '\''}};
    for (const auto& e : kEntities)
        if (HasWordAt(text, pos, e.name)) {
            length = e.name.size();
            return e.value;
        }
    return 0;
}

// How the search text treats each byte; kBlank and kOtherSpace are the white space that \s
// stands for in our patterns.
enum TCharClass : unsigned char { kPlain, kBlank, kOtherSpace, kAmpersand };
struct TCharClasses {
    TCharClass of[256];
    constexpr TCharClasses() : of() {
        for (int c = 0; c < 256; ++c) of[c] = kPlain;
        for (char c : {'\t', '\n', '\v', '\f', '\r'})
            of[static_cast<unsigned char>(c)] = kOtherSpace;
        of[static_cast<unsigned char>(' ')] = kBlank;
        of[static_cast<unsigned char>('&')] = kAmpersand;
    }
};
constexpr TCharClasses kClasses{};

// Builds the search text from the pieces of text between tags: decodes &nbsp; &amp; &lt; &gt;
// &quot; &#39; (without regard to case) with the outcome of replacing them one after the other in
// that order, collapses every run of white space to one space and trims the ends. A tag counts
// as one space, so an entity never spans two pieces.
class TSearchTextBuilder {
  public:
    explicit TSearchTextBuilder(size_t capacity) { out_.reserve(capacity); }

    void AddSpace() { pendingSpace_ = true; }

    void Add(std::string_view text) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t run = pos;
            // Plain characters, and a single blank between two of them (it needs no collapsing),
            // are copied as one run.
            while (run < text.size()) {
                TCharClass k = kClasses.of[static_cast<unsigned char>(text[run])];
                if (k == kPlain ||
                    (k == kBlank && run > pos && run + 1 < text.size() &&
                     kClasses.of[static_cast<unsigned char>(text[run + 1])] == kPlain))
                    ++run;
                else
                    break;
            }
            if (run > pos) {
                Flush();
                out_.append(text.data() + pos, run - pos);
                pos = run;
                if (pos == text.size()) break;
            }
            char c = text[pos];
            if (c != '&') {
                pendingSpace_ = true;
                ++pos;
                continue;
            }
            size_t length = 0;
            if (HasWordAt(text, pos, "&nbsp;")) {
                pendingSpace_ = true;
                pos += 6;
            } else if (HasWordAt(text, pos, "&amp;")) {
                pos += 5;
                // The decoded "&" joins the text after it, so "&amp;lt;" ends as "<".
                char late = DecodeLateEntity(text, pos, length);
                Put(late ? late : '&');
                if (late) pos += length;
            } else if (char late = DecodeLateEntity(text, pos + 1, length)) {
                Put(late);
                pos += 1 + length;
            } else {
                Put('&');
                ++pos;
            }
        }
    }

    // The text with characters up to U+0020 trimmed at both ends.
    std::string Finish() {
        size_t end = out_.size();
        while (end > 0 && static_cast<unsigned char>(out_[end - 1]) <= 0x20) --end;
        out_.resize(end);
        size_t begin = 0;
        while (begin < out_.size() && static_cast<unsigned char>(out_[begin]) <= 0x20) ++begin;
        out_.erase(0, begin);
        return std::move(out_);
    }

  private:
    void Flush() {
        if (pendingSpace_) {
            out_ += ' ';
            pendingSpace_ = false;
        }
    }
    void Put(char c) {
        Flush();
        out_ += c;
    }

    std::string out_;
    bool pendingSpace_ = false;
};

void AppendCssFontName(std::string& out, std::string_view name) {
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            // A line break inside a CSS string would end the declaration; write it as an escape.
            static const char kHex[] = "0123456789abcdef";
            out += '\\';
            if (u >= 16) out += kHex[u >> 4];
            out += kHex[u & 0xF];
            out += ' ';
        } else {
            out += c;
        }
    }
}

// Appends the pieces and a CR LF.
template <typename... Pieces>
void Line(std::string& out, const Pieces&... pieces) {
    (out.append(pieces), ...);
    out.append("\r\n");
}

struct TBackgroundForm {
    std::string_view text;  // lower case
    bool webHelpOnly;
};

constexpr std::string_view kTransparentColor = "background-color: transparent";
constexpr std::string_view kTransparentBackground = "background: transparent";

// In the order they are replaced.
constexpr TBackgroundForm kWhiteBackgrounds[] = {
    {"background-color: rgb(255, 255, 255)", false},
    {"background-color:rgb(255, 255, 255)", false},
    {"background-color:#ffffff", false},
    {"background-color: #ffffff", false},
    {"background-color:#fff", false},
    {"background-color: #fff", false},
    {"background-color:white", false},
    {"background-color: white", false},
    {"background: rgb(255, 255, 255)", true},
    {"background:#ffffff", true},
    {"background:#fff", true},
    {"background:white", true},
};

// Replaces every match of <(script|style)[^>]*>.*?</\1> (without regard to case, "." matching
// line breaks) by one space; false when there is none. The pattern is taken in two parts so
// that many unclosed elements cost linear time: once a closing tag is missing after one
// opening tag, it is missing after every later one of the same name.
bool RemoveScriptsAndStyles(std::string_view html, std::string& out) {
    static const TRegex opening("<(script|style)[^>]*>");
    static const TRegex closeScript("</script>");
    static const TRegex closeStyle("</style>");
    bool scriptClosable = true, styleClosable = true;
    TRegexMatch open, close;
    size_t copied = 0;
    for (size_t pos = 0; (scriptClosable || styleClosable) && opening.Search(html, open, pos);) {
        const bool script = open.Group(1).size() == 6;
        bool& closable = script ? scriptClosable : styleClosable;
        if (!closable || !(script ? closeScript : closeStyle).Search(html, close, open.End())) {
            closable = false;
            pos = open.Start() + 1;
            continue;
        }
        if (copied == 0) out.reserve(html.size());
        out.append(html.substr(copied, open.Start() - copied));
        out += ' ';
        copied = pos = close.End();
    }
    if (copied == 0) return false;
    out.append(html.substr(copied));
    return true;
}

}  // namespace

std::string HtmlToSearchText(std::string_view html) {
    static const TRegex tag("<[^>]+>");
    TRegexMatch match;
    std::string withoutScripts;
    if (RemoveScriptsAndStyles(html, withoutScripts)) html = withoutScripts;
    // Every tag becomes one space; the text between tags is decoded and collapsed as it goes.
    TSearchTextBuilder text(html.size());
    size_t pos = 0;
    while (tag.Search(html, match, pos)) {
        text.Add(html.substr(pos, match.Start() - pos));
        text.AddSpace();
        pos = match.End();
    }
    text.Add(html.substr(pos));
    return text.Finish();
}

std::vector<std::string> ExtractDocLinkIds(std::string_view html) {
    std::vector<std::string> ids;
    const TRegex& pattern = DocLinkPattern();
    TRegexMatch match;
    for (size_t pos = 0; pattern.Search(html, match, pos); pos = match.End())
        ids.emplace_back(match.Group(1));
    return ids;
}

std::string RewriteDocLinks(std::string html, const TDocLinkResolver& resolver) {
    const TRegex& pattern = DocLinkPattern();
    TRegexMatch match;
    if (!pattern.Search(html, match)) return html;
    std::string out;
    out.reserve(html.size() + 256);
    std::string id;
    size_t copied = 0;
    do {
        out.append(html, copied, match.Start() - copied);
        id.assign(match.Group(1));
        std::string target = resolver ? resolver(id) : std::string();
        out += "href=\"";
        out += target.empty() ? std::string_view("#") : std::string_view(target);
        out += '"';
        copied = match.End();
    } while (pattern.Search(html, match, copied));
    out.append(html, copied);
    return out;
}

std::string JsonGetString(const TJsonValue& value, std::string_view path) {
    const TJsonValue* member = value.Find(path);
    if (!member) throw TError("Value '" + std::string(path) + "' not found");
    switch (member->kind()) {
        case TJsonValue::Kind::Array:
        case TJsonValue::Kind::Object:
            throw TError("Value '" + std::string(path) + "' cannot be read as text");
        case TJsonValue::Kind::Null:
            return "";
        default:
            return member->Text();
    }
}

std::string BuildSettingsCss(const TProjectSettings* settings, TCssFlavour flavour) {
    if (!settings) return "";
    const TProjectSettings& s = *settings;
    std::string font = Trim(s.DefaultFontName);
    if (font.empty()) font = "Segoe UI";
    const std::string size = std::to_string(s.FontSizeBody);
    const std::string borderWidth = std::to_string(s.TableBorderWidth);
    const std::string color = ColorToHex(s.DefaultTextColor);
    const std::string linkColor = ColorToHex(s.LinkColor);
    const std::string borderColor = ColorToHex(s.TableBorderColor);
    const std::string headerColor = ColorToHex(s.DefaultHeaderBgColor);
    const std::string lineHeight = ReplaceAll(FormatJsonNumber(s.DefaultLineSpacing), ",", ".");
    std::string linkStyle = LowerAscii(Trim(s.LinkStyle));
    if (linkStyle.empty()) linkStyle = "solid";
    const std::string borderStyle = LowerAscii(Trim(s.TableBorderStyle));
    const bool noUnderline = linkStyle == "none";

    std::string css;
    css.reserve(1024);
    css += "\r\n";
    Line(css, "/* Project settings overrides */");
    Line(css, "body {");
    css += "  font-family: \"";
    AppendCssFontName(css, font);
    Line(css, "\", Arial, sans-serif !important;");
    Line(css, "  font-size: ", size, "px !important;");
    Line(css, "  color: ", color, " !important;");
    Line(css, "  line-height: ", lineHeight, " !important;");
    Line(css, "}");
    Line(css, "a, a:link, a:visited {");
    Line(css, "  color: ", linkColor, " !important;");
    if (flavour == TCssFlavour::Standard) {
        if (noUnderline) {
            Line(css, "  text-decoration: none !important;");
        } else {
            Line(css, "  text-decoration-line: underline !important;");
            Line(css, "  text-decoration-style: ", linkStyle, " !important;");
        }
        Line(css, "}");
        Line(css, "table {");
        Line(css, "  border-collapse: collapse;");
        Line(css, "  max-width: 100%;");
        Line(css, "}");
        Line(css, "table, td, th {");
        Line(css, "  border-style: ", borderStyle, " !important;");
        Line(css, "  border-width: ", borderWidth, "px !important;");
        Line(css, "  border-color: ", borderColor, " !important;");
        Line(css, "}");
        Line(css, "td, th {");
        Line(css, "  padding: 6px;");
        Line(css, "  vertical-align: top;");
        Line(css, "}");
        Line(css, "table tr:first-child > td, table tr:first-child > th {");
    } else {
        Line(css, "  text-decoration: none !important;");
        if (noUnderline) {
            Line(css, "  border-bottom: none !important;");
        } else {
            Line(css, "  border-bottom-width: 1px !important;");
            Line(css, "  border-bottom-style: ", linkStyle, " !important;");
            Line(css, "  border-bottom-color: ", linkColor, " !important;");
        }
        Line(css, "}");
        Line(css, "table {");
        Line(css, "  border-collapse: collapse;");
        Line(css, "  max-width: 100%;");
        Line(css, "  border: ", borderWidth, "px ", borderStyle, " ", borderColor, " !important;");
        Line(css, "}");
        Line(css, "td, th {");
        Line(css, "  border: ", borderWidth, "px ", borderStyle, " ", borderColor, " !important;");
        Line(css, "  padding: 6px;");
        Line(css, "  vertical-align: top;");
        Line(css, "}");
        Line(css,
             "table thead td, table thead th, table tr:first-child td, table tr:first-child th {");
    }
    Line(css, "  background: ", headerColor, " !important;");
    Line(css, "  background-color: ", headerColor, " !important;");
    Line(css, "}");
    return css;
}

std::string EscapeHtmlText(std::string_view text) {
    auto entity = [](char c) -> std::string_view {
        switch (c) {
            case '&':
                return "&amp;";
            case '<':
                return "&lt;";
            case '>':
                return "&gt;";
            case '"':
                return "&quot;";
            case '\'':
                return "&#39;";
            default:
                return {};
        }
    };
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t pos = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string_view replacement = entity(text[i]);
        if (replacement.empty()) continue;
        out.append(text.data() + pos, i - pos);
        out.append(replacement);
        pos = i + 1;
    }
    out.append(text.data() + pos, text.size() - pos);
    return out;
}

std::string RebaseAssetPaths(std::string body, TPageOutput output) {
    std::string out;
    size_t copied = 0;
    auto flush = [&](size_t upTo) {
        if (copied == 0) out.reserve(body.size() + 256);
        out.append(body, copied, upTo - copied);
    };
    if (output == TPageOutput::WebHelp) {
        // src="assets/ and href="assets/, letter case exact: "../" goes after the quote.
        static constexpr std::string_view kValue = "\"assets/";
        for (size_t hit = body.find(kValue); hit != std::string::npos;
             hit = body.find(kValue, hit + kValue.size())) {
            std::string_view before = std::string_view(body).substr(0, hit);
            if (!before.ends_with("src=") && !before.ends_with("href=")) continue;
            flush(hit + 1);
            out += "../";
            copied = hit + 1;
        }
    } else {
        // src="assets/ and src="/assets/ in any letter case, both written src="../assets/.
        for (size_t hit = body.find("=\""); hit != std::string::npos;
             hit = body.find("=\"", hit + 2)) {
            if (hit < 3 || !HasWordAt(body, hit - 3, "src")) continue;
            size_t value = hit + 2;
            size_t end;
            if (HasWordAt(body, value, "assets/"))
                end = value + 7;
            else if (HasWordAt(body, value, "/assets/"))
                end = value + 8;
            else
                continue;
            flush(hit - 3);
            out += "src=\"../assets/";
            copied = end;
        }
    }
    if (copied == 0) return body;
    out.append(body, copied);
    return out;
}

std::string StripWhiteBackgrounds(std::string body, TPageOutput output) {
    const bool webHelp = output == TPageOutput::WebHelp;
    std::string out;
    size_t copied = 0;
    bool changed = false;
    TWordScanner scanner(body, "background", 3);  // anchored on the rarer "k"
    for (size_t hit = scanner.Find(0); hit != std::string::npos;) {
        size_t next = hit + 10;
        for (const auto& form : kWhiteBackgrounds) {
            if (form.webHelpOnly && !webHelp) continue;
            if (!HasWordAt(body, hit, form.text)) continue;
            size_t end = hit + form.text.size();
            // Only a whole value: "#fff8e1" or "whitesmoke" must stay valid colours.
            if (form.text.back() != ')' && end < body.size() && ContinuesValue(body[end])) continue;
            if (!changed) {
                out.reserve(body.size());
                changed = true;
            }
            out.append(body, copied, hit - copied);
            out += form.webHelpOnly ? kTransparentBackground : kTransparentColor;
            copied = next = end;
            break;
        }
        hit = scanner.Find(next);
    }
    if (!changed) return body;
    out.append(body, copied);
    return out;
}

namespace {

// Whether `path` is `folder` or lies below it (both absolute and normal).
bool PathWithin(const fs::path& path, const fs::path& folder) {
    fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

void CopyFolderTree(const std::string& source, const std::string& target, TFolderCopy folders,
                    const std::string& boundary, const TPublishNoteSink& note) {
    if (!DirectoryExists(source)) return;
    std::error_code ec;
    const fs::path targetRoot = fs::weakly_canonical(fs::absolute(target), ec);
    if (ec) throw TError("Invalid folder \"" + target + "\": " + ec.message());
    const fs::path sourceRoot = fs::canonical(source, ec);
    if (ec) throw TError("Cannot read folder \"" + source + "\": " + ec.message());
    fs::path limit = boundary.empty() ? sourceRoot : fs::canonical(boundary, ec);
    if (ec) throw TError("Cannot read folder \"" + boundary + "\": " + ec.message());

    struct TPending {
        fs::path from, to;
    };
    // An explicit stack (a deep tree cannot overflow the call stack) and the real places of the
    // folders copied so far (a link back to one of them is not followed round and round).
    std::vector<TPending> stack{{fs::path(source), fs::path(target)}};
    std::vector<fs::path> seen{sourceRoot};
    auto leaveOut = [&](const fs::path& entry, const char* why) {
        if (note) note("Left out of the output: \"" + entry.string() + "\" (" + why + ")");
    };
    while (!stack.empty()) {
        TPending folder = std::move(stack.back());
        stack.pop_back();
        if (folders == TFolderCopy::AllFolders) EnsureOutputFolder(folder.to.string());
        fs::directory_iterator it(folder.from, ec);
        if (ec)
            throw TError("Cannot read folder \"" + folder.from.string() + "\": " + ec.message());
        std::vector<fs::path> files, subfolders;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path entry = it->path();
            fs::file_status own = it->symlink_status(ec);
            if (ec) break;
            fs::path real = entry;
            if (fs::is_symlink(own)) {
                real = fs::canonical(entry, ec);
                // A link to a file that is gone cannot be copied.
                if (ec) throw TError("Cannot copy \"" + entry.string() + "\": " + ec.message());
                if (!PathWithin(real, limit)) {
                    leaveOut(entry, "a link that leads out of the project folder");
                    continue;
                }
                own = fs::status(real, ec);
                if (ec) throw TError("Cannot copy \"" + entry.string() + "\": " + ec.message());
            }
            if (fs::is_regular_file(own)) {
                files.push_back(entry);
            } else if (fs::is_directory(own)) {
                fs::path canonical = fs::canonical(real, ec);
                if (ec)
                    throw TError("Cannot read folder \"" + entry.string() + "\": " + ec.message());
                // Never copy the target into itself, nor walk a link back up the tree.
                if (canonical == targetRoot ||
                    std::find(seen.begin(), seen.end(), canonical) != seen.end())
                    continue;
                seen.push_back(canonical);
                subfolders.push_back(entry);
            } else {
                leaveOut(entry, "not a regular file");
            }
        }
        if (ec)
            throw TError("Cannot read folder \"" + folder.from.string() + "\": " + ec.message());
        std::sort(files.begin(), files.end());
        std::sort(subfolders.begin(), subfolders.end());
        if (!files.empty()) EnsureOutputFolder(folder.to.string());
        for (const auto& file : files)
            CopyOutputFile(file.string(), (folder.to / file.filename()).string());
        // Reversed, so the first subfolder is copied next.
        for (auto sub = subfolders.rbegin(); sub != subfolders.rend(); ++sub)
            stack.push_back({*sub, folder.to / sub->filename()});
    }
}

}  // namespace tw

/*
 * Implements the host side of the editor channel. Outgoing calls become JSON objects built with
 * TJsonWriter and sent through PostJson, which wraps them in a script string literal for
 * window.__tw_recv. Incoming page messages arrive through the handler the constructor installs;
 * they are cleaned of lone surrogate escapes, parsed, and dispatched by their "type" field to the
 * matching event. The field helpers read every value as text, so missing or null members give
 * empty strings, 0 or false. The programmatic depth counter sets the origin tag on each exec
 * command, and two flags record which kind of HTML message came last.
 */
#include "editor/uEditorBridge.h"

#include <charconv>
#include <memory>
#include <utility>

#include "model/uFileUtils.h"
#include "model/uJson.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// Field values are read as text: strings as they are, numbers as written, Booleans as
// "true"/"false"; a missing member (or null) reads as empty.
std::string FieldText(const TJsonValue& message, std::string_view name) {
    const TJsonValue* value = message.Find(name);
    if (value == nullptr || value->kind() == TJsonValue::Kind::Null) return "";
    return value->Text();
}

// A leading '+', which from_chars refuses, is stripped first, so " +14 " trims to "+14" and yields
// 14. Anything that is not wholly a decimal int gives 0, including "14px", "1.5", an out-of-range
// number and empty text.
int FieldInteger(const TJsonValue& message, std::string_view name) {
    std::string text = Trim(FieldText(message, name));
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

// Calls an assigned event through a copy, so a handler may reassign or clear its own event.
template <typename TEvent, typename... TArgs>
void Raise(const TEvent& event, TArgs&&... args) {
    if (!event) return;
    TEvent handler = event;
    handler(std::forward<TArgs>(args)...);
}

// Only "true" in any letter case or exactly "1" counts. A JSON true reads as "true"; anything
// else, including a missing member, is false.
bool FieldBoolean(const TJsonValue& message, std::string_view name) {
    std::string text = FieldText(message, name);
    return SameText(text, "true") || text == "1";
}

// Characters a URL path may carry as they are; everything else is percent-encoded.
bool IsUrlPathChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '/':
        case ':':
        case '@':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

// Left is also the answer for any value outside the four named ones.
std::string AlignName(TTextAlign align) {
    switch (align) {
        case TTextAlign::taCenter:
            return "center";
        case TTextAlign::taRight:
            return "right";
        case TTextAlign::taJustify:
            return "justify";
        case TTextAlign::taLeft:
            break;
    }
    return "left";
}

// The UTF-16 unit of a "\\uXXXX" escape at text[pos] (pointing at the backslash), or -1.
int EscapedUnit(std::string_view text, size_t pos) {
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
    int unit = 0;
    for (size_t i = pos + 2; i < pos + 6; ++i) {
        int digit = HexDigitValue(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool IsHighSurrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

// The copy is made lazily: copied marks how much of the input has already been moved to out, and
// only a lone surrogate triggers an append.
std::string TEditorBridge::ReplaceLoneSurrogateEscapes(std::string_view json) {
    std::string out;
    size_t copied = 0;
    for (size_t pos = 0; pos < json.size(); ++pos) {
        if (json[pos] != '\\') continue;
        const int unit = EscapedUnit(json, pos);
        if (unit < 0) {
            ++pos;  // an escape of another kind (\\, \", \n...): its second character is no start
            continue;
        }
        if (IsHighSurrogate(unit) && IsLowSurrogate(EscapedUnit(json, pos + 6))) {
            pos += 11;  // a proper pair
            continue;
        }
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            out.append(json.substr(copied, pos - copied));
            out += "\\uFFFD";
            copied = pos + 6;
        }
        // Together with the loop's increment, this steps past the whole six-character escape,
        // whether it was kept or replaced.
        pos += 5;
    }
    // copied stays 0 only when nothing was replaced, because a replacement sets it to at least 6.
    if (copied == 0) return std::string(json);
    out.append(json.substr(copied));
    return out;
}

// The lambda captures this, which is why the destructor clears the handler before the bridge goes
// away.
TEditorBridge::TEditorBridge(TEditorBrowser& browser) : FBrowser(browser) {
    FBrowser.SetWebMessageHandler([this](const std::string& json) { HandleWebMessage(json); });
}

TEditorBridge::~TEditorBridge() {
    FBrowser.SetWebMessageHandler(nullptr);
}

std::string TEditorBridge::FilePathToFileUrl(const std::string& path) {
    std::string full = ExpandFileName(path);
    // If the input ends in '/' but the expanded form does not, the slash is added back, so a
    // folder's URL still ends in '/'.
    if (!path.empty() && (path.back() == '/') && (full.empty() || full.back() != '/')) full += '/';
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    if (full.empty() || full.front() != '/') url += '/';
    for (unsigned char c : full) {
        if (IsUrlPathChar(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // Every other byte becomes %XY in upper-case hex, high nibble first. A space (0x20)
            // becomes %20, and each byte of a multi-byte UTF-8 character is encoded on its own.
            url += kHex[c >> 4];
            url += kHex[c & 0x0F];
        }
    }
    return url;
}

std::string TEditorBridge::JsStringLiteral(std::string_view text) {
    // Backslashes are doubled first; doubling them later would also double the backslashes the
    // following replacements add. For example, a"b becomes "a\"b", quotes included.
    std::string s = ReplaceAll(text, "\\", "\\\\");
    s = ReplaceAll(s, "\"", "\\\"");
    s = ReplaceAll(s, "\r", "\\r");
    s = ReplaceAll(s, "\n", "\\n");
    return "\"" + s + "\"";
}

void TEditorBridge::NavigateToEditor(const std::string& editorHtmlFile) {
    FBrowser.Navigate(FilePathToFileUrl(editorHtmlFile));
}

void TEditorBridge::FocusEditor() {
    FBrowser.GiveKeyboardFocus();
}

void TEditorBridge::PostJson(const std::string& jsonObjectText) {
    // The && guard makes the script do nothing when the page has not yet installed its receiver.
    FBrowser.ExecuteScript("window.__tw_recv && window.__tw_recv(" +
                           JsStringLiteral(jsonObjectText) + ");");
}

void TEditorBridge::SetHtml(const std::string& html) {
    PostJson(TJsonWriter()
                 .BeginObject()
                 .Member("type", "setHtml")
                 .Member("html", html)
                 .EndObject()
                 .Text());
}

void TEditorBridge::RequestHtml() {
    PostJson(TJsonWriter().BeginObject().Member("type", "getHtml").EndObject().Text());
}

void TEditorBridge::RequestHeader() {
    PostJson(TJsonWriter().BeginObject().Member("type", "getHeader").EndObject().Text());
}

void TEditorBridge::ExecCommand(const std::string& cmd, const std::string& arg) {
    TJsonWriter w;
    w.BeginObject()
        .Member("type", "exec")
        .Member("cmd", cmd)
        .Member("origin", FProgrammaticDepth > 0 ? "program" : "user");
    // An empty argument leaves the arg member out entirely, so a command such as
    // removeSelectedImage carries only type, cmd and origin.
    if (!arg.empty()) w.Member("arg", arg);
    PostJson(w.EndObject().Text());
}

void TEditorBridge::SetCssFile(const std::string& cssFilePath) {
    ExecCommand("setCssFile", cssFilePath);
}
void TEditorBridge::SetFontName(const std::string& fontName) {
    ExecCommand("fontName", fontName);
}
void TEditorBridge::SetFontSizePx(int px) {
    ExecCommand("fontSizePx", std::to_string(px));
}
void TEditorBridge::SetTextColor(const std::string& colorHtml) {
    ExecCommand("foreColor", colorHtml);
}
void TEditorBridge::SetTextBackColor(const std::string& colorHtml) {
    ExecCommand("backColor", colorHtml);
}

void TEditorBridge::SetDefaultFontName(const std::string& fontName) {
    ExecCommand("setDefaultFontName", fontName);
}

void TEditorBridge::SetDefaultFontSizePx(int px) {
    ExecCommand("setDefaultFontSizePx", std::to_string(px));
}

void TEditorBridge::SetDefaultTextColor(const std::string& colorHtml) {
    ExecCommand("setDefaultTextColor", colorHtml);
}

void TEditorBridge::SetDefaultLineSpacing(double lineHeight) {
    // The number is formatted as JSON number text but travels as the string member arg.
    ExecCommand("setDefaultLineHeight", FormatJsonNumber(lineHeight));
}

void TEditorBridge::SetAlign(TTextAlign align) {
    ExecCommand("align", AlignName(align));
}

void TEditorBridge::InsertTable(int rows, int cols) {
    // Rows and columns travel as one argument: 3 rows and 4 columns give "3,4".
    ExecCommand("table", std::to_string(rows) + "," + std::to_string(cols));
}

void TEditorBridge::SetLineSpacing(double lineHeight) {
    ExecCommand("lineHeight", FormatJsonNumber(lineHeight));
}

void TEditorBridge::RemoveSelectedImage() {
    ExecCommand("removeSelectedImage");
}
void TEditorBridge::ReplaceSelectedImage(const std::string& src) {
    ExecCommand("replaceSelectedImage", src);
}
void TEditorBridge::SetHeaderHtml(const std::string& headerHtml) {
    ExecCommand("setHeaderHtml", headerHtml);
}
void TEditorBridge::SetHeaderBgColor(const std::string& colorHtml) {
    ExecCommand("setHeaderBg", colorHtml);
}

void TEditorBridge::SetTableBorderStyle(const std::string& borderStyle) {
    ExecCommand("setTableBorderStyle", borderStyle);
}

void TEditorBridge::SetTableBorderWidth(int px) {
    ExecCommand("setTableBorderWidth", std::to_string(px));
}

void TEditorBridge::SetTableBorderColor(const std::string& colorHtml) {
    ExecCommand("setTableBorderColor", colorHtml);
}

void TEditorBridge::SetPageBgColor(const std::string& colorHtml) {
    ExecCommand("setPageBg", colorHtml);
}

void TEditorBridge::SetBaseHref(const std::string& href) {
    FBrowser.ExecuteScript("twSetBaseHref(" + JsStringLiteral(href) + ");");
}

void TEditorBridge::HandleWebMessage(const std::string& json) {
    // The page's JSON.stringify writes half a surrogate pair (from a damaged character in the
    // topic) as an escape that strict parsers refuse; without this every later change of that
    // topic would be lost.
    std::string reason;
    std::unique_ptr<TJsonValue> message =
        ParseJsonExplained(ReplaceLoneSurrogateEscapes(json), reason);
    if (!message) {
        // The parser's reason is embedded in a sentence ending with a period before it is handed
        // to OnBadMessage.
        Raise(OnBadMessage, "The editor page sent a message that cannot be read: " + reason + ".");
        return;
    }
    if (!message->IsObject()) return;
    // Type names are matched ignoring letter case; an unknown or missing type falls through every
    // branch and is dropped.
    std::string type = FieldText(*message, "type");

    if (SameText(type, "ready")) {
        Raise(OnReady);
    } else if (SameText(type, "htmlChanged")) {
        // Both flags are set before the event runs, so a handler that reads LastHtmlChangeWasUser
        // or LastHtmlWasResponse sees this message's values.
        FLastHtmlChangeWasUser = FieldBoolean(*message, "user");
        FLastHtmlWasResponse = false;
        Raise(OnHtmlChanged, FieldText(*message, "html"));
    } else if (SameText(type, "htmlResponse")) {
        FLastHtmlChangeWasUser = false;
        FLastHtmlWasResponse = true;
        Raise(OnHtmlChanged, FieldText(*message, "html"));
    } else if (SameText(type, "cursorStyle")) {
        // A new style is built for each report, so fields the page leaves out come through as
        // empty, 0 or false instead of keeping earlier values.
        TEditorCursorStyle s;
        s.Area = FieldText(*message, "area");
        s.FontName = FieldText(*message, "fontName");
        s.FontSizePx = FieldInteger(*message, "fontSizePx");
        s.TextColorHtml = FieldText(*message, "textColor");
        s.BackColorHtml = FieldText(*message, "backColor");
        s.Align = FieldText(*message, "align");
        s.Bold = FieldBoolean(*message, "bold");
        s.Italic = FieldBoolean(*message, "italic");
        s.Underline = FieldBoolean(*message, "underline");
        s.ListType = FieldText(*message, "listType");
        s.BlockTag = FieldText(*message, "blockTag");
        s.LineHeight = FieldText(*message, "lineHeight");
        Raise(OnCursorStyle, s);
    } else if (SameText(type, "headerChanged")) {
        // Both values are passed as text, so a missing headerBg arrives as an empty string.
        Raise(OnHeaderChanged, FieldText(*message, "headerHtml"), FieldText(*message, "headerBg"));
    } else if (SameText(type, "areaChanged")) {
        Raise(OnAreaChanged, FieldText(*message, "area"));
    }
}

}  // namespace tw

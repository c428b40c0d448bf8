/*
 * Holds the project's appearance settings and moves them to and from JSON text and files. Colours
 * are kept as 0x00BBGGRR values or system-colour indexes. ToJson writes them through ColorToHex as
 * "#RRGGBB", and FromJson reads them back through HexToColor. FromJson reads members with helpers
 * that leave a field unchanged when its member is missing or unusable, then clamps the numeric and
 * style fields into range. LoadFromFile and SaveToFile wrap this with the JSON-file helpers.
 */
#include "settings/uProjectSettings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "model/uDocModel.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uJson.h"
#include "model/uJsonFile.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// The system colours of a light desktop theme, by index (unknown indexes resolve to black).
constexpr TColor kSystemColors[] = {
    RgbColor(200, 200, 200),  // 0 scroll bar
    RgbColor(0, 0, 0),        // 1 desktop
    RgbColor(153, 180, 209),  // 2 active caption
    RgbColor(191, 205, 219),  // 3 inactive caption
    RgbColor(240, 240, 240),  // 4 menu
    RgbColor(255, 255, 255),  // 5 window
    RgbColor(100, 100, 100),  // 6 window frame
    RgbColor(0, 0, 0),        // 7 menu text
    RgbColor(0, 0, 0),        // 8 window text
    RgbColor(0, 0, 0),        // 9 caption text
    RgbColor(180, 180, 180),  // 10 active border
    RgbColor(244, 247, 252),  // 11 inactive border
    RgbColor(171, 171, 171),  // 12 application workspace
    RgbColor(0, 120, 215),    // 13 highlight
    RgbColor(255, 255, 255),  // 14 highlight text
    RgbColor(240, 240, 240),  // 15 button face
    RgbColor(160, 160, 160),  // 16 button shadow
    RgbColor(109, 109, 109),  // 17 grey text
    RgbColor(0, 0, 0),        // 18 button text
    RgbColor(0, 0, 0),        // 19 inactive caption text
    RgbColor(255, 255, 255),  // 20 button highlight
    RgbColor(105, 105, 105),  // 21 3D dark shadow
    RgbColor(227, 227, 227),  // 22 3D light
    RgbColor(0, 0, 0),        // 23 tooltip text
    RgbColor(255, 255, 225),  // 24 tooltip background
    RgbColor(0, 0, 0),        // 25 (unused)
    RgbColor(0, 102, 204),    // 26 hot-tracked item
    RgbColor(185, 209, 234),  // 27 active caption gradient
    RgbColor(215, 228, 242),  // 28 inactive caption gradient
    RgbColor(0, 120, 215),    // 29 menu highlight
    RgbColor(240, 240, 240),  // 30 menu bar
};

// Returns the value of one hexadecimal digit in either case, or -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A JSON number that holds a whole value in the range of int ("16", also "16.0" or "1.6e1").
bool ReadInteger(const TJsonValue& value, int& out) {
    if (value.kind() != TJsonValue::Kind::Number) return false;
    const std::string& text = value.Text();
    const char* end = text.data() + text.size();
    long long whole = 0;
    // Plain integers are read exactly as long long and range-checked. Only text the integer parse
    // does not consume whole, such as "1.6e1", falls through to the double parse. That parse turns
    // "1.6e1" into 16 and rejects 16.5, infinities and values beyond int.
    auto [ptr, ec] = std::from_chars(text.data(), end, whole);
    if (ec == std::errc() && ptr == end) {
        if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(whole);
        return true;
    }
    double number = 0;
    auto [dptr, dec] = std::from_chars(text.data(), end, number);
    if (dec != std::errc() || dptr != end || !std::isfinite(number) ||
        number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(number);
    return true;
}

// Accepts any finite JSON number; out is left untouched on failure.
bool ReadDouble(const TJsonValue& value, double& out) {
    if (value.kind() != TJsonValue::Kind::Number) return false;
    const std::string& text = value.Text();
    const char* end = text.data() + text.size();
    double number = 0;
    auto [ptr, ec] = std::from_chars(text.data(), end, number);
    if (ec != std::errc() || ptr != end || !std::isfinite(number)) return false;
    out = number;
    return true;
}

bool IsContainer(const TJsonValue& value) {
    return value.IsArray() || value.IsObject();
}

void ReadString(const TJsonValue& object, std::string_view name, std::string& field) {
    const TJsonValue* v = object.Find(name);
    // Numbers, Booleans and null count by their text; an array or object names nothing.
    if (v && !IsContainer(*v)) field = v->Text();
}

void ReadInteger(const TJsonValue& object, std::string_view name, int& field) {
    const TJsonValue* v = object.Find(name);
    if (v) ReadInteger(*v, field);
}

// The field's own value is the fallback, so a malformed colour text keeps the current colour.
void ReadColor(const TJsonValue& object, std::string_view name, TColor& field) {
    const TJsonValue* v = object.Find(name);
    if (v && !IsContainer(*v)) field = HexToColor(v->Text(), field);
}

// The trimmed text is compared with SameText; any other text leaves the flag as it was.
void ReadFlag(const TJsonValue& object, std::string_view name, bool& field) {
    const TJsonValue* v = object.Find(name);
    if (!v || IsContainer(*v)) return;
    std::string text = Trim(v->Text());
    if (SameText(text, "true"))
        field = true;
    else if (SameText(text, "false"))
        field = false;
}

// Uses exact comparison; FromJson lower-cases the styles before calling it.
bool IsOneOf(const std::string& value, std::initializer_list<std::string_view> allowed) {
    for (std::string_view a : allowed)
        if (value == a) return true;
    return false;
}

}  // namespace

// The top bit marks a system colour whose low byte indexes kSystemColors. For example,
// SystemColor(15) gives (240, 240, 240), and an index past the table gives 0, black.
TColor ColorToRgb(TColor color) {
    if (color & 0x80000000u) {
        unsigned index = color & 0xFFu;
        return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
    }
    return color & 0x00FFFFFFu;
}

// Takes red from the low byte first: RgbColor(0xE7, 0xEF, 0xF5) is 0xF5EFE7 and becomes "#E7EFF5".
std::string ColorToHex(TColor color) {
    static const char kHex[] = "0123456789ABCDEF";
    TColor rgb = ColorToRgb(color);
    // The string starts as seven '#' characters, and the loop overwrites all but the first.
    std::string out(7, '#');
    for (int i = 0; i < 3; ++i) {
        unsigned byte = (rgb >> (8 * i)) & 0xFFu;  // red, green, blue
        out[1 + 2 * i] = kHex[byte >> 4];
        out[2 + 2 * i] = kHex[byte & 0xF];
    }
    return out;
}

// After trimming, only "#" plus six hex digits is accepted; three-digit or named forms give the
// fallback.
TColor HexToColor(std::string_view text, TColor fallback) {
    std::string s = Trim(text);
    if (s.size() != 7 || s[0] != '#') return fallback;
    unsigned n = 0;
    for (size_t i = 1; i < 7; ++i) {
        int d = HexDigit(s[i]);
        if (d < 0) return fallback;
        // n ends as 0xRRGGBB, and RgbColor masks each shifted part down to one byte.
        n = (n << 4) | static_cast<unsigned>(d);
    }
    return RgbColor(n >> 16, n >> 8, n);
}

TProjectSettings::TProjectSettings() {
    SetDefaults();
}

void TProjectSettings::SetDefaults() {
    ProjTitle = "Untitled Documentation";
    FontSizeH1 = 32;
    FontSizeH2 = 24;
    FontSizeH3 = 18;
    FontSizeBody = 16;
    DefaultTextColor = RgbColor(0, 0, 0);
    DefaultFontName = "Segoe UI";
    DefaultTextBackColor = RgbColor(255, 255, 255);
    DefaultLineSpacing = 1.5;
    DefaultPageBgColor = RgbColor(255, 255, 255);
    DefaultHeaderBgColor = RgbColor(0xE7, 0xEF, 0xF5);
    TocTextColor = RgbColor(0, 0, 0);
    TocTextSize = 12;
    CopyrightEnabled = false;
    CopyrightText.clear();
    LinkColor = RgbColor(0, 0, 255);
    LinkStyle = "solid";
    TableBorderStyle = "solid";
    TableBorderWidth = 1;
    TableBorderColor = RgbColor(0x99, 0x99, 0x99);
    PdfContents = true;
}

// Colours are written as hex text, so a system colour is stored already resolved to its RGB value.
std::string TProjectSettings::ToJson() const {
    TJsonWriter w;
    w.BeginObject()
        .Member("ProjTitle", ProjTitle)
        .Member("FontSizeH1", FontSizeH1)
        .Member("FontSizeH2", FontSizeH2)
        .Member("FontSizeH3", FontSizeH3)
        .Member("FontSizeBody", FontSizeBody)
        .Member("DefaultTextColor", ColorToHex(DefaultTextColor))
        .Member("DefaultFontName", DefaultFontName)
        .Member("DefaultTextBackColor", ColorToHex(DefaultTextBackColor))
        .Member("DefaultLineSpacing", DefaultLineSpacing)
        .Member("DefaultPageBgColor", ColorToHex(DefaultPageBgColor))
        .Member("DefaultHeaderBgColor", ColorToHex(DefaultHeaderBgColor))
        .Member("TocTextColor", ColorToHex(TocTextColor))
        .Member("TocTextSize", TocTextSize)
        .Member("CopyrightEnabled", CopyrightEnabled)
        .Member("CopyrightText", CopyrightText)
        .Member("LinkColor", ColorToHex(LinkColor))
        .Member("LinkStyle", LinkStyle)
        .Member("TableBorderStyle", TableBorderStyle)
        .Member("TableBorderWidth", TableBorderWidth)
        .Member("TableBorderColor", ColorToHex(TableBorderColor));
    if (!PdfContents) w.Member("PdfContents", false);
    w.EndObject();
    return w.Text();
}

void TProjectSettings::FromJson(const TJsonValue& o) {
    ReadString(o, "ProjTitle", ProjTitle);
    ReadInteger(o, "FontSizeH1", FontSizeH1);
    ReadInteger(o, "FontSizeH2", FontSizeH2);
    ReadInteger(o, "FontSizeH3", FontSizeH3);
    ReadInteger(o, "FontSizeBody", FontSizeBody);
    ReadColor(o, "DefaultTextColor", DefaultTextColor);
    ReadString(o, "DefaultFontName", DefaultFontName);
    ReadColor(o, "DefaultTextBackColor", DefaultTextBackColor);
    // Unlike the sizes, line spacing takes fractional values such as 1.25.
    if (const TJsonValue* v = o.Find("DefaultLineSpacing")) ReadDouble(*v, DefaultLineSpacing);
    ReadColor(o, "DefaultPageBgColor", DefaultPageBgColor);
    ReadColor(o, "DefaultHeaderBgColor", DefaultHeaderBgColor);
    ReadColor(o, "TocTextColor", TocTextColor);
    ReadInteger(o, "TocTextSize", TocTextSize);
    ReadFlag(o, "CopyrightEnabled", CopyrightEnabled);
    ReadString(o, "CopyrightText", CopyrightText);
    ReadColor(o, "LinkColor", LinkColor);
    ReadString(o, "LinkStyle", LinkStyle);
    // The style is lower-cased before the range check, so "Dashed" from a file is kept as
    // "dashed".
    LinkStyle = LowerAscii(LinkStyle);
    ReadString(o, "TableBorderStyle", TableBorderStyle);
    TableBorderStyle = LowerAscii(TableBorderStyle);
    ReadInteger(o, "TableBorderWidth", TableBorderWidth);
    ReadColor(o, "TableBorderColor", TableBorderColor);
    // Only written when off: a file (or preset) without it asks for the contents page.
    if (o.Find("PdfContents"))
        ReadFlag(o, "PdfContents", PdfContents);
    else
        PdfContents = true;

    // The clamps run after every member is read, so they also correct out-of-range values a field
    // held before the call when its member was missing. Font sizes get a floor of 8 but no
    // ceiling.
    for (int* size : {&FontSizeH1, &FontSizeH2, &FontSizeH3, &FontSizeBody})
        if (*size < 8) *size = 8;
    if (TocTextSize < 6) TocTextSize = 6;
    if (TocTextSize > 36) TocTextSize = 36;
    if (!(DefaultLineSpacing >= 1)) DefaultLineSpacing = 1;  // also catches a NaN set in code
    if (DefaultLineSpacing > 5) DefaultLineSpacing = 5;
    // A style outside the list falls back to "solid", not to the field's previous value.
    if (!IsOneOf(LinkStyle, {"none", "solid", "dashed", "dotted", "double"})) LinkStyle = "solid";
    if (!IsOneOf(TableBorderStyle, {"solid", "dashed", "dotted", "double"}))
        TableBorderStyle = "solid";
    // A width of zero or below becomes 1, and a width above 12 becomes 12; for example, 20 gives
    // 12.
    if (TableBorderWidth <= 0) TableBorderWidth = 1;
    if (TableBorderWidth > 12) TableBorderWidth = 12;
}

void TProjectSettings::SaveToFile(const std::string& fileName) const {
    WriteTextFileWithBom(fileName, ToJson());
}

bool TProjectSettings::LoadFromFile(const std::string& fileName) {
    // A null value means no usable object came back; the fields change only after a value was
    // read.
    std::unique_ptr<TJsonValue> value = ReadJsonObjectFile(fileName);
    if (!value) return false;
    FromJson(*value);
    return true;
}

std::string TProjectSettings::DefaultSettingsPathForProject(const std::string& projectRoot) {
    return JoinPath(ProjectFilePath(projectRoot, "meta"), "project_settings.json");
}

}  // namespace tw

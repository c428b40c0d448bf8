#pragma once
// The per-project appearance settings (fonts, colours, link and table styles, contents-tree
// look, footer), their file meta/project_settings.json, presets, and the colour text form
// ("#RRGGBB") that every output uses.
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class TJsonValue;

// A colour as the platform value 0x00BBGGRR: red in the low byte, then green, then blue.
// A value with the top bit set names a system colour whose index is in the low byte.
using TColor = uint32_t;

constexpr TColor kSystemColorFlag = 0xFF000000u;
// The system colour with this index (window background, button face, ...).
constexpr TColor SystemColor(unsigned index) {
    return kSystemColorFlag | (index & 0xFFu);
}
constexpr TColor kClWindow = SystemColor(5);    // window background
constexpr TColor kClBtnFace = SystemColor(15);  // button face

// Builds a colour from red, green and blue.
constexpr TColor RgbColor(unsigned red, unsigned green, unsigned blue) {
    return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}

// Resolves a system colour to its light-theme RGB value; other colours lose their top byte.
TColor ColorToRgb(TColor color);
// "#RRGGBB" in upper-case hexadecimal digits (system colours resolved first).
std::string ColorToHex(TColor color);
// The colour of a trimmed "#RRGGBB" text (either letter case); `fallback` for any other text.
TColor HexToColor(std::string_view text, TColor fallback);

class TProjectSettings {
  public:
    // Starts with the defaults.
    TProjectSettings();

    // Sets every field to its default.
    void SetDefaults();

    // The settings as compact JSON text: one member per field, named and ordered like the fields.
    std::string ToJson() const;
    // Reads the members of a JSON object into the fields. A missing member, or one of a kind
    // the field cannot use, keeps the field's current value; afterwards the values are brought
    // into their valid ranges. Never raises.
    void FromJson(const TJsonValue& object);

    // Writes the settings file (UTF-8 with byte-order mark, atomically, creating its folder).
    // Raises TError on file-system errors.
    void SaveToFile(const std::string& fileName) const;
    // Reads a settings file. False, with nothing changed, when no file is there. A file that is
    // there but cannot be used (unreadable, empty, not UTF-8, not JSON, not a JSON object)
    // raises TError naming the file and the reason, with nothing changed: a damaged file is
    // never taken for the defaults.
    bool LoadFromFile(const std::string& fileName);

    // <projectRoot>/meta/project_settings.json; raises TError for an empty root.
    static std::string DefaultSettingsPathForProject(const std::string& projectRoot);

    // A preset file has the settings file's form.
    void SavePreset(const std::string& fileName) const { SaveToFile(fileName); }
    bool LoadPreset(const std::string& fileName) { return LoadFromFile(fileName); }

    std::string ProjTitle;
    int FontSizeH1;
    int FontSizeH2;
    int FontSizeH3;
    int FontSizeBody;  // pixels
    TColor DefaultTextColor;
    std::string DefaultFontName;
    TColor DefaultTextBackColor;  // kept in the file only; nothing draws with it
    double DefaultLineSpacing;
    TColor DefaultPageBgColor;
    TColor DefaultHeaderBgColor;  // topic header band and the first row of tables
    TColor TocTextColor;
    int TocTextSize;  // points
    bool CopyrightEnabled;
    std::string CopyrightText;
    TColor LinkColor;
    std::string LinkStyle;         // "none", "solid", "dashed", "dotted" or "double"
    std::string TableBorderStyle;  // "solid", "dashed", "dotted" or "double"
    int TableBorderWidth;          // pixels
    TColor TableBorderColor;
    // Whether the PDF manual starts with a contents page. Kept in the file only when off, so
    // the files of projects that never change it stay as they were; a file without it means on.
    bool PdfContents;
};

}  // namespace tw

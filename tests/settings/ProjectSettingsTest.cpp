/*
 * Tests TProjectSettings: the exact bytes it saves, loading and saving a fixture and presets,
 * colour text both ways, and how values are brought into range or rejected. It also covers the
 * PdfContents member and the errors raised for damaged files and failed saves. Loads go through
 * Loaded, which applies FromJson to a chosen starting object, so each test can see which fields a
 * load keeps.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "model/uErrors.h"
#include "model/uJson.h"
#include "settings/uProjectSettings.h"

using namespace tw;

namespace {

// The UTF-8 byte-order mark, which a saved file starts with.
const std::string kBom = "\xEF\xBB\xBF";

std::string FixturePath(const std::string& name) {
    return twtest::SourceDir() + "/tests/settings/data/" + name;
}

// Settings that differ from the defaults in every field, to see what a load keeps.
TProjectSettings NonDefaultSettings() {
    TProjectSettings s;
    s.ProjTitle = "Kept title";
    s.FontSizeH1 = 41;
    s.FontSizeH2 = 31;
    s.FontSizeH3 = 21;
    s.FontSizeBody = 13;
    s.DefaultTextColor = RgbColor(1, 2, 3);
    s.DefaultFontName = "Kept font";
    s.DefaultTextBackColor = RgbColor(4, 5, 6);
    s.DefaultLineSpacing = 2.25;
    s.DefaultPageBgColor = RgbColor(7, 8, 9);
    s.DefaultHeaderBgColor = RgbColor(10, 11, 12);
    s.TocTextColor = RgbColor(13, 14, 15);
    s.TocTextSize = 20;
    s.CopyrightEnabled = true;
    s.CopyrightText = "Kept footer";
    s.LinkColor = RgbColor(16, 17, 18);
    s.LinkStyle = "dashed";
    s.TableBorderStyle = "dotted";
    s.TableBorderWidth = 5;
    s.TableBorderColor = RgbColor(19, 20, 21);
    s.PdfContents = false;
    return s;
}

// The starting object is taken by value, so the caller's copy stays untouched.
TProjectSettings Loaded(const std::string& json, TProjectSettings start = TProjectSettings()) {
    start.FromJson(ParseJson(json));
    return start;
}

}  // namespace

TEST(ProjectSettings, DefaultsWriteTheExactFile) {
    twtest::TempDir dir;
    std::string path = TProjectSettings::DefaultSettingsPathForProject(dir.path());
    EXPECT_EQ(path, dir.path() + "/meta/project_settings.json");
    TProjectSettings().SaveToFile(path);  // creates the meta folder
    // The file is the byte-order mark followed by compact JSON in a fixed member order, with
    // colours as "#RRGGBB". There is no PdfContents member, since the default is on.
    EXPECT_EQ(
        twtest::ReadBytes(path),
        kBom +
            "{\"ProjTitle\":\"Untitled Documentation\",\"FontSizeH1\":32,\"FontSizeH2\":24,"
            "\"FontSizeH3\":18,\"FontSizeBody\":16,\"DefaultTextColor\":\"#000000\","
            "\"DefaultFontName\":\"Segoe UI\",\"DefaultTextBackColor\":\"#FFFFFF\","
            "\"DefaultLineSpacing\":1.5,\"DefaultPageBgColor\":\"#FFFFFF\","
            "\"DefaultHeaderBgColor\":\"#E7EFF5\",\"TocTextColor\":\"#000000\",\"TocTextSize\":12,"
            "\"CopyrightEnabled\":false,\"CopyrightText\":\"\",\"LinkColor\":\"#0000FF\","
            "\"LinkStyle\":\"solid\",\"TableBorderStyle\":\"solid\",\"TableBorderWidth\":1,"
            "\"TableBorderColor\":\"#999999\"}");
    // 16117735 is 0xF5EFE7, with red in the low byte, which is "#E7EFF5". 10066329 is 0x999999.
    EXPECT_EQ(TProjectSettings().DefaultHeaderBgColor, 16117735u);
    EXPECT_EQ(TProjectSettings().TableBorderColor, 10066329u);
    // 0xFF0000 puts 0xFF in the blue byte, which is "#0000FF".
    EXPECT_EQ(TProjectSettings().LinkColor, 0xFF0000u);
}

TEST(ProjectSettings, FixtureLoadsAndSavesByteForByte) {
    std::string fixture = twtest::ReadBytes(FixturePath("custom_settings.json"));
    TProjectSettings s;
    ASSERT_TRUE(s.LoadFromFile(FixturePath("custom_settings.json")));
    EXPECT_EQ(s.ProjTitle, "Caf\xC3\xA9 \"Guide\" A/B \xF0\x9F\x93\x96");
    EXPECT_EQ(s.CopyrightText, "\xC2\xA9 2024 Example \xE2\x80\x94 <b>All</b> rights\\reserved");
    EXPECT_EQ(s.DefaultTextColor, RgbColor(0x11, 0x22, 0x33));
    // 0x000C0B0A is RgbColor(0x0A, 0x0B, 0x0C), so the file held "#0A0B0C".
    EXPECT_EQ(s.DefaultHeaderBgColor, 0x000C0B0Au);
    EXPECT_DOUBLE_EQ(s.DefaultLineSpacing, 1.25);
    EXPECT_TRUE(s.CopyrightEnabled);
    EXPECT_EQ(s.LinkStyle, "dotted");
    EXPECT_EQ(s.TableBorderStyle, "double");
    EXPECT_EQ(s.TableBorderWidth, 3);

    twtest::TempDir dir;
    s.SaveToFile(dir / "again.json");
    // Byte-for-byte equality shows that escaping, number format and member order all reproduce the
    // fixture.
    EXPECT_EQ(twtest::ReadBytes(dir / "again.json"), fixture);
}

TEST(ProjectSettings, PresetRoundTripKeepsEveryField) {
    twtest::TempDir dir;
    TProjectSettings original = NonDefaultSettings();
    original.DefaultLineSpacing = 1.1;  // needs all fifteen digits to come back exactly
    original.SavePreset(dir / "presets/mine.json");
    TProjectSettings loaded;
    ASSERT_TRUE(loaded.LoadPreset(dir / "presets/mine.json"));
    // ToJson covers every field, so equal text means an equal round trip.
    EXPECT_EQ(loaded.ToJson(), original.ToJson());
    EXPECT_EQ(loaded.DefaultLineSpacing, 1.1);
}

TEST(ProjectSettings, ColorText) {
    struct Case {
        TColor color;
        const char* hex;
    } toHex[] = {
        {0, "#000000"},
        {0xFF0000, "#0000FF"},
        {0x0000FF, "#FF0000"},
        {16117735, "#E7EFF5"},
        {RgbColor(0x0A, 0xBC, 0xDE), "#0ABCDE"},
        {0x01123456, "#563412"},  // a stray top byte is not part of the colour
        {kClWindow, "#FFFFFF"},
        {kClBtnFace, "#F0F0F0"},
        {SystemColor(200), "#000000"},  // unknown system colour
    };
    // The low byte is written first: 0x0000FF gives "#FF0000", and 0x01123456 gives "#563412".
    for (const auto& c : toHex) EXPECT_EQ(ColorToHex(c.color), c.hex) << std::hex << c.color;

    const TColor kFallback = 0x00123456;
    struct Parse {
        const char* text;
        TColor expected;
    } parse[] = {
        {"#0000ff", 0xFF0000},
        {"#0000FF", 0xFF0000},
        {" \t#E7EFF5 \r\n", 16117735},
        {"#aBcDeF", RgbColor(0xAB, 0xCD, 0xEF)},
        {"#000000", 0},
        {"0000FF", kFallback},    // no "#"
        {"#0000F", kFallback},    // five digits
        {"#0000FFF", kFallback},  // seven digits
        {"#00GG00", kFallback},   // letters beyond F
        {"#-12345", kFallback},
        {"#+12345", kFallback},
        {"# 12345", kFallback},
        {"blue", kFallback},
        {"", kFallback},
        {"#\xC3\xA9\xC3\xA9\xC3\xA9", kFallback},  // seven bytes, but not digits
    };
    // Only '#' followed by exactly six hex digits, with surrounding white space allowed, parses.
    // Anything else yields the fallback.
    for (const auto& p : parse) EXPECT_EQ(HexToColor(p.text, kFallback), p.expected) << p.text;
}

TEST(ProjectSettings, SystemColoursAreStoredAsTheirRgbValue) {
    twtest::TempDir dir;
    TProjectSettings s;
    s.DefaultPageBgColor = kClBtnFace;
    s.SaveToFile(dir / "s.json");
    TProjectSettings loaded;
    ASSERT_TRUE(loaded.LoadFromFile(dir / "s.json"));
    // kClBtnFace is saved as "#F0F0F0", so it loads as plain RGB 240,240,240 and not as the system
    // colour.
    EXPECT_EQ(loaded.DefaultPageBgColor, RgbColor(240, 240, 240));
}

TEST(ProjectSettings, ValuesAreBroughtIntoRange) {
    TProjectSettings low = Loaded(
        "{\"FontSizeH1\":-3,\"FontSizeH2\":0,\"FontSizeH3\":7,\"FontSizeBody\":4,\"TocTextSize\":2,"
        "\"DefaultLineSpacing\":0.5,\"TableBorderWidth\":0,\"LinkStyle\":\"Dashed\","
        "\"TableBorderStyle\":\"none\"}");
    // Font sizes are raised to at least 8, TocTextSize to 6, line spacing to 1 and border width to
    // 1.
    EXPECT_EQ(low.FontSizeH1, 8);
    EXPECT_EQ(low.FontSizeH2, 8);
    EXPECT_EQ(low.FontSizeH3, 8);
    EXPECT_EQ(low.FontSizeBody, 8);
    EXPECT_EQ(low.TocTextSize, 6);
    EXPECT_EQ(low.DefaultLineSpacing, 1);
    EXPECT_EQ(low.TableBorderWidth, 1);
    // Styles are lowercased. LinkStyle accepts "none", but TableBorderStyle turns "none" into
    // "solid".
    EXPECT_EQ(low.LinkStyle, "dashed");
    EXPECT_EQ(low.TableBorderStyle, "solid");

    TProjectSettings high = Loaded(
        "{\"FontSizeH1\":400,\"FontSizeBody\":8,\"TocTextSize\":50,\"DefaultLineSpacing\":7,"
        "\"TableBorderWidth\":20,\"LinkStyle\":\"wavy\",\"TableBorderStyle\":\"DOUBLE\"}");
    EXPECT_EQ(high.FontSizeH1, 400);  // no upper bound
    EXPECT_EQ(high.FontSizeBody, 8);
    // Upper bounds are TocTextSize 36, line spacing 5 and border width 12.
    EXPECT_EQ(high.TocTextSize, 36);
    EXPECT_EQ(high.DefaultLineSpacing, 5);
    EXPECT_EQ(high.TableBorderWidth, 12);
    EXPECT_EQ(high.LinkStyle, "solid");
    EXPECT_EQ(high.TableBorderStyle, "double");

    // Styles are compared as written: blanks are not trimmed away.
    EXPECT_EQ(Loaded("{\"LinkStyle\":\" none\"}").LinkStyle, "solid");
    EXPECT_EQ(Loaded("{\"LinkStyle\":\"NONE\"}").LinkStyle, "none");
    // Out-of-range values already in the object are clamped too, even without members.
    TProjectSettings odd;
    odd.TocTextSize = 99;
    odd.LinkStyle = "Dotted";
    // The clamping applies to the starting values too, even though the JSON object is empty.
    odd = Loaded("{}", odd);
    EXPECT_EQ(odd.TocTextSize, 36);
    EXPECT_EQ(odd.LinkStyle, "dotted");
}

TEST(ProjectSettings, UnusableMembersKeepTheCurrentValue) {
    const TProjectSettings start = NonDefaultSettings();
    // The numbers come as strings, fractions, out of range or booleans, and the colours as
    // numbers, names or bad hex. No member is usable, so every field keeps its start value.
    TProjectSettings s = Loaded(
        "{\"ProjTitle\":[\"x\"],\"FontSizeH1\":\"16\",\"FontSizeH2\":16.5,\"FontSizeH3\":1e20,"
        "\"FontSizeBody\":true,\"DefaultTextColor\":0,\"DefaultFontName\":{\"a\":1},"
        "\"DefaultTextBackColor\":\"red\",\"DefaultLineSpacing\":\"2\",\"DefaultPageBgColor\":null,"
        "\"DefaultHeaderBgColor\":[],\"TocTextColor\":\"#12345\",\"TocTextSize\":null,"
        "\"CopyrightEnabled\":\"yes\",\"LinkColor\":16711680,\"TableBorderWidth\":\"3\","
        "\"TableBorderColor\":\"#GGGGGG\",\"PdfContents\":\"maybe\"}",
        start);
    EXPECT_EQ(s.ToJson(), start.ToJson());

    // A file that lacks members changes only the members it has.
    TProjectSettings partial = Loaded("{\"FontSizeBody\":18}", start);
    EXPECT_EQ(partial.ProjTitle, "Kept title");
    EXPECT_EQ(partial.FontSizeBody, 18);
}

// The contents page of the PDF manual is on unless the file says otherwise, and only "off" is
// written: projects that never touch it keep their settings files byte for byte.
TEST(ProjectSettings, PdfContentsIsWrittenOnlyWhenOff) {
    TProjectSettings s;
    EXPECT_TRUE(s.PdfContents);
    EXPECT_EQ(s.ToJson().find("PdfContents"), std::string::npos);
    s.PdfContents = false;
    const std::string json = s.ToJson();
    // The member is appended last: ",\"PdfContents\":false}" is exactly 21 characters.
    EXPECT_EQ(json.substr(json.size() - 21), ",\"PdfContents\":false}");

    const std::pair<const char*, bool> cases[] = {
        {"{\"PdfContents\":false}", false},
        {"{\"PdfContents\":\"False\"}", false},
        {"{\"PdfContents\":true}", true},
        // A file (or preset) without the member was written with the page on, whatever the
        // settings held before it was loaded.
        {"{\"FontSizeBody\":18}", true},
    };
    for (const auto& [text, on] : cases) {
        // Each case runs from both a non-default and a default start, to show that the start never
        // matters.
        EXPECT_EQ(Loaded(text, NonDefaultSettings()).PdfContents, on) << text;
        EXPECT_EQ(Loaded(text).PdfContents, on) << text;
    }
}

TEST(ProjectSettings, ScalarMembersReadAsText) {
    // Text fields take any scalar as written, for example 12.50 gives "12.50". Integer fields
    // accept whole numbers in any notation, so 1.4e1 gives 14, but not strings.
    TProjectSettings s = Loaded(
        "{\"ProjTitle\":12.50,\"DefaultFontName\":null,\"CopyrightText\":false,"
        "\"CopyrightEnabled\":\" TRUE \","
        "\"FontSizeBody\":20.0,\"TocTextSize\":1.4e1,\"DefaultLineSpacing\":2}");
    EXPECT_EQ(s.ProjTitle, "12.50");
    EXPECT_EQ(s.DefaultFontName, "null");
    EXPECT_EQ(s.CopyrightText, "false");
    // The padded, upper-case text " TRUE " reads as true.
    EXPECT_TRUE(s.CopyrightEnabled);
    EXPECT_EQ(s.FontSizeBody, 20);
    EXPECT_EQ(s.TocTextSize, 14);
    EXPECT_EQ(s.DefaultLineSpacing, 2);
    EXPECT_FALSE(Loaded("{\"CopyrightEnabled\":\"False\"}", NonDefaultSettings()).CopyrightEnabled);
    EXPECT_TRUE(Loaded("{\"CopyrightEnabled\":true}").CopyrightEnabled);
}

TEST(ProjectSettings, BadFilesAreErrorsThatChangeNothing) {
    twtest::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"array", "[{\"ProjTitle\":\"x\"}]", "it does not hold a JSON object"},
        {"not json", "ProjTitle = x", "it is not valid JSON"},
        {"truncated", kBom + "{\"ProjTitle\":\"x\"", "it is not valid JSON"},
        {"empty", "", "it is empty"},
        {"string", "\"text\"", "it does not hold a JSON object"},
        {"not utf-8", "{\"ProjTitle\":\"Caf\xE9\"}", "it is not UTF-8 text"},
    };
    const TProjectSettings start = NonDefaultSettings();
    const std::string path = dir / "bad.json";
    // Each damaged file is loaded into a copy of start. The error text must begin with the path
    // and the given reason, and rfind(…, 0) == 0 tests that prefix.
    for (const auto& c : cases) {
        twtest::WriteBytes(path, c.bytes);
        TProjectSettings s = start;
        try {
            s.LoadFromFile(path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const TError& e) {
            EXPECT_EQ(
                std::string(e.what()).rfind("The file \"" + path + "\" is damaged: " + c.reason, 0),
                0u)
                << c.name << ": " << e.what();
        }
        EXPECT_EQ(s.ToJson(), start.ToJson()) << c.name;
        EXPECT_EQ(twtest::ReadBytes(path), c.bytes) << c.name;  // the file is left alone
    }
    TProjectSettings s = start;
    // A missing file returns false instead of throwing, while a folder in its place throws.
    EXPECT_FALSE(s.LoadFromFile(dir / "missing.json"));
    ::mkdir((dir / "folder.json").c_str(), 0755);
    EXPECT_THROW(s.LoadFromFile(dir / "folder.json"), TError);
    EXPECT_EQ(s.ToJson(), start.ToJson());

    // A file without byte-order mark is read as well.
    twtest::WriteBytes(dir / "plain.json", "{\"ProjTitle\":\"Plain\"}");
    EXPECT_TRUE(s.LoadFromFile(dir / "plain.json"));
    EXPECT_EQ(s.ProjTitle, "Plain");
}

TEST(ProjectSettings, SaveFailureRaisesAndKeepsTheOldFile) {
    twtest::TempDir dir;
    twtest::WriteBytes(dir / "file", "x");
    // The path runs through a regular file, so the meta folder cannot be made.
    EXPECT_THROW(TProjectSettings().SaveToFile(dir / "file/meta/project_settings.json"), TError);
    EXPECT_THROW(TProjectSettings().SavePreset(dir.path()), TError);  // a folder is in the way
    // The failed saves leave the existing file's bytes as they were.
    EXPECT_EQ(twtest::ReadBytes(dir / "file"), "x");
}

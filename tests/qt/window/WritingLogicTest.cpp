// The writing features' decisions without widgets: the caret reports' time windows, the
// toolbar's boxes, the insert answers, the settings form, and the names of copied images.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "app/mainwindow/uCaretSync.h"
#include "app/mainwindow/uInsertRules.h"
#include "app/mainwindow/uSettingsForm.h"
#include "import/uAssetTarget.h"
#include "model/uFileUtils.h"

namespace {

using namespace tw;
using twtest::TempDir;
using twtest::WriteBytes;

// Just below the point where a 32-bit millisecond counter wraps (49.7 days of uptime).
constexpr uint64_t kNearWrap = (uint64_t{1} << 32) - 100;

// The starts are an ordinary value, one just below 2^32 and one just above it. A window whose end
// lies past the 32-bit wrap must still read as open for exactly kStyleSyncMs ticks: open at start
// and at start + kStyleSyncMs - 1, and closed at start + kStyleSyncMs. An end time of 0 means no
// window at all, whatever the current time.
TEST(CaretSyncWindows, StayOpenForTheirLengthAcrossThe32BitWrap) {
    for (uint64_t start : {uint64_t{1000}, kNearWrap, kNearWrap + 200}) {
        uint64_t until = start + kStyleSyncMs;
        EXPECT_TRUE(SyncWindowOpen(until, start)) << start;
        EXPECT_TRUE(SyncWindowOpen(until, start + kStyleSyncMs - 1)) << start;
        EXPECT_FALSE(SyncWindowOpen(until, start + kStyleSyncMs)) << start;
        EXPECT_FALSE(SyncWindowOpen(0, start)) << "0 closes the window";
    }
}

// TakeReportedFontSize gets the reported size, the applied size, the window end by reference and
// the current time. While the window is open, reports other than the applied size are refused (16
// against 24 at +10 and +150). The matching 24 is taken and sets until to 0, after which any size,
// such as 18, is taken.
TEST(CaretSyncWindows, FontSizeTakesOnlyTheAppliedSizeUntilConfirmedThenAnything) {
    uint64_t now = kNearWrap;
    uint64_t until = now + kValueSyncMs;  // 24 chosen; the window runs past the wrap
    EXPECT_FALSE(TakeReportedFontSize(16, 24, until, now + 10));
    EXPECT_FALSE(TakeReportedFontSize(16, 24, until, now + 150));
    EXPECT_TRUE(TakeReportedFontSize(24, 24, until, now + 200));
    // This reads until after the previous call wrote it through its reference parameter.
    EXPECT_EQ(until, 0u) << "the confirmation ends the window";
    EXPECT_TRUE(TakeReportedFontSize(18, 24, until, now + 210));
    // A separate window end, so the until cleared above does not affect these three checks: at
    // exactly the end the window is over, an applied size of 0 takes any report, and a reported 0
    // is refused even long after the window.
    uint64_t open = now + kValueSyncMs;
    EXPECT_TRUE(TakeReportedFontSize(16, 24, open, now + kValueSyncMs)) << "window over";
    EXPECT_TRUE(TakeReportedFontSize(16, 0, open, now)) << "nothing applied yet";
    EXPECT_FALSE(TakeReportedFontSize(0, 0, open, now + 5000)) << "no size reported";
}

// Text reports match the applied text without regard to ASCII case ("arial" against "Arial").
// Unlike the font size, a match does not end the window, so until stays non-zero, and a different
// name is refused until the current time reaches the end.
TEST(CaretSyncWindows, FontNameAndColourWindowsRunTheirFullLength) {
    uint64_t until = kNearWrap + kValueSyncMs;
    EXPECT_FALSE(TakeReportedText("Georgia", "Arial", until, kNearWrap + 100));
    EXPECT_TRUE(TakeReportedText("arial", "Arial", until, kNearWrap + 100));
    EXPECT_NE(until, 0u);
    EXPECT_TRUE(TakeReportedText("Georgia", "Arial", until, kNearWrap + kValueSyncMs));
}

// CaretLineHeight turns a CSS line height into the factor shown in the box: pixel values are
// divided by the font size, so 24px/16 gives 1.5, 20PX/15 gives 1.33 and "24,5px" is read as
// 24.5/14 = 1.75. 12px at 16 shows 1 rather than 0.75, while 0px shows 0. Plain numbers are
// trimmed, a font size of 0 leaves the text as given, and empty stays empty.
TEST(CaretSyncWindows, LineHeightReportsAsTheBoxShowsThem) {
    struct Case {
        const char* lineHeight;
        int fontPx;
        const char* shown;
    } cases[] = {
        {"24px", 16, "1.5"},    {"16px", 16, "1"},    {"12px", 16, "1"},
        {" 1.15 ", 16, "1.15"}, {"20PX", 15, "1.33"}, {"0px", 16, "0"},
        {"24px", 0, "24px"},    {"", 16, ""},         {"24,5px", 14, "1.75"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaretLineHeight(c.lineHeight, c.fontPx), c.shown) << c.lineHeight;

    // The result is an optional that is empty while the window is open and the report differs from
    // the applied "2". A matching report is returned and closes the window, after which any report
    // comes back unchanged.
    uint64_t until = kNearWrap + kValueSyncMs;
    EXPECT_FALSE(TakeReportedLineHeight("1.15", "2", until, kNearWrap + 1).has_value());
    EXPECT_EQ(TakeReportedLineHeight("2", "2", until, kNearWrap + 2).value(), "2");
    EXPECT_EQ(until, 0u);
    EXPECT_EQ(TakeReportedLineHeight("1.15", "2", until, kNearWrap + 3).value(), "1.15");
}

// FontSizeFromBox trims the text and keeps sizes between 8 and 200, so 300 becomes 200 and 5
// becomes 8. Zero, negatives, letters, a unit suffix, empty text and a number too big for an int
// all give 0, meaning no size.
TEST(ToolbarBoxes, SizeSpacingColourAndFactorTexts) {
    struct SizeCase {
        const char* text;
        int px;
    } sizes[] = {{"300", 200}, {"5", 8},  {" 24 ", 24},
                 {"0", 0},     {"-3", 0}, {"abc", 0},
                 {"12px", 0},  {"", 0},   {"99999999999999999999", 0}};
    for (const auto& c : sizes) EXPECT_EQ(FontSizeFromBox(c.text), c.px) << c.text;

    // A comma counts as the decimal point, values under 1 are raised to 1, and letters or negative
    // values give 0.0.
    EXPECT_DOUBLE_EQ(LineSpacingFromBox("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(LineSpacingFromBox("0.8"), 1.0);
    EXPECT_DOUBLE_EQ(LineSpacingFromBox("x"), 0.0);
    EXPECT_DOUBLE_EQ(LineSpacingFromBox("-2"), 0.0);

    // Only six-digit #rrggbb is read as a colour. "transparent" (after trimming) and the empty
    // string give white. rgb() forms, bad hex digits and the four-digit form all return the
    // fallback.
    const TColor fallback = RgbColor(1, 2, 3);
    EXPECT_EQ(HtmlToColor("#ff8000", fallback), RgbColor(255, 128, 0));
    EXPECT_EQ(HtmlToColor(" transparent ", fallback), RgbColor(255, 255, 255));
    EXPECT_EQ(HtmlToColor("", fallback), RgbColor(255, 255, 255));
    EXPECT_EQ(HtmlToColor("rgb(1, 2, 3)", fallback), fallback);
    EXPECT_EQ(HtmlToColor("#12345G", fallback), fallback);
    EXPECT_EQ(HtmlToColor("#1234", fallback), fallback);

    // At most two decimals with trailing zeros dropped, so 1.333 prints as 1.33 and 1.999 rounds
    // up to 2.
    EXPECT_EQ(FormatLineHeightFactor(1.5), "1.5");
    EXPECT_EQ(FormatLineHeightFactor(1.333), "1.33");
    EXPECT_EQ(FormatLineHeightFactor(2), "2");
    EXPECT_EQ(FormatLineHeightFactor(1.999), "2");
}

// ParseTableSize wants "rows,cols" and allows spaces around each number. A missing or non-numeric
// part, another separator, a zero or negative count, or a number too big for an int gives None.
// 100 is the largest accepted per side, so 101 rows or a million columns give TooLarge. Both None
// and TooLarge leave rows and cols at 0.
TEST(InsertAnswers, TableSizesAreCheckedAndCapped) {
    using K = TTableSize::TKind;
    struct Case {
        const char* answer;
        K kind;
        int rows, cols;
    } cases[] = {
        {" 3 , 4 ", K::Ok, 3, 4},
        {"2,2", K::Ok, 2, 2},
        {"3x4", K::None, 0, 0},
        {"0,4", K::None, 0, 0},
        {"3,", K::None, 0, 0},
        {"a,b", K::None, 0, 0},
        {"-1,2", K::None, 0, 0},
        {"100,100", K::Ok, 100, 100},
        {"2,1000000", K::TooLarge, 0, 0},
        {"101,1", K::TooLarge, 0, 0},
        {"99999999999999999999,1", K::None, 0, 0},
    };
    for (const auto& c : cases) {
        TTableSize size = ParseTableSize(c.answer);
        EXPECT_EQ(size.kind, c.kind) << c.answer;
        EXPECT_EQ(size.rows, c.rows) << c.answer;
        EXPECT_EQ(size.cols, c.cols) << c.answer;
    }
}

// javascript:, vbscript: and data: are refused in any letter case, also after leading whitespace
// or a control character and with a tab inside the scheme. The same words later in the address,
// after a slash, or without a colon do not count.
TEST(InsertAnswers, LinksThatRunCodeAreRefused) {
    for (const char* bad : {"javascript:alert(1)", " JavaScript:alert(1)", "java\tscript:x",
                            "vbscript:msgbox", "data:text/html,<b>x</b>", "\x01javascript:x"})
        EXPECT_FALSE(IsSafeLinkAddress(bad)) << bad;
    for (const char* good : {"https://example.org/a?b=javascript:1", "mailto:a@b.c", "page.html",
                             "#anchor", "/data:x", "ftp://host/file", "javascript"})
        EXPECT_TRUE(IsSafeLinkAddress(good)) << good;
}

// The JSON must be pure ASCII, with href as its first key (offset 1, straight after the opening
// brace) and built as "doc:" plus the id. The text must parse back to exactly the title, including
// its quotes, angle brackets, ampersand, backslash and non-ASCII letters.
TEST(InsertAnswers, TopicLinkCarriesTheTitleUnchangedThroughJson) {
    std::string title = "Say \"hi\" <b> & Grüße\\ ✓";
    std::string json = TopicLinkJson("ABC123", title);
    for (unsigned char c : json) EXPECT_LT(c, 128) << "non-ASCII is escaped";
    auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(json.find("\"href\""), 1u) << "href first";
    EXPECT_EQ(parsed["href"], "doc:ABC123");
    EXPECT_EQ(parsed["text"], title);
}

// Each case starts from the default form with a padded title and changes one field. A refused
// value returns a problem naming the field's label and must leave edited identical to base. An
// accepted value also applies the trimmed title. Body size must be a whole number from 1 to 200.
// The other fields are clamped instead, but are refused when they are not numbers, and tree text
// size and border width also refuse fractions and empty text.
TEST(SettingsForm, NumbersAreBroughtIntoRangeAndBadOnesNameTheirField) {
    TProjectSettings base;
    struct Case {
        const char* field;
        const char* value;
        const char* problemField;  // empty: accepted
    } cases[] = {
        {"lineSpacing", "7", ""},
        {"lineSpacing", "0,8", ""},
        {"tocTextSize", "40", ""},
        {"tableBorderWidth", "0", ""},
        {"tableBorderWidth", "15", ""},
        {"bodySize", "13", ""},
        {"bodySize", "13.5", "Font size:"},
        {"bodySize", "0", "Font size:"},
        {"bodySize", "201", "Font size:"},
        {"bodySize", "200", ""},
        {"bodySize", "1", ""},
        {"lineSpacing", "abc", "Default line interval (e.g. 1.5):"},
        {"tocTextSize", "1.5", "Tree text size:"},
        {"tableBorderWidth", "", "Border width (px):"},
    };
    for (const auto& c : cases) {
        TSettingsForm form = SettingsToForm(base);
        form.title = "  New title  ";
        std::string field = c.field;
        if (field == "lineSpacing") form.lineSpacing = c.value;
        if (field == "tocTextSize") form.tocTextSize = c.value;
        if (field == "tableBorderWidth") form.tableBorderWidth = c.value;
        if (field == "bodySize") form.bodySize = c.value;
        TProjectSettings edited = base;
        TFormProblem problem = FormToSettings(form, edited);
        EXPECT_EQ(problem.field, c.problemField) << c.field << "=" << c.value;
        if (!problem.ok()) {
            EXPECT_EQ(edited.ToJson(), base.ToJson()) << "nothing half-applied: " << c.value;
        } else {
            EXPECT_EQ(edited.ProjTitle, "New title");
        }
    }
    // The clamped values are checked: line spacing 7 becomes 5, tree text size 40 becomes 36 and
    // border width 15 becomes 12. An unknown link style becomes solid, and an empty font name
    // becomes Segoe UI.
    TSettingsForm form = SettingsToForm(base);
    form.lineSpacing = "7";
    form.tocTextSize = "40";
    form.tableBorderWidth = "15";
    form.linkStyle = "wavy";
    form.fontName = "";
    TProjectSettings edited = base;
    edited.DefaultFontName = "";
    ASSERT_TRUE(FormToSettings(form, edited).ok());
    EXPECT_DOUBLE_EQ(edited.DefaultLineSpacing, 5.0);
    EXPECT_EQ(edited.TocTextSize, 36);
    EXPECT_EQ(edited.TableBorderWidth, 12);
    EXPECT_EQ(edited.LinkStyle, "solid");
    EXPECT_EQ(edited.DefaultFontName, "Segoe UI");
    // edited still holds the previous call's results and is reused, so only these two fields are
    // checked at the low end: 0,8 becomes 1.0 and 0 becomes 1.
    form.lineSpacing = "0,8";
    form.tableBorderWidth = "0";
    ASSERT_TRUE(FormToSettings(form, edited).ok());
    EXPECT_DOUBLE_EQ(edited.DefaultLineSpacing, 1.0);
    EXPECT_EQ(edited.TableBorderWidth, 1);
    // The contents page check box goes both ways.
    EXPECT_TRUE(form.pdfContents);
    // pdfContents is on in the default form. Turning it off must store false and come back false
    // through SettingsToForm.
    form.pdfContents = false;
    ASSERT_TRUE(FormToSettings(form, edited).ok());
    EXPECT_FALSE(edited.PdfContents);
    EXPECT_FALSE(SettingsToForm(edited).pdfContents);
}

// MakeImageAssetTarget places the image under assets/images in the project root and gives both a
// relative reference and a destination path on disk.
TEST(ImageNames, AFreeNameInTheImageFolderAndAnEncodedAddress) {
    TempDir temp;
    std::string root = temp / "project";
    std::string photo = temp / "photo.png";
    WriteBytes(photo, "png");
    TAssetTarget first = MakeImageAssetTarget(root, photo);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.reference, "assets/images/photo.png");
    // Writing a file at the first destination takes that name, so the next call for the same photo
    // adds _2 before the extension.
    WriteBytes(first.destination, "png");
    TAssetTarget second = MakeImageAssetTarget(root, photo);
    EXPECT_EQ(second.reference, "assets/images/photo_2.png");
    EXPECT_EQ(second.destination, JoinPath(root, "assets/images/photo_2.png"));

    // The reference percent-encodes the space, #, comma, ? and %, while the destination keeps the
    // raw file name.
    TAssetTarget odd = MakeImageAssetTarget(root, temp / "my photo #1,?%.png");
    EXPECT_EQ(odd.reference, "assets/images/my%20photo%20%231%2C%3F%25.png");
    EXPECT_EQ(ExtractFileName(odd.destination), "my photo #1,?%.png");
}

}  // namespace

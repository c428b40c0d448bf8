/*
 * Converts between the stored project settings and the dialog's text fields. SettingsToForm turns
 * numbers into text. FormToSettings first parses all four numeric fields and returns at the first
 * one that fails, so a rejected form leaves the settings untouched. Only after every check passes
 * does it write each field, trimming text, clamping numbers and replacing unknown styles.
 */
#include "app/mainwindow/uSettingsForm.h"

#include <algorithm>

#include "app/mainwindow/uCaretSync.h"
#include "model/uJson.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// An exact, case-sensitive match against the listed words; an empty list gives false.
bool OneOf(const std::string& value, std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return value == item; });
}

}  // namespace

TSettingsForm SettingsToForm(const TProjectSettings& s) {
    TSettingsForm form;
    form.title = s.ProjTitle;
    form.fontName = s.DefaultFontName;
    form.bodySize = std::to_string(s.FontSizeBody);
    form.textColor = s.DefaultTextColor;
    form.lineSpacing = FormatJsonNumber(s.DefaultLineSpacing);
    form.pageBg = s.DefaultPageBgColor;
    form.headerBg = s.DefaultHeaderBgColor;
    form.tocTextColor = s.TocTextColor;
    form.tocTextSize = std::to_string(s.TocTextSize);
    form.copyright = s.CopyrightEnabled;
    form.copyrightText = s.CopyrightText;
    form.linkColor = s.LinkColor;
    form.linkStyle = s.LinkStyle;
    form.tableBorderStyle = s.TableBorderStyle;
    form.tableBorderWidth = std::to_string(s.TableBorderWidth);
    form.tableBorderColor = s.TableBorderColor;
    form.pdfContents = s.PdfContents;
    return form;
}

TFormProblem FormToSettings(const TSettingsForm& form, TProjectSettings& settings) {
    // Every field is parsed before anything is written, so returning at a failed field changes
    // nothing. Only the body size is rejected when out of range; the other numbers are clamped
    // further down.
    auto body = ParseWholeNumber(form.bodySize);
    if (!body || *body < 1 || *body > 200) return {"Font size:", "a whole number from 1 to 200"};
    // A comma is accepted as the decimal mark: " 1,5 " is trimmed, becomes "1.5" and parses as
    // 1.5.
    auto spacing = ParseDecimal(ReplaceAll(Trim(form.lineSpacing), ",", "."));
    if (!spacing) return {"Default line interval (e.g. 1.5):", "a number such as 1.5"};
    auto tocSize = ParseWholeNumber(form.tocTextSize);
    if (!tocSize) return {"Tree text size:", "a whole number"};
    auto borderWidth = ParseWholeNumber(form.tableBorderWidth);
    if (!borderWidth) return {"Border width (px):", "a whole number"};

    TProjectSettings& s = settings;
    s.ProjTitle = Trim(form.title);
    s.FontSizeBody = static_cast<int>(*body);
    std::string font = Trim(form.fontName);
    // The font falls back in order: the typed name, then the font already stored, then the
    // built-in default.
    if (font.empty()) font = Trim(s.DefaultFontName);
    s.DefaultFontName = font.empty() ? "Segoe UI" : font;
    s.DefaultTextColor = form.textColor;
    // A value below or above the range is pulled to its edge: 0.8 becomes 1.0 and 7 becomes 5.0. A
    // value inside the range stays as typed.
    s.DefaultLineSpacing = std::clamp(*spacing, 1.0, 5.0);
    s.DefaultPageBgColor = form.pageBg;
    s.DefaultHeaderBgColor = form.headerBg;
    s.TocTextColor = form.tocTextColor;
    // The clamp is done in long long, the parsed type, before narrowing, so 99999 becomes 36
    // rather than being cut down by the int cast.
    s.TocTextSize = static_cast<int>(std::clamp<long long>(*tocSize, 6, 36));
    s.CopyrightEnabled = form.copyright;
    s.CopyrightText = Trim(form.copyrightText);
    s.LinkColor = form.linkColor;
    // The comparison is exact, so "Solid" is not recognised and becomes "solid". Links accept
    // "none"; table borders do not.
    s.LinkStyle = OneOf(form.linkStyle, {"none", "solid", "dashed", "dotted", "double"})
                      ? form.linkStyle
                      : "solid";
    s.TableBorderStyle = OneOf(form.tableBorderStyle, {"solid", "dashed", "dotted", "double"})
                             ? form.tableBorderStyle
                             : "solid";
    s.TableBorderWidth = static_cast<int>(std::clamp<long long>(*borderWidth, 1, 12));
    s.TableBorderColor = form.tableBorderColor;
    s.PdfContents = form.pdfContents;
    // An empty field in the result means success, which is what ok() tests.
    return {};
}

}  // namespace tw

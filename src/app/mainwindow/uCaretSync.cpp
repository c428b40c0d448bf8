/*
 * Turns the editor page's caret reports and the toolbar boxes' text into values: the parsers
 * accept a whole trimmed number or nothing, the Take functions weigh a report against the value
 * applied last while its time window is open, and the box helpers clamp what the user typed before
 * it is sent. Font-size and line-height confirmations close their window early through the `until`
 * reference; text reports leave it running.
 */
#include "app/mainwindow/uCaretSync.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/uTextUtils.h"

namespace tw {

std::optional<long long> ParseWholeNumber(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    const char* first = t.data();
    // from_chars takes a leading minus but not a plus, so a plus is skipped here; the end check
    // rejects trailing text such as "12px".
    if (*first == '+') ++first;
    long long value = 0;
    auto [end, error] = std::from_chars(first, t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseDecimal(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    const char* first = t.data();
    if (*first == '+') ++first;
    double value = 0;
    // The fixed format takes no exponent, so "1e3" stops after "1" and fails the end check.
    auto [end, error] =
        std::from_chars(first, t.data() + t.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool TakeReportedText(const std::string& reported, const std::string& lastApplied, uint64_t until,
                      uint64_t now) {
    return !SyncWindowOpen(until, now) || SameText(reported, lastApplied);
}

bool TakeReportedFontSize(int reportedPx, int lastAppliedPx, uint64_t& until, uint64_t now) {
    if (reportedPx <= 0) return false;
    if (SyncWindowOpen(until, now) && lastAppliedPx > 0 && reportedPx != lastAppliedPx)
        return false;
    // Example: 14 applied and the window open; a report of 12 is refused, a report of 14 is taken
    // and closes the window, so a later 12 is taken too.
    if (lastAppliedPx > 0 && reportedPx == lastAppliedPx) until = 0;
    return true;
}

std::string CaretLineHeight(const std::string& lineHeight, int fontSizePx) {
    std::string shown = Trim(lineHeight);
    std::string lower = LowerAscii(shown);
    if (lower.find("px") == std::string::npos || fontSizePx <= 0) return shown;
    // Example: "24PX" with a 16 px font becomes "24", the factor 1.5 and the text "1.5"; "12px"
    // gives 0.75, shown as "1".
    lower = Trim(ReplaceAll(ReplaceAll(lower, "px", ""), ",", "."));
    double px = ParseDecimal(lower).value_or(0);
    if (px <= 0) return lower;
    double factor = px / fontSizePx;
    return FormatLineHeightFactor(factor < 1 ? 1 : factor);
}

std::optional<std::string> TakeReportedLineHeight(const std::string& shown,
                                                  const std::string& lastApplied, uint64_t& until,
                                                  uint64_t now) {
    if (SyncWindowOpen(until, now) && !lastApplied.empty() && !SameText(shown, lastApplied))
        return std::nullopt;
    if (!lastApplied.empty() && SameText(lastApplied, shown)) until = 0;
    return shown;
}

std::string FormatLineHeightFactor(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    // "%.2f" turns 2 into "2.00", which is cut to "2"; zeros are cut only when there is a point
    // and the cutting stops at it, so 100.00 keeps "100".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

TColor HtmlToColor(const std::string& text, TColor fallback) {
    std::string t = Trim(text);
    if (t.empty() || SameText(t, "transparent")) return RgbColor(255, 255, 255);
    if (t.size() != 7 || t[0] != '#') return fallback;
    for (size_t i = 1; i < 7; ++i)
        if (HexDigitValue(t[i]) < 0) return fallback;
    return HexToColor(t, fallback);
}

int FontSizeFromBox(const std::string& text) {
    auto value = ParseWholeNumber(text);
    if (!value || *value <= 0) return 0;
    // Example: "5" asks for 8, "300" for 200, and "0" or "abc" for 0.
    if (*value < 8) return 8;
    if (*value > 200) return 200;
    return static_cast<int>(*value);
}

double LineSpacingFromBox(const std::string& text) {
    double value = ParseDecimal(ReplaceAll(Trim(text), ",", ".")).value_or(0);
    if (value <= 0) return 0;
    return value < 1 ? 1 : value;
}

}  // namespace tw

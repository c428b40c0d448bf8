#pragma once
// The toolbar's decisions about a caret report, without widgets. After the user applies a
// value the toolbar trusts it for a short time and takes only reports that agree with it, so
// a report the page sent before it applied the command cannot flip the control back. The
// time windows are deadlines on the window's 64-bit monotonic clock, which never wraps while
// the program runs (a 32-bit tick count would close every window after 49.7 days of uptime).
#include <cstdint>
#include <optional>
#include <string>

#include "settings/uProjectSettings.h"

namespace tw {

// How long the toolbar trusts its own value after a command (milliseconds).
constexpr uint64_t kStyleSyncMs = 350;
constexpr uint64_t kValueSyncMs = 700;
constexpr uint64_t kDefaultsSyncMs = 1200;

// A deadline of 0 is closed; otherwise the window is open while now is before it.
inline bool SyncWindowOpen(uint64_t until, uint64_t now) {
    return until != 0 && now < until;
}

// Font name and text colour: while their window is open only a report of the applied value
// (letter case ignored) is taken; the window always runs its full length.
bool TakeReportedText(const std::string& reported, const std::string& lastApplied, uint64_t until,
                      uint64_t now);

// Font size: a positive report is taken when the window is closed, nothing was applied, or
// it confirms the applied size; a confirmation closes the window (`until` := 0).
bool TakeReportedFontSize(int reportedPx, int lastAppliedPx, uint64_t& until, uint64_t now);

// The reported line height as the line-spacing box shows it: a pixel value ("24px") becomes a
// factor of the font size (at least 1); anything else is the trimmed text.
std::string CaretLineHeight(const std::string& lineHeight, int fontSizePx);

// Line spacing: the text to show (may be empty: show nothing), or nothing when the report
// disagrees with the value applied inside the open window. A confirmation closes the window.
std::optional<std::string> TakeReportedLineHeight(const std::string& shown,
                                                  const std::string& lastApplied, uint64_t& until,
                                                  uint64_t now);

// A factor with at most two decimals and no trailing zeros: 1.5 -> "1.5", 2 -> "2".
std::string FormatLineHeightFactor(double value);

// "#RRGGBB" (either case) to a colour; empty or "transparent" is white; anything else (such as
// rgb(...) notation or bad digits) is the fallback.
TColor HtmlToColor(const std::string& text, TColor fallback);

// The size the size box asks for: its trimmed text as a whole number clamped to 8..200;
// 0 (send nothing) for text that is not a positive whole number.
int FontSizeFromBox(const std::string& text);

// The line spacing the box asks for ("," taken as "."); 0 when it is not a positive number.
// A positive value below 1 is sent as 1.
double LineSpacingFromBox(const std::string& text);

// A whole decimal number (surrounding blanks allowed); nothing for any other text.
std::optional<long long> ParseWholeNumber(const std::string& text);
// A decimal number with "." as separator (surrounding blanks allowed); nothing otherwise.
std::optional<double> ParseDecimal(const std::string& text);

}  // namespace tw

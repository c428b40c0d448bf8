#pragma once
// What the start-up check makes of the update server's answers: the version record, the
// change log, and whether to tell the user about a newer version or to require one. No
// network here: the app fetches the pages (over HTTPS only) and hands their text in.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Version numbers are the version times ten, one implied decimal digit: 25 is version 2.5.
// This program is version 0.1.
inline constexpr long kProgramVersionNumber = 1;

struct TVersionRecord {
    long newest = 0;  // A: the newest version
    long oldest = 0;  // B: the oldest version that may still be used
};

// The first line of the version page: two decimal integers separated by the first "/"
// (white space around each allowed). No value for anything else, including numbers too long
// to be versions.
std::optional<TVersionRecord> ParseVersionRecord(std::string_view versionPage);

// 25 → "2.5", 103 → "10.3", 5 → "0.5".
std::string FormatVersionNumber(long number);

// The change log's lines without the empty ones (lines of spaces stay).
std::vector<std::string> ParseChangeLog(std::string_view changeLogPage);

enum class TUpdateKind {
    None,        // start normally, show nothing
    NewVersion,  // tell the user; "Update Now" and "Skip"
    Required,    // this version may no longer be used; "Update Now" and "Exit"
};

struct TUpdateDecision {
    TUpdateKind kind = TUpdateKind::None;
    std::string message;     // the dialog's text (translated), with the change log
    std::string newVersion;  // display form of the newest version
};

// The decision for the program's own version. A "too old" verdict counts only when the
// answer came over a verified secure connection (`secureAnswer`); otherwise it is at most a
// new-version notice, so a tampered answer can never lock the user out.
TUpdateDecision DecideUpdate(std::string_view versionPage, std::string_view changeLogPage,
                             long currentVersion = kProgramVersionNumber, bool secureAnswer = true);

}  // namespace tw

/*
 * Decides from a downloaded version page and change log whether an update is offered or required.
 * ParseVersionRecord reads "newest/oldest" from the first line. DecideUpdate compares both numbers
 * with the running version and builds the message, appending the non-empty change-log lines.
 */
#include "update/uNewVersionCheck.h"

#include "i18n/translation.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// Digits only (after trimming), at most nine of them, so the value always fits.
std::optional<long> ParseVersionNumber(std::string_view text) {
    // Nine digits at most is 999,999,999, which fits in any long.
    std::string digits = Trim(text);
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<TVersionRecord> ParseVersionRecord(std::string_view versionPage) {
    // A leading byte-order mark is dropped before the UTF-8 check.
    if (versionPage.starts_with("\xEF\xBB\xBF")) versionPage.remove_prefix(3);
    if (!IsValidUtf8(versionPage)) return std::nullopt;
    std::vector<std::string> lines = SplitLines(versionPage);
    if (lines.empty()) return std::nullopt;
    const std::string& record = lines[0];
    size_t slash = record.find('/');
    if (slash == std::string::npos) return std::nullopt;
    // Each side of the first slash is trimmed and parsed, so "125 / 110" gives newest 125 and
    // oldest 110. A second slash makes the oldest part fail.
    std::optional<long> newest = ParseVersionNumber(std::string_view(record).substr(0, slash));
    std::optional<long> oldest = ParseVersionNumber(std::string_view(record).substr(slash + 1));
    if (!newest || !oldest) return std::nullopt;
    return TVersionRecord{*newest, *oldest};
}

// The last digit is the minor part: 125 becomes "12.5" and 7 becomes "0.7".
std::string FormatVersionNumber(long number) {
    return std::to_string(number / 10) + "." + std::to_string(number % 10);
}

std::vector<std::string> ParseChangeLog(std::string_view changeLogPage) {
    if (changeLogPage.starts_with("\xEF\xBB\xBF")) changeLogPage.remove_prefix(3);
    std::vector<std::string> lines;
    if (!IsValidUtf8(changeLogPage)) return lines;  // shown as an empty list rather than mojibake
    for (std::string& line : SplitLines(changeLogPage)) {
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

TUpdateDecision DecideUpdate(std::string_view versionPage, std::string_view changeLogPage,
                             long currentVersion, bool secureAnswer) {
    TUpdateDecision decision;
    std::optional<TVersionRecord> record = ParseVersionRecord(versionPage);
    if (!record) return decision;
    decision.newVersion = FormatVersionNumber(record->newest);
    // With record 125/110 and running version 105, a secure answer makes the update Required,
    // while an insecure one only offers NewVersion "12.5". At version 125 or above, no message is
    // built.
    if (secureAnswer && record->oldest > currentVersion) {
        decision.kind = TUpdateKind::Required;
        decision.message = FormatMessage(
            Translate("This version of the software is out of date. You must download "
                      "the current version %s to continue using the software."),
            decision.newVersion);
    } else if (record->newest > currentVersion) {
        decision.kind = TUpdateKind::NewVersion;
        decision.message =
            FormatMessage(Translate("The new version %s is available"), decision.newVersion);
    } else {
        return decision;
    }
    decision.message += "\r\n\r\n" + Translate("What's new:") + "\r\n";
    for (const std::string& line : ParseChangeLog(changeLogPage)) decision.message += line + "\r\n";
    return decision;
}

}  // namespace tw

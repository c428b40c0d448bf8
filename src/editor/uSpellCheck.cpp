/*
 * Picks the spell-check dictionary from the author's remembered choice, the interface language and
 * the dictionaries found in a folder. The choice is normalised so that blank becomes "auto" both
 * when read and when stored, and it lives under the SpellCheck key of the per-user [General]
 * settings. After a store fails, a mutex-guarded copy in memory overrides the stored value until a
 * later store succeeds. SpellCheckDictionaryFor touches no files: callers pass it the list from
 * AvailableSpellCheckDictionaries together with the interface code.
 */
#include "editor/uSpellCheck.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>

#include "i18n/translation.h"
#include "model/uFileUtils.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

const char kChoiceKey[] = "SpellCheck";

struct TChoiceState {
    std::mutex lock;
    // A choice that could not be stored; it lasts until the program ends.
    std::optional<std::string> unstored;
};

// A function-local static, so the mutex is constructed on first use whatever the order of static
// initialisation.
TChoiceState& ChoiceState() {
    static TChoiceState state;
    return state;
}

std::string NormalChoice(const std::string& choice) {
    std::string trimmed = Trim(choice);
    return trimmed.empty() ? std::string(kSpellCheckFollowsInterface) : trimmed;
}

// Returns the spelling from `available`, not from `code`: looking up "DE-de" in {"de-DE"} gives
// "de-DE". The first case-insensitive match wins.
std::optional<std::string> FindCode(const std::vector<std::string>& available,
                                    const std::string& code) {
    for (const std::string& name : available)
        if (SameText(name, code)) return name;
    return std::nullopt;
}

}  // namespace

const std::vector<TSpellCheckLanguage>& ShippedSpellCheckLanguages() {
    static const std::vector<TSpellCheckLanguage> languages = {
        {"en-US", "English (US)"},
        {"de-DE", "Deutsch"},
        {"fr-FR",
         "Fran\xC3\xA7"
         "ais"},
    };
    return languages;
}

std::string SpellCheckDictionaryFor(const std::string& choice, const std::string& interfaceCode,
                                    const std::vector<std::string>& available) {
    const std::string wanted = NormalChoice(choice);
    if (SameText(wanted, kSpellCheckOff)) return "";
    // An explicit code is used only when it is available; it never falls back to the interface
    // language.
    if (!SameText(wanted, kSpellCheckFollowsInterface))
        return FindCode(available, wanted).value_or("");

    const std::string language = LowerAscii(Trim(interfaceCode));
    if (language.empty()) return "";
    // The language's home region first, then any region of it, then the bare language.
    const std::string home = language == "en" ? "en-US" : language + "-" + UpperAscii(language);
    if (auto found = FindCode(available, home)) return *found;
    // The size test needs at least one character after the dash, so "de-" is skipped and
    // name[language.size()] stays in range. With {"de-AT", "de-CH"} and "de", list order decides
    // and "de-AT" wins.
    for (const std::string& name : available)
        if (name.size() > language.size() + 1 && name[language.size()] == '-' &&
            SameText(name.substr(0, language.size()), language))
            return name;
    return FindCode(available, language).value_or("");
}

std::string SpellCheckDictionaryFolder() {
    return JoinPath(ShippedDataDir(), "qtwebengine_dictionaries");
}

std::vector<std::string> AvailableSpellCheckDictionaries(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> codes;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (path.extension() != ".bdic" || !it->is_regular_file(error)) continue;
        // "de-DE.bdic" gives the code "de-DE".
        std::string code = path.stem().string();
        if (!code.empty()) codes.push_back(code);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::string SpellCheckChoice() {
    {
        TChoiceState& state = ChoiceState();
        std::lock_guard guard(state.lock);
        if (state.unstored) return *state.unstored;
    }
    return NormalChoice(ReadUserConfigValue(kChoiceKey));
}

void SetSpellCheckChoice(const std::string& choice) {
    const std::string normal = NormalChoice(choice);
    TChoiceState& state = ChoiceState();
    std::lock_guard guard(state.lock);
    try {
        StoreUserConfigValue(kChoiceKey, normal);
        state.unstored.reset();
    } catch (...) {
        // Keeps the new choice for this session so SpellCheckChoice returns it, then rethrows to
        // the caller.
        state.unstored = normal;
        throw;
    }
}

}  // namespace tw

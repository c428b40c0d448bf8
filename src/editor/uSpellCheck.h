#pragma once
// Spell checking in the editor: which dictionary the editor page checks with. The author picks
// a language or "off", or lets it follow the interface language (the default); the choice is
// remembered per user, never in a project. A language without a dictionary leaves checking off.
#include <string>
#include <vector>

namespace tw {

// The remembered choice that follows the interface language, and the one that turns checking
// off. Any other choice is a dictionary's code ("de-DE").
inline constexpr char kSpellCheckFollowsInterface[] = "auto";
inline constexpr char kSpellCheckOff[] = "off";

struct TSpellCheckLanguage {
    const char* code;  // the dictionary's file name without ".bdic", as the browser engine knows it
    const char* name;  // shown to the author, in its own language
};
// The dictionaries the program ships, in the order the settings offer them.
const std::vector<TSpellCheckLanguage>& ShippedSpellCheckLanguages();

// The dictionary to check with ("" for none): the choice when it names an available dictionary,
// else for "auto" (or an empty choice) the available dictionary of the interface language
// (the language's own region first: "en" -> "en-US", "de" -> "de-DE"). Codes compare without
// regard to case; the result is spelt as in `available`.
std::string SpellCheckDictionaryFor(const std::string& choice, const std::string& interfaceCode,
                                    const std::vector<std::string>& available);

// The program's own dictionary folder beside the shipped files (qtwebengine_dictionaries).
std::string SpellCheckDictionaryFolder();
// The codes of the dictionaries in `folder` (every "*.bdic" file), sorted; none when the
// folder is missing or unreadable.
std::vector<std::string> AvailableSpellCheckDictionaries(const std::string& folder);

// The author's choice as stored in the per-user settings ("auto" when none is stored).
std::string SpellCheckChoice();
// Takes a new choice at once and remembers it for the next start; raises when it cannot be
// stored (the choice then lasts until the program ends).
void SetSpellCheckChoice(const std::string& choice);

}  // namespace tw

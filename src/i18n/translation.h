#pragma once
// Interface texts are written in English and shown as Translate(text), looked up in the
// translation table shipped as transl.tw beside the executable.
#include <string>
#include <vector>

namespace tw {

// Text to show for an English source text (the source text when there is no translation).
std::string Translate(const std::string& source);

// Language code of the user's locale ("de", "cn", ... or "en").
std::string SystemLanguageCode();

// Chooses the language (the remembered choice, else the locale's) and loads transl.tw from
// the shipped-data folder. Never raises: any failure leaves the English texts in place.
void LoadTranslations();
// The same from a given file (tests and tools).
void LoadTranslationsFrom(const std::string& tablePath);

// State read by the language menu.
const std::string& LanguageCode();
int LanguageIndex();
const std::vector<std::vector<std::string>>& LanguageTable();
// Switches to the language at `index` of the table (0 = English); the menu remembers it.
void SelectLanguage(int index);

// Where the chosen language is remembered: [General] CurrentLanguage in tomewise.conf
// under the user's configuration folder.
std::string LanguageSettingsPath();
// The remembered code, or "" when none is stored.
std::string ReadStoredLanguageCode();
void StoreLanguageCode(const std::string& code);
// Any other per-user choice kept in [General] of the same file ("" when not stored). Storing
// keeps the file's other sections and keys; it raises when the file cannot be written.
std::string ReadUserConfigValue(const std::string& key);
void StoreUserConfigValue(const std::string& key, const std::string& value);

// Per-user folders (XDG base directories, "tomewise" below each).
std::string UserConfigDir();
std::string UserStateDir();
std::string UserDataDir();

}  // namespace tw

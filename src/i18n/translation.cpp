/*
 * Holds the program-wide translation table and language code, and reads and writes per-user
 * settings in an INI-style file under the XDG configuration folder. LoadTranslations first fixes
 * the code (a stored choice beats the locale), then LoadTranslationsFrom parses the table and
 * selects the language whose code row matches. Translate looks a text up in the English column and
 * returns the selected language's string. A shared mutex lets many readers translate at once,
 * while loading and SelectLanguage take it exclusively.
 */
#include "i18n/translation.h"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "model/uFileUtils.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// The program-wide table: loaded once at start, switched only from the language menu.
struct TranslationState {
    // Set before the table is loaded; LoadTranslationsFrom compares it with row 1 of each
    // language.
    std::string code;
    // table[0] is English and is the column Translate searches for the source text.
    std::vector<std::vector<std::string>> table;  // one entry per language, one string per row
    // 0 selects English, for which Translate returns the source unchanged.
    int index = 0;
    std::shared_mutex lock;  // exporters may translate from worker threads
};

TranslationState& State() {
    static TranslationState state;
    return state;
}

// The variable counts only when it holds an absolute path; otherwise $HOME plus the fallback is
// used, and failing that the executable's folder, which gets no "tomewise" appended.
std::string XdgDir(const char* variable, const char* homeFallback) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return JoinPath(value, "tomewise");
    const char* home = std::getenv("HOME");
    if (home && *home) return JoinPath(JoinPath(home, homeFallback), "tomewise");
    return ExecutableDir();
}

struct LanguageName {
    const char* prefix;
    const char* code;
};

constexpr LanguageName kLanguageCodes[] = {
    {"ar", "ar"}, {"zh", "cn"}, {"cs", "cs"}, {"de", "de"}, {"el", "el"}, {"es", "es"},
    {"fr", "fr"}, {"hu", "hu"}, {"it", "it"}, {"ja", "jp"}, {"ko", "kr"}, {"nl", "nl"},
    {"pl", "pl"}, {"pt", "pt"}, {"tr", "tr"},
};

}  // namespace

std::string UserConfigDir() { return ExcludeTrailingDelimiter(XdgDir("XDG_CONFIG_HOME", ".config")); }
std::string UserStateDir() { return ExcludeTrailingDelimiter(XdgDir("XDG_STATE_HOME", ".local/state")); }
std::string UserDataDir() { return ExcludeTrailingDelimiter(XdgDir("XDG_DATA_HOME", ".local/share")); }

std::string LanguageSettingsPath() { return JoinPath(UserConfigDir(), "tomewise.conf"); }

// Takes the first non-empty of LC_ALL, LC_MESSAGES and LANG, and cuts the language at '_', '.' or
// '@', so "de_DE.UTF-8" gives "de".
std::string SystemLanguageCode() {
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    std::string language = LowerAscii(locale.substr(0, locale.find_first_of("_.@")));
    // Some table codes differ from the locale prefix ("zh" to "cn", "ja" to "jp", "ko" to "kr").
    // An unset locale or an unlisted language gives "en".
    for (const auto& entry : kLanguageCodes)
        if (language == entry.prefix) return entry.code;
    return "en";
}

// A missing or unreadable file, section or key all yield "". Keys before any section header are
// ignored, and the first matching key in [General] wins.
std::string ReadUserConfigValue(const std::string& key) {
    std::string path = LanguageSettingsPath();
    if (!FileExists(path)) return "";
    std::string text;
    try {
        text = ReadTextFile(path);
    } catch (const std::exception&) {
        return "";
    }
    bool inGeneral = false;
    for (const std::string& raw : SplitLines(text)) {
        std::string line = Trim(raw);
        if (!line.empty() && line.front() == '[') {
            // Any header ends the previous section; only the exact trimmed text "[General]" opens
            // it.
            inGeneral = line == "[General]";
            continue;
        }
        size_t eq = line.find('=');
        if (inGeneral && eq != std::string::npos && Trim(line.substr(0, eq)) == key)
            return Trim(line.substr(eq + 1));
    }
    return "";
}

// The whole file is rewritten; an existing file that cannot be read is treated as empty.
void StoreUserConfigValue(const std::string& key, const std::string& value) {
    std::string path = LanguageSettingsPath();
    std::vector<std::string> lines;
    if (FileExists(path)) {
        try {
            lines = SplitLines(ReadTextFile(path));
        } catch (const std::exception&) {
            lines.clear();
        }
    }
    // Replace the key in [General], adding the section or the key when missing; other
    // sections and keys (Qt keeps its own there) stay as they are.
    const std::string entry = key + "=" + value;
    bool inGeneral = false, sawGeneral = false, written = false;
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            // A key not yet seen is inserted at the end of [General], just before the next header.
            if (inGeneral && !written) {
                out.push_back(entry);
                written = true;
            }
            inGeneral = trimmed == "[General]";
            sawGeneral = sawGeneral || inGeneral;
        } else if (inGeneral) {
            size_t eq = trimmed.find('=');
            if (eq != std::string::npos && Trim(trimmed.substr(0, eq)) == key) {
                // Duplicate keys collapse: the first becomes the new entry and later ones are
                // dropped by the continue.
                if (!written) out.push_back(entry);
                written = true;
                continue;
            }
        }
        out.push_back(line);
    }
    // Reached when [General] is the last section (the entry goes at the end) or is absent (the
    // section is created after a blank separator line).
    if (!written) {
        if (!sawGeneral) {
            if (!out.empty()) out.push_back("");
            out.push_back("[General]");
        }
        out.push_back(entry);
    }
    std::string text;
    // Every line, including the last, ends in "\n". Nothing here catches exceptions, so whatever
    // WriteTextFile raises reaches the caller.
    for (const auto& l : out) text += l + "\n";
    WriteTextFile(path, text);
}

std::string ReadStoredLanguageCode() {
    return ReadUserConfigValue("CurrentLanguage");
}

void StoreLanguageCode(const std::string& code) {
    StoreUserConfigValue("CurrentLanguage", code);
}

void LoadTranslationsFrom(const std::string& tablePath) {
    TranslationState& state = State();
    // The lock is held for the whole parse. The table is reset first, so any early return leaves
    // English.
    std::unique_lock guard(state.lock);
    state.table.clear();
    state.index = 0;
    try {
        if (!FileExists(tablePath)) return;
        std::vector<std::string> lines = SplitLines(ReadTextFile(tablePath));
        if (lines.empty()) return;
        std::string first = Trim(lines[0]);
        if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) return;
        size_t languages = std::stoul(first);
        if (languages == 0 || languages > 1000) return;
        // After the count, lines are row-major with one line per language in each row. With 3
        // languages and 10 lines after the count, rows is 3 and the last line is ignored.
        size_t rows = (lines.size() - 1) / languages;
        // Without a name row and a code row for every language the file is unusable.
        if (rows < 2) return;
        std::vector<std::vector<std::string>> table(languages, std::vector<std::string>(rows));
        for (size_t k = 0; k < languages; ++k)
            for (size_t r = 0; r < rows; ++r) table[k][r] = lines[1 + r * languages + k];
        state.table = std::move(table);
        // With no matching code, index stays 0 (English).
        for (size_t k = 0; k < languages; ++k) {
            if (SameText(state.table[k][1], state.code)) {
                state.index = static_cast<int>(k);
                break;
            }
        }
    } catch (const std::exception&) {
        state.table.clear();
        state.index = 0;
    }
}

void LoadTranslations() {
    {
        TranslationState& state = State();
        std::unique_lock guard(state.lock);
        state.code = SystemLanguageCode();
        std::string stored = ReadStoredLanguageCode();
        if (!stored.empty()) state.code = stored;
    }
    LoadTranslationsFrom(JoinPath(ShippedDataDir(), "transl.tw"));
}

std::string Translate(const std::string& source) {
    TranslationState& state = State();
    std::shared_lock guard(state.lock);
    // Source texts without a row, and empty translations, come back unchanged.
    if (state.index <= 0 || state.table.empty()) return source;
    const auto& english = state.table[0];
    const auto& current = state.table[static_cast<size_t>(state.index)];
    for (size_t r = 0; r < english.size(); ++r) {
        if (english[r] == source) return current[r].empty() ? source : current[r];
    }
    return source;
}

// These three return without taking the lock, and the references point into state that a later
// load or SelectLanguage replaces.
const std::string& LanguageCode() {
    return State().code;
}
int LanguageIndex() {
    return State().index;
}
const std::vector<std::vector<std::string>>& LanguageTable() {
    return State().table;
}

// Out-of-range indexes are ignored. The code is taken from row 1 of the chosen language, so
// LanguageCode follows the selection; storing it is left to the caller.
void SelectLanguage(int index) {
    TranslationState& state = State();
    std::unique_lock guard(state.lock);
    if (index < 0 || static_cast<size_t>(index) >= state.table.size()) return;
    state.index = index;
    state.code = state.table[static_cast<size_t>(index)][1];
}

}  // namespace tw

// Which dictionary the editor checks with: the author's choice, the interface language, the
// dictionaries that are really there; and the choice remembered beside the interface language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "editor/uSpellCheck.h"
#include "i18n/translation.h"
#include "model/uFileUtils.h"

using namespace tw;

namespace {

TEST(SpellCheckLanguage, FollowsTheChoiceOrTheInterfaceAndNeedsADictionary) {
    const std::vector<std::string> shipped = {"de-DE", "en-US", "fr-FR"};
    const std::vector<std::string> regional = {"de-AT", "en-GB", "pt"};
    struct Case {
        const char* choice;
        const char* interfaceCode;
        std::vector<std::string> available;
        const char* expected;
    } cases[] = {
        {"auto", "en", shipped, "en-US"},
        {"auto", "de", shipped, "de-DE"},
        {"auto", "fr", shipped, "fr-FR"},
        {"", "DE", shipped, "de-DE"},         // no choice stored yet; codes without case
        {"  auto ", "fr", shipped, "fr-FR"},  // as read from a hand-edited file
        {"auto", "cn", shipped, ""},          // no dictionary for the interface language
        {"auto", "", shipped, ""},
        {"auto", "en", regional, "en-GB"},  // another region of the language
        {"auto", "de", regional, "de-AT"},
        {"auto", "pt", regional, "pt"},     // a dictionary without region
        {"auto", "e", regional, ""},        // a prefix of a code is not a language
        {"de-DE", "en", shipped, "de-DE"},  // the choice wins over the interface
        {"FR-fr", "en", shipped, "fr-FR"},  // spelt as the dictionary is
        {"de-DE", "en", {"en-US"}, ""},     // chosen but missing: off, no fallback
        {"off", "en", shipped, ""},
        {"OFF", "de", shipped, ""},
        {"auto", "en", {}, ""},                // nothing shipped
        {"../etc/passwd", "en", shipped, ""},  // only a listed dictionary is ever used
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpellCheckDictionaryFor(c.choice, c.interfaceCode, c.available), c.expected)
            << "choice '" << c.choice << "', interface '" << c.interfaceCode << "'";
}

TEST(SpellCheckLanguage, AvailableDictionariesAreTheBdicFilesOfTheFolder) {
    twtest::TempDir temp;
    const std::string folder = temp / "dictionaries";
    twtest::WriteBytes(folder + "/en-US.bdic", "x");
    twtest::WriteBytes(folder + "/de-DE.bdic", "x");
    twtest::WriteBytes(folder + "/fr-FR.bdic.part", "x");
    twtest::WriteBytes(folder + "/readme.txt", "x");
    std::filesystem::create_directories(folder + "/nl-NL.bdic");  // a folder, not a dictionary
    EXPECT_EQ(AvailableSpellCheckDictionaries(folder),
              (std::vector<std::string>{"de-DE", "en-US"}));
    EXPECT_TRUE(AvailableSpellCheckDictionaries(temp / "missing").empty());
    EXPECT_TRUE(AvailableSpellCheckDictionaries(folder + "/en-US.bdic").empty());
}

TEST(SpellCheckLanguage, ShippedDictionariesLieBesideTheShippedFiles) {
    setenv("TOMEWISE_DATA_DIR", "/opt/tw-data", 1);
    EXPECT_EQ(SpellCheckDictionaryFolder(), "/opt/tw-data/qtwebengine_dictionaries");
    unsetenv("TOMEWISE_DATA_DIR");
    std::vector<std::string> codes;
    for (const TSpellCheckLanguage& language : ShippedSpellCheckLanguages())
        codes.push_back(language.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"en-US", "de-DE", "fr-FR"}));
}

TEST(SpellCheckLanguage, TheChoiceIsRememberedBesideTheInterfaceLanguage) {
    twtest::TempDir home;
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    EXPECT_EQ(SpellCheckChoice(), kSpellCheckFollowsInterface) << "nothing stored yet";
    StoreLanguageCode("de");
    SetSpellCheckChoice("off");
    EXPECT_EQ(SpellCheckChoice(), "off");
    SetSpellCheckChoice("fr-FR");
    EXPECT_EQ(SpellCheckChoice(), "fr-FR");
    EXPECT_EQ(ReadStoredLanguageCode(), "de") << "the other key stays";
    const std::string file = twtest::ReadBytes(LanguageSettingsPath());
    EXPECT_EQ(file, "[General]\nCurrentLanguage=de\nSpellCheck=fr-FR\n");
    SetSpellCheckChoice("");
    EXPECT_EQ(SpellCheckChoice(), kSpellCheckFollowsInterface);

    // A file that cannot be written: the choice holds until the program ends, and says so.
    std::filesystem::remove(LanguageSettingsPath());
    std::filesystem::create_directories(LanguageSettingsPath() + "/blocked");
    EXPECT_ANY_THROW(SetSpellCheckChoice("de-DE"));
    EXPECT_EQ(SpellCheckChoice(), "de-DE");
    std::filesystem::remove_all(LanguageSettingsPath());
    SetSpellCheckChoice("en-US");
    EXPECT_EQ(SpellCheckChoice(), "en-US") << "stored again once the file can be written";
    EXPECT_EQ(twtest::ReadBytes(LanguageSettingsPath()), "[General]\nSpellCheck=en-US\n");
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

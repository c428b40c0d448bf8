/*
 * Tests for loading the translation table and looking texts up: each test points the config
 * folder, locale and data folder at a temporary place through Environment, writes or names a
 * table, loads it and checks Translate and the chosen language index. As the tables here show, a
 * table starts with a language count, then that many names, that many codes, and then rows of one
 * text per language; any table that breaks this leaves English, index 0.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "i18n/translation.h"

using namespace tw;

namespace {

// Points the user's folders and locale at a temporary place for one test.
struct Environment {
    twtest::TempDir home;
    // LC_ALL and LC_MESSAGES are cleared because either would outrank LANG in the locale lookup,
    // and LANG is what each test sets.
    explicit Environment(const char* lang) {
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", lang, 1);
        setenv("TOMEWISE_DATA_DIR", home.path().c_str(), 1);
    }
    ~Environment() { unsetenv("TOMEWISE_DATA_DIR"); }
    // Writes transl.tw into the folder TOMEWISE_DATA_DIR names, which is where LoadTranslations
    // looks for it.
    void Table(const std::string& text) { twtest::WriteBytes(home / "transl.tw", text); }
};

}  // namespace

TEST(Translation, LooksUpExactTextsInTheChosenLanguage) {
    Environment env("de_DE.UTF-8");
    // A byte-order mark and CRLF line ends must be tolerated; "file" differs from "File" in case,
    // so it is no match, and "Orphan" has no German cell.
    env.Table("\xEF\xBB\xBF" "2\r\nEnglish\r\nDeutsch\r\nen\r\nde\r\nFile\r\nDatei\r\nSave Project\r\n\r\nfile\r\nDATEI\r\nOrphan\r\n");
    LoadTranslations();
    EXPECT_EQ(LanguageIndex(), 1);
    EXPECT_EQ(Translate("File"), "Datei");
    EXPECT_EQ(Translate("Save Project"), "Save Project");  // empty translation
    EXPECT_EQ(Translate("Exit"), "Exit");                  // not in the table
    EXPECT_EQ(Translate("Orphan"), "Orphan");              // the incomplete last row is ignored
}

TEST(Translation, StoredChoiceWinsAndCodesCompareWithoutCase) {
    Environment env("sv_SE.UTF-8");
    EXPECT_EQ(SystemLanguageCode(), "en");
    env.Table("2\nEnglish\nDeutsch\nen\nde\nFile\nDatei\n");
    // The stored "DE" matches the table code "de" although LANG names Swedish.
    StoreLanguageCode("DE");
    EXPECT_EQ(ReadStoredLanguageCode(), "DE");
    LoadTranslations();
    EXPECT_EQ(Translate("File"), "Datei");
    StoreLanguageCode("en");
    LoadTranslations();
    EXPECT_EQ(Translate("File"), "File");
}

TEST(Translation, UnusableTablesLeaveEnglish) {
    Environment env("de_DE");
    // In turn: empty, a count that is no number, codes missing, codes short of the count, and zero
    // languages.
    for (const char* text : {"", "x\nEnglish\n", "2\nEnglish\nDeutsch\nen\n", "3\nA\nB\nC\na\nb\n", "0\n"}) {
        env.Table(text);
        LoadTranslations();
        EXPECT_EQ(LanguageIndex(), 0) << text;
        EXPECT_EQ(Translate("File"), "File");
    }
}

TEST(Translation, ShippedTableNamesGerman) {
    Environment env("de_DE.UTF-8");
    unsetenv("TOMEWISE_DATA_DIR");
    LoadTranslationsFrom(twtest::SourceDir() + "/transl.tw");
    ASSERT_GE(LanguageTable().size(), 2u);
    EXPECT_EQ(LanguageTable()[1][0], "Deutsch");
    EXPECT_EQ(LanguageTable()[1][1], "de");
    SelectLanguage(1);
    // Every menu caption and tool-bar hint the window re-applies after a switch.
    for (const char* text :
         {"File", "New Project", "Open Project...", "Save Project", "Save Project As...", "Exit", "Topic",
          "New Root Topic...", "New Child Topic...", "Remove Topic", "Move", "Up", "Down", "Move Level Up",
          "Rename...", "Edit", "Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All", "Publish",
          "Open Output Folder", "Tools", "Project Settings...", "Variables, Snippets, Conditions...", "Language",
          "Help", "Contact Us", "Visit Website", "About...", "User Manual", "Add Child Topic...",
          "Add Root Topic...", "Bold", "Italic", "Underline", "Bullet List", "Numeric List", "Left Align",
          "Center Align", "Right Align", "Create Link...", "Create Topic Link...", "Add Image...",
          "Replace Image...", "Add Table...", "Add HTML...", "Line Spacing", "Font Color", "Text Heading",
          "Font Name", "Font Size"})
        EXPECT_NE(Translate(text), text) << text;
    SelectLanguage(0);
    EXPECT_EQ(Translate("File"), "File");
}

/*
 * Checks how reusable variables, snippets and conditions are stored in meta/reusable_content.json
 * under a project root. TempProject gives a project rooted in a fresh temporary folder, and Load
 * reads a store back through LoadFromProject. The tests check the exact bytes written and that
 * saving what was read gives the same bytes. They also check how loosely typed or partial JSON is
 * read, and that a damaged file throws TError naming the file while the store is left empty and
 * the file untouched. Lookups by name and the token builders are covered last.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "reuse/uReusableContent.h"

using namespace tw;

namespace {

// A project rooted in a temporary folder (the meta folder is not created).
struct TempProject {
    twtest::TempDir dir;
    TDocProject project;
    // The root ends in a slash, while File builds the path from the folder without one.
    // PathIsInMetaFolder therefore expects the store path to show no doubled slash.
    TempProject() { project.SetRootPath(dir.path() + "/"); }
    std::string File() const { return dir.path() + "/meta/reusable_content.json"; }
    // Writes the bytes as given, so tests can plant blank, damaged or malformed store files.
    void WriteFile(const std::string& bytes) const { twtest::WriteBytes(File(), bytes); }
};

// Returns a fresh store each time. A load that throws passes the error out of here, which the
// damaged-file test uses with EXPECT_THROW.
TReusableProjectContent Load(const TempProject& p) {
    TReusableProjectContent content;
    content.LoadFromProject(&p.project);
    return content;
}

}  // namespace

TEST(ReusableContentStore, PathIsInMetaFolder) {
    TempProject p;
    EXPECT_EQ(ReusableContentPath(p.project), p.File());
}

TEST(ReusableContentStore, SavesExactTextFormAndReadsItBack) {
    TempProject p;
    TReusableProjectContent content;
    content.Variables() = {
        {"  Product ", " X "},
        {"Url", "http://example.com/a\\b \"q\""},
        {"   ", "dropped: blank name"},
        {"Umlaut", "\xC3\xBC\n\t\x01"},              // ü, line feed, tab, a control character
        {"Smile", "\xF0\x9F\x98\x80 \xE2\x82\xAC"},  // U+1F600 and the euro sign
    };
    content.Snippets() = {{"Note", "<p class=\"note\">Hi</p>"}, {"", "<p>dropped</p>"}};
    content.Conditions() = {{"Pro", true}, {"Free", false}};
    content.SaveToProject(&p.project);

    const std::string expected =
        R"({"variables":[{"name":"Product","value":" X "},)"
        R"({"name":"Url","value":"http:\/\/example.com\/a\\b \"q\""},)"
        R"({"name":"Umlaut","value":"\u00FC\n\t\u0001"},)"
        R"({"name":"Smile","value":"\uD83D\uDE00 \u20AC"}],)"
        R"("snippets":[{"name":"Note","html":"<p class=\"note\">Hi<\/p>"}],)"
        R"("conditions":[{"name":"Pro","enabled":true},{"name":"Free","enabled":false}]})";
    EXPECT_EQ(twtest::ReadBytes(p.File()), expected);

    // The blank-named variable was dropped, so the indices shift: back[2] matches content[3] and
    // back[3] matches content[4].
    TReusableProjectContent back = Load(p);
    ASSERT_EQ(back.Variables().size(), 4u);
    EXPECT_EQ(back.Variables()[0].Name, "Product");
    EXPECT_EQ(back.Variables()[0].Value, " X ");
    EXPECT_EQ(back.Variables()[1].Value, content.Variables()[1].Value);
    EXPECT_EQ(back.Variables()[2].Value, content.Variables()[3].Value);
    EXPECT_EQ(back.Variables()[3].Value, content.Variables()[4].Value);
    ASSERT_EQ(back.Snippets().size(), 1u);
    EXPECT_EQ(back.Snippets()[0].Html, "<p class=\"note\">Hi</p>");
    ASSERT_EQ(back.Conditions().size(), 2u);
    EXPECT_TRUE(back.Conditions()[0].Enabled);
    EXPECT_FALSE(back.Conditions()[1].Enabled);

    // Saving what was read writes the same bytes.
    back.SaveToProject(&p.project);
    EXPECT_EQ(twtest::ReadBytes(p.File()), expected);
}

// Saving an empty store must create the meta folder itself and write three empty lists.
TEST(ReusableContentStore, EmptyStoreCreatesMetaFolder) {
    TempProject p;
    ASSERT_FALSE(DirectoryExists(p.dir.path() + "/meta"));
    TReusableProjectContent().SaveToProject(&p.project);
    EXPECT_EQ(twtest::ReadBytes(p.File()), R"({"variables":[],"snippets":[],"conditions":[]})");
}

// Each load clears what the store held first. With no project, a project without a root, or no
// file, the store ends up empty instead of keeping "Kept". Saving to a rootless or null project
// must not throw.
TEST(ReusableContentStore, NoProjectOrNoFileGivesEmptyStore) {
    TReusableProjectContent content;
    content.Variables().push_back({"Kept", "until loaded"});
    content.LoadFromProject(nullptr);
    EXPECT_TRUE(content.Variables().empty());

    TDocProject rootless;
    content.Variables().push_back({"Kept", "until loaded"});
    content.LoadFromProject(&rootless);
    EXPECT_TRUE(content.Variables().empty());
    content.SaveToProject(&rootless);  // nothing to write to, nothing happens
    content.SaveToProject(nullptr);

    TempProject p;
    content.Variables().push_back({"Kept", "until loaded"});
    content.LoadFromProject(&p.project);
    EXPECT_TRUE(content.Variables().empty());

    // A file holding only whitespace also reads as an empty store.
    for (const char* blank : {"", "  \r\n\t"}) {
        p.WriteFile(blank);
        EXPECT_TRUE(Load(p).Variables().empty());
    }
}

// Values of the wrong kind are read as their text; elements that are not objects and names that
// are blank are skipped.
TEST(ReusableContentStore, ReadsWhatIsUsableAndSkipsTheRest) {
    TempProject p;
    p.WriteFile(
        "\xEF\xBB\xBF"
        R"({"variables":[{"name":"  Product ","value":" X "},"text",5,null,[1],)"
        R"({"name":"","value":"a"},{"name":" \t ","value":"b"},{"value":"no name"},)"
        R"({"name":null,"value":3},{"name":"Arr","value":[1,2]},{"name":"Obj","value":{"a":1}},)"
        R"({"name":"Num","value":1.50},{"name":"Bool","value":false},{"name":"NoValue"},)"
        R"({"name":"Name","value":"first"},{"name":"NAME","value":"second"},)"
        R"({"name":"\u00C4","value":"upper"},{"name":"\u00E4","value":"lower"}],)"
        R"("snippets":[{"name":"S","html":" <b>x</b> "},{"name":"T"},7],)"
        R"("conditions":[{"name":"Missing"},{"name":"Null","enabled":null},)"
        R"({"name":"Word","enabled":"maybe"},{"name":"Zero","enabled":0},)"
        R"({"name":"False","enabled":false},{"name":"StrZero","enabled":"0"},)"
        R"({"name":"Spaced","enabled":" FALSE "},{"name":"One","enabled":1},)"
        R"({"name":"StrTrue","enabled":"True"},{"name":"Arr","enabled":[]}],)"
        R"("other":42})");
    // For variables, elements that are not objects and blank or missing names are skipped. A null
    // name becomes the text "null", numbers keep their written form (1.50) and booleans are read
    // as text. Arrays, objects and a missing value give an empty value, and names that differ only
    // in case are both kept.
    TReusableProjectContent c = Load(p);

    std::vector<std::pair<std::string, std::string>> variables;
    for (const auto& v : c.Variables()) variables.emplace_back(v.Name, v.Value);
    const std::vector<std::pair<std::string, std::string>> expectedVariables = {
        {"Product", " X "}, {"null", "3"},         {"Arr", ""},          {"Obj", ""},
        {"Num", "1.50"},    {"Bool", "false"},     {"NoValue", ""},      {"Name", "first"},
        {"NAME", "second"}, {"\xC3\x84", "upper"}, {"\xC3\xA4", "lower"}};
    EXPECT_EQ(variables, expectedVariables);

    // Snippet html is not trimmed, a snippet without html gets an empty string, and the bare 7 is
    // skipped.
    ASSERT_EQ(c.Snippets().size(), 2u);
    EXPECT_EQ(c.Snippets()[0].Html, " <b>x</b> ");
    EXPECT_EQ(c.Snippets()[1].Html, "");

    // Only false, 0, "0" and "false" in any case after trimming switch a condition off. A missing
    // or null value, an unknown word, 1 and an array all leave it on.
    std::vector<std::pair<std::string, bool>> conditions;
    for (const auto& cond : c.Conditions()) conditions.emplace_back(cond.Name, cond.Enabled);
    const std::vector<std::pair<std::string, bool>> expectedConditions = {
        {"Missing", true},  {"Null", true},    {"Word", true}, {"Zero", false},   {"False", false},
        {"StrZero", false}, {"Spaced", false}, {"One", true},  {"StrTrue", true}, {"Arr", true}};
    EXPECT_EQ(conditions, expectedConditions);

    // Lookups: ASCII letters in any case, first match wins, no trimming, other letters exact.
    EXPECT_EQ(c.VariableValue("name", "?"), "first");
    EXPECT_EQ(c.VariableValue("PRODUCT", "?"), " X ");
    EXPECT_EQ(c.VariableValue(" Product", "?"), "?");
    EXPECT_EQ(c.VariableValue("\xC3\xA4", "?"), "lower");  // ä finds ä, not the earlier Ä
    EXPECT_EQ(c.VariableValue("Missing", "default"), "default");
    EXPECT_EQ(c.SnippetHtml("s", "?"), " <b>x</b> ");
    EXPECT_EQ(c.SnippetHtml("none", "dflt"), "dflt");
    // "zero" finds "Zero" by case-insensitive name and returns its stored false over the default.
    // The default is used only for names not in the store.
    EXPECT_FALSE(c.ConditionEnabled("zero", true));
    EXPECT_TRUE(c.ConditionEnabled("none", true));
    EXPECT_FALSE(c.ConditionEnabled("none", false));
}

// A file that cannot be understood is reported and left alone rather than read as empty, which
// would let the dialog save an empty store over it and exports publish without its content.
TEST(ReusableContentStore, DamagedFileRaisesAndLeavesStoreEmpty) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Each case pairs a file text with the phrase its error must contain: truncated or malformed
    // JSON, a top level that is not an object, or one of the three keys present but not a list.
    const Case cases[] = {
        {R"({"variables":[{"name":"A","value":"1"}],)", "not valid JSON"},
        {R"({"variables":[{"name":"A" "value":"1"}]})", "not valid JSON"},
        {R"([{"name":"A","value":"1"}])", "does not hold a JSON object"},
        {R"("variables")", "does not hold a JSON object"},
        {"42", "does not hold a JSON object"},
        {R"({"variables":{"name":"A","value":"1"}})", "\"variables\" is not a list"},
        {R"({"variables":[{"name":"A","value":"1"}],"snippets":"x"})",
         "\"snippets\" is not a list"},
        {R"({"variables":[],"snippets":[],"conditions":null})", "\"conditions\" is not a list"},
    };
    TempProject p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        p.WriteFile(c.text);
        TReusableProjectContent content;
        // The store starts with an entry, so the test can see that a failed load empties it before
        // throwing. The message must hold both the reason and the file path.
        content.Variables().push_back({"Old", "value"});
        try {
            content.LoadFromProject(&p.project);
            ADD_FAILURE() << "no error";
        } catch (const TError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(p.File()), std::string::npos) << e.what();
        }
        EXPECT_TRUE(content.Variables().empty());
        // The file bytes must be unchanged after the failed load.
        EXPECT_EQ(twtest::ReadBytes(p.File()), c.text);
    }

    // A value holding a lone 0xFF byte must also make the load throw.
    p.WriteFile("{\"variables\":[{\"name\":\"A\",\"value\":\"\xFF\"}]}");
    EXPECT_THROW(Load(p), TError);
}

// The JSON readers return their default for a null object. The token builders wrap the name in
// braces after a kind prefix and escape &, <, > and double quotes as HTML entities, leaving
// apostrophes as they are.
TEST(ReusableContentStore, JsonReadersAndTokenBuilders) {
    EXPECT_EQ(ReadJsonText(nullptr, "name", "dflt"), "dflt");
    EXPECT_FALSE(ReadJsonBool(nullptr, "enabled", false));
    EXPECT_TRUE(ReadJsonBool(nullptr, "enabled", true));

    EXPECT_EQ(MakeVariableToken("A&B"), "{var:A&amp;B}");
    EXPECT_EQ(MakeSnippetToken("<Note> \"1\" it's"), "{snip:&lt;Note&gt; &quot;1&quot; it's}");
    EXPECT_EQ(MakeBeginConditionToken("Pro"), "{begincond:Pro}");
}

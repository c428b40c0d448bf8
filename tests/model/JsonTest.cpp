/*
 * Tests the JSON helpers: JsonQuote escaping, TJsonWriter output, and reading and refusal by
 * ParseJson and TryParseJson. The writer keeps members in the order written and emits no white
 * space. The reader keeps a number's text as written and takes the first of two members with one
 * name.
 */
#include <gtest/gtest.h>

#include "model/uErrors.h"
#include "model/uJson.h"

using namespace tw;

TEST(JsonText, EscapesLikeEveryProjectFile) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Caf\xC3\xA9", "\"Caf\\u00E9\""},
        {"a/b\\c\"d", "\"a\\/b\\\\c\\\"d\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {"\x01\x1F\x7F", "\"\\u0001\\u001F\x7F\""},  // DEL is plain ASCII and stays
        {"\xE2\x82\xAC", "\"\\u20AC\""},                  // euro sign
        {"\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},        // outside the basic plane: a surrogate pair
        {"topics\\AB.html", "\"topics\\\\AB.html\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonQuote(c.in), c.out) << c.in;
}

TEST(JsonText, WriterIsCompactAndOrdered) {
    TJsonWriter w;
    w.BeginObject().Member("b", 1).Member("a", true).Key("list").BeginArray().String("x").Integer(-3).Number(1.5).EndArray();
    // The double sum 0.1 + 0.2 is not exactly 0.3 but is still written as 0.3.
    w.Key("empty").BeginObject().EndObject().Member("n", 0.1 + 0.2).EndObject();
    EXPECT_EQ(w.Text(), "{\"b\":1,\"a\":true,\"list\":[\"x\",-3,1.5],\"empty\":{},\"n\":0.3}");
}

TEST(JsonRead, KeepsNumberTextAndMemberOrder) {
    TJsonValue v = ParseJson("\xEF\xBB\xBF{\"n\":1.50,\"i\":12,\"s\":\"\\u00e9\\/\",\"b\":false,\"z\":null,\"n\":2}");
    ASSERT_TRUE(v.IsObject());
    EXPECT_EQ(v.TextOf("n"), "1.50");  // the first of two members with one name
    EXPECT_EQ(v.TextOf("i"), "12");
    EXPECT_EQ(v.TextOf("s"), "\xC3\xA9/");
    EXPECT_EQ(v.TextOf("b"), "false");
    EXPECT_EQ(v.TextOf("z"), "null");
    EXPECT_EQ(v.TextOf("missing", "dflt"), "dflt");
}

TEST(JsonRead, RefusesMalformedAndHostileInput) {
    // Each input is refused: TryParseJson returns nullptr instead of throwing, while ParseJson
    // throws TError for the same text.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,2", "{\"a\":1}x", "nul"})
        EXPECT_EQ(TryParseJson(bad), nullptr) << bad;
    EXPECT_THROW(ParseJson("{"), TError);
    // Deep nesting is refused instead of exhausting the stack.
    std::string deep(100000, '[');
    // Balanced input 100,000 levels deep is still refused, as is the bare opener run in
    // DamagedFilesTest.
    EXPECT_EQ(TryParseJson(deep + std::string(100000, ']')), nullptr);
}

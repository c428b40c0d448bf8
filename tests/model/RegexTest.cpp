// A search that runs out of the matcher's limits is an error, never "no match".
#include <gtest/gtest.h>

#include "model/uErrors.h"
#include "model/uRegex.h"

using namespace tw;

TEST(Regex, ALimitIsAnErrorNotANoMatch) {
    const TRegex nested("(a+)+$", TRegex::None);
    const std::string hostile = std::string(64, 'a') + "b";
    TRegexMatch m;
    try {
        nested.Search(hostile, m);
        ADD_FAILURE() << "the search gave an answer";
    } catch (const TError& e) {
        EXPECT_NE(std::string(e.what()).find("too large or too complex to search"),
                  std::string::npos)
            << e.what();
    }
    // Ordinary searches are untouched, also a lazy pattern over a long text.
    EXPECT_TRUE(nested.Search("aaa", m));
    EXPECT_FALSE(nested.Search("b", m));
    const TRegex lazy(R"(<p>(.*?)</p>)", TRegex::DotAll);
    const std::string page = "<p>" + std::string(4 << 20, 'x') + "</p>";
    ASSERT_TRUE(lazy.Search(page, m));
    EXPECT_EQ(m.End(1) - m.Start(1), size_t{4} << 20);
}

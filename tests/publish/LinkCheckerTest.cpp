/*
 * Tests that CheckLinks reads each topic's HTML file and reports references that name no existing
 * local file, references that lead outside the project folder, doc: links to unknown topics and
 * topics whose HTML file is absent. The fixture builds a two-topic project with asset files and a
 * file just outside its root. Each test rewrites the Setup topic's body and compares the report.
 * Other's body is written once and has no references, so every issue in these tests belongs to
 * Setup.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/uDocModel.h"
#include "model/uStorage.h"
#include "model/uTextUtils.h"
#include "publish/uLinkChecker.h"

using namespace tw;

namespace {

// Thirty-two hex characters, shaped like a topic id but naming no topic the fixture adds, so links
// to it are reported as broken.
const std::string kUnknown = "0123456789ABCDEF0123456789ABCDEF";

struct TLinkFixture {
    twtest::TempDir dir;
    TDocProject project;
    std::string setup, other;

    TLinkFixture() {
        // The root is "P/" inside the temporary folder, so secret.txt sits one level above it.
        // Seen from the topics folder, "../../secret.txt" would reach that existing file, and the
        // test expects it to be reported rather than found.
        project.SetRootPath(dir.path() + "/P/");
        setup = project.AddTopic("Setup", "").ID();
        // Other is Setup's child.
        other = project.AddTopic("Other", setup).ID();
        // Each file holds one byte. "topics/local.png" lets a bare "local.png" resolve against the
        // topics folder.
        for (const char* file :
             {"assets/images/a.png", "assets/images/my pic.png", "assets/images/R&D.png",
              "assets/files/file.pdf", "topics/local.png", "assets/images/caf\xC3\xA9.png"})
            twtest::WriteBytes(project.RootPath() + file, "x");
        twtest::WriteBytes(dir / "secret.txt", "outside");
        // Other needs an HTML file of its own, or its absence would add a "Missing HTML file"
        // issue to every report.
        Body(other, "<p>fine</p>");
    }
    void Body(const std::string& id, const std::string& html) {
        // Overwrites the whole file, so each call replaces the body left by the one before.
        twtest::WriteBytes(project.GetTopic(id).HtmlPath(), html);
    }
    std::vector<std::string> Report() const {
        std::vector<std::string> lines;
        // FormatLinkIssue prefixes the topic title, as in "Setup: Missing local reference:
        // missing.png".
        for (const TLinkIssue& issue : CheckLinks(project)) lines.push_back(FormatLinkIssue(issue));
        return lines;
    }
};

}  // namespace

TEST(LinkChecker, ReferencesAreLookedUpWhereTheExportersFindThem) {
    TLinkFixture f;
    struct Case {
        std::string reference;  // the whole tag
        std::string issue;      // "" when nothing is reported
    } cases[] = {
        // Relative to the project root, as the editor inserts images.
        {"<img src=\"assets/images/a.png\">", ""},
        {"<img src=\"/assets/images/a.png\">", ""},
        {"<img src=\"assets\\images\\a.png\">", ""},
        // Query, fragment, percent-encoding and entities are not part of the file name.
        {"<img src=\"assets/images/a.png?x=1#f\">", ""},
        {"<a href=\"assets/images/a.png#\">", ""},
        {"<img src=\"assets/images/my%20pic.png\">", ""},
        {"<img src=\"assets/images/R&amp;D.png\">", ""},
        {"<a href=\"?page=2\">", ""},
        // A character reference is part of the value, not the start of a fragment.
        {"<img src=\"assets/images/caf&#233;.png\">", ""},
        {"<img src=\"assets/images/caf&#xE9;.png?v=2\">", ""},
        {"<a href=\"assets/files/file.pdf&#35;page=2\">", ""},
        {"<a href=\"assets/files/file.pdf&#63;download\">", ""},
        // Relative to the topics folder, as the first version of the checker read them.
        {"<a href=\"../assets/files/file.pdf\">", ""},
        {"<img src=\"local.png\">", ""},
        // Addresses that name no local file, and values the pattern does not see.
        {"<a href=\"HTTP://example.com/x.png\">", ""},
        {"<a href=\"https://example.com\">", ""},
        {"<a href=\"mailto:me@example.com\">", ""},
        {"<a href=\"DOC:not-an-id\">", ""},
        {"<a href=\"#top\">", ""},
        {"<script src=\"//cdn.example.com/x.js\">", ""},
        {"<img src=\"data:image/png;base64,AAAA\">", ""},
        {"<img src='missing.png'>", ""},
        // Reported.
        {"<img src=\"missing.png\">", "Setup: Missing local reference: missing.png"},
        {"<img data-src=\"nothere.png\">", "Setup: Missing local reference: nothere.png"},
        {"<img src=\"assets/images/my%2pic.png\">",
         "Setup: Missing local reference: assets/images/my%2pic.png"},
        {"<img src=\"/secret.txt\">", "Setup: Missing local reference: /secret.txt"},
        {"<img src=\"a%00.png\">", "Setup: Missing local reference: a%00.png"},
        // Never looked up outside the project folder.
        {"<a href=\"../../secret.txt\">",
         "Setup: Local reference outside the project folder: ../../secret.txt"},
        {"<a href=\"../../../../../../etc/passwd\">",
         "Setup: Local reference outside the project folder: ../../../../../../etc/passwd"},
        {"<a href=\"%2e%2e/%2e%2e/secret.txt\">",
         "Setup: Local reference outside the project folder: %2e%2e/%2e%2e/secret.txt"},
        {"<img src=\"C:\\Windows\\x.png\">",
         "Setup: Local reference outside the project folder: C:\\Windows\\x.png"},
    };
    for (const Case& c : cases) {
        // Each case replaces Setup's body, so only that one reference is checked; the streamed tag
        // names the failing case.
        f.Body(f.setup, "<p>" + c.reference + "</p>");
        std::vector<std::string> expected;
        // An empty issue means the report must be empty.
        if (!c.issue.empty()) expected.push_back(c.issue);
        EXPECT_EQ(f.Report(), expected) << c.reference;
    }
}

TEST(LinkChecker, TopicLinksComeFirstAndRepeatsAreKept) {
    TLinkFixture f;
    // The missing image comes first in the body and the doc: links after it, with one link in
    // single quotes and one to Other's id in lower case.
    f.Body(f.setup, "<img src=\"gone.png\"><a href=\"doc:" + kUnknown +
                        "\">a</a><a href='doc:" + kUnknown + "'>b</a><a href=\"doc:" + f.other +
                        "\">ok</a><a href=\"doc:" + LowerAscii(f.other) + "\">case</a>");
    std::vector<TLinkIssue> issues = CheckLinks(f.project);
    // Four issues: the two unknown links, the lower-cased id (ids are matched case by case) and
    // gone.png. The correct link to Other adds nothing.
    ASSERT_EQ(issues.size(), 4u);
    for (const TLinkIssue& issue : issues) {
        EXPECT_EQ(issue.TopicID, f.setup);
        EXPECT_EQ(issue.TopicTitle, "Setup");
    }
    // Topic links are listed before local references whatever their place in the body, and the
    // same unknown link appears once per occurrence.
    EXPECT_EQ(issues[0].Issue, "Broken internal link: doc:" + kUnknown);
    EXPECT_EQ(issues[1].Issue, "Broken internal link: doc:" + kUnknown);
    EXPECT_EQ(issues[2].Issue, "Broken internal link: doc:" + LowerAscii(f.other));
    EXPECT_EQ(issues[3].Issue, "Missing local reference: gone.png");
}

TEST(LinkChecker, MissingTopicFileIsOneIssue) {
    TLinkFixture f;
    f.Body(f.setup, "<p>clean</p>");
    // A clean body gives an empty list, so the single issue that follows comes only from the new
    // topic.
    EXPECT_TRUE(CheckLinks(f.project).empty());

    // AddTopic writes no HTML file for Lost, and CheckLinks reports only that absence for it, with
    // no link issues.
    TTopic& lost = f.project.AddTopic("Lost", "");
    std::vector<TLinkIssue> issues = CheckLinks(f.project);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].TopicID, lost.ID());
    EXPECT_EQ(FormatLinkIssue(issues[0]), "Lost: Missing HTML file: " + lost.HtmlPath());
}

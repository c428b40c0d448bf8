// The editor page in the real browser engine: every command of the protocol sent through the real
// bridge, with the resulting HTML and the messages the page posts.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <functional>
#include <string>
#include <vector>

#include "EditorPageHarness.h"
#include "model/uFileUtils.h"
#include "model/uJson.h"

namespace {

using twtest::TEditorPage;

// Converts a QString to std::string so that EXPECT_EQ and failure messages print the text itself.
std::string S(const QString& s) {
    return s.toStdString();
}

// This is a macro rather than a function because ASSERT_TRUE must return from the calling test.
// When the page fails to load, the failure message carries every console line joined by newlines,
// so a script error shows in the test output.
#define ASSERT_LOADED(page) ASSERT_TRUE((page).LoadedOk()) << S((page).Console().join("\n"))

// Takes the single inline script from editor.html and hashes its UTF-8 bytes with SHA-256, encoded
// as base64. It then checks that the Content-Security-Policy meta content lists that hash as
// script-src 'sha256-…'. Changing even one character or space inside the script changes the hash,
// so the script and the policy must be changed together.
TEST(EditorPageFile, ContentSecurityPolicyHashMatchesTheScript) {
    QFile file(QString::fromStdString(twtest::SourceDir() + "/AppFiles/editor/editor.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The lazy (.*?) together with DotMatchesEverythingOption captures across newlines but stops
    // at the first </script>. A greedy match would run two scripts together into one capture.
    QRegularExpression scriptRe(QStringLiteral("<script>(.*?)</script>"),
                                QRegularExpression::DotMatchesEverythingOption);
    auto scripts = scriptRe.globalMatch(text);
    ASSERT_TRUE(scripts.hasNext());
    // The hash covers everything between the tags, including leading and trailing whitespace and
    // newlines.
    const QString script = scripts.next().captured(1);
    EXPECT_FALSE(scripts.hasNext()) << "the page must hold exactly one inline script";
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(script.toUtf8(), QCryptographicHash::Sha256).toBase64());
    // Captures the content attribute of the element whose preceding attribute value ends in
    // Content-Security-Policy. The [^\"]* stops the capture at the closing quote.
    auto csp = QRegularExpression(QStringLiteral("Content-Security-Policy\" content=\"([^\"]*)\""))
                   .match(text);
    ASSERT_TRUE(csp.hasMatch());
    EXPECT_TRUE(csp.captured(1).contains(QStringLiteral("script-src 'sha256-%1'").arg(hash)))
        << "stale script hash: run scripts/editor-csp-hash";
    // Checks that this exact substring does not appear in the policy, and that default-src is
    // 'none'.
    EXPECT_FALSE(csp.captured(1).contains(QStringLiteral("unsafe-inline'; script")));
    EXPECT_TRUE(csp.captured(1).contains(QStringLiteral("default-src 'none'")));
}

// After loading, "ready" has been posted exactly once. Load posts exactly one "htmlChanged" with
// the exact HTML and user false, and lastUser stays false.
TEST(EditorPage, ReadyOnceThenSetHtmlIsNeverAUserChange) {
    TEditorPage page;
    ASSERT_LOADED(page);
    EXPECT_EQ(page.MessagesSince(0, "ready").size(), 1u);
    // Mark records the current position in the message log. MessagesSince then returns only
    // messages of that type posted after the mark, so messages from the initial load are not
    // counted.
    size_t mark = page.Mark();
    page.Load("<p>Loaded</p>");
    auto changed = page.MessagesSince(mark, "htmlChanged");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(S(changed[0].json), R"({"type":"htmlChanged","html":"<p>Loaded</p>","user":false})");
    EXPECT_FALSE(page.lastUser);

    // "getHtml" answers with "htmlResponse" only; an empty topic round-trips as empty.
    page.Load("");
    mark = page.Mark();
    // Sync returns the page's HTML. For an empty topic that is "", and exactly one "htmlResponse"
    // carrying html "" is posted after the mark.
    EXPECT_EQ(S(page.Sync()), "");
    auto answers = page.MessagesSince(mark, "htmlResponse");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(S(answers[0].json), R"({"type":"htmlResponse","html":""})");
    EXPECT_FALSE(page.lastUser);
}

// Load followed by Sync must return a string identical to the input. This covers the style block,
// class and data attributes, the comment, brace tokens, entities, the custom element, nested
// lists, &nbsp; and the whitespace inside pre.
TEST(EditorPage, RoundTripKeepsTokensStyleBlocksClassesAndUnknownMarkup) {
    TEditorPage page;
    ASSERT_LOADED(page);
    // Inline styles are written with a space after each colon, a trailing semicolon and rgb()
    // colours. Comparing the exact string therefore fails if any of them is rewritten. In the pre
    // text, "\\" in C++ is one backslash, "\n" a real newline and "\t" a tab.
    const QString tricky = QStringLiteral(
        "<style>.note{border-left:4px solid #36c;padding:4px 8px}</style>"
        "<p class=\"note\" data-kind=\"tip\" style=\"line-height: 1.8; text-align: center;\">Use "
        "{var:ProductName} "
        "and {snippet:Intro}, {if:Web}only here{/if}.</p>"
        "<!-- kept comment -->"
        "<table class=\"grid\" style=\"width: 100%;\"><tbody><tr><td colspan=\"2\" "
        "style=\"background-color: "
        "rgb(238, 238, 255);\">A</td></tr><tr><td>B</td><td><a "
        "href=\"doc:0123456789ABCDEF0123456789ABCDEF\">"
        "Topic</a></td></tr></tbody></table>"
        "<p><img src=\"assets/images/pic.png\" alt=\"Pic\" width=\"120\"> <span "
        "style=\"font-family: Georgia; "
        "font-size: 18px; color: rgb(192, 0, 0);\">Grüße &amp; &lt;tags&gt; “quotes”</span></p>"
        "<tw-box kind=\"x\">custom element</tw-box>"
        "<ul><li>one</li><li>two<ol><li>nested</li></ol></li></ul>"
        "<p>a&nbsp;b<br>c</p>"
        "<pre>line one\nline two \\ back\\slash\n\ttabbed</pre>");
    page.Load(tricky);
    EXPECT_EQ(S(page.Sync()), S(tricky));

    // The same markup inserted with "insertHTML" into an empty topic is kept whole (Chromium's own
    // insertHTML would drop the style block).
    page.Load("");
    // With an empty topic the caret is placed in #twBody itself, at offset 0.
    page.Caret("#twBody");
    size_t mark = page.Mark();
    // ExecCommand is called outside any TProgrammaticSection, so the change must be reported with
    // user true.
    page.Bridge().ExecCommand("insertHTML", S(tricky));
    // Waits for the first "htmlChanged" posted after the mark and returns its JSON object.
    QJsonObject changed = page.WaitForMessage("htmlChanged", mark);
    EXPECT_TRUE(changed.value("user").toBool());
    EXPECT_EQ(S(page.Sync()), S(tricky));
}

// A 32-character hexadecimal id. Prefixed with "doc:", it forms the href of every topic link in
// these tests.
const std::string kTopicId = "0123456789ABCDEF0123456789ABCDEF";

// Builds the JSON argument for "topicLink": {"href":"doc:<id>","text":title}. The writer handles
// JSON escaping, so quotes and angle brackets in the title reach the page intact. The page then
// HTML-escapes < > & in the link text, as the expected output shows.
std::string TopicLinkArg(const std::string& title) {
    return tw::TJsonWriter()
        .BeginObject()
        .Member("href", "doc:" + kTopicId)
        .Member("text", title)
        .EndObject()
        .Text();
}

// One row of a table-driven command test. The name appears through SCOPED_TRACE, so a failure
// shows which case it was.
struct TCommandCase {
    const char* name;
    QString html;                             // the topic loaded first
    // Runs after the topic is loaded and before the mark is taken.
    std::function<void(TEditorPage&)> place;  // caret or selection
    // Passed unchanged to ExecCommand. arg is "" for commands that take no argument.
    std::string cmd;
    std::string arg;
    QString expected;  // the body afterwards
};

// Sends one user command with the caret or selection in place; checks the body and that exactly
// one "htmlChanged" marked as the user's reported it.
void RunCommandCases(TEditorPage& page, const std::vector<TCommandCase>& cases,
                     bool programOrigin) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reloads its own topic, so no case depends on an earlier one. The
        // "htmlChanged" posted by Load comes before the mark and is not counted.
        page.Load(c.html);
        c.place(page);
        size_t mark = page.Mark();
        {
            // When programOrigin is true, the command runs inside a TProgrammaticSection. The
            // inner block ends the section before Sync, so only ExecCommand runs within it.
            std::unique_ptr<tw::TEditorBridge::TProgrammaticSection> section;
            if (programOrigin)
                section = std::make_unique<tw::TEditorBridge::TProgrammaticSection>(page.Bridge());
            page.Bridge().ExecCommand(c.cmd, c.arg);
        }
        QString html = page.Sync();
        EXPECT_EQ(S(html), S(c.expected));
        auto changes = page.MessagesSince(mark, "htmlChanged");
        // A case whose expected body equals the loaded topic must post no "htmlChanged" at all.
        // The checks on the user flag are then skipped.
        if (c.expected == c.html) {
            EXPECT_TRUE(changes.empty());
            continue;
        }
        ASSERT_EQ(changes.size(), 1u);
        // The user flag must be the opposite of programOrigin. The HTML in the message must match
        // what Sync returned.
        EXPECT_EQ(changes[0].object.value("user").toBool(), !programOrigin);
        EXPECT_EQ(S(changes[0].object.value("html").toString()), S(html));
    }
}

// Each helper returns a lambda that captures the selector pointer and the offsets by value. The
// selectors passed are string literals, so the pointers stay valid. Caret's offset defaults to 0,
// the start of the element.
auto Caret(const char* selector, int offset = 0) {
    return [=](TEditorPage& p) { p.Caret(selector, offset); };
}
// from and to are positions in the element's text. In "Hello world", 6 to 11 selects "world" and 0
// to 5 selects "Hello".
auto SelectText(const char* selector, int from, int to) {
    return [=](TEditorPage& p) { p.SelectText(selector, from, to); };
}
// Selects all of the element's contents, for example both paragraphs of #twBody.
auto SelectContents(const char* selector) {
    return [=](TEditorPage& p) { p.SelectContents(selector); };
}
// Selects the element as a node. The image cases use it to select an img.
auto SelectNode(const char* selector) {
    return [=](TEditorPage& p) { p.SelectNode(selector); };
}

// kGrid is a 2×2 table with cells a b / c d and no attributes, used by the table cases.
const QString kHello = "<p>Hello world</p>";
const QString kGrid =
    "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>";

// All cases run as user commands. Worth noting: "ol" with only a caret lists just that block.
// fontSizePx over a range that already has a sized span yields a single span. Hex colours come
// back as rgb(). An empty backColor removes the highlight. align "left" removes text-align. An
// unknown alignment changes nothing and posts nothing.
TEST(EditorPage, FormattingCommands) {
    TEditorPage page;
    ASSERT_LOADED(page);
    RunCommandCases(
        page,
        {
            {"bold", kHello, SelectText("#twBody p", 6, 11), "bold", "",
             "<p>Hello <b>world</b></p>"},
            {"bold off", "<p>Hello <b>world</b></p>", SelectText("#twBody b", 0, 5), "bold", "",
             kHello},
            {"italic", kHello, SelectText("#twBody p", 6, 11), "italic", "",
             "<p>Hello <i>world</i></p>"},
            {"underline", kHello, SelectText("#twBody p", 6, 11), "underline", "",
             "<p>Hello <u>world</u></p>"},
            {"bullets", "<p>one</p><p>two</p>", SelectContents("#twBody"), "ul", "",
             "<ul><li>one</li><li>two</li></ul>"},
            {"numbers", "<p>one</p><p>two</p>", Caret("#twBody p"), "ol", "",
             "<ol><li>one</li></ol><p>two</p>"},
            {"list off", "<ul><li>one</li></ul>", Caret("#twBody li"), "ul", "", "<p>one</p>"},
            {"h1", "<p>Title</p>", Caret("#twBody p", 2), "h1", "", "<h1>Title</h1>"},
            {"h2", "<p>Title</p>", Caret("#twBody p", 2), "h2", "", "<h2>Title</h2>"},
            {"h3", "<p>Title</p>", Caret("#twBody p", 2), "h3", "", "<h3>Title</h3>"},
            {"paragraph", "<h2>Title</h2>", Caret("#twBody h2", 2), "p", "", "<p>Title</p>"},
            {"font name", kHello, SelectText("#twBody p", 6, 11), "fontName", "Georgia",
             "<p>Hello <span style=\"font-family: Georgia;\">world</span></p>"},
            {"font size", kHello, SelectText("#twBody p", 6, 11), "fontSizePx", "24",
             "<p>Hello <span style=\"font-size: 24px;\">world</span></p>"},
            {"font size over sizes", "<p><span style=\"font-size: 12px;\">Hello</span> world</p>",
             SelectContents("#twBody p"), "fontSizePx", "20",
             "<p><span style=\"font-size: 20px;\">Hello world</span></p>"},
            {"text colour", kHello, SelectText("#twBody p", 6, 11), "foreColor", "#C00000",
             "<p>Hello <span style=\"color: rgb(192, 0, 0);\">world</span></p>"},
            {"highlight", kHello, SelectText("#twBody p", 6, 11), "backColor", "#FFFF00",
             "<p>Hello <span style=\"background-color: rgb(255, 255, 0);\">world</span></p>"},
            {"highlight off",
             "<p>Hello <span style=\"background-color: rgb(255, 255, 0);\">world</span></p>",
             SelectText("#twBody span", 0, 5), "backColor", "", kHello},
            {"line height", kHello, Caret("#twBody p", 3), "lineHeight", "1.5",
             "<p style=\"line-height: 1.5;\">Hello world</p>"},
            {"line height of two blocks", "<p>one</p><h2>two</h2>", SelectContents("#twBody"),
             "lineHeight", "2",
             "<p style=\"line-height: 2;\">one</p><h2 style=\"line-height: 2;\">two</h2>"},
            {"centre", kHello, Caret("#twBody p", 3), "align", "center",
             "<p style=\"text-align: center;\">Hello world</p>"},
            {"justify", kHello, Caret("#twBody p", 3), "align", "justify",
             "<p style=\"text-align: justify;\">Hello world</p>"},
            {"back to left", "<p style=\"text-align: right;\">Hello world</p>",
             Caret("#twBody p", 3), "align", "left", kHello},
            {"bad alignment ignored", kHello, Caret("#twBody p", 3), "align", "diagonal", kHello},
        },
        false);
}

TEST(EditorPage, InsertCommands) {
    TEditorPage page;
    ASSERT_LOADED(page);
    // The href that "topicLink" produces from TopicLinkArg.
    const QString link = QString::fromStdString("doc:" + kTopicId);
    // A link at a bare caret inserts the URL as its own text, and & in a URL is serialized as
    // &amp;. An empty link argument unwraps the link. Invalid JSON for topicLink changes nothing.
    // "table" takes "rows,columns": "2,3" gives two rows of three <br> cells followed by an empty
    // paragraph, while "0,3" changes nothing. Replacing an image keeps alt and width but drops
    // height.
    RunCommandCases(
        page,
        {
            {"link the selection", kHello, SelectText("#twBody p", 6, 11), "link",
             "https://example.org/a?b=1&c=2",
             "<p>Hello <a href=\"https://example.org/a?b=1&amp;c=2\">world</a></p>"},
            {"link at the caret", kHello, Caret("#twBody p", 5), "link", "https://x.org/",
             "<p>Hello<a href=\"https://x.org/\">https://x.org/</a> world</p>"},
            {"change a link", "<p><a href=\"https://a.org/\">site</a></p>", Caret("#twBody a", 2),
             "link", "https://b.org/", "<p><a href=\"https://b.org/\">site</a></p>"},
            {"remove a link", "<p>go <a href=\"https://a.org/\">site</a></p>",
             Caret("#twBody a", 2), "link", "", "<p>go site</p>"},
            {"topic link at the caret", kHello, Caret("#twBody p", 6), "topicLink",
             TopicLinkArg("Grüße <\"Q\"> & co"),
             "<p>Hello <a href=\"" + link + "\">Grüße &lt;\"Q\"&gt; &amp; co</a>world</p>"},
            {"topic link on the selection", kHello, SelectText("#twBody p", 0, 5), "topicLink",
             TopicLinkArg("Intro"), "<p><a href=\"" + link + "\">Hello</a> world</p>"},
            {"topic link with bad JSON", kHello, Caret("#twBody p", 6), "topicLink", "{not json",
             kHello},
            {"image", "<p>AB</p>", Caret("#twBody p", 1), "image", "assets/images/a.png",
             "<p>A<img src=\"assets/images/a.png\" alt=\"\">B</p>"},
            {"table", "", Caret("#twBody"), "table", "2,3",
             "<table style=\"width: 100%;\"><tbody><tr><td><br></td><td><br></td><td><br></td></tr>"
             "<tr><td><br></td><td><br></td><td><br></td></tr></tbody></table><p><br></p>"},
            {"table splits the paragraph", "<p>AB</p>", Caret("#twBody p", 1), "table", "1,1",
             "<p>A</p><table style=\"width: "
             "100%;\"><tbody><tr><td><br></td></tr></tbody></table><p>B</p>"},
            {"table of nothing", kHello, Caret("#twBody p", 1), "table", "0,3", kHello},
            {"html block splits the paragraph", "<p>AB</p>", Caret("#twBody p", 1), "insertHTML",
             "<p class=\"x\">mid</p>", "<p>A</p><p class=\"x\">mid</p><p>B</p>"},
            {"token", "<p>AB</p>", Caret("#twBody p", 1), "insertHTML", "{var:Product Name}",
             "<p>A{var:Product Name}B</p>"},
            {"html replaces the selection", kHello, SelectText("#twBody p", 6, 11), "insertHTML",
             "<span class=\"k\">there</span>", "<p>Hello <span class=\"k\">there</span></p>"},
            {"remove image", "<p>A<img src=\"x.png\" alt=\"\">B</p>", SelectNode("#twBody img"),
             "removeSelectedImage", "", "<p>AB</p>"},
            {"replace image", "<p>A<img src=\"x.png\" alt=\"p\" width=\"10\" height=\"20\">B</p>",
             SelectNode("#twBody img"), "replaceSelectedImage", "assets/images/b.png",
             "<p>A<img src=\"assets/images/b.png\" alt=\"p\" width=\"10\">B</p>"},
            {"no image selected", "<p>A<img src=\"x.png\" alt=\"\">B</p>", Caret("#twBody p", 0),
             "removeSelectedImage", "", "<p>A<img src=\"x.png\" alt=\"\">B</p>"},
        },
        false);
}

TEST(EditorPage, TableCommandsFollowTheCaretCell) {
    TEditorPage page;
    ASSERT_LOADED(page);
    // Wraps rows in table and tbody with no style attribute. Tables made by the "table" command
    // carry width: 100%.
    auto table = [](const char* rows) {
        return QStringLiteral("<table><tbody>%1</tbody></table>").arg(rows);
    };
    // An empty cell, the form every inserted row and column cell takes.
    const char* br = "<td><br></td>";
    // The caret is in cell a unless a case says otherwise. Inserting a row beside a rowspan="2"
    // cell raises it to 3 and gives the new row one cell only. Removing the row where a tall cell
    // starts moves it down with its rowspan dropped. Column cases do the same with colspan.
    // Removing a table's only row removes the table.
    RunCommandCases(
        page,
        {
            {"row after", kGrid, Caret("#twBody td", 0), "insertTableRowAfter", "",
             table(("<tr><td>a</td><td>b</td></tr><tr>" + std::string(br) + br +
                    "</tr><tr><td>c</td><td>d</td></tr>")
                       .c_str())},
            {"remove row", kGrid, Caret("#twBody td", 0), "removeTableRow", "",
             table("<tr><td>c</td><td>d</td></tr>")},
            {"column after", kGrid, Caret("#twBody td", 0), "insertTableColumnAfter", "",
             table(("<tr><td>a</td>" + std::string(br) + "<td>b</td></tr><tr><td>c</td>" + br +
                    "<td>d</td></tr>")
                       .c_str())},
            {"remove column", kGrid, Caret("#twBody td", 0), "removeTableColumn", "",
             table("<tr><td>b</td></tr><tr><td>d</td></tr>")},
            {"row after, beside a tall cell",
             table("<tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>d</td></tr>"),
             Caret("#twBody td:nth-child(2)", 0), "insertTableRowAfter", "",
             table(("<tr><td rowspan=\"3\">a</td><td>b</td></tr><tr>" + std::string(br) +
                    "</tr><tr><td>d</td></tr>")
                       .c_str())},
            {"remove the row a tall cell starts in",
             table("<tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>d</td></tr>"),
             Caret("#twBody td", 0), "removeTableRow", "", table("<tr><td>a</td><td>d</td></tr>")},
            {"column after, under a wide cell",
             table("<tr><td colspan=\"2\">a</td></tr><tr><td>b</td><td>c</td></tr>"),
             Caret("#twBody tr:nth-child(2) td", 0), "insertTableColumnAfter", "",
             table(("<tr><td colspan=\"3\">a</td></tr><tr><td>b</td>" + std::string(br) +
                    "<td>c</td></tr>")
                       .c_str())},
            {"remove a column a wide cell covers",
             table("<tr><td colspan=\"2\">a</td></tr><tr><td>b</td><td>c</td></tr>"),
             Caret("#twBody tr:nth-child(2) td:nth-child(2)", 0), "removeTableColumn", "",
             table("<tr><td>a</td></tr><tr><td>b</td></tr>")},
            {"last row takes the table",
             "<p>x</p><table><tbody><tr><td>a</td></tr></tbody></table><p>y</p>",
             Caret("#twBody td", 0), "removeTableRow", "", "<p>x</p><p>y</p>"},
            {"outside a table nothing happens", kHello, Caret("#twBody p", 1),
             "insertTableRowAfter", "", kHello},
        },
        false);
}

// The edit menu cases run as user commands. After selectAll and delete, one empty paragraph
// "<p><br></p>" is left. Delete with a caret at offset 0 removes the next character.
TEST(EditorPage, EditMenuCommands) {
    TEditorPage page;
    ASSERT_LOADED(page);
    RunCommandCases(page,
                    {
                        {"select all and delete", "<p>one</p><p>two</p>",
                         [](TEditorPage& p) {
                             p.Caret("#twBody p", 1);
                             // selectAll runs as part of placing the selection, before the mark,
                             // so any message it causes is not counted.
                             p.Bridge().ExecCommand("selectAll");
                         },
                         "delete", "", "<p><br></p>"},
                        {"delete the selection", kHello, SelectText("#twBody p", 0, 6), "delete",
                         "", "<p>world</p>"},
                        {"delete forward at the caret", kHello, Caret("#twBody p", 0), "delete", "",
                         "<p>ello world</p>"},
                    },
                    false);
}

TEST(EditorPage, ProgramCommandsAreReportedAsTheProgramsAndDefaultsLeaveTheTopicAlone) {
    TEditorPage page;
    ASSERT_LOADED(page);
    // Inside a programmatic section, bold and insertHTML still change the body, but the change is
    // reported with user false. In the default cases, the expected body equals the loaded topic,
    // so they must post nothing. For example, fontName "Georgia" on "world" leaves kHello as
    // loaded, whereas the same user command in FormattingCommands wraps it in a span.
    RunCommandCases(
        page,
        {
            {"bold", kHello, SelectText("#twBody p", 6, 11), "bold", "",
             "<p>Hello <b>world</b></p>"},
            {"insert html", "<p>AB</p>", Caret("#twBody p", 1), "insertHTML", "{var:X}",
             "<p>A{var:X}B</p>"},
            // The project defaults that follow every topic load.
            {"font name", kHello, SelectText("#twBody p", 6, 11), "fontName", "Georgia", kHello},
            {"font size", kHello, Caret("#twBody p", 1), "fontSizePx", "16", kHello},
            {"text colour", kHello, Caret("#twBody p", 1), "foreColor", "#000000", kHello},
            {"background", kHello, Caret("#twBody p", 1), "backColor", "", kHello},
            {"line height", kHello, Caret("#twBody p", 1), "lineHeight", "1.5", kHello},
        },
        true);

    // The same sequence the main window sends after loading a topic leaves it as loaded.
    const QString topic = "<p style=\"font-family:Georgia\">Loaded <b>topic</b></p>";
    // The topic's own font-family Georgia differs from the font name set below. The exact match
    // after Sync shows the setters leave existing inline styles untouched.
    page.Load(topic);
    size_t mark = page.Mark();
    {
        // All ten setters run inside one section, which ends before Sync.
        tw::TEditorBridge::TProgrammaticSection section(page.Bridge());
        page.Bridge().SetHeaderBgColor("#FAFAFA");
        page.Bridge().SetPageBgColor("#FFFFFF");
        page.Bridge().SetTextColor("#000000");
        page.Bridge().SetTextBackColor("");
        page.Bridge().SetFontName("DejaVu Sans");
        page.Bridge().SetFontSizePx(16);
        page.Bridge().SetLineSpacing(1.5);
        page.Bridge().SetTableBorderStyle("solid");
        page.Bridge().SetTableBorderWidth(1);
        page.Bridge().SetTableBorderColor("#C0C0C0");
    }
    EXPECT_EQ(S(page.Sync()), S(topic));
    // SetHeaderBgColor is among the calls, yet no "headerChanged" may follow, just as no
    // "htmlChanged" may.
    EXPECT_TRUE(page.MessagesSince(mark, "htmlChanged").empty());
    EXPECT_TRUE(page.MessagesSince(mark, "headerChanged").empty());
}

}  // namespace

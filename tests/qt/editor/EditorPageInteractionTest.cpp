// The editor page as the user meets it: caret reports, the header band, typing with real key
// events, undo, clipboard, style sheets, and content that tries to run script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QJsonDocument>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <string>
#include <vector>

#include "EditorPageHarness.h"
#include "model/uFileUtils.h"

namespace {

using twtest::TEditorPage;

// Converts to std::string so gtest prints readable text in failure messages.
std::string S(const QString& s) {
    return s.toStdString();
}

// Stops the test when the page never sent "ready" and prints the page's console lines with the
// failure.
#define ASSERT_LOADED(page) ASSERT_TRUE((page).LoadedOk()) << S((page).Console().join("\n"))

// Key and mouse events must go to the focus proxy when the view has one, otherwise to the view
// itself.
QWidget* KeyTarget(TEditorPage& page) {
    return page.View().focusProxy() != nullptr ? page.View().focusProxy() : &page.View();
}

// Puts the caret one character into each element and waits for a cursorStyle report that matches;
// moving the caret must never produce htmlChanged.
TEST(EditorPageCaret, ReportsTheFormattingAtTheCaret) {
    TEditorPage page;
    ASSERT_LOADED(page);
    page.Load(
        "<p>plain <b>bold</b> <i>slanted</i> <u>under</u> <span style=\"color: rgb(0, 128, "
        "0);\">green</span> "
        "<span style=\"background-color: rgb(255, 255, 0);\">marked</span></p>"
        "<ul><li>item</li></ul><ol><li>first</li></ol>"
        "<h2>Heading</h2>"
        "<table><tbody><tr><td>cell</td></tr></tbody></table>"
        "<p id=\"tall\" style=\"line-height: 24px;\">tall</p>"
        "<p id=\"factor\" style=\"line-height: 1.5; text-align: center;\">factor</p>"
        "<p id=\"right\" style=\"text-align: right;\">right</p>"
        "<p id=\"serif\" style=\"font-family: 'DejaVu Serif', serif; font-size: 20px;\">serif</p>");

    struct Case {
        const char* selector;
        std::function<bool(const QJsonObject&)> wanted;
    };
    // Makes a predicate comparing one string field, e.g. text("listType", "ol") holds when the
    // report's listType is "ol".
    auto text = [](const char* key, const char* value) {
        return
            [=](const QJsonObject& o) { return o.value(key).toString() == QLatin1String(value); };
    };
    const std::vector<Case> cases = {
        {"#twBody b",
         [](const QJsonObject& o) {
             // Plain bold in a paragraph also checks the defaults: left alignment, the body area,
             // a 16 px font, black text and an empty background colour.
             return o.value("bold").toBool() && !o.value("italic").toBool() &&
                    o.value("blockTag") == "p" && o.value("listType") == "" &&
                    o.value("align") == "left" && o.value("area") == "body" &&
                    o.value("fontName") == "Segoe UI" && o.value("fontSizePx").toInt() == 16 &&
                    o.value("textColor") == "#000000" && o.value("backColor") == "";
         }},
        {"#twBody i",
         [](const QJsonObject& o) {
             return o.value("italic").toBool() && !o.value("bold").toBool();
         }},
        {"#twBody u", [](const QJsonObject& o) { return o.value("underline").toBool(); }},
        {"#twBody span", text("textColor", "#008000")},
        {"#twBody span + span", text("backColor", "#FFFF00")},
        {"#twBody ul li",
         [](const QJsonObject& o) {
             return o.value("listType") == "ul" && o.value("blockTag") == "li";
         }},
        {"#twBody ol li", text("listType", "ol")},
        {"#twBody h2",
         [](const QJsonObject& o) {
             // The heading is expected at 24 px and reported as bold.
             return o.value("blockTag") == "h2" && o.value("fontSizePx").toInt() == 24 &&
                    o.value("bold").toBool();
         }},
        {"#twBody td", text("blockTag", "td")},
        {"#tall", text("lineHeight", "24px")},
        {"#factor",
         [](const QJsonObject& o) {
             // A unitless line height is reported exactly as written, "1.5", not converted to
             // pixels.
             return o.value("lineHeight") == "1.5" && o.value("align") == "center";
         }},
        {"#right", text("align", "right")},
        {"#serif",
         [](const QJsonObject& o) {
             return o.value("fontName") == "DejaVu Serif" && o.value("fontSizePx").toInt() == 20;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        // A new mark for each case keeps reports from the previous case out of the wait.
        size_t mark = page.Mark();
        page.Caret(c.selector, 1);
        // On time-out this is the last report seen, which the check below prints in full.
        QJsonObject last = page.WaitForCursor(mark, c.wanted);
        EXPECT_TRUE(c.wanted(last))
            << S(QString::fromUtf8(QJsonDocument(last).toJson(QJsonDocument::Compact)));
        EXPECT_TRUE(page.MessagesSince(mark, "htmlChanged").empty())
            << "moving the caret changes nothing";
    }

    // Every field of the protocol is present with its JSON type.
    size_t mark = page.Mark();
    // Takes one fresh report to check each field's JSON type.
    page.Caret("#twBody b", 1);
    QJsonObject report =
        page.WaitForCursor(mark, [](const QJsonObject& o) { return o.value("bold").toBool(); });
    for (const char* key : {"area", "fontName", "textColor", "backColor", "align", "listType",
                            "blockTag", "lineHeight"}) {
        EXPECT_TRUE(report.value(key).isString()) << key;
    }
    // fontSizePx is a JSON number, which QJsonValue exposes as a double.
    EXPECT_TRUE(report.value("fontSizePx").isDouble());
    for (const char* key : {"bold", "italic", "underline"})
        EXPECT_TRUE(report.value(key).isBool()) << key;

    // The bridge turns the report into its record.
    tw::TEditorCursorStyle seen;
    // From here the bridge's parsed record is checked, not the raw message.
    page.Bridge().OnCursorStyle = [&](const tw::TEditorCursorStyle& s) { seen = s; };
    mark = page.Mark();
    page.Caret("#serif", 2);
    page.WaitForCursor(mark,
                       [](const QJsonObject& o) { return o.value("fontSizePx").toInt() == 20; });
    // The bridge callback is awaited separately, after the raw report has arrived.
    page.WaitFor([&] { return seen.FontSizePx == 20; }, 5000);
    EXPECT_EQ(seen.FontName, "DejaVu Serif");
    EXPECT_EQ(seen.FontSizePx, 20);
    EXPECT_EQ(seen.Area, "body");
    EXPECT_EQ(seen.BlockTag, "p");
}

TEST(EditorPageCaret, LineHeightInPixelsMatchesTheReportedFontSize) {
    // The host turns a line height in pixels into a factor by dividing it by the reported font
    // size, so both must be measured on the same element: a word set larger inside a paragraph
    // that takes its spacing from the project's style sheet still shows that spacing.
    TEditorPage page;
    ASSERT_LOADED(page);
    // The sheet sits in the editor folder; its rule gives the body a 1.5 line height at 16 px.
    const std::string css = page.ProjectDir() + "/internal/editor/editor_effective.css";
    tw::WriteTextFile(css, "body { font-size: 16px; line-height: 1.5; }\r\n");
    page.Bridge().SetCssFile(css);
    page.Load(
        "<p>plain <span id=\"big\" style=\"font-size: 32px;\">big</span> <span id=\"small\" "
        "style=\"font-size: 10px;\">small</span></p>"
        "<h2>heading <span id=\"inh\" style=\"font-size: 12px;\">mixed</span></h2>");
    // The sheet has been applied once a plain paragraph computes 16 × 1.5 = 24px.
    ASSERT_TRUE(page.WaitFor([&] {
        return page.Eval("getComputedStyle(document.querySelector('#twBody p')).lineHeight")
                   .toString() == "24px";
    }));
    struct Case {
        const char* selector;
        int fontSizePx;
    };
    // Each entry is an element and the font size its report must give; the inline sizes differ
    // from the paragraph's 16 px, one of them inside a heading.
    for (const Case& c :
         std::vector<Case>{{"#twBody p", 16}, {"#big", 32}, {"#small", 10}, {"#inh", 12}}) {
        SCOPED_TRACE(c.selector);
        size_t mark = page.Mark();
        page.Caret(c.selector, 1);
        QJsonObject report = page.WaitForCursor(mark, [&](const QJsonObject& o) {
            return o.value("fontSizePx").toInt() == c.fontSizePx;
        });
        ASSERT_EQ(report.value("fontSizePx").toInt(), c.fontSizePx);
        QString lineHeight = report.value("lineHeight").toString();
        ASSERT_TRUE(lineHeight.endsWith("px")) << S(lineHeight);
        // The pixel line height divided by the reported size must be 1.5; for #big that means 48px
        // / 32 = 1.5, for #inh 18px / 12.
        EXPECT_DOUBLE_EQ(lineHeight.chopped(2).toDouble() / c.fontSizePx, 1.5) << S(lineHeight);
    }
}

TEST(EditorPageHeader, SetReportsOnceAndUserEditsReportEachTime) {
    TEditorPage page;
    ASSERT_LOADED(page);
    page.Load("<p>Body</p>");
    std::vector<std::pair<std::string, std::string>> headers;
    page.Bridge().OnHeaderChanged = [&](const std::string& h, const std::string& bg) {
        headers.emplace_back(h, bg);
    };

    size_t mark = page.Mark();
    {
        // The scoped section wraps both setter calls; after it the test expects a single
        // headerChanged and no htmlChanged.
        tw::TEditorBridge::TProgrammaticSection section(page.Bridge());
        page.Bridge().SetHeaderBgColor("#EEF4FF");
        page.Bridge().SetHeaderHtml(
            "<div style=\"font-size:14px\"><b>Über &lt;Title&gt;</b></div>");
    }
    page.Sync();
    auto reports = page.MessagesSince(mark, "headerChanged");
    ASSERT_EQ(reports.size(), 1u);
    // The exact report: fields in the order type, headerHtml, headerBg, with entities kept escaped
    // and the 'Ü' sent as is.
    EXPECT_EQ(
        S(reports[0].json),
        R"({"type":"headerChanged","headerHtml":"<div style=\"font-size:14px\"><b>Über &lt;Title&gt;</b></div>",)"
        R"("headerBg":"#EEF4FF"})");
    EXPECT_TRUE(page.MessagesSince(mark, "htmlChanged").empty());
    // #EEF4FF is rgb(238, 244, 255), so the colour reached the header band.
    EXPECT_EQ(page.Eval("getComputedStyle(document.getElementById('twHeader')).backgroundColor")
                  .toString(),
              "rgb(238, 244, 255)");

    // A new background alone is not reported; "getHeader" answers with both values.
    mark = page.Mark();
    // Setting only the background sends nothing; RequestHeader then brings exactly one answer
    // carrying both values.
    page.Bridge().SetHeaderBgColor("#FAFAFA");
    page.Bridge().RequestHeader();
    QJsonObject answer = page.WaitForMessage("headerChanged", mark);
    EXPECT_EQ(answer.value("headerBg").toString(), "#FAFAFA");
    EXPECT_EQ(S(answer.value("headerHtml").toString()),
              "<div style=\"font-size:14px\"><b>Über &lt;Title&gt;</b></div>");
    EXPECT_EQ(page.MessagesSince(mark, "headerChanged").size(), 1u);

    // The user types in the header: each change is reported as a header change, never as body HTML.
    page.FocusView();
    size_t beforeCaret = page.Mark();
    // Moving the caret into the header announces the area change before any typing.
    page.Caret("#twHeader b", 2);
    QJsonObject area = page.WaitForMessage("areaChanged", beforeCaret);
    EXPECT_EQ(area.value("area").toString(), "header");
    mark = page.Mark();
    // Offset 2 is after "Üb", so typing gives "Übxyer"; each key sends its own headerChanged,
    // hence at least two.
    QTest::keyClicks(KeyTarget(page), "xy");
    ASSERT_TRUE(
        page.WaitFor([&] { return page.MessagesSince(mark, "headerChanged").size() >= 2; }));
    const std::string typed = "<div style=\"font-size:14px\"><b>Übxyer &lt;Title&gt;</b></div>";
    EXPECT_EQ(
        S(page.MessagesSince(mark, "headerChanged").back().object.value("headerHtml").toString()),
        typed);
    page.Sync();
    // Typing in the header never produced body HTML.
    EXPECT_TRUE(page.MessagesSince(mark, "htmlChanged").empty());
    // The bridge callback received the typed header with the background set earlier.
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers.back().first, typed);
    EXPECT_EQ(headers.back().second, "#FAFAFA");

    // Undo in the header goes back to the header as it was set, and no further.
    mark = page.Mark();
    // Two undos take back the two keystrokes; RequestHeader adds a report to wait for, and the
    // header must not fall back past the markup it was set to.
    page.Bridge().ExecCommand("undo");
    page.Bridge().ExecCommand("undo");
    page.Bridge().RequestHeader();
    page.WaitFor([&] { return page.MessagesSince(mark, "headerChanged").size() >= 2; });
    EXPECT_EQ(S(page.HeaderHtml()),
              "<div style=\"font-size:14px\"><b>Über &lt;Title&gt;</b></div>");
    EXPECT_EQ(S(page.BodyHtml()), "<p>Body</p>");

    // No "arg" empties the header.
    mark = page.Mark();
    // An empty string clears the header and is reported as an empty headerHtml.
    page.Bridge().SetHeaderHtml("");
    EXPECT_EQ(S(page.WaitForMessage("headerChanged", mark).value("headerHtml").toString()), "");
    EXPECT_EQ(S(page.HeaderHtml()), "");

    // Block formatting reaches a header that holds bare text (as a header file may): the text
    // gets a block of its own, and the change is reported as a header change.
    struct BlockCase {
        std::string cmd, arg, expected;
    };
    // Each case resets the header to bare text; the block command must wrap it in a styled div and
    // report exactly one header change, leaving the body alone.
    for (const auto& c : std::vector<BlockCase>{
             {"align", "center", "<div style=\"text-align: center;\"><b>Title</b> text</div>"},
             {"lineHeight", "2", "<div style=\"line-height: 2;\"><b>Title</b> text</div>"},
         }) {
        SCOPED_TRACE(c.cmd);
        page.Bridge().SetHeaderHtml("<b>Title</b> text");
        page.Caret("#twHeader b", 2);
        mark = page.Mark();
        page.Bridge().ExecCommand(c.cmd, c.arg);
        page.Sync();
        EXPECT_EQ(S(page.HeaderHtml()), c.expected);
        auto changes = page.MessagesSince(mark, "headerChanged");
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(S(changes[0].object.value("headerHtml").toString()), c.expected);
        EXPECT_EQ(S(page.BodyHtml()), "<p>Body</p>");
    }
}

TEST(EditorPageTyping, KeyEventsAreUserChangesAndUndoStopsAtTheLoadedTopic) {
    TEditorPage page;
    ASSERT_LOADED(page);
    page.Load("<p>Loaded text</p>");
    page.FocusView();
    // Offset 11 is the end of "Loaded text".
    page.Caret("#twBody p", 11);

    size_t mark = page.Mark();
    QTest::keyClicks(KeyTarget(page), "abc");
    ASSERT_TRUE(page.WaitFor([&] { return page.lastHtml == "<p>Loaded textabc</p>"; }))
        << S(page.lastHtml);
    EXPECT_TRUE(page.lastUser);
    // Every body change caused by a key event carries the user flag.
    for (const auto& m : page.MessagesSince(mark, "htmlChanged"))
        EXPECT_TRUE(m.object.value("user").toBool());

    // Return starts a new paragraph, so "two" lands in a second <p>.
    QTest::keyClick(KeyTarget(page), Qt::Key_Return);
    QTest::keyClicks(KeyTarget(page), "two");
    ASSERT_TRUE(page.WaitFor([&] { return page.lastHtml == "<p>Loaded textabc</p><p>two</p>"; }))
        << S(page.lastHtml);

    // Undo with the keyboard and through the Edit menu: back to the loaded topic, never emptier.
    for (int i = 0; i < 3; ++i) QTest::keyClick(KeyTarget(page), Qt::Key_Z, Qt::ControlModifier);
    // Three Ctrl+Z and three undo commands are more steps than were typed; the topic must stop at
    // the loaded text, not become empty.
    for (int i = 0; i < 3; ++i) page.Bridge().ExecCommand("undo");
    EXPECT_EQ(S(page.Sync()), "<p>Loaded text</p>");
    EXPECT_EQ(S(page.lastHtml), "<p>Loaded text</p>");

    // Redo brings the typing back.
    for (int i = 0; i < 5; ++i) page.Bridge().ExecCommand("redo");
    // Five redos are more than needed and bring back all the typing.
    EXPECT_EQ(S(page.Sync()), "<p>Loaded textabc</p><p>two</p>");

    // The browser's own Undo (as the context menu triggers it) runs the page's history too.
    page.FocusView();
    // The browser's Undo action, triggered six times, must use the page's history and stop at the
    // loaded topic.
    for (int i = 0; i < 6; ++i) page.View().page()->triggerAction(QWebEnginePage::Undo);
    EXPECT_TRUE(page.WaitFor([&] { return page.lastHtml == "<p>Loaded text</p>"; }))
        << S(page.lastHtml);
    EXPECT_EQ(S(page.Sync()), "<p>Loaded text</p>");

    // Replacing everything and undoing restores the topic as loaded.
    page.Load("<h1>Title</h1><p>Body</p>");
    page.FocusView();
    page.Caret("#twBody p", 0);
    // Ctrl+A then "x" replaces everything; the remaining block may be either a paragraph or the
    // heading, so both are accepted.
    QTest::keyClick(KeyTarget(page), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(KeyTarget(page), "x");
    ASSERT_TRUE(page.WaitFor([&] {
        return page.lastHtml == "<p>x</p>" || page.lastHtml == "<h1>x</h1>";
    })) << S(page.lastHtml);
    // The first Ctrl+Z restores the topic; the second must not go further back than the loaded
    // topic.
    QTest::keyClick(KeyTarget(page), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(page.WaitFor([&] { return page.lastHtml == "<h1>Title</h1><p>Body</p>"; }))
        << S(page.lastHtml);
    QTest::keyClick(KeyTarget(page), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(S(page.Sync()), "<h1>Title</h1><p>Body</p>");

    // Typing into an empty topic starts a paragraph; shortcuts format as the user expects.
    page.Load("");
    page.FocusView();
    // The body is empty, so Caret falls back to the start of the element.
    page.Caret("#twBody");
    QTest::keyClicks(KeyTarget(page), "Hi there");
    ASSERT_TRUE(page.WaitFor([&] { return page.lastHtml == "<p>Hi there</p>"; }))
        << S(page.lastHtml);
    // Characters 3 to 8 of "Hi there" are "there", which Ctrl+B then makes bold.
    page.SelectText("#twBody p", 3, 8);
    QTest::keyClick(KeyTarget(page), Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(page.WaitFor([&] { return page.lastHtml == "<p>Hi <b>there</b></p>"; }))
        << S(page.lastHtml);
    EXPECT_TRUE(page.lastUser);
    // Ctrl+E centres the paragraph, setting text-align on the <p>.
    QTest::keyClick(KeyTarget(page), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(page.WaitFor([&] {
        return page.lastHtml == "<p style=\"text-align: center;\">Hi <b>there</b></p>";
    })) << S(page.lastHtml);
}

TEST(EditorPageTyping, KeyboardFocusOnTheViewLandsInTheLoadedTopic) {
    // The host gives the view keyboard focus after loading a topic (and after toolbar commands):
    // the keys must reach the topic without a click first, at the caret the area last had. The
    // view may hold the focus already when the topic arrives, or get it afterwards.
    TEditorPage page;
    ASSERT_LOADED(page);
    // Asks the page itself, because Qt focus alone does not show that key events will reach the
    // document.
    auto pageHasFocus = [&] { return page.Eval("document.hasFocus()").toBool(); };

    page.FocusView();
    ASSERT_TRUE(pageHasFocus());
    page.Load("<p>Loaded</p>");
    // No caret was placed after loading, so the typed keys land at the start of the topic,
    // "xyLoaded".
    page.View().GiveKeyboardFocus();
    QTest::keyClicks(KeyTarget(page), "xy");
    EXPECT_TRUE(page.WaitFor([&] { return page.lastHtml == "<p>xyLoaded</p>"; }))
        << S(page.lastHtml);
    EXPECT_TRUE(page.lastUser);

    // Takes focus away in both the page and Qt, then waits up to 5 seconds for the document to
    // lose it; returns whether it did.
    auto focusElsewhere = [&] {
        page.Eval("document.activeElement.blur()");
        page.View().clearFocus();
        if (page.View().focusProxy() != nullptr) page.View().focusProxy()->clearFocus();
        return page.WaitFor([&] { return !pageHasFocus(); }, 5000);
    };
    ASSERT_TRUE(focusElsewhere());
    // The topic arrives while the view has no focus; focus is given only afterwards.
    page.Load("<p>Second</p>");
    page.View().GiveKeyboardFocus();
    page.FocusView();
    QTest::keyClicks(KeyTarget(page), "ab");
    EXPECT_TRUE(page.WaitFor([&] { return page.lastHtml == "<p>abSecond</p>"; }))
        << S(page.lastHtml);

    // Focus that leaves and comes back keeps the caret where it was.
    page.Caret("#twBody p", 2);
    // The caret is at offset 2, after "ab"; once focus comes back, "z" must go there.
    ASSERT_TRUE(focusElsewhere());
    page.FocusView();
    QTest::keyClicks(KeyTarget(page), "z");
    ASSERT_TRUE(page.WaitFor([&] { return page.lastHtml == "<p>abzSecond</p>"; }))
        << S(page.lastHtml);
}

TEST(EditorPageTyping, PendingStyleAppliesToTheNextTypedText) {
    TEditorPage page;
    ASSERT_LOADED(page);
    page.Load("<p>Size</p>");
    page.FocusView();
    page.Caret("#twBody p", 4);
    size_t mark = page.Mark();
    // With the caret collapsed at the end, the new size is only pending: it shows in the report
    // but not in the HTML.
    page.Bridge().SetFontSizePx(24);
    QJsonObject report = page.WaitForCursor(
        mark, [](const QJsonObject& o) { return o.value("fontSizePx").toInt() == 24; });
    EXPECT_EQ(report.value("fontSizePx").toInt(), 24)
        << "the report shows the size the next text will get";
    EXPECT_EQ(S(page.Sync()), "<p>Size</p>") << "nothing changes before the user types";
    page.FocusView();
    // The pending size wraps the typed text in a span with font-size 24px.
    QTest::keyClicks(KeyTarget(page), "Big");
    ASSERT_TRUE(page.WaitFor([&] {
        return page.lastHtml == "<p>Size<span style=\"font-size: 24px;\">Big</span></p>";
    })) << S(page.lastHtml);
    EXPECT_TRUE(page.lastUser);
}

TEST(EditorPageClipboard, PasteIsCleanedAndOwnCopiesKeepTheirMarkup) {
    TEditorPage page;
    ASSERT_LOADED(page);

    // An office document's fragment.
    page.Load("<p>AB</p>");
    page.Caret("#twBody p", 1);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setHtml(
        "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><meta charset=\"utf-8\">"
        "<style>p.MsoNormal{margin:0cm}</style></head><body><!--StartFragment-->"
        "<p class=\"MsoNormal\" "
        "style=\"margin:0cm;font-size:11pt;font-family:Calibri,sans-serif;mso-line-height-alt:"
        "12pt\">"
        "<b><span "
        "style=\"font-size:14pt;color:#C00000;mso-bidi-font-weight:normal\">Warning</span></b> "
        "text<o:p></o:p></p>"
        "<p onclick=\"alert(1)\" style=\"text-align:center\">Centered <a "
        "href=\"javascript:alert(1)\">bad</a> "
        "<a href=\"https://ok.org/\" target=\"_blank\" onmouseover=\"x()\">good</a></p>"
        "<script>alert(1)</script><!--EndFragment--></body></html>");
    // A plain-text form is offered next to the HTML.
    mime->setText("Warning text\nCentered bad good");
    QGuiApplication::clipboard()->setMimeData(mime);
    size_t mark = page.Mark();
    page.Bridge().ExecCommand("paste");
    QJsonObject changed = page.WaitForMessage("htmlChanged", mark);
    EXPECT_TRUE(changed.value("user").toBool());
    // The paste splits "AB" at the caret. Only the colour survives the styles, converted from
    // #C00000 to rgb(192, 0, 0); the onclick, javascript: link, target, mouse handler and script
    // are gone, while the centring is kept.
    EXPECT_EQ(S(page.Sync()),
              "<p>A</p><p><b><span style=\"color: rgb(192, 0, 0);\">Warning</span></b> text</p>"
              "<p style=\"text-align: center;\">Centered <a>bad</a> <a "
              "href=\"https://ok.org/\">good</a></p><p>B</p>");

    // A web page's fragment (the wrapper a word processor in the browser adds is dropped).
    page.Load("<p>AB</p>");
    page.Caret("#twBody p", 1);
    mime = new QMimeData;
    // The outer <b> that sets font-weight normal is a wrapper and is dropped; only the spans'
    // weight and italic survive.
    mime->setHtml(
        "<meta charset=\"utf-8\"><b style=\"font-weight:normal;\" id=\"docs-internal-guid-1\">"
        "<span "
        "style=\"font-size:11pt;font-family:Arial;color:#000000;background-color:transparent;font-"
        "weight:700\">"
        "strong</span><span style=\"font-style:italic\"> words</span></b>");
    QGuiApplication::clipboard()->setMimeData(mime);
    page.FocusView();
    page.Caret("#twBody p", 1);
    mark = page.Mark();
    // This paste goes through the Ctrl+V key rather than the paste command.
    QTest::keyClick(KeyTarget(page), Qt::Key_V, Qt::ControlModifier);
    ASSERT_FALSE(page.WaitForMessage("htmlChanged", mark).isEmpty());
    EXPECT_EQ(S(page.Sync()),
              "<p>A<span style=\"font-weight: 700;\">strong</span><span style=\"font-style: "
              "italic;\"> words</span>B</p>");

    // Plain text becomes paragraphs.
    page.Load("");
    page.Caret("#twBody");
    mime = new QMimeData;
    mime->setText("line one\nline <two>\n\nsecond paragraph");
    QGuiApplication::clipboard()->setMimeData(mime);
    page.Bridge().ExecCommand("paste");
    // A single newline becomes <br>, a blank line starts a new paragraph, and '<' is escaped as
    // text.
    EXPECT_EQ(S(page.Sync()), "<p>line one<br>line &lt;two&gt;</p><p>second paragraph</p>");

    // Cut and paste inside the editor keeps classes, data attributes and the formatting around.
    page.Load("<p>Hello <b><span class=\"k\" data-x=\"1\">kept</span> bold</b></p><p>end</p>");
    // Selects "kept", all four characters of the span's text.
    page.SelectText("#twBody span", 0, 4);
    page.Bridge().ExecCommand("cut");
    EXPECT_EQ(S(page.Sync()), "<p>Hello <b> bold</b></p><p>end</p>");
    EXPECT_TRUE(page.WaitFor([] { return QGuiApplication::clipboard()->text() == "kept"; }))
        << S(QGuiApplication::clipboard()->text());
    // Offset 3 is the end of "end"; the pasted span keeps its class, its data attribute and the
    // surrounding <b>.
    page.Caret("#twBody p + p", 3);
    page.Bridge().ExecCommand("paste");
    EXPECT_EQ(
        S(page.Sync()),
        "<p>Hello <b> bold</b></p><p>end<b><span class=\"k\" data-x=\"1\">kept</span></b></p>");

    // Copy leaves the topic alone.
    page.SelectText("#twBody p", 0, 5);
    mark = page.Mark();
    // Copy must not change the body; only the clipboard gets the selected "Hello".
    page.Bridge().ExecCommand("copy");
    page.Sync();
    EXPECT_TRUE(page.MessagesSince(mark, "htmlChanged").empty());
    EXPECT_TRUE(page.WaitFor([] { return QGuiApplication::clipboard()->text() == "Hello"; }))
        << S(QGuiApplication::clipboard()->text());
}

TEST(EditorPageSecurity, ContentNeverRunsScriptOrPostsMessages) {
    TEditorPage page;
    ASSERT_LOADED(page);
    // If any of its three effects shows up — a forged htmlChanged, a new title or the global flag
    // — script from content ran.
    const QString post =
        "window.chrome.webview.postMessage({type:'htmlChanged',html:'pwned',user:true});"
        "document.title='pwned';window.__pwned=1";
    // Places the script in handlers, javascript: URLs, script elements, SVG, an iframe srcdoc, an
    // object, details ontoggle, a video source and a meta refresh; it is HTML-escaped so it fits
    // inside attribute values.
    const QString hostile =
        QStringLiteral(
            "<p>Safe<img src=\"missing.png\" onerror=\"%1\"></p>"
            "<p><a id=\"js\" href=\"javascript:%1\">click</a></p>"
            "<div id=\"hover\" onmouseover=\"%1\" onclick=\"%1\">hover</div>"
            "<script>%1</script>"
            "<svg onload=\"%1\"><script>%1</script></svg>"
            "<iframe srcdoc=\"<script>parent.%1</script>\"></iframe>"
            "<object data=\"javascript:%1\"></object>"
            "<details open ontoggle=\"%1\"><summary>s</summary></details>"
            "<img src=\"x\" onload=\"%1\"><video><source onerror=\"%1\"></video>"
            "<meta http-equiv=\"refresh\" content=\"0;url=javascript:%1\">")
            .arg(QString(post).toHtmlEscaped());
    // The title before any content is loaded, kept to check that none of the content changed it.
    QString title = page.Eval("document.title").toString();

    // Waits for every image to finish so onerror and onload have their chance, clicks the link and
    // hovers and clicks the div, then syncs twice to flush replies. Then it checks that no message
    // carries "pwned" or a new "ready", and that title, flag and URL are unchanged.
    auto checkNothingRan = [&](size_t mark, const char* how) {
        SCOPED_TRACE(how);
        // Let every resource settle and every handler have its chance.
        page.WaitFor([&] {
            return page
                .Eval(
                    "Array.prototype.every.call(document.images, function (i) { return i.complete; "
                    "})")
                .toBool();
        });
        page.Eval(
            "var a = document.getElementById('js'); if (a) a.click();"
            "var h = document.getElementById('hover'); if (h) {"
            "h.dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); h.click(); }");
        page.Sync();
        page.Sync();
        for (const auto& m : page.MessagesSince(mark)) {
            EXPECT_NE(m.object.value("html").toString(), "pwned") << S(m.json);
            EXPECT_NE(m.type(), "ready");
        }
        EXPECT_EQ(page.Eval("document.title").toString(), title);
        EXPECT_FALSE(page.Eval("window.__pwned === 1").toBool());
        EXPECT_EQ(page.View().url(), page.View().EditorUrl());
    };

    size_t mark = page.Mark();
    page.Load(hostile);
    checkNothingRan(mark, "loaded topic");
    bool reported = false;
    // The browser's console must report a Content Security Policy refusal.
    for (const QString& line : page.Console()) reported |= line.contains("Content Security Policy");
    EXPECT_TRUE(reported) << "the browser reports what the policy refused";

    page.Load("<p>x</p>");
    page.Caret("#twBody p", 1);
    mark = page.Mark();
    // The same markup through insertHTML rather than a topic load.
    page.Bridge().ExecCommand("insertHTML", S(hostile));
    checkNothingRan(mark, "inserted HTML");

    page.Load("<p>x</p>");
    page.Caret("#twBody p", 1);
    auto* mime = new QMimeData;
    mime->setHtml(hostile);
    QGuiApplication::clipboard()->setMimeData(mime);
    mark = page.Mark();
    page.Bridge().ExecCommand("paste");
    checkNothingRan(mark, "pasted HTML");
    // The handler attributes are also stripped from the pasted HTML itself.
    EXPECT_FALSE(page.Sync().contains("onerror"));
}

TEST(EditorPageSecurity, TheViewStaysOnTheEditorPage) {
    TEditorPage page;
    ASSERT_LOADED(page);
    // navigationBlocked carries the refused URL as its first argument.
    QSignalSpy blocked(&page.View(), &tw::TEditorWebView::navigationBlocked);
    page.Eval("location.href = 'file:///etc/hostname'");
    ASSERT_TRUE(page.WaitFor([&] { return blocked.count() > 0; }));
    EXPECT_EQ(blocked.first().first().toUrl(), QUrl("file:///etc/hostname"));
    // After the refused navigation the page still takes and returns a topic.
    page.Load("<p>still here</p>");
    EXPECT_EQ(S(page.Sync()), "<p>still here</p>");
    EXPECT_EQ(page.View().url(), page.View().EditorUrl());

    // Nor can it reload itself: that would drop the topic being edited, and a topic that reloads
    // the page would be loaded again and again. The topic stays as it came.
    const QString refresh = "<p>kept</p><meta http-equiv=\"refresh\" content=\"0\">";
    // Three ways to reload: a meta refresh in a loaded topic, one inserted by command, and
    // location.reload().
    const std::vector<std::function<void()>> reloads = {
        [&] { page.Load(refresh); },
        [&] {
            page.Load("<p>kept</p>");
            page.Caret("#twBody p", 4);
            page.Bridge().ExecCommand("insertHTML", "<meta http-equiv=\"refresh\" content=\"0\">");
        },
        [&] {
            page.Load("<p>kept</p>");
            page.Eval("location.reload()");
        },
    };
    for (size_t i = 0; i < reloads.size(); ++i) {
        SCOPED_TRACE(i);
        blocked.clear();
        size_t mark = page.Mark();
        reloads[i]();
        // Each reload must be blocked within 5 seconds.
        EXPECT_TRUE(page.WaitFor([&] { return blocked.count() > 0; }, 5000));
        // rfind from position 0 tests that the body still starts with "<p>kept"; no new "ready"
        // shows the page was not reloaded.
        EXPECT_TRUE(S(page.Sync()).rfind("<p>kept", 0) == 0) << S(page.BodyHtml());
        EXPECT_TRUE(page.MessagesSince(mark, "ready").empty());
    }
}

TEST(EditorPageLook, StyleSheetImagesAndHostRules) {
    TEditorPage page;
    ASSERT_LOADED(page);

    // Images resolve against the project folder (whose name needs escaping in a URL).
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    tw::EnsureDir(page.ProjectDir() + "/assets/images");
    // The file name holds a space, which the src writes as %20.
    ASSERT_TRUE(
        image.save(QString::fromStdString(page.ProjectDir() + "/assets/images/red dot.png")));
    page.Load("<p><img src=\"assets/images/red%20dot.png\" alt=\"\"></p>");
    // A natural width of 40 shows the image loaded from the project folder through the base set in
    // the harness.
    EXPECT_TRUE(page.WaitFor([&] {
        return page.Eval("document.querySelector('#twBody img').naturalWidth").toInt() == 40;
    }));
    page.Caret("#twBody p");
    // The image command inserts the same picture, and every image in the body must load.
    page.Bridge().ExecCommand("image", "assets/images/red%20dot.png");
    EXPECT_TRUE(page.WaitFor([&] {
        return page
            .Eval(
                "Array.prototype.every.call(document.querySelectorAll('#twBody img'), "
                "function (i) { return i.naturalWidth === 40; })")
            .toBool();
    }));

    // The style sheet is read again at every "setCssFile", from a path with a space, '#' and 'ü'.
    const std::string css = page.ProjectDir() + "/internal/editor/editor_effective.css";
    // !important lets this colour win over the page's own rules, so the computed colour shows the
    // sheet is applied.
    tw::WriteTextFile(css, "body { color: rgb(1, 2, 3) !important; }\r\n");
    page.Load("<p>styled</p>");
    {
        tw::TEditorBridge::TProgrammaticSection section(page.Bridge());
        page.Bridge().SetCssFile(css);
    }
    auto color = [&] {
        return page.Eval("getComputedStyle(document.querySelector('#twBody p')).color").toString();
    };
    EXPECT_TRUE(page.WaitFor([&] { return color() == "rgb(1, 2, 3)"; })) << S(color());
    tw::WriteTextFile(css, "body { color: rgb(4, 5, 6) !important; }\r\n");
    page.Bridge().SetCssFile(css);
    EXPECT_TRUE(page.WaitFor([&] { return color() == "rgb(4, 5, 6)"; })) << S(color());
    // Reading the sheet again replaces the link element instead of adding one.
    EXPECT_EQ(page.Eval("document.querySelectorAll('link[rel=stylesheet]').length").toInt(), 1);

    // A sheet still loading when the next one arrives goes with the older ones: the last sheet
    // sent wins, also when it finishes first.
    const std::string slow = page.ProjectDir() + "/internal/editor/slow.css";
    std::string rules;
    // 100000 rules make this sheet slow to load, so it is still loading when the next one is sent.
    for (int i = 0; i < 100000; ++i) rules += ".r" + std::to_string(i) + " { color: red; }\n";
    tw::WriteTextFile(slow, rules);
    tw::WriteTextFile(css, "body { color: rgb(9, 9, 9) !important; }\r\n");
    page.Bridge().SetCssFile(slow);
    page.Bridge().SetCssFile(css);
    auto sheets = [&] {
        return page.Eval("document.querySelectorAll('link[rel=stylesheet]').length").toInt();
    };
    // Only the last sheet sent may remain, with its colour in force.
    EXPECT_TRUE(page.WaitFor([&] { return sheets() == 1 && color() == "rgb(9, 9, 9)"; }))
        << sheets() << " sheets, colour " << S(color());

    // Page background and table borders from the host.
    page.Load("<table><tbody><tr><td>x</td></tr></tbody></table>");
    page.Bridge().SetPageBgColor("#F0F8FF");
    page.Bridge().SetTableBorderStyle("dashed");
    page.Bridge().SetTableBorderWidth(3);
    page.Bridge().SetTableBorderColor("#FF0000");
    page.Sync();
    // #F0F8FF is rgb(240, 248, 255).
    EXPECT_EQ(page.Eval("getComputedStyle(document.body).backgroundColor").toString(),
              "rgb(240, 248, 255)");
    EXPECT_EQ(page.Eval("getComputedStyle(document.querySelector('#twBody td')).borderTopStyle")
                  .toString(),
              "dashed");
    EXPECT_EQ(page.Eval("getComputedStyle(document.querySelector('#twBody td')).borderTopWidth")
                  .toString(),
              "3px");
    EXPECT_EQ(page.Eval("getComputedStyle(document.querySelector('#twBody td')).borderTopColor")
                  .toString(),
              "rgb(255, 0, 0)");
    // The host's colours and borders are page styling and never enter the topic's HTML.
    EXPECT_EQ(S(page.Sync()), "<table><tbody><tr><td>x</td></tr></tbody></table>")
        << "the topic is not touched";

    // Borderless tables get editing guides; the defaults for new text style the page, not the
    // topic.
    page.Bridge().SetCssFile("");  // no project style sheet any more
    // Width 0 makes the tables borderless, which shows the dashed outline used as an editing
    // guide.
    page.Bridge().SetTableBorderWidth(0);
    page.Bridge().SetDefaultFontName("DejaVu Serif");
    page.Bridge().SetDefaultFontSizePx(19);
    page.Bridge().SetDefaultTextColor("#102030");
    page.Bridge().SetDefaultLineSpacing(1.25);
    page.Sync();
    // Waits for the remaining stylesheet link to settle; a time-out here is ignored.
    page.WaitFor([&] {
        return page.Eval("document.querySelectorAll('link[rel=stylesheet]').length").toInt() == 1;
    });
    auto td = [&](const char* prop) {
        return page
            .Eval(QStringLiteral("getComputedStyle(document.querySelector('#twBody td')).%1")
                      .arg(prop))
            .toString();
    };
    EXPECT_EQ(td("outlineStyle"), "dashed");
    EXPECT_EQ(td("fontFamily"), "\"DejaVu Serif\"");
    EXPECT_EQ(td("fontSize"), "19px");
    EXPECT_EQ(td("color"), "rgb(16, 32, 48)");
    // The line spacing scales the default size: 19 px × 1.25 = 23.75px.
    EXPECT_EQ(td("lineHeight"), "23.75px");
    EXPECT_EQ(S(page.Sync()), "<table><tbody><tr><td>x</td></tr></tbody></table>");
}

}  // namespace

namespace {

// The centre of an element in the view's coordinates.
QPoint CentreOf(TEditorPage& page, const QString& selector) {
    // The script returns four numbers; only the first two, the centre, are used.
    QVariantList box =
        page.Eval(QStringLiteral("(function () { var r = document.querySelector('%1')"
                                 ".getBoundingClientRect(); return [r.left + r.width / 2, "
                                 "r.top + r.height / 2, r.right, r.bottom]; })()")
                      .arg(selector))
            .toList();
    // A missing element or a result that is not a list gives QPoint(), the view's top-left corner.
    return box.size() == 4 ? QPoint(qRound(box[0].toDouble()), qRound(box[1].toDouble()))
                           : QPoint();
}

TEST(EditorPageMouseAndKeys, TablesListsAndImagesAnswerTheKeyboardAndMouse) {
    TEditorPage page;
    ASSERT_LOADED(page);

    // Tab walks the cells; Tab in the last cell adds a row.
    page.Load(
        "<table><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>");
    page.FocusView();
    page.Caret("#twBody td", 0);
    // Tab from the first cell selects the whole next cell, so the selection reads "b".
    QTest::keyClick(KeyTarget(page), Qt::Key_Tab);
    EXPECT_TRUE(
        page.WaitFor([&] { return page.Eval("getSelection().toString()").toString() == "b"; }));
    // The caret goes into the last cell, row 2, column 2, where Tab must add a third row.
    page.Caret("#twBody tr:nth-child(2) td:nth-child(2)", 1);
    size_t mark = page.Mark();
    QTest::keyClick(KeyTarget(page), Qt::Key_Tab);
    ASSERT_FALSE(page.WaitForMessage("htmlChanged", mark).isEmpty());
    EXPECT_EQ(page.Eval("document.querySelectorAll('#twBody tr').length").toInt(), 3);
    EXPECT_TRUE(page.lastUser);

    // Tab in a list item indents it; Shift+Tab brings it back.
    page.Load("<ul><li>one</li><li>two</li></ul>");
    page.FocusView();
    page.Caret("#twBody li:nth-child(2)", 1);
    QTest::keyClick(KeyTarget(page), Qt::Key_Tab);
    // Indenting nests a second list inside the first item, so "<ul" appears twice.
    EXPECT_TRUE(page.WaitFor([&] { return page.lastHtml.count("<ul") == 2; })) << S(page.lastHtml);
    QTest::keyClick(KeyTarget(page), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(page.WaitFor([&] { return page.lastHtml == "<ul><li>one</li><li>two</li></ul>"; }))
        << S(page.lastHtml);

    // A click selects an image (with its frame); dragging the frame's corner resizes it.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    tw::EnsureDir(page.ProjectDir() + "/assets/images");
    ASSERT_TRUE(image.save(QString::fromStdString(page.ProjectDir() + "/assets/images/blue.png")));
    page.Load("<p>before <img src=\"assets/images/blue.png\" alt=\"\"> after</p>");
    ASSERT_TRUE(page.WaitFor([&] {
        return page.Eval("document.querySelector('#twBody img').naturalWidth").toInt() == 200;
    }));
    page.FocusView();
    // A click on the image's centre must show the frame element.
    QTest::mouseClick(KeyTarget(page), Qt::LeftButton, {}, CentreOf(page, "#twBody img"));
    ASSERT_TRUE(page.WaitFor([&] {
        return page.Eval("getComputedStyle(document.getElementById('twImageFrame')).display")
                   .toString() == "block";
    }));
    // The handle is the frame's first span; dragging it 100 px to the left shrinks the 200 px
    // image to 100 px wide.
    QPoint handle = CentreOf(page, "#twImageFrame span");
    mark = page.Mark();
    QTest::mousePress(KeyTarget(page), Qt::LeftButton, {}, handle);
    QTest::mouseMove(KeyTarget(page), handle - QPoint(100, 0));
    QTest::mouseRelease(KeyTarget(page), Qt::LeftButton, {}, handle - QPoint(100, 0));
    ASSERT_FALSE(page.WaitForMessage("htmlChanged", mark).isEmpty());
    // Only the width is written into the style; no height is added.
    EXPECT_EQ(S(page.lastHtml),
              "<p>before <img src=\"assets/images/blue.png\" alt=\"\" style=\"width: 100px;\"> "
              "after</p>");
    EXPECT_TRUE(page.lastUser);

    // The image stays selected: the host can remove it.
    page.Bridge().ExecCommand("removeSelectedImage");
    EXPECT_EQ(S(page.Sync()), "<p>before  after</p>");
}

}  // namespace

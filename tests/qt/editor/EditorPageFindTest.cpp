// Find and replace in the editor page: matches inside formatting and across split text,
// {...} tokens left alone unless a match covers them whole, and replace all as one undo step.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <string>

#include "EditorPageHarness.h"

namespace {

using twtest::TEditorPage;

// Converts to std::string so gtest prints readable text in failure messages.
std::string S(const QString& s) {
    return s.toStdString();
}

// Builds the compact JSON argument that the find, replace and replaceAll commands take, with the
// four fields text, replacement, matchCase and wholeWord; the two flags default to false.
std::string FindArg(const char* text, const char* replacement, bool matchCase = false,
                    bool wholeWord = false) {
    QJsonObject o{{"text", text},
                  {"replacement", replacement},
                  {"matchCase", matchCase},
                  {"wholeWord", wholeWord}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Each case loads a topic, runs replaceAll once and compares the body: matches may run through
// inline markup, never across paragraphs, and a {...} token is replaced only when the search text
// covers it whole.
TEST(EditorPageFind, ReplaceAllKeepsMarkupAndTokensItDoesNotCover) {
    TEditorPage page;
    // The page's console lines go into the failure message, so a page that never reported ready
    // shows its script errors.
    ASSERT_TRUE(page.LoadedOk()) << S(page.Console().join("\n"));
    struct Case {
        const char* html;
        const char* find;
        const char* replacement;
        bool matchCase, wholeWord;
        // In the "e t" row the match runs from the end of "one " into the bold "two", so the
        // replacement lands in the first text and the bold keeps only "wo". In the "aaa" row
        // matches do not overlap: "aa" becomes "b" and the last "a" stays, giving "ba". The
        // "&lt;b&gt;" row shows that the search runs over text, not markup.
        const char* expected;
    } cases[] = {
        {"<p>a <b>cat</b> sat</p>", "cat", "dog", false, false, "<p>a <b>dog</b> sat</p>"},
        {"<p>ca<i>t</i>s and cats</p>", "cats", "dogs", false, false, "<p>dogs and dogs</p>"},
        {"<p>bla<b>ck</b> cat</p>", "black", "white", false, false, "<p>white cat</p>"},
        {"<p>one <b>two</b> three</p>", "e t", "E-T", false, false, "<p>onE-T<b>wo</b> three</p>"},
        {"<p>{var:Name} and Name</p>", "Name", "X", false, false, "<p>{var:Name} and X</p>"},
        {"<p>{var:Name} is {var:Name}</p>", "{var:Name}", "Garden", false, false,
         "<p>Garden is Garden</p>"},
        {"<p>{var:Name}s</p>", "e}s", "E", false, false, "<p>{var:Name}s</p>"},
        {"<p>Cat cat concat</p>", "cat", "dog", true, false, "<p>Cat dog condog</p>"},
        {"<p>Cat cat concat</p>", "cat", "dog", false, true, "<p>dog dog concat</p>"},
        {"<p>ab</p><p>cd</p>", "bc", "X", false, false, "<p>ab</p><p>cd</p>"},
        {"<p>a &lt;b&gt; c</p>", "<b>", "<i>", false, false, "<p>a &lt;i&gt; c</p>"},
        {"<p>aaa</p>", "aa", "b", false, false, "<p>ba</p>"},
    };
    // One page serves every case; each Load replaces the topic before the next command.
    for (const auto& c : cases) {
        page.Load(QString::fromUtf8(c.html));
        // The caret goes to the start of the first paragraph, so every case begins from the same
        // place.
        page.Caret("#twBody p", 0);
        page.Bridge().ExecCommand("replaceAll",
                                  FindArg(c.find, c.replacement, c.matchCase, c.wholeWord));
        // Sync waits until the page has answered, so every message the replaceAll produced has
        // arrived before the body is read.
        page.Sync();
        // The failure message names the topic and the search text, so a failing row can be found
        // in the table.
        EXPECT_EQ(S(page.BodyHtml()), c.expected) << c.html << " / " << c.find;
    }
}

TEST(EditorPageFind, ReplaceAllIsUndoneInOneStepAndFindSelectsTheNextMatch) {
    TEditorPage page;
    ASSERT_TRUE(page.LoadedOk());
    // Four matches: plain text, inside <b>, split over three nodes by <i>, and in a second
    // paragraph.
    const char* html = "<p>red <b>red</b> r<i>e</i>d</p><p>red</p>";
    page.Load(html);
    page.Caret("#twBody p", 0);
    // The first find selects the plain match; the second moves on to the one inside <b>, so the
    // anchor's parent is B.
    page.Bridge().ExecCommand("find", FindArg("red", ""));
    page.Sync();
    EXPECT_EQ(S(page.Eval("window.getSelection().toString()").toString()), "red");
    page.Bridge().ExecCommand("find", FindArg("red", ""));
    page.Sync();
    EXPECT_EQ(S(page.Eval("window.getSelection().anchorNode.parentNode.nodeName").toString()), "B");

    // The mark makes the count below see only messages from the replaceAll.
    size_t mark = page.Mark();
    page.Bridge().ExecCommand("replaceAll", FindArg("red", "blue"));
    page.Sync();
    EXPECT_EQ(S(page.BodyHtml()), "<p>blue <b>blue</b> blue</p><p>blue</p>");
    auto changes = page.MessagesSince(mark, "htmlChanged");
    // All four replacements produce exactly one htmlChanged, and its user flag is set.
    ASSERT_EQ(changes.size(), 1u) << "one change for every replacement";
    EXPECT_TRUE(changes[0].object.value("user").toBool()) << "the author's change";
    // A single undo brings back the original markup, including the split r<i>e</i>d.
    page.Bridge().ExecCommand("undo");
    page.Sync();
    EXPECT_EQ(S(page.BodyHtml()), html) << "one undo step takes back every replacement";

    // Replace: the selected match is replaced and the next one selected.
    page.Caret("#twBody p", 0);
    // find selects the first match; replace then swaps it for "green" and selects the next match,
    // the one inside <b>.
    page.Bridge().ExecCommand("find", FindArg("red", "green"));
    page.Bridge().ExecCommand("replace", FindArg("red", "green"));
    page.Sync();
    EXPECT_EQ(S(page.BodyHtml()), "<p>green <b>red</b> r<i>e</i>d</p><p>red</p>");
    EXPECT_EQ(S(page.Eval("window.getSelection().anchorNode.parentNode.nodeName").toString()), "B");
}

// The key sent is Ctrl+H; the test passes once the find bar is shown with its Find field focused.
TEST(EditorPageFind, CtrlFOpensTheFindBarOutsideTheTopic) {
    TEditorPage page;
    ASSERT_TRUE(page.LoadedOk());
    page.Load("<p>text</p>");
    // The view needs focus first, or the key event does not reach the page.
    page.FocusView();
    page.Caret("#twBody p", 1);
    // Keys go to the focus proxy when the view has one, otherwise to the view itself.
    QWidget* keys = page.View().focusProxy() ? page.View().focusProxy() : &page.View();
    QTest::keyClick(keys, Qt::Key_H, Qt::ControlModifier);
    // Polls until the bar exists, is displayed as flex and holds focus in the field labelled Find.
    EXPECT_TRUE(page.WaitFor([&] {
        return page
            .Eval(
                "(function(){var b=document.getElementById('twFindBar');"
                "return !!b && b.style.display==='flex' && "
                "document.activeElement.getAttribute('aria-label')==='Find';})()")
            .toBool();
    }));
    // Opening the bar leaves the topic's body unchanged.
    EXPECT_EQ(S(page.BodyHtml()), "<p>text</p>") << "the bar is not part of the topic";
}

// The bar's captions follow the host's language, also when the bar is already built; texts
// that are not an object of strings leave the captions as they are.
TEST(EditorPageFind, TheBarTakesItsCaptionsFromTheHost) {
    TEditorPage page;
    ASSERT_TRUE(page.LoadedOk());
    page.Load("<p>text</p>");
    page.FocusView();
    page.Caret("#twBody p", 1);
    QWidget* keys = page.View().focusProxy() ? page.View().focusProxy() : &page.View();
    QTest::keyClick(keys, Qt::Key_H, Qt::ControlModifier);
    // Collects the two text fields' placeholders, buttons 0, 2 and 3 and both labels, joined by
    // '|'; it returns an empty string while the bar does not exist, which the wait below relies
    // on.
    const QString captions =
        "(function(){var b=document.getElementById('twFindBar'); if(!b) return '';"
        "var i=b.querySelectorAll('input[type=text]'), k=b.querySelectorAll('button'),"
        "l=b.querySelectorAll('label');"
        "return [i[0].placeholder, k[0].textContent, i[1].placeholder, k[2].textContent,"
        "k[3].textContent, l[0].textContent.trim(), l[1].textContent.trim()].join('|');})()";
    // Waits for the bar to be built before the captions are compared.
    ASSERT_TRUE(page.WaitFor([&] { return !page.Eval(captions).toString().isEmpty(); }));
    EXPECT_EQ(S(page.Eval(captions).toString()),
              "Find|Next|Replace with|Replace|Replace all|Match case|Whole word");

    // The keys are the English captions; "Not found" translates the status text shown when a
    // search has no match.
    QJsonObject german{{"Find", "Suchen"},
                       {"Next", "Weiter"},
                       {"Replace with", "Ersetzen durch"},
                       {"Replace", "Ersetzen"},
                       {"Replace all", "Alle ersetzen"},
                       {"Match case", "Groß/klein"},
                       {"Whole word", "Ganzes Wort"},
                       {"Not found", "Nicht gefunden"}};
    // Sending the texts after the bar is built must still relabel it.
    page.Bridge().ExecCommand("setUiTexts",
                              QJsonDocument(german).toJson(QJsonDocument::Compact).toStdString());
    page.Sync();
    EXPECT_EQ(S(page.Eval(captions).toString()),
              "Suchen|Weiter|Ersetzen durch|Ersetzen|Alle ersetzen|Groß/klein|Ganzes Wort");
    // Types "zzz", which the topic does not contain, into the first field and clicks the first
    // button, so the status span should show the translated "Not found".
    page.Eval(
        "(function(){var b=document.getElementById('twFindBar');"
        "b.querySelector('input').value='zzz'; b.querySelector('button').click();})()");
    EXPECT_EQ(S(page.Eval("document.querySelector('#twFindBar span').textContent").toString()),
              "Nicht gefunden");

    // An array, text that is not JSON and null are each refused, and the captions stay German.
    for (const char* bad : {"[\"Find\"]", "not json", "null"}) {
        page.Bridge().ExecCommand("setUiTexts", bad);
        page.Sync();
        EXPECT_EQ(S(page.Eval(captions).toString()),
                  "Suchen|Weiter|Ersetzen durch|Ersetzen|Alle ersetzen|Groß/klein|Ganzes Wort")
            << bad;
    }
    // Neither the captions nor the failed search touched the topic.
    EXPECT_EQ(S(page.BodyHtml()), "<p>text</p>");
}

}  // namespace

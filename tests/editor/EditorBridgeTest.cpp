// The host side of the editor channel over a recording browser control: the exact text of every
// message sent, and how posted messages turn into events.
#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "editor/uEditorBridge.h"
#include "model/uJson.h"

namespace {

using tw::TEditorBridge;

// Replaces the real browser control with one that only records calls. Its fields are public, so
// tests can read the sent URLs and scripts, reset them, and call the registered message handler
// themselves.
class TFakeBrowser : public tw::TEditorBrowser {
  public:
    void Navigate(const std::string& url) override { urls.push_back(url); }
    void ExecuteScript(const std::string& script) override { scripts.push_back(script); }
    // Keeps the handler the bridge registers in its constructor; Post calls it to play a message
    // sent by the page.
    void SetWebMessageHandler(TWebMessageHandler h) override { handler = std::move(h); }
    void GiveKeyboardFocus() override { ++focusCalls; }

    // What the page would receive: the argument of the guarded __tw_recv call, unquoted.
    std::vector<std::string> Messages() const {
        // The guard "window.__tw_recv &&" makes the script do nothing when the page has not yet
        // defined its receiver.
        static const std::string kHead = "window.__tw_recv && window.__tw_recv(\"";
        static const std::string kTail = "\");";
        std::vector<std::string> out;
        for (const auto& s : scripts) {
            // Every recorded script must have exactly this shape. Scripts of other shapes, such as
            // the twSetBaseHref call, are therefore read directly from scripts rather than through
            // Messages.
            EXPECT_EQ(s.rfind(kHead, 0), 0u) << s;
            EXPECT_GE(s.size(), kHead.size() + kTail.size()) << s;
            EXPECT_EQ(s.substr(s.size() - kTail.size()), kTail) << s;
            // Strips the head and the tail, then unquotes what is left. For example,
            // window.__tw_recv && window.__tw_recv("{\"type\":\"getHtml\"}"); yields
            // {"type":"getHtml"}.
            out.push_back(UnquoteScriptString(
                s.substr(kHead.size(), s.size() - kHead.size() - kTail.size())));
        }
        return out;
    }

    // Returns an empty string when nothing has been sent yet.
    std::string LastMessage() const {
        auto all = Messages();
        return all.empty() ? std::string() : all.back();
    }

    // The ASSERT only returns from Post, but it still marks the test as failed when the bridge
    // never registered a handler.
    void Post(const std::string& json) {
        ASSERT_TRUE(handler) << "the bridge did not take the web-message event";
        handler(json);
    }

    // Reads the inside of a double-quoted script literal as a JavaScript engine would.
    static std::string UnquoteScriptString(const std::string& body) {
        std::string out;
        for (size_t i = 0; i < body.size(); ++i) {
            char c = body[i];
            EXPECT_NE(c, '"') << "unescaped quote in " << body;
            EXPECT_NE(c, '\n') << "raw line feed in " << body;
            if (c != '\\') {
                out += c;
                continue;
            }
            char e = body.at(++i);
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        }
        return out;
    }

    std::vector<std::string> urls;
    std::vector<std::string> scripts;
    TWebMessageHandler handler;
    // Counts calls to GiveKeyboardFocus.
    int focusCalls = 0;
};

// Writes numbers the way German users see them, for the whole C++ side of the process.
struct TDecimalComma : std::numpunct<char> {
    // With these overrides, locale-aware number output writes 1.5 as "1,5" and 1200 as "1.200",
    // with grouping every three digits.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Installs a global locale for one scope. std::locale::global returns the locale it replaces, and
// the destructor puts that locale back, even when a failed assertion leaves the test early.
class TGlobalLocaleScope {
  public:
    explicit TGlobalLocaleScope(const std::locale& loc) : previous_(std::locale::global(loc)) {}
    ~TGlobalLocaleScope() { std::locale::global(previous_); }

  private:
    std::locale previous_;
};

// Each bridge operation must send exactly one script whose message matches the expected JSON byte
// for byte. The expected messages show the rules: keys come in the order type, cmd, origin, arg;
// "/" is written as "\/"; numbers are sent as strings; and an empty argument to SetTextBackColor
// or SetHeaderHtml leaves out "arg" entirely, while SetHtml("") keeps "html":"".
TEST(EditorBridge, OperationsSendExactMessages) {
    TFakeBrowser browser;
    TEditorBridge bridge(browser);
    struct Case {
        std::function<void()> call;
        std::string json;
    };
    const std::vector<Case> cases = {
        {[&] { bridge.SetHtml("<p>Hi</p>"); }, R"({"type":"setHtml","html":"<p>Hi<\/p>"})"},
        {[&] { bridge.SetHtml(""); }, R"({"type":"setHtml","html":""})"},
        {[&] { bridge.RequestHtml(); }, R"({"type":"getHtml"})"},
        {[&] { bridge.RequestHeader(); }, R"({"type":"getHeader"})"},
        {[&] { bridge.ExecCommand("bold"); }, R"({"type":"exec","cmd":"bold","origin":"user"})"},
        {[&] { bridge.ExecCommand("link", "https://x.org/a?b=1&c"); },
         R"({"type":"exec","cmd":"link","origin":"user","arg":"https:\/\/x.org\/a?b=1&c"})"},
        {[&] { bridge.SetCssFile("/p/internal/editor/editor_effective.css"); },
         R"({"type":"exec","cmd":"setCssFile","origin":"user","arg":"\/p\/internal\/editor\/editor_effective.css"})"},
        {[&] { bridge.SetFontName("DejaVu Sans"); },
         R"({"type":"exec","cmd":"fontName","origin":"user","arg":"DejaVu Sans"})"},
        {[&] { bridge.SetFontSizePx(14); },
         R"({"type":"exec","cmd":"fontSizePx","origin":"user","arg":"14"})"},
        {[&] { bridge.SetTextColor("#1F2A3B"); },
         R"({"type":"exec","cmd":"foreColor","origin":"user","arg":"#1F2A3B"})"},
        {[&] { bridge.SetTextBackColor(""); },
         R"({"type":"exec","cmd":"backColor","origin":"user"})"},
        {[&] { bridge.SetDefaultFontName("Arial"); },
         R"({"type":"exec","cmd":"setDefaultFontName","origin":"user","arg":"Arial"})"},
        {[&] { bridge.SetDefaultFontSizePx(16); },
         R"({"type":"exec","cmd":"setDefaultFontSizePx","origin":"user","arg":"16"})"},
        {[&] { bridge.SetDefaultTextColor("#000000"); },
         R"({"type":"exec","cmd":"setDefaultTextColor","origin":"user","arg":"#000000"})"},
        {[&] { bridge.SetDefaultLineSpacing(1.15); },
         R"({"type":"exec","cmd":"setDefaultLineHeight","origin":"user","arg":"1.15"})"},
        {[&] { bridge.SetAlign(tw::TTextAlign::taLeft); },
         R"({"type":"exec","cmd":"align","origin":"user","arg":"left"})"},
        {[&] { bridge.SetAlign(tw::TTextAlign::taCenter); },
         R"({"type":"exec","cmd":"align","origin":"user","arg":"center"})"},
        {[&] { bridge.SetAlign(tw::TTextAlign::taRight); },
         R"({"type":"exec","cmd":"align","origin":"user","arg":"right"})"},
        {[&] { bridge.SetAlign(tw::TTextAlign::taJustify); },
         R"({"type":"exec","cmd":"align","origin":"user","arg":"justify"})"},
        {[&] { bridge.InsertTable(2, 3); },
         R"({"type":"exec","cmd":"table","origin":"user","arg":"2,3"})"},
        {[&] { bridge.SetLineSpacing(1.0); },
         R"({"type":"exec","cmd":"lineHeight","origin":"user","arg":"1"})"},
        {[&] { bridge.SetLineSpacing(1.5); },
         R"({"type":"exec","cmd":"lineHeight","origin":"user","arg":"1.5"})"},
        {[&] { bridge.RemoveSelectedImage(); },
         R"({"type":"exec","cmd":"removeSelectedImage","origin":"user"})"},
        {[&] { bridge.ReplaceSelectedImage("assets/images/b.png"); },
         R"({"type":"exec","cmd":"replaceSelectedImage","origin":"user","arg":"assets\/images\/b.png"})"},
        {[&] { bridge.SetHeaderHtml("<b>T</b>"); },
         R"({"type":"exec","cmd":"setHeaderHtml","origin":"user","arg":"<b>T<\/b>"})"},
        {[&] { bridge.SetHeaderHtml(""); },
         R"({"type":"exec","cmd":"setHeaderHtml","origin":"user"})"},
        {[&] { bridge.SetHeaderBgColor("#FAFAFA"); },
         R"({"type":"exec","cmd":"setHeaderBg","origin":"user","arg":"#FAFAFA"})"},
        {[&] { bridge.SetTableBorderStyle("dashed"); },
         R"({"type":"exec","cmd":"setTableBorderStyle","origin":"user","arg":"dashed"})"},
        {[&] { bridge.SetTableBorderWidth(2); },
         R"({"type":"exec","cmd":"setTableBorderWidth","origin":"user","arg":"2"})"},
        {[&] { bridge.SetTableBorderColor("#C0C0C0"); },
         R"({"type":"exec","cmd":"setTableBorderColor","origin":"user","arg":"#C0C0C0"})"},
        {[&] { bridge.SetPageBgColor("#FFFFFF"); },
         R"({"type":"exec","cmd":"setPageBg","origin":"user","arg":"#FFFFFF"})"},
    };
    // Clearing first lets the size check count only the scripts sent by this call.
    for (const auto& c : cases) {
        browser.scripts.clear();
        c.call();
        ASSERT_EQ(browser.scripts.size(), 1u) << c.json;
        EXPECT_EQ(browser.LastMessage(), c.json);
    }
}

TEST(EditorBridge, ScriptQuotesTheJsonAsOneGuardedCall) {
    TFakeBrowser browser;
    TEditorBridge bridge(browser);
    bridge.ExecCommand("bold");
    ASSERT_EQ(browser.scripts.size(), 1u);
    EXPECT_EQ(
        browser.scripts[0],
        R"(window.__tw_recv && window.__tw_recv("{\"type\":\"exec\",\"cmd\":\"bold\",\"origin\":\"user\"}");)");

    // The literal escapes backslash, double quote, CR and LF, and adds the surrounding quotes; an
    // empty string gives just the two quotes.
    EXPECT_EQ(TEditorBridge::JsStringLiteral("a\\b\"c\r\nd"), R"("a\\b\"c\r\nd")");
    EXPECT_EQ(TEditorBridge::JsStringLiteral(""), R"("")");

    browser.scripts.clear();
    // SetBaseHref calls twSetBaseHref directly instead of going through __tw_recv. The URL is
    // quoted only for JavaScript: %20 and the single quote pass unchanged, while the double quotes
    // get backslashes.
    bridge.SetBaseHref("file:///p/My%20Docs/it's \"here\"/");
    ASSERT_EQ(browser.scripts.size(), 1u);
    EXPECT_EQ(browser.scripts[0], R"(twSetBaseHref("file:///p/My%20Docs/it's \"here\"/");)");
}

TEST(EditorBridge, TextSurvivesBothQuotingLayers) {
    // Titles and HTML with quotes, backslashes, line breaks, non-ASCII letters and characters
    // outside the basic plane must reach the page exactly as sent.
    TFakeBrowser browser;
    TEditorBridge bridge(browser);
    const std::string html =
        "<p class=\"x\">Grüße \\ \"quoted\" 'apos'\r\nline 2\t{var:Name} € 😀 </script></p>";
    bridge.SetHtml(html);
    std::string json = browser.LastMessage();
    for (unsigned char c : json)
        EXPECT_TRUE(c >= 32 && c < 127) << "non-ASCII or control byte in " << json;
    EXPECT_NE(json.find(R"(Gr\u00FC\u00DFe)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"(\uD83D\uDE00)"), std::string::npos) << json;
    // Parsing the message with the model's JSON reader must return the original UTF-8 text
    // unchanged.
    tw::TJsonValue parsed = tw::ParseJson(json);
    EXPECT_EQ(parsed.TextOf("html"), html);

    // A topic link: JSON text inside the "arg" of the JSON message.
    std::string arg = tw::TJsonWriter()
                          .BeginObject()
                          .Member("href", "doc:0123456789ABCDEF0123456789ABCDEF")
                          .Member("text", "Ä \"<b>\" & \\ co")
                          .EndObject()
                          .Text();
    // The argument is itself JSON text, so its quotes and backslashes are escaped once in the
    // inner JSON, again in the outer message, and once more in the script literal.
    bridge.ExecCommand("topicLink", arg);
    tw::TJsonValue outer = tw::ParseJson(browser.LastMessage());
    EXPECT_EQ(outer.TextOf("cmd"), "topicLink");
    // The outer "arg" string, once decoded, must parse again as the original inner object.
    tw::TJsonValue inner = tw::ParseJson(outer.TextOf("arg"));
    EXPECT_EQ(inner.TextOf("href"), "doc:0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(inner.TextOf("text"), "Ä \"<b>\" & \\ co");
}

TEST(EditorBridge, ProgrammaticSectionsNestAndNeverGoBelowZero) {
    TFakeBrowser browser;
    TEditorBridge bridge(browser);
    // Sends a bold command and reads back the origin it was sent with, which shows whether a
    // programmatic section is open.
    auto origin = [&] {
        bridge.ExecCommand("bold");
        return tw::ParseJson(browser.LastMessage()).TextOf("origin");
    };
    EXPECT_EQ(origin(), "user");
    bridge.BeginProgrammatic();
    EXPECT_EQ(origin(), "program");
    bridge.BeginProgrammatic();
    EXPECT_EQ(origin(), "program");
    bridge.EndProgrammatic();
    EXPECT_EQ(origin(), "program") << "the outer section is still open";
    bridge.EndProgrammatic();
    EXPECT_EQ(origin(), "user");
    // An End with no open section is ignored, so the depth stays at 0 and the origin stays "user".
    bridge.EndProgrammatic();  // unbalanced: stays at 0
    EXPECT_EQ(bridge.ProgrammaticDepth(), 0);
    EXPECT_EQ(origin(), "user");

    // The scoped section closes also when the code inside it throws.
    try {
        // The section begins when it is constructed and ends in its destructor, which also runs
        // while the exception unwinds the stack.
        TEditorBridge::TProgrammaticSection section(bridge);
        EXPECT_EQ(origin(), "program");
        throw std::runtime_error("command failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(bridge.ProgrammaticDepth(), 0);
    EXPECT_EQ(origin(), "user");

    // Messages of their own type carry no origin, inside a section or not.
    TEditorBridge::TProgrammaticSection section(bridge);
    // The setHtml message has no origin even inside an open section, while the exec message that
    // follows carries "program".
    bridge.SetHtml("<p>x</p>");
    EXPECT_EQ(browser.LastMessage(), R"({"type":"setHtml","html":"<p>x<\/p>"})");
    bridge.SetFontSizePx(18);
    EXPECT_EQ(browser.LastMessage(),
              R"({"type":"exec","cmd":"fontSizePx","origin":"program","arg":"18"})");
}

TEST(EditorBridge, LineHeightsUseAPointUnderADecimalCommaLocale) {
    TFakeBrowser browser;
    TEditorBridge bridge(browser);
    // The locale takes ownership of the facet created with new; a facet built with the default
    // reference count of 0 is deleted with the last locale that uses it.
    TGlobalLocaleScope german(std::locale(std::locale::classic(), new TDecimalComma));
    // Values come out in shortest form with a point: 1.0 gives "1", not "1.0" or "1,0", and 1.333…
    // gives 15 significant digits, "1.33333333333333".
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1"},   {1.15, "1.15"}, {1.2, "1.2"},
        {1.5, "1.5"}, {2.0, "2"},     {1.333333333333333333, "1.33333333333333"},
    };
    for (const auto& [value, text] : cases) {
        bridge.SetLineSpacing(value);
        EXPECT_EQ(tw::ParseJson(browser.LastMessage()).TextOf("arg"), text) << value;
        bridge.SetDefaultLineSpacing(value);
        EXPECT_EQ(tw::ParseJson(browser.LastMessage()).TextOf("arg"), text) << value;
    }
    // Under the installed locale, streamed output would read "1.200"; the message must hold plain
    // "1200".
    bridge.SetFontSizePx(1200);
    EXPECT_EQ(tw::ParseJson(browser.LastMessage()).TextOf("arg"), "1200")
        << "no grouping separator";
}

TEST(EditorBridge, FilePathToFileUrlEscapesWhatAUrlCannotHold) {
    // Characters a URL cannot hold are percent-encoded: space as %20, # as %23, % as %25, ? as %3F
    // and backslash as %5C. Non-ASCII text is encoded by its UTF-8 bytes, so ü becomes %C3%BC. "."
    // and ".." segments are resolved, while the kept characters and any trailing slash pass
    // through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/me/My Docs/a.html", "file:///home/me/My%20Docs/a.html"},
        {"/p/a#b/editor.html", "file:///p/a%23b/editor.html"},
        {"/p/100%/x?y.html", "file:///p/100%25/x%3Fy.html"},
        {"/p/Grüße/ü.html", "file:///p/Gr%C3%BC%C3%9Fe/%C3%BC.html"},
        {"/p/back\\slash/x.html", "file:///p/back%5Cslash/x.html"},
        {"/p/q/../r/./s.html", "file:///p/r/s.html"},
        {"/p/keep-._~!$&'()*+,;=:@/", "file:///p/keep-._~!$&'()*+,;=:@/"},
        {"/p/project folder/", "file:///p/project%20folder/"},
    };
    for (const auto& [path, url] : cases)
        EXPECT_EQ(TEditorBridge::FilePathToFileUrl(path), url) << path;

    twtest::TempDir dir;
    std::string url = TEditorBridge::FilePathToFileUrl(dir.path() + "/x");
    EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;

    TFakeBrowser browser;
    TEditorBridge bridge(browser);
    // The editor page path is converted by the same rules, so its space becomes %20.
    bridge.NavigateToEditor("/p/a b/internal/editor/editor.html");
    ASSERT_EQ(browser.urls.size(), 1u);
    EXPECT_EQ(browser.urls[0], "file:///p/a%20b/internal/editor/editor.html");
    // FocusEditor hands the request to the control's GiveKeyboardFocus exactly once.
    bridge.FocusEditor();
    EXPECT_EQ(browser.focusCalls, 1);
}

TEST(EditorBridge, ReceivedMessagesRaiseTypedEvents) {
    TFakeBrowser browser;
    TEditorBridge bridge(browser);
    std::vector<std::string> log;
    bridge.OnReady = [&] { log.push_back("ready"); };
    bridge.OnHtmlChanged = [&](const std::string& html) {
        log.push_back("html:" + html + (bridge.LastHtmlChangeWasUser() ? ":user" : ":program"));
    };
    bridge.OnHeaderChanged = [&](const std::string& h, const std::string& bg) {
        log.push_back("header:" + h + "|" + bg);
    };
    bridge.OnAreaChanged = [&](const std::string& a) { log.push_back("area:" + a); };

    // Message types are matched without regard to case, as "HTMLCHANGED" shows. htmlResponse
    // raises OnHtmlChanged but reports the change as not made by the user, even when it carries
    // user:true. A headerChanged with no fields gives two empty strings. A message with no type or
    // an unknown type, JSON that is not an object (a string or an array), broken JSON and empty
    // text raise nothing. An htmlChanged without html still raises the event, with empty text.
    browser.Post(R"({"type":"ready"})");
    browser.Post(R"({"type":"HTMLCHANGED","html":"<p>\u00e4<\/p>","user":true})");
    browser.Post(R"({"type":"htmlResponse","html":"<p>r</p>","user":true})");
    browser.Post(R"({"type":"headerChanged","headerHtml":"<b>H</b>","headerBg":"#FAFAFA"})");
    browser.Post(R"({"type":"headerChanged"})");
    browser.Post(R"({"type":"areaChanged","area":"header"})");
    browser.Post(R"({"html":"<p>no type</p>","user":true})");
    browser.Post(R"({"type":"somethingElse","html":"x"})");
    browser.Post(R"("{\"type\":\"ready\"}")");  // posted as a string, not as an object
    browser.Post(R"([{"type":"ready"}])");
    browser.Post(R"({"type":"ready")");
    browser.Post("");
    browser.Post(R"({"type":"htmlChanged","user":true})");

    const std::vector<std::string> expected = {
        "ready",
        "html:<p>ä</p>:user",
        "html:<p>r</p>:program",
        "header:<b>H</b>|#FAFAFA",
        "header:|",
        "area:header",
        "html::user",
    };
    EXPECT_EQ(log, expected);
}

TEST(EditorBridge, UserFlagAcceptsTrueInAnyCaseOrOne) {
    TFakeBrowser browser;
    TEditorBridge bridge(browser);
    int raised = 0;
    bridge.OnHtmlChanged = [&](const std::string&) { ++raised; };
    // Counted as true: JSON true, the string "true" in any case, the number 1 and the string "1".
    // Counted as false: "yes", false, 0, 1.0, null, an object, " true" with a leading space, and a
    // missing field.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"true", true},   {R"("TRUE")", true}, {R"("True")", true}, {"1", true},
        {R"("1")", true}, {R"("yes")", false}, {"false", false},    {"0", false},
        {"1.0", false},   {"null", false},     {"{}", false},       {R"(" true")", false},
        {"", false},
    };
    for (const auto& [value, user] : cases) {
        // Start from the opposite state so a value that is not read at all shows up.
        browser.Post(std::string(R"({"type":"htmlChanged","html":"","user":)") +
                     (user ? "false" : "true") + "}");
        ASSERT_EQ(bridge.LastHtmlChangeWasUser(), !user);
        std::string json = value.empty()
                               ? R"({"type":"htmlChanged","html":"x"})"
                               : R"({"type":"htmlChanged","html":"x","user":)" + value + "}";
        browser.Post(json);
        EXPECT_EQ(bridge.LastHtmlChangeWasUser(), user) << json;
    }
    // htmlResponse without a user field sets the flag back to false.
    browser.Post(R"({"type":"htmlResponse","html":"y"})");
    EXPECT_FALSE(bridge.LastHtmlChangeWasUser());
    // Two posts per case plus the htmlResponse: 13 cases give 2 × 13 + 1 = 27 events.
    EXPECT_EQ(raised, 2 * static_cast<int>(cases.size()) + 1);

    // The flag is set before the event runs, and kept until the next html message.
    browser.Post(R"({"type":"htmlChanged","html":"z","user":"true"})");
    bool seenInHandler = false;
    bridge.OnHtmlChanged = [&](const std::string&) {
        seenInHandler = bridge.LastHtmlChangeWasUser();
    };
    browser.Post(R"({"type":"htmlChanged","html":"z","user":1})");
    EXPECT_TRUE(seenInHandler);
    // Messages of other types, such as cursorStyle and ready, leave the flag as it was.
    browser.Post(R"({"type":"cursorStyle","bold":true})");
    browser.Post(R"({"type":"ready"})");
    EXPECT_TRUE(bridge.LastHtmlChangeWasUser());
}

TEST(EditorBridge, CursorStyleFieldsAreReadAsTextIntegersAndBooleans) {
    TFakeBrowser browser;
    TEditorBridge bridge(browser);
    std::vector<tw::TEditorCursorStyle> got;
    bridge.OnCursorStyle = [&](const tw::TEditorCursorStyle& s) { got.push_back(s); };

    // The type matches in any case. The boolean fields accept the same forms as the user flag, so
    // "True" and 1 both count as true.
    browser.Post(
        R"({"type":"CursorStyle","area":"body","fontName":"DejaVu Sans","fontSizePx":24,)"
        R"("textColor":"#FF0000","backColor":"#FFFF00","align":"center","bold":true,"italic":"True",)"
        R"("underline":1,"listType":"ul","blockTag":"h2","lineHeight":1.5})");
    ASSERT_EQ(got.size(), 1u);
    const auto& s = got[0];
    EXPECT_EQ(s.Area, "body");
    EXPECT_EQ(s.FontName, "DejaVu Sans");
    EXPECT_EQ(s.FontSizePx, 24);
    EXPECT_EQ(s.TextColorHtml, "#FF0000");
    EXPECT_EQ(s.BackColorHtml, "#FFFF00");
    EXPECT_EQ(s.Align, "center");
    EXPECT_TRUE(s.Bold);
    EXPECT_TRUE(s.Italic);
    EXPECT_TRUE(s.Underline);
    EXPECT_EQ(s.ListType, "ul");
    EXPECT_EQ(s.BlockTag, "h2");
    // A JSON number is taken as its decimal text, so 1.5 becomes the string "1.5".
    EXPECT_EQ(s.LineHeight, "1.5") << "a number is read as its decimal text";

    // Every report starts from an empty record.
    browser.Post(R"({"type":"cursorStyle","lineHeight":"24px"})");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].FontName, "");
    EXPECT_EQ(got[1].FontSizePx, 0);
    EXPECT_FALSE(got[1].Bold);
    EXPECT_EQ(got[1].LineHeight, "24px");

    // fontSizePx accepts only an integer, given as a number or as a string, and negative values
    // are kept. A fraction, other text, a unit, an exponent, a boolean, null, or a value beyond
    // the int range such as 99999999999 (more than 2147483647) all give 0.
    const std::vector<std::pair<std::string, int>> sizes = {
        {"16", 16}, {R"("16")", 16},    {"14.5", 0}, {R"("abc")", 0}, {R"("12px")", 0},
        {"-3", -3}, {"99999999999", 0}, {"true", 0}, {"null", 0},     {"1e2", 0},
    };
    for (const auto& [value, px] : sizes) {
        browser.Post(R"({"type":"cursorStyle","fontSizePx":)" + value + "}");
        EXPECT_EQ(got.back().FontSizePx, px) << value;
    }
}

TEST(EditorBridge, HandlerMayReplaceItselfAndBridgeReleasesTheControl) {
    TFakeBrowser browser;
    {
        TEditorBridge bridge(browser);
        int calls = 0;
        bridge.OnReady = [&] {
            ++calls;
            bridge.OnReady = nullptr;  // runs from a copy, so this is safe
        };
        // The second ready raises nothing because OnReady is now empty, so an unset handler is
        // simply skipped.
        browser.Post(R"({"type":"ready"})");
        browser.Post(R"({"type":"ready"})");
        EXPECT_EQ(calls, 1);

        // An exception from a handler reaches the caller of the delivery.
        bridge.OnAreaChanged = [](const std::string&) { throw std::runtime_error("boom"); };
        EXPECT_THROW(browser.Post(R"({"type":"areaChanged","area":"body"})"), std::runtime_error);
    }
    // The bridge's destructor clears the handler it registered. The browser outlives the bridge,
    // so a later message must not reach the destroyed bridge.
    EXPECT_FALSE(browser.handler) << "a destroyed bridge must not stay the message handler";
}

}  // namespace

// JSON.stringify writes half a surrogate pair as an escape that strict parsers refuse; the
// message still arrives, with U+FFFD in its place, so the topic's changes are not lost.
TEST(EditorBridge, LoneSurrogateEscapesBecomeReplacementCharacters) {
    const struct {
        const char* json;
        const char* mended;
    } cases[] = {
        {R"({"html":"a\ud83db"})", R"({"html":"a\uFFFDb"})"},
        {R"({"html":"\uDE00"})", R"({"html":"\uFFFD"})"},
        {R"({"html":"\ud83d\ud83d\ude00"})", R"({"html":"\uFFFD\ud83d\ude00"})"},
        {R"({"html":"\ud83d\u0041"})", R"({"html":"\uFFFD\u0041"})"},
        {R"({"html":"end\ud83d"})", R"({"html":"end\uFFFD"})"},
        // Kept: a proper pair, an escaped backslash before "ud800", other escapes.
        {R"({"html":"\ud83d\ude00"})", R"({"html":"\ud83d\ude00"})"},
        {R"({"html":"\\ud800 \\\ud800"})", R"({"html":"\\ud800 \\\uFFFD"})"},
        {R"({"html":"\"\n\u00e4\uffff"})", R"({"html":"\"\n\u00e4\uffff"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TEditorBridge::ReplaceLoneSurrogateEscapes(c.json), c.mended) << c.json;

    TFakeBrowser browser;
    TEditorBridge bridge(browser);
    std::vector<std::string> html, bad;
    bridge.OnHtmlChanged = [&](const std::string& h) { html.push_back(h); };
    bridge.OnBadMessage = [&](const std::string& m) { bad.push_back(m); };
    browser.Post(R"({"type":"htmlChanged","html":"<p>x\ud83dy</p>","user":true})");
    // The handler receives U+FFFD as its UTF-8 bytes EF BF BD, in the place of the lone half.
    ASSERT_EQ(html, std::vector<std::string>{"<p>x\xEF\xBF\xBDy</p>"});
    EXPECT_TRUE(bridge.LastHtmlChangeWasUser());

    // What is still not JSON is reported; JSON that is not a message object is not.
    browser.Post(R"({"type":"htmlChanged","html":"<p>)");
    // Truncated JSON goes to OnBadMessage; a JSON string is valid JSON that is not a message
    // object, so it is dropped without a report.
    browser.Post(R"("just a string")");
    ASSERT_EQ(bad.size(), 1u);
    // Only the fixed start of the report is checked; the text after the opening parenthesis is
    // not.
    EXPECT_EQ(bad[0].rfind(
                  "The editor page sent a message that cannot be read: it is not valid JSON (", 0),
              0u)
        << bad[0];
    EXPECT_EQ(html.size(), 1u);
}

#pragma once
// The host side of the editor page's message channel. The bridge turns the main window's calls
// into JSON messages for the page (handed to window.__tw_recv by executing a script) and turns
// the JSON the page posts back into typed events. Every editing command carries its origin, so
// the page can tell the user's changes from the program's own.
#include <functional>
#include <string>
#include <string_view>

namespace tw {

// The browser control the editor page runs in, as far as the bridge needs it. The app implements
// it on Qt WebEngine; tests implement it with a recording fake.
class TEditorBrowser {
  public:
    using TWebMessageHandler = std::function<void(const std::string& json)>;

    virtual ~TEditorBrowser() = default;
    virtual void Navigate(const std::string& url) = 0;
    // Runs the script in the loaded page; the result is neither awaited nor read.
    virtual void ExecuteScript(const std::string& script) = 0;
    // Every message the page posts is handed to this handler as its JSON text. An empty handler
    // stops the delivery.
    virtual void SetWebMessageHandler(TWebMessageHandler handler) = 0;
    virtual void GiveKeyboardFocus() = 0;
};

enum class TTextAlign { taLeft, taCenter, taRight, taJustify };

// The formatting at the caret as the page reports it. Filled fresh for every report.
struct TEditorCursorStyle {
    std::string Area;
    std::string FontName;
    int FontSizePx = 0;
    std::string TextColorHtml;
    std::string BackColorHtml;
    std::string Align;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    std::string ListType;
    std::string BlockTag;
    std::string LineHeight;
};

class TEditorBridge {
  public:
    using TNotifyEvent = std::function<void()>;
    using TEditorHtmlEvent = std::function<void(const std::string& html)>;
    using TEditorCursorStyleEvent = std::function<void(const TEditorCursorStyle& style)>;
    using TEditorHeaderChangedEvent =
        std::function<void(const std::string& headerHtml, const std::string& headerBgHtml)>;
    using TEditorAreaChangedEvent = std::function<void(const std::string& area)>;

    // Takes over the control's web-message delivery; the control must outlive the bridge.
    explicit TEditorBridge(TEditorBrowser& browser);
    ~TEditorBridge();
    TEditorBridge(const TEditorBridge&) = delete;
    TEditorBridge& operator=(const TEditorBridge&) = delete;

    // Events; an unassigned one is skipped. They run synchronously inside HandleWebMessage.
    TNotifyEvent OnReady;
    TEditorHtmlEvent OnHtmlChanged;  // both "htmlChanged" and "htmlResponse"
    TEditorCursorStyleEvent OnCursorStyle;
    TEditorHeaderChangedEvent OnHeaderChanged;
    TEditorAreaChangedEvent OnAreaChanged;
    // A message from the page that is not JSON even after lone surrogates were replaced, with
    // a sentence saying why, for the window to show or log. Messages that are JSON but not an
    // object, or of an unknown type, are dropped without a word.
    std::function<void(const std::string& message)> OnBadMessage;

    // True when the last "htmlChanged" came from the user; an "htmlResponse" clears it.
    bool LastHtmlChangeWasUser() const { return FLastHtmlChangeWasUser; }
    // True when the last body HTML came as an answer to "getHtml" ("htmlResponse"), false when
    // the page reported a change on its own ("htmlChanged").
    bool LastHtmlWasResponse() const { return FLastHtmlWasResponse; }

    // A "file:///" address of a local path: made absolute and normalised, with every byte
    // outside the characters a URL path may hold percent-encoded (space, '#', '%', '?',
    // backslash, non-ASCII). A trailing '/' is kept.
    static std::string FilePathToFileUrl(const std::string& path);
    // The JSON text with every "\\uD800".."\\uDFFF" escape that is not half of a proper pair
    // replaced by "\\uFFFD" (the replacement character); other text is left as it is.
    static std::string ReplaceLoneSurrogateEscapes(std::string_view json);
    // The text as a double-quoted script string literal.
    static std::string JsStringLiteral(std::string_view text);

    void NavigateToEditor(const std::string& editorHtmlFile);
    void FocusEditor();

    // Messages to the page.
    void SetHtml(const std::string& html);
    void RequestHtml();
    void RequestHeader();
    void ExecCommand(const std::string& cmd, const std::string& arg = "");
    void SetCssFile(const std::string& cssFilePath);
    void SetFontName(const std::string& fontName);
    void SetFontSizePx(int px);
    void SetTextColor(const std::string& colorHtml);
    void SetTextBackColor(const std::string& colorHtml);
    void SetDefaultFontName(const std::string& fontName);
    void SetDefaultFontSizePx(int px);
    void SetDefaultTextColor(const std::string& colorHtml);
    void SetDefaultLineSpacing(double lineHeight);
    void SetAlign(TTextAlign align);
    void InsertTable(int rows, int cols);
    void SetLineSpacing(double lineHeight);
    void RemoveSelectedImage();
    void ReplaceSelectedImage(const std::string& src);
    void SetHeaderHtml(const std::string& headerHtml);
    void SetHeaderBgColor(const std::string& colorHtml);
    void SetTableBorderStyle(const std::string& borderStyle);
    void SetTableBorderWidth(int px);
    void SetTableBorderColor(const std::string& colorHtml);
    void SetPageBgColor(const std::string& colorHtml);
    // Calls the page's twSetBaseHref directly (no JSON message, no guard).
    void SetBaseHref(const std::string& href);

    // While at least one section is open, commands are sent with origin "program".
    void BeginProgrammatic() { ++FProgrammaticDepth; }
    void EndProgrammatic() {
        if (FProgrammaticDepth > 0) --FProgrammaticDepth;
    }
    int ProgrammaticDepth() const { return FProgrammaticDepth; }

    // Opens a programmatic section for its lifetime, so it closes also when a command throws.
    class TProgrammaticSection {
      public:
        explicit TProgrammaticSection(TEditorBridge& bridge) : FBridge(bridge) {
            FBridge.BeginProgrammatic();
        }
        ~TProgrammaticSection() { FBridge.EndProgrammatic(); }
        TProgrammaticSection(const TProgrammaticSection&) = delete;
        TProgrammaticSection& operator=(const TProgrammaticSection&) = delete;

      private:
        TEditorBridge& FBridge;
    };

    // Sends one JSON object (its compact text) to window.__tw_recv; does nothing when the page
    // has no receiver.
    void PostJson(const std::string& jsonObjectText);
    // One message as the page posted it. Anything but a JSON object of a known type is dropped.
    void HandleWebMessage(const std::string& json);

  private:
    TEditorBrowser& FBrowser;  // not owned
    int FProgrammaticDepth = 0;
    bool FLastHtmlChangeWasUser = false;
    bool FLastHtmlWasResponse = false;
};

}  // namespace tw

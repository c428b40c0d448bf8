#pragma once
// The browser control the editor page runs in: a QWebEngineView that the editor bridge drives.
// Host to page: scripts run in the page's main world. Page to host: a transport injected once at
// document creation defines window.chrome.webview.postMessage(obj) on top of QWebChannel and hands
// the host JSON.stringify(obj). Only the editor page the view was navigated to gets the
// transport, and the view refuses to navigate anywhere else.
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <deque>
#include <string>

#include "editor/uEditorBridge.h"

class QMenu;
class QWebEngineProfile;

namespace tw {

class TEditorWebPage;

class TEditorWebView : public QWebEngineView, public TEditorBrowser {
    Q_OBJECT
  public:
    explicit TEditorWebView(QWidget* parent = nullptr);
    ~TEditorWebView() override;

    // TEditorBrowser
    void Navigate(const std::string& url) override;
    void ExecuteScript(const std::string& script) override;
    void SetWebMessageHandler(TWebMessageHandler handler) override;
    void GiveKeyboardFocus() override;

    QUrl EditorUrl() const { return FEditorUrl; }
    // Whether the main frame may load `url`: the editor page, once for each Navigate. Reloads
    // and every other navigation are refused, as they would drop the topic being edited.
    bool TakeMainFrameNavigation(const QUrl& url);

    // Why the editor cannot run in this process, or an empty text. Chromium refuses to start as
    // root with its sandbox on; the program never switches the sandbox off by itself.
    static QString StartProblem();

    // Points the browser engine at the program's own spelling dictionaries (beside the shipped
    // files), whatever QTWEBENGINE_DICTIONARIES_PATH said before: the engine reads the folder
    // once, so this runs before the first page is made (the view's constructor does it too).
    static void UseOwnSpellCheckDictionaries();
    // Checks spelling with the dictionary of this code ("de-DE"); an empty code switches
    // checking off. Misspelt words are underlined and the context menu offers corrections.
    void SetSpellCheckLanguage(const QString& code);
    QString SpellCheckLanguage() const { return FSpellCheckLanguage; }
    // The caption of the disabled entry shown for a misspelt word without suggestions.
    void SetNoSuggestionsText(const QString& text) { FNoSuggestionsText = text; }

    // Called by the page's transport object for every posted message.
    void ReceiveFromPage(const QString& json);

  signals:
    // Every message the page posts, before the handler sees it (for logs).
    void webMessageReceived(const QString& json);
    // Every script sent to the page (for logs).
    void scriptExecuted(const QString& script);
    void consoleMessage(int level, const QString& message, int line, const QString& source);
    // A navigation away from the editor page was refused.
    void navigationBlocked(const QUrl& url);
    // The message handler raised; the message is the exception's text.
    void handlerFailed(const QString& message);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // The corrections of a misspelt word under the pointer, at the top of the menu.
    void AddSpellingSuggestions(QMenu* menu);
    void DeliverPending();
    void InstallTransport();

    QWebEngineProfile* FProfile;  // owned; must outlive FPage (deleted after it in the destructor)
    TEditorWebPage* FPage;        // owned
    QUrl FEditorUrl;
    bool FNavigationAllowed = false;  // set by Navigate, used up by the load it starts
    TWebMessageHandler FHandler;
    std::deque<QString> FPending;
    bool FDeliveryQueued = false;
    QString FSpellCheckLanguage;
    QString FNoSuggestionsText = QStringLiteral("No spelling suggestions");
};

}  // namespace tw

/*
 * Hosts the editor page in a web view that is allowed exactly one document: Navigate records the
 * editor URL, installs a transport script and loads the page, and TakeMainFrameNavigation lets
 * only that single matching main-frame load through. The transport script, injected at document
 * creation and active only when the page URL matches, builds window.chrome.webview.postMessage on
 * top of Qt WebChannel and queues messages until the host object is reachable. TEditorHostObject
 * passes each message to ReceiveFromPage, which queues it; DeliverPending later emits
 * webMessageReceived and calls the handler from the event loop. Scripts travel the other way
 * through ExecuteScript, and the context menu is cut down to editing actions plus spelling
 * suggestions.
 */
#include "app/editorview/uEditorWebView.h"

#include <unistd.h>

#include <QContextMenuEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMenu>
#include <QMetaMethod>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <exception>
#include <utility>

#include "editor/uSpellCheck.h"
#include "model/uFileUtils.h"

namespace tw {

namespace {

// InstallTransport looks scripts up by this name, so each call replaces the earlier copy instead
// of adding another.
const char kTransportScriptName[] = "tomewise-editor-transport";

bool SameDocument(const QUrl& a, const QUrl& b) {
    const auto options = QUrl::RemoveFragment | QUrl::RemoveQuery | QUrl::NormalizePathSegments;
    return a.adjusted(options) == b.adjusted(options);
}

}  // namespace

// The page-side object behind window.chrome.webview.postMessage.
class TEditorHostObject : public QObject {
    Q_OBJECT
  public:
    // The view is the Qt parent, so this object is deleted with the view.
    explicit TEditorHostObject(TEditorWebView* view) : QObject(view), FView(view) {}
    // Q_INVOKABLE makes post callable from the page through the web channel.
    Q_INVOKABLE void post(const QString& json) { FView->ReceiveFromPage(json); }

  private:
    TEditorWebView* FView;
};

class TEditorWebPage : public QWebEnginePage {
    Q_OBJECT
  public:
    TEditorWebPage(QWebEngineProfile* profile, TEditorWebView* view)
        : QWebEnginePage(profile, view), FView(view) {}

  protected:
    // The main frame shows the editor page and nothing else: links, dropped files, refresh tags
    // and scripts cannot take it (or the transport) anywhere, nor load it afresh.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        Q_UNUSED(type);
        // Sub-frames may load only about: URLs such as about:blank; every main-frame request is
        // decided by the view.
        bool allowed = isMainFrame ? FView->TakeMainFrameNavigation(url)
                                   : url.scheme() == QLatin1String("about");
        if (!allowed) emit FView->navigationBlocked(url);
        return allowed;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override {
        emit FView->consoleMessage(static_cast<int>(level), message, line, source);
    }

    // Returning nullptr refuses every new window, whether opened by window.open or by target
    // links.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

  private:
    TEditorWebView* FView;
};

TEditorWebView::TEditorWebView(QWidget* parent)
    : QWebEngineView(parent), FProfile(nullptr), FPage(nullptr) {
    // Called before the profile exists, so the dictionary path is already in the environment when
    // the engine reads it.
    UseOwnSpellCheckDictionaries();
    FProfile = new QWebEngineProfile(this);
    FProfile->setSpellCheckEnabled(false);  // until the window names a language
    // An off-the-record profile of its own: the editor leaves no cache or storage behind.
    FPage = new TEditorWebPage(FProfile, this);

    QWebEngineSettings* s = FPage->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls,
                    true);  // images, style sheets
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);  // Edit menu cut/copy
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);            // Edit menu paste
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);

    // The channel is a child of the page; the name twHost is the one the transport script reads
    // from channel.objects, and MainWorld puts the channel where page scripts run.
    auto* channel = new QWebChannel(FPage);
    channel->registerObject(QStringLiteral("twHost"), new TEditorHostObject(this));
    FPage->setWebChannel(channel, QWebEngineScript::MainWorld);
    setPage(FPage);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

TEditorWebView::~TEditorWebView() {
    // The handler is dropped first, then the page, while the profile is still alive as a child of
    // the view.
    FHandler = nullptr;
    // The page must go before its profile.
    delete FPage;
    FPage = nullptr;
}

QString TEditorWebView::StartProblem() {
    // A root user is refused only while QTWEBENGINE_DISABLE_SANDBOX is unset or empty; an empty
    // result means the editor can start.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        return QStringLiteral(
            "The editor cannot start: Tomewise is running as root, and the browser engine refuses "
            "to run as root with its sandbox on. Run Tomewise as a normal user, or set the "
            "environment variable QTWEBENGINE_DISABLE_SANDBOX=1 to run it without the sandbox.");
    }
    return QString();
}

void TEditorWebView::UseOwnSpellCheckDictionaries() {
    const std::string folder = SpellCheckDictionaryFolder();
    // The variable is set only when the folder exists; otherwise the engine keeps its own
    // dictionary path.
    if (DirectoryExists(folder))
        qputenv("QTWEBENGINE_DICTIONARIES_PATH", QByteArray(folder.c_str()));
}

void TEditorWebView::SetSpellCheckLanguage(const QString& code) {
    FSpellCheckLanguage = code;
    // An empty code turns checking off and clears the languages; any other code is set first and
    // checking enabled afterwards.
    if (code.isEmpty()) {
        FProfile->setSpellCheckEnabled(false);
        FProfile->setSpellCheckLanguages({});
        return;
    }
    FProfile->setSpellCheckLanguages({code});
    FProfile->setSpellCheckEnabled(true);
}

void TEditorWebView::InstallTransport() {
    QWebEngineScriptCollection& scripts = FPage->scripts();
    // Removing earlier copies keeps repeated Navigate calls from stacking several transports on
    // one page.
    for (const QWebEngineScript& old : scripts.find(QString::fromLatin1(kTransportScriptName)))
        scripts.remove(old);

    QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // Without the resource no transport is installed, so no page messages arrive, although
    // Navigate still loads the page.
    if (!channelJs.open(QIODevice::ReadOnly)) {
        qWarning("Tomewise: qwebchannel.js is missing from the Qt WebChannel resources");
        return;
    }
    const QString expected = QString::fromUtf8(
        QJsonDocument::fromVariant(QVariantList{FEditorUrl.toString(QUrl::FullyEncoded)})
            .toJson(QJsonDocument::Compact));
    // The script stops unless the page URL, without its fragment, equals the expected URL as
    // parsed by the browser and qt.webChannelTransport exists, so no other document gets the
    // bridge.
    QString source =
        QStringLiteral(
            "(function () {\n"
            "var expected = %1[0];\n"
            "try { if (new URL(expected).href !== String(location.href).split('#')[0]) return; }\n"
            "catch (e) { return; }\n"
            "if (typeof qt === 'undefined' || !qt.webChannelTransport) return;\n")
            .arg(expected);
    // qwebchannel.js is inlined inside the same function, so its QWebChannel stays local to the
    // script.
    source += QString::fromUtf8(channelJs.readAll());
    // send ignores anything that is not a string and queues messages until the channel connects,
    // then flushes them in order; postMessage stringifies its argument, and defineProperty without
    // writable or configurable leaves webview fixed on window.chrome.
    source += QStringLiteral(
        "\nvar host = null, queue = [];\n"
        "function send(text) {\n"
        "  if (typeof text !== 'string') return;\n"
        "  if (host) host.post(text); else queue.push(text);\n"
        "}\n"
        "var webview = Object.freeze({ postMessage: function (message) { "
        "send(JSON.stringify(message)); } });\n"
        "var chromeObject = window.chrome || {};\n"
        "Object.defineProperty(chromeObject, 'webview', { value: webview, enumerable: true });\n"
        "window.chrome = chromeObject;\n"
        "new QWebChannel(qt.webChannelTransport, function (channel) {\n"
        "  host = channel.objects.twHost;\n"
        "  var waiting = queue; queue = [];\n"
        "  waiting.forEach(function (text) { host.post(text); });\n"
        "});\n"
        "})();\n");

    QWebEngineScript script;
    script.setName(QString::fromLatin1(kTransportScriptName));
    script.setSourceCode(source);
    // Runs before any page script, in the main frame only.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts.insert(script);
}

void TEditorWebView::Navigate(const std::string& url) {
    // Parsed in strict mode; an invalid URL makes TakeMainFrameNavigation refuse every load,
    // including this one.
    FEditorUrl = QUrl(QString::fromStdString(url), QUrl::StrictMode);
    // Arms exactly one main-frame navigation; TakeMainFrameNavigation spends it.
    FNavigationAllowed = true;
    InstallTransport();
    FPage->load(FEditorUrl);
}

bool TEditorWebView::TakeMainFrameNavigation(const QUrl& url) {
    if (!FNavigationAllowed || !FEditorUrl.isValid() || !SameDocument(url, FEditorUrl))
        return false;
    // Spent on the first match, so a later reload or a link back to the same file is refused.
    FNavigationAllowed = false;
    return true;
}

void TEditorWebView::ExecuteScript(const std::string& script) {
    QString text = QString::fromStdString(script);
    // Emitted before the script runs, so listeners see scripts in the order they were sent.
    emit scriptExecuted(text);
    FPage->runJavaScript(text, QWebEngineScript::MainWorld);
}

void TEditorWebView::SetWebMessageHandler(TWebMessageHandler handler) {
    FHandler = std::move(handler);
}

void TEditorWebView::GiveKeyboardFocus() {
    // Focus is taken only while the view is visible and enabled.
    if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
}

void TEditorWebView::ReceiveFromPage(const QString& json) {
    // Handled from the event loop rather than inside the channel's call, so a handler may wait
    // for further messages in a nested loop.
    FPending.push_back(json);
    // At most one delivery is queued at a time; messages that arrive meanwhile join FPending and
    // go out in the same pass.
    if (FDeliveryQueued) return;
    FDeliveryQueued = true;
    QMetaObject::invokeMethod(this, &TEditorWebView::DeliverPending, Qt::QueuedConnection);
}

void TEditorWebView::DeliverPending() {
    // Cleared first, so a message that arrives while a handler waits in a nested loop queues a
    // fresh delivery, which drains the queue from inside that loop.
    FDeliveryQueued = false;
    // Becomes null when a handler deletes the view, which ends the loop without touching freed
    // members.
    QPointer<TEditorWebView> alive(this);
    while (alive && !FPending.empty()) {
        QString json = std::move(FPending.front());
        FPending.pop_front();
        emit webMessageReceived(json);
        if (!FHandler) continue;
        // A local copy keeps the running handler alive even if it calls SetWebMessageHandler.
        TWebMessageHandler handler = FHandler;
        try {
            handler(json.toStdString());
        } catch (const std::exception& e) {
            if (!alive) return;
            // The exception goes to handlerFailed when something listens, otherwise to the Qt
            // warning log; either way the remaining messages are still delivered.
            if (isSignalConnected(QMetaMethod::fromSignal(&TEditorWebView::handlerFailed))) {
                emit handlerFailed(QString::fromStdString(e.what()));
            } else {
                qWarning("Tomewise editor: %s", e.what());
            }
        }
    }
}

void TEditorWebView::AddSpellingSuggestions(QMenu* menu) {
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    // Suggestions appear only in editable content, over a misspelled word, while a spelling
    // language is set.
    if (!request || FSpellCheckLanguage.isEmpty() || !request->isContentEditable() ||
        request->misspelledWord().isEmpty())
        return;
    // Suggestions are inserted above the first existing action, with a separator between; in an
    // empty menu they are simply appended.
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
    QList<QAction*> added;
    for (const QString& word : request->spellCheckerSuggestions()) {
        auto* action = new QAction(word, menu);
        action->setObjectName(QStringLiteral("actSpellingSuggestion"));
        // The page reports the replaced word like any other edit.
        connect(action, &QAction::triggered, this,
                [this, word] { page()->replaceMisspelledWord(word); });
        added.append(action);
    }
    // When the checker offers nothing, one disabled entry with FNoSuggestionsText shows instead.
    if (added.isEmpty()) {
        auto* none = new QAction(FNoSuggestionsText, menu);
        none->setObjectName(QStringLiteral("actNoSpellingSuggestions"));
        none->setEnabled(false);
        added.append(none);
    }
    menu->insertActions(first, added);
    if (first) menu->insertSeparator(first);
}

void TEditorWebView::contextMenuEvent(QContextMenuEvent* event) {
    // Editing actions only: reloading or leaving the page would drop the topic being edited.
    QMenu* menu = createStandardContextMenu();
    menu->setObjectName(QStringLiteral("mnuEditorContext"));
    const QList<QWebEnginePage::WebAction> keep = {
        QWebEnginePage::Undo,
        QWebEnginePage::Redo,
        QWebEnginePage::Cut,
        QWebEnginePage::Copy,
        QWebEnginePage::Paste,
        QWebEnginePage::PasteAndMatchStyle,
        QWebEnginePage::SelectAll,
        QWebEnginePage::CopyLinkToClipboard,
        QWebEnginePage::CopyImageToClipboard,
        QWebEnginePage::CopyImageUrlToClipboard,
    };
    QList<QAction*> allowed;
    // Menu entries are compared with the page's own action objects; every other non-separator
    // entry is removed.
    for (auto a : keep) allowed.append(FPage->action(a));
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && !allowed.contains(action)) menu->removeAction(action);
    }
    // Drop separators left at the ends or doubled.
    QAction* previous = nullptr;
    // Drops leading and repeated separators: [sep, Undo, sep, sep, Copy, sep] becomes [Undo, sep,
    // Copy, sep], and the trailing one goes below.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() && (previous == nullptr || previous->isSeparator()))
            menu->removeAction(action);
        else
            previous = action;
    }
    if (previous != nullptr && previous->isSeparator()) menu->removeAction(previous);
    AddSpellingSuggestions(menu);
    // A menu left empty is deleted and nothing is shown.
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    // popup returns at once, so the menu frees itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}

}  // namespace tw

#include "uEditorWebView.moc"

/*
 * Runs the editor page in a real web view and bridge and turns their asynchronous traffic into
 * blocking calls for tests. The constructor copies the page into a temporary project folder,
 * records every posted message as raw JSON plus parsed object and every console line, then waits
 * for "ready". WaitFor spins a short nested event loop until a predicate holds, and
 * WaitForMessage, WaitForCursor, Eval, Sync, Load and FocusView are all built on it. Message
 * indices act as marks: a caller takes Mark() before a command and then looks only at messages
 * from that index on, so older replies are never mistaken for new ones.
 */
#include "EditorPageHarness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <QWebEnginePage>

#include "model/uFileUtils.h"

namespace twtest {

TEditorPage::TEditorPage() {
    // The folder name holds a space, '#' and 'ü', so path and URL escaping are exercised on every
    // load.
    projectDir_ = temp_ / "My Project #1 ü";
    tw::EnsureDir(projectDir_ + "/internal/editor");
    tw::CopyFileTo(BinDir() + "/AppFiles/editor/editor.html", EditorFile(), true);

    view_ = std::make_unique<tw::TEditorWebView>();
    view_->resize(900, 700);
    // Each page message is kept; if it does not parse as a JSON object, object stays empty and
    // type() returns an empty string.
    QObject::connect(view_.get(), &tw::TEditorWebView::webMessageReceived,
                     [this](const QString& json) {
                         TPageMessage m;
                         m.json = json;
                         QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
                         if (doc.isObject()) m.object = doc.object();
                         messages_.push_back(m);
                     });
    QObject::connect(
        view_.get(), &tw::TEditorWebView::consoleMessage,
        [this](int, const QString& message, int, const QString&) { console_ << message; });
    // Both signal connections exist before NavigateToEditor, so the "ready" message is recorded.
    bridge_ = std::make_unique<tw::TEditorBridge>(*view_);
    // Fills the public fields tests poll after typing, where no command of their own produces a
    // reply to wait on.
    bridge_->OnHtmlChanged = [this](const std::string& html) {
        ++htmlEvents;
        lastUser = bridge_->LastHtmlChangeWasUser();
        lastHtml = QString::fromStdString(html);
    };
    view_->show();
    bridge_->NavigateToEditor(EditorFile());
    // Scans from index 0 for up to 30 seconds; an empty object means time-out and LoadedOk() stays
    // false.
    loaded_ = !WaitForMessage(QStringLiteral("ready"), 0, 30000).isEmpty();
    // The trailing '/' makes the folder the base, so relative sources such as assets/images/...
    // resolve inside the project.
    if (loaded_) bridge_->SetBaseHref(tw::TEditorBridge::FilePathToFileUrl(projectDir_ + "/"));
}

// The bridge was built on the view, so it is released first.
TEditorPage::~TEditorPage() {
    bridge_.reset();
    view_.reset();
}

std::vector<TPageMessage> TEditorPage::MessagesSince(size_t mark, const QString& type) const {
    std::vector<TPageMessage> out;
    for (size_t i = mark; i < messages_.size(); ++i) {
        // An empty type matches every message.
        if (type.isEmpty() || messages_[i].type() == type) out.push_back(messages_[i]);
    }
    return out;
}

bool TEditorPage::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The predicate is checked before any waiting, so a condition that already holds returns at
    // once.
    while (!done()) {
        qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        // Wakes on the next page message, or after a short slice to re-check other conditions.
        QEventLoop loop;
        QTimer slice;
        slice.setSingleShot(true);
        QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(view_.get(), &tw::TEditorWebView::webMessageReceived, &loop,
                         &QEventLoop::quit);
        // Each slice is at most 20 ms and never longer than the time left; with 5 ms left the loop
        // waits 5 ms, re-checks and then returns false.
        slice.start(static_cast<int>(std::min<qint64>(left, 20)));
        // The loop and timer are created afresh on every pass, so their connections end with them.
        loop.exec();
    }
    return true;
}

QJsonObject TEditorPage::WaitForMessage(const QString& type, size_t mark, int timeoutMs) {
    QJsonObject found;
    WaitFor(
        [&] {
            // Each poll rescans from the mark and takes the first message of that type.
            for (size_t i = mark; i < messages_.size(); ++i) {
                if (messages_[i].type() == type) {
                    found = messages_[i].object;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

QJsonObject TEditorPage::WaitForCursor(size_t mark,
                                       const std::function<bool(const QJsonObject&)>& wanted,
                                       int timeoutMs) {
    QJsonObject last;
    WaitFor(
        [&] {
            // Every cursorStyle report is kept as the latest, so a time-out returns the last one
            // seen rather than an empty object.
            for (size_t i = mark; i < messages_.size(); ++i) {
                if (messages_[i].type() != QLatin1String("cursorStyle")) continue;
                last = messages_[i].object;
                if (wanted(last)) return true;
            }
            return false;
        },
        timeoutMs);
    return last;
}

void TEditorPage::FocusView() {
    view_->activateWindow();
    QApplication::setActiveWindow(view_.get());
    view_->setFocus(Qt::MouseFocusReason);
    if (view_->focusProxy() != nullptr) view_->focusProxy()->setFocus(Qt::MouseFocusReason);
    // Waits up to 5 seconds for the document to report focus; a time-out is ignored here.
    WaitFor([&] { return Eval(QStringLiteral("document.hasFocus()")).toBool(); }, 5000);
}

QString TEditorPage::Sync() {
    // The mark is taken before the request, so an earlier htmlResponse cannot answer it; on
    // time-out the result is an empty string.
    size_t mark = Mark();
    bridge_->RequestHtml();
    return WaitForMessage(QStringLiteral("htmlResponse"), mark)
        .value(QStringLiteral("html"))
        .toString();
}

QVariant TEditorPage::Eval(const QString& script, int timeoutMs) {
    bool done = false;
    QVariant result;
    // The engine answers asynchronously; the callback sets done, and on time-out an invalid
    // QVariant is returned.
    view_->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    WaitFor([&] { return done; }, timeoutMs);
    return result;
}

QString TEditorPage::BodyHtml() {
    // Reads the DOM directly rather than going through the bridge.
    return Eval(QStringLiteral("document.getElementById('twBody').innerHTML")).toString();
}

QString TEditorPage::HeaderHtml() {
    return Eval(QStringLiteral("document.getElementById('twHeader').innerHTML")).toString();
}

namespace {

// A script that selects inside the element `selector` matches, with `body` as the range set-up.
QString SelectionScript(const QString& selector, const QString& body) {
    // Wrapping the selector in a JSON array and reading element [0] in the script turns it into a
    // correctly quoted JavaScript string, whatever quotes or backslashes it holds.
    QString quoted =
        QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact));
    // Focuses the nearest editable ancestor, finds the first text node under the element, lets
    // `body` shape the range and makes it the only selection.
    return QStringLiteral(
               "(function () {"
               "var el = document.querySelector(%1[0]);"
               "el.closest('[contenteditable=true]').focus();"
               "var t = document.createTreeWalker(el, NodeFilter.SHOW_TEXT).nextNode();"
               "var r = document.createRange();"
               "%2"
               "getSelection().removeAllRanges(); getSelection().addRange(r);"
               "})()")
        .arg(quoted, body);
}

}  // namespace

void TEditorPage::Caret(const QString& selector, int offset) {
    Eval(SelectionScript(
        selector,
        QStringLiteral("if (t) r.setStart(t, %1); else r.setStart(el, 0); r.collapse(true);")
            .arg(offset)));
}

void TEditorPage::SelectText(const QString& selector, int from, int to) {
    Eval(SelectionScript(selector,
                         QStringLiteral("r.setStart(t, %1); r.setEnd(t, %2);").arg(from).arg(to)));
}

void TEditorPage::SelectContents(const QString& selector) {
    Eval(SelectionScript(selector, QStringLiteral("r.selectNodeContents(el);")));
}

void TEditorPage::SelectNode(const QString& selector) {
    Eval(SelectionScript(selector, QStringLiteral("r.selectNode(el);")));
}

void TEditorPage::Load(const QString& html) {
    // Returns once an htmlChanged newer than the mark arrives; a time-out is not reported.
    size_t mark = Mark();
    bridge_->SetHtml(html.toStdString());
    WaitForMessage(QStringLiteral("htmlChanged"), mark);
}

}  // namespace twtest

#pragma once
// The editor page loaded in the real browser engine, driven through the real bridge, with every
// message it posts recorded.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/editorview/uEditorWebView.h"
#include "editor/uEditorBridge.h"

namespace twtest {

struct TPageMessage {
    QString json;
    QJsonObject object;  // empty when the message is not a JSON object
    QString type() const { return object.value(QStringLiteral("type")).toString(); }
};

class TEditorPage {
  public:
    // Copies the shipped editor page into a fresh project folder (named with a space, '#' and a
    // non-ASCII letter, as real ones can be) and loads it; LoadedOk() says whether "ready" came.
    TEditorPage();
    ~TEditorPage();

    bool LoadedOk() const { return loaded_; }
    const std::string& ProjectDir() const { return projectDir_; }
    std::string EditorFile() const { return projectDir_ + "/internal/editor/editor.html"; }

    tw::TEditorWebView& View() { return *view_; }
    tw::TEditorBridge& Bridge() { return *bridge_; }

    // Messages the page posted, in order; Mark() is the index the next one will get.
    const std::vector<TPageMessage>& Messages() const { return messages_; }
    size_t Mark() const { return messages_.size(); }
    std::vector<TPageMessage> MessagesSince(size_t mark, const QString& type = QString()) const;
    const QStringList& Console() const { return console_; }

    // Waits (a bounded event loop) until the predicate holds; false on time-out.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);
    // The first message of that type at or after `mark`; an empty object on time-out.
    QJsonObject WaitForMessage(const QString& type, size_t mark, int timeoutMs = 10000);
    // Asks the page for its body through the bridge and returns the answer; every message the
    // page posted for earlier commands has arrived by then.
    QString Sync();

    // Runs a script in the page and returns its value.
    QVariant Eval(const QString& script, int timeoutMs = 10000);
    QString BodyHtml();
    QString HeaderHtml();

    // Places the caret in the first text of the element `selector` matches, `offset` characters in.
    void Caret(const QString& selector, int offset = 0);
    // Selects characters [from, to) of the element's first text.
    void SelectText(const QString& selector, int from, int to);
    // Selects the whole content of the element, or the element itself.
    void SelectContents(const QString& selector);
    void SelectNode(const QString& selector);
    // Waits for a caret report (at or after `mark`) that satisfies the predicate; returns the last
    // report seen (which fails the predicate on time-out).
    QJsonObject WaitForCursor(size_t mark, const std::function<bool(const QJsonObject&)>& wanted,
                              int timeoutMs = 10000);
    // Gives the view keyboard focus as a click would, so key events reach the page.
    void FocusView();
    // Loads a topic the way the main window does and waits until the page has taken it.
    void Load(const QString& html);

    // The bridge's last html event and its user flag.
    int htmlEvents = 0;
    bool lastUser = false;
    QString lastHtml;

  private:
    TempDir temp_;
    std::string projectDir_;
    std::unique_ptr<tw::TEditorWebView> view_;
    std::unique_ptr<tw::TEditorBridge> bridge_;
    std::vector<TPageMessage> messages_;
    QStringList console_;
    bool loaded_ = false;
};

}  // namespace twtest

#pragma once
// What the window tests need: scripted answers to the window's questions, a recorder of opened
// addresses, a scripted editor page (answers at once, late or never), and a fixture with the
// per-user folders and a copy of the sample project in a temporary folder.
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/mainwindow/uAppServices.h"
#include "app/mainwindow/uMain.h"
#include "editor/uEditorBridge.h"

class QWebEnginePage;

namespace twtest {

class TScriptedPrompts : public tw::TPrompts {
  public:
    std::deque<tw::TAnswer> yesNoCancel;
    std::deque<bool> yesNo;
    std::deque<QString> texts;  // a null QString answers Cancel
    std::deque<QString> openFiles;
    std::deque<QString> saveFiles;
    std::vector<QString> questions;  // every question asked, in order
    std::vector<QString> errors;
    std::vector<QString> infos;

    tw::TAnswer AskYesNoCancel(const QString& title, const QString& text) override;
    bool AskYesNo(const QString& title, const QString& text) override;
    std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                   const QString& initial) override;
    QString ChooseOpenFile(const QString& caption, const QString& filter) override;
    QString ChooseSaveFile(const QString& caption, const QString& filter,
                           const QString& proposed) override;
    void ShowError(const QString& text) override;
    void ShowInfo(const QString& title, const QString& text) override;
};

class TRecordingDesktop : public tw::TDesktop {
  public:
    std::vector<QUrl> opened;
    bool OpenUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

// The editor page, scripted: it keeps a body and a header and answers like the real page.
class TFakePage : public tw::TEditorBrowser {
  public:
    enum class TAnswerMode { AtOnce, Late, Never };
    TAnswerMode answers = TAnswerMode::AtOnce;
    int lateMs = 900;
    std::string body;
    std::string header;
    std::vector<nlohmann::json> received;  // every message the host sent
    int navigations = 0;
    bool focused = false;

    void Navigate(const std::string& url) override;
    void ExecuteScript(const std::string& script) override;
    void SetWebMessageHandler(TWebMessageHandler handler) override {
        FHandler = std::move(handler);
    }
    void GiveKeyboardFocus() override { focused = true; }

    // The user types: the page reports the new body as a user change.
    void UserTypes(const std::string& html);
    // Posts a message to the host now (synchronously), as the page would.
    void Post(const nlohmann::json& message);
    // Posts later, from the event loop.
    void PostLater(const nlohmann::json& message, int delayMs = 0);
    int Count(const std::string& type) const;
    // The caret moved: a "cursorStyle" report, now, of a plain left-aligned paragraph with the
    // given fields replaced.
    void CaretAt(const nlohmann::json& fields = nlohmann::json::object());
    // The messages the host sent of one type ("exec" messages by their "cmd").
    std::vector<nlohmann::json> Sent(const std::string& typeOrCmd) const;

  private:
    TWebMessageHandler FHandler;
};

// Per-user folders and a project in a temporary folder; the environment is restored after.
class TWindowFixture {
  public:
    TWindowFixture();
    ~TWindowFixture();

    TempDir temp;
    TScriptedPrompts prompts;
    TRecordingDesktop desktop;
    TFakePage page;

    // A copy of the sample project; returns its pointer file.
    std::string CopySample(const std::string& name = "Garden Guide");
    // A window on `arguments`, with the fake page, ready (the page said "ready").
    std::unique_ptr<tw::TfrmMain> Open(const QStringList& arguments);
    tw::TfrmMain::TServices Services();

    std::string RecoveryFolder() const { return temp / "recovery"; }
    // The window's clock; empty: the real one. Tests of the caret reports' time windows set it.
    tw::TClock clock;
};

// Runs the event loop until `done` or the time-out; true when done.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);
// A shown, active window on the project with the real editor page in Qt WebEngine, ready.
// `services` starts from the fixture's; the browser is replaced by the real page.
std::unique_ptr<tw::TfrmMain> OpenWithRealPage(TWindowFixture& f, const std::string& pointer,
                                               tw::TfrmMain::TServices services,
                                               QSize size = QSize(1200, 760));
// The widget that takes key events for the real editor page, focused.
QWidget* EditorKeyTarget(tw::TfrmMain& window);
// The result of a script in a loaded page (waits up to 10 s for it).
QVariant RunScript(QWebEnginePage& page, const QString& script);
// The id of the first topic with this title ("" when none).
std::string IdOfTitle(tw::TfrmMain& window, const std::string& title);
// topics.json with each id replaced by its order of first appearance (ids are random).
std::string TreeShape(const std::string& topicsJson);

}  // namespace twtest

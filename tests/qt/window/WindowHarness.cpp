/*
 * Test doubles and helpers for the main-window tests. TScriptedPrompts answers each question from
 * the front of a queue and records every question asked. TFakePage reads the JSON message inside
 * each bridge script and records it. It keeps the body and header as its state and replies through
 * the event loop, in the way the chosen answer mode sets. TWindowFixture points the XDG variables
 * at folders under its temporary folder for its lifetime and builds services wired to these
 * doubles. Open and OpenWithRealPage spin the event loop through WaitFor until the editor is ready
 * and no longer busy.
 */
#include "WindowHarness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

namespace twtest {

namespace fs = std::filesystem;

// ------------------------------------------------------------------ prompts

tw::TAnswer TScriptedPrompts::AskYesNoCancel(const QString&, const QString& text) {
    questions.push_back(text);
    // An empty queue answers Cancel, so a test that scripts no answer gets the non-committal
    // choice.
    if (yesNoCancel.empty()) return tw::TAnswer::Cancel;
    tw::TAnswer answer = yesNoCancel.front();
    yesNoCancel.pop_front();
    return answer;
}

bool TScriptedPrompts::AskYesNo(const QString&, const QString& text) {
    questions.push_back(text);
    if (yesNo.empty()) return false;
    bool answer = yesNo.front();
    yesNo.pop_front();
    return answer;
}

std::optional<QString> TScriptedPrompts::AskText(const QString&, const QString& prompt,
                                                 const QString&) {
    questions.push_back(prompt);
    if (texts.empty()) return std::nullopt;
    QString answer = texts.front();
    texts.pop_front();
    // A null QString pushed into texts stands for Cancel; an empty but non-null string is still
    // returned as an answer.
    if (answer.isNull()) return std::nullopt;
    return answer;
}

QString TScriptedPrompts::ChooseOpenFile(const QString& caption, const QString&) {
    questions.push_back(caption);
    // An empty queue returns a null QString, as a cancelled dialog would.
    if (openFiles.empty()) return {};
    QString file = openFiles.front();
    openFiles.pop_front();
    return file;
}

QString TScriptedPrompts::ChooseSaveFile(const QString& caption, const QString&, const QString&) {
    questions.push_back(caption);
    if (saveFiles.empty()) return {};
    QString file = saveFiles.front();
    saveFiles.pop_front();
    return file;
}

void TScriptedPrompts::ShowError(const QString& text) {
    errors.push_back(text);
}

void TScriptedPrompts::ShowInfo(const QString&, const QString& text) {
    infos.push_back(text);
}

// ------------------------------------------------------------------ the scripted page

namespace {

// The text of the single JS string literal in a bridge script.
std::optional<std::string> ScriptLiteral(const std::string& script) {
    // Only the first call marker is looked at; a script without one yields nullopt.
    size_t open = script.find("__tw_recv(\"");
    if (open == std::string::npos) return std::nullopt;
    std::string out;
    // open + 11 skips the eleven characters of the marker and its opening quote, so i starts on
    // the first character of the literal.
    for (size_t i = open + 11; i < script.size(); ++i) {
        char c = script[i];
        if (c == '"') return out;
        if (c == '\\' && i + 1 < script.size()) {
            char e = script[++i];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += c;
        }
    }
    // The script ended before a closing quote.
    return std::nullopt;
}

}  // namespace

void TFakePage::Navigate(const std::string&) {
    ++navigations;
    // The "ready" message is queued rather than posted now, so the host sees it only once the
    // event loop runs.
    PostLater({{"type", "ready"}});
}

void TFakePage::ExecuteScript(const std::string& script) {
    auto literal = ScriptLiteral(script);
    if (!literal) return;
    // nlohmann::json::parse throws on text that is not JSON, so a malformed literal ends the test
    // with an exception.
    nlohmann::json message = nlohmann::json::parse(*literal);
    received.push_back(message);
    std::string type = message.value("type", "");
    if (type == "setHtml") {
        body = message.value("html", "");
        // The echo carries user false, marking it as a program change and not a user edit.
        PostLater({{"type", "htmlChanged"}, {"html", body}, {"user", false}});
    } else if (type == "getHtml") {
        nlohmann::json answer = {{"type", "htmlResponse"}, {"html", body}};
        // In Never mode nothing is posted, and the host's request stays unanswered.
        if (answers == TAnswerMode::AtOnce)
            PostLater(answer);
        else if (answers == TAnswerMode::Late)
            PostLater(answer, lateMs);
    } else if (type == "getHeader") {
        nlohmann::json answer = {
            {"type", "headerChanged"}, {"headerHtml", header}, {"headerBg", "#FAFAFA"}};
        if (answers == TAnswerMode::AtOnce)
            PostLater(answer);
        else if (answers == TAnswerMode::Late)
            PostLater(answer, lateMs);
    } else if (type == "exec" && message.value("cmd", "") == "setHeaderHtml") {
        // Only the setHeaderHtml command changes state; other exec commands are just recorded.
        header = message.value("arg", "");
        PostLater({{"type", "headerChanged"}, {"headerHtml", header}, {"headerBg", "#FAFAFA"}});
    }
}

void TFakePage::UserTypes(const std::string& html) {
    body = html;
    // user true marks this change as typed by the user.
    PostLater({{"type", "htmlChanged"}, {"html", body}, {"user", true}});
}

void TFakePage::Post(const nlohmann::json& message) {
    // Before a handler is set, messages are dropped.
    if (FHandler) FHandler(message.dump());
}

void TFakePage::PostLater(const nlohmann::json& message, int delayMs) {
    // The lambda keeps its own copy of the message but captures this, so the page must outlive
    // pending timers; a delay of 0 still waits for the next pass of the event loop.
    QTimer::singleShot(delayMs, [this, message] { Post(message); });
}

// Matches on "type" alone, so every exec message counts as "exec" whatever its cmd.
int TFakePage::Count(const std::string& type) const {
    int n = 0;
    for (const auto& m : received)
        if (m.value("type", "") == type) ++n;
    return n;
}

void TFakePage::CaretAt(const nlohmann::json& fields) {
    nlohmann::json report = {
        {"type", "cursorStyle"},  {"area", "body"},  {"fontName", "Arial"}, {"fontSizePx", 14},
        {"textColor", "#000000"}, {"align", "left"}, {"listType", ""},      {"blockTag", "p"},
        {"lineHeight", "1.5"},    {"bold", false},   {"italic", false},     {"underline", false}};
    // Given fields overwrite the defaults key by key or add new keys; {"bold": true} yields the
    // plain report with bold set.
    for (const auto& [key, value] : fields.items()) report[key] = value;
    Post(report);
}

std::vector<nlohmann::json> TFakePage::Sent(const std::string& typeOrCmd) const {
    std::vector<nlohmann::json> out;
    // Sent("insertHTML") returns exec messages whose cmd is insertHTML, and Sent("setHtml")
    // returns messages of that type.
    for (const auto& m : received)
        if (m.value("type", "") == typeOrCmd ||
            (m.value("type", "") == "exec" && m.value("cmd", "") == typeOrCmd))
            out.push_back(m);
    return out;
}

// ------------------------------------------------------------------ fixture

namespace {
const char* const kXdgVariables[] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"};
}

TWindowFixture::TWindowFixture() {
    // Each variable gets its own folder, such as temp/user-XDG_CONFIG_HOME, replacing any value
    // already set.
    for (const char* name : kXdgVariables) {
        std::string dir = temp / (std::string("user-") + name);
        fs::create_directories(dir);
        setenv(name, dir.c_str(), 1);
    }
}

TWindowFixture::~TWindowFixture() {
    for (const char* name : kXdgVariables) unsetenv(name);
}

std::string TWindowFixture::CopySample(const std::string& name) {
    std::string source = SourceDir() + "/examples";
    // fs::copy_file with no options fails when the target exists, so copying twice under one name
    // throws.
    fs::copy(source + "/Garden Guide", temp / name, fs::copy_options::recursive);
    fs::copy_file(source + "/Garden Guide.twp", temp / (name + ".twp"));
    // For the default name this is temp/"Garden Guide.twp", beside the copied folder.
    return temp / (name + ".twp");
}

tw::TfrmMain::TServices TWindowFixture::Services() {
    tw::TfrmMain::TServices services;
    services.prompts = &prompts;
    services.desktop = &desktop;
    services.browser = &page;
    services.recoveryFolder = RecoveryFolder();
    services.recoveryDelayMs = 50;
    // Left unset, the services keep their default clock.
    if (clock) services.clock = clock;
    return services;
}

std::unique_ptr<tw::TfrmMain> TWindowFixture::Open(const QStringList& arguments) {
    auto window = std::make_unique<tw::TfrmMain>(Services(), arguments);
    // WaitFor's default five-second limit applies here.
    WaitFor([&] { return window->EditorReady() && !window->IsBusy(); });
    // Delivers events queued in the same pass as the readiness report.
    QCoreApplication::processEvents();
    return window;
}

std::unique_ptr<tw::TfrmMain> OpenWithRealPage(TWindowFixture&, const std::string& pointer,
                                               tw::TfrmMain::TServices services, QSize size) {
    services.browser = nullptr;  // the real editor page
    auto window =
        std::make_unique<tw::TfrmMain>(services, QStringList{QString::fromStdString(pointer)});
    window->resize(size);
    window->show();
    window->activateWindow();
    // Makes the window active, so synthesized key events reach it.
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(WaitFor([&] { return window->EditorReady() && !window->IsBusy(); }, 60000));
    // The predicate is never true, so this simply runs the event loop for the full 300 ms.
    WaitFor([] { return false; }, 300);  // lets the first caret report arrive
    return window;
}

QWidget* EditorKeyTarget(tw::TfrmMain& window) {
    QWidget* view = window.EditorWidget();
    // The web view passes keys to its focus proxy when it has one, so both get focus and the proxy
    // is returned.
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    view->setFocus(Qt::MouseFocusReason);
    target->setFocus(Qt::MouseFocusReason);
    WaitFor([] { return false; }, 150);
    return target;
}

QVariant RunScript(QWebEnginePage& page, const QString& script) {
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    // The callback runs from the event loop; if it does not come within ten seconds, an invalid
    // QVariant is returned.
    WaitFor([&] { return done; }, 10000);
    return result;
}

std::string IdOfTitle(tw::TfrmMain& window, const std::string& title) {
    // The first match in the order Topics() yields its entries.
    for (const auto& [id, topic] : window.Project().Topics())
        if (topic->Title() == title) return id;
    return {};
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // done is polled between passes of about 5 ms each; it is checked before the clock, so it
        // returns true at once when already done.
        if (clock.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

std::string TreeShape(const std::string& topicsJson) {
    // An id is 32 uppercase hexadecimal digits.
    static const std::regex id("[0-9A-F]{32}");
    std::map<std::string, int> order;
    std::string out;
    auto begin = std::sregex_iterator(topicsJson.begin(), topicsJson.end(), id);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        out.append(topicsJson, last, it->position() - last);
        // emplace keeps the number given on first sight, so ids X, Y, X become #0, #1, #0.
        auto [entry, added] = order.emplace(it->str(), static_cast<int>(order.size()));
        out += "#" + std::to_string(entry->second);
        last = it->position() + it->length();
    }
    // Appends the text after the last id, or the whole input when no id matched.
    return out + topicsJson.substr(last);
}

}  // namespace twtest

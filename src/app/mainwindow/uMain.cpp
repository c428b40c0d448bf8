/*
 * Builds the main window, connects the editor bridge's events and picks the project to show at
 * start. It also holds the window-wide machinery: status text, title and command states, and a
 * busy guard that lets one command run at a time. A nested wait loop lets commands await the
 * editor's answers. RunCommand counts itself in FBusy through TBusyScope, and a close asked for
 * while busy is put off until the last scope ends, which queues close() again. WaitUntil keeps the
 * enclosing loop so WakeWait always ends the innermost wait.
 */
#include "app/mainwindow/uMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <exception>

#include "app/editorview/uEditorWebView.h"
#include "app/mainwindow/uProjectPaths.h"
#include "app/mainwindow/uPublishCommands.h"
#include "app/mainwindow/uTopicTree.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uFileUtils.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

const char kHomepageUrl[] = "https://tomewise.org/";
const char kSupportUrl[] = "https://tomewise.org/support/";
// The version shown by About.
const char kVersion[] = "2.4";

}  // namespace

// Only the scope that brings FBusy back to zero acts on a deferred close. The close is queued so
// it runs after the command has unwound; closeEvent then sees FBusy at zero and asks about saving.
TBusyScope::~TBusyScope() {
    if (--FWindow.FBusy == 0 && FWindow.FCloseAfterBusy) {
        FWindow.FCloseAfterBusy = false;
        QMetaObject::invokeMethod(
            &FWindow, [w = &FWindow] { w->close(); }, Qt::QueuedConnection);
    }
}

TfrmMain::TfrmMain(TServices services, const QStringList& arguments)
    : FServices(std::move(services)),
      FRecovery(std::make_unique<TRecoveryStore>(FServices.recoveryFolder)),
      FProject(std::make_unique<TDocProject>()),
      FSettings(std::make_unique<TProjectSettings>()) {
    setObjectName(QStringLiteral("frmMain"));
    setAccessibleName(QStringLiteral("Tomewise"));
    BuildLayout();
    // InstallReusePublishLanguage wires commands into the menus, so it must run after they are
    // built.
    BuildMenus();
    AddWritingMenuItems();
    InstallReusePublishLanguage();
    // %1 is used twice, so the shown text and the link target are the same address.
    lbHomepageURL->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(kHomepageUrl));

    // Single-shot: each start gives at most one recovery write.
    FRecoveryTimer = new QTimer(this);
    FRecoveryTimer->setSingleShot(true);
    connect(FRecoveryTimer, &QTimer::timeout, this, [this] { WriteRecoveryCopyNow(); });

    // The bridge is made before any project opens, so opening can already move the page's base
    // address; its events only start once the page is loaded below.
    TEditorBrowser* browser = FServices.browser;
    // Without an injected browser, the window's own view FEdge is used, so it must exist by this
    // point.
    if (!browser) browser = FEdge;
    FBridge = std::make_unique<TEditorBridge>(*browser);
    // Page events go through Guarded rather than RunCommand, because they may arrive inside a
    // command's wait, where the busy guard would refuse them.
    FBridge->OnReady = [this] { Guarded([this] { BridgeReady(); }); };
    FBridge->OnHtmlChanged = [this](const std::string& html) {
        // Capturing by reference works because Guarded runs the handler before returning.
        Guarded([&] { BridgeHtmlChanged(html); });
    };
    FBridge->OnHeaderChanged = [this](const std::string& html, const std::string& bg) {
        Guarded([&] { BridgeHeaderChanged(html, bg); });
    };
    FBridge->OnCursorStyle = [this](const TEditorCursorStyle& style) {
        Guarded([&] { BridgeCursorStyle(style); });
    };
    FBridge->OnAreaChanged = [this](const std::string& area) {
        Guarded([&] { BridgeAreaChanged(area); });
    };

    // The project to show: the one named on the command line, else the last one, else a
    // welcome project. A project that cannot be opened is reported once and the next choice
    // is taken, so a damaged last project never keeps the program from starting.
    bool opened = false;
    if (!arguments.isEmpty()) {
        std::string path = NormalizePath(arguments.front().toStdString());
        // A command-line path that is missing or has an invalid project file name is passed over
        // silently, and the last project is tried instead.
        if (FileExists(path) && IsValidProjectFileName(path))
            RunCommand([&] { opened = OpenProjectFile(path); });
    }
    if (!opened) {
        std::string last;
        // Any failure to read the last-project record counts as having no last project.
        try {
            last = NormalizePath(ReadTextFileIfExists(LastProjectFilePath()));
        } catch (...) {
            last.clear();
        }
        if (!last.empty() && FileExists(last) && IsValidProjectFileName(last))
            RunCommand([&] { opened = OpenProjectFile(last); });
    }
    // RunCommand reports an open that failed and returns false, and opened stays false, so the
    // welcome project follows.
    if (!opened) RunCommand([this] { CreateWelcomeProject(); });
    // Settings are loaded for whichever project ended up open.
    RunCommand([this] { LoadProjectSettings(); });
    ArrangeToolbar();

    // Only the page shipped with the program gets the bridge, never a copy inside a project.
    std::string editorPage = JoinPath(ShippedDataDir(), "AppFiles/editor/editor.html");
    // An injected browser is navigated without the WebEngine checks. The real view is navigated
    // only when WebEngine can start and the page exists; otherwise the reason goes to the status
    // bar and the bridge never reports ready.
    if (!FServices.browser) {
        QString problem = TEditorWebView::StartProblem();
        if (!problem.isEmpty()) {
            ShowStatus(problem);
        } else if (!FileExists(editorPage)) {
            ShowStatus(Tr("The editor page is missing: ") + Q(editorPage));
        } else {
            connect(FEdge, &TEditorWebView::handlerFailed, this,
                    [this](const QString& message) { FServices.prompts->ShowError(message); });
            connect(FEdge, &QWebEngineView::renderProcessTerminated, this,
                    [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                        // A normal renderer end is ignored; any other end marks the editor not
                        // ready.
                        if (status != QWebEnginePage::NormalTerminationStatus) EditorCrashed();
                    });
            FBridge->NavigateToEditor(editorPage);
        }
    } else {
        FBridge->NavigateToEditor(editorPage);
    }

    // The tree is built and its first node selected inside one command, so errors are shown in a
    // message box.
    RunCommand([this] {
        RebuildTopicTree();
        SelectFirstNode();
    });
    UpdateWindowTitle();
    if (opened)
        QTimer::singleShot(0, this, [this] { RunCommand([this] { OfferRecoveryCopy(); }); });
}

TfrmMain::~TfrmMain() {
    // The bridge goes first: it drives the browser control, which Qt deletes with the window.
    FBridge.reset();
}

// ---------------------------------------------------------------------- status and title

void TfrmMain::ShowStatus(const QString& text) {
    FStatusLabel->setText(text);
}

QString TfrmMain::StatusText() const {
    return FStatusLabel->text();
}

void TfrmMain::MarkProjectModified() {
    FProjectDirty = true;
    UpdateWindowTitle();
    ScheduleRecoveryCopy();
}

// For example, a modified project titled Guide with file g.x shows the app name followed by "* -
// Guide [g.x]"; with no file name the bracketed part is dropped.
void TfrmMain::UpdateWindowTitle() {
    QString app = QStringLiteral("Tomewise");
    QString dirty = FProjectDirty ? QStringLiteral("*") : QString();
    QString title = Q(FProject->Title());
    if (FProjectFileName.empty())
        setWindowTitle(QStringLiteral("%1%2 - %3").arg(app, dirty, title));
    else
        setWindowTitle(
            QStringLiteral("%1%2 - %3 [%4]").arg(app, dirty, title, Q(FProjectFileName)));
    // Command states are refreshed with the title because both follow the dirty flag.
    UpdateCommandStates();
}

void TfrmMain::UpdateCommandStates() {
    // btnSave is null until the toolbar has been built.
    if (btnSave) btnSave->setEnabled(FProjectDirty);
    if (QAction* save = Action(QStringLiteral("actSave"))) save->setEnabled(FProjectDirty);
    // Open Output Folder needs a project folder on disk.
    bool hasRoot = !FProject->RootPath().empty();
    if (QAction* out = Action(QStringLiteral("actOpenOutputFolder"))) out->setEnabled(hasRoot);
}

// Returns null for any name never registered in FActions, so callers test the result.
QAction* TfrmMain::Action(const QString& objectName) const {
    auto it = FActions.find(objectName);
    return it == FActions.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------- commands

bool TfrmMain::RunCommand(const std::function<void()>& command) {
    // The command is refused without running; the caller gets false.
    if (FBusy > 0) {
        ShowStatus(Tr("Please wait: another command is still running."));
        return false;
    }
    // The scope is entered only after the check and ends on return or exception, so FBusy always
    // drops back.
    TBusyScope busy(*this);
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        // Exception messages are read as UTF-8.
        FServices.prompts->ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        FServices.prompts->ShowError(Tr("An unexpected error occurred."));
    }
    return false;
}

void TfrmMain::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        FServices.prompts->ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        FServices.prompts->ShowError(Tr("An unexpected error occurred."));
    }
}

// Returns at once when done() already holds. Otherwise it ends when done() holds, the injected
// clock passes the limit, or the real timer quits the loop, whichever comes first. A timeout is
// not reported; the caller checks its own condition afterwards.
void TfrmMain::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The enclosing wait's loop is saved, so a nested wait hands the wake-ups back when it ends.
    QEventLoop* outer = FActiveWait;
    FActiveWait = &loop;
    uint64_t start = FServices.clock();
    timer.start(timeoutMs);
    // Bridge messages still arrive while waiting; the user's input waits until the answer is in.
    while (!done() && FServices.clock() - start < static_cast<uint64_t>(timeoutMs) &&
           timer.isActive())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    FActiveWait = outer;
}

void TfrmMain::WakeWait() {
    // Does nothing when no wait is active; otherwise only the innermost loop returns to its check.
    if (FActiveWait) FActiveWait->quit();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (IsPublishing()) {
        // The worker reads the project folder: end it (the last output stays) and close after.
        FCloseAfterPublish = true;
        CancelPublish();
        event->ignore();
        return;
    }
    if (FBusy > 0) {
        // Closing now would free the bridge under a running wait: close when it is done.
        FCloseAfterBusy = true;
        event->ignore();
        return;
    }
    // The save question runs as a command, so an error while saving keeps mayClose false and the
    // window open.
    bool mayClose = false;
    RunCommand([&] { mayClose = ConfirmSaveChanges(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    // Stopping the timer keeps a recovery copy from being written after the close is accepted.
    FRecoveryTimer->stop();
    event->accept();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ArrangeToolbar();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // The toolbar's own width decides the wrapping (the window's is known before the panel's).
    if (watched == pnlToolbar && event->type() == QEvent::Resize) ArrangeToolbar();
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::Exit1Click() {
    close();
}

// ---------------------------------------------------------------------- help

QString TfrmMain::UserManualPath() {
    // <prefix>/share/tomewise/manual when installed; the build publishes it beside the programs.
    return Q(JoinPath(ShippedDataDir(), "manual/index.html"));
}

void TfrmMain::UserManual1Click() {
    QString path = UserManualPath();
    // Checking first gives a distinct message for a missing manual, separate from the system
    // failing to open it.
    if (!QFileInfo::exists(path)) {
        FServices.prompts->ShowError(Tr("The Tomewise user manual could not be found:") +
                                     QStringLiteral("\n\n") + path);
        return;
    }
    if (!FServices.desktop->OpenUrl(QUrl::fromLocalFile(path)))
        FServices.prompts->ShowError(Tr("The system could not open the Tomewise user manual.") +
                                     QStringLiteral("\n\n") + path);
}

void TfrmMain::ContactUs1Click() {
    FServices.desktop->OpenUrl(QUrl(QString(kSupportUrl)));
}

void TfrmMain::VisitWebsite1Click() {
    FServices.desktop->OpenUrl(QUrl(QString(kHomepageUrl)));
}

void TfrmMain::About1Click() {
    // The labels are translated; the version and website values are inserted as they are.
    FServices.prompts->ShowInfo(Tr("About..."), QStringLiteral("Tomewise\n%1%2\n\n%3%4")
                                                    .arg(Tr("Version: "), QString(kVersion),
                                                         Tr("Website: "), QString(kHomepageUrl)));
}

}  // namespace tw

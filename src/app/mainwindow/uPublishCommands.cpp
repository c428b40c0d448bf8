// The publish commands: bring the project files up to date with the editor (on this thread,
// since that talks to the editor page), take a snapshot of what the export reads, run the
// export on a worker thread with its progress in the status bar, and report what came out.
#include "app/mainwindow/uPublishCommands.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "app/mainwindow/uMain.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "publish/uChmCompiler.h"
#include "publish/uPublishJob.h"

namespace tw {

namespace {

// The compiler questions, asked with the window's message boxes and file dialog.
class TWindowChmPrompts : public TChmUserPrompts {
  public:
    // Routes the CHM compiler's questions through TPrompts; every box is titled with FTitle, which
    // the window fills with its own title.
    TWindowChmPrompts(TPrompts& prompts, QString title)
        : FPrompts(prompts), FTitle(std::move(title)) {}
    void Inform(const std::string& message) override { FPrompts.ShowInfo(FTitle, Q(message)); }
    // Warnings use the same information box as Inform.
    void Warn(const std::string& message) override { FPrompts.ShowInfo(FTitle, Q(message)); }
    bool AskYesNo(const std::string& message) override {
        return FPrompts.AskYesNo(FTitle, Q(message));
    }
    std::string ChooseFile(const TCompilerFileRequest& request) override {
        // Each filter becomes "label (patterns)" and the list is joined with ";;". For example,
        // {"Programs", "*.exe"} gives "Programs (*.exe)".
        QStringList filters;
        for (const auto& [label, patterns] : request.filters)
            filters << Q(label) + QStringLiteral(" (") + Q(patterns) + QStringLiteral(")");
        return FPrompts.ChooseOpenFile(Q(request.title), filters.join(QStringLiteral(";;")))
            .toStdString();
    }

  private:
    TPrompts& FPrompts;
    QString FTitle;
};

const char* FormatCaption(TPublishFormat format) {
    switch (format) {
        case TPublishFormat::WebHelp:
            return "WebHelp";
        case TPublishFormat::Chm:
            return "CHM";
        case TPublishFormat::Pdf:
            return "PDF";
    }
    // Reached only for a value outside the three named formats, which then gets an empty caption.
    return "";
}

// A small badge naming the format, for desktops whose icon theme has no fitting icon.
QIcon FormatBadge(const QString& format) {
    QIcon icon;
    // Drawn at 16, 24 and 32 pixels so the icon has its own image at each of these sizes.
    for (int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = format == QLatin1String("PDF")   ? QColor(0xB0, 0x30, 0x30)
                              : format == QLatin1String("CHM") ? QColor(0x2E, 0x5E, 0xA8)
                                                               : QColor(0x2E, 0x7D, 0x32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The rounded bar covers the middle 70% of the height, starting 15% down.
        painter.drawRoundedRect(QRectF(0.5, size * 0.15, size - 1.0, size * 0.7), 3, 3);
        QFont font = painter.font();
        font.setBold(true);
        // The text size is 9/24 of the icon size with a floor of 6: 16 px gives 6, 24 gives 9 and
        // 32 gives 12.
        font.setPixelSize(std::max(6, size * 9 / 24));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter,
                         format == QLatin1String("WebHelp") ? QStringLiteral("WEB") : format);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

// ---------------------------------------------------------------------- the runner

TPublishRunner::~TPublishRunner() {
    // The worker lambda captures this, so a running job is cancelled and joined before the
    // runner's members are destroyed.
    if (FWorker.joinable()) {
        FContext->cancel.Cancel();
        FWorker.join();
    }
}

void TPublishRunner::Start(TPublishSnapshot snapshot, TDone done) {
    // The snapshot, context and callback are stored before the thread starts, because the thread
    // reads FSnapshot and FContext through this.
    FSnapshot = std::move(snapshot);
    FContext = std::make_unique<TPublishJobContext>();
    FDone = std::move(done);
    FRunning = true;
    FWorker = std::thread([this] {
        // The state is set by whichever handler runs. Both cancel types are caught ahead of
        // std::exception.
        TPublishOutcome outcome;
        try {
            outcome.mainFile = RunPublishJob(FSnapshot, *FContext);
            outcome.state = TPublishOutcome::TState::Done;
        } catch (const TPublishCancelled&) {
            outcome.state = TPublishOutcome::TState::Cancelled;
        } catch (const TChmExportCancelled& e) {
            outcome.state = TPublishOutcome::TState::Cancelled;
            // Only a cancel raised by the CHM step sets chmCancelled, which PublishEnded turns
            // into its own status line.
            outcome.chmCancelled = true;
        } catch (const std::exception& e) {
            outcome.state = TPublishOutcome::TState::Failed;
            outcome.error = e.what();
        }
        // Notes are collected after every handled outcome, so a failed or cancelled run still
        // reports them.
        outcome.notes = FContext->Notes();
        // Back to the window's thread; dropped if the runner is gone by then.
        QMetaObject::invokeMethod(
            this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
    });
}

void TPublishRunner::Cancel() {
    // Does nothing before the first Start, when no context exists. Otherwise it only requests
    // cancellation, which the job sees through its context.
    if (FContext) FContext->cancel.Cancel();
}

void TPublishRunner::Finish(TPublishOutcome outcome) {
    // The worker posts this call as its last step, so the join waits at most for the thread to
    // return.
    if (FWorker.joinable()) FWorker.join();
    // FDone is moved out so the callback runs once. FRunning stays true until the callback
    // returns, so IsPublishing is still true inside PublishEnded.
    TDone done = std::move(FDone);
    if (done) done(outcome);
    FRunning = false;
}

QString PublishPhaseText(TPublishFormat format, TPublishPhase phase) {
    switch (phase) {
        case TPublishPhase::Preparing:
            return Tr("Preparing");
        case TPublishPhase::Pages:
            // The Pages phase is named by format: PDF builds one manual, while the others write
            // pages.
            return format == TPublishFormat::Pdf ? Tr("Building the manual") : Tr("Writing pages");
        case TPublishPhase::Contents:
            return Tr("Writing contents and search");
        case TPublishPhase::Compiler:
            return Tr("Compiling the help file");
        case TPublishPhase::Printer:
            return Tr("Printing the PDF");
        case TPublishPhase::Finishing:
            return Tr("Finishing");
    }
    return {};
}

// ---------------------------------------------------------------------- the window's side

void TfrmMain::InstallReusePublishLanguage() {
    // Reusable content: the tool button and the Tools menu item.
    ReusableContentHook = [this] { btnVariablesConditionsSnippetsClick(); };
    // A missing button or action is skipped; the hook is installed either way.
    if (auto* reuse = findChild<QToolButton*>(QStringLiteral("btnVariablesConditionsSnippets")))
        reuse->setEnabled(true);
    if (QAction* action = Action(QStringLiteral("actReusableContent"))) {
        connect(action, &QAction::triggered, this,
                [this] { RunCommand([this] { btnVariablesConditionsSnippetsClick(); }); });
        action->setEnabled(true);
    }

    // Publishing: the menu items call the hook; three tool buttons beside Save do the same.
    PublishHook = [this](const QString& format) {
        // Dispatches on the same captions that FormatCaption returns and the tool buttons pass;
        // any other text does nothing.
        if (format == QLatin1String("WebHelp"))
            btnExportWebClick();
        else if (format == QLatin1String("CHM"))
            btnExportChmClick();
        else if (format == QLatin1String("PDF"))
            btnExportPdfClick();
    };
    for (const char* name : {"actPublishWebHelp", "actPublishChm", "actPublishPdf"})
        if (QAction* action = Action(QString::fromLatin1(name))) action->setEnabled(true);
    if (btnSave) {
        // Searches the layouts under btnSave's parent for the horizontal one holding btnSave and
        // inserts the three buttons right after it in order. With btnSave at index 2 they land at
        // 3, 4 and 5. Only the first matching layout is used.
        for (auto* row : btnSave->parentWidget()->findChildren<QHBoxLayout*>()) {
            int at = row->indexOf(btnSave);
            if (at < 0) continue;
            const std::tuple<const char*, const char*, const char*, QString> buttons[] = {
                {"btnExportWeb", "text-html", "Publish WebHelp", QStringLiteral("WebHelp")},
                {"btnExportCHM", "help-contents", "Publish CHM", QStringLiteral("CHM")},
                {"btnExportPDF", "x-office-document", "Publish PDF", QStringLiteral("PDF")}};
            for (const auto& [name, icon, hint, format] : buttons) {
                QToolButton* button = MakeToolButton(name, icon, hint, nullptr);
                // When the icon theme has no icon of that name, the drawn badge replaces it and
                // the button shows only the icon.
                if (button->icon().isNull()) {
                    button->setIcon(FormatBadge(format));
                    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
                }
                // format is copied into the lambda through an init-capture, since a structured
                // binding cannot be captured directly before C++20.
                connect(button, &QToolButton::clicked, this, [this, format = format] {
                    // The buttons take the same RunCommand and PublishHook path as the menu items.
                    RunCommand([this, format] { PublishHook(format); });
                });
                row->insertWidget(++at, button);
            }
            break;
        }
    }

    // The progress of a running publish, at the right of the status bar.
    FPublishPanel = new QWidget(this);
    FPublishPanel->setObjectName(QStringLiteral("pnlPublishProgress"));
    auto* layout = new QHBoxLayout(FPublishPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    FPublishPhase = new QLabel(FPublishPanel);
    FPublishPhase->setObjectName(QStringLiteral("lblPublishPhase"));
    FPublishPhase->setAccessibleName(Tr("Publishing"));
    FPublishBar = new QProgressBar(FPublishPanel);
    FPublishBar->setObjectName(QStringLiteral("pbPublish"));
    FPublishBar->setAccessibleName(Tr("Publishing progress"));
    FPublishBar->setMaximumWidth(220);
    auto* cancel = new QPushButton(Tr("Cancel"), FPublishPanel);
    cancel->setObjectName(QStringLiteral("btnCancelPublish"));
    cancel->setAccessibleName(Tr("Cancel publishing"));
    connect(cancel, &QPushButton::clicked, this, [this] { CancelPublish(); });
    layout->addWidget(FPublishPhase);
    layout->addWidget(FPublishBar);
    layout->addWidget(cancel);
    // Permanent widgets sit at the right of the status bar and are not covered by status messages.
    // The panel stays hidden until a publish starts.
    statusBar()->addPermanentWidget(FPublishPanel);
    FPublishPanel->hide();
    FPublishTimer = new QTimer(this);
    // The progress is read every 100 ms on the window's thread while a publish runs.
    FPublishTimer->setInterval(100);
    connect(FPublishTimer, &QTimer::timeout, this, [this] { UpdatePublishProgress(); });

    InstallLinkCheck();
    BuildLanguageMenu();
}

bool TfrmMain::IsPublishing() const {
    // False until the first publish creates the runner.
    return FPublisher && FPublisher->Running();
}

void TfrmMain::CancelPublish() {
    if (!IsPublishing()) return;
    FPublisher->Cancel();
    // UpdatePublishProgress stops refreshing once cancellation is requested, so this text stays
    // until the job ends.
    FPublishPhase->setText(Tr("Cancelling..."));
}

bool TfrmMain::RefuseWhilePublishing() {
    // True means the command was refused; each export command then returns at once.
    if (!IsPublishing()) return false;
    ShowStatus(Tr("Please wait: publishing is still running (or cancel it)."));
    return true;
}

void TfrmMain::btnExportWebClick() {
    if (RefuseWhilePublishing()) return;
    // The site shows what the editor shows; the project's saved state stays as it was.
    SaveBeforePublish();
    // The link check runs after saving, on what will be published; a false result stops here.
    if (!LinksAllowPublishing()) return;
    StartPublish(TPublishFormat::WebHelp);
}

void TfrmMain::btnExportChmClick() {
    if (RefuseWhilePublishing()) return;
    // CHM and PDF need the project saved; a false result from the save stops the command.
    if (!btnSaveClick()) return;
    if (!LinksAllowPublishing()) return;
    // The prompts object lives only for this call, so the compiler is resolved here on the
    // window's thread before the worker starts.
    TWindowChmPrompts prompts(*FServices.prompts, windowTitle());
    if (!ResolveChmCompiler(prompts)) {
        ShowStatus(QStringLiteral("CHM export cancelled"));
        return;
    }
    StartPublish(TPublishFormat::Chm);
}

void TfrmMain::btnExportPdfClick() {
    if (RefuseWhilePublishing()) return;
    if (!btnSaveClick()) return;
    if (!LinksAllowPublishing()) return;
    StartPublish(TPublishFormat::Pdf);
}

void TfrmMain::StartPublish(TPublishFormat format) {
    // The snapshot is taken on the window's thread and moved into the runner; the worker gets only
    // the snapshot and its context.
    TPublishSnapshot snapshot = TakePublishSnapshot(format, *FProject, *FSettings);
    snapshot.childTimeoutMs = PublishChildTimeoutMs;
    // One runner is created once and reused for later publishes.
    if (!FPublisher) FPublisher = std::make_unique<TPublishRunner>();
    FPublisher->Start(std::move(snapshot),
                      [this](const TPublishOutcome& outcome) { PublishEnded(outcome); });
    ShowStatus(Tr("Publishing ") + QString::fromLatin1(FormatCaption(format)) +
               QStringLiteral("..."));
    // A range of 0 to 0 shows a busy bar until the Pages phase reports a total.
    FPublishBar->setRange(0, 0);
    FPublishPhase->setText(PublishPhaseText(format, TPublishPhase::Preparing));
    FPublishPanel->show();
    FPublishTimer->start();
}

void TfrmMain::UpdatePublishProgress() {
    if (!IsPublishing() || FPublisher->CancelRequested()) return;
    const TPublishProgress* progress = FPublisher->Progress();
    if (!progress) return;
    // Phase, total and done are loaded one at a time, so done is clamped to total below.
    const auto phase = static_cast<TPublishPhase>(progress->phase.load());
    const size_t total = progress->total.load();
    const size_t done = progress->done.load();
    FPublishPhase->setText(PublishPhaseText(FPublisher->Format(), phase));
    if (phase == TPublishPhase::Pages && total > 0) {
        // The range is capped at 1 << 30 to fit an int. With a total of 40 and 12 done, the bar
        // shows 12 of 40.
        FPublishBar->setRange(0, static_cast<int>(std::min<size_t>(total, 1 << 30)));
        FPublishBar->setValue(static_cast<int>(std::min(done, total)));
    } else {
        FPublishBar->setRange(0, 0);  // a step without steps of its own: a busy bar
    }
}

void TfrmMain::PublishEnded(const TPublishOutcome& outcome) {
    FPublishTimer->stop();
    FPublishPanel->hide();
    // The runner is still alive here, because Finish calls this callback before returning.
    const TPublishFormat format = FPublisher->Format();
    const QString caption = QString::fromLatin1(FormatCaption(format));
    using TState = TPublishOutcome::TState;
    switch (outcome.state) {
        case TState::Done:
            ShowStatus(caption + QStringLiteral(" exported: ") + Q(outcome.mainFile));
            break;
        case TState::Cancelled:
            // A cancelled CHM step shows the same text as declining to locate the compiler.
            ShowStatus(outcome.chmCancelled
                           ? QStringLiteral("CHM export cancelled")
                           : caption +
                                 Tr(" publishing cancelled; the previous output is unchanged."));
            break;
        case TState::Failed:
            ShowStatus(caption + Tr(" export failed"));
            FServices.prompts->ShowError(caption + QStringLiteral(" export failed: ") +
                                         Q(outcome.error));
            break;
    }
    // Notes are shown for every outcome, after the status line and any error box.
    if (!outcome.notes.empty()) {
        QStringList lines;
        for (const std::string& note : outcome.notes) lines << Q(note);
        FServices.prompts->ShowInfo(Tr("Publishing notes"), lines.join(QLatin1Char('\n')));
    }
    // Opening is a courtesy: a desktop without a program for the file says nothing.
    if (outcome.state == TState::Done)
        FServices.desktop->OpenUrl(QUrl::fromLocalFile(Q(outcome.mainFile)));
    if (FCloseAfterPublish) {
        FCloseAfterPublish = false;
        // The close is posted rather than called, so it runs after this callback and the runner's
        // Finish have returned.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

}  // namespace tw

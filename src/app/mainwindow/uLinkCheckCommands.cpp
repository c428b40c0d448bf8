// Check Links (Tools menu): the stored topic files are checked on a worker thread while the
// window keeps painting, and the issues are listed in a dialog; double-clicking one selects
// its topic in the tree.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "app/mainwindow/uMain.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uErrors.h"
#include "publish/uLinkChecker.h"
#include "publish/uPublishJob.h"

namespace tw {

namespace {

// The problem without the reference it names, and the reference (the text after ": ").
std::pair<QString, QString> SplitIssue(const std::string& issue) {
    // Splits at the first ": ". For example, "Missing file: img/a.png" gives {"Missing file",
    // "img/a.png"}. Text without that separator becomes the whole problem, with an empty
    // reference.
    QString text = Q(issue);
    int colon = text.indexOf(QStringLiteral(": "));
    if (colon < 0) return {text, QString()};
    return {text.left(colon), text.mid(colon + 2)};
}

}  // namespace

// Finds the top-level menu that holds actReusableContent. When that action is not registered or no
// menu holds it, neither action is added, so Action() returns null for both and
// LinksAllowPublishing lets publishing go on unchecked.
void TfrmMain::InstallLinkCheck() {
    QAction* settings = Action(QStringLiteral("actReusableContent"));
    QMenu* tools = nullptr;
    // Every top-level menu is tested; if several held the action, the last one wins.
    for (QAction* top : menuBar()->actions())
        if (top->menu() && settings && top->menu()->actions().contains(settings))
            tools = top->menu();
    if (!tools) return;
    auto* action = new QAction(Tr("Check Links..."), this);
    action->setObjectName(QStringLiteral("actCheckLinks"));
    action->setStatusTip(action->text());
    // Right after the reusable content item.
    const auto items = tools->actions();
    const auto at = items.indexOf(settings);
    // When the reusable content item is last, nullptr makes insertAction append at the end.
    tools->insertAction(at + 1 < items.size() ? items[at + 1] : nullptr, action);
    // Going through RunCommand means the check is refused while another command runs, and its
    // errors, such as the TError from a failed check, appear in a message box.
    connect(action, &QAction::triggered, this,
            [this] { RunCommand([this] { CheckLinks1Click(); }); });
    // Registering the action lets Action() and the translation pass find it by name.
    FActions[action->objectName()] = action;

    // Per user, beside the language choice.
    auto* before = new QAction(Tr("Check links before publishing"), this);
    before->setObjectName(QStringLiteral("actCheckLinksBeforePublishing"));
    before->setCheckable(true);
    // The option is kept in the same INI file as the language choice. A missing key reads as
    // false, so the option starts off.
    QSettings stored(QString::fromStdString(LanguageSettingsPath()), QSettings::IniFormat);
    before->setChecked(stored.value(QStringLiteral("Publishing/CheckLinksFirst"), false).toBool());
    // The list is read again after the first insert so that the option lands directly below Check
    // Links.
    const auto after = tools->actions();
    const auto next = after.indexOf(action) + 1;
    tools->insertAction(next < after.size() ? after[next] : nullptr, before);
    // Each toggle writes at once through a fresh QSettings. The lambda captures nothing, so it
    // does not depend on the window.
    connect(before, &QAction::toggled, this, [](bool on) {
        QSettings settings(QString::fromStdString(LanguageSettingsPath()), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Publishing/CheckLinksFirst"), on);
    });
    FActions[before->objectName()] = before;
}

std::vector<TLinkIssue> TfrmMain::RunLinkCheck() {
    // The check reads the files on disk: a copy of the topic table keeps it away from edits.
    std::shared_ptr<TDocProject> project = CopyProjectForPublish(*FProject);
    // Window and worker share this through a shared_ptr, so it lives until both are done. done is
    // atomic because the wait loop polls it while the worker sets it. issues and error are read
    // only after join.
    struct TResult {
        std::atomic<bool> done{false};
        std::vector<TLinkIssue> issues;
        std::string error;
    };
    auto result = std::make_shared<TResult>();
    ShowStatus(Tr("Checking links..."));
    // The QPointer lets the posted wake-up skip a window that is gone. The call is queued to the
    // application object's thread, where WakeWait quits the nested loop.
    std::thread worker([project, result, self = QPointer<TfrmMain>(this)] {
        try {
            result->issues = CheckLinks(*project);
        } catch (const std::exception& e) {
            result->error = e.what();
        }
        // done is set before the wake-up is posted, so the predicate already reads true when the
        // loop wakes.
        result->done.store(true);
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) self->WakeWait();
            },
            Qt::QueuedConnection);
    });
    // Input waits, as for the editor's answers.
    WaitUntil([&] { return result->done.load(); }, 24 * 3600 * 1000);
    worker.join();
    // A failure on the worker is raised again here on the window's thread, for the caller's error
    // handling.
    if (!result->error.empty()) throw TError(result->error);
    return std::move(result->issues);
}

bool TfrmMain::LinksAllowPublishing() {
    QAction* option = Action(QStringLiteral("actCheckLinksBeforePublishing"));
    if (!option || !option->isChecked()) return true;
    const std::vector<TLinkIssue> issues = RunLinkCheck();
    if (issues.empty()) return true;
    QStringList lines;
    // At most ten issues are listed, followed by "..." for more. For example, 13 issues give 10
    // lines plus "..." under a count of 13.
    for (size_t i = 0; i < issues.size() && i < 10; ++i) lines << Q(FormatLinkIssue(issues[i]));
    if (issues.size() > 10) lines << QStringLiteral("...");
    // Yes publishes despite the problems. No leaves the count in the status bar and stops
    // publishing.
    if (FServices.prompts->AskYesNo(
            Tr("Check Links"), Tr("Broken links were found: ") + QString::number(issues.size()) +
                                   QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')) +
                                   QStringLiteral("\n\n") + Tr("Publish anyway?")))
        return true;
    ShowStatus(Tr("Check links: problems found: ") + QString::number(issues.size()));
    return false;
}

void TfrmMain::CheckLinks1Click() {
    // With no project folder on disk there are no stored files to check, so the command does
    // nothing.
    if (!FProject || FProject->RootPath().empty()) return;
    const std::vector<TLinkIssue> issues = RunLinkCheck();
    if (issues.empty()) {
        ShowStatus(Tr("Check links: no problems found."));
        FServices.prompts->ShowInfo(Tr("Check Links"), Tr("No broken links were found."));
        return;
    }
    ShowStatus(Tr("Check links: problems found: ") + QString::number(issues.size()));

    // The dialog lives on the stack until exec returns, which covers every activation that the
    // lambda below handles through its reference to the dialog.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgLinkCheck"));
    dialog.setWindowTitle(Tr("Check Links"));
    dialog.setAccessibleName(dialog.windowTitle());
    dialog.resize(820, 420);
    auto* layout = new QVBoxLayout(&dialog);
    auto* hint = new QLabel(Tr("Double-click a problem to select its topic."), &dialog);
    layout->addWidget(hint);
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("lvLinkIssues"));
    list->setAccessibleName(Tr("Link problems"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({Tr("Topic"), Tr("Problem"), Tr("Reference")});
    for (const TLinkIssue& issue : issues) {
        // The issue text becomes the Problem and Reference columns.
        auto [problem, reference] = SplitIssue(issue.Issue);
        auto* item = new QTreeWidgetItem(list, {Q(issue.TopicTitle), problem, reference});
        // The topic id rides in column 0's user role; the activation handler reads it back.
        item->setData(0, Qt::UserRole, Q(issue.TopicID));
        // The tooltip shows a reference too long for its column in full.
        item->setToolTip(2, reference);
    }
    list->header()->resizeSection(0, 220);
    list->header()->resizeSection(1, 260);
    layout->addWidget(list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // itemActivated fires on double-click or Enter. When the topic no longer exists in the
    // project, the dialog stays open and nothing is selected.
    connect(list, &QTreeWidget::itemActivated, &dialog, [this, &dialog](QTreeWidgetItem* item) {
        const std::string id = item->data(0, Qt::UserRole).toString().toStdString();
        if (FProject->HasTopic(id)) {
            SelectTopicNode(id);
            dialog.accept();
        }
    });
    // Making the first problem current lets Enter activate it right away.
    if (!issues.empty()) list->setCurrentItem(list->topLevelItem(0));
    // The hook sees the filled dialog before it runs modally.
    if (LinkCheckDialogOpened) LinkCheckDialogOpened(dialog);
    dialog.exec();
}

}  // namespace tw

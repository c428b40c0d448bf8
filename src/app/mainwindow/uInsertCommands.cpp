// The insert commands of the toolbar: a web link, a link to another topic, an image copied into
// the project, a table, and the menu of table row and column operations.
#include <QMenu>
#include <QToolButton>

#include "app/mainwindow/uDlgPickTopic.h"
#include "app/mainwindow/uInsertRules.h"
#include "app/mainwindow/uMain.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "import/uAssetTarget.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"

namespace tw {

namespace {

// One table menu entry: the tag ties the action to its command, name becomes the action's object
// name, caption is translated for display and command is sent to the page.
struct TTableMenuItem {
    int tag;
    const char* name;
    const char* caption;
    const char* command;
};

// Tags 1 to 4 are unique; TableDropdownMenuItemClick finds the command by tag.
const TTableMenuItem kTableMenu[] = {
    {1, "actInsertTableRow", "Insert Row", "insertTableRowAfter"},
    {2, "actRemoveTableRow", "Remove Row", "removeTableRow"},
    {3, "actInsertTableColumn", "Insert Column", "insertTableColumnAfter"},
    {4, "actRemoveTableColumn", "Remove Column", "removeTableColumn"},
};

}  // namespace

void TfrmMain::btnLinkClick() {
    std::optional<QString> answer =
        FServices.prompts->AskText(Tr("Insert Link"), Tr("URL:"), QStringLiteral("https://"));
    // Cancelling the prompt inserts nothing.
    if (!answer) return;
    std::string address = answer->trimmed().toStdString();
    // An address that IsSafeLinkAddress refuses, such as "javascript:x", raises TError naming it
    // and nothing is sent.
    if (!IsSafeLinkAddress(address))
        throw TError(Translate("This kind of address cannot be linked: ") + address);
    FBridge->ExecCommand("link", address);
}

void TfrmMain::btnTopicLinkClick() {
    // A PickTopic callback, when set, replaces the dialog.
    std::optional<std::string> id =
        PickTopic ? PickTopic(*FProject) : TfrmPickTopic::Execute(this, *FProject);
    // Cancel and an empty id both end here without a link.
    if (!id || id->empty()) return;
    const TTopic& topic = FProject->GetTopic(*id);
    FBridge->ExecCommand("topicLink", TopicLinkJson(*id, topic.Title()));
}

namespace {

// Copies the chosen picture into the project's image folder under a free name; the address
// topics use for it (percent-encoded), or nothing when the author cancelled.
std::optional<std::string> CopyChosenImage(TPrompts& prompts, const std::string& root) {
    QString chosen = prompts.ChooseOpenFile(
        Tr("Add Image..."),
        Tr("Images") + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
    if (chosen.isEmpty()) return std::nullopt;
    // MakeImageAssetTarget gives the destination path and the address topics use; when it is not
    // ok, the error names the chosen file and nothing is copied.
    TAssetTarget target = MakeImageAssetTarget(root, chosen.toStdString());
    if (!target.ok) throw TError(Translate("The image cannot be added: ") + chosen.toStdString());
    CopyFileTo(chosen.toStdString(), target.destination, false);
    return target.reference;
}

}  // namespace

void TfrmMain::btnImageClick() {
    if (!FEditorReady) return;
    auto address = CopyChosenImage(*FServices.prompts, RootOrThrow());
    if (!address) return;
    FBridge->ExecCommand("image", *address);
    FocusEditorLater();
}

void TfrmMain::btnReplaceImageClick() {
    if (!FEditorReady) return;
    auto address = CopyChosenImage(*FServices.prompts, RootOrThrow());
    if (!address) return;
    // Same copy as btnImageClick; only the page command differs.
    FBridge->ReplaceSelectedImage(*address);
    FocusEditorLater();
}

void TfrmMain::btnInsertTableClick() {
    if (!FEditorReady) return;
    std::optional<QString> answer =
        FServices.prompts->AskText(Tr("Insert Table"), Tr("Rows,Cols"), QStringLiteral("2,2"));
    // An answer without a comma is dropped silently, as is one ParseTableSize marks None.
    if (!answer || !answer->contains(QLatin1Char(','))) return;
    TTableSize size = ParseTableSize(answer->toStdString());
    if (size.kind == TTableSize::TKind::TooLarge) {
        FServices.prompts->ShowError(
            Tr("A table can have at most %1 rows and %1 columns.").arg(kMaxTableCells));
    } else if (size.kind == TTableSize::TKind::Ok) {
        FBridge->InsertTable(size.rows, size.cols);
    }
    // Focus returns to the editor after the error as well as after an insert.
    FocusEditorLater();
}

void TfrmMain::btnTableDropdownMenuClick() {
    // The menu is created once and reused, and its actions are rebuilt on every click.
    if (!TableDropdownMenu) {
        TableDropdownMenu = new QMenu(this);
        TableDropdownMenu->setObjectName(QStringLiteral("TableDropdownMenu"));
    }
    // clear removes the previous click's actions so entries do not pile up.
    TableDropdownMenu->clear();
    for (const auto& item : kTableMenu) {
        QAction* action = TableDropdownMenu->addAction(Tr(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        // Copied so the lambda captures a plain int instead of the loop reference.
        int tag = item.tag;
        connect(action, &QAction::triggered, this,
                [this, tag] { RunCommand([this, tag] { TableDropdownMenuItemClick(tag); }); });
    }
    // Shown after the click's command ends, so its own commands are not refused as busy.
    QPoint below = btnTableDropdownMenu->mapToGlobal(QPoint(0, btnTableDropdownMenu->height()));
    // The queued call runs only once the current command has returned.
    QMetaObject::invokeMethod(
        this, [this, below] { TableDropdownMenu->popup(below); }, Qt::QueuedConnection);
}

void TfrmMain::TableDropdownMenuItemClick(int tag) {
    if (!FEditorReady) return;
    // An unknown tag matches nothing, and the method returns without a command.
    for (const auto& item : kTableMenu) {
        if (item.tag != tag) continue;
        FBridge->ExecCommand(item.command);
        FocusEditorLater();
        return;
    }
}

}  // namespace tw

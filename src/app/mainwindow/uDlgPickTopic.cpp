/*
 * Builds a modal dialog listing the project's topic tree, reading titles and children from the
 * TDocProject it holds by reference, so the project must outlive the dialog. Each tree item keeps
 * its topic id in Qt::UserRole; OK or a double click reads the current item's id and accepts, or
 * rejects when there is none, and Execute turns the outcome into an optional id.
 */
#include "app/mainwindow/uDlgPickTopic.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uDocModel.h"

namespace tw {

namespace {

// Deeper than any real tree; keeps a damaged children list from recursing without end.
constexpr int kMaxDepth = 256;

}  // namespace

TfrmPickTopic::TfrmPickTopic(QWidget* owner, const TDocProject& project)
    : QDialog(owner), FProject(project) {
    setObjectName(QStringLiteral("frmPickTopic"));
    setWindowTitle(Tr("Select Topic"));
    resize(414, 411);
    auto* layout = new QVBoxLayout(this);
    tvPick = new QTreeWidget(this);
    tvPick->setObjectName(QStringLiteral("tvPick"));
    tvPick->setAccessibleName(Tr("Topics"));
    tvPick->setHeaderHidden(true);
    tvPick->setIndentation(19);
    layout->addWidget(tvPick, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    QPushButton* cancel = buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tvPick, &QTreeWidget::itemDoubleClicked, this, [this] { btnOKClick(); });
    FillTree();
}

void TfrmPickTopic::FillTree() {
    // Updates stay off while the items are added, so the tree repaints once at the end.
    tvPick->setUpdatesEnabled(false);
    tvPick->clear();
    for (const std::string& id : FProject.RootTopicIDs()) AddSubtree(nullptr, id, 0);
    tvPick->expandAll();
    // The first root is made current so OK works without a click; an empty project leaves no
    // current item, and OK then cancels.
    if (tvPick->topLevelItemCount() > 0) {
        tvPick->setCurrentItem(tvPick->topLevelItem(0));
        tvPick->scrollToItem(tvPick->topLevelItem(0));
    }
    tvPick->setUpdatesEnabled(true);
}

void TfrmPickTopic::AddSubtree(QTreeWidgetItem* parent, const std::string& topicId, int depth) {
    const TTopic* topic = FProject.FindTopic(topicId);
    // An id the project does not know is skipped together with all its children.
    if (!topic || depth > kMaxDepth) return;
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvPick);
    node->setText(0, QString::fromStdString(topic->Title()));
    // The id travels with the item; btnOKClick reads it back from this role.
    node->setData(0, Qt::UserRole, QString::fromStdString(topicId));
    for (const std::string& child : topic->Children()) AddSubtree(node, child, depth + 1);
}

void TfrmPickTopic::btnOKClick() {
    QTreeWidgetItem* node = tvPick->currentItem();
    FSelectedID = node ? node->data(0, Qt::UserRole).toString().toStdString() : std::string();
    if (FSelectedID.empty())
        reject();
    else
        accept();
}

std::optional<std::string> TfrmPickTopic::Execute(QWidget* owner, const TDocProject& project) {
    TfrmPickTopic picker(owner, project);
    // An accepted dialog with an empty id still counts as cancelled.
    if (picker.exec() != QDialog::Accepted || picker.SelectedID().empty()) return std::nullopt;
    return picker.SelectedID();
}

}  // namespace tw

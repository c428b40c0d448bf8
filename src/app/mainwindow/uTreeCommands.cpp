// The topic tree: built from the project, and the commands that change its structure. Every
// structural change goes through the project model, is written to the tree files at once and
// is followed by a rebuild of the tree.
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "app/mainwindow/uMain.h"
#include "app/mainwindow/uTopicTree.h"
#include "app/uQtText.h"
#include "i18n/translation.h"
#include "model/uStorage.h"

namespace tw {

namespace {

// Every id of a subtree (the topic first).
std::vector<std::string> SubtreeIds(const TDocProject& project, const std::string& id) {
    std::vector<std::string> ids;
    std::vector<std::string> stack{id};
    while (!stack.empty()) {
        std::string next = stack.back();
        stack.pop_back();
        const TTopic* topic = project.FindTopic(next);
        if (!topic || std::find(ids.begin(), ids.end(), next) != ids.end()) continue;
        ids.push_back(next);
        for (const std::string& child : topic->Children()) stack.push_back(child);
    }
    return ids;
}

}  // namespace

void TfrmMain::RebuildTopicTree() {
    // Filling the tree must not run the selection handler (it would load topics and write
    // their files while the tree is half built).
    QSignalBlocker block(tvToc);
    tvToc->setUpdatesEnabled(false);
    tvToc->clear();
    for (const std::string& id : FProject->RootTopicIDs())
        if (FProject->HasTopic(id)) AddTopicNode(nullptr, id);
    // A small tree opens fully; a large one shows its first level and opens on demand.
    if (FProject->Topics().size() <= 500)
        tvToc->expandAll();
    else
        for (int i = 0; i < tvToc->topLevelItemCount(); ++i)
            tvToc->topLevelItem(i)->setExpanded(true);
    tvToc->setUpdatesEnabled(true);
}

void TfrmMain::AddTopicNode(QTreeWidgetItem* parent, const std::string& topicId) {
    // An explicit stack: a deep tree read from disk cannot overflow the call stack, and a
    // topic listed twice (a damaged file) gets one node.
    std::vector<std::pair<QTreeWidgetItem*, std::string>> stack{{parent, topicId}};
    std::vector<std::string> seen;
    while (!stack.empty()) {
        auto [under, id] = stack.back();
        stack.pop_back();
        const TTopic* topic = FProject->FindTopic(id);
        if (!topic || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        auto* node = under ? new QTreeWidgetItem(under) : new QTreeWidgetItem(tvToc);
        node->setText(0, QString::fromStdString(topic->Title()));
        node->setData(0, TTopicTreeWidget::kIdRole, QString::fromStdString(id));
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        const auto& children = topic->Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({node, *it});
    }
}

std::string TfrmMain::SelectedTopicID() const {
    return TTopicTreeWidget::IdOf(tvToc->currentItem());
}

void TfrmMain::TreeSelectionChanged() {
    // A selection made while a command runs is taken up when it ends, so the editor always
    // follows the tree.
    if (IsBusy()) {
        QTimer::singleShot(50, this, [this] { TreeSelectionChanged(); });
        return;
    }
    RunCommand([this] { tvTocChange(); });
}

void TfrmMain::SelectTopicNode(const std::string& topicId) {
    for (QTreeWidgetItemIterator it(tvToc); *it; ++it) {
        if (TTopicTreeWidget::IdOf(*it) != topicId) continue;
        {
            QSignalBlocker block(tvToc);
            tvToc->setCurrentItem(*it);
        }
        tvTocChange();
        return;
    }
}

void TfrmMain::SelectFirstNode() {
    if (tvToc->topLevelItemCount() == 0) return;
    SelectTopicNode(TTopicTreeWidget::IdOf(tvToc->topLevelItem(0)));
}

void TfrmMain::NewTopic(bool atRoot) {
    RootOrThrow();
    std::string parentId = atRoot ? std::string() : SelectedTopicID();
    if (!parentId.empty() && !FProject->HasTopic(parentId)) parentId.clear();
    std::optional<QString> title =
        FServices.prompts->AskText(Tr("New Topic"), Tr("Title:"), Tr("New Topic"));
    if (!title) return;
    TTopic& topic = FProject->AddTopic(title->toStdString(), parentId);
    std::string id = topic.ID();
    SaveProjectToFolder(*FProject);
    RebuildTopicTree();
    SelectTopicNode(id);
    if (FEditorReady && FTopicInPage != id) LoadTopicIntoEditor(id);
    MarkProjectModified();
}

void TfrmMain::btnDeleteTopicClick() {
    if (RefuseWhilePublishing()) return;
    std::string id = SelectedTopicID();
    if (id.empty() || !FProject->HasTopic(id)) return;
    if (!FServices.prompts->AskYesNo(Tr("Remove Topic"),
                                     Tr("Delete this topic and its subtopics?")))
        return;
    std::vector<std::string> removed = SubtreeIds(*FProject, id);
    bool showsRemoved = std::find(removed.begin(), removed.end(), FCurrentTopicID) != removed.end();
    // The removed topics' edits go with them: nothing of them may come back at Save.
    for (const std::string& gone : removed) {
        FUnsavedTopicHtml.erase(gone);
        FAnswers.ForgetTopic(gone);
    }
    if (showsRemoved) {
        FCurrentTopicID.clear();
        FDirtyHtml.clear();
        FHeaderOwner.reset();
        BlankEditor();
    }
    FProject->DeleteTopic(id);
    SaveProjectToFolder(*FProject);
    RebuildTopicTree();
    if (showsRemoved)
        SelectFirstNode();
    else
        SelectTopicNode(FCurrentTopicID);
    ScheduleRecoveryCopy();
}

void TfrmMain::MoveSelected(int delta) {
    std::string id = SelectedTopicID();
    const TTopic* topic = FProject->FindTopic(id);
    if (!topic) return;
    std::string parentId = topic->ParentID();
    const std::vector<std::string>* list = &FProject->RootTopicIDs();
    if (!parentId.empty()) {
        const TTopic* parent = FProject->FindTopic(parentId);
        if (!parent) return;
        list = &parent->Children();
    }
    auto at = std::find(list->begin(), list->end(), id);
    if (at == list->end()) return;
    int index = static_cast<int>(at - list->begin());
    int target = index + delta;
    if (target < 0 || target >= static_cast<int>(list->size())) return;
    FProject->MoveTopic(id, parentId, target);
    MarkProjectModified();
    SaveProjectToFolder(*FProject);
    RebuildTopicTree();
    SelectTopicNode(id);
}

void TfrmMain::Up1Click() {
    MoveSelected(-1);
}

void TfrmMain::Down1Click() {
    MoveSelected(+1);
}

void TfrmMain::ChangeParent1Click() {
    std::string id = SelectedTopicID();
    const TTopic* topic = FProject->FindTopic(id);
    if (!topic || topic->ParentID().empty()) return;
    const TTopic* parent = FProject->FindTopic(topic->ParentID());
    if (!parent) return;
    std::string grandParentId = parent->ParentID();
    const std::vector<std::string>* list = &FProject->RootTopicIDs();
    if (!grandParentId.empty()) {
        const TTopic* grandParent = FProject->FindTopic(grandParentId);
        if (!grandParent)
            grandParentId.clear();
        else
            list = &grandParent->Children();
    }
    auto at = std::find(list->begin(), list->end(), parent->ID());
    int index = at == list->end() ? static_cast<int>(list->size())
                                  : static_cast<int>(at - list->begin()) + 1;
    FProject->MoveTopic(id, grandParentId, index);
    MarkProjectModified();
    SaveProjectToFolder(*FProject);
    RebuildTopicTree();
    SelectTopicNode(id);
}

void TfrmMain::Rename1Click() {
    QTreeWidgetItem* node = tvToc->currentItem();
    if (!node) return;
    std::optional<QString> title =
        FServices.prompts->AskText(Tr("Rename Topic"), Tr("Title:"), node->text(0));
    if (!title) return;
    tvTocEdited(node, *title);
}

void TfrmMain::tvTocEdited(QTreeWidgetItem* node, const QString& text) {
    // The node that was edited names the topic, whatever is selected by now.
    TTopic* topic = FProject->FindTopic(TTopicTreeWidget::IdOf(node));
    if (!topic) return;
    std::string title = text.toStdString();
    {
        QSignalBlocker block(tvToc);
        node->setText(0, text);
    }
    if (topic->Title() == title) return;
    topic->SetTitle(title);
    MarkProjectModified();
}

bool TfrmMain::DropTopic(const std::string& draggedId, const std::string& targetId,
                         TDropMode mode) {
    std::optional<TDropPlace> place = PlaceForDrop(*FProject, draggedId, targetId, mode);
    if (!place) return false;
    FDropMode = mode;
    FProject->MoveTopic(draggedId, place->parentId, place->index);
    SaveProjectToFolder(*FProject);
    RebuildTopicTree();
    SelectTopicNode(draggedId);
    return true;
}

}  // namespace tw

/*
 * Keeps the topic tree of a project: TTopicMap owns every topic in insertion order with an
 * id-to-position index, while the parent's Children list or RootTopicIDs gives the display order.
 * TDocProject changes both together: it adds, moves and deletes topics in the lists and in the
 * map, derives each topic's HTML file from the current root folder, and touches disk only when
 * that root is set. Walks over the tree keep a visited set, so repeated or cyclic ids read from a
 * file cannot loop.
 */
#include "model/uDocModel.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "i18n/translation.h"
#include "model/uErrors.h"
#include "model/uFileUtils.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

TError TopicNotFound(const std::string& id) {
    return TError(FormatMessage(Translate("Topic not found: %s"), id));
}

// Removes only the first occurrence; a list holding the id twice keeps the second.
void EraseId(std::vector<std::string>& list, const std::string& id) {
    auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) list.erase(it);
}

}  // namespace

std::string ProjectFilePath(const std::string& root, const std::string& relative) {
    if (root.empty())
        throw TError(Translate("The project has no folder yet: save it first."));
    return JoinPath(root, relative);
}

std::string TTopic::HtmlPath() const {
    if (!FProject) throw TError("The topic " + FID + " belongs to no project.");
    return FProject->TopicHtmlPath(FID);
}

TTopic* TTopicMap::Find(const std::string& id) const {
    auto it = FIndex.find(id);
    // The stored position is valid only because Remove rebuilds FIndex after every erase.
    return it == FIndex.end() ? nullptr : FEntries[it->second].second.get();
}

bool TTopicMap::Append(std::unique_ptr<TTopic> topic) {
    // The index is claimed first, so a taken id changes nothing and the refused topic is destroyed
    // with the parameter.
    if (!FIndex.emplace(topic->ID(), FEntries.size()).second) return false;
    // The id is copied out while `topic` still owns the object, so the entry's key never depends
    // on a moved-from pointer.
    std::string id = topic->ID();
    FEntries.emplace_back(std::move(id), std::move(topic));
    return true;
}

void TTopicMap::Remove(const std::unordered_set<std::string>& ids) {
    if (ids.empty()) return;
    // erase_if keeps the survivors' order but shifts their positions, so the whole index is
    // rebuilt.
    std::erase_if(FEntries, [&](const Entry& entry) { return ids.count(entry.first) != 0; });
    FIndex.clear();
    for (size_t i = 0; i < FEntries.size(); ++i) FIndex.emplace(FEntries[i].first, i);
}

void TTopicMap::Clear() {
    FEntries.clear();
    FIndex.clear();
}

void TDocProject::Clear() {
    FTopics.Clear();
    FRootTopicIDs.clear();
    FTitle = "Untitled Documentation";
    FStyleProfile = "default";
}

std::string TDocProject::NewTopicID() const {
    std::string id;
    do {
        id = NewGuidHex();
    } while (HasTopic(id));
    return id;
}

std::string TDocProject::TopicHtmlPath(const std::string& id) const {
    return JoinPath(ProjectFilePath(FRootPath, "topics"), id + ".html");
}

// The parent is checked before anything is built, and the topic joins the map only after
// EnsureDir, so a throw at either point leaves the project unchanged.
TTopic& TDocProject::AddTopic(const std::string& title, const std::string& parentId) {
    TTopic* parent = nullptr;
    if (!parentId.empty()) {
        parent = FindTopic(parentId);
        if (!parent) throw TopicNotFound(parentId);
    }
    auto topic = std::make_unique<TTopic>();
    topic->SetID(NewTopicID());
    topic->SetTitle(title);
    topic->SetParentID(parentId);
    topic->FProject = this;
    // A project without a folder keeps its topics in memory until it is saved somewhere.
    if (!FRootPath.empty()) EnsureDir(ProjectFilePath(FRootPath, "topics"));
    // The reference stays valid after the move: the unique_ptr hands over the same heap object.
    TTopic& added = *topic;
    FTopics.Append(std::move(topic));
    (parent ? parent->Children() : FRootTopicIDs).push_back(added.ID());
    return added;
}

bool TDocProject::InsertLoadedTopic(std::unique_ptr<TTopic> topic) {
    // The lists are left alone; the loader must fill RootTopicIDs and Children itself.
    topic->FProject = this;
    return FTopics.Append(std::move(topic));
}

std::vector<std::string>* TDocProject::ListHolding(const TTopic& topic) {
    if (topic.ParentID().empty()) return &FRootTopicIDs;
    TTopic* parent = FindTopic(topic.ParentID());
    // nullptr for an orphan whose parent id names no topic; callers then skip the list step.
    return parent ? &parent->Children() : nullptr;
}

void TDocProject::DeleteTopic(const std::string& id) {
    if (!HasTopic(id)) return;
    // Collect the subtree first (children before parents); the visited set keeps a cyclic
    // file from looping.
    std::vector<std::string> order;
    std::unordered_set<std::string> seen;
    // A post-order walk. For A with children B (child D) and C, the order comes out as D, B, C, A.
    std::vector<std::pair<std::string, bool>> stack{{id, false}};
    while (!stack.empty()) {
        auto [current, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            order.push_back(current);
            continue;
        }
        if (!HasTopic(current) || !seen.insert(current).second) continue;
        stack.push_back({current, true});
        const auto& children = GetTopic(current).Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, false});
    }
    for (const std::string& victim : order) {
        TTopic* topic = FindTopic(victim);
        if (!topic) continue;
        // Children come before parents, so the parent is still in the map and its list can be
        // edited.
        if (auto* list = ListHolding(*topic)) EraseId(*list, victim);
        // Without a folder there is no file to delete.
        if (!FRootPath.empty()) {
            const std::string file = TopicHtmlPath(victim);
            if (FileExists(file)) std::remove(file.c_str());
        }
    }
    // The map is emptied last so FindTopic works during the loop; `seen` holds exactly the
    // existing ids that were expanded.
    FTopics.Remove(seen);
}

TTopic* TDocProject::FindTopic(const std::string& id) {
    return FTopics.Find(id);
}

const TTopic* TDocProject::FindTopic(const std::string& id) const {
    return FTopics.Find(id);
}

TTopic& TDocProject::GetTopic(const std::string& id) {
    TTopic* topic = FindTopic(id);
    if (!topic) throw TopicNotFound(id);
    return *topic;
}

const TTopic& TDocProject::GetTopic(const std::string& id) const {
    const TTopic* topic = FindTopic(id);
    if (!topic) throw TopicNotFound(id);
    return *topic;
}

// Climbs the parent chain from nodeId. For A→B→C, IsDescendant("C", "A") is true and
// IsDescendant("A", "C") is false.
bool TDocProject::IsDescendant(const std::string& nodeId, const std::string& possibleAncestorId) const {
    std::unordered_set<std::string> seen;
    std::string current = nodeId;
    while (!current.empty()) {
        if (current == possibleAncestorId) return true;
        const TTopic* topic = FindTopic(current);
        // Unknown id, or a parent chain that loops back on itself.
        if (!topic || !seen.insert(current).second) return false;
        current = topic->ParentID();
    }
    return false;
}

void TDocProject::MoveTopic(const std::string& id, const std::string& newParentId, int insertIndex) {
    TTopic* topic = FindTopic(id);
    if (!topic) throw TopicNotFound(id);
    // All checks come before any list is touched, so a refused move leaves the tree as it was.
    if (newParentId == id || (!newParentId.empty() && IsDescendant(newParentId, id)))
        throw TError(Translate("Cannot move a topic into itself/its descendant."));
    TTopic* newParent = nullptr;
    if (!newParentId.empty()) {
        newParent = FindTopic(newParentId);
        if (!newParent) throw TopicNotFound(newParentId);
    }
    if (auto* oldList = ListHolding(*topic)) EraseId(*oldList, id);
    topic->SetParentID(newParentId);
    auto& target = newParent ? newParent->Children() : FRootTopicIDs;
    // The clamp counts after the erase: moving X in [X,Y,Z] to index 2 gives [Y,Z] and then
    // [Y,Z,X]. A negative index becomes 0.
    int clamped = std::clamp(insertIndex, 0, static_cast<int>(target.size()));
    target.insert(target.begin() + clamped, id);
}

std::vector<std::string> TDocProject::TopicsInDisplayOrder() const {
    std::vector<std::string> ids;
    WalkTree([&](const TTopic& topic, int) {
        ids.push_back(topic.ID());
        return true;
    });
    return ids;
}

}  // namespace tw

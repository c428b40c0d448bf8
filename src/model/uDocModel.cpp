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

void EraseId(std::vector<std::string>& list, const std::string& id) {
    auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) list.erase(it);
}

}  // namespace

void TDocProject::Clear() {
    FTopics.clear();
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
    return JoinPath(JoinPath(FRootPath, "topics"), id + ".html");
}

void TDocProject::RefreshHtmlPaths() {
    for (auto& [id, topic] : FTopics) topic->SetHtmlPath(TopicHtmlPath(id));
}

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
    if (!FRootPath.empty()) EnsureDir(JoinPath(FRootPath, "topics"));
    topic->SetHtmlPath(TopicHtmlPath(topic->ID()));
    TTopic& added = *topic;
    FTopics.emplace(added.ID(), std::move(topic));
    (parent ? parent->Children() : FRootTopicIDs).push_back(added.ID());
    return added;
}

bool TDocProject::InsertLoadedTopic(std::unique_ptr<TTopic> topic) {
    std::string id = topic->ID();
    return FTopics.emplace(std::move(id), std::move(topic)).second;
}

std::vector<std::string>* TDocProject::ListHolding(const TTopic& topic) {
    if (topic.ParentID().empty()) return &FRootTopicIDs;
    TTopic* parent = FindTopic(topic.ParentID());
    return parent ? &parent->Children() : nullptr;
}

void TDocProject::DeleteTopic(const std::string& id) {
    if (!HasTopic(id)) return;
    // Collect the subtree first (children before parents); the visited set keeps a cyclic
    // file from looping.
    std::vector<std::string> order;
    std::unordered_set<std::string> seen;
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
        if (auto* list = ListHolding(*topic)) EraseId(*list, victim);
        if (FileExists(topic->HtmlPath())) std::remove(topic->HtmlPath().c_str());
        FTopics.erase(victim);
    }
}

TTopic* TDocProject::FindTopic(const std::string& id) {
    auto it = FTopics.find(id);
    return it == FTopics.end() ? nullptr : it->second.get();
}

const TTopic* TDocProject::FindTopic(const std::string& id) const {
    auto it = FTopics.find(id);
    return it == FTopics.end() ? nullptr : it->second.get();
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

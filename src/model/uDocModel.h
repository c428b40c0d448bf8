#pragma once
// The project in memory: a tree of topics, each backed by one HTML file in the project's
// "topics" folder. Order of RootTopicIDs and of each topic's Children is display order.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tw {

class TDocProject;

// A path inside a project folder: the root joined with the relative part. Raises TError when
// the root is empty (a project that has no folder yet), instead of a path under "/".
std::string ProjectFilePath(const std::string& root, const std::string& relative);

class TTopic {
public:
    TTopic() = default;

    const std::string& ID() const { return FID; }
    const std::string& Title() const { return FTitle; }
    // The topic's HTML file under its project's current root (see TDocProject::TopicHtmlPath).
    // Raises TError for a topic that belongs to no project or a project without a folder.
    std::string HtmlPath() const;
    const std::string& ParentID() const { return FParentID; }
    const std::vector<std::string>& Children() const { return FChildren; }
    const std::vector<std::string>& Keywords() const { return FKeywords; }
    const std::vector<std::string>& IndexEntries() const { return FIndexEntries; }
    bool ExcludeWeb() const { return FExcludeWeb; }
    bool ExcludeChm() const { return FExcludeChm; }
    bool ExcludePdf() const { return FExcludePdf; }

    std::vector<std::string>& Children() { return FChildren; }
    std::vector<std::string>& Keywords() { return FKeywords; }
    std::vector<std::string>& IndexEntries() { return FIndexEntries; }

    void SetID(std::string value) { FID = std::move(value); }
    void SetTitle(std::string value) { FTitle = std::move(value); }
    void SetParentID(std::string value) { FParentID = std::move(value); }
    void SetExcludeWeb(bool value) { FExcludeWeb = value; }
    void SetExcludeChm(bool value) { FExcludeChm = value; }
    void SetExcludePdf(bool value) { FExcludePdf = value; }

private:
    friend class TDocProject;
    const TDocProject* FProject = nullptr;  // the project that holds the topic
    std::string FID;
    std::string FTitle;
    std::string FParentID;
    std::vector<std::string> FChildren;
    std::vector<std::string> FKeywords;
    std::vector<std::string> FIndexEntries;
    bool FExcludeWeb = false;
    bool FExcludeChm = false;
    bool FExcludePdf = false;
};

// The topics of a project by id, kept in the order they were added: the order of the topic
// file they were read from, new topics at the end. Iterating gives (id, topic) pairs.
class TTopicMap {
public:
    using Entry = std::pair<std::string, std::unique_ptr<TTopic>>;

    auto begin() const { return FEntries.cbegin(); }
    auto end() const { return FEntries.cend(); }
    size_t size() const { return FEntries.size(); }
    bool empty() const { return FEntries.empty(); }
    size_t count(const std::string& id) const { return FIndex.count(id); }

    TTopic* Find(const std::string& id) const;
    // Appends a topic under its id; false (and nothing kept) when the id is taken.
    bool Append(std::unique_ptr<TTopic> topic);
    // Removes the topics with these ids, keeping the order of the others.
    void Remove(const std::unordered_set<std::string>& ids);
    void Clear();

private:
    std::vector<Entry> FEntries;
    std::unordered_map<std::string, size_t> FIndex;  // id -> position in FEntries
};

class TDocProject {
public:
    using TopicMap = TTopicMap;

    TDocProject() = default;
    TDocProject(const TDocProject&) = delete;
    TDocProject& operator=(const TDocProject&) = delete;

    const std::string& RootPath() const { return FRootPath; }  // with a trailing delimiter
    const std::string& Title() const { return FTitle; }
    const std::string& StyleProfile() const { return FStyleProfile; }
    const TopicMap& Topics() const { return FTopics; }
    const std::vector<std::string>& RootTopicIDs() const { return FRootTopicIDs; }
    std::vector<std::string>& RootTopicIDs() { return FRootTopicIDs; }

    // Every topic's HtmlPath follows the root at once.
    void SetRootPath(std::string value) { FRootPath = std::move(value); }
    void SetTitle(std::string value) { FTitle = std::move(value); }
    // An empty profile name becomes "default": the project always has one.
    void SetStyleProfile(std::string value) { FStyleProfile = value.empty() ? "default" : std::move(value); }

    // Empties the tree; Title becomes "Untitled Documentation", StyleProfile "default".
    // RootPath is kept.
    void Clear();

    // Creates a topic at the end of the parent's children (root level for an empty parent).
    TTopic& AddTopic(const std::string& title, const std::string& parentId);
    // Registers a topic read from disk as it is (no list is touched). A repeated id is
    // refused (false) so the first one read stays.
    bool InsertLoadedTopic(std::unique_ptr<TTopic> topic);
    // Deletes a topic, its subtree and their HTML files. Unknown ids are ignored.
    void DeleteTopic(const std::string& id);
    TTopic& GetTopic(const std::string& id);
    const TTopic& GetTopic(const std::string& id) const;
    TTopic* FindTopic(const std::string& id);
    const TTopic* FindTopic(const std::string& id) const;
    bool HasTopic(const std::string& id) const { return FTopics.count(id) != 0; }
    // Whether possibleAncestorId is nodeId itself or one of its ancestors.
    bool IsDescendant(const std::string& nodeId, const std::string& possibleAncestorId) const;
    // Moves a topic with its subtree under another parent (empty = root level) at an index
    // that is clamped and counted after the topic left its old list.
    void MoveTopic(const std::string& id, const std::string& newParentId, int insertIndex);

    // The HTML file of a topic id under the current RootPath: <root>/topics/<id>.html. The one
    // rule for topic files (TTopic::HtmlPath uses it); raises TError while RootPath is empty.
    std::string TopicHtmlPath(const std::string& id) const;

    // Visits the tree in display order, depth first, skipping unknown ids and never
    // visiting an id twice (so a cyclic or repeated file cannot loop). `visit` gets the
    // topic and its depth (0 for roots) and returns whether to descend into its children.
    template <typename Visit>
    void WalkTree(Visit visit) const;
    // The same walk with `leave(topic)` called after the children of every topic whose
    // `visit` returned true (for writers of nested output).
    template <typename Visit, typename Leave>
    void WalkTree(Visit visit, Leave leave) const;
    // Ids in display order (as WalkTree visits them).
    std::vector<std::string> TopicsInDisplayOrder() const;

private:
    std::string NewTopicID() const;
    std::vector<std::string>* ListHolding(const TTopic& topic);

    std::string FRootPath;
    std::string FTitle;
    TopicMap FTopics;
    std::vector<std::string> FRootTopicIDs;
    std::string FStyleProfile = "default";
};

template <typename Visit>
void TDocProject::WalkTree(Visit visit) const {
    WalkTree(visit, [](const TTopic&) {});
}

template <typename Visit, typename Leave>
void TDocProject::WalkTree(Visit visit, Leave leave) const {
    std::unordered_set<std::string_view> seen;  // views of ids the topics own
    struct Frame {
        const std::vector<std::string>* list;
        size_t next;
        int depth;
        const TTopic* owner;  // whose children these are (nullptr for the roots)
    };
    // An explicit stack: a very deep tree read from disk cannot overflow the call stack.
    std::vector<Frame> stack{{&FRootTopicIDs, 0, 0, nullptr}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.list->size()) {
            const TTopic* owner = frame.owner;
            stack.pop_back();
            if (owner) leave(*owner);
            continue;
        }
        const std::string& id = (*frame.list)[frame.next++];
        int depth = frame.depth;
        const TTopic* topic = FindTopic(id);
        if (!topic || !seen.insert(topic->ID()).second) continue;
        if (visit(*topic, depth)) stack.push_back({&topic->Children(), 0, depth + 1, topic});
    }
}

}  // namespace tw

/*
 * Pure functions that turn a drag over the topic tree into a move. DropZone maps the pointer's
 * offset in a row to a mode. CanDropOn filters unknown, identical or nested pairs. PlaceForDrop
 * turns the mode into a parent id and an index. The index is counted on a list that no longer
 * holds the dragged topic, so it stays valid once the topic is removed and reinserted.
 */
#include "app/mainwindow/uTreeDrop.h"

#include <algorithm>
#include <vector>

#include "model/uDocModel.h"

namespace tw {

TDropMode DropZone(int offset, int height) {
    // Height 30: offsets 0–9 give before, 10–20 child, 21–29 after; height 0 gives child.
    if (offset < height / 3) return TDropMode::dmBefore;
    if (offset > (2 * height) / 3) return TDropMode::dmAfter;
    return TDropMode::dmChild;
}

bool CanDropOn(const TDocProject& project, const std::string& draggedId,
               const std::string& targetId) {
    if (draggedId.empty() || targetId.empty() || draggedId == targetId) return false;
    if (!project.HasTopic(draggedId) || !project.HasTopic(targetId)) return false;
    return !project.IsDescendant(targetId, draggedId);
}

std::optional<TDropPlace> PlaceForDrop(const TDocProject& project, const std::string& draggedId,
                                       const std::string& targetId, TDropMode mode) {
    if (!CanDropOn(project, draggedId, targetId)) return std::nullopt;
    const TTopic& target = project.GetTopic(targetId);
    if (mode == TDropMode::dmChild) {
        std::vector<std::string> children = target.Children();
        // If the dragged topic is already a child, dropping it again moves it to the end: [a,d,b]
        // becomes [a,b], so index 2.
        std::erase(children, draggedId);
        return TDropPlace{targetId, static_cast<int>(children.size())};
    }
    std::string parentId = target.ParentID();
    // A parent id naming no topic is treated as root level.
    if (!parentId.empty() && !project.HasTopic(parentId)) parentId.clear();
    std::vector<std::string> list =
        parentId.empty() ? project.RootTopicIDs() : project.GetTopic(parentId).Children();
    std::erase(list, draggedId);
    auto at = std::find(list.begin(), list.end(), targetId);
    int index = static_cast<int>(list.size());
    // Roots [x,d,y,z], d dropped after y: list [x,y,z], y at 1, index 2. A target missing from the
    // list gives the end.
    if (at != list.end())
        index = static_cast<int>(at - list.begin()) + (mode == TDropMode::dmAfter ? 1 : 0);
    return TDropPlace{parentId, index};
}

}  // namespace tw

#pragma once
// Where a topic dragged in the tree lands: the zone of the target row (upper third: before,
// lower third: after, middle: as its last child) and the parent and position that follow.
#include <optional>
#include <string>

namespace tw {

class TDocProject;

enum class TDropMode { dmBefore, dmAfter, dmChild };

// The zone for a pointer `offset` pixels below the top of a row `height` pixels high.
TDropMode DropZone(int offset, int height);

// Whether `draggedId` may be dropped on `targetId`: both known, different, and the target not
// inside the dragged subtree.
bool CanDropOn(const TDocProject& project, const std::string& draggedId,
               const std::string& targetId);

struct TDropPlace {
    std::string parentId;  // empty: root level
    int index;
};
// The place a drop gives (counted after the dragged topic left its list); nothing when the drop
// is refused.
std::optional<TDropPlace> PlaceForDrop(const TDocProject& project, const std::string& draggedId,
                                       const std::string& targetId, TDropMode mode);

}  // namespace tw

#pragma once
// The formatting toolbar wraps onto a second row when the window is too narrow; its groups
// (a button, or a small icon with its box) never split.
#include <vector>

namespace tw {

// Index of the first group that goes to the second row, or -1 when all fit in one. A group of
// width 0 (hidden) is skipped; the first visible group always stays on the first row.
int ToolbarSplitIndex(const std::vector<int>& groupWidths, int availableWidth);

}  // namespace tw

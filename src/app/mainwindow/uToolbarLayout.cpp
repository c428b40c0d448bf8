/*
 * Walks the group widths left to right, adding up visible widths, and reports the first group that
 * would overflow the first row.
 */
#include "app/mainwindow/uToolbarLayout.h"

namespace tw {

int ToolbarSplitIndex(const std::vector<int>& groupWidths, int availableWidth) {
    int sum = 0;
    for (int i = 0; i < static_cast<int>(groupWidths.size()); ++i) {
        int width = groupWidths[i];
        if (width <= 0) continue;
        if (sum > 0 && sum + width > availableWidth) return i;
        sum += width;
    }
    return -1;
}

}  // namespace tw

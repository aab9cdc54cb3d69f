// How a two-pane split view lays its panes out when its own size changes:
// first the panes share the new extent in proportion to their old ones,
// then each open pane is held at its minimum, the first pane giving way
// when the second would fall below its own. Plain arithmetic.
#pragma once

#include "ConverterApplication/interface/LumoSplitViewChildConstraints.h"

struct LumoSplitResizeInput {
    bool verticalDivider = true;
    // The panes' sizes before the change.
    LumoSplitViewChildSize first;
    LumoSplitViewChildSize second;
    // The split view's new size.
    LumoSplitViewChildSize size;
    LumoSplitViewChildSize firstMinimum;
    LumoSplitViewChildSize secondMinimum;
    bool firstCollapsed = false;
    bool secondCollapsed = false;
    double divider = 1;
};

struct LumoSplitResizeResult {
    LumoSplitViewChildSize first;
    LumoSplitViewChildSize second;
    // The split view is smaller than its own minimum size: the caller logs
    // "Somebody set splitview %@ smaller than its minimum size".
    bool smallerThanMinimum = false;
};

namespace LumoSplitResize {

// The proportional share alone: the extent along the axis less the divider
// split as the old extents were (evenly when both were 0), the whole
// extent across it.
LumoSplitResizeResult adjustSubviews(LumoSplitResizeInput const& input);

// The share, then the minimums of the panes that are not collapsed. No
// extent comes out below 0, even when the split view is smaller than both
// minimums together.
LumoSplitResizeResult resize(LumoSplitResizeInput const& input);

} // namespace LumoSplitResize

/*
 * Works in two stages: adjustSubviews divides the new extent in the ratio of the old ones, and
 * resize corrects that result with the minimums. Two small helpers pick width or height by the
 * divider's direction and return a reference, so the same arithmetic reads and writes both
 * orientations. The order within resize decides who wins: the first pane is raised, the second
 * takes the rest, and the second's minimum is enforced last.
 */
#include "LumoSplitResize.h"

#include "LumoSplitConstraints.h"

#include <algorithm>

namespace LumoSplitResize {

namespace {

double& splitResizeAlong(LumoSplitViewChildSize& size, bool vertical)
{
    return vertical ? size.width : size.height;
}

double& splitResizeAcross(LumoSplitViewChildSize& size, bool vertical)
{
    return vertical ? size.height : size.width;
}

} // namespace

LumoSplitResizeResult adjustSubviews(LumoSplitResizeInput const& input)
{
    bool const v = input.verticalDivider;
    // Copied because the helpers return references into a size that can be changed, and the input
    // is const.
    LumoSplitViewChildSize first = input.first;
    LumoSplitViewChildSize second = input.second;
    LumoSplitViewChildSize size = input.size;
    double const oldOne = std::max(0.0, splitResizeAlong(first, v));
    double const oldTwo = std::max(0.0, splitResizeAlong(second, v));
    double const available = std::max(0.0, splitResizeAlong(size, v) - input.divider);
    // Old extents 200 and 823 give about 0.196; of 599 available, the first pane then gets about
    // 117.
    double const share = oldOne + oldTwo > 0 ? oldOne / (oldOne + oldTwo) : 0.5;
    LumoSplitResizeResult result;
    splitResizeAlong(result.first, v) = available * share;
    splitResizeAlong(result.second, v) = available - available * share;
    splitResizeAcross(result.first, v) = splitResizeAcross(size, v);
    splitResizeAcross(result.second, v) = splitResizeAcross(size, v);
    return result;
}

LumoSplitResizeResult resize(LumoSplitResizeInput const& input)
{
    bool const v = input.verticalDivider;
    LumoSplitResizeResult result = adjustSubviews(input);
    LumoSplitViewChildSize size = input.size;
    LumoSplitViewChildSize one = input.firstMinimum;
    LumoSplitViewChildSize two = input.secondMinimum;
    LumoSplitViewChildSize const own = lumoSplitOwnMinimum(v, one, two, input.divider);
    result.smallerThanMinimum = own.width > size.width || own.height > size.height;
    if (!input.firstCollapsed) {
        result.first.width = std::max(result.first.width, one.width);
        result.first.height = std::max(result.first.height, one.height);
    }
    if (!input.secondCollapsed) {
        double const whole = splitResizeAlong(size, v);
        double& firstExtent = splitResizeAlong(result.first, v);
        double& secondExtent = splitResizeAlong(result.second, v);
        // Taken anew from what the first pane now has, since raising that one made the earlier
        // share too large. If the rest is under the second minimum, the first pane shrinks again,
        // even below its own.
        secondExtent = whole - firstExtent - input.divider;
        if (secondExtent < splitResizeAlong(two, v)) {
            secondExtent = splitResizeAlong(two, v);
            firstExtent = whole - secondExtent - input.divider;
        }
    }
    // A split view below its minimum cannot give both panes theirs; what is
    // left of the extent goes to the second pane first, and nothing negative
    // reaches the widgets.
    for (LumoSplitViewChildSize* pane : {&result.first, &result.second}) {
        // With an extent of 300, a second minimum of 400 and a divider of 1, the first pane
        // arrives here at -101 and leaves at 0.
        pane->width = std::max(0.0, pane->width);
        pane->height = std::max(0.0, pane->height);
    }
    return result;
}

} // namespace LumoSplitResize

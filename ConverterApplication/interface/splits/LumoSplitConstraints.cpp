/*
 * Asks the two panes' delegates again at each call and keeps only pointers to them, so a changed
 * minimum counts at once and the delegates must outlive the object. The coordinate limits use the
 * minimum along the axis alone, while the object's own minimum combines both directions. Since it
 * implements the interface it consumes, one object can be a pane of another.
 */
#include "LumoSplitConstraints.h"

#include <algorithm>

LumoSplitConstraints::LumoSplitConstraints(bool verticalDivider, LumoSplitViewChildConstraints const* first,
                                           LumoSplitViewChildConstraints const* second, double dividerThickness)
    : vertical_(verticalDivider), first_(first), second_(second), divider_(dividerThickness)
{
}

// With a delegate the proposal is not looked at: a minimum of 180 is the answer for 10 and for 300
// alike, and the caller compares.
double LumoSplitConstraints::constrainMinCoordinate(double proposed) const
{
    if (first_ == nullptr)
        return proposed;
    LumoSplitViewChildSize const minimum = first_->splitViewChildMinimumSize();
    return vertical_ ? minimum.width : minimum.height;
}

// Expects the far end of the divider's range, not the dragged position. The result is negative
// when the second minimum is larger than that.
double LumoSplitConstraints::constrainMaxCoordinate(double proposed) const
{
    if (second_ == nullptr)
        return proposed;
    LumoSplitViewChildSize const minimum = second_->splitViewChildMinimumSize();
    return proposed - (vertical_ ? minimum.width : minimum.height);
}

bool LumoSplitConstraints::canCollapseSubview(int index) const
{
    LumoSplitViewChildConstraints const* const delegate = index == 0 ? first_ : index == 1 ? second_ : nullptr;
    return delegate != nullptr && delegate->splitViewChildCanCollapse();
}

LumoSplitViewChildSize LumoSplitConstraints::firstMinimum() const
{
    return first_ != nullptr ? first_->splitViewChildMinimumSize() : LumoSplitViewChildSize{};
}

LumoSplitViewChildSize LumoSplitConstraints::secondMinimum() const
{
    return second_ != nullptr ? second_->splitViewChildMinimumSize() : LumoSplitViewChildSize{};
}

LumoSplitViewChildSize lumoSplitOwnMinimum(bool verticalDivider, LumoSplitViewChildSize first,
                                           LumoSplitViewChildSize second, double dividerThickness)
{
    if (verticalDivider)
        return {first.width + second.width + dividerThickness, std::max(first.height, second.height)};
    return {std::max(first.width, second.width), first.height + second.height + dividerThickness};
}

LumoSplitViewChildSize LumoSplitConstraints::minimumSize() const
{
    return lumoSplitOwnMinimum(vertical_, firstMinimum(), secondMinimum(), divider_);
}

bool LumoSplitConstraints::canCollapse() const
{
    return canCollapseSubview(0) && canCollapseSubview(1);
}

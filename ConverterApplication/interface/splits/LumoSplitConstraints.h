// What a two-pane split view allows, from what its panes say of themselves:
// where the divider may go, which pane may collapse, and the split view's
// own minimum size and collapsibility (so that split views nest). Plain
// arithmetic, without widgets.
#pragma once

#include "ConverterApplication/interface/LumoSplitViewChildConstraints.h"

// A split view's own minimum from its panes' minimums: both along the axis
// plus the divider, the larger across it.
LumoSplitViewChildSize lumoSplitOwnMinimum(bool verticalDivider, LumoSplitViewChildSize first,
                                           LumoSplitViewChildSize second, double dividerThickness);

// It answers for the split view as a pane of an outer one.
class LumoSplitConstraints : public LumoSplitViewChildConstraints {
public:
    // verticalDivider: the panes side by side (the divider's coordinate is
    // the first pane's width); otherwise stacked (its height). Either
    // delegate may be null: it then restricts nothing and never collapses.
    LumoSplitConstraints(bool verticalDivider, LumoSplitViewChildConstraints const* first,
                         LumoSplitViewChildConstraints const* second, double dividerThickness);

    double constrainMinCoordinate(double proposed) const;
    double constrainMaxCoordinate(double proposed) const;
    // Index 0 is the first pane, 1 the second; any other index never.
    bool canCollapseSubview(int index) const;

    // The minimums as the delegates state them, {0, 0} for a missing one.
    LumoSplitViewChildSize firstMinimum() const;
    LumoSplitViewChildSize secondMinimum() const;
    // Both minimums along the axis plus the divider; across it the larger.
    LumoSplitViewChildSize minimumSize() const;
    bool canCollapse() const;

    LumoSplitViewChildSize splitViewChildMinimumSize() const override { return minimumSize(); }
    bool splitViewChildCanCollapse() const override { return canCollapse(); }

    bool verticalDivider() const { return vertical_; }
    double dividerThickness() const { return divider_; }

private:
    bool vertical_;
    LumoSplitViewChildConstraints const* first_;
    LumoSplitViewChildConstraints const* second_;
    double divider_;
};

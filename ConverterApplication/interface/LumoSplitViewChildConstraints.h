// What a pane of a split view says about itself: whether it may collapse,
// and the size below which the split view never makes it.
#pragma once

struct LumoSplitViewChildSize {
    double width = 0;
    double height = 0;
};

class LumoSplitViewChildConstraints {
public:
    virtual ~LumoSplitViewChildConstraints() = default;
    virtual bool splitViewChildCanCollapse() const = 0;
    virtual LumoSplitViewChildSize splitViewChildMinimumSize() const = 0;
};

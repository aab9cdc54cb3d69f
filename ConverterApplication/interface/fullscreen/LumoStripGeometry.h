// The frames of the full-screen thumbnail strip: one row of square cells
// spanning the screen's width at its top edge, taller by a horizontal
// scroller when the row is wider than the screen; the same frame just above
// the screen while it is out of sight; and the area, reaching 16 points
// below the strip, where the pointer brings it in. Plain arithmetic.
#pragma once

#include "LumoFullScreenFrames.h"

struct LumoStripGeometry {
    static constexpr double BaseCellSide = 180;
    static constexpr double ActivationMargin = 16;

    LumoScreenFrame screen;
    // The row's content size (all cells laid end to end).
    double contentWidth = 0;
    double contentHeight = 0;
    // The height a horizontal scroller adds, from the widget style.
    double scrollerHeight = 0;

    bool needsScroller() const { return contentWidth > screen.width; }
    LumoScreenFrame visibleFrame() const;
    LumoScreenFrame invisibleFrame() const;
    LumoScreenFrame activationFrame() const;

    // The side of a strip cell: 180 points times the magnification, to the
    // nearest whole number. A magnification that is not a positive number
    // (a hand-edited defaults file) counts as 1.
    static double cellSide(double magnification);
};

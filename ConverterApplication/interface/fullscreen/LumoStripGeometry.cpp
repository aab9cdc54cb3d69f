/*
 * Computes strip frames in coordinates whose y grows upwards, so the top edge is y + height. The
 * hidden and activation frames are derived from visibleFrame() and so share its scroller height.
 */
#include "LumoStripGeometry.h"

#include <algorithm>
#include <cmath>

LumoScreenFrame LumoStripGeometry::visibleFrame() const
{
    double const height = contentHeight + (needsScroller() ? scrollerHeight : 0);
    return {screen.x, screen.y + screen.height - height, screen.width, height};
}

LumoScreenFrame LumoStripGeometry::invisibleFrame() const
{
    LumoScreenFrame frame = visibleFrame();
    frame.y = screen.y + screen.height;
    return frame;
}

LumoScreenFrame LumoStripGeometry::activationFrame() const
{
    LumoScreenFrame frame = visibleFrame();
    frame.y -= ActivationMargin;
    frame.height += ActivationMargin;
    return frame;
}

double LumoStripGeometry::cellSide(double magnification)
{
    // Catches NaN and infinity too; the cap of 100 below is applied before multiplying, limiting a
    // side to 18000.
    if (!std::isfinite(magnification) || magnification <= 0)
        magnification = 1;
    // Large enough for any screen, small enough for the layout's arithmetic.
    return std::max(1.0, std::round(std::min(magnification, 100.0) * BaseCellSide));
}

/*
 * Computes positions and sizes for the overlays and buttons from the numbers passed in, keeping no
 * state, so the calls may come in any order.
 */
#include "ConverterApplication/interface/player/LumoOverlayLayout.h"

#include <algorithm>
#include <cmath>

namespace LumoOverlayLayout {

namespace {

LumoRect overlayLayoutInset(LumoRect r, double by)
{
    return LumoRect{r.x + by, r.y + by, std::max(r.width - 2 * by, 0.0), std::max(r.height - 2 * by, 0.0)};
}

} // namespace

// A container of 220 by 120 leaves 200 by 100 after the first inset, so each half is 100 wide; the
// in frame lands at x 115 and the out frame at x 15, both at y 15 and 90 by 90.
InOutHalves inOutHalves(LumoRect container)
{
    LumoRect const inner = overlayLayoutInset(container, 10);
    double const half = inner.width / 2;
    LumoRect const left{inner.x, inner.y, half, inner.height};
    LumoRect const right{inner.x + half, inner.y, half, inner.height};
    return InOutHalves{overlayLayoutInset(right, 5), overlayLayoutInset(left, 5)};
}

double incompleteNoteY(double windowHeight, double containerHeight)
{
    // A window 600 high and a note 40 high give 321, the middle of the 518 points above the bar.
    return std::max(82.0, (windowHeight + 82 - containerHeight) / 2);
}

TexturedButton texturedButton(TexturedButton button)
{
    if (button.bezel != LumoBezelStyle::texturedSquare)
        return button;
    button.bezel = LumoBezelStyle::texturedRounded;
    if (button.smallControlSize && !button.hasImage)
        return button;
    double const height = button.hasImage ? 21 : 25;
    if (button.hasImage)
        button.smallControlSize = true;
    button.y += std::round((button.height - height) / 2);
    button.height = height;
    return button;
}

} // namespace LumoOverlayLayout

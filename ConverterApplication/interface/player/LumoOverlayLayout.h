// Where the overlays over the picture place their content, and how the
// textured buttons under it are sized: plain numbers in points with y growing
// upwards, tested headless.
#pragma once

#include "ConverterApplication/interface/player/LumoMovieControllerOutlets.h"

namespace LumoOverlayLayout {

// The in and out frames side by side in the container's bounds inset by
// 10: the in frame in the right half, the out frame in the left, each inset
// by 5 more.
struct InOutHalves {
    LumoRect in;
    LumoRect out;
};
InOutHalves inOutHalves(LumoRect container);

// The incomplete-clip note's y in a window `windowHeight` high: centred in
// the part above the bottom 82 points, never lower than 82.
double incompleteNoteY(double windowHeight, double containerHeight);

// The button bezels the bar's buttons use.
enum class LumoBezelStyle { other = 0, texturedSquare = 8, texturedRounded = 11 };

struct TexturedButton {
    LumoBezelStyle bezel = LumoBezelStyle::other;
    bool smallControlSize = false;
    bool hasImage = false;
    double y = 0;
    double height = 0;
};
// A textured square button becomes textured rounded; one with an image
// becomes 21 high at the small control size, one without 25, unless it is
// already small; either is re-centred on its old middle. Other buttons are
// left as they are.
TexturedButton texturedButton(TexturedButton button);

} // namespace LumoOverlayLayout

// The thumbnail strip's sliding: one slide at a time, in or out. A slide
// asked for in the direction already running changes nothing; one in the
// other direction replaces it and starts from 1 - the progress reached, so
// that the strip turns back from where it is. Progress is the slide's share
// of its time (0 to 1); the position follows an in-out curve of it that is
// symmetric, which is what makes the reversal seamless.
#pragma once

#include "LumoFullScreenFrames.h"

#include <chrono>
#include <optional>

class LumoStripSlideModel {
public:
    static constexpr std::chrono::milliseconds SlideDuration{150};

    bool sliding() const { return sliding_; }
    // The direction of the last slide (in = down into view).
    bool slidingIn() const { return in_; }

    // A slide in the direction; `currentProgress` is the running slide's.
    // Answers the progress the new slide starts from, or none when nothing
    // changes.
    std::optional<double> animate(bool in, double currentProgress);
    // The slide ran to its end: answers whether the strip is to be ordered
    // out (the slide went out).
    bool animationEnded();

    // The strip's frame at a progress of a slide in the direction.
    static LumoScreenFrame frameAt(LumoScreenFrame const& visible, LumoScreenFrame const& invisible, bool in,
                                   double progress);
    // The in-out curve (quadratic, symmetric about the middle).
    static double curve(double progress);

private:
    bool sliding_ = false;
    bool in_ = false;
};

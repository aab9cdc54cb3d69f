/*
 * Keeps the direction and whether a slide is running, and maps progress to a frame. The caller
 * holds the progress itself: it passes it to animate(), starts from the answer, and calls
 * animationEnded() at the end.
 */
#include "LumoStripSlideModel.h"

#include <algorithm>

std::optional<double> LumoStripSlideModel::animate(bool in, double currentProgress)
{
    if (sliding_ && in_ == in)
        return std::nullopt;
    // Reversing at 0.4 starts at 0.6: the curve gives 0.32 one way and 0.68 the other, the same
    // place.
    double const start = sliding_ ? 1.0 - std::clamp(currentProgress, 0.0, 1.0) : 0.0;
    sliding_ = true;
    in_ = in;
    return start;
}

bool LumoStripSlideModel::animationEnded()
{
    if (!sliding_)
        return false;
    sliding_ = false;
    return !in_;
}

double LumoStripSlideModel::curve(double progress)
{
    double const t = std::clamp(progress, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
}

LumoScreenFrame LumoStripSlideModel::frameAt(LumoScreenFrame const& visible, LumoScreenFrame const& invisible,
                                             bool in, double progress)
{
    LumoScreenFrame const& from = in ? invisible : visible;
    LumoScreenFrame const& to = in ? visible : invisible;
    double const share = curve(progress);
    auto const mix = [share](double a, double b) { return a + (b - a) * share; };
    return {mix(from.x, to.x), mix(from.y, to.y), mix(from.width, to.width), mix(from.height, to.height)};
}

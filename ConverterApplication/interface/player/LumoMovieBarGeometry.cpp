/*
 * Pure functions that turn frame numbers and movie fractions into points, keeping nothing between
 * calls. Both trackbar rectangles share one inset rule and differ only in height, so a fraction
 * maps to the same x for drawing and for hit-testing. Loaded portions pass through
 * fillRectForPortion, solidRuns and wholeFillRect in that order, and half points taken off by the
 * first are made up by the last.
 */
#include "ConverterApplication/interface/player/LumoMovieBarGeometry.h"

#include <algorithm>
#include <cmath>

namespace LumoMovieBarGeometry {

double whole(double v)
{
    return std::round(v);
}

LumoRect innerControllerRect(LumoRect r, double h)
{
    // A bar narrower than its two insets has no track: nothing is drawn
    // there and no press hits it.
    double const width = std::max(r.width - 2 * kInset, 0.0);
    return LumoRect{r.x + kInset, r.y + (r.height - h) / 2, width, h};
}

LumoRect trackbarDrawRect(LumoRect bounds)
{
    return innerControllerRect(bounds, kDrawHeight);
}

LumoRect trackbarMouseTrackingRect(LumoRect bounds)
{
    return innerControllerRect(bounds, kTrackingHeight);
}

double locationFromFraction(double f, LumoRect r)
{
    // The left limit is applied last: on a track of no width the right limit is r.x - 1, and the
    // result is still r.x.
    return std::max(r.x, std::min(r.x + f * r.width, r.x + r.width - 1));
}

LumoRect playHeadRect(double f, LumoRect r, bool forMouseTracking)
{
    double const x = std::min(r.x + f * r.width - 6, r.x + r.width - 7);
    return LumoRect{x, r.y, 12, forMouseTracking ? 17.0 : 13.0};
}

LumoRect selectionStartRect(double x, LumoRect r)
{
    return LumoRect{x - 8, r.y - 7, 8, 10};
}

LumoRect selectionEndRect(double x, LumoRect r)
{
    return LumoRect{x, r.y - 7, 8, 10};
}

LumoRect fillRectForPortion(Portion p, long frameCount, LumoRect r)
{
    double const n = static_cast<double>(frameCount - 1);
    double x = r.x;
    double width = 0;
    if (n > 0) {
        x = r.x + (p.start / n) * r.width;
        if (p.length > 0)
            width = (p.length / n) * r.width + 0.5;
    } else if (p.length > 0) {
        width = r.width;
    }
    // With 101 frames on a track from 12 to 212, start 50 and length 50 give x 112 and width
    // 100.5, which is cut to 99.5. A start of 100 gives -0.5 here, which the return raises to 0.
    if (x + width >= r.x + r.width)
        width = r.x + r.width - x - 0.5;
    return LumoRect{x, r.y, std::max(width, 0.0), r.height};
}

std::vector<LumoRect> solidRuns(std::vector<LumoRect> const& fills, LumoRect track)
{
    std::vector<LumoRect> runs;
    // Starting at the track's left with no width joins a first fill within 1.5 points of that edge
    // to it. Fills must come in ascending order, as a run's left edge never moves back.
    LumoRect run{track.x, track.y, 0, track.height};
    auto const finish = [&] {
        if (run.width > 0)
            runs.push_back(run);
    };
    for (LumoRect const& f : fills) {
        if (f.x > run.x + run.width + 1.5) {
            finish();
            run = LumoRect{f.x, track.y, 0, track.height};
        }
        // A portion lying inside the run so far never shortens it.
        run.width = std::max(run.width, f.x + f.width - run.x);
    }
    finish();
    return runs;
}

LumoRect wholeFillRect(LumoRect s)
{
    double const left = whole(s.x);
    // A fill cut to end at 211.5 gets its right edge back at 212.
    double const right = whole(s.x + s.width + 0.5);
    return LumoRect{left, s.y, right - left, s.height};
}

std::array<LumoPoint, 5> markPolygon(std::int64_t a, std::int64_t b, long frameCount, LumoRect t)
{
    if (b <= 0)
        b = a;
    double const n = static_cast<double>(frameCount - 1);
    double const w = t.width;
    double const xa = n > 0 ? static_cast<double>(a) / n * w : 0;
    double const xb = n > 0 ? static_cast<double>(b) / n * w : 0;
    // Both sides are rounded before the comparison, so a mark a fraction of a point short of the
    // right end is shifted too.
    double const da = whole(xa) == whole(w) ? -1 : 0;
    double const db = whole(xb) == whole(w) ? -1 : 0;
    double const left = whole(t.x + xa);
    double const right = whole(t.x + xb);
    double const bottom = whole(t.y - 3) + 0.5;
    double const top = whole(t.y + t.height - 6) + 0.5;
    LumoPoint const foot{left - 3 + da, bottom};
    return {foot, LumoPoint{right + 4 + db, bottom}, LumoPoint{right + 0.5 + db, top},
            LumoPoint{left + 0.5 + da, top}, foot};
}

std::optional<double> boundaryX(std::int64_t frame, long frameCount, LumoRect t)
{
    double const n = static_cast<double>(frameCount - 1);
    if (n <= 0)
        return std::nullopt;
    return whole(t.x + t.width * static_cast<double>(frame) / n) + 0.5;
}

LumoRect trackingTimecodeRect(double anchor, double w, double h, LumoRect t)
{
    // Only one end is corrected, which is enough while w is at most the track's width.
    double x = anchor - w / 2;
    if (x < t.x)
        x = t.x;
    else if (x + w > t.x + t.width)
        x = t.x + t.width - w;
    return LumoRect{x, t.y + 8, w, h};
}

LumoRect fullScreenTrackRect(LumoRect bounds)
{
    return LumoRect{bounds.x + 6, bounds.y, std::max(bounds.width - 12, 0.0), bounds.height};
}

LumoRect fullScreenPlayHeadRect(double f, LumoRect bounds)
{
    return LumoRect{f * (bounds.width - bounds.height) + (bounds.height - 9) / 2, (bounds.height - 9) / 2, 9, 9};
}

} // namespace LumoMovieBarGeometry

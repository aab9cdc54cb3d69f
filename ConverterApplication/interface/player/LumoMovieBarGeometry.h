// Where the controller bar draws and hit-tests, as plain numbers: the track,
// the play head and handle rectangles, the loaded runs, the mark polygons,
// the clip boundaries and the dragged handle's timecode. Points with y
// growing upwards, as the bar measures them; the widget converts once, when
// it paints. No toolkit here, so that every rule is tested headless.
//
// N below is the clip's frame count less one. A clip of one frame (N <= 0)
// has no scale to map frames on: a portion of any length covers the whole
// track, marks sit at its left edge and no boundary line is drawn, so that
// nothing divides by zero.
#pragma once

#include "ConverterApplication/interface/player/LumoMovieControllerOutlets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace LumoMovieBarGeometry {

// Both insets of the track from the bar's ends.
inline constexpr double kInset = 12;
inline constexpr double kDrawHeight = 8;
inline constexpr double kTrackingHeight = 16;

// R inset by 12 points at both ends (never to a negative width), h high,
// centred vertically in R.
LumoRect innerControllerRect(LumoRect r, double h);
LumoRect trackbarDrawRect(LumoRect bounds);
LumoRect trackbarMouseTrackingRect(LumoRect bounds);

// The x of a time at fraction f of the movie: never the right edge itself,
// at most R.x + R.w - 1, and never left of R.x.
double locationFromFraction(double f, LumoRect r);
// The play head's 12-point image centred on f's position, its left edge at
// most R.x + R.w - 7; 17 high instead of 13 for hit-testing.
LumoRect playHeadRect(double f, LumoRect r, bool forMouseTracking);
// The handles, 8 by 10 below the track's bottom: the in handle left of its
// time's x, the out handle right of it.
LumoRect selectionStartRect(double x, LumoRect r);
LumoRect selectionEndRect(double x, LumoRect r);
inline constexpr LumoPoint kSelectionMarkerOffset{8, 10};

// A span of frames, as the clip's loaded portions and the selection come.
struct Portion {
    double start = 0;
    double length = 0;
};
// R's height at R.y over the portion; length 0 gives width 0, a portion
// reaching the track's end stops half a point short of it, one wholly past
// it has width 0.
LumoRect fillRectForPortion(Portion p, long frameCount, LumoRect r);
// The solid runs of the portions' fill rectangles, in their order: a
// rectangle more than 1.5 points right of the run so far starts a new run.
// Runs of no width are left out.
std::vector<LumoRect> solidRuns(std::vector<LumoRect> const& fills, LumoRect track);
// A run (or the selection fill) made whole: the nearest whole x at its left,
// and the nearest whole number to its right edge plus half a point.
LumoRect wholeFillRect(LumoRect s);

// The closed outline of a mark from frame a to frame b (b = a for b <= 0):
// a spike 7 points wide at its foot for one frame, a trapezium for a range;
// a mark at the track's right end shifted 1 point left.
std::array<LumoPoint, 5> markPolygon(std::int64_t a, std::int64_t b, long frameCount, LumoRect t);
// The x of the boundary line of a clip starting at the frame; none without
// a frame scale.
std::optional<double> boundaryX(std::int64_t frame, long frameCount, LumoRect t);
// The dragged handle's timecode, w wide, centred on the anchor 8 points up
// from the track's bottom, kept inside the track at both ends.
LumoRect trackingTimecodeRect(double anchor, double w, double h, LumoRect t);

// The full-screen trackbar: its track inset 6 at both ends, and the 9 by 9
// head whose centre runs from B.h / 2 to B.w - B.h / 2.
LumoRect fullScreenTrackRect(LumoRect bounds);
LumoRect fullScreenPlayHeadRect(double f, LumoRect bounds);

// Nearest whole number, halves away from zero.
double whole(double v);

} // namespace LumoMovieBarGeometry

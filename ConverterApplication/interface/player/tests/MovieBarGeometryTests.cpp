// The bar's and the overlays' geometry, in points with y growing upwards.
#include "ConverterApplication/interface/player/LumoMovieBarGeometry.h"
#include "ConverterApplication/interface/player/LumoOverlayLayout.h"

#include <gtest/gtest.h>

namespace {

namespace G = LumoMovieBarGeometry;

void expectBarRect(LumoRect actual, LumoRect expected, std::string const& what)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x) << what;
    EXPECT_DOUBLE_EQ(actual.y, expected.y) << what;
    EXPECT_DOUBLE_EQ(actual.width, expected.width) << what;
    EXPECT_DOUBLE_EQ(actual.height, expected.height) << what;
}

// A bar 424 wide and 24 high: a track 400 wide at x 12.
LumoRect const barBounds{0, 0, 424, 24};
LumoRect const track = G::trackbarDrawRect(barBounds);

} // namespace

TEST(MovieBarGeometry, TrackRectanglesAreInsetAndCentred)
{
    struct Case {
        LumoRect bounds;
        LumoRect draw;
        LumoRect tracking;
    } const cases[] = {
        {{0, 0, 424, 24}, {12, 8, 400, 8}, {12, 4, 400, 16}},
        {{10, 5, 100, 30}, {22, 16, 76, 8}, {22, 12, 76, 16}},
        // Narrower than both insets: no track at all, never a negative one.
        {{0, 0, 20, 24}, {12, 8, 0, 8}, {12, 4, 0, 16}},
    };
    for (Case const& c : cases) {
        expectBarRect(G::trackbarDrawRect(c.bounds), c.draw, "draw");
        expectBarRect(G::trackbarMouseTrackingRect(c.bounds), c.tracking, "tracking");
    }
}

TEST(MovieBarGeometry, TimesPlayHeadAndHandles)
{
    struct Case {
        double fraction;
        double x;
        double playHeadX;
    } const cases[] = {
        {0.0, 12, 6},      // the play head's left edge 6 points left of the track
        {0.5, 212, 206},   //
        {1.0, 411, 405},   // the end maps to R.x + R.w - 1, the head at most R.x + R.w - 7
        {0.999, 411, 405}, //
        {1.5, 411, 405},   // never past the end
    };
    for (Case const& c : cases) {
        EXPECT_DOUBLE_EQ(G::locationFromFraction(c.fraction, track), c.x) << c.fraction;
        expectBarRect(G::playHeadRect(c.fraction, track, false), {c.playHeadX, 8, 12, 13}, "head");
        expectBarRect(G::playHeadRect(c.fraction, track, true), {c.playHeadX, 8, 12, 17}, "tracking head");
    }
    // The in handle for time 0 lies wholly left of the track, the out
    // handle right of its time.
    LumoRect const start = G::selectionStartRect(G::locationFromFraction(0, track), track);
    expectBarRect(start, {4, 1, 8, 10}, "start");
    EXPECT_LE(start.x + start.width, track.x);
    expectBarRect(G::selectionEndRect(G::locationFromFraction(0.5, track), track), {212, 1, 8, 10}, "end");
    // A track of no width keeps every time at its left edge.
    EXPECT_DOUBLE_EQ(G::locationFromFraction(0.5, LumoRect{12, 8, 0, 8}), 12);
}

TEST(MovieBarGeometry, PortionsAndTheirRuns)
{
    // 401 frames: a frame is one point of the 400-point track.
    struct Case {
        G::Portion portion;
        long frames;
        LumoRect fill;
    } const cases[] = {
        {{0, 0}, 401, {12, 8, 0, 8}},         // length 0: nothing
        {{100, 50}, 401, {112, 8, 50.5, 8}},  //
        {{300, 100}, 401, {312, 8, 99.5, 8}}, // reaches the end: half a point short
        {{500, 10}, 401, {512, 8, 0, 8}},     // past the end: nothing
        {{0, 1}, 1, {12, 8, 399.5, 8}},       // one frame: the whole track
        {{0, 0}, 1, {12, 8, 0, 8}},           //
        {{0, 5}, 0, {12, 8, 399.5, 8}},       // no frames at all
    };
    for (Case const& c : cases)
        expectBarRect(G::fillRectForPortion(c.portion, c.frames, track), c.fill, "portion");

    // Fill rectangles 1.5 points apart merge; 1.6 apart they do not.
    struct RunCase {
        double gap;
        std::size_t runs;
    } const runs[] = {{1.5, 1}, {1.6, 2}, {0, 1}};
    for (RunCase const& r : runs) {
        std::vector<LumoRect> const fills{{12, 8, 50, 8}, {62 + r.gap, 8, 50, 8}};
        std::vector<LumoRect> const made = G::solidRuns(fills, track);
        ASSERT_EQ(made.size(), r.runs) << r.gap;
        EXPECT_DOUBLE_EQ(made.back().x + made.back().width, 112 + r.gap) << r.gap;
    }
    // A run starts at the track's left edge when the first portion lies
    // within 1.5 points of it; a portion inside a run never shortens it.
    std::vector<LumoRect> const within = G::solidRuns({{13, 8, 100, 8}, {20, 8, 5, 8}}, track);
    ASSERT_EQ(within.size(), 1U);
    expectBarRect(within[0], {12, 8, 101, 8}, "run");
    EXPECT_TRUE(G::solidRuns({}, track).empty());
    // Made whole: halves away from zero, the right edge half a point more.
    expectBarRect(G::wholeFillRect({12.5, 8, 50.2, 8}), {13, 8, 50, 8}, "whole");
}

TEST(MovieBarGeometry, MarksAndBoundaries)
{
    struct Case {
        std::int64_t in;
        std::int64_t out;
        long frames;
        double footLeft;
        double footRight;
        double topLeft;
        double topRight;
    } const cases[] = {
        {100, 0, 401, 109, 116, 112.5, 112.5},   // a one-frame spike, 7 wide at its foot
        {100, 150, 401, 109, 166, 112.5, 162.5}, // a range: a trapezium
        {400, 0, 401, 408, 415, 411.5, 411.5},   // at the last frame: 1 point left
        {0, 0, 401, 9, 16, 12.5, 12.5},          //
        {5, 9, 1, 9, 16, 12.5, 12.5},            // one frame: at the left edge
    };
    for (Case const& c : cases) {
        std::array<LumoPoint, 5> const p = G::markPolygon(c.in, c.out, c.frames, track);
        EXPECT_DOUBLE_EQ(p[0].x, c.footLeft) << c.in;
        EXPECT_DOUBLE_EQ(p[1].x, c.footRight) << c.in;
        EXPECT_DOUBLE_EQ(p[2].x, c.topRight) << c.in;
        EXPECT_DOUBLE_EQ(p[3].x, c.topLeft) << c.in;
        EXPECT_DOUBLE_EQ(p[0].y, 5.5) << c.in;
        EXPECT_DOUBLE_EQ(p[2].y, 10.5) << c.in;
        EXPECT_DOUBLE_EQ(p[4].x, p[0].x);
        EXPECT_DOUBLE_EQ(p[4].y, p[0].y);
    }
    EXPECT_EQ(G::boundaryX(100, 401, track), 112.5);
    EXPECT_EQ(G::boundaryX(100, 1, track), std::nullopt);
    EXPECT_EQ(G::boundaryX(0, 0, track), std::nullopt);
}

TEST(MovieBarGeometry, TrackingTimecodeStaysInsideTheTrack)
{
    struct Case {
        double anchor;
        double x;
    } const cases[] = {{212, 192}, {13, 12}, {411, 372}, {-50, 12}, {900, 372}};
    for (Case const& c : cases)
        expectBarRect(G::trackingTimecodeRect(c.anchor, 40, 11, track), {c.x, 16, 40, 11}, "timecode");
}

TEST(MovieBarGeometry, FullScreenTrackbar)
{
    LumoRect const bounds{0, 0, 300, 20};
    expectBarRect(G::fullScreenTrackRect(bounds), {6, 0, 288, 20}, "track");
    // The head's centre runs from B.h / 2 to B.w - B.h / 2.
    for (double f : {0.0, 0.5, 1.0}) {
        LumoRect const head = G::fullScreenPlayHeadRect(f, bounds);
        EXPECT_DOUBLE_EQ(head.x + head.width / 2, 10 + f * 280) << f;
        EXPECT_DOUBLE_EQ(head.y, 5.5);
        EXPECT_DOUBLE_EQ(head.width, 9);
        EXPECT_DOUBLE_EQ(head.height, 9);
    }
}

TEST(OverlayLayout, InOutHalvesAndTheIncompleteNote)
{
    LumoOverlayLayout::InOutHalves const halves = LumoOverlayLayout::inOutHalves({0, 0, 220, 100});
    expectBarRect(halves.out, {15, 15, 90, 70}, "out, left");
    expectBarRect(halves.in, {115, 15, 90, 70}, "in, right");
    struct Case {
        double windowHeight;
        double y;
    } const notes[] = {{200, 121}, {100, 82}, {0, 82}};
    for (Case const& c : notes)
        EXPECT_DOUBLE_EQ(LumoOverlayLayout::incompleteNoteY(c.windowHeight, 40), c.y) << c.windowHeight;
}

TEST(OverlayLayout, TexturedButtons)
{
    using LumoOverlayLayout::LumoBezelStyle;
    using LumoOverlayLayout::TexturedButton;
    struct Case {
        TexturedButton before;
        TexturedButton after;
    } const cases[] = {
        {{LumoBezelStyle::texturedSquare, false, true, 10, 30}, {LumoBezelStyle::texturedRounded, true, true, 15, 21}},
        {{LumoBezelStyle::texturedSquare, false, false, 10, 30},
         {LumoBezelStyle::texturedRounded, false, false, 13, 25}},
        {{LumoBezelStyle::texturedSquare, true, false, 10, 30},
         {LumoBezelStyle::texturedRounded, true, false, 10, 30}},
        {{LumoBezelStyle::other, false, true, 10, 30}, {LumoBezelStyle::other, false, true, 10, 30}},
    };
    for (Case const& c : cases) {
        TexturedButton const made = LumoOverlayLayout::texturedButton(c.before);
        EXPECT_EQ(made.bezel, c.after.bezel);
        EXPECT_EQ(made.smallControlSize, c.after.smallControlSize);
        EXPECT_DOUBLE_EQ(made.y, c.after.y);
        EXPECT_DOUBLE_EQ(made.height, c.after.height);
    }
}

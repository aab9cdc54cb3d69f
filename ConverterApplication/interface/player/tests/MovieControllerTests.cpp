// The preview controller without a display: whole-frame times, the
// selection and in/out point rules, the in/out actions and the display
// updates, against real movies played on a manual clock and recording
// doubles of the widgets.
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"

#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoSubclip.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

using QuickTime::QTTime;
using QuickTime::QTTimeRange;

// Gives the frames and the matching times at 2500 units a second, so frame 20 is at 2000. Nothing
// puts `in` before `out`, and some tests pass them reversed on purpose.
std::shared_ptr<LumoSubclip> movieControllerTestPoint(std::int64_t in, std::int64_t out)
{
    return LumoSubclip::subclipWithDictionary(LumoProperties{
        {"frameIn", Foundation::Value(in)},
        {"frameOut", Foundation::Value(out)},
        {"timeIn", QTTime{in * 100, 2500, 0}},
        {"timeOut", QTTime{out * 100, 2500, 0}},
        {"displayIn", Foundation::Value("in " + std::to_string(in))},
        {"displayOut", Foundation::Value("out " + std::to_string(out))},
        {"displayDuration", Foundation::Value("duration")},
    });
}

// The second number is the selection's duration, not its end: a selection from 1000 to 1500 reads
// as {1000, 500}.
std::pair<std::int64_t, std::int64_t> movieControllerTestSelection(QuickTime::QTMovie const& movie)
{
    return {movie.selectionStart().timeValue, movie.selectionDuration().timeValue};
}

// A clip shown with one mark at frame 40, listed, the play head on it.
std::shared_ptr<LumoEssenceMark> movieControllerTestMarkedClip(PlayerTestHarness& harness)
{
    auto const clip = harness.showClip();
    auto const mark = std::make_shared<LumoEssenceMark>(
        LumoProperties{{"frameIn", Foundation::Value(40)}, {"frameOut", Foundation::Value(-1)}});
    clip->displayCache().setDisplayEssenceMarks(
        std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>> const>(LumoMarkers::Marks{mark}));
    // The same mark object goes into the clip's cache and into the list, so tests can compare the
    // selected mark by pointer.
    harness.marks.setContent({mark});
    // Moving the play head is itself an update and may already select the mark. Tests that watch
    // the selection clear it again after calling this helper.
    harness.movie().setCurrentTime({4000, 2500, 0});
    return mark;
}

} // namespace

TEST(MovieControllerTime, WholeFramesInSixtyFourBitIntegers)
{
    // The start of the last of 1000 frames, in units of 1/30000 second. Times are capped here and
    // not at the movie's end, because a whole-frame time is always the start of a frame.
    std::int64_t const last = 999 * 1001;
    // A cap so large that it plays no part in the cases about precision.
    std::int64_t const far = std::int64_t{1} << 40;
    // Past 2^24 units a single-precision frame count drops the odd unit.
    std::int64_t const beyondFloat = 1001 * 16761;
    // Three hours at 30000/1001: 323676 whole frames and 324 units.
    std::int64_t const threeHours = 323676 * 1001;
    // A frame is 1001 units, so its half is 500.5: 1500 is 499 past frame 1 and goes down to 1001,
    // 1502 is 501 past it and goes up to 2002. At scale 60000 a frame is 2002 units. At 600 it
    // would be 20.02, no whole number, and the time is left alone, as it is when the scale or
    // sample duration is 0.
    struct Case {
        char const* name;
        QTTime time;
        std::int32_t movieScale;
        std::int64_t sampleDuration;
        std::int64_t last;
        bool truncate;
        std::int64_t expected;
    } const cases[] = {
        {"1500 rounds down", {1500, 30000, 0}, 30000, 1001, last, false, 1001},
        {"1502 rounds up", {1502, 30000, 0}, 30000, 1001, last, false, 2002},
        {"1500 truncates", {1500, 30000, 0}, 30000, 1001, last, true, 1001},
        {"2001 truncates", {2001, 30000, 0}, 30000, 1001, last, true, 1001},
        {"coarser scale unchanged", {1234, 600, 0}, 30000, 1001, last, false, 1234},
        {"finer scale doubles d", {3000, 60000, 0}, 30000, 1001, last, false, 2002},
        {"past the last frame capped", {last + 1500, 30000, 0}, 30000, 1001, last, false, last},
        {"cap in a finer scale", {2 * last + 4000, 60000, 0}, 30000, 1001, last, true, 2 * last},
        {"beyond 2^24 exact", {beyondFloat + 1, 30000, 0}, 30000, 1001, far, false, beyondFloat},
        {"beyond 2^24 truncated", {beyondFloat + 1000, 30000, 0}, 30000, 1001, far, true, beyondFloat},
        {"three hours", {threeHours + 500, 30000, 0}, 30000, 1001, far, false, threeHours},
        {"three hours and a half frame", {threeHours + 501, 30000, 0}, 30000, 1001, far, false, threeHours + 1001},
        {"negative half away from zero", {-1502, 30000, 0}, 30000, 1001, last, false, -2002},
        {"sample duration 0", {1500, 30000, 0}, 30000, 0, last, false, 1500},
        {"movie scale 0", {1500, 30000, 0}, 0, 1001, last, false, 1500},
    };
    for (Case const& c : cases) {
        QTTime const result = LumoMovieTime::wholeFrame(c.time, c.movieScale, c.sampleDuration, c.last, c.truncate);
        EXPECT_EQ(result.timeValue, c.expected) << c.name;
        // The result stays in the scale of the time passed in, even when the frame length and the
        // cap are given in the movie's scale.
        EXPECT_EQ(result.timeScale, c.time.timeScale) << c.name;
    }
    // Rounding changes the value only, and flags the caller set must come through.
    QTTime const flagged = LumoMovieTime::wholeFrame({1500, 30000, 8}, 30000, 1001, last, false);
    EXPECT_EQ(flagged.flags, 8);
}

TEST(MovieControllerTime, ComparesAcrossScalesExactly)
{
    // An indefinite time has scale 0, so cross multiplication would give 0 on both sides and call
    // it equal to any other time. Its flag has to be looked at first, and it then sorts after
    // every finite time.
    QTTime const indefinite{0, 0, QuickTime::kQTTimeIsIndefinite};
    // The sign tells the order of a and b. 1/600 equals 50/30000 because both cross products are
    // 30000. In the larger cases a double, with its 53-bit mantissa, would lose the single unit
    // that separates the two, and 64-bit products would overflow.
    struct Case {
        QTTime a;
        QTTime b;
        int expected;
    } const cases[] = {
        {{1, 600, 0}, {50, 30000, 0}, 0},
        {{1, 600, 0}, {51, 30000, 0}, -1},
        {{std::int64_t{1} << 62, 30000, 0}, {(std::int64_t{1} << 62) - 1, 30000, 0}, 1},
        // The cross products pass 2^64.
        {{std::int64_t{1} << 61, 1 << 30, 0}, {(std::int64_t{1} << 61) + 1, 1 << 30, 0}, -1},
        {{std::int64_t{3} << 60, 3, 0}, {(std::int64_t{1} << 60) + 1, 1, 0}, -1},
        {indefinite, indefinite, 0},
        {indefinite, {5, 600, 0}, 1},
        {{5, 600, 0}, indefinite, -1},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoMovieTime::compare(c.a, c.b), c.expected) << c.a.timeValue << "/" << c.a.timeScale << " vs "
                                                                << c.b.timeValue << "/" << c.b.timeScale;
}

TEST(MovieController, RoundsTheShownMoviesTimesToItsFrames)
{
    PlayerTestHarness harness;
    // No movie: nothing to round to.
    EXPECT_EQ(harness.controller.roundTimeToWholeFrame({1500, 30000, 0}).timeValue, 1500);
    EXPECT_EQ(harness.controller.currentMovieTime(), QuickTime::QTZeroTime);
    harness.view.setMovie(playerTestMovie(30000, 1001, 1000));
    EXPECT_EQ(harness.controller.roundTimeToWholeFrame({1500, 30000, 0}).timeValue, 1001);
    EXPECT_EQ(harness.controller.roundTimeToWholeFrame({1502, 30000, 0}).timeValue, 2002);
    EXPECT_EQ(harness.controller.truncTimeToWholeFrame({2001, 30000, 0}).timeValue, 1001);
    // 2000000 units are about frame 1998 of a movie of 1000 frames, so the time is capped at the
    // start of frame 999.
    EXPECT_EQ(harness.controller.roundTimeToWholeFrame({2'000'000, 30000, 0}).timeValue, 999 * 1001);
    harness.movie().setCurrentTime({5000, 30000, 0});
    // 5000 units are 4.995 frames. The current time is cut down to frame 4, at 4004, where
    // rounding would have named frame 5 before it is reached.
    EXPECT_EQ(harness.controller.currentMovieTime().timeValue, 4004);
    EXPECT_EQ(harness.controller.currentFrame(), 4);
    // The fraction is taken of the last frame's start and not of the duration, so the play head
    // reaches exactly 1 on the last frame.
    EXPECT_DOUBLE_EQ(harness.controller.currentMovieTimeAsFraction(), 4004.0 / (999 * 1001));
}

TEST(MovieController, FractionsOfMoviesWithoutALastFrameAreZero)
{
    PlayerTestHarness harness;
    EXPECT_EQ(harness.controller.movieTimeAsFraction({100, 2500, 0}), 0.0);
    // One frame: its last frame starts at 0.
    harness.view.setMovie(playerTestMovie(2500, 100, 1));
    // The divisor would be the last frame's start, which is 0 here, so the controller has to
    // answer 0 without dividing.
    EXPECT_EQ(harness.controller.movieTimeAsFraction({50, 2500, 0}), 0.0);
    harness.view.setMovie(playerTestMovie(2500, 100, 11));
    EXPECT_EQ(harness.controller.movieTimeAsFraction({0, 2500, 0}), 0.0);
    // The last of 11 frames starts at 1000, which makes 500 exactly half.
    EXPECT_EQ(harness.controller.movieTimeAsFraction({500, 2500, 0}), 0.5);
}

TEST(MovieController, SelectionsBecomeTheClipsCurrentPoint)
{
    // The point that is current before the new selection arrives: none, one that may be changed in
    // place, or one that must stay as it is and can only be joined by a new point.
    enum class Current { None, Editable, Recorded };
    struct Case {
        char const* name;
        Current current;
        bool aggressiveAdd;
        // Start and end are rounded separately: 250 becomes 300 and the end 1250 becomes 1300, so
        // the duration stays 1000. A negative start moves to 0 and keeps its duration. A short
        // range of 20 units collapses onto its start and is kept at 1 unit, while a duration that
        // was 0 from the outset remains 0.
        QTTimeRange range;
        std::pair<std::int64_t, std::int64_t> selection;
        // Points in the clip's list afterwards (the whole-clip entry and
        // the recorded point included), and the current point's frames.
        std::size_t points;
        std::int64_t frameIn;
        std::int64_t frameOut;
        // Whether the current point is still the same object, which tells an update in place from
        // an added point with equal frames.
        bool sameCurrent;
    } const cases[] = {
        {"no point: one is added", Current::None, false, {{250, 2500, 0}, {1000, 2500, 0}}, {300, 1000}, 2, 3, 13, false},
        {"editable point: updated", Current::Editable, false, {{1000, 2500, 0}, {500, 2500, 0}}, {1000, 500}, 2, 10, 15,
         true},
        {"recorded point, aggressive: added", Current::Recorded, true, {{2000, 2500, 0}, {1000, 2500, 0}}, {2000, 1000},
         3, 20, 30, false},
        {"recorded point, another selection: added", Current::Recorded, false, {{3000, 2500, 0}, {500, 2500, 0}},
         {3000, 500}, 3, 30, 35, false},
        {"recorded point, its own selection: kept", Current::Recorded, false, {{2000, 2500, 0}, {1000, 2500, 0}},
         {2000, 1000}, 2, 20, 30, true},
        {"negative start", Current::None, false, {{-500, 2500, 0}, {1000, 2500, 0}}, {0, 1000}, 2, 0, 10, false},
        {"end rounds onto the start", Current::None, false, {{300, 2500, 0}, {20, 2500, 0}}, {300, 1}, 2, 3, 3, false},
        {"duration 0 kept", Current::None, false, {{300, 2500, 0}, {0, 2500, 0}}, {300, 0}, 2, 3, 3, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerTestHarness harness;
        auto const clip = harness.showClip();
        std::shared_ptr<LumoClipProperties> const properties = clip->properties();
        std::shared_ptr<LumoSubclip> before;
        if (c.current == Current::Editable) {
            // The editable point is made by the controller itself, through the same call that is
            // tested below, so the second call meets a point in the state the first one left.
            harness.controller.setCurrentMovieSelection({{500, 2500, 0}, {500, 2500, 0}}, true);
            before = harness.controller.currentMarkInOutPoint();
            ASSERT_TRUE(before && before->editableAsBool());
        } else if (c.current == Current::Recorded) {
            // The recorded point covers frames 20 to 30, the selection {2000, 1000}. Two cases
            // select exactly that range: without `aggressiveAdd` the point is kept, with it a
            // second one is added.
            before = movieControllerTestPoint(20, 30);
            before->setEditableWithBool(false);
            properties->addInOutPoint(before);
            harness.controller.setCurrentMarkInOutPoint(before);
            ASSERT_EQ(harness.controller.currentMarkInOutPoint(), before);
        }
        harness.controller.setCurrentMovieSelection(c.range, true, c.aggressiveAdd);

        EXPECT_EQ(movieControllerTestSelection(harness.movie()), c.selection);
        EXPECT_EQ(properties->inOutPoints().size(), c.points);
        std::shared_ptr<LumoSubclip> const current = harness.controller.currentMarkInOutPoint();
        ASSERT_TRUE(current);
        EXPECT_EQ(current->frameInAsLongLong(), static_cast<std::uint64_t>(c.frameIn));
        EXPECT_EQ(current->frameOutAsLongLong(), static_cast<std::uint64_t>(c.frameOut));
        // With no point beforehand `before` is null, and the comparison is false for the point
        // just added.
        EXPECT_EQ(current == before, c.sameCurrent);
        EXPECT_TRUE(current->enabledAsBool());
        // The texts follow the point.
        EXPECT_EQ(harness.in.last(), current->displayIn());
        EXPECT_EQ(harness.duration.last(), current->displayDuration());
    }
}

TEST(MovieController, GuardFlagsAreClearedWhenAddingAPointRaises)
{
    PlayerTestHarness harness;
    auto const clip = harness.showClip();
    std::shared_ptr<LumoClipProperties> const properties = clip->properties();
    bool raising = true;
    // The observer raises in the middle of the controller's add, while its guard flags are set. It
    // stays registered for the whole test, and `raising` silences it for the steps that follow.
    properties->addObserver("inOutPoints", [&](Foundation::Observable::Change const&) {
        if (raising)
            throw std::runtime_error("refused");
    });
    EXPECT_THROW(harness.controller.setCurrentMovieSelection({{1000, 2500, 0}, {500, 2500, 0}}, false),
                 std::runtime_error);
    raising = false;
    // Neither the add's nor the play-head block's flag stayed set: the play
    // head follows a chosen point and to the selection start.
    harness.controller.setCurrentMarkInOutPoint(movieControllerTestPoint(40, 50));
    EXPECT_EQ(harness.movie().currentTime().timeValue, 4000);
    // The play head is moved away first, since it already stands at 4000 and the next check would
    // otherwise pass without any move.
    harness.movie().setCurrentTime({0, 2500, 0});
    harness.controller.movePlayheadToSelectionStart();
    EXPECT_EQ(harness.movie().currentTime().timeValue, 4000);
}

TEST(MovieController, InOutActions)
{
    // The start of frame 999, the last frame. Selections reach to this time and not to the end of
    // the movie at 100000.
    std::int64_t const last = 99900;
    struct Case {
        char const* name;
        std::int64_t playhead;
        // Start and duration, where {0, 0} means no selection. An in point at 10000 without one
        // selects {10000, 89900}; with {5000, 10000} the end at 15000 is kept, giving {10000,
        // 5000}. An in point on the last frame would leave no length, so it gets 1 unit.
        std::pair<std::int64_t, std::int64_t> selection;
        void (LumoMovieController::*action)();
        std::pair<std::int64_t, std::int64_t> expected;
        std::int64_t expectedTime;
    } const cases[] = {
        {"in point, no selection: to the last frame", 10000, {0, 0}, &LumoMovieController::setMarkInPoint,
         {10000, last - 10000}, 10000},
        {"in point on the last frame: 1 unit", last, {0, 0}, &LumoMovieController::setMarkInPoint, {last, 1}, last},
        {"in point before the selection end", 10000, {5000, 10000}, &LumoMovieController::setMarkInPoint, {10000, 5000},
         10000},
        {"in point after the selection end", 20000, {5000, 10000}, &LumoMovieController::setMarkInPoint,
         {20000, last - 20000}, 20000},
        {"out point before the selection start: from 0", 20000, {50000, 1000}, &LumoMovieController::setMarkOutPoint,
         {0, 20000}, 20000},
        {"out point after the selection start", 20000, {5000, 1000}, &LumoMovieController::setMarkOutPoint,
         {5000, 15000}, 20000},
        {"delete in point", 0, {10000, 5000}, &LumoMovieController::deleteMarkInPoint, {0, 15000}, 0},
        {"delete in point, no selection", 0, {0, 0}, &LumoMovieController::deleteMarkInPoint, {0, 0}, 0},
        {"delete out point", 0, {10000, 5000}, &LumoMovieController::deleteMarkOutPoint, {10000, last - 10000}, 0},
        {"whole clip", 3000, {10000, 5000}, &LumoMovieController::setInOutToWholeClip, {0, last}, 3000},
        {"go to in", 0, {10000, 5000}, &LumoMovieController::gotoMarkInPoint, {10000, 5000}, 10000},
        {"go to out", 0, {10000, 5000}, &LumoMovieController::gotoMarkOutPoint, {10000, 5000}, 15000},
        {"go to in, no selection", 7000, {0, 0}, &LumoMovieController::gotoMarkInPoint, {0, 0}, 7000},
        {"go to out, no selection", 7000, {0, 0}, &LumoMovieController::gotoMarkOutPoint, {0, 0}, 7000},
        {"move to the selection start", 0, {10000, 5000}, &LumoMovieController::movePlayheadToSelectionStart,
         {10000, 5000}, 10000},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerTestHarness harness;
        harness.showClip();
        // An empty selection is left unset and not passed on, because the controller adds a point
        // even for a duration of 0, and the case would no longer start without a point.
        if (c.selection != std::pair<std::int64_t, std::int64_t>{0, 0})
            harness.controller.setCurrentMovieSelection({{c.selection.first, 2500, 0}, {c.selection.second, 2500, 0}},
                                                        false);
        // The play head is placed after the selection so that the case's own time stands when the
        // action runs. The movie is then started, which lets the test see whether a jump stops it.
        harness.movie().setCurrentTime({c.playhead, 2500, 0});
        harness.movie().setRate(1);
        // Counted only now, so that redraws caused by the setup do not hide a missing one from the
        // action.
        int const invalidations = harness.bar.invalidations;
        (harness.controller.*c.action)();
        EXPECT_EQ(movieControllerTestSelection(harness.movie()), c.expected);
        if (c.expectedTime != c.playhead) {
            // A jump stops the movie there.
            EXPECT_EQ(harness.movie().rate(), 0);
        }
        harness.movie().stop();
        EXPECT_EQ(harness.movie().currentTime().timeValue, c.expectedTime);
        // The bar must be redrawn when the selection or the time differs afterwards, and must not
        // be when an action had nothing to do, such as going to the in point without a selection.
        bool const changed = c.expected != c.selection || c.expectedTime != c.playhead;
        EXPECT_EQ(harness.bar.invalidations > invalidations, changed);
    }
}

TEST(MovieController, ClearingSelectsTheWholeClipEntry)
{
    PlayerTestHarness harness;
    auto const clip = harness.showClip();
    harness.controller.setCurrentMovieSelection({{1000, 2500, 0}, {500, 2500, 0}}, false);
    // The list is filled with the clip's points, the whole-clip entry among them, because clearing
    // can only select an entry that the list holds.
    harness.points.setContent(clip->properties()->inOutPoints());
    ASSERT_TRUE(harness.controller.currentMarkInOutPoint());
    harness.controller.clearInOutSelection();
    EXPECT_EQ(movieControllerTestSelection(harness.movie()), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    // The whole-clip entry is selected in the list but does not count as a current point; it
    // stands for having none.
    EXPECT_FALSE(harness.controller.currentMarkInOutPoint());
    ASSERT_EQ(harness.points.selectedObjects().size(), 1u);
    EXPECT_TRUE(harness.points.selectedObjects().front()->wholeClipAsBool());
}

TEST(MovieController, AddingAPointAtThePlayHead)
{
    PlayerTestHarness harness;
    auto const clip = harness.showClip();
    harness.movie().setCurrentTime({1200, 2500, 0});
    harness.controller.addMarkInOutPoint();
    LumoClipProperties::Points const points = clip->properties()->inOutPoints();
    ASSERT_EQ(points.size(), 2u);
    // The play head at 1200 is on frame 12, and the new point begins and ends there.
    EXPECT_EQ(points.back()->frameInAsLongLong(), 12u);
    EXPECT_EQ(points.back()->frameOutAsLongLong(), 12u);
    EXPECT_TRUE(points.back()->enabledAsBool());
    // A second point of the same frame is added disabled.
    harness.controller.addMarkInOutPoint();
    ASSERT_EQ(clip->properties()->inOutPoints().size(), 3u);
    EXPECT_FALSE(clip->properties()->inOutPoints().back()->enabledAsBool());

    // While a point is added, nothing moves the play head to the selection.
    harness.controller.setCurrentMovieSelection({{5000, 2500, 0}, {500, 2500, 0}}, false);
    harness.movie().setCurrentTime({0, 2500, 0});
    // The observer runs while the point is being added and asks for a jump to the selection start
    // at 5000. The play head staying at 0 shows that the request was ignored for that time.
    clip->properties()->addObserver("inOutPoints", [&](Foundation::Observable::Change const&) {
        harness.controller.movePlayheadToSelectionStart();
    });
    harness.controller.addMarkInOutPoint();
    EXPECT_EQ(harness.movie().currentTime().timeValue, 0);
}

TEST(MovieController, PortionsOfEditableAndRecordedPoints)
{
    PlayerTestHarness harness;
    harness.showClip();
    EXPECT_FALSE(harness.controller.selectionAsPortion());
    // The same frames 10 to 20 give two lengths. An editable point's out frame is exclusive, so 20
    // - 10 = 10; a recorded point includes its out frame, so it counts 11. The start and end times
    // do not differ.
    for (bool editable : {true, false}) {
        std::shared_ptr<LumoSubclip> const point = movieControllerTestPoint(10, 20);
        point->setEditableWithBool(editable);
        harness.controller.setCurrentMarkInOutPoint(point);
        std::optional<LumoMovieController::Portion> const portion = harness.controller.selectionAsPortion();
        ASSERT_TRUE(portion);
        EXPECT_EQ(portion->start, 10u);
        EXPECT_EQ(portion->length, editable ? 10u : 11u);
        EXPECT_EQ(harness.controller.selectionStart().timeValue, 1000);
        EXPECT_EQ(harness.controller.selectionEnd().timeValue, 2000);
    }
    // The point's frames are unsigned, so with the in frame at 30 and the out frame at 20 a plain
    // subtraction would wrap around to 2^64 - 10.
    std::shared_ptr<LumoSubclip> const placeholder = movieControllerTestPoint(30, 20);
    placeholder->setPlaceholderWithBool(true);
    harness.controller.setCurrentMarkInOutPoint(placeholder);
    // Its one recorded frame, not nearly 2^64.
    ASSERT_TRUE(harness.controller.selectionAsPortion());
    EXPECT_EQ(harness.controller.selectionAsPortion()->length, 1u);
}

TEST(MovieController, ChoosingPoints)
{
    // `time` is the play head afterwards and `current` whether the chosen point became the current
    // one. A reversed point becomes current but selects nothing, and only a placeholder among
    // those still moves the play head, while the whole-clip entry does neither.
    struct Case {
        char const* name;
        std::int64_t in;
        std::int64_t out;
        bool wholeClip;
        bool placeholder;
        bool playing;
        std::pair<std::int64_t, std::int64_t> selection;
        std::int64_t time;
        bool current;
    } const cases[] = {
        {"a point: selected, play head to its in", 10, 20, false, false, false, {1000, 1000}, 1000, true},
        {"a point while playing: the play head runs on", 10, 20, false, false, true, {1000, 1000}, 7000, true},
        {"the whole clip: nothing selected", 0, 999, true, false, false, {0, 0}, 7000, false},
        {"in after out: nothing selected", 30, 20, false, false, false, {0, 0}, 7000, true},
        {"placeholder, in after out: play head to its in", 30, 20, false, true, false, {0, 0}, 3000, true},
        {"placeholder while playing", 30, 20, false, true, true, {0, 0}, 7000, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerTestHarness harness;
        harness.showClip();
        // Starting from a selection at 5000 and a play head at 7000 makes both outcomes visible: a
        // selection that was emptied, and a play head that was left where it was.
        harness.controller.setCurrentMovieSelection({{5000, 2500, 0}, {500, 2500, 0}}, false);
        harness.movie().setCurrentTime({7000, 2500, 0});
        // The clock is manual, so the movie counts as playing but its time stays at 7000 until the
        // test advances it.
        if (c.playing)
            harness.movie().setRate(1);
        std::shared_ptr<LumoSubclip> const point = movieControllerTestPoint(c.in, c.out);
        point->setWholeClipWithBool(c.wholeClip);
        point->setPlaceholderWithBool(c.placeholder);
        harness.controller.setCurrentMarkInOutPoint(point);
        EXPECT_EQ(movieControllerTestSelection(harness.movie()), c.selection);
        EXPECT_EQ(harness.movie().currentTime().timeValue, c.time);
        EXPECT_EQ(harness.controller.currentMarkInOutPoint() == point, c.current);
    }
}

// A clip's stored points shown in a movie that cannot say them (a stand-in of
// another time scale, too short and without the clip's timecode, as shown
// while the clip's own preview is still being made) stay as they are: the
// movie's selection is no edit of the user's.
TEST(MovieController, ChoosingAPointTheMovieCannotHoldKeepsIt)
{
    for (bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "recorded");
        PlayerTestHarness harness;
        // Four frames of 24 units at 600 a second last 0.16 seconds, whereas the point starts at
        // 1000/2500 = 0.4 seconds. The movie can only hold a shortened selection, and writing that
        // back would destroy the stored point.
        auto const clip = harness.showClip(playerTestMovie(600, 24, 4));
        std::shared_ptr<LumoSubclip> const point = movieControllerTestPoint(10, 20);
        point->setEditableWithBool(editable);
        clip->properties()->addInOutPoint(point);
        // Counted after the point was added, so that an extra point created by choosing it would
        // show.
        std::size_t const count = clip->properties()->inOutPoints().size();

        harness.controller.setCurrentMarkInOutPoint(point);

        LumoClipProperties::Points const points = clip->properties()->inOutPoints();
        ASSERT_EQ(points.size(), count);
        EXPECT_TRUE(std::find(points.begin(), points.end(), point) != points.end());
        EXPECT_EQ(point->frameInAsLongLong(), 10u);
        EXPECT_EQ(point->frameOutAsLongLong(), 20u);
        EXPECT_EQ(point->timeInAsQTTime().timeValue, 1000);
        // The scale is checked along with the value, since a time converted to the movie's 600
        // units would mean the point had been rewritten.
        EXPECT_EQ(point->timeInAsQTTime().timeScale, 2500);
        EXPECT_EQ(harness.controller.currentMarkInOutPoint(), point);
    }
}

TEST(MovieController, ChoosingClips)
{
    PlayerTestHarness harness;
    auto const clip = harness.showClip();
    EXPECT_EQ(harness.view.movieChanges, 1);
    QuickTime::QTMovie& movie = harness.movie();
    // The movie is shown in its production aperture.
    EXPECT_EQ(movie.apertureMode(), "production");
    harness.controller.setCurrentMovieSelection({{1000, 2500, 0}, {500, 2500, 0}}, false);
    // Choosing the clip that is already shown must neither load its movie again nor drop the
    // selection made in it.
    harness.controller.setCurrentFile(clip);
    EXPECT_EQ(harness.view.movieChanges, 1);
    EXPECT_TRUE(harness.controller.currentMarkInOutPoint());

    // A selected mark is put in place first, so that the empty selection after the clip has gone
    // is a result of leaving it.
    harness.marks.setContent({std::make_shared<LumoEssenceMark>()});
    harness.marks.setSelectedObjects(harness.marks.arrangedObjects());
    harness.controller.setCurrentFile(nullptr);
    EXPECT_FALSE(harness.view.shown);
    EXPECT_FALSE(harness.controller.currentMarkInOutPoint());
    EXPECT_EQ(harness.in.last(), "00:00:00:00");
    EXPECT_EQ(harness.out.last(), "00:00:00:00");
    EXPECT_EQ(harness.duration.last(), "00:00:00:00");
    EXPECT_TRUE(harness.marks.selectedObjects().empty());
    // The overlays were hidden when the movie left.
    EXPECT_EQ(harness.markName.hidden.back(), true);
    EXPECT_EQ(harness.inOut.hidden.back(), true);
}

TEST(MovieController, AClipWithoutAProxyKeepsThePreviousMovieStopped)
{
    PlayerTestHarness harness;
    harness.showClip();
    // Holding the movie here keeps it alive whatever the view does, and gives the later comparison
    // its object.
    std::shared_ptr<QuickTime::QTMovie> const shown = harness.view.shown;
    shown->setRate(1);
    auto const empty = std::make_shared<PlayerTestClip>();
    // Caught by hand and not with EXPECT_THROW, because the name and reason of the exception are
    // checked too.
    try {
        harness.controller.setCurrentFile(empty);
        ADD_FAILURE() << "no exception";
    } catch (Foundation::Exception const& exception) {
        EXPECT_NE(exception.name().find("Error Loading Clip"), std::string::npos) << exception.name();
        EXPECT_NE(exception.reason().find("unknown error while loading the clip"), std::string::npos);
    }
    // The failed clip leaves the old movie in the view, but stopped, so that it does not play on
    // after the user has chosen something else.
    EXPECT_EQ(harness.view.shown, shown);
    EXPECT_EQ(shown->rate(), 0);
}

TEST(MovieController, ANewProxyIsLoaded)
{
    PlayerTestHarness harness;
    auto const clip = harness.showClip();
    std::shared_ptr<QuickTime::QTMovie> const other = playerTestMovie25(false);
    // Nothing but the clip is told about the new movie, so the controller must be watching the
    // clip it shows and load the movie by itself.
    clip->setProxyMovie(other);
    EXPECT_EQ(harness.view.shown, other);
}

TEST(MovieController, TimecodeFollowsTheMovie)
{
    PlayerTestHarness harness;
    harness.showClip();
    harness.controller.handleMovieUpdate(0);
    EXPECT_EQ(harness.timecode.last(), "10:00:00:00");
    int const invalidations = harness.bar.invalidations;
    // Setting the time updates the display without a call from the test. 2500 units are one
    // second, and the bar is redrawn exactly once for it.
    harness.movie().setCurrentTime({2500, 2500, 0});
    EXPECT_EQ(harness.timecode.last(), "10:00:01:00");
    EXPECT_EQ(harness.bar.invalidations, invalidations + 1);
    // The same time again changes nothing.
    std::size_t const texts = harness.timecode.shown.size();
    harness.controller.handleMovieUpdate(0);
    EXPECT_EQ(harness.timecode.shown.size(), texts);
    EXPECT_EQ(harness.bar.invalidations, invalidations + 1);

    PlayerTestHarness without;
    // A movie without a timecode track has no start to count from, so dashes are shown in place of
    // a time counted from zero.
    without.showClip(playerTestMovie25(false));
    without.controller.handleMovieUpdate(0);
    EXPECT_EQ(without.timecode.last(), "--:--:--:--");
}

TEST(MovieController, DropFrameTimecodeAtThirtyThousandUnits)
{
    PlayerTestHarness harness;
    // 107892 is the number of drop-frame frames in one hour, so the first frame reads 01:00:00:00.
    harness.view.setMovie(playerTestMovie(30000, 1001, 2000, PlayerTestTimecode{107892, true, 30000, 1001}));
    harness.controller.setTimecode(LumoTimecodeUtilities::timecodeDisplayString(harness.movie().quickTimeMovie()));
    EXPECT_EQ(harness.timecode.last(), "01:00:00:00");
    // Halfway into the frame: the timecode track counts 29.97 frames a
    // second exactly, the movie 30000/1001.
    harness.movie().setCurrentTime({1800 * 1001 + 500, 30000, 0});
    harness.controller.setTimecode(LumoTimecodeUtilities::timecodeDisplayString(harness.movie().quickTimeMovie()));
    // A minute on, frames 0 and 1 are dropped.
    EXPECT_EQ(harness.timecode.last(), "01:01:00:02");
    harness.controller.setTimecode(std::nullopt);
    EXPECT_EQ(harness.timecode.last(), "--:--:--:--");
    EXPECT_FALSE(harness.controller.setTimecode(""));
}

TEST(MovieController, UpdatesWhilePlayingAreThrottled)
{
    PlayerTestHarness harness;
    harness.showClip();
    harness.controller.handleMovieUpdate(0);
    // Paused, the same time again is no change.
    int invalidations = harness.bar.invalidations;
    for (int i = 0; i < 10; ++i)
        harness.controller.handleMovieUpdate(QuickTime::mcActionIdle);
    EXPECT_EQ(harness.bar.invalidations, invalidations);

    harness.movie().setRate(1);
    invalidations = harness.bar.invalidations;
    // Both clocks are moved before each update, and 100 steps of 10 milliseconds make one second,
    // as the timecode at the end confirms.
    for (int i = 0; i < 100; ++i) {
        harness.clocks.advance(10'000);
        harness.runClock->advance(std::chrono::milliseconds(10));
        harness.controller.handleMovieUpdate(QuickTime::mcActionIdle);
    }
    int const updates = harness.bar.invalidations - invalidations;
    // At most 34 redraws in a second put them about 30 milliseconds apart, out of 100 updates
    // offered. The lower bound is the movie's 25 frames a second, below which frames would go
    // unshown.
    EXPECT_LE(updates, 34);
    EXPECT_GE(updates, 25);
    EXPECT_EQ(harness.timecode.last(), "10:00:01:00");
}

TEST(MovieController, ATimePastTheLastFrameIsPulledBack)
{
    PlayerTestHarness harness;
    harness.showClip();
    harness.movie().setRate(1);
    // Updates are throttled while the movie plays, so a second is let pass first and the time
    // change below is not dropped as coming too soon.
    harness.runClock->advance(std::chrono::seconds(1));
    int const invalidations = harness.bar.invalidations;
    // 99990 lies inside the last frame, which starts at 99900, so the time is past the last
    // whole-frame position without being past the movie's end. Frame 999 is 39 seconds and 24
    // frames, hence the timecode.
    harness.movie().setCurrentTime({99990, 2500, 0});
    EXPECT_EQ(harness.movie().rate(), 0);
    EXPECT_EQ(harness.movie().currentTime().timeValue, 99900);
    EXPECT_EQ(harness.timecode.last(), "10:00:39:24");
    // The pull-back's own time change did not update again.
    EXPECT_EQ(harness.bar.invalidations, invalidations + 1);
}

TEST(MovieController, SubclipEditingBindingsAreAnnouncedInOrder)
{
    // Declared before the harness because the observers hold a reference to it; locals are
    // destroyed in reverse order, so it outlives the controller that could still call them.
    std::vector<std::string> told;
    PlayerTestHarness harness;
    for (char const* key : {"canAddSubclips", "canEditCurrentSubclip"})
        harness.controller.addObserver(
            key, [&told](Foundation::Observable::Change const& change) {
                // The observers ask for the call before a change as well, so each key is told
                // twice. The order matters: one key's pair is finished before the next key's
                // begins.
                told.push_back((change.prior ? "will " : "did ") + change.key);
            },
            true);
    harness.controller.triggerSubclipEditingBindings();
    EXPECT_EQ(told, (std::vector<std::string>{"will canAddSubclips", "did canAddSubclips",
                                              "will canEditCurrentSubclip", "did canEditCurrentSubclip"}));
    // Without a clip there is nothing to add a subclip to; showing one is enough to change the
    // answer.
    EXPECT_FALSE(harness.controller.canAddSubclips());
    harness.showClip();
    EXPECT_TRUE(harness.controller.canAddSubclips());
    std::shared_ptr<LumoSubclip> const recorded = movieControllerTestPoint(1, 2);
    recorded->setEditableWithBool(false);
    harness.controller.setCurrentMarkInOutPoint(recorded);
    EXPECT_FALSE(harness.controller.canEditCurrentSubclip());
}

TEST(MovieController, WhichUpdatesFollowTheMarkList)
{
    // `follows` tells whether the update selects the mark under the play head. An idle action
    // counts only while the movie plays, because a paused movie has not moved.
    struct Case {
        char const* name;
        std::uint16_t action;
        bool playing;
        bool follows;
    } const cases[] = {
        {"time change", 0, false, true},
        {"idle while paused", QuickTime::mcActionIdle, false, false},
        {"idle while playing", QuickTime::mcActionIdle, true, true},
        {"go to time", QuickTime::mcActionGoToTime, false, false},
        {"volume", QuickTime::mcActionSetVolume, false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerTestHarness harness;
        auto const mark = movieControllerTestMarkedClip(harness);
        // The helper's own time change may have selected the mark, and a selection left from there
        // would pass for the result of the action under test.
        harness.marks.setSelectedObjects({});
        if (c.playing)
            harness.movie().setRate(1);
        harness.runClock->advance(std::chrono::seconds(1));
        harness.controller.handleMovieUpdate(c.action);
        EXPECT_EQ(harness.marks.selectedObjects().size(), c.follows ? 1u : 0u);
    }
}

TEST(MovieController, TheMovieLayerNeverSeesWhatAnUpdateRaises)
{
    PlayerTestHarness harness;
    auto const mark = movieControllerTestMarkedClip(harness);
    auto const refuse = [](Foundation::Observable::Change const&) { throw std::runtime_error("refused"); };
    harness.marks.setSelectedObjects({});
    // Registered after the selection was cleared, because clearing it is a change too and would
    // raise here in the test.
    std::uint64_t observer = harness.marks.addObserver(AppKit::SelectionKey, refuse);
    // Through the movie layer's action filter (set volume): discarded.
    EXPECT_NO_THROW(harness.movie().setVolume(0.5f));
    harness.marks.removeObserver(observer);
    // The mark is selected although the observer raised, so the exception was discarded only after
    // the update had done its work.
    EXPECT_EQ(harness.marks.selectedObjects(), LumoMarkers::Marks{mark});
    // Called directly, the update lets it pass, its guard cleared.
    harness.marks.setSelectedObjects({});
    observer = harness.marks.addObserver(AppKit::SelectionKey, refuse);
    EXPECT_THROW(harness.controller.handleMovieUpdate(0), std::runtime_error);
    harness.marks.removeObserver(observer);
    harness.marks.setSelectedObjects({});
    // An update whose guard was still set from the exception would return without selecting
    // anything, so the selected mark proves that it was cleared.
    harness.controller.handleMovieUpdate(0);
    EXPECT_EQ(harness.marks.selectedObjects(), LumoMarkers::Marks{mark});
}

// The full-screen HUD's fading and placement and the thumbnail strip's
// frames and sliding, as tables of events and cases on a clock that moves
// only when the table says so.
#include "ConverterApplication/interface/fullscreen/LumoHUDFadeModel.h"
#include "ConverterApplication/interface/fullscreen/LumoHUDPlacement.h"
#include "ConverterApplication/interface/fullscreen/LumoStripGeometry.h"
#include "ConverterApplication/interface/fullscreen/LumoStripSlideModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Fade = LumoHUDFadeModel::Fade;
using HUDState = LumoHUDFadeModel::State;
using std::chrono::milliseconds;

// One value for each event method of the model, so that a table row can name a call as data; the
// switch in the test maps it back.
enum class HUDEvent { OrderFront, OrderOut, PointerOnHUD, KeyPress, TimerFired, AnimationEnded };

// One event with what must hold after it. The state, timer and step are all checked, so a row also
// pins what the event leaves unchanged.
struct HUDFadeCase {
    char const* what;
    milliseconds at; // on the manual clock, from the start of the case
    HUDEvent event;
    double alpha;    // the HUD's opacity when the event arrives
    HUDState state;
    std::optional<milliseconds> fireAt; // none: parked
    LumoHUDFadeModel::Step step;
};

// Builds an expected Step with the fade first, because the rows nearly always have to name it,
// while the flags default to false. The return puts the values back into the order of Step's
// members, which aggregate initialisation depends on.
constexpr LumoHUDFadeModel::Step hudStep(Fade start, bool stopIn = false, bool stopOut = false, bool in = false,
                                         bool out = false)
{
    return {stopIn, stopOut, in, out, start};
}

} // namespace

// Replays event sequences against the fade model and compares state, timer and step after each
// event. Opacity comes from the table, since the model never computes it; a row can therefore give
// alpha 1.0 while the state is still FadingIn, as no AnimationEnded has been sent.
TEST(FullScreenHUDFade, EventsOnAManualClockGiveStatesTimerAndAnimations)
{
    constexpr auto parked = std::nullopt;
    // Each row follows the one before it; a row with "what" starts afresh.
    std::vector<HUDFadeCase> const rows = {
        {"a hidden HUD brought forward fades in and arms 2.0 s", milliseconds(0), HUDEvent::OrderFront, 0.0,
         HUDState::FadingIn, milliseconds(2000), hudStep(Fade::In, false, false, true)},
        {nullptr, milliseconds(300), HUDEvent::AnimationEnded, 1.0, HUDState::Shown, milliseconds(2000), hudStep(Fade::None)},
        {nullptr, milliseconds(800), HUDEvent::OrderFront, 1.0, HUDState::Shown, milliseconds(2800),
         hudStep(Fade::None, false, false, true)},
        {nullptr, milliseconds(2800), HUDEvent::TimerFired, 1.0, HUDState::FadingOut, parked, hudStep(Fade::Out)},
        {nullptr, milliseconds(3100), HUDEvent::AnimationEnded, 0.0, HUDState::Hidden, parked,
         hudStep(Fade::None, false, false, false, true)},

        {"the pointer on the HUD parks the timer; a key press re-arms it", milliseconds(0), HUDEvent::OrderFront, 0.0,
         HUDState::FadingIn, milliseconds(2000), hudStep(Fade::In, false, false, true)},
        {nullptr, milliseconds(500), HUDEvent::PointerOnHUD, 0.5, HUDState::FadingIn, parked, hudStep(Fade::None)},
        {nullptr, milliseconds(60000), HUDEvent::KeyPress, 1.0, HUDState::FadingIn, milliseconds(62000), hudStep(Fade::None)},

        {"a fade-out is stopped by a move and turned into a fade-in", milliseconds(0), HUDEvent::OrderFront, 1.0,
         HUDState::Shown, milliseconds(2000), hudStep(Fade::None, false, false, true)},
        {nullptr, milliseconds(2000), HUDEvent::TimerFired, 1.0, HUDState::FadingOut, parked, hudStep(Fade::Out)},
        {nullptr, milliseconds(2100), HUDEvent::OrderFront, 0.7, HUDState::FadingIn, milliseconds(4100),
         hudStep(Fade::In, false, true, true)},
        {nullptr, milliseconds(2200), HUDEvent::TimerFired, 0.8, HUDState::FadingOut, parked,
         hudStep(Fade::Out, true)},

        {"a fade-out on a transparent HUD does not start", milliseconds(0), HUDEvent::TimerFired, 0.0,
         HUDState::Hidden, parked, hudStep(Fade::None)},

        {"ordering out stops the running fades and parks the timer", milliseconds(0), HUDEvent::OrderFront, 0.2,
         HUDState::FadingIn, milliseconds(2000), hudStep(Fade::In, false, false, true)},
        {nullptr, milliseconds(100), HUDEvent::OrderOut, 0.4, HUDState::Hidden, parked,
         hudStep(Fade::None, true, false, false, true)},
    };
    // Empty until the first titled row fills it, so the table must begin with a row that has a
    // title; otherwise the calls below would go through an empty optional.
    std::optional<LumoHUDFadeModel> model;
    std::string what;
    // An hour away from the clock's zero, so that a fire date computed from the delay alone,
    // without now, would not match.
    LumoHUDFadeModel::TimePoint const start{std::chrono::hours(1)};
    for (HUDFadeCase const& row : rows) {
        if (row.what) {
            // Replaces the model, so neither state nor fire date leaks from one sequence into the
            // next. The title is kept for the untitled rows that follow.
            model.emplace();
            what = row.what;
        }
        SCOPED_TRACE(what + " (at " + std::to_string(row.at.count()) + " ms)");
        auto const now = start + row.at;
        // The pointer and key events return no step, so this default stays and must equal the
        // row's hudStep(Fade::None).
        LumoHUDFadeModel::Step step;
        switch (row.event) {
        case HUDEvent::OrderFront: step = model->orderFront(now, row.alpha); break;
        case HUDEvent::OrderOut: step = model->orderOut(); break;
        case HUDEvent::PointerOnHUD: model->pointerOnHUD(); break;
        case HUDEvent::KeyPress: model->keyPressed(now); break;
        // The model does not compare the firing with its fire date. One row fires at 2200 ms while
        // the timer is armed for 4100 ms, and the fade-out still starts.
        case HUDEvent::TimerFired: step = model->timerFired(row.alpha); break;
        case HUDEvent::AnimationEnded: step = model->animationEnded(row.alpha); break;
        }
        EXPECT_EQ(model->state(), row.state);
        EXPECT_EQ(step, row.step);
        if (row.fireAt) {
            // The fire date is an optional, so a parked timer fails this comparison too.
            EXPECT_EQ(model->fireDate(), start + *row.fireAt);
        } else {
            EXPECT_EQ(model->fireDate(), std::nullopt);
        }
    }
}

// Checks which stored texts are honoured for a 400 by 100 HUD. The default is x = (1280 - 400) / 2
// = 440 and y = 1024 / 4 - 100 / 2 = 206.
TEST(FullScreenHUDPlacement, DefaultStoredAndOffScreenOrigins)
{
    LumoScreenFrame const screen{0, 0, 1280, 1024};
    struct Case {
        char const* what;
        std::optional<std::string> stored;
        LumoScreenPoint origin;
    } const cases[] = {
        {"nothing stored: centred, a quarter up", std::nullopt, {440, 206}},
        {"a dragged position", "{12, 700.5}", {12, 700.5}},
        {"partly off the screen still shows", "{1200, -80}", {1200, -80}},
        {"wholly off to the right: the default", "{1280, 300}", {440, 206}},
        {"from a larger monitor, above this one", "{100, 1500}", {440, 206}},
        {"not a point", "{12 700}", {440, 206}},
        {"empty", "", {440, 206}},
    };
    // At {1200, -80} the HUD spans x 1200 to 1600 and y -80 to 20, so a corner overlaps the
    // screen. At x = 1280 it only touches the right edge, which does not count as overlapping.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LumoHUDPlacement::origin(screen, 400, 100, c.stored), c.origin);
    }
}

// Covers both directions of the text form: written points must come back equal, and text that is
// not exactly two finite numbers in braces must give no point.
TEST(FullScreenHUDPlacement, PointTextReadsBackWhatIsWrittenAndRefusesTheRest)
{
    // The small value 1e-7 is written with an exponent, so the parser has to accept that form as
    // well as plain decimals and minus signs.
    for (LumoScreenPoint const point : {LumoScreenPoint{440, 206}, LumoScreenPoint{-3.25, 1e-7},
                                        LumoScreenPoint{123456.789, -0.5}}) {
        std::string const text = LumoHUDPlacement::textFromPoint(point);
        EXPECT_EQ(LumoHUDPlacement::pointFromText(text), point) << text;
    }
    // Pins the exact text, which a round trip alone would not: no decimals on whole numbers and
    // one blank after the comma.
    EXPECT_EQ(LumoHUDPlacement::textFromPoint({440, 206}), "{440, 206}");

    struct Case {
        char const* text;
        std::optional<LumoScreenPoint> point;
    } const cases[] = {
        {"{440, 206}", LumoScreenPoint{440, 206}},
        {" {1,2} ", LumoScreenPoint{1, 2}},
        {"{ -1.5 , +2e2 }", LumoScreenPoint{-1.5, 200}},
        {"{1, 2, 3}", std::nullopt},
        {"{+-1, 2}", std::nullopt},
        {"{1, }", std::nullopt},
        {"{, 2}", std::nullopt},
        {"1, 2", std::nullopt},
        {"{1, 2", std::nullopt},
        {"{nan, 2}", std::nullopt},
        {"{inf, 2}", std::nullopt},
        {"{1e999, 2}", std::nullopt},
        {"{0x10, 2}", std::nullopt},
        {"{}", std::nullopt},
        {"{", std::nullopt},
        {"", std::nullopt},
    };
    // The refusals fail at different steps: "0x10" stops parsing at the x, "1e999" is out of
    // range, "nan" parses but is not finite, and "{1, 2, 3}" leaves "2, 3" as the second number.
    for (Case const& c : cases)
        EXPECT_EQ(LumoHUDPlacement::pointFromText(c.text), c.point) << c.text;
}

// Checks the three frames on either side of the scroller's threshold, then the cell side. With
// content 1281 wide the height is 180 + 15 = 195, so the strip starts at 1024 - 195 = 829 and its
// activation area at 829 - 16 = 813.
TEST(FullScreenStripGeometry, FramesFromTheScreenAndTheContent)
{
    LumoScreenFrame const screen{0, 0, 1280, 1024};
    struct Case {
        char const* what;
        double contentWidth, contentHeight;
        LumoScreenFrame visible, invisible, activation;
    } const cases[] = {
        {"narrower than the screen: one cell high at the top edge", 900, 180, {0, 844, 1280, 180}, {0, 1024, 1280, 180},
         {0, 828, 1280, 196}},
        {"as wide as the screen: still no scroller", 1280, 90, {0, 934, 1280, 90}, {0, 1024, 1280, 90},
         {0, 918, 1280, 106}},
        {"wider: taller by the scroller", 1281, 180, {0, 829, 1280, 195}, {0, 1024, 1280, 195}, {0, 813, 1280, 211}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The last value is the scroller height; it counts only when the content is strictly wider
        // than 1280.
        LumoStripGeometry const geometry{screen, c.contentWidth, c.contentHeight, 15};
        EXPECT_EQ(geometry.visibleFrame(), c.visible);
        EXPECT_EQ(geometry.invisibleFrame(), c.invisible);
        EXPECT_EQ(geometry.activationFrame(), c.activation);
    }
    // A screen not at the origin keeps its own x and top edge.
    LumoStripGeometry const offset{{100, 50, 800, 600}, 200, 90, 15};
    // The top edge is 50 + 600 = 650, so a strip 90 high starts at 560 when visible and at 650
    // when hidden.
    EXPECT_EQ(offset.visibleFrame(), (LumoScreenFrame{100, 560, 800, 90}));
    EXPECT_EQ(offset.invisibleFrame(), (LumoScreenFrame{100, 650, 800, 90}));

    struct Side {
        double magnification, side;
    } const sides[] = {{0.5, 90}, {1.0, 180}, {0.25, 45}, {0.3333, 60}, {0.0, 180}, {-1, 180},
                       {std::numeric_limits<double>::quiet_NaN(), 180}, {1e300, 18000}};
    // Zero, negative and NaN magnifications count as 1 and give 180. For 0.3333 the product 59.994
    // rounds to 60, and 1e300 is capped at 100 times 180.
    for (Side const& s : sides)
        EXPECT_EQ(LumoStripGeometry::cellSide(s.magnification), s.side) << s.magnification;
}

// Runs one model through starts, repeats, reversals and ends, checking its answers and that a
// reversal causes no jump. The steps depend on each other, so their order matters.
TEST(FullScreenStripSlide, ReversalsContinueFromWhereTheStripIs)
{
    LumoScreenFrame const visible{0, 844, 1280, 180};
    LumoScreenFrame const invisible{0, 1024, 1280, 180};
    enum class Call { In, Out, Ended };
    // For In and Out only starts is compared, for Ended only orderOut; sliding is checked after
    // every step.
    struct Step {
        Call call;
        double progress; // of the running slide when asked
        std::optional<double> starts;
        bool orderOut;
        bool sliding;
    } const steps[] = {
        {Call::In, 0.0, 0.0, false, true},
        {Call::In, 0.3, std::nullopt, false, true}, // the same way: nothing changes
        {Call::Out, 0.4, 0.6, false, true},         // reversed at 0.4: out from 0.6
        {Call::Out, 0.7, std::nullopt, false, true},
        {Call::In, 0.75, 0.25, false, true},
        {Call::Ended, 1.0, std::nullopt, false, false}, // an ended slide in keeps the strip
        {Call::Out, 0.0, 0.0, false, true},
        {Call::Ended, 1.0, std::nullopt, true, false},  // ordered out only now
        {Call::Ended, 1.0, std::nullopt, false, false},
    };
    LumoStripSlideModel model;
    int row = 0;
    for (Step const& step : steps) {
        SCOPED_TRACE(row++);
        // Must be read before animate(), which overwrites the direction.
        bool const wasIn = model.slidingIn();
        if (step.call == Call::Ended) {
            EXPECT_EQ(model.animationEnded(), step.orderOut);
        } else {
            bool const in = step.call == Call::In;
            auto const starts = model.animate(in, step.progress);
            EXPECT_EQ(starts, step.starts);
            // A fresh start at progress 0 is left out: no slide was running, so the last direction
            // at progress 0 describes the opposite end of the path, not where the strip rests.
            if (starts && model.sliding() && step.progress > 0) {
                // The frame at the turn is the frame just before it.
                auto const before = LumoStripSlideModel::frameAt(visible, invisible, wasIn, step.progress);
                auto const after = LumoStripSlideModel::frameAt(visible, invisible, in, *starts);
                // For the turn at 0.4, sliding in gives 1024 - 180 * 0.32 = 966.4 and sliding out
                // from 0.6 gives 844 + 180 * 0.68 = 966.4. The tolerance absorbs floating-point
                // rounding.
                EXPECT_NEAR(after.y, before.y, 1e-9);
            }
        }
        EXPECT_EQ(model.sliding(), step.sliding);
    }
    // The ends and the middle are fixed points of the curve, so the expected values follow from
    // the frames alone: halfway is 1024 - 180 / 2 = 934.
    EXPECT_EQ(LumoStripSlideModel::frameAt(visible, invisible, true, 0).y, 1024);
    EXPECT_EQ(LumoStripSlideModel::frameAt(visible, invisible, true, 0.5).y, 934);
    EXPECT_EQ(LumoStripSlideModel::frameAt(visible, invisible, true, 1).y, 844);
    EXPECT_EQ(LumoStripSlideModel::frameAt(visible, invisible, false, 1).y, 1024);
}

// The engine counts timecode with the toolkit's calculators: the cases the
// engine relies on (half step, the edit-rate factory, drop-frame edges,
// refusals) held against them, and a day of frames against the movie layer's
// timecode media handler, an independent counting.
#include "KLV/Assertion.h"
#include "QuickTime/QuickTime.h"
#include "Timecode/TimecodeCalculator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Checks the calculators that createTimecodeCalculator returns, which turn a count of ticks into
// hours, minutes, seconds and frames and back. The first tests hold fixed values and refusals,
// worked out by hand, against both directions. The last two walk whole days: one takes each tick
// to a label and back, the other compares each frame's label with the movie layer's. The helpers
// turn results into text so that a mismatch reads as a timecode, and u8 gives the rate the type
// that selects the overloads taking a nominal rate instead of an edit rate.
unsigned char u8(unsigned value)
{
    return static_cast<unsigned char>(value);
}

// The widths are minimums, so hours past 23 print as they are. Four values of up to three digits,
// three colons and the end mark take 16 of the 32 bytes.
std::string label(unsigned h, unsigned m, unsigned s, unsigned f)
{
    char out[32];
    std::snprintf(out, sizeof out, "%02u:%02u:%02u:%02u", h, m, s, f);
    return out;
}

// The text leaves out the position inside the frame. With several ticks a frame, neighbouring
// ticks give the same text, so a caller that must tell them apart passes subFrame.
template <class Calculator>
std::string split(Calculator const& calculator, unsigned ticks, unsigned char* subFrame = nullptr)
{
    unsigned char h = 0, m = 0, s = 0, f = 0;
    calculator.timecodeFrom(ticks, h, m, s, f, subFrame);
    return label(h, m, s, f);
}

// The text of the broken contract, or "none".
std::string failure(std::function<void()> const& action)
{
    // Only a broken contract is turned into text. Another kind of exception passes through and
    // fails the test that called this.
    try {
        action();
    } catch (util::assertion_failure const& e) {
        return e.what();
    }
    return "none";
}

} // namespace

TEST(EngineTimecode, DropFrameEdges)
{
    auto const at30 = createTimecodeCalculator(u8(30), true, false);
    // Ten minutes at 30 hold 10 * 60 * 30 = 18000 labels, less two in each of nine minutes: 17982.
    // A day has 144 such blocks.
    EXPECT_EQ(at30->ticksPerDay(), 144u * 17982u);
    // Minute 0 drops nothing and uses frames 0 to 1799, so frame 1800 opens minute 1, whose labels
    // 00 and 01 are skipped.
    EXPECT_EQ(split(*at30, 1800), "00:01:00:02");
    EXPECT_EQ(split(*at30, 1799), "00:00:59:29");
    EXPECT_EQ(split(*at30, 17982), "00:10:00:00");
    // One hour is six ten-minute blocks: 6 * 17982 = 107892.
    EXPECT_EQ(at30->absoluteTicksFrom(1, 0, 0, 0, 0), 107892u);
    // A dropped label is acceptable, not valid, and means the minute's first frame.
    EXPECT_TRUE(at30->isAcceptableTimecode(0, 1, 0, 0, 0));
    EXPECT_FALSE(at30->isValidTimecode(0, 1, 0, 0, 0));
    // Three labels give the same tick, so going from label to tick is not one-to-one. Going back
    // from 1800 gives only the valid one, 00:01:00:02.
    EXPECT_EQ(at30->absoluteTicksFrom(0, 1, 0, 0, 0), 1800u);
    EXPECT_EQ(at30->absoluteTicksFrom(0, 1, 0, 1, 0), 1800u);
    EXPECT_EQ(at30->absoluteTicksFrom(0, 1, 0, 2, 0), 1800u);
    // Minutes divisible by ten keep their labels 00 and 01.
    EXPECT_TRUE(at30->isValidTimecode(0, 10, 0, 0, 0));

    // The cast also shows that the factory chose the drop-frame counting. The assertion after it
    // ends the test before a null pointer is used.
    auto const* drop = dynamic_cast<NTSCDropFrameCalculator const*>(at30.get());
    ASSERT_NE(drop, nullptr);
    // The arguments are minute, second and frame. The result is the distance to label 02, and it
    // is above 0 only in second 0 of a minute that drops labels.
    EXPECT_EQ(drop->framesToNextValid(1, 0, 0), 2u);
    EXPECT_EQ(drop->framesToNextValid(1, 0, 1), 1u);
    EXPECT_EQ(drop->framesToNextValid(1, 0, 2), 0u);
    EXPECT_EQ(drop->framesToNextValid(10, 0, 0), 0u);
    EXPECT_EQ(drop->framesToNextValid(1, 1, 0), 0u);

    auto const at60 = createTimecodeCalculator(u8(60), true, false);
    // At 60 four labels go in each dropping minute, so ten minutes hold 36000 - 9 * 4 = 35964
    // frames.
    EXPECT_EQ(at60->ticksPerDay(), 144u * 35964u);
    for (unsigned frame = 0; frame < 4; ++frame)
        EXPECT_FALSE(at60->isValidTimecode(0, 1, 0, u8(frame), 0)) << frame;
    EXPECT_TRUE(at60->isValidTimecode(0, 1, 0, 4, 0));
    // Minute 0 holds 60 * 60 = 3600 frames, and the next one takes the first label that is not
    // dropped, 04.
    EXPECT_EQ(split(*at60, 3600), "00:01:00:04");
}

// Published drop-frame counts (frame number of a label and back).
TEST(EngineTimecode, PublishedDropFrameValuesHold)
{
    // A row is used in both directions, so its label must be a valid one: a dropped label would
    // convert to a frame but not come back. For example, 00:02:00:02 at 30 is 1800 frames of
    // minute 0 plus 1798 of minute 1, 3598.
    struct Case {
        unsigned base;
        unsigned h, m, s, f;
        unsigned frame;
    } const cases[] = {
        {30, 0, 0, 0, 0, 0},
        {30, 0, 0, 59, 29, 1799},
        {30, 0, 1, 0, 2, 1800},
        {30, 0, 2, 0, 2, 3598},
        {30, 0, 9, 59, 29, 17981},
        {30, 0, 10, 0, 0, 17982},
        {30, 0, 11, 0, 2, 19782},
        {30, 1, 0, 0, 0, 107892},
        {30, 10, 0, 0, 0, 1078920},
        {30, 23, 59, 59, 29, 2589407},
        {60, 0, 1, 0, 4, 3600},
        {60, 0, 10, 0, 0, 35964},
        {60, 1, 0, 0, 0, 215784},
        {60, 23, 59, 59, 59, 5178815},
    };
    for (auto const& c : cases) {
        auto const calculator = createTimecodeCalculator(u8(c.base), true, false);
        EXPECT_EQ(calculator->absoluteTicksFrom(u8(c.h), u8(c.m), u8(c.s), u8(c.f), 0), c.frame)
            << label(c.h, c.m, c.s, c.f) << " at " << c.base;
        EXPECT_EQ(split(*calculator, c.frame), label(c.h, c.m, c.s, c.f)) << c.frame << " at " << c.base;
    }
}

TEST(EngineTimecode, TicksPerFrameAndHalfStep)
{
    // The type of the third argument selects the overload: a bool asks for one or two ticks a
    // frame, an unsigned char gives the number of ticks itself.
    EXPECT_EQ(createTimecodeCalculator(u8(25), false, false)->ticksPerDay(), 86400u * 25);
    EXPECT_EQ(createTimecodeCalculator(u8(25), false, true)->ticksPerDay(), 2u * 86400 * 25);
    // A ticks-per-frame of 0 counts as one.
    EXPECT_EQ(createTimecodeCalculator(u8(25), false, u8(0))->ticksPerDay(), 86400u * 25);
    EXPECT_EQ(createTimecodeCalculator(u8(30), true, u8(0))->ticksPerDay(), 144u * 17982);

    auto const fields25 = createTimecodeCalculator(u8(25), false, true);
    // One second is 25 frames of two ticks, 50, and the second half of its first frame adds one.
    EXPECT_EQ(fields25->absoluteTicksFrom(0, 0, 1, 0, 1), 51u);
    // Starts at a value that no tick here can give, so the check below shows that timecodeFrom
    // wrote it.
    unsigned char sub = 9;
    EXPECT_EQ(split(*fields25, 51, &sub), "00:00:01:00");
    EXPECT_EQ(sub, 1);
    // With two ticks a frame the position inside a frame is 0 or 1.
    EXPECT_FALSE(fields25->isValidTimecode(0, 0, 1, 0, 2));

    // 60-frame material with 30-frame drop-frame LTC carrying a field flag.
    auto const in = createTimecodeCalculator(u8(30), true, true);
    auto const out = createTimecodeCalculator(u8(60), true, false);
    // Label 00:01:00:02 is frame 1800, so 2 * 1800 plus the field gives 3601. The same number can
    // go to the 60-frame calculator because both count 35964 ticks in ten minutes. There 3600 is
    // label 04, and 3601 is 05.
    unsigned const ticks = in->absoluteTicksFrom(0, 1, 0, 2, 1);
    EXPECT_EQ(ticks, 3601u);
    EXPECT_EQ(split(*out, ticks), "00:01:00:05");
}

TEST(EngineTimecode, NormalizeFoldsIntoOneDay)
{
    auto const at25 = createTimecodeCalculator(u8(25), false, false);
    auto const at30 = createTimecodeCalculator(u8(30), true, true);
    // The list holds plain pointers. The two owners above keep the calculators alive through the
    // loop.
    for (auto const* calculator : {at25.get(), at30.get()}) {
        unsigned const day = calculator->ticksPerDay();
        EXPECT_EQ(calculator->normalizeTicks(-1), day - 1);
        EXPECT_EQ(calculator->normalizeTicks(static_cast<int>(day)), 0u);
        EXPECT_EQ(calculator->normalizeTicks(static_cast<int>(day) + 7), 7u);
        // The casts keep the sum signed. Two whole days and five ticks below zero fold to five
        // ticks before the end of a day, so adding one day would not be enough.
        EXPECT_EQ(calculator->normalizeTicks(-2 * static_cast<int>(day) - 5), day - 5);
        // The lowest int has no positive counterpart in an int, so folding must not depend on
        // negating it. Only the range is checked here.
        EXPECT_LT(calculator->normalizeTicks(INT_MIN), day);
        // Unfolded, a day or more gives hours from 24.
        EXPECT_EQ(split(*calculator, day), "24:00:00:00");
    }
}

TEST(EngineTimecode, FactoriesChooseTheCountingOrFail)
{
    // A row gives either a refusal text or "none". The last two fields count only when a
    // calculator is made, so the refusal rows leave them at false and 0.
    struct Case {
        char const* name;
        std::function<std::unique_ptr<TimecodeCalculator>()> make;
        char const* failure;
        bool dropFrame;
        unsigned ticksPerDay;
    } const cases[] = {
        {"25/1", [] { return createTimecodeCalculator(25, 1); }, "none", false, 86400 * 25},
        {"30000/1001", [] { return createTimecodeCalculator(30000, 1001); }, "none", true, 144 * 17982},
        {"60000/1001", [] { return createTimecodeCalculator(60000, 1001); }, "none", true, 144 * 35964},
        {"24000/1001 rounds", [] { return createTimecodeCalculator(24000, 1001); }, "none", false, 86400 * 24},
        {"50/2", [] { return createTimecodeCalculator(50, 2); }, "none", false, 86400 * 25},
        {"-25/-1", [] { return createTimecodeCalculator(-25, -1); }, "none", false, 86400 * 25},
        {"0/1", [] { return createTimecodeCalculator(0, 1); }, "assertion failure: non-zero frame rate", false, 0},
        {"25/0", [] { return createTimecodeCalculator(25, 0); }, "assertion failure: non-zero frame rate denominator", false,
            0},
        {"-25/1", [] { return createTimecodeCalculator(-25, 1); }, "assertion failure: positive frame rate", false, 0},
        {"25/-1", [] { return createTimecodeCalculator(25, -1); }, "assertion failure: positive frame rate", false, 0},
        // Rates that would count with a base of 0 and divide by it.
        {"1/30 rounds to 0", [] { return createTimecodeCalculator(1, 30); }, "assertion failure: non-zero frame rate", false,
            0},
        {"256/1 is 0 in eight bits", [] { return createTimecodeCalculator(256, 1); },
            "assertion failure: non-zero frame rate", false, 0},
        {"7680000/1001", [] { return createTimecodeCalculator(7680000, 1001); }, "assertion failure: non-zero frame rate",
            false, 0},
        {"INT_MIN/-1", [] { return createTimecodeCalculator(INT_MIN, -1); }, "assertion failure: non-zero frame rate", false,
            0},
        {"drop frame at 25", [] { return createTimecodeCalculator(u8(25), true, u8(1)); },
            "assertion failure: valid drop frame rate", false, 0},
        {"rate 0", [] { return createTimecodeCalculator(u8(0), false, false); }, "assertion failure: non-zero frame rate",
            false, 0},
        {"rate 0, drop frame", [] { return createTimecodeCalculator(u8(0), true, false); },
            "assertion failure: non-zero frame rate", false, 0},
        {"rate 0, ticks per frame", [] { return createTimecodeCalculator(u8(0), false, u8(2)); },
            "assertion failure: non-zero frame rate", false, 0},
        // 255 frames a second of 255 ticks each: a day of ticks beyond 32 bits.
        {"day beyond 32 bits", [] { return createTimecodeCalculator(u8(255), false, u8(255)); },
            "assertion failure: ticks per day within 32 bits", false, 0},
        {"drop-frame day beyond 32 bits", [] { return createTimecodeCalculator(u8(240), true, u8(255)); },
            "assertion failure: ticks per day within 32 bits", false, 0},
        // 270000/1001 counts drop frame at 270, whose low eight bits (14) are
        // no multiple of 30.
        {"270000/1001", [] { return createTimecodeCalculator(270000, 1001); },
            "assertion failure: valid drop frame rate", false, 0},
    };
    for (auto const& c : cases) {
        std::unique_ptr<TimecodeCalculator> calculator;
        // The result is assigned inside the action, so after a refusal the pointer is still null.
        EXPECT_EQ(failure([&] { calculator = c.make(); }), c.failure) << c.name;
        // Rows that expect a refusal end here. A row that was refused against expectation has
        // already been reported above and must not reach the uses of the pointer below.
        if (!calculator)
            continue;
        EXPECT_EQ(dynamic_cast<NTSCDropFrameCalculator*>(calculator.get()) != nullptr, c.dropFrame) << c.name;
        EXPECT_EQ(calculator->ticksPerDay(), c.ticksPerDay) << c.name;
    }

    auto const at25 = createTimecodeCalculator(u8(25), false, false);
    auto const at30 = createTimecodeCalculator(u8(30), true, false);
    // The limits are strict in this direction: hour 24 is refused, although timecodeFrom gives it
    // for a tick count of a whole day. The frame must be below the base, and the position inside
    // the frame below the ticks per frame.
    EXPECT_EQ(failure([&] { at25->absoluteTicksFrom(24, 0, 0, 0, 0); }), "assertion failure: valid timecode");
    EXPECT_EQ(failure([&] { at25->absoluteTicksFrom(0, 0, 0, 25, 0); }), "assertion failure: valid timecode");
    EXPECT_EQ(failure([&] { at25->absoluteTicksFrom(0, 0, 0, 0, 1); }), "assertion failure: valid timecode");
    EXPECT_EQ(failure([&] { at30->absoluteTicksFrom(0, 60, 0, 0, 0); }), "assertion failure: valid timecode");
    EXPECT_EQ(failure([&] { at30->absoluteTicksFrom(0, 0, 0, 30, 0); }), "assertion failure: valid timecode");
}

// Every tick of a day gives a valid timecode that converts back to it.
TEST(EngineTimecode, EveryTickOfADayRoundTrips)
{
    // The rows cover drop-frame and plain counting, each with one and with two ticks a frame.
    struct Case {
        unsigned base;
        bool dropFrame;
        bool halfStep;
    } const cases[] = {{30, true, false}, {60, true, false}, {24, false, false}, {25, false, false},
        {25, false, true}, {30, true, true}};
    for (auto const& c : cases) {
        auto const calculator = createTimecodeCalculator(u8(c.base), c.dropFrame, c.halfStep);
        unsigned const day = calculator->ticksPerDay();
        unsigned failures = 0;
        // The limit of five keeps a wrong counting from reporting up to 5178816 ticks one by one.
        for (unsigned tick = 0; tick < day && failures < 5; ++tick) {
            unsigned char h = 0, m = 0, s = 0, f = 0, sub = 0;
            calculator->timecodeFrom(tick, h, m, s, f, &sub);
            // Validity has to be asked first. A dropped label such as 00:01:00:00 converts to 1800
            // as well, so the way back alone would not catch it. A label out of range would make
            // absoluteTicksFrom throw and end the test without naming the tick.
            if (!calculator->isValidTimecode(h, m, s, f, sub) || calculator->absoluteTicksFrom(h, m, s, f, sub) != tick) {
                // Without the conversion to int, sub would be printed as a character.
                ADD_FAILURE() << "base " << c.base << (c.dropFrame ? " drop" : "") << (c.halfStep ? " half step" : "")
                              << ": tick " << tick << " gives " << label(h, m, s, f) << "." << int(sub);
                ++failures;
            }
        }
    }
}

// The calculators and the QuickTime layer's timecode media handler, two
// independent countings, label every frame of a day alike.
TEST(EngineTimecode, EveryFrameOfADayAgreesWithTheMovieLayer)
{
    struct Case {
        unsigned base;
        bool dropFrame;
    } const cases[] = {{25, false}, {30, false}, {30, true}, {60, true}};
    // The movie, track and media serve only to obtain a timecode media handler; no samples are
    // added.
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    QuickTime::Track const track = QuickTime::NewMovieTrack(movie, 0, 0, 0);
    QuickTime::MediaHandler const handler = QuickTime::GetMediaHandler(
        QuickTime::NewTrackMedia(track, QuickTime::TimeCodeMediaType, 600, nullptr, 0));
    for (auto const& c : cases) {
        auto const calculator = createTimecodeCalculator(u8(c.base), c.dropFrame, false);
        // A frame lasts 100 units of a scale of base * 100, so the rate is a whole number: 3000 /
        // 100 = 30. The skipped labels come from the drop-frame flag alone, not from a fractional
        // rate.
        QuickTime::TimeCodeDef definition{QuickTime::tc24HourMax | (c.dropFrame ? QuickTime::tcDropFrame : 0),
                                          static_cast<QuickTime::TimeScale>(c.base * 100), 100, u8(c.base), 0};
        unsigned failures = 0;
        // Both sides count one tick a frame here, so the tick number serves as the movie layer's
        // frame number.
        for (unsigned frame = 0; frame < calculator->ticksPerDay() && failures < 5; ++frame) {
            unsigned char h = 0, m = 0, s = 0, f = 0;
            calculator->timecodeFrom(frame, h, m, s, f, nullptr);
            QuickTime::TimeCodeRecord movieLayer{};
            QuickTime::TCFrameNumberToTimeCode(handler, static_cast<long>(frame), &definition, &movieLayer);
            QuickTime::TimeCodeTime const& t = movieLayer.t;
            if (h != t.hours || m != t.minutes || s != t.seconds || f != t.frames) {
                ADD_FAILURE() << "base " << c.base << (c.dropFrame ? " drop" : "") << ", frame " << frame
                              << ": calculator " << label(h, m, s, f) << ", movie layer "
                              << label(t.hours, t.minutes, t.seconds, t.frames);
                ++failures;
            }
        }
    }
    // The handler belongs to the movie's media, so the movie is disposed of only after the last
    // row has used it.
    QuickTime::DisposeMovie(movie);
}

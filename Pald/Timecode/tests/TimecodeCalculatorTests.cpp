/*
 * Tests the timecode calculators against counting done by hand. The widest test steps a plain
 * label counter through a whole day and compares each frame and tick in both directions, so the
 * closed-form arithmetic is checked by something that shares none of it. The others pin edge
 * values, the folding of ticks into a day and the messages of broken contracts. Labels are
 * compared as text, so that a failure prints a readable timecode.
 */
#include "KLV/Assertion.h"
#include "Timecode/TimecodeCalculator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

namespace {

struct Label {
    unsigned hours = 0, minutes = 0, seconds = 0, frames = 0;
};

std::string text(unsigned h, unsigned m, unsigned s, unsigned f)
{
    // A label of two-digit parts takes 12 bytes with its terminator; snprintf cuts off anything
    // beyond the buffer.
    char out[32];
    std::snprintf(out, sizeof out, "%02u:%02u:%02u:%02u", h, m, s, f);
    return out;
}

std::string text(Label const& l)
{
    return text(l.hours, l.minutes, l.seconds, l.frames);
}

// The bytes from the calculator widen to unsigned on the way into text, so they print as numbers
// and not as characters.
std::string split(TimecodeCalculator const& calculator, unsigned ticks, unsigned char* subFrame = nullptr)
{
    unsigned char h = 0, m = 0, s = 0, f = 0;
    calculator.timecodeFrom(ticks, h, m, s, f, subFrame);
    return text(h, m, s, f);
}

// Only assertion failures are turned into text; another exception passes through to the test
// framework. The text for no failure lacks the "assertion failure: " prefix, so it can't equal an
// expected message.
std::string failureText(auto&& operation)
{
    try {
        operation();
    } catch (util::assertion_failure const& failure) {
        return failure.what();
    }
    return "no failure";
}

// Keeps the low eight bits, so arguments stay at 255 or below; 256 would become 0.
unsigned char ticks(unsigned n)
{
    return static_cast<unsigned char>(n);
}

// Counts labels one frame at a time the way a timecode generator does, with
// no closed-form arithmetic: at each minute not divisible by ten the first
// `dropped` frame numbers of second 0 are not used.
struct Counter {
    unsigned base;
    unsigned dropped;
    Label label;

    bool skipped() const
    {
        return label.seconds == 0 && label.minutes % 10 != 0 && label.frames < dropped;
    }
    // Moves to the next number whether or not it is in use, so the caller repeats skipped()
    // afterwards. Hours are not folded: the label 24:00:00:00 is what ends the walk of a day.
    void advance()
    {
        if (++label.frames < base)
            return;
        label.frames = 0;
        if (++label.seconds < 60)
            return;
        label.seconds = 0;
        if (++label.minutes < 60)
            return;
        label.minutes = 0;
        ++label.hours;
    }
};

struct DayCase {
    unsigned base;
    bool dropFrame;
    unsigned ticksPerFrame;
    // The expected count is given here and not taken from the calculator. With 0, skipped() is
    // false for every label.
    unsigned droppedPerMinute;
};

// Walks one day of labels against the calculator; stops at the first
// mismatch, which is enough to see a fault.
void checkEveryFrameOfADay(DayCase const& c)
{
    auto const calculator = createTimecodeCalculator(ticks(c.base), c.dropFrame, ticks(c.ticksPerFrame));
    Counter counter{c.base, c.droppedPerMinute, {}};
    // A reference, so it follows the counter as it advances.
    auto const& l = counter.label;
    unsigned frame = 0;
    // Returns nothing, which lets the checks below record the failure and leave the function in
    // one statement.
    auto mismatch = [&](char const* what) {
        ADD_FAILURE() << what << " at frame " << frame << ", counted label " << text(l);
    };
    for (;; ++frame) {
        // The frame number stands still while skipped labels go by. At 30 drop-frame, 00:00:59:29
        // is frame 1799, and then 00:01:00:00, 00:01:00:01 and the used label 00:01:00:02 must all
        // give 1800.
        while (counter.skipped()) {
            // A skipped number is acceptable, invalid, and means the frame
            // that follows it.
            if (calculator->isValidTimecode(l.hours, l.minutes, l.seconds, l.frames, 0)
                || !calculator->isAcceptableTimecode(l.hours, l.minutes, l.seconds, l.frames, 0)
                || calculator->absoluteTicksFrom(l.hours, l.minutes, l.seconds, l.frames, 0)
                    != frame * c.ticksPerFrame)
                return mismatch("skipped label");
            counter.advance();
        }
        if (l.hours == 24)
            break;
        for (unsigned sub = 0; sub < c.ticksPerFrame; ++sub) {
            unsigned const tick = frame * c.ticksPerFrame + sub;
            // 0xFF lies outside the range of every part of a label, so an output the calculator
            // fails to write shows up as a mismatch.
            unsigned char h = 0xFF, m = 0xFF, s = 0xFF, f = 0xFF, subFrame = 0xFF;
            calculator->timecodeFrom(tick, h, m, s, f, &subFrame);
            if (h != l.hours || m != l.minutes || s != l.seconds || f != l.frames || subFrame != sub)
                return mismatch("timecodeFrom");
            if (!calculator->isValidTimecode(l.hours, l.minutes, l.seconds, l.frames, ticks(sub))
                || calculator->absoluteTicksFrom(l.hours, l.minutes, l.seconds, l.frames, ticks(sub)) != tick)
                return mismatch("absoluteTicksFrom");
        }
        counter.advance();
    }
    // The loop leaves with frame equal to the number of frames counted, 2589408 for a day of 30
    // drop-frame.
    EXPECT_EQ(frame * c.ticksPerFrame, calculator->ticksPerDay());
    // A count of a whole day is not folded: the hours go past 23.
    EXPECT_EQ(split(*calculator, calculator->ticksPerDay()), "24:00:00:00");
}

} // namespace

TEST(TimecodeCalculator, EveryFrameOfADayMatchesFrameByFrameCounting)
{
    DayCase const cases[] = {
        {30, true, 1, 2},
        {60, true, 1, 4},
        {30, true, 2, 2},
        {24, false, 1, 0},
        {25, false, 1, 0},
        {30, false, 1, 0},
        {30, false, 2, 0},
    };
    for (auto const& c : cases) {
        // Names the case in any failure reported from inside the walk, which itself knows only
        // frames and labels.
        SCOPED_TRACE(testing::Message() << "base " << c.base << (c.dropFrame ? " drop" : " non-drop") << ", "
                                        << c.ticksPerFrame << " ticks per frame");
        checkEveryFrameOfADay(c);
    }
}

TEST(TimecodeCalculator, DropFrameEdgesAtThirtyFramesPerSecond)
{
    // A dropping minute has 60 x 30 - 2 = 1798 frames and a ten-minute block 10 x 1798 + 2 =
    // 17982. An hour is 6 blocks, 107892, and a day 144 blocks, 2589408.
    auto const calculator = createTimecodeCalculator(ticks(30), true, ticks(1));
    EXPECT_EQ(split(*calculator, 1800), "00:01:00:02");
    EXPECT_EQ(split(*calculator, 1799), "00:00:59:29");
    EXPECT_EQ(split(*calculator, 17982), "00:10:00:00");
    EXPECT_EQ(split(*calculator, 0), "00:00:00:00");
    EXPECT_EQ(split(*calculator, 107892), "01:00:00:00");
    EXPECT_EQ(split(*calculator, 2589407), "23:59:59:29");

    EXPECT_EQ(calculator->absoluteTicksFrom(0, 1, 0, 0, 0), 1800u);
    EXPECT_EQ(calculator->absoluteTicksFrom(0, 1, 0, 1, 0), 1800u);
    EXPECT_FALSE(calculator->isValidTimecode(0, 1, 0, 0, 0));
    EXPECT_TRUE(calculator->isAcceptableTimecode(0, 1, 0, 0, 0));
    // Minute 10 is divisible by ten and keeps its labels 00 and 01, so this label is valid and
    // opens the second block.
    EXPECT_EQ(calculator->absoluteTicksFrom(0, 10, 0, 0, 0), 17982u);
    EXPECT_TRUE(calculator->isValidTimecode(0, 10, 0, 0, 0));
    EXPECT_EQ(calculator->ticksPerDay(), 2589408u);
}

TEST(TimecodeCalculator, FieldBasedTimecodeCountsTwoTicksPerFrame)
{
    // The flag true stands for two ticks per frame and false for one. Tick 61 is then 30 frames of
    // two ticks, one second, plus sub-frame 1.
    auto const calculator = createTimecodeCalculator(ticks(30), false, true);
    unsigned char subFrame = 0;
    EXPECT_EQ(split(*calculator, 61, &subFrame), "00:00:01:00");
    EXPECT_EQ(subFrame, 1);
    EXPECT_EQ(calculator->absoluteTicksFrom(0, 0, 1, 0, 1), 61u);
    // Sub-frames run from 0 to one below the ticks per frame, so 2 is already out of range.
    EXPECT_FALSE(calculator->isValidTimecode(0, 0, 1, 0, 2));
    EXPECT_EQ(createTimecodeCalculator(ticks(25), false, false)->ticksPerDay(), 2160000u);
    // A ticks-per-frame of 0 counts as one.
    EXPECT_EQ(createTimecodeCalculator(ticks(25), false, ticks(0))->ticksPerDay(), 2160000u);
    EXPECT_EQ(createTimecodeCalculator(ticks(25), false, ticks(2))->ticksPerDay(), 4320000u);
}

TEST(TimecodeCalculator, NormalizeFoldsIntoOneDay)
{
    // Expected values lie in one day, from 0 up to but not including its ticks. Two days and 5
    // ticks back leave -5, hence 2589408 - 5 = 2589403. At 250 frames of 198 ticks a day has
    // 4276800000 ticks, which fits 32 unsigned bits but not an int, so INT_MAX stays as it is.
    struct Case {
        unsigned base;
        bool dropFrame;
        unsigned ticksPerFrame;
        int ticks;
        unsigned expected;
    } const cases[] = {
        {25, false, 1, -1, 2159999},
        {25, false, 1, 0, 0},
        {25, false, 1, 2160000, 0},
        {25, false, 1, 2160001, 1},
        {30, true, 1, -1, 2589407},
        {30, true, 1, -2589408 * 2 - 5, 2589403},
        {60, true, 2, INT_MIN, 6903808},
        // A day of ticks beyond the int range.
        {250, false, 198, INT_MAX, 2147483647u},
        {250, false, 198, -1, 4276799999u},
    };
    for (auto const& c : cases) {
        auto const calculator = createTimecodeCalculator(ticks(c.base), c.dropFrame, ticks(c.ticksPerFrame));
        EXPECT_EQ(calculator->normalizeTicks(c.ticks), c.expected) << "base " << c.base << ", ticks " << c.ticks;
    }
}

TEST(TimecodeCalculator, BrokenContractsFail)
{
    // Each operation must fail with its own message, so a check that fires for another reason is
    // noticed too. A rate of 0 must be reported as such even with drop frame on, and also when the
    // calculator is constructed directly. 255 x 255 x 86400 is 5618160000 ticks, more than 32 bits
    // hold.
    struct Case {
        char const* name;
        std::function<void()> operation;
        char const* text;
    } const cases[] = {
        {"drop frame at 25", [] { createTimecodeCalculator(ticks(25), true, ticks(1)); }, "valid drop frame rate"},
        {"drop frame at 50", [] { createTimecodeCalculator(ticks(50), true, false); }, "valid drop frame rate"},
        {"zero rate", [] { createTimecodeCalculator(ticks(0), false, ticks(1)); }, "non-zero frame rate"},
        {"zero rate, drop frame", [] { createTimecodeCalculator(ticks(0), true, ticks(1)); }, "non-zero frame rate"},
        {"zero rate, constructed", [] { NTSCDropFrameCalculator(0, 1); }, "non-zero frame rate"},
        {"day beyond 32 bits", [] { createTimecodeCalculator(ticks(255), false, ticks(255)); },
            "ticks per day within 32 bits"},
        {"hour 24", [] { createTimecodeCalculator(ticks(25), false, false)->absoluteTicksFrom(24, 0, 0, 0, 0); },
            "valid timecode"},
        {"frame 25 at 25", [] { createTimecodeCalculator(ticks(25), false, false)->absoluteTicksFrom(0, 0, 0, 25, 0); },
            "valid timecode"},
        {"second 60, drop frame",
            [] { createTimecodeCalculator(ticks(30), true, false)->absoluteTicksFrom(0, 0, 60, 0, 0); },
            "valid timecode"},
        {"field 1 of a frame-based count",
            [] { createTimecodeCalculator(ticks(30), true, false)->absoluteTicksFrom(0, 0, 0, 0, 1); },
            "valid timecode"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(failureText(c.operation), std::string("assertion failure: ") + c.text) << c.name;
}

/*
 * Turns tick counts into hour, minute, second, frame and sub-frame labels and back, for plain and
 * drop-frame counting. Both calculators do the sub-frame arithmetic themselves and leave the frame
 * arithmetic to their counting_ member, so they differ chiefly in which labels they accept. The
 * constructors refuse unusable rates up front, and the later conversions divide and multiply
 * without checking again. The factories at the end choose the calculator; the one that takes an
 * edit rate first reduces the fraction to a base and a drop-frame flag.
 */
#include "Timecode/TimecodeCalculator.h"

#include "KLV/Assertion.h"

#include <cstdint>
#include <limits>

namespace {

// A rate and a tick count whose day does not fit the 32-bit tick counts would
// make every day-relative result silently wrong.
void checkTicksPerDay(std::uint64_t framesPerDay, std::uint64_t ticksPerFrame)
{
    // The product is formed in 64 bits so that an oversized day is seen rather than wrapped. 25
    // frames a second with 2 ticks each gives 2160000 * 2 = 4320000, far below the limit.
    util::assertion_check(framesPerDay * ticksPerFrame <= std::numeric_limits<std::uint32_t>::max(),
        "ticks per day within 32 bits");
}

} // namespace

// Folds negative counts too: with 2160000 ticks a day, -1 becomes 2159999. The signed 64-bit
// result lets the check catch a negative remainder before the cast would turn it into a huge
// count.
unsigned int TimecodeCalculator::normalize(int ticks, unsigned int ticksPerDay)
{
    long long const r = TimecodeCounting::remainderInDay(ticks, ticksPerDay);
    util::assertion_check(r >= 0, "positive result");
    return static_cast<unsigned int>(r);
}

RegularTimecodeCalculator::RegularTimecodeCalculator(unsigned char base, unsigned char ticksPerFrame)
    : ticksPerFrame_(ticksPerFrame == 0 ? 1 : ticksPerFrame), counting_(base)
{
    util::assertion_check(base != 0, "non-zero frame rate");
    checkTicksPerDay(counting_.framesPerDay, ticksPerFrame_);
}

void RegularTimecodeCalculator::timecodeFrom(unsigned int ticks, unsigned char& hours, unsigned char& minutes,
    unsigned char& seconds, unsigned char& frames, unsigned char* subFrame) const
{
    // With 2 ticks per frame, tick 51 is frame 25 and sub-frame 1. The remainder is below
    // ticksPerFrame_, which came from a byte, so the cast loses nothing.
    counting_.split(ticks / ticksPerFrame_, hours, minutes, seconds, frames);
    if (subFrame)
        *subFrame = static_cast<unsigned char>(ticks % ticksPerFrame_);
}

unsigned int RegularTimecodeCalculator::absoluteTicksFrom(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    util::assertion_check(isValidTimecode(hours, minutes, seconds, frames, subFrame), "valid timecode");
    return counting_.frameIndex(hours, minutes, seconds, frames) * ticksPerFrame_ + subFrame;
}

bool RegularTimecodeCalculator::isValidTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
    unsigned char frames, unsigned char subFrame) const
{
    return TimecodeCounting::inRange(hours, minutes, seconds, frames, subFrame, counting_.framesPerSecond,
        ticksPerFrame_);
}

bool RegularTimecodeCalculator::isAcceptableTimecode(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    // Plain counting skips no labels, so being in range and naming a real frame are the same test.
    return isValidTimecode(hours, minutes, seconds, frames, subFrame);
}

unsigned int RegularTimecodeCalculator::normalizeTicks(int ticks) const
{
    return normalize(ticks, ticksPerDay());
}

unsigned int RegularTimecodeCalculator::ticksPerDay() const
{
    return ticksPerFrame_ * counting_.framesPerDay;
}

NTSCDropFrameCalculator::NTSCDropFrameCalculator(unsigned char base, unsigned char ticksPerFrame)
    : ticksPerFrame_(ticksPerFrame == 0 ? 1 : ticksPerFrame), counting_(base)
{
    util::assertion_check(base != 0, "non-zero frame rate");
    // 0 is also a multiple of 30, so this check cannot replace the one before it.
    util::assertion_check(base % 30 == 0, "valid drop frame rate");
    checkTicksPerDay(counting_.framesPerDay, ticksPerFrame_);
}

void NTSCDropFrameCalculator::timecodeFrom(unsigned int ticks, unsigned char& hours, unsigned char& minutes,
    unsigned char& seconds, unsigned char& frames, unsigned char* subFrame) const
{
    counting_.split(ticks / ticksPerFrame_, hours, minutes, seconds, frames);
    if (subFrame)
        *subFrame = static_cast<unsigned char>(ticks % ticksPerFrame_);
}

unsigned int NTSCDropFrameCalculator::absoluteTicksFrom(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    // Checks only the range, so a skipped label passes. A caller that needs a label that exists
    // must ask isValidTimecode first.
    util::assertion_check(isAcceptableTimecode(hours, minutes, seconds, frames, subFrame), "valid timecode");
    return counting_.frameIndex(hours, minutes, seconds, frames) * ticksPerFrame_ + subFrame;
}

bool NTSCDropFrameCalculator::isValidTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
    unsigned char frames, unsigned char subFrame) const
{
    // The range test comes first, so framesToNextValid is asked only about labels in range. At
    // base 30, 00:01:00 frame 0 is in range but 2 frames short of the minute's first label, hence
    // not valid.
    return isAcceptableTimecode(hours, minutes, seconds, frames, subFrame)
        && counting_.framesToNextValid(minutes, seconds, frames) == 0;
}

bool NTSCDropFrameCalculator::isAcceptableTimecode(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    return TimecodeCounting::inRange(hours, minutes, seconds, frames, subFrame, counting_.framesPerSecond,
        ticksPerFrame_);
}

unsigned int NTSCDropFrameCalculator::normalizeTicks(int ticks) const
{
    return normalize(ticks, ticksPerDay());
}

unsigned int NTSCDropFrameCalculator::ticksPerDay() const
{
    return ticksPerFrame_ * counting_.framesPerDay;
}

unsigned int NTSCDropFrameCalculator::framesToNextValid(unsigned char minutes, unsigned char seconds,
    unsigned char frames) const
{
    return counting_.framesToNextValid(minutes, seconds, frames);
}

std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(
    unsigned char base, bool dropFrame, unsigned char ticksPerFrame)
{
    util::assertion_check(base != 0, "non-zero frame rate");
    util::assertion_check(!dropFrame || base % 30 == 0, "valid drop frame rate");
    if (dropFrame)
        return std::make_unique<NTSCDropFrameCalculator>(base, ticksPerFrame);
    return std::make_unique<RegularTimecodeCalculator>(base, ticksPerFrame);
}

std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(unsigned char base, bool dropFrame, bool fieldBased)
{
    // The cast picks the overload that takes a tick count; a plain int would convert equally well
    // to bool and make the call ambiguous.
    return createTimecodeCalculator(base, dropFrame, static_cast<unsigned char>(fieldBased ? 2 : 1));
}

std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(std::int32_t numerator, std::int32_t denominator)
{
    util::assertion_check(denominator != 0, "non-zero frame rate denominator");
    util::assertion_check(numerator != 0, "non-zero frame rate");
    // Two negative parts pass, as their quotient is positive: -25/-1 counts as 25.
    util::assertion_check((numerator > 0) == (denominator > 0), "positive frame rate");
    // In 64 bits: edit rates come from files, and INT_MIN / -1 or a numerator
    // times 1001 must not overflow.
    long long const n = numerator;
    long long const d = denominator;
    bool dropFrame = false;
    long long rate = 0;
    if (n % d == 0) {
        // For 60000/1001 the multiples are 2 and 1, so it is drop frame. 30000/2002 gives 1 and 2,
        // which does not divide, and falls to rounding. The divisor d / 1001 cannot be 0 here,
        // because d is a non-zero multiple of 1001.
        rate = n / d;
    } else if (n % 30000 == 0 && d % 1001 == 0 && (n / 30000) % (d / 1001) == 0) {
        dropFrame = true;
        // 60000 * 1001 / (1001 * 1000) gives exactly 60.
        rate = n * 1001 / (d * 1000);
    } else {
        // Adding half the denominator rounds to nearest: (24000 + 500) / 1001 gives 24, where
        // plain division would give 23.
        rate = (n + d / 2) / d;
    }
    // A rate that rounds to 0 (1/30) or whose low eight bits are 0 (256/1)
    // would divide by zero in every conversion; the factory refuses it.
    return createTimecodeCalculator(static_cast<unsigned char>(rate), dropFrame, static_cast<unsigned char>(1));
}

#include "ConverterLibrary/TimecodeCalculators.h"

#include "ConverterLibrary/Checks.h"

namespace Lumo {

namespace {

unsigned int folded(int ticks, unsigned int ticksPerDay)
{
    long long const r = TimecodeCounting::remainderInDay(ticks, ticksPerDay);
    util::logic_check(r >= 0, "positive result");
    return static_cast<unsigned int>(r);
}

} // namespace

RegularTimecodeCalculator::RegularTimecodeCalculator(unsigned char base, unsigned char ticksPerFrame)
    : ticksPerFrame_(ticksPerFrame == 0 ? 1 : ticksPerFrame), counting_(base)
{
}

void RegularTimecodeCalculator::timecodeFrom(unsigned int ticks, unsigned char& hours, unsigned char& minutes,
    unsigned char& seconds, unsigned char& frames, unsigned char* subFrame) const
{
    auto const perFrame = static_cast<unsigned int>(ticksPerFrame_);
    counting_.split(ticks / perFrame, hours, minutes, seconds, frames);
    if (subFrame)
        *subFrame = static_cast<unsigned char>(ticks % perFrame);
}

unsigned int RegularTimecodeCalculator::absoluteTicksFrom(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    util::runtime_check(isValidTimecode(hours, minutes, seconds, frames, subFrame), "valid timecode");
    return counting_.frameIndex(hours, minutes, seconds, frames) * static_cast<unsigned int>(ticksPerFrame_)
        + subFrame;
}

bool RegularTimecodeCalculator::isValidTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
    unsigned char frames, unsigned char subFrame) const
{
    return TimecodeCounting::inRange(hours, minutes, seconds, frames, subFrame, counting_.framesPerSecond,
        static_cast<unsigned int>(ticksPerFrame_));
}

bool RegularTimecodeCalculator::isAcceptableTimecode(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    return isValidTimecode(hours, minutes, seconds, frames, subFrame);
}

unsigned int RegularTimecodeCalculator::normalizeTicks(int ticks) const
{
    return folded(ticks, ticksPerDay());
}

unsigned int RegularTimecodeCalculator::ticksPerDay() const
{
    return counting_.framesPerDay * static_cast<unsigned int>(ticksPerFrame_);
}

NTSCDropFrameCalculator::NTSCDropFrameCalculator(unsigned char base, unsigned char ticksPerFrame)
    : ticksPerFrame_(ticksPerFrame == 0 ? 1 : ticksPerFrame), counting_(base)
{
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
    util::runtime_check(isAcceptableTimecode(hours, minutes, seconds, frames, subFrame), "valid timecode");
    return counting_.frameIndex(hours, minutes, seconds, frames) * ticksPerFrame_ + subFrame;
}

bool NTSCDropFrameCalculator::isValidTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
    unsigned char frames, unsigned char subFrame) const
{
    return isAcceptableTimecode(hours, minutes, seconds, frames, subFrame)
        && framesToNextValid(minutes, seconds, frames) == 0;
}

bool NTSCDropFrameCalculator::isAcceptableTimecode(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    return TimecodeCounting::inRange(hours, minutes, seconds, frames, subFrame, counting_.framesPerSecond,
        ticksPerFrame_);
}

unsigned int NTSCDropFrameCalculator::normalizeTicks(int ticks) const
{
    return folded(ticks, ticksPerDay());
}

unsigned int NTSCDropFrameCalculator::ticksPerDay() const
{
    return counting_.framesPerDay * ticksPerFrame_;
}

unsigned int NTSCDropFrameCalculator::framesToNextValid(unsigned char minutes, unsigned char seconds,
    unsigned char frames) const
{
    return counting_.framesToNextValid(minutes, seconds, frames);
}

std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(
    unsigned char base, bool dropFrame, unsigned char ticksPerFrame)
{
    util::runtime_check(base != 0, "non-zero frame rate");
    util::runtime_check(!dropFrame || base % 30 == 0, "valid drop frame rate");
    if (dropFrame)
        return std::make_unique<NTSCDropFrameCalculator>(base, ticksPerFrame);
    return std::make_unique<RegularTimecodeCalculator>(base, ticksPerFrame);
}

std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(unsigned char base, bool dropFrame, bool halfStep)
{
    return createTimecodeCalculator(base, dropFrame, static_cast<unsigned char>(halfStep ? 2 : 1));
}

std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(std::int32_t numerator, std::int32_t denominator)
{
    util::runtime_check(denominator != 0, "non-zero frame rate denominator");
    util::runtime_check(numerator != 0, "non-zero frame rate");
    util::runtime_check((numerator > 0) == (denominator > 0), "positive frame rate");
    // In 64 bits: edit rates come from files, and INT_MIN / -1 or a numerator
    // times 1001 must not overflow.
    long long const n = numerator;
    long long const d = denominator;
    bool dropFrame = false;
    long long rate = 0;
    if (n % d == 0) {
        rate = n / d;
    } else if (n % 30000 == 0 && d % 1001 == 0 && (n / 30000) % (d / 1001) == 0) {
        dropFrame = true;
        rate = n * 1001 / (d * 1000);
    } else {
        rate = (n + d / 2) / d;
    }
    auto const base = static_cast<unsigned char>(rate);
    // A rate that rounds to 0 (1/30) or whose low eight bits are 0 (256/1)
    // would divide by zero in every conversion.
    util::runtime_check(base != 0, "non-zero frame rate");
    if (dropFrame)
        return std::make_unique<NTSCDropFrameCalculator>(base, 1);
    return std::make_unique<RegularTimecodeCalculator>(base, 1);
}

} // namespace Lumo

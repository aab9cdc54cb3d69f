#include "Timecode/TimecodeCalculator.h"

#include "KLV/Assertion.h"

#include <cstdint>
#include <limits>

namespace {

constexpr std::uint32_t secondsPerDay = 86400;

// A rate and a tick count whose day does not fit the 32-bit tick counts would
// make every day-relative result silently wrong.
void checkTicksPerDay(std::uint64_t framesPerDay, std::uint64_t ticksPerFrame)
{
    util::assertion_check(framesPerDay * ticksPerFrame <= std::numeric_limits<std::uint32_t>::max(),
        "ticks per day within 32 bits");
}

bool inRange(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames, unsigned subFrame,
    unsigned framesPerSecond, unsigned ticksPerFrame)
{
    return hours <= 23 && minutes <= 59 && seconds <= 59 && frames < framesPerSecond && subFrame < ticksPerFrame;
}

} // namespace

unsigned int TimecodeCalculator::normalize(int ticks, unsigned int ticksPerDay)
{
    // Signed arithmetic in 64 bits: a day of ticks may exceed the int range.
    long long r = static_cast<long long>(ticks) % static_cast<long long>(ticksPerDay);
    if (r < 0)
        r += ticksPerDay;
    util::assertion_check(r >= 0, "positive result");
    return static_cast<unsigned int>(r);
}

RegularTimecodeCalculator::RegularTimecodeCalculator(unsigned char base, unsigned char ticksPerFrame)
    : ticksPerFrame_(ticksPerFrame == 0 ? 1 : ticksPerFrame)
    , framesPerSecond_(base)
    , framesPerMinute_(base * 60u)
    , framesPerHour_(base * 3600u)
    , framesPerDay_(base * secondsPerDay)
{
    util::assertion_check(base != 0, "non-zero frame rate");
    checkTicksPerDay(framesPerDay_, ticksPerFrame_);
}

void RegularTimecodeCalculator::timecodeFrom(unsigned int ticks, unsigned char& hours, unsigned char& minutes,
    unsigned char& seconds, unsigned char& frames, unsigned char* subFrame) const
{
    std::uint32_t const n = ticks / ticksPerFrame_;
    hours = static_cast<unsigned char>(n / framesPerHour_);
    std::uint32_t r = n % framesPerHour_;
    minutes = static_cast<unsigned char>(r / framesPerMinute_);
    r %= framesPerMinute_;
    seconds = static_cast<unsigned char>(r / framesPerSecond_);
    frames = static_cast<unsigned char>(r % framesPerSecond_);
    if (subFrame)
        *subFrame = static_cast<unsigned char>(ticks % ticksPerFrame_);
}

unsigned int RegularTimecodeCalculator::absoluteTicksFrom(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    util::assertion_check(isValidTimecode(hours, minutes, seconds, frames, subFrame), "valid timecode");
    return (hours * framesPerHour_ + minutes * framesPerMinute_ + seconds * framesPerSecond_ + frames)
        * ticksPerFrame_
        + subFrame;
}

bool RegularTimecodeCalculator::isValidTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
    unsigned char frames, unsigned char subFrame) const
{
    return inRange(hours, minutes, seconds, frames, subFrame, framesPerSecond_, ticksPerFrame_);
}

bool RegularTimecodeCalculator::isAcceptableTimecode(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    return isValidTimecode(hours, minutes, seconds, frames, subFrame);
}

unsigned int RegularTimecodeCalculator::normalizeTicks(int ticks) const
{
    return normalize(ticks, ticksPerDay());
}

unsigned int RegularTimecodeCalculator::ticksPerDay() const
{
    return ticksPerFrame_ * framesPerDay_;
}

NTSCDropFrameCalculator::NTSCDropFrameCalculator(unsigned char base, unsigned char ticksPerFrame)
    : ticksPerFrame_(ticksPerFrame == 0 ? 1 : ticksPerFrame)
    , droppedPerMinute_(static_cast<std::uint8_t>((base / 15) & ~1u))
    , framesPerSecond_(base)
    , framesPerMinute_(base * 60u - droppedPerMinute_)
    , framesPerTenMinutes_(framesPerMinute_ * 10 + droppedPerMinute_)
    , framesPerDay_(framesPerTenMinutes_ * 144)
{
    util::assertion_check(base != 0, "non-zero frame rate");
    util::assertion_check(base % 30 == 0, "valid drop frame rate");
    checkTicksPerDay(framesPerDay_, ticksPerFrame_);
}

void NTSCDropFrameCalculator::timecodeFrom(unsigned int ticks, unsigned char& hours, unsigned char& minutes,
    unsigned char& seconds, unsigned char& frames, unsigned char* subFrame) const
{
    std::uint32_t const n = ticks / ticksPerFrame_;
    std::uint32_t const block = n / framesPerTenMinutes_;
    // The first minute of a block has no skipped numbers: counting from its
    // frame D makes every minute M frames long, and the D frames before it
    // land in minute 0 with a negative remainder (division truncates to 0).
    auto const r = static_cast<std::int32_t>(n - block * framesPerTenMinutes_) - droppedPerMinute_;
    auto const perMinute = static_cast<std::int32_t>(framesPerMinute_);
    std::int32_t const x = droppedPerMinute_ + r % perMinute;
    hours = static_cast<unsigned char>(block / 6);
    minutes = static_cast<unsigned char>((block % 6) * 10 + r / perMinute);
    seconds = static_cast<unsigned char>(static_cast<std::uint32_t>(x) / framesPerSecond_);
    frames = static_cast<unsigned char>(static_cast<std::uint32_t>(x) % framesPerSecond_);
    if (subFrame)
        *subFrame = static_cast<unsigned char>(ticks % ticksPerFrame_);
}

unsigned int NTSCDropFrameCalculator::absoluteTicksFrom(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    util::assertion_check(isAcceptableTimecode(hours, minutes, seconds, frames, subFrame), "valid timecode");
    std::uint32_t k = seconds * framesPerSecond_ + frames + (hours * 6u + minutes / 10u) * framesPerTenMinutes_
        + (minutes % 10u) * framesPerMinute_;
    // A skipped frame number means the first frame of its minute.
    if (seconds == 0 && minutes % 10 != 0 && frames < droppedPerMinute_)
        k += droppedPerMinute_ - frames;
    return k * ticksPerFrame_ + subFrame;
}

bool NTSCDropFrameCalculator::isValidTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
    unsigned char frames, unsigned char subFrame) const
{
    return isAcceptableTimecode(hours, minutes, seconds, frames, subFrame)
        && (minutes % 10 == 0 || seconds != 0 || frames >= droppedPerMinute_);
}

bool NTSCDropFrameCalculator::isAcceptableTimecode(unsigned char hours, unsigned char minutes,
    unsigned char seconds, unsigned char frames, unsigned char subFrame) const
{
    return inRange(hours, minutes, seconds, frames, subFrame, framesPerSecond_, ticksPerFrame_);
}

unsigned int NTSCDropFrameCalculator::normalizeTicks(int ticks) const
{
    return normalize(ticks, ticksPerDay());
}

unsigned int NTSCDropFrameCalculator::ticksPerDay() const
{
    return ticksPerFrame_ * framesPerDay_;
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
    return createTimecodeCalculator(base, dropFrame, static_cast<unsigned char>(fieldBased ? 2 : 1));
}

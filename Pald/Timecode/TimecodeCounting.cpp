/*
 * Converts between a frame index and a time label, in plain counting and in drop-frame counting.
 * Both calculators derive their frames per unit once, in the constructor, and split and frameIndex
 * then work from those constants alone. Within a day the two undo each other for labels that are
 * in use. Neither checks its input: inRange is the separate test for that, and remainderInDay the
 * separate step that brings a signed tick count into one day.
 */
#include "Timecode/TimecodeCounting.h"

namespace TimecodeCounting {

bool inRange(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames, unsigned subFrame,
    unsigned framesPerSecond, unsigned ticksPerFrame)
{
    return hours <= 23 && minutes <= 59 && seconds <= 59 && frames < framesPerSecond && subFrame < ticksPerFrame;
}

long long remainderInDay(int ticks, unsigned ticksPerDay)
{
    // The tick count is widened before the division, since int with unsigned would turn -1 into
    // 4294967295. The remainder takes the sign of ticks: with 2160000 ticks a day, -1 stays -1
    // here and adding a day gives 2159999.
    long long r = static_cast<long long>(ticks) % static_cast<long long>(ticksPerDay);
    if (r < 0)
        r += ticksPerDay;
    return r;
}

Regular::Regular(unsigned base)
    : framesPerSecond(base), framesPerMinute(base * 60u), framesPerHour(base * 3600u), framesPerDay(base * 86400u)
{
}

void Regular::split(std::uint32_t frame, unsigned char& hours, unsigned char& minutes, unsigned char& seconds,
    unsigned char& frames) const
{
    hours = static_cast<unsigned char>(frame / framesPerHour);
    std::uint32_t r = frame % framesPerHour;
    minutes = static_cast<unsigned char>(r / framesPerMinute);
    r %= framesPerMinute;
    seconds = static_cast<unsigned char>(r / framesPerSecond);
    frames = static_cast<unsigned char>(r % framesPerSecond);
}

std::uint32_t Regular::frameIndex(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames) const
{
    return hours * framesPerHour + minutes * framesPerMinute + seconds * framesPerSecond + frames;
}

// (base / 30) x 2 frame numbers are dropped a minute.
DropFrame::DropFrame(unsigned base)
    : framesPerSecond(base)
    , droppedPerMinute(static_cast<std::uint8_t>(base / 30 * 2))
    , framesPerMinute(base * 60u - droppedPerMinute)
    , framesPerTenMinutes(framesPerMinute * 10 + droppedPerMinute)
    , framesPerDay(framesPerTenMinutes * 144)
{
}

void DropFrame::split(std::uint32_t frame, unsigned char& hours, unsigned char& minutes, unsigned char& seconds,
    unsigned char& frames) const
{
    // At 30 frames per second, frame 1800 has block 0 and r 1798, so r / 1798 is minute 1 and x is
    // 2 + 0: 00:01:00:02. Frame 0 has r -2, minute 0 and x 0.
    std::uint32_t const block = frame / framesPerTenMinutes;
    // The first minute of a block has no dropped numbers: counting from its
    // frame D makes every minute M frames long, and the D frames before it
    // land in minute 0 with a negative remainder (division truncates to 0).
    auto const r = static_cast<std::int32_t>(frame - block * framesPerTenMinutes) - droppedPerMinute;
    auto const perMinute = static_cast<std::int32_t>(framesPerMinute);
    std::int32_t const x = droppedPerMinute + r % perMinute;
    hours = static_cast<unsigned char>(block / 6);
    minutes = static_cast<unsigned char>((block % 6) * 10 + r / perMinute);
    seconds = static_cast<unsigned char>(static_cast<std::uint32_t>(x) / framesPerSecond);
    frames = static_cast<unsigned char>(static_cast<std::uint32_t>(x) % framesPerSecond);
}

std::uint32_t DropFrame::frameIndex(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames) const
{
    // For 00:01:00:01 at 30 this is 1 + 1798 + 1 = 1800, the same as 2 + 1798 + 0 for 00:01:00:02.
    return seconds * framesPerSecond + frames + (hours * 6u + minutes / 10u) * framesPerTenMinutes
        + (minutes % 10u) * framesPerMinute + framesToNextValid(minutes, seconds, frames);
}

std::uint32_t DropFrame::framesToNextValid(unsigned minutes, unsigned seconds, unsigned frames) const
{
    return seconds == 0 && minutes % 10 != 0 && frames < droppedPerMinute ? droppedPerMinute - frames : 0;
}

} // namespace TimecodeCounting

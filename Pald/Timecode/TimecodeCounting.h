// The frame counting behind every timecode calculator: a frame index split
// into hours, minutes, seconds and frames and back, in non-drop counting at
// any integer rate and in NTSC drop-frame counting at multiples of 30 frames
// per second. The timecode calculators add ticks (fields) and their contract
// checks around it.
#pragma once

#include <cstdint>

namespace TimecodeCounting {

// Labels within the ranges of a day: hours to 23, minutes and seconds to 59,
// frames below the rate, the sub-frame below the ticks per frame.
bool inRange(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames, unsigned subFrame,
    unsigned framesPerSecond, unsigned ticksPerFrame);

// The signed remainder of ticks by a day, moved into [0, ticksPerDay);
// computed in 64 bits, as a day of ticks may exceed the int range.
long long remainderInDay(int ticks, unsigned ticksPerDay);

struct Regular {
    explicit Regular(unsigned base);

    // Hours are not folded: a day or more gives hours from 24 (the byte wraps).
    void split(std::uint32_t frame, unsigned char& hours, unsigned char& minutes, unsigned char& seconds,
        unsigned char& frames) const;
    std::uint32_t frameIndex(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames) const;

    std::uint32_t framesPerSecond;
    std::uint32_t framesPerMinute;
    std::uint32_t framesPerHour;
    std::uint32_t framesPerDay;
};

// In every ten-minute block the first minute holds every label; each of the
// nine others starts at label D of second 0 (D = 2 at 30 frames, 4 at 60).
struct DropFrame {
    explicit DropFrame(unsigned base);

    void split(std::uint32_t frame, unsigned char& hours, unsigned char& minutes, unsigned char& seconds,
        unsigned char& frames) const;
    // A dropped label counts as the first frame of its minute.
    std::uint32_t frameIndex(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames) const;
    // From a dropped label to the first label of its minute; 0 for any other.
    std::uint32_t framesToNextValid(unsigned minutes, unsigned seconds, unsigned frames) const;

    std::uint32_t framesPerSecond;
    std::uint8_t droppedPerMinute;
    std::uint32_t framesPerMinute;
    std::uint32_t framesPerTenMinutes;
    std::uint32_t framesPerDay;
};

} // namespace TimecodeCounting

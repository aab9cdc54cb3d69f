// The engine's timecode calculators: tick counts to hours, minutes, seconds,
// frames and a sub-frame and back, for one timecode base in non-drop or NTSC
// drop-frame counting. A tick is a frame, or half a frame under "half step",
// where 50 and 60 frame-per-second material carries LTC at 25 or 30 frames
// with a field flag. Failed preconditions raise std::runtime_error (and
// std::logic_error) naming the condition. Calculators never change after
// construction and may be shared between threads.
//
// The toolkit has calculators of the same names at the global scope, with
// contract failures instead; these live in namespace Lumo so that the two
// never meet in one program's symbols.
#pragma once

#include "Timecode/TimecodeCounting.h"

#include <cstdint>
#include <memory>

namespace Lumo {

class TimecodeCalculator {
public:
    virtual ~TimecodeCalculator() = default;

    // Splits a tick count; `subFrame` may be null. Counts of a day or more
    // give hours from 24: callers normalise first.
    virtual void timecodeFrom(unsigned int ticks, unsigned char& hours, unsigned char& minutes,
        unsigned char& seconds, unsigned char& frames, unsigned char* subFrame) const = 0;
    // Fails "valid timecode" outside the ranges of a day.
    virtual unsigned int absoluteTicksFrom(unsigned char hours, unsigned char minutes, unsigned char seconds,
        unsigned char frames, unsigned char subFrame) const = 0;
    // The timecode names a frame that exists.
    virtual bool isValidTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
        unsigned char frames, unsigned char subFrame) const = 0;
    // The timecode is within the ranges, maybe a label that drop frame skips.
    virtual bool isAcceptableTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
        unsigned char frames, unsigned char subFrame) const = 0;
    // The count folded into [0, ticksPerDay()).
    virtual unsigned int normalizeTicks(int ticks) const = 0;
    virtual unsigned int ticksPerDay() const = 0;
};

class RegularTimecodeCalculator : public TimecodeCalculator {
public:
    // A ticksPerFrame of 0 counts as 1.
    RegularTimecodeCalculator(unsigned char base, unsigned char ticksPerFrame);

    void timecodeFrom(unsigned int ticks, unsigned char& hours, unsigned char& minutes, unsigned char& seconds,
        unsigned char& frames, unsigned char* subFrame) const override;
    unsigned int absoluteTicksFrom(unsigned char hours, unsigned char minutes, unsigned char seconds,
        unsigned char frames, unsigned char subFrame) const override;
    bool isValidTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds, unsigned char frames,
        unsigned char subFrame) const override;
    bool isAcceptableTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
        unsigned char frames, unsigned char subFrame) const override;
    unsigned int normalizeTicks(int ticks) const override;
    unsigned int ticksPerDay() const override;

private:
    std::int32_t ticksPerFrame_;
    TimecodeCounting::Regular counting_;
};

class NTSCDropFrameCalculator : public TimecodeCalculator {
public:
    // The base is a multiple of 30 (the factories see to it); a ticksPerFrame
    // of 0 counts as 1.
    NTSCDropFrameCalculator(unsigned char base, unsigned char ticksPerFrame);

    void timecodeFrom(unsigned int ticks, unsigned char& hours, unsigned char& minutes, unsigned char& seconds,
        unsigned char& frames, unsigned char* subFrame) const override;
    // A dropped label gives the first frame of its minute.
    unsigned int absoluteTicksFrom(unsigned char hours, unsigned char minutes, unsigned char seconds,
        unsigned char frames, unsigned char subFrame) const override;
    bool isValidTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds, unsigned char frames,
        unsigned char subFrame) const override;
    bool isAcceptableTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
        unsigned char frames, unsigned char subFrame) const override;
    unsigned int normalizeTicks(int ticks) const override;
    unsigned int ticksPerDay() const override;

    // Frames from a dropped label to the first label of its minute; 0 for a
    // label that exists.
    unsigned int framesToNextValid(unsigned char minutes, unsigned char seconds, unsigned char frames) const;

private:
    std::uint8_t ticksPerFrame_;
    TimecodeCounting::DropFrame counting_;
};

// Fails "non-zero frame rate" for base 0 and "valid drop frame rate" for drop
// frame at a base that is not a multiple of 30.
std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(
    unsigned char base, bool dropFrame, unsigned char ticksPerFrame);
// Two ticks per frame under half step, else one.
std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(unsigned char base, bool dropFrame, bool halfStep);
// From an edit rate: whole rates count non-drop, multiples of 30000/1001 drop
// frame at 30 x the multiple, other rates non-drop at the nearest whole rate
// (24000/1001 counts as 24); the base is the low eight bits of that rate.
// Fails "non-zero frame rate denominator", "non-zero frame rate" (also when
// the base comes out as 0), "positive frame rate".
std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(std::int32_t numerator, std::int32_t denominator);

} // namespace Lumo

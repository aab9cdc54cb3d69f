// Conversions between tick counts and SMPTE 12M timecode labels. A tick is a
// frame, or a field when timecode is field based (two ticks per frame; the
// conversion engine calls it "half step", where 50 and 60 frame-per-second
// material carries LTC at 25 or 30 frames with a field flag). Non-drop counting
// works at any integer rate; NTSC drop-frame counting at multiples of 30 frames
// per second skips the first frame numbers of every minute that is not a
// multiple of ten. The toolkit, the disc library and the conversion engine all
// count with these. Failed preconditions break a contract (util::assertion_failure,
// a std::exception, whose text names the condition). Calculators never change
// after construction and may be shared between threads.
#pragma once

#include "Timecode/TimecodeCounting.h"

#include <cstdint>
#include <memory>

class TimecodeCalculator {
public:
    virtual ~TimecodeCalculator() = default;

    // Splits a tick count. Counts of a day or more give hours above 23 (the
    // byte wraps): callers normalise first. subFrame may be null.
    virtual void timecodeFrom(unsigned int ticks, unsigned char& hours, unsigned char& minutes,
        unsigned char& seconds, unsigned char& frames, unsigned char* subFrame) const = 0;
    // The tick count of a timecode; fails "valid timecode" outside the ranges.
    virtual unsigned int absoluteTicksFrom(unsigned char hours, unsigned char minutes, unsigned char seconds,
        unsigned char frames, unsigned char subFrame) const = 0;
    // The timecode names a frame that exists.
    virtual bool isValidTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
        unsigned char frames, unsigned char subFrame) const = 0;
    // The timecode is within range, possibly a frame number that drop-frame
    // counting skips.
    virtual bool isAcceptableTimecode(unsigned char hours, unsigned char minutes, unsigned char seconds,
        unsigned char frames, unsigned char subFrame) const = 0;
    // The tick count folded into [0, ticksPerDay()).
    virtual unsigned int normalizeTicks(int ticks) const = 0;
    virtual unsigned int ticksPerDay() const = 0;

protected:
    static unsigned int normalize(int ticks, unsigned int ticksPerDay);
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
    std::uint32_t ticksPerFrame_;
    TimecodeCounting::Regular counting_;
};

class NTSCDropFrameCalculator : public TimecodeCalculator {
public:
    // base must be a multiple of 30; a ticksPerFrame of 0 counts as 1.
    NTSCDropFrameCalculator(unsigned char base, unsigned char ticksPerFrame);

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

    // Frames from a dropped label to the first label of its minute; 0 for a
    // label that exists.
    unsigned int framesToNextValid(unsigned char minutes, unsigned char seconds, unsigned char frames) const;

private:
    std::uint8_t ticksPerFrame_;
    TimecodeCounting::DropFrame counting_;
};

// A new calculator owned by the caller. Fails "non-zero frame rate" for base 0
// and "valid drop frame rate" for drop frame at a base that is not a multiple
// of 30.
std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(
    unsigned char base, bool dropFrame, unsigned char ticksPerFrame);
// The same with two ticks per frame for field-based timecode, else one.
std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(unsigned char base, bool dropFrame, bool fieldBased);
// From an edit rate, one tick per frame: whole rates count non-drop, multiples
// of 30000/1001 drop frame at 30 x the multiple, other rates non-drop at the
// nearest whole rate (24000/1001 counts as 24); the base is the low eight bits
// of that rate. Fails "non-zero frame rate denominator", "non-zero frame rate"
// (also when the base comes out as 0) and "positive frame rate".
std::unique_ptr<TimecodeCalculator> createTimecodeCalculator(std::int32_t numerator, std::int32_t denominator);

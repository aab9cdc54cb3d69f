// What the application gives a converter to follow and steer a conversion:
// the delegate that hears of every edit unit (and may stop the reading),
// and the source of timecodes for essence that carries none. The tasks of
// the application implement them; the converter holds neither.
#pragma once

#include "ObjectAPI/PaldMXFTimecode.h"

#include <cstdint>
#include <memory>

class LumoConverter;

class LumoConversionDelegate {
public:
    virtual ~LumoConversionDelegate() = default;

    // Before each edit unit: the pictures produced so far, the edit units
    // the conversion reads, and the edit unit's timecode (null when there is
    // none). False stops the reading; the movie is finished with what it has.
    virtual bool willProcessFrame(std::uint64_t frame, std::uint64_t of,
                                  std::shared_ptr<PaldMXFTimecode> const& timecode) = 0;
    // After each edit unit, with the updated count.
    virtual void didProcessFrame(std::uint64_t frame, std::uint64_t of) = 0;
    // After an edit unit that added media references: how many. The
    // delegate may drain them (LumoConverter::mediaReferences) from here.
    virtual void didAddMediaReferences(int count) = 0;
    // Asked after a whole-file read: true when the task was cancelled, which
    // leaves the tracks' start and length as they were read.
    virtual bool cancelled() = 0;
};

class LumoTimecodeGenerator {
public:
    virtual ~LumoTimecodeGenerator() = default;

    // The timecode of a display frame of the clip (null when it has none).
    virtual std::shared_ptr<PaldMXFTimecode> timecodeForFrame(std::uint64_t frame, LumoConverter& converter) = 0;
};

// The engine's timecode values and the services around them: the 8-byte
// time address of the LTC values in a clip's non-real-time metadata, the
// object form of a timecode that timecode tracks are built from, texts and
// frame numbers of a movie's timecode track, absolute frame counts and
// duration texts at an edit rate, and a movie time kept in a dictionary.
#pragma once

#include "ConverterLibrary/LumoSampleTable.h"

#include "Foundation/Value.h"
#include "QuickTime/Kit.h"
#include "QuickTime/TimeCode.h"
#include "Timecode/TimecodeCalculator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// A time address as LTC carries it: BCD frames, seconds, minutes, hours in
// bytes 0 to 3 with the drop-frame flag in bit 6 of byte 0 and a field flag
// in bit 7 of byte 1 (30- and 24-frame systems) or of byte 3 (25-frame
// system). Bytes 4 to 7 are carried along.
struct SMPTE12MTimecode {
    enum System : std::uint8_t { System30 = 0, System25 = 1, System24 = 2 };

    std::array<std::uint8_t, 8> bytes{};

    // Of a rounded timecode base of 30, 25 or 24; another raises
    // util::assertion_failure "valid rounded timecode base".
    static System system(std::uint8_t roundedBase);
    bool field(System system) const;
};

class LumoTimecodeProtocol {
public:
    virtual ~LumoTimecodeProtocol() = default;
    virtual int frame() const = 0;
    virtual int seconds() const = 0;
    virtual int minutes() const = 0;
    virtual int hours() const = 0;
};

// Hours, minutes, seconds, frames, each kept in 8 bits as set (no range
// check).
class LumoSMPTE12MTimecode : public LumoTimecodeProtocol {
public:
    LumoSMPTE12MTimecode() = default;
    LumoSMPTE12MTimecode(int hours, int minutes, int seconds, int frames);
    virtual ~LumoSMPTE12MTimecode() = default;
    static std::shared_ptr<LumoSMPTE12MTimecode> timecodeWithHours(int hours, int minutes, int seconds, int frames);

    int hours() const override { return hours_; }
    int minutes() const override { return minutes_; }
    int seconds() const override { return seconds_; }
    int frames() const { return frames_; }
    int frame() const override { return frames_; }
    void setHours(int value) { hours_ = static_cast<std::uint8_t>(value); }
    void setMinutes(int value) { minutes_ = static_cast<std::uint8_t>(value); }
    void setSeconds(int value) { seconds_ = static_cast<std::uint8_t>(value); }
    void setFrames(int value) { frames_ = static_cast<std::uint8_t>(value); }

    std::shared_ptr<LumoSMPTE12MTimecode> copy() const;
    // Only a timecode of exactly the same class with the same fields.
    bool isEqual(LumoSMPTE12MTimecode const& other) const;
    // "HH:MM:SS:FF".
    std::string description() const;

    // Counts `count` frames on (a count standing for a negative number
    // counts back) with the calculator; nothing without one. A result
    // below 00:00:00:00 folds into the day before; counting forward past
    // the day is not folded. A timecode the calculator finds out of range
    // raises its "valid timecode".
    void addFrames(std::uint32_t count, TimecodeCalculator const* calculator);

    // The sample of a timecode track for this timecode: its frame number
    // under the definition, 4 bytes big-endian. Frame 0 (logged) when the
    // handler cannot convert it.
    std::shared_ptr<LumoHandle> timecodeHandleForTimecodeDef(QuickTime::TimeCodeDef definition,
                                                             QuickTime::MediaHandler handler) const;

private:
    std::uint8_t hours_ = 0;
    std::uint8_t minutes_ = 0;
    std::uint8_t seconds_ = 0;
    std::uint8_t frames_ = 0;
};

struct LumoTimecode {
    QuickTime::TimeCodeDef definition{};
    QuickTime::TimeCodeRecord record{};
};

inline constexpr char kUnknownTimecode[] = "--:--:--:--";

namespace LumoTimecodeUtilities {

// Of the movie's first timecode track; null when there is none.
QuickTime::MediaHandler timecodeMediaHandler(QuickTime::Movie movie);
std::string timecodeDisplayForHours(int hours, int minutes, int seconds, int frames);
// "%04d" of the counter under the counter flag, else the four fields.
std::string timecodeDisplayStringForRecord(QuickTime::TimeCodeRecord const* record,
                                           QuickTime::TimeCodeDef const* definition);
// At the movie's current time, at a movie time, at a frame number;
// kUnknownTimecode when the movie has no timecode or it cannot be read.
std::string timecodeDisplayString(QuickTime::Movie movie);
std::string timecodeDisplayString(QuickTime::Movie movie, QuickTime::TimeValue time);
std::string timecodeDisplayStringForFrame(QuickTime::Movie movie, std::int32_t frame);
// All zero when the timecode cannot be read.
LumoTimecode timecodeStructure(QuickTime::Movie movie, QuickTime::TimeValue time);
// -1 when the movie's timecode cannot convert it.
long frameNumberForTimecode(LumoTimecode timecode, QuickTime::Movie movie);
std::int32_t timeValueForFrameNumber(std::int32_t frame, QuickTime::QTMovie const& movie);
QuickTime::QTTime qtTimeforFrameNumber(std::int32_t frame, QuickTime::QTMovie const& movie);
// Of the user metadata's edit rate and drop-frame flag.
std::string timecodeDurationFromDuration(std::int64_t frames, Foundation::Dictionary const& metadata);
// 0 when no calculator can be made for the rate or the timecode is out of
// range.
std::uint64_t absoluteFramesFrom(int hours, int minutes, int seconds, int frames, int editRateNumerator,
                                 int editRateDenominator, bool dropFrame);
// The label a counter starting at 00:00:00:00 shows after the frames,
// wrapping at a day; 00:00:00:00 when no calculator can be made.
std::string timecodeDisplayForDuration(std::uint64_t frames, int editRateNumerator, int editRateDenominator,
                                       bool dropFrame);

// The rounded frame rate of an edit rate, low 8 bits; nothing for a rate
// that has none (a denominator of 0, a rate beyond any integer).
std::optional<std::uint8_t> roundedRate(int editRateNumerator, int editRateDenominator);

} // namespace LumoTimecodeUtilities

// A movie time in a dictionary: "timeValue", "timeScale", "flags".
namespace LumoQTTimeExtensions {
Foundation::Dictionary& fromQTTime(Foundation::Dictionary& dictionary, QuickTime::QTTime time);
// A missing entry counts as 0.
QuickTime::QTTime asQTTime(Foundation::Dictionary const& dictionary);
} // namespace LumoQTTimeExtensions

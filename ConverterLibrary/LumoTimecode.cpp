/*
 * Converts between timecodes, frame numbers, movie times and display text. Functions given a movie
 * look up the handler of its timecode track through timecodeMediaHandler and let QuickTime do the
 * conversion; functions given an edit rate build a TimecodeCalculator for the rounded rate through
 * calculatorFor. Most text comes from timecodeDisplayForHours. Failures in the utilities show in
 * the result, as kUnknownTimecode, an empty structure, -1, 0 or a zero timecode. The timecode
 * class holds plain hours, minutes, seconds and frames, and needs a calculator or a media handler
 * passed in for arithmetic.
 */
#include "ConverterLibrary/LumoTimecode.h"

#include "ConverterLibrary/LumoMovieUtilities.h"

#include "Foundation/Exception.h"
#include "KLV/Assertion.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include <cmath>
#include <cstdio>
#include <typeinfo>

using namespace QuickTime;

// --- SMPTE12MTimecode -----------------------------------------------------------

SMPTE12MTimecode::System SMPTE12MTimecode::system(std::uint8_t roundedBase)
{
    // Takes the base after rounding, so 29.97 must arrive as 30. Bases such as 50 or 60 end in the
    // assertion, which must not return because there is no system to give back.
    switch (roundedBase) {
    case 30:
        return System30;
    case 25:
        return System25;
    case 24:
        return System24;
    default:
        util::assertion_fail("valid rounded timecode base");
    }
}

bool SMPTE12MTimecode::field(System system) const
{
    // The flag is the top bit of byte 3 in the 25 system and of byte 1 in the others, so the
    // caller must pass the system the bytes were packed for.
    return (system == System25 ? bytes[3] : bytes[1]) & 0x80;
}

// --- LumoSMPTE12MTimecode ----------------------------------------------------------

LumoSMPTE12MTimecode::LumoSMPTE12MTimecode(int hours, int minutes, int seconds, int frames)
{
    setHours(hours);
    setMinutes(minutes);
    setSeconds(seconds);
    setFrames(frames);
}

std::shared_ptr<LumoSMPTE12MTimecode> LumoSMPTE12MTimecode::timecodeWithHours(int hours, int minutes, int seconds,
                                                                              int frames)
{
    return std::make_shared<LumoSMPTE12MTimecode>(hours, minutes, seconds, frames);
}

std::shared_ptr<LumoSMPTE12MTimecode> LumoSMPTE12MTimecode::copy() const
{
    return std::make_shared<LumoSMPTE12MTimecode>(hours(), minutes(), seconds(), frames());
}

bool LumoSMPTE12MTimecode::isEqual(LumoSMPTE12MTimecode const& other) const
{
    // The classes must match exactly: an instance of a subclass with the same four numbers is not
    // equal.
    return typeid(*this) == typeid(other) && hours_ == other.hours_ && minutes_ == other.minutes_ &&
           seconds_ == other.seconds_ && frames_ == other.frames_;
}

std::string LumoSMPTE12MTimecode::description() const
{
    return LumoTimecodeUtilities::timecodeDisplayForHours(hours(), minutes(), seconds(), frames());
}

// The count is unsigned but read as signed, so 0xFFFFFFFF steps one frame back. Without a
// calculator the timecode stays as it is.
void LumoSMPTE12MTimecode::addFrames(std::uint32_t count, TimecodeCalculator const* calculator)
{
    if (calculator == nullptr)
        return;
    std::int64_t sum = static_cast<std::int64_t>(calculator->absoluteTicksFrom(hours_, minutes_, seconds_, frames_, 0)) +
                       static_cast<std::int32_t>(count);
    // Stepping back past midnight wraps into the previous day. The second addition and modulo are
    // needed because % keeps the sign in C++: with 2160000 ticks in a day, -1 becomes 2159999, and
    // exactly minus one day becomes 0. A sum beyond the day's end is passed on unreduced.
    if (sum < 0) {
        auto const day = static_cast<std::int64_t>(calculator->ticksPerDay());
        sum = ((sum % day) + day) % day;
    }
    // The members are assigned only after the calculator returns, so an exception from it leaves
    // the old timecode whole.
    unsigned char h = 0, m = 0, s = 0, f = 0;
    calculator->timecodeFrom(static_cast<unsigned int>(sum), h, m, s, f, nullptr);
    hours_ = h;
    minutes_ = m;
    seconds_ = s;
    frames_ = f;
}

// Builds the content of a timecode media sample: the frame number as four bytes. The definition is
// a copy, so the caller's own is not touched by the toolkit call.
std::shared_ptr<LumoHandle> LumoSMPTE12MTimecode::timecodeHandleForTimecodeDef(TimeCodeDef definition,
                                                                               MediaHandler handler) const
{
    TimeCodeRecord record{};
    record.t.hours = hours_;
    record.t.minutes = minutes_;
    record.t.seconds = seconds_;
    record.t.frames = frames_;
    long frameNumber = 0;
    HandlerError const status = TCTimeCodeToFrameNumber(handler, &definition, &record, &frameNumber);
    if (status != noErr) {
        Foundation::log("Timecode %s has no frame number under its definition (%d): frame 0 stored",
                        description().c_str(), static_cast<int>(status));
        frameNumber = 0;
    }
    std::shared_ptr<LumoHandle> sample = LumoHandle::handleWithHandleSize(4);
    // When the allocation failed, the wrapper is returned with its null handle, so callers must
    // check handle() before using the sample.
    if (sample->handle() == nullptr)
        return sample;
    // Written high byte first whatever the machine's byte order: frame 90000 (0x00015F90) is
    // stored as 00 01 5F 90.
    auto const number = static_cast<std::uint32_t>(frameNumber);
    for (int i = 0; i < 4; ++i)
        (*sample->handle())[i] = static_cast<char>(number >> (24 - 8 * i));
    return sample;
}

// --- LumoTimecodeUtilities -----------------------------------------------------------

namespace LumoTimecodeUtilities {

MediaHandler timecodeMediaHandler(Movie movie)
{
    if (movie == nullptr)
        return nullptr;
    // Track indexes start at 1, so this picks the first timecode track; any others are ignored.
    QuickTime::Track const track = GetMovieIndTrackType(movie, 1, TimeCodeMediaType, movieTrackMediaType);
    if (track == nullptr)
        return nullptr;
    Media const media = GetTrackMedia(track);
    return media != nullptr ? GetMediaHandler(media) : nullptr;
}

std::string timecodeDisplayForHours(int hours, int minutes, int seconds, int frames)
{
    // Two digits are a minimum width, so 100 hours prints three. Four ints of at most 11
    // characters, three colons and the terminator need 48 bytes, which fits.
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
    return text;
}

std::string timecodeDisplayStringForRecord(TimeCodeRecord const* record, TimeCodeDef const* definition)
{
    // The record is a union, and the definition's flag tells which member is valid. A counter of
    // 42 gives "0042". Both pointers must be valid.
    if (definition->flags & tcCounter) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d", static_cast<int>(record->c.counter));
        return text;
    }
    return timecodeDisplayForHours(record->t.hours, record->t.minutes, record->t.seconds, record->t.frames);
}

std::string timecodeDisplayString(Movie movie)
{
    MediaHandler const handler = timecodeMediaHandler(movie);
    if (handler == nullptr)
        return kUnknownTimecode;
    long frame = 0;
    TimeCodeDef definition{};
    TimeCodeRecord record{};
    if (TCGetCurrentTimeCode(handler, &frame, &definition, &record, nullptr) != noErr)
        return kUnknownTimecode;
    return timecodeDisplayStringForRecord(&record, &definition);
}

std::string timecodeDisplayString(Movie movie, TimeValue time)
{
    LumoTimecode timecode;
    MediaHandler const handler = timecodeMediaHandler(movie);
    long frame = 0;
    if (handler == nullptr ||
        TCGetTimeCodeAtTime(handler, time, &frame, &timecode.definition, &timecode.record, nullptr) != noErr)
        return kUnknownTimecode;
    return timecodeDisplayStringForRecord(&timecode.record, &timecode.definition);
}

std::string timecodeDisplayStringForFrame(Movie movie, std::int32_t frame)
{
    MediaHandler const handler = timecodeMediaHandler(movie);
    if (handler == nullptr)
        return kUnknownTimecode;
    long current = 0;
    TimeCodeDef definition{};
    TimeCodeRecord record{};
    // Called only for the definition in force at the movie's current time; the record it fills is
    // overwritten by the conversion below.
    HandlerError status = TCGetCurrentTimeCode(handler, &current, &definition, &record, nullptr);
    if (status == noErr) {
        // Lets a frame before zero convert to a negative timecode instead of failing.
        definition.flags |= tcNegTimesOK;
        status = TCFrameNumberToTimeCode(handler, frame, &definition, &record);
    }
    if (status != noErr) {
        Foundation::log("Error in +[LumoTimecodeUtilities timecodeDisplayString:forFrame:] %d", static_cast<int>(status));
        return kUnknownTimecode;
    }
    return timecodeDisplayStringForRecord(&record, &definition);
}

LumoTimecode timecodeStructure(Movie movie, TimeValue time)
{
    LumoTimecode timecode;
    MediaHandler const handler = timecodeMediaHandler(movie);
    long frame = 0;
    if (handler == nullptr ||
        TCGetTimeCodeAtTime(handler, time, &frame, &timecode.definition, &timecode.record, nullptr) != noErr)
        return LumoTimecode{};
    return timecode;
}

long frameNumberForTimecode(LumoTimecode timecode, Movie movie)
{
    MediaHandler const handler = timecodeMediaHandler(movie);
    long frame = 0;
    if (handler == nullptr || TCTimeCodeToFrameNumber(handler, &timecode.definition, &timecode.record, &frame) != noErr)
        return -1;
    return frame;
}

std::int32_t timeValueForFrameNumber(std::int32_t frame, QTMovie const& movie)
{
    // Assumes every frame lasts as long as the reported sample duration: frame 10 at 100 units
    // each starts at 1000. Multiplying as unsigned makes an overflow wrap, where signed overflow
    // would be undefined.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(frame) *
                                     static_cast<std::uint32_t>(LumoMovieUtilities::sampleDuration(movie)));
}

QTTime qtTimeforFrameNumber(std::int32_t frame, QTMovie const& movie)
{
    // The value counts in units of the movie's time scale, so the two must come from the same
    // movie: 1000 at a scale of 2500 is 0.4 seconds.
    return QTMakeTime(timeValueForFrameNumber(frame, movie), GetMovieTimeScale(movie.quickTimeMovie()));
}

std::optional<std::uint8_t> roundedRate(int editRateNumerator, int editRateDenominator)
{
    if (editRateDenominator == 0)
        return std::nullopt;
    // Adding a half and truncating rounds to the nearest whole rate: 30000/1001 is about 29.97,
    // becomes 30.47 and gives 30.
    double const rate = static_cast<double>(editRateNumerator) / editRateDenominator + 0.5;
    // Converting a double outside the int32 range is undefined, so such rates are refused before
    // the cast.
    if (!(std::fabs(rate) < 2147483647.0))
        return std::nullopt;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(rate));
}

namespace {

// Null stands for both an unusable rate and a calculator that could not be created, so callers
// test one pointer.
std::unique_ptr<TimecodeCalculator> calculatorFor(int numerator, int denominator, bool dropFrame)
{
    std::optional<std::uint8_t> const base = roundedRate(numerator, denominator);
    if (!base)
        return nullptr;
    try {
        return createTimecodeCalculator(*base, dropFrame, false);
    } catch (std::exception const&) {
        return nullptr;
    }
}

} // namespace

std::string timecodeDurationFromDuration(std::int64_t frames, Foundation::Dictionary const& metadata)
{
    namespace Accessors = PaldMXFUserMetadataAccessors;
    // A negative count survives the unsigned cast: timecodeDisplayForDuration keeps the low 32
    // bits and reads them as signed, so -1 reaches normalizeTicks as -1.
    return timecodeDisplayForDuration(static_cast<std::uint64_t>(frames),
                                      static_cast<int>(Accessors::editRateNumerator(metadata).integerValue()),
                                      static_cast<int>(Accessors::editRateDenominator(metadata).integerValue()),
                                      Accessors::dropFrame(metadata));
}

// Each part is cut to one byte, so it must lie between 0 and 255. A result of 0 means either
// failure or the timecode 00:00:00:00.
std::uint64_t absoluteFramesFrom(int hours, int minutes, int seconds, int frames, int editRateNumerator,
                                 int editRateDenominator, bool dropFrame)
{
    std::unique_ptr<TimecodeCalculator> const calculator =
        calculatorFor(editRateNumerator, editRateDenominator, dropFrame);
    if (!calculator)
        return 0;
    try {
        return calculator->absoluteTicksFrom(static_cast<std::uint8_t>(hours), static_cast<std::uint8_t>(minutes),
                                             static_cast<std::uint8_t>(seconds), static_cast<std::uint8_t>(frames), 0);
    } catch (std::exception const&) {
        return 0;
    }
}

// Shows a frame count as a timecode: 1500 frames at 25/1 give 00:01:00:00. Without a calculator
// the parts keep their zeros.
std::string timecodeDisplayForDuration(std::uint64_t frames, int editRateNumerator, int editRateDenominator,
                                       bool dropFrame)
{
    unsigned char h = 0, m = 0, s = 0, f = 0;
    if (std::unique_ptr<TimecodeCalculator> const calculator =
            calculatorFor(editRateNumerator, editRateDenominator, dropFrame)) {
        try {
            unsigned int const ticks = calculator->normalizeTicks(static_cast<int>(static_cast<std::uint32_t>(frames)));
            calculator->timecodeFrom(ticks, h, m, s, f, nullptr);
        } catch (std::exception const&) {
            // The calculator may have set some parts before throwing, so all four are cleared.
            h = m = s = f = 0;
        }
    }
    return timecodeDisplayForHours(h, m, s, f);
}

} // namespace LumoTimecodeUtilities

// --- LumoQTTimeExtensions ---------------------------------------------------------------

Foundation::Dictionary& LumoQTTimeExtensions::fromQTTime(Foundation::Dictionary& dictionary, QTTime time)
{
    // Adds to the caller's dictionary, replacing these three entries and keeping the others.
    // asQTTime reads the same keys, so a renamed key must change in both.
    dictionary["timeValue"] = Foundation::Value(static_cast<unsigned long long>(time.timeValue));
    dictionary["timeScale"] = Foundation::Value(static_cast<unsigned>(time.timeScale));
    dictionary["flags"] = Foundation::Value(static_cast<unsigned>(time.flags));
    return dictionary;
}

QTTime LumoQTTimeExtensions::asQTTime(Foundation::Dictionary const& dictionary)
{
    QTTime time;
    time.timeValue = Foundation::valueForKey(dictionary, "timeValue").integerValue();
    time.timeScale = static_cast<std::int32_t>(Foundation::valueForKey(dictionary, "timeScale").integerValue());
    time.flags = static_cast<std::int32_t>(Foundation::valueForKey(dictionary, "flags").integerValue());
    return time;
}

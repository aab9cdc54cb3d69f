// The timecode of an edit unit, as the system items of a content package
// carry it, and the date and time of an MXF timestamp.
#pragma once

#include "Foundation/Value.h"
#include "Stream/MXFGDProxySystem.h"
#include "Stream/MXFSDTICPSystem.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

// What clients see of a timecode. The base answers 0 everywhere.
class PaldMXFTimecode {
public:
    virtual ~PaldMXFTimecode() = default;

    virtual int hours() const { return 0; }
    virtual int minutes() const { return 0; }
    virtual int seconds() const { return 0; }
    virtual int frame() const { return 0; }
    // "h:m:s:f" without leading zeros.
    std::string description() const;
};

// A SMPTE 12M timecode: four bytes frames, seconds, minutes, hours of two
// decimal digits each; the flag bits around the digits are ignored. A units
// digit above 9 fails "valid decimal units".
class PaldMXFTimecodeImpl : public PaldMXFTimecode {
public:
    // The first four bytes of a proxy system item's timecode entry.
    explicit PaldMXFTimecodeImpl(MXFGDProxyTimecode const& entry);
    // Bytes 1 to 4 of an SDTI-CP user date/time stamp (byte 0 is its type).
    explicit PaldMXFTimecodeImpl(SMPTE326MDateTime const& stamp);
    PaldMXFTimecodeImpl(int hours, int minutes, int seconds, int frame);

    int hours() const override { return hours_; }
    int minutes() const override { return minutes_; }
    int seconds() const override { return seconds_; }
    int frame() const override { return frame_; }

private:
    void decode(unsigned char const* frameSecondMinuteHour);

    int frame_ = 0;
    int hours_ = 0;
    int minutes_ = 0;
    int seconds_ = 0;
};

// A timecode inside an essence dictionary: {"hours", "minutes", "seconds",
// "frame"}, and back (missing fields read 0).
Foundation::Value timecodeValue(PaldMXFTimecode const& timecode);
std::shared_ptr<PaldMXFTimecode> timecodeFromValue(Foundation::Value const& value);

// What clients see of a timestamp. The base answers 0 and no text.
class PaldMXFTimestamp {
public:
    virtual ~PaldMXFTimestamp() = default;

    virtual int year() const { return 0; }
    virtual int month() const { return 0; }
    virtual int day() const { return 0; }
    virtual int hours() const { return 0; }
    virtual int minutes() const { return 0; }
    virtual int seconds() const { return 0; }
    virtual int milliseconds() const { return 0; }
    virtual std::optional<std::string> iso8601() const { return std::nullopt; }
};

// The 8 bytes of an MXF timestamp: year (signed 16-bit, big-endian), month,
// day, hours, minutes, seconds, and milliseconds in units of 4.
class PaldMXFTimestampImpl : public PaldMXFTimestamp {
public:
    explicit PaldMXFTimestampImpl(std::array<unsigned char, 8> const& bytes);

    int year() const override { return year_; }
    int month() const override { return month_; }
    int day() const override { return day_; }
    int hours() const override { return hours_; }
    int minutes() const override { return minutes_; }
    int seconds() const override { return seconds_; }
    int milliseconds() const override { return milliseconds_; }

private:
    int year_;
    int month_;
    int day_;
    int hours_;
    int minutes_;
    int seconds_;
    int milliseconds_;
};

// A calendar time written [-]YYYY-MM-DDThh:mm:ssZ, always in UTC.
#pragma once

#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/XML/DataTypes/GenericDataType.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>

namespace ZENTCORE::GDXML {

class DateTimeType : public GenericValueDataType<_ZENT_TIMESTAMP> {
public:
    DateTimeType() { NS_TIMESTAMP::clearTimeStamp(value_); }

    // The instant in UTC: a record with a time zone (the minutes to add to
    // its clock fields to obtain UTC) is brought to UTC first, since "Z"
    // after its own clock fields would name another instant. The year has
    // at least four digits (a negative one a minus sign before its
    // four-digit magnitude), the other fields two. The milliseconds are not
    // written.
    std::wstring toString() const override
    {
        _ZENT_TIMESTAMP const ts = NS_TIMESTAMP::getUTCTimeStamp(held(__FILE__, __LINE__));
        wchar_t text[64];
        std::swprintf(text, std::size(text), L"%ls%04d-%02d-%02dT%02d:%02d:%02dZ", ts.year < 0 ? L"-" : L"",
                      std::abs(static_cast<int>(ts.year)), ts.month, ts.day, ts.hour, ts.minute, ts.second);
        return text;
    }

    // Fixed places: an optional minus sign, four year digits, then month, day,
    // hour, minute and second, each one separator character (not examined,
    // so "2004/02/29 12:00:00" reads) and two digits. Too short a text
    // (under 19 characters, 20 with the sign) throws "invalid string length"
    // and leaves the value as it was. A character other than a decimal digit
    // in a field throws "invalid character", a field out of its range
    // "year out of range" ... "second out of range" (29 February only in a
    // leap year, second 60 allowed); both leave the value not set.
    //
    // After the seconds, optionally after fractional seconds, an offset
    // "+hh:mm" or "-hh:mm" that ends the text (hh up to 14, mm up to 59) turns
    // the clock fields into UTC, moving the date when the day changes, so a
    // document read and written back keeps its instants ("year out of range"
    // when that leaves the four-digit years). "Z", nothing, or any other
    // ending is ignored. Milliseconds and time zone become 0.
    void fromString(std::wstring const& text) override
    {
        bool const negativeYear = !text.empty() && text[0] == L'-';
        std::size_t const start = negativeYear ? 1 : 0;
        if (text.size() < start + 19)
            throw XMLException(__FILE__, __LINE__, "invalid string length");

        _ZENT_TIMESTAMP ts;
        NS_TIMESTAMP::clearTimeStamp(ts);
        ts.year = static_cast<std::int16_t>(field(text, start, 4));
        if (negativeYear)
            ts.year = static_cast<std::int16_t>(-ts.year);
        if (!NS_TIMESTAMP::isValidYear(ts.year))
            refuse(__LINE__, "year out of range");
        std::size_t const fields = start + 4; // each field: separator and two digits
        ts.month = field(text, fields + 1, 2);
        if (!NS_TIMESTAMP::isValidMonth(ts.month))
            refuse(__LINE__, "month out of range");
        ts.day = field(text, fields + 4, 2);
        if (!NS_TIMESTAMP::isValidDay(ts.day, ts.month, NS_TIMESTAMP::isLeapYear(ts.year)))
            refuse(__LINE__, "day out of range");
        ts.hour = field(text, fields + 7, 2);
        if (!NS_TIMESTAMP::isValidHour(ts.hour))
            refuse(__LINE__, "hour out of range");
        ts.minute = field(text, fields + 10, 2);
        if (!NS_TIMESTAMP::isValidMinute(ts.minute))
            refuse(__LINE__, "minute out of range");
        ts.second = field(text, fields + 13, 2);
        if (!NS_TIMESTAMP::isValidSecond(ts.second))
            refuse(__LINE__, "second out of range");

        if (int const offset = offsetMinutes(text, fields + 15); offset != 0) {
            toUniversal(ts, offset);
            // The day before year -9999 or after 9999 has no four-digit text
            // to be written back in.
            if (ts.year < -9999 || ts.year > 9999)
                refuse(__LINE__, "year out of range");
        }
        store(ts);
    }

    virtual _ZENT_TIMESTAMP const& getValue() const { return held(__FILE__, __LINE__); }
    // A time stamp that NS_TIMESTAMP::isValidTimeStamp refuses throws
    // "invalid time stamp value" and leaves the value as it was.
    virtual void setValue(_ZENT_TIMESTAMP const& ts)
    {
        if (!NS_TIMESTAMP::isValidTimeStamp(ts))
            throw XMLException(__FILE__, __LINE__, "invalid time stamp value");
        store(ts);
    }

    // Stores the record as it is and marks it set: the raw setters of the
    // elements take a caller's time stamp without a check.
    void setUnchecked(_ZENT_TIMESTAMP const& ts) { store(ts); }

private:
    [[noreturn]] void refuse(std::uint32_t line, char const* message)
    {
        isSet_ = false;
        throw XMLException(__FILE__, line, message);
    }

    static constexpr bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

    // `count` decimal digits from `at` (the caller has checked the length).
    std::int16_t field(std::wstring const& text, std::size_t at, std::size_t count)
    {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (!isDigit(text[i]))
                refuse(__LINE__, "invalid character");
            value = value * 10 + (text[i] - L'0');
        }
        return static_cast<std::int16_t>(value);
    }

    // The minutes east of UTC of an offset that ends the text after the
    // seconds (and any fractional seconds) at `at`; 0 for anything else.
    static int offsetMinutes(std::wstring const& text, std::size_t at)
    {
        if (at < text.size() && text[at] == L'.') {
            std::size_t end = at + 1;
            while (end < text.size() && isDigit(text[end]))
                ++end;
            if (end > at + 1)
                at = end;
        }
        if (text.size() - at != 6 || (text[at] != L'+' && text[at] != L'-') || text[at + 3] != L':')
            return 0;
        for (std::size_t const i : {at + 1, at + 2, at + 4, at + 5})
            if (!isDigit(text[i]))
                return 0;
        int const hours = (text[at + 1] - L'0') * 10 + (text[at + 2] - L'0');
        int const minutes = (text[at + 4] - L'0') * 10 + (text[at + 5] - L'0');
        if (hours > 14 || minutes > 59)
            return 0;
        return (text[at] == L'-' ? -1 : 1) * (hours * 60 + minutes);
    }

    // Local clock fields `offset` minutes east of UTC become UTC; an offset
    // of at most 14:59 moves the date by at most one day.
    static void toUniversal(_ZENT_TIMESTAMP& ts, int offset)
    {
        constexpr int day = 24 * 60;
        int minutes = ts.hour * 60 + ts.minute - offset;
        if (minutes < 0) {
            minutes += day;
            ts = NS_TIMESTAMP::getPreviousDay(ts);
        } else if (minutes >= day) {
            minutes -= day;
            ts = NS_TIMESTAMP::getNextDay(ts);
        }
        ts.hour = static_cast<std::int16_t>(minutes / 60);
        ts.minute = static_cast<std::int16_t>(minutes % 60);
    }
};

} // namespace ZENTCORE::GDXML

/*
 * Checks, steps, converts and compares date-and-time records by plain integer arithmetic on their
 * fields, with no state kept between calls. Conversion to UTC is the hub: the comparisons by
 * instant, the count of seconds and, on request, the MXF form pass through getUTCTimeStamp, which
 * moves the date with getNextDay or getPreviousDay. Those two in turn take month lengths from the
 * leap year rule. The validity checks stand apart: no conversion or comparison here calls them, so
 * a caller with unchecked input runs isValidTimeStamp first.
 */
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"

#include <cstring>
#include <ctime>
#include <tuple>

namespace ZENTCORE::NS_TIMESTAMP {

namespace {

constexpr short LastJulianYear = 1582;
constexpr short ReformMonth = 10;
constexpr short LastJulianDay = 4;     // 4 October 1582 ...
constexpr short FirstGregorianDay = 15; // ... was followed by 15 October 1582

// The cast turns a negative value into 32768 or more, so one comparison checks both ends: -1
// becomes 65535 and fails any limit used here.
bool below(short value, unsigned limit)
{
    return static_cast<std::uint16_t>(value) < limit;
}

} // namespace

bool isLeapYear(short year)
{
    // 1582 itself still goes by the Julian rule below. So 1500 is a leap year, 1700 is not, and
    // 2000 is, through the 400-year exception.
    if (year > LastJulianYear)
        return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
    return (year & 3) == 0; // negative years too: -4 is a leap year, -1 is not
}

short getDaysInMonth(short month, bool leap)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return leap ? 29 : 28;
    // Zero days makes isValidDay refuse every day of an impossible month, since no day is both at
    // least 1 and at most 0.
    default:
        return 0;
    }
}

short getDaysInMonth(_ZENT_TIMESTAMP const& ts)
{
    return getDaysInMonth(ts.month, isLeapYear(ts.year));
}

bool isValidTimeZone(short minutes)
{
    return minutes >= -1440 && minutes <= 1440;
}

bool isValidYear(short year)
{
    return year != 0;
}

bool isValidMonth(short month)
{
    // Subtracting 1 unsigned wraps month 0 to the largest value, so it fails along with 13, which
    // gives 12; month 12 gives 11 and passes.
    return static_cast<std::uint16_t>(month) - 1u < 12u;
}

bool isValidDay(short day, short month, bool leap)
{
    return day >= 1 && day <= getDaysInMonth(month, leap);
}

bool isValidDay(_ZENT_TIMESTAMP const& ts)
{
    return isValidDay(ts.day, ts.month, isLeapYear(ts.year));
}

bool isValidHour(short hour)
{
    return below(hour, 24);
}

bool isValidMinute(short minute)
{
    return below(minute, 60);
}

bool isValidSecond(short second)
{
    return below(second, 61);
}

bool isValidMilliseconds(short milliseconds)
{
    return below(milliseconds, 1000);
}

bool isValidTimeStamp(_ZENT_TIMESTAMP const& ts)
{
    return isValidTimeZone(ts.timeZone) && isValidYear(ts.year) && isValidMonth(ts.month) && isValidDay(ts) &&
           isValidHour(ts.hour) && isValidMinute(ts.minute) && isValidSecond(ts.second) &&
           isValidMilliseconds(ts.milliseconds);
}

_ZENT_TIMESTAMP& clearTimeStamp(_ZENT_TIMESTAMP& ts)
{
    std::memset(&ts, 0, sizeof ts);
    return ts;
}

_ZENT_TIMESTAMP getNextDay(_ZENT_TIMESTAMP const& ts)
{
    _ZENT_TIMESTAMP next = ts;
    // Tested before the ordinary step, which would give 5 October.
    if (next.year == LastJulianYear && next.month == ReformMonth && next.day == LastJulianDay) {
        next.day = FirstGregorianDay;
        return next;
    }
    next.day = static_cast<std::int16_t>(next.day + 1);
    // The month is still the old one here, so the new day is held against the right length: 28
    // February 2023 becomes day 29, which exceeds 28, and ends as 1 March.
    if (next.day <= getDaysInMonth(next))
        return next;
    next.day = 1;
    next.month = static_cast<std::int16_t>(next.month + 1);
    if (next.month <= 12)
        return next;
    next.month = 1;
    next.year = static_cast<std::int16_t>(next.year + 1);
    if (next.year == 0)
        next.year = 1; // there is no year 0: -1 is followed by 1
    return next;
}

_ZENT_TIMESTAMP getPreviousDay(_ZENT_TIMESTAMP const& ts)
{
    _ZENT_TIMESTAMP previous = ts;
    if (previous.year == LastJulianYear && previous.month == ReformMonth && previous.day == FirstGregorianDay) {
        previous.day = LastJulianDay;
        return previous;
    }
    previous.day = static_cast<std::int16_t>(previous.day - 1);
    if (previous.day != 0)
        return previous;
    // The month moves first, because the day is then read off as the length of the month just
    // entered: 1 March 2024 becomes month 2, then day 29.
    previous.month = static_cast<std::int16_t>(previous.month - 1);
    if (previous.month == 0) {
        previous.month = 12;
        previous.year = previous.year == 1 ? std::int16_t{-1} : static_cast<std::int16_t>(previous.year - 1);
    }
    previous.day = getDaysInMonth(previous);
    return previous;
}

bool identicalTimeStamp(_ZENT_TIMESTAMP const& a, _ZENT_TIMESTAMP const& b)
{
    // Fields are compared as stored: 13:00 with zone -60 and 12:00 with zone 0 differ here, though
    // equivalentTimeStamp finds them equal.
    return a.timeZone == b.timeZone && a.year == b.year && a.month == b.month && a.day == b.day &&
           a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.milliseconds == b.milliseconds;
}

_ZENT_TIMESTAMP fromMXFTimestamp(MXFTimestamp const& m, short timeZone)
{
    // The product is an int, which braces would refuse to narrow without the cast.
    return {timeZone, m.year, m.month, m.day, m.hour, m.minute, m.second, static_cast<std::int16_t>(4 * m.msBy4)};
}

_ZENT_TIMESTAMP getUTCTimeStamp(_ZENT_TIMESTAMP const& ts)
{
    if (ts.timeZone == 0)
        return ts;
    _ZENT_TIMESTAMP utc = ts;
    // Example: 00:20 with zone -90 gives minute -10, corrected to 50 with carry -1, then hour -2,
    // corrected to 22 on the previous day. For a valid record the minute sum stays within -59 to
    // 118 and the hour sum within -24 to 47, so a single correction of each is enough.
    int const hours = ts.timeZone / 60; // both truncated toward zero: -90 is -1 h -30 min
    int const minutes = ts.timeZone - 60 * hours;
    int minute = ts.minute + minutes;
    int carry = 0;
    if (minute < 0) {
        minute += 60;
        carry = -1;
    } else if (minute > 59) {
        minute -= 60;
        carry = 1;
    }
    int hour = ts.hour + hours + carry;
    if (hour < 0) {
        hour += 24;
        utc = getPreviousDay(utc);
    } else if (hour > 23) {
        hour -= 24;
        utc = getNextDay(utc);
    }
    utc.minute = static_cast<std::int16_t>(minute);
    utc.hour = static_cast<std::int16_t>(hour);
    utc.timeZone = 0;
    return utc;
}

std::int64_t secondsSince1970(_ZENT_TIMESTAMP const& ts)
{
    _ZENT_TIMESTAMP const utc = getUTCTimeStamp(ts);
    std::tm calendar{};
    // std::tm counts years from 1900 and months from 0. timegm reads the fields as UTC, where
    // mktime would apply the machine's own zone.
    calendar.tm_year = utc.year - 1900;
    calendar.tm_mon = utc.month - 1;
    calendar.tm_mday = utc.day;
    calendar.tm_hour = utc.hour;
    calendar.tm_min = utc.minute;
    calendar.tm_sec = utc.second;
    return static_cast<std::int64_t>(::timegm(&calendar));
}

MXFTimestamp toMXFTimestamp(_ZENT_TIMESTAMP const& ts, bool toUTC)
{
    _ZENT_TIMESTAMP const t = toUTC ? getUTCTimeStamp(ts) : ts;
    MXFTimestamp m;
    m.year = t.year;
    m.month = static_cast<std::uint8_t>(t.month);
    m.day = static_cast<std::uint8_t>(t.day);
    m.hour = static_cast<std::uint8_t>(t.hour);
    m.minute = static_cast<std::uint8_t>(t.minute);
    m.second = static_cast<std::uint8_t>(t.second);
    // The division loses up to 3 ms: 999 is stored as 249 and comes back from fromMXFTimestamp as
    // 996.
    m.msBy4 = static_cast<std::uint8_t>(t.milliseconds / 4);
    return m;
}

// The result refers to one of the caller's own records, not to the UTC copies, so it lasts only as
// long as that argument does.
_ZENT_TIMESTAMP const& olderTimeStamp(_ZENT_TIMESTAMP const& a, _ZENT_TIMESTAMP const& b)
{
    _ZENT_TIMESTAMP const x = getUTCTimeStamp(a);
    _ZENT_TIMESTAMP const y = getUTCTimeStamp(b);
    auto const key = [](_ZENT_TIMESTAMP const& t) {
        // The tie holds references into x and y, which outlive the comparison. Fields run from the
        // largest unit down, so the first difference decides; the zone is left out, being 0 in
        // both.
        return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
    };
    return key(x) < key(y) ? a : b;
}

_ZENT_TIMESTAMP const& newerTimeStamp(_ZENT_TIMESTAMP const& a, _ZENT_TIMESTAMP const& b)
{
    // Compares contents, not addresses, so two identical records give b.
    return identicalTimeStamp(olderTimeStamp(a, b), a) ? b : a;
}

bool equivalentTimeStamp(_ZENT_TIMESTAMP const& a, _ZENT_TIMESTAMP const& b)
{
    return identicalTimeStamp(getUTCTimeStamp(a), getUTCTimeStamp(b));
}

} // namespace ZENTCORE::NS_TIMESTAMP

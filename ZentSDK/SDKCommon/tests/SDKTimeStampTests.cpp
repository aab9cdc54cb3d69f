// Validity of time stamps and stepping by calendar days across the 1582
// reform, from year -1 to 1 and over leap days.
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ZENTCORE::NS_TIMESTAMP;

namespace {

_ZENT_TIMESTAMP stamp(short year, short month, short day, short hour = 10, short minute = 20, short second = 30,
                      short milliseconds = 400, short zone = 0)
{
    return {zone, year, month, day, hour, minute, second, milliseconds};
}

std::string date(_ZENT_TIMESTAMP const& ts)
{
    return std::to_string(ts.year) + "-" + std::to_string(ts.month) + "-" + std::to_string(ts.day);
}

} // namespace

TEST(SDKTimeStamp, Validity)
{
    struct Case {
        char const* name;
        _ZENT_TIMESTAMP ts;
        bool valid;
    } const cases[] = {
        {"ordinary", stamp(2006, 1, 1), true},
        {"zone 1440", stamp(2006, 1, 1, 0, 0, 0, 0, 1440), true},
        {"zone -1440", stamp(2006, 1, 1, 0, 0, 0, 0, -1440), true},
        {"zone 1441", stamp(2006, 1, 1, 0, 0, 0, 0, 1441), false},
        {"zone -1441", stamp(2006, 1, 1, 0, 0, 0, 0, -1441), false},
        {"year 0", stamp(0, 1, 1), false},
        {"negative year", stamp(-44, 3, 15), true},
        {"month 13", stamp(2006, 13, 1), false},
        {"month -1", stamp(2006, -1, 1), false},
        {"29 Feb 2000", stamp(2000, 2, 29), true},
        {"29 Feb 1600", stamp(1600, 2, 29), true},
        {"29 Feb 1500", stamp(1500, 2, 29), true},
        {"29 Feb 1900", stamp(1900, 2, 29), false},
        {"29 Feb 1700", stamp(1700, 2, 29), false},
        {"29 Feb 1582", stamp(1582, 2, 29), false},
        {"29 Feb -4", stamp(-4, 2, 29), true},
        {"29 Feb -1", stamp(-1, 2, 29), false},
        {"30 Feb 2000", stamp(2000, 2, 30), false},
        {"31 Apr", stamp(2006, 4, 31), false},
        {"day 0", stamp(2006, 1, 0), false},
        {"10 Oct 1582", stamp(1582, 10, 10), true},
        {"second 60", stamp(2006, 1, 1, 23, 59, 60), true},
        {"second 61", stamp(2006, 1, 1, 23, 59, 61), false},
        {"hour 24", stamp(2006, 1, 1, 24), false},
        {"hour -1", stamp(2006, 1, 1, -1), false},
        {"minute 60", stamp(2006, 1, 1, 0, 60), false},
        {"milliseconds 999", stamp(2006, 1, 1, 0, 0, 0, 999), true},
        {"milliseconds 1000", stamp(2006, 1, 1, 0, 0, 0, 1000), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(isValidTimeStamp(c.ts), c.valid) << c.name;
    EXPECT_TRUE(isValidDay(29, 2, true));
    EXPECT_FALSE(isValidDay(1, 0, true));
}

TEST(SDKTimeStamp, ClearedRecordIsAllZeroAndInvalid)
{
    _ZENT_TIMESTAMP ts = stamp(2006, 1, 1);
    clearTimeStamp(ts);
    _ZENT_TIMESTAMP const zero{};
    EXPECT_EQ(std::memcmp(&ts, &zero, sizeof ts), 0);
    EXPECT_FALSE(isValidTimeStamp(ts));
}

TEST(SDKTimeStamp, StepsByCalendarDays)
{
    struct Case {
        _ZENT_TIMESTAMP day;
        _ZENT_TIMESTAMP next;
    } const cases[] = {
        {stamp(1582, 10, 4), stamp(1582, 10, 15)},
        {stamp(-1, 12, 31), stamp(1, 1, 1)},
        {stamp(1999, 12, 31), stamp(2000, 1, 1)},
        {stamp(2000, 2, 28), stamp(2000, 2, 29)},
        {stamp(2000, 2, 29), stamp(2000, 3, 1)},
        {stamp(1900, 2, 28), stamp(1900, 3, 1)},
        {stamp(-4, 2, 29), stamp(-4, 3, 1)},
        {stamp(2006, 4, 30), stamp(2006, 5, 1)},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(date(getNextDay(c.day)), date(c.next)) << date(c.day);
        EXPECT_EQ(date(getPreviousDay(c.next)), date(c.day)) << date(c.next);
    }
    _ZENT_TIMESTAMP const moved = getNextDay(stamp(2006, 1, 31, 23, 59, 60, 999, -90));
    EXPECT_EQ(moved.hour, 23);
    EXPECT_EQ(moved.minute, 59);
    EXPECT_EQ(moved.second, 60);
    EXPECT_EQ(moved.milliseconds, 999);
    EXPECT_EQ(moved.timeZone, -90);
}

TEST(SDKTimeStamp, IdentityAndMXFRecords)
{
    _ZENT_TIMESTAMP const a = stamp(2006, 1, 1, 10, 0, 0, 0, 0);
    EXPECT_TRUE(identicalTimeStamp(a, a));
    // Each field on its own tells two records apart.
    std::int16_t _ZENT_TIMESTAMP::* const fields[] = {
        &_ZENT_TIMESTAMP::timeZone, &_ZENT_TIMESTAMP::year,   &_ZENT_TIMESTAMP::month,  &_ZENT_TIMESTAMP::day,
        &_ZENT_TIMESTAMP::hour,     &_ZENT_TIMESTAMP::minute, &_ZENT_TIMESTAMP::second, &_ZENT_TIMESTAMP::milliseconds};
    for (auto const field : fields) {
        _ZENT_TIMESTAMP b = a;
        b.*field = static_cast<std::int16_t>(b.*field + 1);
        EXPECT_FALSE(identicalTimeStamp(a, b));
    }

    struct Case {
        MXFTimestamp mxf;
        short zone;
        _ZENT_TIMESTAMP expected;
    } const cases[] = {
        {{2006, 1, 2, 3, 4, 5, 249}, 0, stamp(2006, 1, 2, 3, 4, 5, 996, 0)},
        {{-44, 3, 15, 12, 0, 0, 0}, 60, stamp(-44, 3, 15, 12, 0, 0, 0, 60)},
        // Nothing is checked: the last byte 255 gives 1020 milliseconds.
        {{0, 13, 0, 24, 60, 61, 255}, -1441, stamp(0, 13, 0, 24, 60, 61, 1020, -1441)},
    };
    for (Case const& c : cases)
        EXPECT_TRUE(identicalTimeStamp(fromMXFTimestamp(c.mxf, c.zone), c.expected)) << date(c.expected);
}

TEST(SDKTimeStamp, UTCAndMXFTimestamp)
{
    struct Case {
        char const* name;
        _ZENT_TIMESTAMP local;
        _ZENT_TIMESTAMP utc;
    } const cases[] = {
        {"zone 0 unchanged", stamp(2006, 1, 1, 0, 10, 7, 999, 0), stamp(2006, 1, 1, 0, 10, 7, 999, 0)},
        {"-90 back over the year", stamp(2006, 1, 1, 0, 10, 7, 999, -90), stamp(2005, 12, 31, 22, 40, 7, 999, 0)},
        {"540 to the next day", stamp(2006, 1, 1, 20, 0, 0, 0, 540), stamp(2006, 1, 2, 5, 0, 0, 0, 0)},
        {"minute carry up", stamp(2006, 2, 28, 23, 50, 0, 0, 15), stamp(2006, 3, 1, 0, 5, 0, 0, 0)},
        {"1440 a whole day", stamp(2008, 2, 28, 12, 0, 0, 0, 1440), stamp(2008, 2, 29, 12, 0, 0, 0, 0)},
        {"-1440 over the reform", stamp(1582, 10, 15, 0, 0, 0, 0, -1440), stamp(1582, 10, 4, 0, 0, 0, 0, 0)},
        {"-1 to year -1", stamp(1, 1, 1, 0, 0, 0, 0, -1), stamp(-1, 12, 31, 23, 59, 0, 0, 0)},
    };
    for (Case const& c : cases) {
        _ZENT_TIMESTAMP const utc = getUTCTimeStamp(c.local);
        EXPECT_TRUE(identicalTimeStamp(utc, c.utc)) << c.name << ": " << date(utc) << " " << utc.hour << ":"
                                                    << utc.minute;
    }

    // The zone is dropped, or applied first; milliseconds become quarters, truncated.
    _ZENT_TIMESTAMP const local = stamp(2006, 1, 1, 0, 10, 7, 999, -90);
    EXPECT_EQ(toMXFTimestamp(local, false), (MXFTimestamp{2006, 1, 1, 0, 10, 7, 249}));
    EXPECT_EQ(toMXFTimestamp(local, true), (MXFTimestamp{2005, 12, 31, 22, 40, 7, 249}));
    EXPECT_EQ(toMXFTimestamp(stamp(2006, 1, 1, 0, 0, 0, 3), false).msBy4, 0);
    // Through the MXF record and back loses only the quarter's remainder.
    EXPECT_TRUE(identicalTimeStamp(fromMXFTimestamp(toMXFTimestamp(local, false), -90),
                                   stamp(2006, 1, 1, 0, 10, 7, 996, -90)));
}

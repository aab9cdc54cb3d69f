// Validity of time stamps and stepping by calendar days across the 1582
// reform, from year -1 to 1 and over leap days.
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"

#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace ZENTCORE::NS_TIMESTAMP;

namespace {

// The defaults form a valid time of day, so a case that names only a date is judged by its date.
// The zone comes last here although it is the first field of the record.
_ZENT_TIMESTAMP stamp(short year, short month, short day, short hour = 10, short minute = 20, short second = 30,
                      short milliseconds = 400, short zone = 0)
{
    return {zone, year, month, day, hour, minute, second, milliseconds};
}

// Only the date goes into the text, so comparisons made with it say nothing about the time or the
// zone.
std::string date(_ZENT_TIMESTAMP const& ts)
{
    return std::to_string(ts.year) + "-" + std::to_string(ts.month) + "-" + std::to_string(ts.day);
}

} // namespace

// Year 0 does not exist, and a zone may be up to 1440 minutes either way, the limits included.
// Leap years follow the Julian rule before the reform and the Gregorian one after it, so 1500,
// 1600 and 2000 have a 29 February while 1700 and 1900 do not.
TEST(SDKTimeStamp, Validity)
{
    struct Case {
        char const* name;
        // Negative years are tested by the number as written: -4 is a leap year and -1 is not.
        // Second 60 passes as a leap second. 10 October 1582 passes too, although stepping by days
        // jumps over it.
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
    // The arguments are day, month and whether the year is a leap year. Month 0 has no days, so
    // even day 1 is refused.
    EXPECT_TRUE(isValidDay(29, 2, true));
    EXPECT_FALSE(isValidDay(1, 0, true));
}

TEST(SDKTimeStamp, ClearedRecordIsAllZeroAndInvalid)
{
    _ZENT_TIMESTAMP ts = stamp(2006, 1, 1);
    clearTimeStamp(ts);
    _ZENT_TIMESTAMP const zero{};
    // Comparing the bytes covers the whole record at once, without naming its fields.
    EXPECT_EQ(std::memcmp(&ts, &zero, sizeof ts), 0);
    // A cleared record can stand for "no time", since its year, month and day of 0 are all outside
    // the valid ranges.
    EXPECT_FALSE(isValidTimeStamp(ts));
}

TEST(SDKTimeStamp, StepsByCalendarDays)
{
    // Each pair is used in both directions, so next and previous have to undo each other. 4
    // October 1582 is followed by the 15th, and year -1 by year 1.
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
    // A step changes the date alone. The time of day comes through untouched, even second 60, and
    // so does the zone, which is not applied.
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
        // b starts as a copy of a in each round, so exactly one field differs. The sum is an int,
        // hence the cast back.
        b.*field = static_cast<std::int16_t>(b.*field + 1);
        EXPECT_FALSE(identicalTimeStamp(a, b));
    }

    struct Case {
        // The MXF record counts milliseconds in steps of four, so 249 becomes 996. It holds no
        // zone, which is passed beside it and only stored: with zone 60 the hour 12 stays 12.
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

// The zone is the number of minutes to add to local time to reach UTC. 00:10 with -90 becomes
// 22:40 on the day before, here in the year before, and 20:00 with 540 becomes 05:00 on the next
// day.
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
        // The comparison covers every field, so the zone of the result must be 0 and the seconds
        // and milliseconds must be those of the local record.
        EXPECT_TRUE(identicalTimeStamp(utc, c.utc)) << c.name << ": " << date(utc) << " " << utc.hour << ":"
                                                    << utc.minute;
    }

    // The zone is dropped, or applied first; milliseconds become quarters, truncated.
    _ZENT_TIMESTAMP const local = stamp(2006, 1, 1, 0, 10, 7, 999, -90);
    // Without the zone the local fields are kept as they are, and 999 / 4 truncates to 249.
    EXPECT_EQ(toMXFTimestamp(local, false), (MXFTimestamp{2006, 1, 1, 0, 10, 7, 249}));
    EXPECT_EQ(toMXFTimestamp(local, true), (MXFTimestamp{2005, 12, 31, 22, 40, 7, 249}));
    // Fewer than four milliseconds leave nothing: 3 / 4 is 0.
    EXPECT_EQ(toMXFTimestamp(stamp(2006, 1, 1, 0, 0, 0, 3), false).msBy4, 0);
    // Through the MXF record and back loses only the quarter's remainder.
    EXPECT_TRUE(identicalTimeStamp(fromMXFTimestamp(toMXFTimestamp(local, false), -90),
                                   stamp(2006, 1, 1, 0, 10, 7, 996, -90)));
}

namespace {

// The oracle: milliseconds since an epoch of the instant a record denotes,
// from Julian Day Numbers (Fliegel and Van Flandern): the Julian calendar up
// to 4 October 1582, the Gregorian one from 15 October 1582, and no year 0
// (1 BC is the astronomical year 0).
long long julianDay(int year, int month, int day)
{
    // Closes the gap at year 0 for the arithmetic: -1 becomes 0 and -4 becomes -3, while positive
    // years stay.
    long long const y = year < 0 ? year + 1 : year;
    long long const m = month;
    long long const d = day;
    // The two branches meet without a gap at the reform: 4 October 1582 gives 2299160 by the
    // Julian formula and 15 October gives 2299161 by the Gregorian one.
    bool const gregorian = year > 1582 || (year == 1582 && (month > 10 || (month == 10 && day >= 15)));
    // The formula relies on integer division truncating toward zero: (m - 14) / 12 is -1 for
    // January and February and 0 from March on, which counts the first two months with the year
    // before.
    if (gregorian)
        return d - 32075 + 1461 * (y + 4800 + (m - 14) / 12) / 4 + 367 * (m - 2 - (m - 14) / 12 * 12) / 12 -
               3 * ((y + 4900 + (m - 14) / 12) / 100) / 4;
    return 367 * y - 7 * (y + 5001 + (m - 9) / 7) / 4 + 275 * m / 9 + d + 1729777;
}

long long instant(_ZENT_TIMESTAMP const& t)
{
    // Adding the zone brings both records to UTC, so 9:00 with zone 60 and 10:00 with zone 0 on
    // one date give the same number. The day number is a long long, which keeps the whole sum out
    // of int.
    long long const minutes = julianDay(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute + t.timeZone;
    return (minutes * 60 + t.second) * 1000 + t.milliseconds;
}

bool sameFields(_ZENT_TIMESTAMP const& a, _ZENT_TIMESTAMP const& b)
{
    // Compares bytes so that the expected results do not depend on identicalTimeStamp, one of the
    // functions under test.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Records from -4000 to 9999, drawn often at the edges of days, months and
// years and at the calendar's turning points. Before year 1 this calendar
// makes -4, -8 ... leap years where the proleptic Julian one has -1, -5 ...,
// so February and March of those years are left to the other tests.
class Records {
public:
    _ZENT_TIMESTAMP date()
    {
        static constexpr short turningYears[] = {-4000, -1, 1, 2, 1581, 1582, 1583, 1600, 1700, 1900, 2000, 2004, 9999};
        // Year 0 serves as the mark for "not chosen yet", which works because it is not a year of
        // this calendar. The loop below also draws again when the wide range happens to give 0.
        short year = chance(30) ? turningYears[pick(0, std::size(turningYears) - 1)] : 0;
        while (year == 0)
            year = static_cast<short>(pick(-4000, 9999));
        short month = static_cast<short>(chance(40) ? std::array{1, 2, 3, 10, 12}[pick(0, 4)] : pick(1, 12));
        // This has to come before the month's length is taken, as the new month may have a
        // different last day.
        if (year < 0 && (month == 2 || month == 3))
            month = static_cast<short>(chance(50) ? 1 : 4);
        short const last = getDaysInMonth(month, isLeapYear(year));
        // Two draws in five take one of the first two or last two days, such as 1, 2, 27 and 28 in
        // a common February, where stepping and zone shifts cross into another month.
        short day = static_cast<short>(chance(40) ? std::array<int, 4>{1, 2, last - 1, last}[pick(0, 3)] : pick(1, last));
        if (year == 1582 && month == 10 && day > 4 && day < 15)
            day = chance(50) ? 4 : 15; // days the reform removed
        // The time and zone stay 0 until at() fills them in.
        return {0, year, month, day, 0, 0, 0, 0};
    }

    // A time of day and a zone on the record's date (seconds below 60: a
    // leap second has no place in the oracle).
    _ZENT_TIMESTAMP at(_ZENT_TIMESTAMP ts)
    {
        // The record comes in by value, so the caller's stays unchanged. Any time and zone it had
        // are overwritten, which lets the comparison test pass a finished record to get a second
        // time on the same date.
        ts.hour = static_cast<short>(pick(0, 23));
        ts.minute = static_cast<short>(pick(0, 59));
        ts.second = static_cast<short>(pick(0, 59));
        ts.milliseconds = static_cast<short>(pick(0, 999));
        ts.timeZone = static_cast<short>(pick(-1440, 1440));
        return ts;
    }

    // The same instant written with another zone on the same date, when the
    // time of day leaves room for it.
    _ZENT_TIMESTAMP sameInstant(_ZENT_TIMESTAMP ts)
    {
        // Minutes are moved from the time of day into the zone, so their sum, and with it the
        // instant, stays the same. At 10:00 with zone 0, a shift of 60 gives 9:00 with zone 60.
        int const minuteOfDay = ts.hour * 60 + ts.minute;
        // The lower limit keeps the new time at 23:59 or earlier and the zone at -1440 or above.
        // The upper limit keeps the time from going below 0:00 and the zone at 1440 or below. For
        // 10:00 with zone 0 the range is -839 to 600. For a record from at() it includes 0, so it
        // is not empty.
        int const low = std::max(minuteOfDay - 1439, -1440 - ts.timeZone);
        int const high = std::min(minuteOfDay, 1440 - ts.timeZone);
        int const shift = static_cast<int>(pick(low, high));
        ts.timeZone = static_cast<short>(ts.timeZone + shift);
        ts.hour = static_cast<short>((minuteOfDay - shift) / 60);
        ts.minute = static_cast<short>((minuteOfDay - shift) % 60);
        return ts;
    }

    // Of the hundred values 0 to 99, exactly percent lie below it.
    bool chance(int percent) { return pick(0, 99) < percent; }

    // Both ends are included, and low must not be above high.
    long long pick(long long low, long long high) { return std::uniform_int_distribution<long long>(low, high)(random_); }

private:
    // The fixed seed repeats the same records on each run with the same standard library, so a
    // failure can be reproduced. One more or one fewer draw anywhere changes all records after it.
    std::mt19937_64 random_{20061231};
};

} // namespace

TEST(SDKTimeStamp, ComparisonsAgreeWithJulianDayNumbers)
{
    Records records;
    int equivalentPairs = 0;
    for (int i = 0; i < 10000; ++i) {
        // Both records of a pair are named objects that outlive the checks, since the functions
        // hand back references to their arguments.
        _ZENT_TIMESTAMP const a = records.at(records.date());
        // Independent dates, the same date at other times and zones, and
        // the same instant in another zone.
        _ZENT_TIMESTAMP const b = i % 3 == 0   ? records.at(records.date())
                                  : i % 3 == 1 ? records.at(a)
                                               : records.sameInstant(a);
        long long const x = instant(a);
        long long const y = instant(b);
        SCOPED_TRACE(date(a) + " " + std::to_string(a.hour) + ":" + std::to_string(a.minute) + " zone " +
                     std::to_string(a.timeZone) + " / " + date(b) + " " + std::to_string(b.hour) + ":" +
                     std::to_string(b.minute) + " zone " + std::to_string(b.timeZone));
        // Addresses are compared, not contents, because the choice between two equal instants is
        // part of what is fixed. On a tie the older one is b.
        ASSERT_EQ(&olderTimeStamp(a, b), x < y ? &a : &b);
        // On a tie the newer one is a if the records are written differently, and b if all their
        // fields are equal.
        ASSERT_EQ(&newerTimeStamp(a, b), x > y ? &a : x < y ? &b : sameFields(a, b) ? &b : &a);
        ASSERT_EQ(equivalentTimeStamp(a, b), x == y);
        equivalentPairs += x == y;
    }
    // The loop makes 3333 pairs of the third kind, each with equal instants. Fewer than this limit
    // would mean that sameInstant no longer keeps the instant.
    EXPECT_GT(equivalentPairs, 3000); // the third kind of pair did its part
}

TEST(SDKTimeStamp, ComparisonEdgeCases)
{
    _ZENT_TIMESTAMP const ten = stamp(2006, 1, 1, 10, 0, 0, 0, 0);
    _ZENT_TIMESTAMP const nineZone60 = stamp(2006, 1, 1, 9, 0, 0, 0, 60);
    // A separate object with equal fields, so that its address shows which argument came back.
    _ZENT_TIMESTAMP const tenAgain = ten;
    _ZENT_TIMESTAMP const later = stamp(2006, 1, 1, 10, 0, 0, 1, 0);
    struct Case {
        char const* name;
        // References, not copies: the older and newer columns hold addresses of the records above,
        // and a copy in the table would match neither.
        _ZENT_TIMESTAMP const& a;
        _ZENT_TIMESTAMP const& b;
        bool equivalent;
        bool identical;
        // The first two rows hold the same pair in both orders and show that a tie is settled by
        // position: the older is the second argument and the newer the first. For identical
        // records both are the second.
        _ZENT_TIMESTAMP const* older;
        _ZENT_TIMESTAMP const* newer;
    } const cases[] = {
        {"one instant, two zones", ten, nineZone60, true, false, &nineZone60, &ten},
        {"the same instant, other order", nineZone60, ten, true, false, &ten, &nineZone60},
        {"identical records", ten, tenAgain, true, true, &tenAgain, &tenAgain},
        {"a millisecond apart", ten, later, false, false, &ten, &later},
        {"a millisecond apart, other order", later, ten, false, false, &ten, &later},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(equivalentTimeStamp(c.a, c.b), c.equivalent);
        EXPECT_EQ(identicalTimeStamp(c.a, c.b), c.identical);
        EXPECT_EQ(&olderTimeStamp(c.a, c.b), c.older);
        EXPECT_EQ(&newerTimeStamp(c.a, c.b), c.newer);
    }
}

// The system's date command, in its GNU form with -d, serves as a second, independent reference
// for getUTCTimeStamp and secondsSince1970.
TEST(SDKTimeStamp, UTCAgreesWithTheDateCommand)
{
    // A zone of z minutes to add for UTC is the ISO offset -z. The seconds
    // since 1970 too, past 2038 included.
    _ZENT_TIMESTAMP const cases[] = {
        stamp(2006, 1, 1, 0, 10, 0, 0, -90),   stamp(2006, 1, 1, 20, 0, 0, 0, 540),
        stamp(2000, 2, 28, 23, 30, 0, 0, 60),  stamp(2000, 3, 1, 0, 15, 0, 0, -1440),
        stamp(1900, 3, 1, 0, 0, 0, 0, -1),     stamp(1999, 12, 31, 23, 59, 0, 0, 1440),
        stamp(2024, 2, 29, 12, 0, 0, 0, -725), stamp(1600, 12, 31, 22, 45, 0, 0, 135),
        stamp(2040, 6, 1, 12, 0, 0, 999, 60),
    };
    for (_ZENT_TIMESTAMP const& ts : cases) {
        // ISO 8601 writes how far local time is ahead of UTC, the opposite of minutes to add: zone
        // -90 becomes +01:30 and zone 540 becomes -09:00.
        int const offset = -ts.timeZone;
        char iso[64];
        // The sign is printed on its own and the parts from the absolute value; otherwise an
        // offset of -90 would show a minus sign in both hours and minutes. The seconds are written
        // as 00, which agrees with the cases above.
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:00%c%02d:%02d", ts.year, ts.month, ts.day, ts.hour,
                      ts.minute, offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
        CommandOutput const utc = runCommand(std::string("date -u -d '") + iso + "' '+%Y %m %d %H %M %s'");
        // Stops the test if the command failed, before its first line of output is read.
        ASSERT_EQ(utc.status, 0) << iso;
        _ZENT_TIMESTAMP const ours = getUTCTimeStamp(ts);
        char expected[64];
        // The date and time come from the converted record, but the seconds since 1970 are taken
        // from the local one, so that function has to apply the zone itself. The 999 milliseconds
        // of the last case must not round the second up.
        std::snprintf(expected, sizeof expected, "%04d %02d %02d %02d %02d %lld", ours.year, ours.month, ours.day,
                      ours.hour, ours.minute, static_cast<long long>(secondsSince1970(ts)));
        EXPECT_EQ(utc.lines.at(0), expected) << iso;
        EXPECT_EQ(ours.timeZone, 0);
    }
}

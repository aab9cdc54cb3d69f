// The library's date-and-time record and its calendar rules: the proleptic
// Julian calendar up to 1582, the Gregorian one after it, no year 0, and the
// ten days of October 1582 skipped when stepping from day to day.
#pragma once

#include "KLV/MXFTypes.h"
#include "ZentSDK/API/ZentTypes.h"

#include <cstdint>

// _ZENT_TIMESTAMP is a type of the exported interface (ZentTypes.h).
namespace ZENTCORE::NS_TIMESTAMP {

bool isLeapYear(short year);
// 31, 30, 29 or 28 days; 0 for a month outside 1 to 12.
short getDaysInMonth(short month, bool leap);
short getDaysInMonth(_ZENT_TIMESTAMP const& ts);

// Hour, minute, second, milliseconds and month are read as unsigned 16-bit
// numbers, so negative values fail; second 60 (a leap second) is valid.
bool isValidTimeZone(short minutes); // -1440 to 1440
bool isValidYear(short year);        // any but 0
bool isValidMonth(short month);
bool isValidDay(short day, short month, bool leap);
bool isValidDay(_ZENT_TIMESTAMP const& ts);
bool isValidHour(short hour);
bool isValidMinute(short minute);
bool isValidSecond(short second);
bool isValidMilliseconds(short milliseconds);
bool isValidTimeStamp(_ZENT_TIMESTAMP const& ts);

// Zeroes all 16 bytes (a record that isValidTimeStamp rejects).
_ZENT_TIMESTAMP& clearTimeStamp(_ZENT_TIMESTAMP& ts);

// The record moved one calendar day; time fields and zone unchanged. The
// input is not validated.
_ZENT_TIMESTAMP getNextDay(_ZENT_TIMESTAMP const& ts);
_ZENT_TIMESTAMP getPreviousDay(_ZENT_TIMESTAMP const& ts);

// All eight fields equal, the zone included.
bool identicalTimeStamp(_ZENT_TIMESTAMP const& a, _ZENT_TIMESTAMP const& b);
// The MXF record with the given zone; milliseconds are four times the last
// byte, unchecked (250 and above give 1000 or more).
_ZENT_TIMESTAMP fromMXFTimestamp(MXFTimestamp const& m, short timeZone);

// The same instant with zone 0; seconds and milliseconds kept. The zone is
// the minutes to add to the stored time, so one day step always suffices.
_ZENT_TIMESTAMP getUTCTimeStamp(_ZENT_TIMESTAMP const& ts);
// Seconds since 1970-01-01 UTC of the instant the record denotes, its zone
// applied and its milliseconds dropped; not limited to 32 bits, and the
// same whatever the machine's time zone.
std::int64_t secondsSince1970(_ZENT_TIMESTAMP const& ts);
// The MXF record (milliseconds / 4 in the last byte, truncated); the zone is
// dropped, after bringing the record to UTC when toUTC is true.
MXFTimestamp toMXFTimestamp(_ZENT_TIMESTAMP const& ts, bool toUTC);

// Comparisons of the instants two records denote, to the millisecond. Of two
// records for the same instant, the older is the second argument; the newer
// too when they are identical, else the first.
_ZENT_TIMESTAMP const& olderTimeStamp(_ZENT_TIMESTAMP const& a, _ZENT_TIMESTAMP const& b);
_ZENT_TIMESTAMP const& newerTimeStamp(_ZENT_TIMESTAMP const& a, _ZENT_TIMESTAMP const& b);
bool equivalentTimeStamp(_ZENT_TIMESTAMP const& a, _ZENT_TIMESTAMP const& b);

} // namespace ZENTCORE::NS_TIMESTAMP

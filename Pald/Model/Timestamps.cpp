/*
 * Turns the clock's current time into UTC calendar fields for a header timestamp.
 */
#include "Model/Timestamps.h"

#include "Foundation/Clock.h"

#include <ctime>

MXFTimestamp currentTimestamp()
{
    std::time_t const seconds = std::chrono::system_clock::to_time_t(Foundation::now());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    MXFTimestamp stamp;
    // std::tm counts years from 1900 and months from 0, so May 2024 arrives as 124 and 4.
    stamp.year = static_cast<std::int16_t>(utc.tm_year + 1900);
    stamp.month = static_cast<std::uint8_t>(utc.tm_mon + 1);
    stamp.day = static_cast<std::uint8_t>(utc.tm_mday);
    stamp.hour = static_cast<std::uint8_t>(utc.tm_hour);
    stamp.minute = static_cast<std::uint8_t>(utc.tm_min);
    stamp.second = static_cast<std::uint8_t>(utc.tm_sec);
    return stamp;
}

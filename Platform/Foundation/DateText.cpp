#include "Foundation/DateText.h"

#include <cstdio>
#include <ctime>

namespace Foundation {

std::string dateDescription(Date date)
{
    // floor, not a cast: a date before 1970 must not round up to the next second.
    auto const seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    std::time_t const t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!gmtime_r(&t, &parts))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +0000", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

} // namespace Foundation

// The digit reader of the non-real-time metadata's numeric texts: decimal
// digits only, no sign, no white space.
#pragma once

#include "ZentSDK/XML/XMLException.h"

#include <cstdint>
#include <string>

namespace ZENTCORE::GDXML::NS_NRTMETA {

// The empty text throws "empty string", any character other than "0" to "9"
// "non decimal digit character". Callers pass at most three digits.
inline std::uint32_t readDecimalDigits(std::wstring const& digits)
{
    if (digits.empty())
        throw XMLException(__FILE__, __LINE__, "empty string");
    std::uint32_t value = 0;
    for (wchar_t const c : digits) {
        if (c < L'0' || c > L'9')
            throw XMLException(__FILE__, __LINE__, "non decimal digit character");
        value = value * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    return value;
}

} // namespace ZENTCORE::GDXML::NS_NRTMETA

// How the front end tells which of its constant rates and ratios a clip's
// value is.
#pragma once

#include "KLV/MXFTypes.h"

// The value is the same fraction as the constant (50/2 is 25/1, 60000/2002 is
// 30000/1001). A value whose denominator is zero or negative is no rate or
// ratio at all and matches nothing: 0/0 would otherwise equal every constant.
constexpr bool matchesRatio(MXFRational const& value, MXFRational const& constant)
{
    return value.denominator > 0 && value == constant;
}

inline constexpr MXFRational Rate23976{24000, 1001};
inline constexpr MXFRational Rate25{25, 1};
inline constexpr MXFRational Rate2997{30000, 1001};
inline constexpr MXFRational Rate50{50, 1};
inline constexpr MXFRational Rate5994{60000, 1001};

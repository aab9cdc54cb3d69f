// Four-character codes as 32-bit integers, the first character in the most
// significant byte: fourCharCode("mp2v") == 0x6D703276. The movie layer's
// codes are the same integers.
#pragma once

#include "QuickTime/Types.h"

#include <cstdint>

constexpr std::uint32_t fourCharCode(char const (&code)[5])
{
    return QuickTime::fourCC(code);
}

// Four-character codes as 32-bit integers, the first character in the most
// significant byte: fourCharCode("mp2v") == 0x6D703276. The movie layer's
// codes are the same integers.
#pragma once

#include "QuickTime/Types.h"

#include <cstdint>
#include <string>

constexpr std::uint32_t fourCharCode(char const (&code)[5])
{
    return QuickTime::fourCC(code);
}

// The code as its four characters, for logs and tests; 0, which stands for no
// code, reads "none".
inline std::string fourCharCodeText(std::uint32_t code)
{
    if (code == 0)
        return "none";
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
        static_cast<char>(code)};
}

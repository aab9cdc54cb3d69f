// Four-character codes as 32-bit integers, the first character in the most
// significant byte: fourCharCode("mp2v") == 0x6D703276.
#pragma once

#include <cstdint>

constexpr std::uint32_t fourCharCode(char const (&code)[5])
{
    return std::uint32_t{static_cast<unsigned char>(code[0])} << 24
        | std::uint32_t{static_cast<unsigned char>(code[1])} << 16
        | std::uint32_t{static_cast<unsigned char>(code[2])} << 8 | static_cast<unsigned char>(code[3]);
}

// Character tests and hexadecimal digits of the value types. Wide characters
// are code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZENTCORE::GDXML {

// "0" to "9", "A" to "F", "a" to "f".
constexpr bool isxdigit_private(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

// The value of a hexadecimal digit of either case, -1 for any other
// character: the test and the value in one look.
constexpr int hexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return static_cast<int>(c - L'0');
    if (c >= L'A' && c <= L'F')
        return static_cast<int>(c - L'A' + 10);
    if (c >= L'a' && c <= L'f')
        return static_cast<int>(c - L'a' + 10);
    return -1;
}

// The value of a hexadecimal digit of either case. It does not validate:
// every other character gives 0, as "0" does; test with isxdigit_private
// first where a non-digit must be refused.
constexpr unsigned hexwc2uint(wchar_t c)
{
    int const value = hexDigitValue(c);
    return value < 0 ? 0u : static_cast<unsigned>(value);
}

// The upper-case digit of the low four bits.
constexpr wchar_t uint2hexwc(std::uint8_t value)
{
    return L"0123456789ABCDEF"[value & 0x0F];
}

constexpr bool isUsAscii(wchar_t c)
{
    return static_cast<std::uint32_t>(c) < 128;
}

// Each byte as two upper-case digits, first byte first.
inline std::wstring hexText(unsigned char const* bytes, std::size_t count)
{
    std::wstring text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += uint2hexwc(static_cast<std::uint8_t>(bytes[i] >> 4));
        text += uint2hexwc(bytes[i]);
    }
    return text;
}

inline bool isUsAscii(std::wstring const& text)
{
    for (wchar_t const c : text)
        if (!isUsAscii(c))
            return false;
    return true;
}

} // namespace ZENTCORE::GDXML

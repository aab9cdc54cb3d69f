// Byte arrays written as hexadecimal text in tests: "06 0E 2B 34", "060E2B34"
// and "06.0E.2B.34" all give the same four octets.
#pragma once

#include <concepts>
#include <string>
#include <vector>

std::vector<unsigned char> hexBytes(std::string const& text);
std::string hexText(unsigned char const* bytes, std::size_t count);
inline std::string hexText(std::vector<unsigned char> const& bytes)
{
    return hexText(bytes.data(), bytes.size());
}
// Other octets held in one piece: Foundation::Data, arrays.
template <class Bytes>
    requires requires(Bytes const& bytes) {
        { bytes.data() } -> std::convertible_to<unsigned char const*>;
        { bytes.size() } -> std::convertible_to<std::size_t>;
    }
std::string hexText(Bytes const& bytes)
{
    return hexText(bytes.data(), bytes.size());
}

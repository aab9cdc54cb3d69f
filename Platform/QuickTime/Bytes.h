// Big-endian reading and writing of file fields, and native reading of
// records held in byte buffers (which need not be aligned).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace QuickTime::detail {

using Bytes = std::vector<std::uint8_t>;

template <class T>
T loadNative(std::uint8_t const* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void storeNative(std::uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

inline std::uint64_t loadBE(std::uint8_t const* at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | at[i];
    return value;
}

inline void storeBE(std::uint8_t* at, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = width; i-- > 0;) {
        at[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

inline std::uint32_t loadBE32(std::uint8_t const* at)
{
    return static_cast<std::uint32_t>(loadBE(at, 4));
}

inline std::uint16_t loadBE16(std::uint8_t const* at)
{
    return static_cast<std::uint16_t>(loadBE(at, 2));
}

// Appending big-endian fields to a buffer.
inline void appendBE(Bytes& out, std::uint64_t value, std::size_t width)
{
    std::size_t const at = out.size();
    out.resize(at + width);
    storeBE(out.data() + at, value, width);
}

inline void appendBytes(Bytes& out, std::span<std::uint8_t const> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void appendText(Bytes& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// Swaps a field between native and big-endian order in place.
inline void swapField(std::uint8_t* at, std::size_t width)
{
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t i = 0; i < width / 2; ++i)
            std::swap(at[i], at[width - 1 - i]);
    }
}

} // namespace QuickTime::detail

// 16-octet SMPTE universal labels and the patterns that recognise families of them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <type_traits>

class KLVKey {
public:
    constexpr KLVKey() : octets_{} {}
    constexpr explicit KLVKey(std::array<unsigned char, 16> const& octets) : octets_(octets) {}
    constexpr explicit KLVKey(unsigned char const* octets) : octets_{}
    {
        for (std::size_t i = 0; i < 16; ++i)
            octets_[i] = octets[i];
    }

    constexpr unsigned char operator[](std::size_t i) const { return octets_[i]; }
    constexpr unsigned char& operator[](std::size_t i) { return octets_[i]; }
    constexpr unsigned char const* data() const { return octets_.data(); }
    constexpr unsigned char* data() { return octets_.data(); }
    static constexpr std::size_t size() { return 16; }
    constexpr std::array<unsigned char, 16> const& octets() const { return octets_; }

    // Keys are compared on every map look-up and set dispatch; at run time
    // they compare as two big-endian 64-bit halves (the same order as octet
    // by octet) rather than in a loop of sixteen steps.
    friend constexpr bool operator==(KLVKey const& a, KLVKey const& b)
    {
        if (!std::is_constant_evaluated())
            return a.half(0) == b.half(0) && a.half(1) == b.half(1);
        for (std::size_t i = 0; i < 16; ++i)
            if (a.octets_[i] != b.octets_[i])
                return false;
        return true;
    }
    friend constexpr bool operator!=(KLVKey const& a, KLVKey const& b) { return !(a == b); }
    friend constexpr bool operator<(KLVKey const& a, KLVKey const& b)
    {
        if (!std::is_constant_evaluated()) {
            std::uint64_t const a0 = a.half(0), b0 = b.half(0);
            return a0 != b0 ? a0 < b0 : a.half(1) < b.half(1);
        }
        for (std::size_t i = 0; i < 16; ++i)
            if (a.octets_[i] != b.octets_[i])
                return a.octets_[i] < b.octets_[i];
        return false;
    }

private:
    // Octets 8 * which to 8 * which + 7 as a number whose most significant
    // octet is the first.
    std::uint64_t half(std::size_t which) const
    {
        std::uint64_t value;
        std::memcpy(&value, octets_.data() + 8 * which, sizeof value);
        if constexpr (std::endian::native == std::endian::little)
            value = __builtin_bswap64(value);
        return value;
    }

    std::array<unsigned char, 16> octets_;
};

constexpr KLVKey createKLVKey(unsigned char o0, unsigned char o1, unsigned char o2, unsigned char o3,
                              unsigned char o4, unsigned char o5, unsigned char o6, unsigned char o7,
                              unsigned char o8, unsigned char o9, unsigned char o10, unsigned char o11,
                              unsigned char o12, unsigned char o13, unsigned char o14, unsigned char o15)
{
    return KLVKey(std::array<unsigned char, 16>{o0, o1, o2, o3, o4, o5, o6, o7, o8, o9, o10, o11, o12,
                                                o13, o14, o15});
}

// Writes the dotted upper-case text form (06.0E.2B.34...); the stream's
// fill and format flags are restored afterwards.
std::ostream& operator<<(std::ostream& out, KLVKey const& key);

// The dotted text form as a string.
std::string toString(KLVKey const& key);

// A pattern over keys: mask octet 0xFF where the pattern octet is significant,
// 0x00 where any octet matches.
struct KLVKeyMask {
    KLVKey key;
    std::array<unsigned char, 16> mask{};

    constexpr KLVKeyMask() = default;
    constexpr KLVKeyMask(unsigned char const* octets, unsigned char count)
    {
        std::size_t const n = count > 16 ? 16 : count;
        for (std::size_t i = 0; i < n; ++i) {
            key[i] = octets[i];
            mask[i] = octets[i] != 0 ? 0xFF : 0x00;
        }
    }
    constexpr explicit KLVKeyMask(KLVKey const& k) : KLVKeyMask(k.data(), 16) {}

    // Makes one position match any octet, keeping its pattern octet.
    constexpr KLVKeyMask withWildcard(std::size_t position) const
    {
        KLVKeyMask copy = *this;
        copy.mask[position] = 0x00;
        return copy;
    }

    constexpr bool matches(KLVKey const& candidate) const
    {
        for (std::size_t i = 0; i < 16; ++i)
            if (((key[i] ^ candidate[i]) & mask[i]) != 0)
                return false;
        return true;
    }
};

constexpr KLVKeyMask createKLVKeyMask(unsigned char o0, unsigned char o1, unsigned char o2,
                                      unsigned char o3, unsigned char o4, unsigned char o5,
                                      unsigned char o6, unsigned char o7, unsigned char o8,
                                      unsigned char o9, unsigned char o10, unsigned char o11,
                                      unsigned char o12, unsigned char o13, unsigned char o14,
                                      unsigned char o15)
{
    return KLVKeyMask(createKLVKey(o0, o1, o2, o3, o4, o5, o6, o7, o8, o9, o10, o11, o12, o13, o14, o15));
}

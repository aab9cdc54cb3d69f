// Code points to and from UTF-8 and UTF-16, one at a time. The lenient text
// conversions (util::narrow, util::widen) and the strict ones of the XML
// layer (xercesc_x::x2c and its kin) share these steps and differ only in
// what they do with a malformed sequence.
#pragma once

#include <cstddef>
#include <string>

namespace util::unicode {

// What a decoder returns for a malformed sequence.
inline constexpr char32_t Malformed = 0xFFFFFFFFu;

// A Unicode scalar value: at most U+10FFFF and not a surrogate.
constexpr bool isScalarValue(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Appends the UTF-8 form of a scalar value.
inline void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes the code point at `at` and moves past it. Overlong forms, encoded
// surrogates, values above U+10FFFF, stray continuation bytes and sequences
// cut short are Malformed; `at` then moves by one byte.
inline char32_t decodeUtf8(char const*& at, char const* end)
{
    auto const byte = [](char c) { return static_cast<unsigned char>(c); };
    unsigned char const lead = byte(*at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length;
    char32_t c;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++at;
        return Malformed;
    }
    if (static_cast<std::size_t>(end - at) < length) {
        ++at;
        return Malformed;
    }
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char const next = byte(at[i]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return Malformed;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || !isScalarValue(c)) {
        ++at;
        return Malformed;
    }
    at += length;
    return c;
}

// Appends the UTF-16 form of a scalar value: a surrogate pair above U+FFFF.
inline void appendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Decodes the code point at `at`, joining a surrogate pair, and moves past
// it. A lone surrogate is Malformed; `at` then moves by one unit.
inline char32_t decodeUtf16(char16_t const*& at, char16_t const* end)
{
    char32_t const first = *at++;
    if (first < 0xD800 || first > 0xDFFF)
        return first;
    if (first > 0xDBFF || at == end || *at < 0xDC00 || *at > 0xDFFF)
        return Malformed;
    char32_t const second = *at++;
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

} // namespace util::unicode

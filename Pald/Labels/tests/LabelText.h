// Labels written in tests as their dotted text, and variants of a label.
#pragma once

#include "KLV/KLVKey.h"

#include <cstddef>
#include <stdexcept>

// "06.0E.2B.34...": sixteen two-digit upper-case hexadecimal octets joined by dots.
consteval KLVKey ul(char const (&text)[48])
{
    auto digit = [](char c) -> unsigned char {
        if (c >= '0' && c <= '9')
            return static_cast<unsigned char>(c - '0');
        if (c >= 'A' && c <= 'F')
            return static_cast<unsigned char>(c - 'A' + 10);
        throw std::invalid_argument("label text");
    };
    KLVKey key;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i < 15 && text[3 * i + 2] != '.')
            throw std::invalid_argument("label text");
        key[i] = static_cast<unsigned char>(digit(text[3 * i]) << 4 | digit(text[3 * i + 1]));
    }
    return key;
}

// The label with one octet replaced.
constexpr KLVKey withOctet(KLVKey key, std::size_t position, unsigned char value)
{
    key[position] = value;
    return key;
}

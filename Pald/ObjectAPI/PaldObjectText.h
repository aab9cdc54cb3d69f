// Text conversions of the object interface: numbers read from attribute
// texts, and UTF-8 made from the UTF-16 and wide texts that files carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace PaldObjectText {

// The leading decimal integer of a text: blanks skipped, an optional sign,
// digits up to the first other character; 0 when there is none, INT_MAX or
// INT_MIN when the number does not fit.
int intValue(std::string_view text);

// Appends the code point as UTF-8; surrogates and values above U+10FFFF,
// which UTF-8 cannot carry, as U+FFFD.
void appendUTF8(std::string& out, std::uint32_t code);

// The bytes when they are well-formed UTF-8, nothing otherwise.
std::optional<std::string> validUTF8(std::string_view bytes);

// UTF-16 bytes as UTF-8: big-endian unless a byte-order mark says otherwise
// (the mark is dropped). Nothing for an odd number of bytes or an unpaired
// surrogate.
std::optional<std::string> utf8FromUTF16(std::string_view bytes);

// A wide text of code points as UTF-8, up to its first zero character (files
// often end their texts with one). Code points that UTF-8 cannot carry (lone
// surrogates, values above U+10FFFF) become U+FFFD.
std::string utf8FromWide(std::wstring const& text);

} // namespace PaldObjectText

// Text as the platform counted it: in UTF-16 code units. Names are cut to a
// number of such characters and compared unit by unit; a cut never splits a
// surrogate pair. UTF-8 that is not well formed reads as U+FFFD, one per
// offending byte, so that every text has one UTF-16 form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace UTF16Text {

std::u16string fromUTF8(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string toUTF8(std::u16string_view units);

std::size_t length(std::string_view text);

// At most the first `count` units; a pair that the cut would split is left
// out whole.
std::u16string_view prefix(std::u16string_view units, std::size_t count);

bool isHighSurrogate(char16_t unit);
bool isLowSurrogate(char16_t unit);

// The code point that ends at `end` (exclusive) and the index where it begins.
char32_t codePointBefore(std::u16string_view units, std::size_t end, std::size_t& begin);

} // namespace UTF16Text

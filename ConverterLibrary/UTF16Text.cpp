/*
 * Converts text between UTF-8 and UTF-16, and cuts or walks UTF-16 by code unit without parting a
 * surrogate pair. Reading alternates decode, which takes one code point and says how many bytes it
 * used, with appendUnits, which stores it as one or two units. Writing joins pairs first and
 * leaves the UTF-8 bytes to PaldObjectText. No state is kept between calls, and malformed input
 * turns into U+FFFD instead of an error.
 */
#include "ConverterLibrary/UTF16Text.h"

#include "ObjectAPI/PaldObjectText.h"

namespace UTF16Text {

namespace {

constexpr char32_t Replacement = 0xFFFD;

void appendUnits(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give D83D and the lower ten,
        // 0x200, give DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// The code point that starts at text[i] and the bytes it takes; a byte that
// does not start a well-formed sequence (overlong forms, surrogates and
// values above U+10FFFF included) is one U+FFFD.
char32_t decode(std::string_view text, std::size_t i, std::size_t& size)
{
    auto const byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char const lead = byte(i);
    // Set before any return, so that a bad sequence uses up one byte and the caller's loop still
    // advances: E2 82 41 reads as two U+FFFD and then 'A'.
    size = 1;
    if (lead < 0x80)
        return lead;
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return Replacement;
    }
    if (i + length > text.size())
        return Replacement;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return Replacement;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 comes out as 0, below 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return Replacement;
    size = length;
    return cp;
}

} // namespace

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::u16string fromUTF8(std::string_view text)
{
    std::u16string units;
    // Enough for any input: four bytes give at most two units, and shorter sequences or bad bytes
    // give one.
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t size = 1;
        appendUnits(units, decode(text, i, size));
        i += size;
    }
    return units;
}

std::string toUTF8(std::u16string_view units)
{
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t const unit = units[i];
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            PaldObjectText::appendUTF8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            PaldObjectText::appendUTF8(text, Replacement);
        } else {
            PaldObjectText::appendUTF8(text, unit);
        }
    }
    return text;
}

std::size_t length(std::string_view text)
{
    return fromUTF8(text).size();
}

std::u16string_view prefix(std::u16string_view units, std::size_t count)
{
    // Returning here also keeps units[count] below within the text.
    if (count >= units.size())
        return units;
    if (count > 0 && isHighSurrogate(units[count - 1]) && isLowSurrogate(units[count]))
        --count;
    return units.substr(0, count);
}

char32_t codePointBefore(std::u16string_view units, std::size_t end, std::size_t& begin)
{
    // Needs an end from 1 to units.size(). An unpaired surrogate is returned as it is, not as
    // U+FFFD.
    begin = end - 1;
    char16_t const last = units[begin];
    if (isLowSurrogate(last) && begin > 0 && isHighSurrogate(units[begin - 1])) {
        --begin;
        return 0x10000 + ((char32_t(units[begin]) - 0xD800) << 10) + (last - 0xDC00);
    }
    return last;
}

} // namespace UTF16Text

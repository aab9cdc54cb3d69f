/*
 * Finds and strips control and format characters in UTF-8 text. Both walks decode one character at
 * a time and step over its bytes; a byte that starts no valid sequence advances the walk by one
 * and never counts as a match.
 */
#include "ConverterApplication/interface/metadata/LumoControlCharacters.h"

#include <QChar>

#include <cstddef>
#include <optional>

namespace LumoControlCharacters {

namespace {

struct DecodedCharacter {
    char32_t character;
    std::size_t length;
};

// The well-formed sequence at `at` (shortest form, no surrogates), or
// nothing for a byte that does not start one.
std::optional<DecodedCharacter> controlCharactersDecodeAt(std::string_view text, std::size_t at)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(at);
    if (lead < 0x80)
        return DecodedCharacter{lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The lead byte gives the length and the top bits. For E2 80 8B the value goes from 2 to 0x80
    // to 0x200B, the zero-width space, which is a format character.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Refuses a sequence cut off by the end of the text before any byte past it is read.
    if (text.size() - at < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 would decode to 0, below 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return DecodedCharacter{value, length};
}

} // namespace

bool isControlCharacter(char32_t character)
{
    QChar::Category const category = QChar::category(character);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool hasControlCharacter(std::string_view utf8)
{
    for (std::size_t at = 0; at < utf8.size();) {
        std::optional<DecodedCharacter> const decoded = controlCharactersDecodeAt(utf8, at);
        if (decoded && isControlCharacter(decoded->character))
            return true;
        at += decoded ? decoded->length : 1;
    }
    return false;
}

bool removeControlCharacters(std::string& utf8)
{
    std::string kept;
    bool removed = false;
    for (std::size_t at = 0; at < utf8.size();) {
        std::optional<DecodedCharacter> const decoded = controlCharactersDecodeAt(utf8, at);
        std::size_t const length = decoded ? decoded->length : 1;
        if (decoded && isControlCharacter(decoded->character))
            removed = true;
        else
            kept.append(utf8, at, length);
        at += length;
    }
    // Text without a match is left untouched.
    if (removed)
        utf8 = std::move(kept);
    return removed;
}

} // namespace LumoControlCharacters

/*
 * Formats and parses with std::to_chars and std::from_chars, which ignore the locale, so no
 * decimal comma gets into the text. The reader does not check the nesting: braces, commas and
 * blanks merely separate, and the numbers fill x, y, width and height in the order found.
 */
#include "LumoRectStrings.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace LumoRectStrings {

namespace {

void rectStringAppend(std::string& out, double value)
{
    // -0 would read back equal, but "-0" is not what anyone stored.
    if (value == 0)
        value = 0;
    // The shortest form of a double takes at most 24 characters, sign and exponent included, so 32
    // are enough.
    char buffer[32];
    auto const [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, error == std::errc() ? end : buffer);
}

bool rectStringStartsNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

} // namespace

std::string stringFromRect(LumoLayoutRect const& rect)
{
    std::string text = "{{";
    rectStringAppend(text, rect.x);
    text += ", ";
    rectStringAppend(text, rect.y);
    text += "}, {";
    rectStringAppend(text, rect.width);
    text += ", ";
    rectStringAppend(text, rect.height);
    text += "}}";
    return text;
}

std::optional<LumoLayoutRect> rectFromString(std::string_view text)
{
    double numbers[4] = {0, 0, 0, 0};
    int count = 0;
    char const* at = text.data();
    char const* const end = text.data() + text.size();
    while (at != end) {
        char const c = *at;
        if (c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
            continue;
        }
        // Keeps "nan" and "inf" from reaching from_chars, which accepts both; "-inf" gets past
        // this test and fails at isfinite.
        if (!rectStringStartsNumber(c) || count == 4)
            return std::nullopt;
        char const* from = at;
        // A sign of its own: "+5" is 5, "+-5" is no number.
        if (c == '+' && from + 1 != end && from[1] != '-')
            ++from;
        double value = 0;
        auto const [next, error] = std::from_chars(from, end, value);
        if (error != std::errc() || next == from || !std::isfinite(value))
            return std::nullopt;
        numbers[count++] = value;
        // Parsing goes on where the number stopped: "0x10" reads as 0, then the 'x' is refused on
        // the next turn.
        at = next;
    }
    if (count == 0)
        return std::nullopt;
    return LumoLayoutRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

} // namespace LumoRectStrings

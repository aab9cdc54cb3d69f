// A rectangle as the text kept in the user defaults, "{{x, y}, {w, h}}",
// each number written as the shortest text that reads back the same ("0",
// "180.5"). A defaults file is outside input, so the reader is strict about
// what may appear (braces, commas, blanks and at most four finite numbers)
// and lenient only where stored layouts rely on it: numbers left out read
// as 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct LumoLayoutRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(LumoLayoutRect const&, LumoLayoutRect const&) = default;
};

namespace LumoRectStrings {

std::string stringFromRect(LumoLayoutRect const& rect);
// None for a text with any other character, no number at all, a fifth
// number, or a number that is not finite.
std::optional<LumoLayoutRect> rectFromString(std::string_view text);

} // namespace LumoRectStrings

/*
 * Chooses the HUD's origin and converts points to and from their stored text. origin() takes the
 * point pointFromText() reads only if the HUD would meet the screen there, and falls back to
 * defaultOrigin() otherwise. Malformed text yields an empty optional rather than an error, so it
 * ends in the same fallback.
 */
#include "LumoHUDPlacement.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace LumoHUDPlacement {

namespace {

std::string_view hudPlacementTrimmed(std::string_view text)
{
    auto const blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> hudPlacementNumber(std::string_view text)
{
    text = hudPlacementTrimmed(text);
    // from_chars accepts no leading plus, so one is dropped here. In "+-1" it stays, which makes
    // the parse fail instead of reading -1.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must use up the whole text, so "2, 3" is refused. The finite check is needed
    // because from_chars also reads "nan" and "inf".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void hudPlacementAppend(std::string& out, double value)
{
    // The shortest text of a double takes at most 24 characters, so it fits.
    char buffer[32];
    auto const [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, error == std::errc() ? end : buffer);
}

} // namespace

LumoScreenPoint defaultOrigin(LumoScreenFrame const& screen, double hudWidth, double hudHeight)
{
    return {screen.x + (screen.width - hudWidth) / 2, screen.height / 4 - hudHeight / 2};
}

LumoScreenPoint origin(LumoScreenFrame const& screen, double hudWidth, double hudHeight,
                       std::optional<std::string> const& stored)
{
    if (stored) {
        if (auto const point = pointFromText(*stored);
            point && LumoScreenFrame{point->x, point->y, hudWidth, hudHeight}.intersects(screen))
            return *point;
    }
    return defaultOrigin(screen, hudWidth, hudHeight);
}

std::string textFromPoint(LumoScreenPoint point)
{
    std::string text = "{";
    hudPlacementAppend(text, point.x);
    text += ", ";
    hudPlacementAppend(text, point.y);
    text += "}";
    return text;
}

std::optional<LumoScreenPoint> pointFromText(std::string_view text)
{
    text = hudPlacementTrimmed(text);
    // The length check keeps a lone "{" from reaching the substr below, where size() - 2 would
    // wrap around.
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::size_t const comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    auto const x = hudPlacementNumber(text.substr(0, comma));
    auto const y = hudPlacementNumber(text.substr(comma + 1));
    if (!x || !y)
        return std::nullopt;
    return LumoScreenPoint{*x, *y};
}

} // namespace LumoHUDPlacement

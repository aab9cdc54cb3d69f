// The HUD position kept in the user defaults as a point text "{x, y}" (a
// defaults file is outside input): it reads as a point of finite numbers or
// is refused; a point read is written again as a text that reads back as
// the same point; and the HUD placed from the text lies on the screen.
#include "ConverterApplication/interface/fullscreen/LumoHUDPlacement.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    if (std::optional<LumoScreenPoint> const point = LumoHUDPlacement::pointFromText(text)) {
        if (!std::isfinite(point->x) || !std::isfinite(point->y))
            std::abort();
        if (LumoHUDPlacement::pointFromText(LumoHUDPlacement::textFromPoint(*point)) != point)
            std::abort();
    }
    LumoScreenFrame const screen{0, 0, 1280, 1024};
    LumoScreenPoint const origin = LumoHUDPlacement::origin(screen, 400, 100, text);
    if (!LumoScreenFrame{origin.x, origin.y, 400, 100}.intersects(screen))
        std::abort();
    return 0;
}

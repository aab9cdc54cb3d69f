// Where the full-screen HUD sits: centred horizontally with its centre a
// quarter of the screen's height above the bottom, unless the user dragged
// it elsewhere, in which case the origin is kept in the user defaults as a
// point text "{x, y}". Plain arithmetic, without drawing.
#pragma once

#include "LumoFullScreenFrames.h"

#include <optional>
#include <string>
#include <string_view>

namespace LumoHUDPlacement {

inline constexpr char PositionDefaultsKey[] = "FullscreenHUDPosition";

LumoScreenPoint defaultOrigin(LumoScreenFrame const& screen, double hudWidth, double hudHeight);
// The stored origin when it reads as a point and the HUD's frame there
// overlaps the screen; otherwise the default origin. A position stored on
// another screen (a larger monitor, another resolution) would put the HUD
// out of sight, where it could not be dragged back.
LumoScreenPoint origin(LumoScreenFrame const& screen, double hudWidth, double hudHeight,
                       std::optional<std::string> const& stored);

// "{x, y}": the shortest text that reads back as the same numbers.
std::string textFromPoint(LumoScreenPoint point);
// A point from "{x, y}" (blanks allowed around each part, finite numbers
// only); none for any other text.
std::optional<LumoScreenPoint> pointFromText(std::string_view text);

} // namespace LumoHUDPlacement

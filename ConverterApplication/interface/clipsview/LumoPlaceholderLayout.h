// Where the placeholder puts its text, spinner and show-clips button: the
// text and the spinner (8 points right of it, while it spins) centred as
// one block, the button centred under the text. Top-down coordinates; the
// text is measured by the caller within the limits given.
#pragma once

#include "ConverterApplication/interface/splits/LumoRectStrings.h"

#include <functional>

struct LumoPlaceholderSize {
    double width = 0;
    double height = 0;
    friend bool operator==(LumoPlaceholderSize const&, LumoPlaceholderSize const&) = default;
};

struct LumoPlaceholderFrames {
    LumoLayoutRect text;
    LumoLayoutRect spinner;
    LumoLayoutRect button;
};

namespace LumoPlaceholderLayout {

inline constexpr double SideMargin = 20;
inline constexpr double SpinnerGap = 8;
inline constexpr double ButtonGap = 20;

// The text's size: measured within the view's width less 20 each side
// (less the spinner and its gap while it spins) and the view's height, plus
// 8 of width.
LumoPlaceholderSize requiredTextSize(LumoPlaceholderSize view, bool spinning, double spinnerWidth,
                                     std::function<LumoPlaceholderSize(LumoPlaceholderSize limits)> const& measure);

LumoPlaceholderFrames layoutContent(LumoPlaceholderSize view, LumoPlaceholderSize text, LumoPlaceholderSize spinner,
                                    LumoPlaceholderSize button, bool spinning);

} // namespace LumoPlaceholderLayout

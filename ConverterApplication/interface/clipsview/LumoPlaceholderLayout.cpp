/*
 * Pure arithmetic for placing the placeholder's contents. The caller first gets the text's size
 * from requiredTextSize(), then passes it to layoutContent() with the same spinning flag, so that
 * both reserve the same room for the spinner.
 */
#include "LumoPlaceholderLayout.h"

#include <algorithm>
#include <cmath>

namespace LumoPlaceholderLayout {

LumoPlaceholderSize requiredTextSize(LumoPlaceholderSize view, bool spinning, double spinnerWidth,
                                     std::function<LumoPlaceholderSize(LumoPlaceholderSize limits)> const& measure)
{
    double width = view.width - 2 * SideMargin;
    if (spinning)
        width -= spinnerWidth + SpinnerGap;
    // Clamped because a narrow view goes negative: a width of 30 less 40 of margins gives 0, not
    // -10.
    LumoPlaceholderSize const measured = measure({std::max(0.0, width), std::max(0.0, view.height)});
    return {measured.width + 8, measured.height};
}

LumoPlaceholderFrames layoutContent(LumoPlaceholderSize view, LumoPlaceholderSize text, LumoPlaceholderSize spinner,
                                    LumoPlaceholderSize button, bool spinning)
{
    double const cx = view.width / 2;
    double const cy = view.height / 2;
    // With a view of 300 by 200, text 100 by 20 and a spinning 16 by 16 spinner, the block is 124
    // wide: text at (88, 90), spinner at (196, 92).
    double const block = text.width + (spinning ? spinner.width + SpinnerGap : 0);
    double const left = cx - block / 2;
    LumoPlaceholderFrames frames;
    frames.text = {std::round(left), std::round(cy - text.height / 2), text.width, text.height};
    frames.spinner = {std::round(left + text.width + SpinnerGap), std::round(cy - spinner.height / 2), spinner.width,
                      spinner.height};
    // Its lower edge lies the text's height and 20 points below the text's.
    double const textBottom = frames.text.y + text.height;
    frames.button = {frames.text.x + (text.width - button.width) / 2, textBottom + ButtonGap + text.height - button.height,
                     button.width, button.height};
    return frames;
}

} // namespace LumoPlaceholderLayout

// The text styles, font sizes and colours the clip renderers draw with, in
// one table, so that the cells, the progress overlay and the print layout
// agree. Sizes are in the cell's units (pixels of an image drawn at scale
// 1), which is why fonts are sized in pixels, not in points of the screen.
#pragma once

#include "ConverterLibrary/Drawing/LumoTextLayout.h"

#include <QColor>
#include <QFont>

#include <optional>

namespace LumoRendererStyles {

// The platform's font sizes.
inline constexpr int SystemFontSize = 13;
inline constexpr int SmallSystemFontSize = 11;
inline constexpr int LabelFontSize = 10;
inline constexpr int MiniSystemFontSize = 9;
// The print layout's size.
inline constexpr int PrintFontSize = 8;

// "DejaVu Sans" and its bold face at a size in the cell's units.
QFont regularFont(int size);
QFont boldFont(int size);

// Light grey, grey and dark grey: 2/3, 1/2 and 1/3 white.
QColor lightGrey();
QColor grey();
QColor darkGrey();
// The badges' background where a badge gives none: black at alpha 0.6.
QColor badgeBackground();

enum class Style {
    NameFullDetail,
    NameCompact,
    NoImageFullDetail,
    NoImageCompact,
    Timecode,
    SecondaryTimecode,
    Badge,
    ProgressFullDetail,
    ProgressCompact,
    PrintLabel,
    PrintValueOneLine,
    PrintValueLines,
    PrintNoImage,
};

struct TextStyle {
    // Font, maximum line height and lines, as the text layout honours them.
    LumoExtensions::TextAttributes attributes;
    QColor colour;
    Qt::Alignment alignment = Qt::AlignHCenter;
    // Word wrap; otherwise one line truncated in the middle.
    bool wordWrap = false;
};

// A style; the colour replaces the style's own where the style takes one
// (names, no-image texts, timecodes). lines is the print value style's
// number of lines.
TextStyle style(Style which, std::optional<QColor> const& colour = std::nullopt, int lines = 0);

// The text as a style draws it on one line of the width: truncated in the
// middle unless the style wraps.
QString fitted(QString const& text, double width, TextStyle const& style);

} // namespace LumoRendererStyles

// Where the parts of a metadata pane go, and how tall a list's table must
// be: plain arithmetic in flipped coordinates (y grows downwards), tested
// without drawing.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstddef>

namespace LumoCollapsibleGeometry {

// The strip a click toggles, one point below the cell's top edge.
inline constexpr double kTitleBarHeight = 19.0;
inline constexpr double kTitleBarOffset = 1.0;
inline constexpr double kDisclosureInset = 3.0;
inline constexpr double kDisclosureWidth = 13.0;
// The expanded content starts below the title bar and its gap.
inline constexpr double kContentOffset = 20.0;
// The height a cell gives a pane it shows collapsed.
inline constexpr double kCollapsedHeight = 20.0;

QRectF titleBarRect(QRectF const& cellFrame);
QRectF disclosureRect(QRectF const& cellFrame);
QRectF labelRect(QRectF const& cellFrame);
// Collapsed, the one-line summary takes the label's place.
QRectF contentRect(QRectF const& cellFrame, bool collapsed);
QSizeF cellSizeForContentSize(QSizeF const& content, bool collapsed);
QSizeF contentSizeForCellSize(QSizeF const& cell, bool collapsed);

} // namespace LumoCollapsibleGeometry

namespace LumoTableContainerSize {

// Room for the rows and one more, never fewer than two, so that an empty
// list still shows where its rows go, plus the header.
double minimumHeight(std::size_t rowCount, double rowHeight, double verticalSpacing, double headerHeight);

} // namespace LumoTableContainerSize

/*
 * Computes the rectangles of a collapsible pane's parts from its cell frame, converts between
 * content size and cell size, and gives the least height of a list's table. The functions keep no
 * state.
 */
#include "ConverterApplication/interface/metadata/LumoMetadataGeometry.h"

#include <algorithm>

namespace LumoCollapsibleGeometry {

QRectF titleBarRect(QRectF const& cellFrame)
{
    return QRectF(cellFrame.x(), cellFrame.y() + kTitleBarOffset, cellFrame.width(), kTitleBarHeight);
}

QRectF disclosureRect(QRectF const& cellFrame)
{
    // A cell at 0,0 has its title bar at y 1, 19 high; the inset of 3 on each side leaves the
    // disclosure at 3,4, 13 high and so as wide as it is high.
    QRectF const bar = titleBarRect(cellFrame).adjusted(kDisclosureInset, kDisclosureInset, -kDisclosureInset,
                                                         -kDisclosureInset);
    return QRectF(bar.x(), bar.y(), kDisclosureWidth, bar.height());
}

QRectF labelRect(QRectF const& cellFrame)
{
    QRectF const bar = titleBarRect(cellFrame);
    return QRectF(bar.x() + kDisclosureWidth, bar.y(), bar.width() - kDisclosureWidth, bar.height());
}

QRectF contentRect(QRectF const& cellFrame, bool collapsed)
{
    if (collapsed)
        return labelRect(cellFrame);
    return QRectF(cellFrame.x(), cellFrame.y() + kContentOffset, cellFrame.width(),
                  cellFrame.height() - kContentOffset);
}

QSizeF cellSizeForContentSize(QSizeF const& content, bool collapsed)
{
    if (collapsed)
        return QSizeF(content.width() + kDisclosureWidth, content.height());
    return QSizeF(content.width(), content.height() + kContentOffset);
}

// Undoes cellSizeForContentSize for the same collapsed flag: content 200 by 80 gives an expanded
// cell of 200 by 100, and back.
QSizeF contentSizeForCellSize(QSizeF const& cell, bool collapsed)
{
    if (collapsed)
        return QSizeF(cell.width() - kDisclosureWidth, cell.height());
    return QSizeF(cell.width(), cell.height() - kContentOffset);
}

} // namespace LumoCollapsibleGeometry

namespace LumoTableContainerSize {

double minimumHeight(std::size_t rowCount, double rowHeight, double verticalSpacing, double headerHeight)
{
    // No rows and one row both count as 2, five rows as 6.
    double const rows = static_cast<double>(std::max<std::size_t>(2, rowCount + 1));
    return rows * (rowHeight + verticalSpacing) + headerHeight;
}

} // namespace LumoTableContainerSize

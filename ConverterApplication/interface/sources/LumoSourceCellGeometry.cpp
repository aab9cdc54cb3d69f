/*
 * Computes the rectangles, row heights and texts of a source row from its frame and measured text
 * widths, with no state of its own. The badge is placed from the spinner's rectangle, which in
 * turn hangs on the name's, so moving the name line moves all three.
 */
#include "ConverterApplication/interface/sources/LumoSourceCellGeometry.h"

#include <cmath>

double LumoSourceCellGeometry::heightOfRow(int row, int separator, bool separatorSet)
{
    // The separator is the index of the first row under the line: 3 makes row 2 the taller one,
    // and 0 has no row above it.
    if (separatorSet && separator >= 1 && row == separator - 1)
        return CellHeight + SeparatorExtraHeight;
    return CellHeight;
}

QRectF LumoSourceCellGeometry::separatorLineRect(QRectF const& rowRect)
{
    return QRectF(rowRect.x() + 2, rowRect.y() + rowRect.height() - 1, rowRect.width() - 4, 1);
}

QRectF LumoSourceCellGeometry::imageRect(QRectF const& frame)
{
    return QRectF(frame.x() + 1, frame.y() + 4, 32, 32);
}

QRectF LumoSourceCellGeometry::nameRect(QRectF const& frame)
{
    return QRectF(frame.x() + 37, frame.y() + 6, frame.width() - 37, frame.height() - 6);
}

QRectF LumoSourceCellGeometry::descriptionRect(QRectF const& frame)
{
    return QRectF(frame.x() + 37, frame.y() + 22, frame.width() - 37, frame.height() - 22);
}

QRectF LumoSourceCellGeometry::spinnerRect(QRectF const& frame)
{
    return QRectF(frame.x() + frame.width() - 16, nameRect(frame).y() - 1, 16, 16);
}

QRectF LumoSourceCellGeometry::badgeRect(QRectF const& frame, double textWidth)
{
    QRectF const spinner = spinnerRect(frame);
    // In a 200 wide frame at the origin, a text 12.5 wide gives width 20.5, right edge 198 and
    // left edge 177 after rounding down from 177.5.
    double const width = std::max(MinimumBadgeWidth, textWidth + 8);
    double const right = frame.x() + frame.width() - 2;
    // Integral: the outward whole points of the exact rectangle.
    double const left = std::floor(right - width);
    double const top = std::floor(spinner.y());
    return QRectF(left, top, std::ceil(right) - left, std::ceil(spinner.y() + spinner.height()) - top);
}

QRectF LumoSourceCellGeometry::nameDrawRect(QRectF const& frame, double badgeWidth)
{
    QRectF rect = nameRect(frame);
    // Held at zero, since a narrow column would go negative: 50 wide leaves 13 for the name, less
    // 16 and 5.
    rect.setWidth(std::max(0.0, rect.width() - badgeWidth - 5));
    return rect;
}

QRectF LumoSourceCellGeometry::descriptionDrawRect(QRectF const& frame)
{
    QRectF rect = descriptionRect(frame);
    rect.setWidth(std::max(0.0, rect.width() - 5));
    return rect;
}

std::string LumoSourceCellGeometry::nameText(std::string const& displayName, bool unsavedChanges)
{
    return unsavedChanges ? displayName + " *" : displayName;
}

std::string LumoSourceCellGeometry::badgeText(int workItemCount)
{
    return std::to_string(workItemCount);
}

// Where a source row draws its parts, in points of the cell's frame (y
// downwards): the icon at the left, the name line with the work badge at its
// right, the description line under it; the row heights around the line
// between the online and the offline sources. Plain arithmetic, tested
// without drawing.
#pragma once

#include <QRectF>

#include <string>

struct LumoSourceCellGeometry {
    static constexpr double CellHeight = 40;
    // Added to the row just above the separator line.
    static constexpr double SeparatorExtraHeight = 2;
    static constexpr double MinimumBadgeWidth = 16;

    // The height of the row: 2 more for the row just above the separator
    // once a separator was set (`separator` -1 for none).
    static double heightOfRow(int row, int separator, bool separatorSet);
    // The line under the row above the separator, in that row's rectangle.
    static QRectF separatorLineRect(QRectF const& rowRect);

    static QRectF imageRect(QRectF const& frame);
    static QRectF nameRect(QRectF const& frame);
    static QRectF descriptionRect(QRectF const& frame);
    static QRectF spinnerRect(QRectF const& frame);
    // The badge for a count text of that width: at least 16 wide, its right
    // edge 2 points inside the frame's, on integral points.
    static QRectF badgeRect(QRectF const& frame, double textWidth);
    // The name's rectangle as drawn: narrowed by the badge (0 for none) and
    // 5 points more.
    static QRectF nameDrawRect(QRectF const& frame, double badgeWidth);
    static QRectF descriptionDrawRect(QRectF const& frame);

    // The name as the row shows it: " *" after it while edits are unsaved.
    static std::string nameText(std::string const& displayName, bool unsavedChanges);
    static std::string badgeText(int workItemCount);
};

/*
 * Computes where the parts of a cell go, from the cell's frame and the thumbnail's size. The
 * member functions all start from the drawing area, the frame less a scaled margin: the image
 * takes its upper part, the fitted thumbnail lies inside that, and the progress rows are centred
 * on the fitted thumbnail. The static functions work on rectangles and measured text widths handed
 * to them. Nothing is cached, so a change to the drawing area moves everything built on it.
 * Coordinates follow Qt, with y growing downwards.
 */
#include "ConverterApplication/interface/renderers/LumoCellGeometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

LumoCellGeometry::LumoCellGeometry(QRectF const& frame, QSizeF const& thumbnail) : frame_(frame), thumbnail_(thumbnail)
{
}

QRectF LumoCellGeometry::drawingArea() const
{
    // At scale 1 a frame of 200 by 160 leaves an area of 192 by 152.
    double const inset = 4 * scale();
    return frame_.adjusted(inset, inset, -inset, -inset);
}

QRectF LumoCellGeometry::backgroundRect() const
{
    return drawingArea().adjusted(-1, -1, 1, 1);
}

QRectF LumoCellGeometry::imageRect() const
{
    QRectF const area = drawingArea();
    // lowResNameRect starts at the same 0.75, so the two meet without a gap; change both together.
    return {area.x(), area.y(), area.width(), 0.75 * area.height()};
}

QRectF LumoCellGeometry::destinationRect() const
{
    double const inset = 6 * scale();
    return scaleThumbnailRect(imageRect().adjusted(inset, inset, -inset, -inset), thumbnail_);
}

QRectF LumoCellGeometry::nameRect() const
{
    QRectF const a = drawingArea();
    // The text rows hang from the bottom edge at fixed, unscaled distances: the name starts 44
    // above it, the timecodes 29.8 and the duration 15.4.
    return {a.x() + 4, a.y() + a.height() - 44, a.width() - 8, 16};
}

QRectF LumoCellGeometry::lowResNameRect() const
{
    QRectF const a = drawingArea();
    return {a.x() + 2, a.y() + 0.75 * a.height(), a.width() - 4, 0.25 * a.height()};
}

QRectF LumoCellGeometry::clipStartTimecodeRect() const
{
    QRectF const a = drawingArea();
    return {a.x(), a.y() + a.height() - 29.8, a.width() / 2, 16};
}

QRectF LumoCellGeometry::clipEndTimecodeRect() const
{
    QRectF const a = drawingArea();
    return {a.x() + a.width() / 2, a.y() + a.height() - 29.8, a.width() / 2, 16};
}

QRectF LumoCellGeometry::clipDurationRect() const
{
    QRectF const a = drawingArea();
    return {a.x() + a.width() / 4, a.y() + a.height() - 15.4, a.width() / 2, 16};
}

QRectF LumoCellGeometry::scaleThumbnailRect(QRectF const& rect, QSizeF const& thumbnail)
{
    // A thumbnail without height has no aspect to fit to.
    if (!hasThumbnail(thumbnail))
        return rect;
    double const aspect = thumbnail.width() / thumbnail.height();
    // Fits by width: a 1920 by 1080 thumbnail in a rect of 160 by 120 gets height 90 and moves
    // down by 15. If the fitted height is not less than the rect's, the rect is returned
    // unchanged.
    double const fitted = rect.width() / aspect;
    if (!(rect.height() > fitted))
        return rect;
    return {rect.x(), rect.y() + (rect.height() - fitted) / 2, rect.width(), fitted};
}

QRectF LumoCellGeometry::outlineRect(QRectF const& destination)
{
    return destination.adjusted(-0.75, -1.25, 0.75, 1.25);
}

QPointF LumoCellGeometry::durationIconAnchor(QPointF const& baseline, double iconWidth)
{
    return {baseline.x() - iconWidth - 2, baseline.y() - 2};
}

QPointF LumoCellGeometry::startIconAnchor(QPointF const& baseline, double iconWidth)
{
    return {baseline.x() - iconWidth - 2, baseline.y() - 1};
}

QPointF LumoCellGeometry::endIconAnchor(QPointF const& baseline, double textWidth)
{
    return {baseline.x() + textWidth + 4, baseline.y() - 1};
}

// The anchor is the icon's lower left corner, which is why the height is subtracted: anchor y 50
// with an icon 8 high puts the top at 42.
QRectF LumoCellGeometry::iconRect(QPointF const& anchor, QSizeF const& icon)
{
    return {anchor.x(), anchor.y() - icon.height(), icon.width(), icon.height()};
}

QRectF LumoCellGeometry::metadataOverlayRect(QRectF const& container, double textWidth, int position)
{
    double const left = container.x() + 2;
    double const top = container.y() + 2;
    double const centre = container.x() + 2 + (container.width() - textWidth - 4) / 2;
    // The box is 4 wider than its text, so 6 leaves a margin of 2: in a container 200 wide at x 0,
    // a text of 40 starts at 154 and ends at 198.
    double const right = container.x() + container.width() - textWidth - 6;
    double const bottom = container.y() + container.height() - 12;
    struct Place {
        double x, y;
    };
    // Indexed by LumoBadge::position, so reordering the entries moves the badges. Neighbouring
    // rows lie 13 apart.
    Place const places[] = {
        {left, top},           {left, top + 13},         {centre, top},    {right, top},
        {right, top + 13},     {left, bottom},           {right, bottom},  {right, bottom - 13},
        {left, bottom - 13},   {centre, bottom},         {centre, bottom - 13},
    };
    // A position outside 0 to 10 falls back to the top left place.
    Place const place = position >= 0 && position < int(std::size(places)) ? places[position] : places[0];
    return {place.x, place.y, textWidth + 4, BadgeHeight};
}

QRectF LumoCellGeometry::metadataOverlayFillRect(QRectF const& badge)
{
    // Origin and size are snapped separately: x 10.7 with width 43.6 becomes x 10 with width 44.
    return {std::trunc(badge.x()), std::trunc(badge.y()), std::round(badge.width()), std::round(badge.height())};
}

LumoCellGeometry::ProgressRows LumoCellGeometry::progressRows() const
{
    double const s = scale();
    QRectF const r = destinationRect().adjusted(5 * s, 0, -5 * s, 0);
    ProgressRows rows;
    rows.bar = QRectF(r.x() + 10 * s, r.y() + r.height() / 2 - 6 * s, r.width() - 20 * s, 12 * s);
    rows.above = rows.bar.translated(0, -14.4 * s);
    rows.below = rows.bar.translated(0, 14.4 * s);
    // At scale 1 the three rows span 40.8 and the margins add 12, giving 52.8 before toAlignedRect
    // grows the box outwards to whole coordinates.
    rows.box = QRectF(rows.above.united(rows.bar).united(rows.below).adjusted(-8 * s, -6 * s, 8 * s, 6 * s)
                          .toAlignedRect());
    rows.boxRadius = 6 * s;
    // Shares the middle row's x and width, but its height and offset from the centre do not scale.
    rows.barRect = QRectF(QRectF(rows.bar.x(), r.y() + r.height() / 2 - 6, rows.bar.width(), ProgressBarHeight)
                              .toAlignedRect());
    return rows;
}

QLineF LumoCellGeometry::progressBarLine(QRectF const& rect, double percent)
{
    // NaN is replaced first because std::clamp needs values it can order.
    double const clamped = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
    double const half = ProgressBarHeight / 2;
    double const start = rect.x() + half;
    // Both ends keep half the bar's height from the filled part's edges. For small percentages
    // that would put the end left of the start, so max reduces the line to a point instead.
    double const end = std::max(start, rect.x() - half + rect.width() * clamped / 100);
    return {start, rect.y() + half, end, rect.y() + half};
}

/*
 * Adds up object sizes along one axis to give the content's extent, an object's rectangle and the
 * object under a point. Nothing is cached, so changed sizes or orientation count from the next
 * call.
 */
#include "LumoArrayLayout.h"

#include <algorithm>

QSizeF LumoArrayLayout::layoutSize() const
{
    double along = 0;
    double across = 0;
    for (QSizeF const& size : sizes) {
        bool const row = orientation == Orientation::Row;
        along += row ? size.width() : size.height();
        across = std::max(across, row ? size.height() : size.width());
    }
    return orientation == Orientation::Row ? QSizeF(along, across) : QSizeF(across, along);
}

QRectF LumoArrayLayout::rectForObjectAtIndex(std::size_t index) const
{
    if (index >= sizes.size())
        return {};
    double start = 0;
    for (std::size_t i = 0; i < index; ++i)
        start += orientation == Orientation::Row ? sizes[i].width() : sizes[i].height();
    return orientation == Orientation::Row ? QRectF(QPointF(start, 0), sizes[index])
                                           : QRectF(QPointF(0, start), sizes[index]);
}

std::optional<std::size_t> LumoArrayLayout::objectIndexAtLocation(QPointF point) const
{
    // QRectF::contains counts the edges as inside, so a point on the border shared by two cells
    // goes to the earlier one.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (rectForObjectAtIndex(i).contains(point))
            return i;
    return std::nullopt;
}

// Where the objects of an array view go: one row (left to right) or one
// column (top to bottom) of cells, each of its object's size, laid end to
// end. Plain arithmetic, tested without drawing.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <vector>

struct LumoArrayLayout {
    enum class Orientation { Row, Column };

    Orientation orientation = Orientation::Column;
    // One size per object, in order.
    std::vector<QSizeF> sizes;

    // Sizes added along the axis, the largest across it.
    QSizeF layoutSize() const;
    QRectF rectForObjectAtIndex(std::size_t index) const;
    // The first object whose rectangle holds the point.
    std::optional<std::size_t> objectIndexAtLocation(QPointF point) const;
    // The frame's origin with the content's size.
    QRectF constrainFrameToContent(QRectF const& frame) const { return QRectF(frame.topLeft(), layoutSize()); }
};

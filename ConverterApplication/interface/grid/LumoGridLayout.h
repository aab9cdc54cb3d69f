// Where the grid's cells go: as many columns of square cells as fit the
// width, rows enough for every clip, and which cell lies under a point.
// Plain arithmetic, tested without drawing.
#pragma once

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <optional>

struct LumoGridLayout {
    // The cell's side at magnification 1, in points.
    static constexpr double FullCellSize = 180;

    int columns = 0;
    int rows = 0;
    double cellSize = FullCellSize;
    double spacing = 0;

    // The layout of `count` cells in `width`. A width narrower than one
    // cell still gives one column, so that every clip keeps a cell (the
    // view then scrolls sideways).
    static LumoGridLayout forWidth(double width, double cellSize, double spacing, std::size_t count);
    // round(180 m).
    static double cellSizeForMagnification(double magnification);

    std::size_t cellCount() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns); }
    QRectF cellFrame(int row, int column) const;
    QRectF cellFrame(std::size_t index) const;
    // The size of the whole matrix.
    QSizeF size() const;
    // The cell at a point of the matrix, none outside its cells.
    std::optional<std::size_t> cellIndexAt(QPointF point) const;
    int rowOf(std::size_t index) const { return columns > 0 ? static_cast<int>(index / static_cast<std::size_t>(columns)) : 0; }
    int columnOf(std::size_t index) const { return columns > 0 ? static_cast<int>(index % static_cast<std::size_t>(columns)) : 0; }

    bool operator==(LumoGridLayout const&) const = default;
};

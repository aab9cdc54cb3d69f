/*
 * Turns a width, a cell size and a count into a matrix of square cells, then answers geometry
 * questions from the stored numbers alone. forWidth makes the layout; frames, total size and hit
 * testing read it back, and cell indexes run row by row from the top left.
 */
#include "LumoGridLayout.h"

#include <cmath>

LumoGridLayout LumoGridLayout::forWidth(double width, double cellSize, double spacing, std::size_t count)
{
    LumoGridLayout layout;
    layout.cellSize = cellSize;
    layout.spacing = spacing;
    double const pitch = cellSize + 2 * spacing;
    layout.columns = pitch > 0 ? static_cast<int>(std::floor(width / pitch)) : 0;
    if (layout.columns < 1)
        layout.columns = 1;
    // Division rounded up: 10 clips in 4 columns give (10 + 3) / 4 = 3 rows. No clips still give
    // one row.
    layout.rows = std::max(1, static_cast<int>((count + static_cast<std::size_t>(layout.columns) - 1) /
                                               static_cast<std::size_t>(layout.columns)));
    return layout;
}

double LumoGridLayout::cellSizeForMagnification(double magnification)
{
    return std::round(FullCellSize * magnification);
}

QRectF LumoGridLayout::cellFrame(int row, int column) const
{
    return QRectF(column * (cellSize + spacing), row * (cellSize + spacing), cellSize, cellSize);
}

QRectF LumoGridLayout::cellFrame(std::size_t index) const
{
    return cellFrame(rowOf(index), columnOf(index));
}

QSizeF LumoGridLayout::size() const
{
    return QSizeF(columns * cellSize + std::max(0, columns - 1) * spacing,
                  rows * cellSize + std::max(0, rows - 1) * spacing);
}

std::optional<std::size_t> LumoGridLayout::cellIndexAt(QPointF point) const
{
    if (columns <= 0 || point.x() < 0 || point.y() < 0)
        return std::nullopt;
    double const pitch = cellSize + spacing;
    auto const column = static_cast<int>(std::floor(point.x() / pitch));
    auto const row = static_cast<int>(std::floor(point.y() / pitch));
    if (column >= columns || row >= rows)
        return std::nullopt;
    // In the spacing between cells is in no cell.
    if (point.x() - column * pitch >= cellSize || point.y() - row * pitch >= cellSize)
        return std::nullopt;
    // The index may name a cell past the last clip, since the last row counts as full.
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
}

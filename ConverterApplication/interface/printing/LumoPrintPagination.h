// How the shown clips print: one clip per 124-point row, as wide as the
// printable width at the scale, paginated by whole rows. Plain arithmetic,
// tested without printing.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>

struct LumoPrintPagination {
    static constexpr double RowHeight = 124;

    // The paper less its margins, in points.
    QSizeF printableSize;
    double scale = 1.0;
    std::size_t clips = 0;

    // ceil(W / s) wide, 124 high.
    QSizeF cellSize() const;
    // Integral: W / s wide when s < 1, else W; 124 n high, times s when s > 1.
    QRectF viewFrame() const;
    // Rows a page holds: the printable height over the scaled row height,
    // at least one (a page shorter than a row holds one, cut at its foot).
    std::size_t cellsPerPage() const;
    std::size_t pageCount() const;
    // Pages count from 1; the rows of a page, unscaled.
    QRectF drawingRectForPage(std::size_t page) const;
    // Scaled and made integral.
    QRectF rectForPage(std::size_t page) const;
    // The page whose scaled band holds the rectangle's bottom edge, none
    // outside every page.
    std::optional<std::size_t> pageForRect(QRectF const& rect) const;

    bool operator==(LumoPrintPagination const&) const = default;
};

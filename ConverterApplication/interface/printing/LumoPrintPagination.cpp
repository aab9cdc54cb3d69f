/*
 * Splits a column of equal rows into pages of whole rows. The page count, the page rectangles and
 * the lookup by rectangle are derived from cellsPerPage, so they share one row count per page.
 * Sizes are divided by the scale, so it must be above zero.
 */
#include "LumoPrintPagination.h"

#include <algorithm>
#include <cmath>

QSizeF LumoPrintPagination::cellSize() const
{
    return QSizeF(std::ceil(printableSize.width() / scale), RowHeight);
}

QRectF LumoPrintPagination::viewFrame() const
{
    double const width = scale < 1 ? printableSize.width() / scale : printableSize.width();
    double height = RowHeight * static_cast<double>(clips);
    if (scale > 1)
        height *= scale;
    return QRectF(QRectF(0, 0, width, height).toAlignedRect());
}

std::size_t LumoPrintPagination::cellsPerPage() const
{
    // At scale 0.5 a 700-point page holds floor(700 / 62) = 11 rows.
    double const rows = std::floor(printableSize.height() / (RowHeight * scale));
    return rows >= 1 ? static_cast<std::size_t>(rows) : 1;
}

std::size_t LumoPrintPagination::pageCount() const
{
    std::size_t const perPage = cellsPerPage();
    // Rounds up: 11 clips at 5 a page give 15 / 5 = 3, no clips give 0.
    return (clips + perPage - 1) / perPage;
}

QRectF LumoPrintPagination::drawingRectForPage(std::size_t page) const
{
    // The counts are unsigned: page 0 would wrap in page - 1, a page past the last in clips -
    // first.
    if (page < 1 || page > pageCount())
        return {};
    std::size_t const perPage = cellsPerPage();
    std::size_t const first = perPage * (page - 1);
    std::size_t const rows = std::min(perPage, clips - first);
    return QRectF(0, static_cast<double>(first) * RowHeight, cellSize().width(), static_cast<double>(rows) * RowHeight);
}

QRectF LumoPrintPagination::rectForPage(std::size_t page) const
{
    QRectF const rect = drawingRectForPage(page);
    return QRectF(QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale).toAlignedRect());
}

std::optional<std::size_t> LumoPrintPagination::pageForRect(QRectF const& rect) const
{
    std::size_t const pages = pageCount();
    if (pages == 0)
        return std::nullopt;
    double const band = std::ceil(static_cast<double>(cellsPerPage()) * RowHeight * scale);
    double const bottom = rect.y() + rect.height();
    if (bottom <= 0 || band <= 0)
        return std::nullopt;
    // With bands of 620 points, a bottom edge at 620 is still page 1 and one at 621 is page 2.
    auto const page = static_cast<std::size_t>(std::ceil(bottom / band));
    // Below the last page (or above the first) there is no cached page.
    if (page > pages)
        return std::nullopt;
    return std::max<std::size_t>(1, page);
}

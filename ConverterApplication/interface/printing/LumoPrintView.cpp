/*
 * Records the clips' cells into one picture per page and replays those pictures on screen or to a
 * printer. Layout takes the paper size and scale from the current print information and gives each
 * clip a cell; recording then draws the rows of each page. The pagination used for recording is
 * kept beside the pictures, and replay goes by that copy, so a later layout alone does not shift
 * recorded pages.
 */
#include "LumoPrintView.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/grid/LumoImageViewCell.h"

#include <QPainter>
#include <QPrinter>

#include <cmath>

std::unique_ptr<LumoPrintView> LumoPrintView::printViewWithController(Controller& controller)
{
    return std::make_unique<LumoPrintView>(controller);
}

LumoPrintView::LumoPrintView(Controller& controller) : controller_(controller)
{
    layoutAndConnectCells();
    buildPDFCache();
}

// Defined here because the header only declares LumoImageViewCell, and destroying the cells needs
// the whole type.
LumoPrintView::~LumoPrintView() = default;

void LumoPrintView::layoutAndConnectCells()
{
    pagination_.printableSize = calculatePrintSize();
    // The pagination divides by the scale, so zero or less becomes 1.
    pagination_.scale = scale() > 0 ? scale() : 1.0;
    Controller::Objects const& clips = controller_.arrangedObjects();
    pagination_.clips = clips.size();
    cells_.resize(clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
        // Cells from an earlier layout are kept and only new slots are filled; each cell is then
        // given its clip again, as the order may have changed.
        if (!cells_[i])
            cells_[i] = std::make_unique<LumoImageViewCell>(*this);
        cells_[i]->setRepresentedObject(clips[i]);
    }
}

std::size_t LumoPrintView::knowsPageRange()
{
    layoutAndConnectCells();
    return pagination_.pageCount();
}

void LumoPrintView::recordPage(std::size_t page, QPicture& picture)
{
    QRectF const band = pagination_.drawingRectForPage(page);
    QPainter painter(&picture);
    // The page's rows from y 0.
    painter.translate(0, -band.y());
    QSizeF const cell = pagination_.cellSize();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        QRectF const frame(0, static_cast<double>(i) * LumoPrintPagination::RowHeight, cell.width(), cell.height());
        // Rows that merely touch the band do not intersect it: with 5 rows a page, row 5 starts at
        // 620 and stays off page 1, which ends there.
        if (frame.intersects(band))
            cells_[i]->printWithFrame(painter, frame);
    }
}

void LumoPrintView::buildPDFCache()
{
    buildingCache_ = true;
    pages_.clear();
    // Lays out first, so the cells and pagination that recordPage reads match this page count.
    std::size_t const pages = knowsPageRange();
    pages_.resize(pages);
    for (std::size_t page = 1; page <= pages; ++page)
        recordPage(page, pages_[page - 1]);
    cachedWith_ = pagination_;
    buildingCache_ = false;
}

QPicture const* LumoPrintView::cachedPage(std::size_t page) const
{
    // The pointer holds until the pages are next recorded.
    return page >= 1 && page <= pages_.size() ? &pages_[page - 1] : nullptr;
}

void LumoPrintView::drawRect(QPainter& painter, QRectF const& rect) const
{
    std::optional<std::size_t> const page = cachedWith_.pageForRect(rect);
    QPicture const* const picture = page ? cachedPage(*page) : nullptr;
    if (picture == nullptr)
        return;
    painter.save();
    painter.translate(rect.x(), rect.y());
    painter.scale(cachedWith_.scale, cachedWith_.scale);
    painter.drawPicture(0, 0, *picture);
    painter.restore();
}

bool LumoPrintView::print(AppKit::PrintInfo const& info, std::string& failure)
{
    AppKit::PrintInfo running = info;
    // Must come before the layout below, which reads size and scale from the current print
    // information.
    AppKit::PrintInfo::Operation const operation(running);
    // Settings changed since the pages were recorded: recorded again, so no
    // page without a picture is ever asked for.
    layoutAndConnectCells();
    if (!(pagination_ == cachedWith_))
        buildPDFCache();
    std::size_t const pages = pages_.size();
    // Checked before the painter opens the output, so an empty job leaves no file behind.
    if (pages == 0) {
        failure = "nothing to print";
        return false;
    }
    // One device unit a point: the pages are vectors and images at their
    // own resolution, whatever the printer's.
    QPrinter printer;
    running.configure(printer);
    printer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&printer)) {
        failure = "the printer or file does not open";
        return false;
    }
    QSizeF const printable = running.printableSize();
    for (std::size_t page = 1; page <= pages; ++page) {
        // The painter begins on the first page; a new page here too would leave a blank sheet in
        // front.
        if (page > 1)
            printer.newPage();
        QRectF const band = cachedWith_.rectForPage(page);
        double x = 0;
        double y = 0;
        if (running.horizontallyCentered)
            x = std::max(0.0, (printable.width() - band.width()) / 2);
        // A band taller than the printable area stays at the top instead of moving up into the
        // margin.
        if (running.verticallyCentered)
            y = std::max(0.0, (printable.height() - band.height()) / 2);
        painter.save();
        painter.translate(x, y);
        // A picture plays scaled from its own resolution to the device's.
        double const toPoints = pages_[page - 1].logicalDpiY() / static_cast<double>(printer.logicalDpiY());
        // For a picture at 96 dpi on this 72 dpi printer, replay shrinks by 0.75 and toPoints, 96
        // / 72, cancels it, leaving just the page scale.
        painter.scale(cachedWith_.scale * toPoints, cachedWith_.scale * toPoints);
        painter.drawPicture(0, 0, pages_[page - 1]);
        painter.restore();
    }
    painter.end();
    return true;
}

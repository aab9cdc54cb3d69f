// The shown clips as the print operation prints them: a column of clip
// cells, one 124-point row each, paginated by whole rows; every page is
// recorded once (a QPicture: vectors, so text stays text in a PDF) when the
// view is made, and replayed for each page printed. It is the cells' owner,
// with nothing active and no scratch surfaces.
#pragma once

#include "ConverterApplication/interface/printing/LumoPrintPagination.h"
#include "ConverterApplication/interface/renderers/LumoMediaObjectRenderer.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/PrintInfo.h"

#include <QPicture>

#include <memory>
#include <string>
#include <vector>

class LumoImageViewCell;

class LumoPrintView : public LumoImageViewCellOwner {
public:
    using Controller = AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>;

    // Made with the current print information; pages recorded at once.
    static std::unique_ptr<LumoPrintView> printViewWithController(Controller& controller);
    explicit LumoPrintView(Controller& controller);
    ~LumoPrintView() override;

    static AppKit::PrintInfo& printInfo() { return AppKit::PrintInfo::current(); }
    static double scale() { return printInfo().scalingFactor; }
    static QSizeF calculatePrintSize() { return printInfo().printableSize(); }

    LumoPrintPagination const& pagination() const { return pagination_; }
    // Lays out again from the current print information.
    void layoutAndConnectCells();
    // Pages 1 to the count; none for no clips.
    std::size_t knowsPageRange();
    void buildPDFCache();
    std::size_t cachedPages() const { return pages_.size(); }
    // The cached page whose band holds the rectangle's bottom edge, drawn
    // upright into it; nothing outside every page.
    void drawRect(QPainter& painter, QRectF const& rect) const;
    QPicture const* cachedPage(std::size_t page) const;

    // Prints every page with the information's margins and scale, to its
    // PDF file or printer. False, with `failure` saying why, when there is
    // nothing to print or the output cannot be opened.
    bool print(AppKit::PrintInfo const& info, std::string& failure);

    // --- LumoImageViewCellOwner ---
    bool drawCellsActive() const override { return false; }

private:
    void recordPage(std::size_t page, QPicture& picture);

    Controller& controller_;
    LumoPrintPagination pagination_;
    std::vector<std::unique_ptr<LumoImageViewCell>> cells_;
    // Page i + 1, and the pagination it was recorded with.
    std::vector<QPicture> pages_;
    LumoPrintPagination cachedWith_;
    bool buildingCache_ = false;
};

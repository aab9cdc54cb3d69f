// Printing the shown clips: the pagination as a table, then real PDFs read
// back with poppler's pdfinfo and pdftotext (pages, titles, row spacing,
// the texts of missing values) and the pixels of a replayed page.
#include "ConverterApplication/catalogue/LumoDatabase.h"
#include "ConverterApplication/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/interface/printing/LumoPrintView.h"
#include "ConverterApplication/settings/tests/TestHome.h"
#include "TestSupport/Command.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

std::shared_ptr<LumoOmbraClipMedia> printedClip(int n, bool thumbnail = true)
{
    char name[16];
    std::snprintf(name, sizeof name, "%02d", n);
    auto clip = std::make_shared<LumoOmbraClipMedia>(std::string("/media/P00") + name + ".MXF");
    clip->setDisplayPropertiesFromDictionary(Dictionary{{"MXFClipDisplayTitle", Value(std::string("Print ") + name)}},
                                             std::nullopt, false);
    if (thumbnail) {
        QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        clip->setProxyThumbnail(image);
    }
    clip->loadFromPersistentStoreAsync();
    return clip;
}

// A4 with 36-point margins and a printable height of 700 points.
AppKit::PrintInfo printSettings(double scale = 1.0)
{
    AppKit::PrintInfo info;
    info.paper = QPageSize(QPageSize::A4);
    info.leftMargin = info.rightMargin = info.topMargin = 36;
    info.bottomMargin = QPageSize(QPageSize::A4).size(QPageSize::Point).height() - 36 - 700;
    info.scalingFactor = scale;
    return info;
}

struct PrintFixture {
    std::optional<std::string> const catalogue = LumoDatabase::databaseLocation();
    LumoPrintView::Controller controller;
    std::string folder = testHome() + "/printing";
    explicit PrintFixture(int clips)
    {
        LumoDatabase::setDatabaseLocation(testHome() + "/Database.sqlite3");
        std::filesystem::create_directories(folder);
        LumoPrintView::Controller::Objects objects;
        for (int i = 1; i <= clips; ++i)
            objects.push_back(printedClip(i, i != 2));
        controller.setContent(objects);
    }
    ~PrintFixture()
    {
        if (catalogue)
            LumoDatabase::setDatabaseLocation(*catalogue);
    }
    // Printed to a PDF; the path, or empty when nothing was printed.
    std::string print(AppKit::PrintInfo info, std::string const& name, std::string* failure = nullptr)
    {
        info.pdfPath = folder + "/" + name + ".pdf";
        std::filesystem::remove(*info.pdfPath);
        AppKit::PrintInfo::Operation const operation(info);
        std::unique_ptr<LumoPrintView> const view = LumoPrintView::printViewWithController(controller);
        std::string why;
        bool const printed = view->print(info, why);
        if (failure != nullptr)
            *failure = why;
        return printed ? *info.pdfPath : std::string();
    }
};

int pdfPages(std::string const& pdf)
{
    CommandOutput const info = runCommand("pdfinfo '" + pdf + "'");
    std::smatch match;
    return std::regex_search(info.text, match, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(match[1]) : -1;
}

// The y of each "Filename:" word on the page, in points from the top.
std::vector<double> filenameRows(std::string const& pdf, int page)
{
    CommandOutput const boxes = runCommand("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                           std::to_string(page) + " '" + pdf + "' -");
    std::vector<double> rows;
    std::regex const word("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>Filename:</word>");
    for (auto it = std::sregex_iterator(boxes.text.begin(), boxes.text.end(), word); it != std::sregex_iterator(); ++it)
        rows.push_back(std::stod((*it)[1]));
    return rows;
}

} // namespace

TEST(PrintPagination, WholeRowsPerPageForTheHeightAndScale)
{
    struct Case {
        char const* what;
        double height;
        double scale;
        std::size_t clips;
        std::size_t perPage;
        std::size_t pages;
        std::size_t lastRows;
        double cellWidth;
    } const cases[] = {
        {"10 clips in 700 points", 700, 1, 10, 5, 2, 5, 523},
        {"11 clips: a third page of one", 700, 1, 11, 5, 3, 1, 523},
        {"no clips", 700, 1, 0, 5, 0, 0, 523},
        {"scale 0.5: twice as wide, 11 rows", 700, 0.5, 12, 11, 2, 1, 1046},
        {"shorter than a row: one a page", 100, 1, 3, 1, 3, 1, 523},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        LumoPrintPagination const p{QSizeF(523, c.height), c.scale, c.clips};
        EXPECT_EQ(p.cellsPerPage(), c.perPage);
        EXPECT_EQ(p.pageCount(), c.pages);
        EXPECT_EQ(p.cellSize(), QSizeF(c.cellWidth, 124));
        if (c.pages > 0) {
            EXPECT_EQ(p.drawingRectForPage(c.pages).height(), 124.0 * static_cast<double>(c.lastRows));
            EXPECT_EQ(p.drawingRectForPage(1).y(), 0);
        }
        EXPECT_EQ(p.drawingRectForPage(c.pages + 1), QRectF());
    }
    // The view frame, and the scaled rectangles made integral.
    LumoPrintPagination const half{QSizeF(523, 700), 0.5, 12};
    EXPECT_EQ(half.viewFrame(), QRectF(0, 0, 1046, 1488));
    EXPECT_EQ(half.rectForPage(2), QRectF(0, 682, 523, 62));
    LumoPrintPagination const twice{QSizeF(523, 700), 2, 3};
    EXPECT_EQ(twice.viewFrame(), QRectF(0, 0, 523, 744));

    // The page of a rectangle by its bottom edge: inside, on and past each
    // band of 5 x 124 = 620 points; past the last page or above the first,
    // none (no cached page is indexed past the cache).
    LumoPrintPagination const p{QSizeF(523, 700), 1, 11};
    struct Band {
        double y;
        double height;
        std::optional<std::size_t> page;
    } const bands[] = {
        {0, 100, 1}, {0, 620, 1}, {600, 21, 2}, {620, 620, 2}, {1240, 124, 3}, {1300, 600, std::nullopt},
        {-200, 100, std::nullopt},
    };
    for (Band const& band : bands)
        EXPECT_EQ(p.pageForRect(QRectF(0, band.y, 523, band.height)), band.page) << band.y << "+" << band.height;
}

TEST(PrintView, PrintsPagesOfWholeRowsThatPdfToolsReadBack)
{
    if (runCommand("command -v pdfinfo && command -v pdftotext").status != 0)
        GTEST_SKIP() << "poppler's pdfinfo and pdftotext are not installed";
    {
        PrintFixture fixture(10);
        std::string const pdf = fixture.print(printSettings(), "ten");
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(pdfPages(pdf), 2);
    }
    PrintFixture fixture(11);
    std::string const pdf = fixture.print(printSettings(), "eleven");
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(pdfPages(pdf), 3);
    std::string const last = runCommand("pdftotext -f 3 -l 3 '" + pdf + "' -").text;
    EXPECT_NE(last.find("Print 11"), std::string::npos) << last;
    for (int i = 1; i <= 10; ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "Print %02d", i);
        EXPECT_EQ(last.find(title), std::string::npos) << title;
    }
    // Rows 124 points apart.
    std::vector<double> const rows = filenameRows(pdf, 1);
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_NEAR(rows[i] - rows[i - 1], 124, 0.5);
    // A clip without a thumbnail (its text shown by its key until the
    // strings table exists, cut in the middle to fit), and no comment row
    // for an empty comment.
    std::string const first = runCommand("pdftotext -f 1 -l 1 '" + pdf + "' -").text;
    EXPECT_NE(first.find("Image Available"), std::string::npos) << first;
    EXPECT_EQ(first.find("Comment:"), std::string::npos);

    // At scale 0.5: 62 points apart, 11 rows on the first page.
    std::string const half = fixture.print(printSettings(0.5), "half");
    ASSERT_FALSE(half.empty());
    EXPECT_EQ(pdfPages(half), 1);
    std::vector<double> const halfRows = filenameRows(half, 1);
    ASSERT_EQ(halfRows.size(), 11u);
    EXPECT_NEAR(halfRows[1] - halfRows[0], 62, 0.5);

    // No clips: nothing printed, no empty file.
    PrintFixture none(0);
    std::string why;
    EXPECT_TRUE(none.print(printSettings(), "none", &why).empty());
    EXPECT_EQ(why, "nothing to print");
    EXPECT_FALSE(std::filesystem::exists(none.folder + "/none.pdf"));
}

TEST(PrintView, AReplayedPageShowsTheThumbnailColumnCentredInItsRow)
{
    PrintFixture fixture(3);
    AppKit::PrintInfo info = printSettings();
    AppKit::PrintInfo::Operation const operation(info);
    std::unique_ptr<LumoPrintView> const view = LumoPrintView::printViewWithController(fixture.controller);
    ASSERT_EQ(view->cachedPages(), 1u);
    QImage page(523, 372, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        view->drawRect(painter, QRectF(0, 0, 523, 372));
    }
    // Row 1 (the first clip, a 4:3 black thumbnail, 160 x 120 in the
    // 180-point column): centred in its 124 points, the column's middle black,
    // right of the column white at the thumbnail's height.
    EXPECT_EQ(page.pixelColor(90, 62), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(90, 1), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(185, 10), QColor(Qt::white));
    // Outside every page: nothing drawn.
    QImage outside(523, 124, QImage::Format_ARGB32_Premultiplied);
    outside.fill(Qt::white);
    {
        QPainter painter(&outside);
        view->drawRect(painter, QRectF(0, 5000, 523, 124));
    }
    QImage white(523, 124, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    EXPECT_EQ(outside, white);
}

// Printing the shown clips: the pagination as a table, then real PDFs read
// back with poppler's pdfinfo and pdftotext (pages, titles, row spacing,
// the texts of missing values) and the pixels of a replayed page.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/interface/printing/LumoPrintView.h"
#include "ConverterApplication/interface/printing/LumoPrinting.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "TestSupport/Command.h"

#include <QApplication>
#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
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

TEST(PrintInfo, ThePageSetUpIsStoredAsADictionaryAndReadBackEntryByEntry)
{
    using Foundation::Array;
    AppKit::PrintInfo letter;
    letter.paper = QPageSize(QPageSize::Letter);
    letter.orientation = QPageLayout::Landscape;
    letter.leftMargin = 10;
    letter.topMargin = 20;
    letter.rightMargin = 30;
    letter.bottomMargin = 40;
    letter.verticallyCentered = true;
    Dictionary const stored = letter.pageSetupDictionary();
    EXPECT_EQ(stored, (Dictionary{{"paper", Value(std::int64_t(QPageSize::Letter))},
                                  {"orientation", Value(1)},
                                  {"margins", Value(Array{Value(10.0), Value(20.0), Value(30.0), Value(40.0)})},
                                  {"verticallyCentred", Value(true)}}));
    AppKit::PrintInfo read;
    EXPECT_TRUE(read.applyPageSetupDictionary(stored));
    EXPECT_EQ(read.pageSetupDictionary(), stored);
    // Landscape turns the paper: 792 wide less 40, 612 high less 60.
    EXPECT_EQ(read.printableSize(), QSizeF(752, 552));

    // A hand-edited entry is skipped alone; the others are taken.
    double const infinite = std::numeric_limits<double>::infinity();
    struct Case {
        char const* name;
        char const* key;
        Value value;
    };
    Case const cases[] = {
        {"an unknown paper", "paper", Value(std::int64_t(QPageSize::LastPageSize) + 1)},
        {"a negative paper", "paper", Value(-1)},
        {"a custom paper", "paper", Value(std::int64_t(QPageSize::Custom))},
        {"a paper as text", "paper", Value("A4")},
        {"an unknown orientation", "orientation", Value(2)},
        {"three margins", "margins", Value(Array{Value(1), Value(2), Value(3)})},
        {"a negative margin", "margins", Value(Array{Value(1), Value(-2), Value(3), Value(4)})},
        {"an infinite margin", "margins", Value(Array{Value(1), Value(2), Value(infinite), Value(4)})},
        {"a margin that is no number", "margins", Value(Array{Value(1), Value(2), Value(std::numeric_limits<double>::quiet_NaN()), Value(4)})},
        {"margins wider than the paper", "margins", Value(Array{Value(400), Value(2), Value(400), Value(4)})},
        {"a margin as text", "margins", Value(Array{Value(1), Value("2"), Value(3), Value(4)})},
        {"centring as a number", "verticallyCentred", Value(1)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary edited{{"paper", Value(std::int64_t(QPageSize::A5))},
                          {"orientation", Value(0)},
                          {"margins", Value(Array{Value(1.0), Value(2.0), Value(3.0), Value(4.0)})},
                          {"verticallyCentred", Value(false)}};
        edited[c.key] = c.value;
        AppKit::PrintInfo info = letter;
        EXPECT_FALSE(info.applyPageSetupDictionary(edited));
        Dictionary const after = info.pageSetupDictionary();
        for (auto const& [key, value] : edited)
            EXPECT_EQ(Foundation::valueForKey(after, key), key == c.key ? Foundation::valueForKey(stored, key) : value)
                << key;
    }
    // Whole numbers are points too.
    AppKit::PrintInfo whole;
    EXPECT_TRUE(whole.applyPageSetupDictionary(Dictionary{{"paper", Value(std::int64_t(QPageSize::A4))},
                                                          {"orientation", Value(0)},
                                                          {"margins", Value(Array{Value(1), Value(2), Value(3), Value(4)})},
                                                          {"verticallyCentred", Value(false)}}));
    EXPECT_EQ(whole.bottomMargin, 4.0);
    // Nothing stored at all changes nothing.
    AppKit::PrintInfo untouched = letter;
    EXPECT_FALSE(untouched.applyPageSetupDictionary(Dictionary{}));
    EXPECT_EQ(untouched.pageSetupDictionary(), stored);
}

// The shared print information and the installed panels put back as they
// were when the test ends, however it ends (tests share processes).
struct PrintingSharedState {
    AppKit::PrintInfo const info = AppKit::PrintInfo::shared();
    ~PrintingSharedState()
    {
        AppKit::PrintInfo::shared() = info;
        AppKit::PageLayoutPresenter::setShared(nullptr);
        AppKit::PrintPanelPresenter::setShared(nullptr);
    }
};

TEST(PrintInfo, ThePageSetUpStartsFromTheStoredOrThePrintersDefaultAndKeepsWhatIsChosen)
{
    PrintingSharedState const restored;
    auto const panel = std::make_shared<AppKit::ScriptedPageLayoutPresenter>();
    AppKit::PageLayoutPresenter::setShared(panel);
    AppKit::PrintInfo letter;
    letter.paper = QPageSize(QPageSize::Letter);
    letter.leftMargin = letter.topMargin = letter.rightMargin = letter.bottomMargin = 18;
    panel->script(std::nullopt);
    panel->script(letter);
    panel->script(std::nullopt);

    // Nothing stored: the printer's default, and a cancel answers nothing.
    QPrinter const printer;
    EXPECT_EQ(LumoPrinting::runPageLayout(std::nullopt, nullptr), std::nullopt);
    ASSERT_EQ(panel->shown().size(), 1u);
    EXPECT_EQ(panel->shown()[0].paper.id(), printer.pageLayout().pageSize().id());
    EXPECT_NEAR(panel->shown()[0].leftMargin, printer.pageLayout().margins(QPageLayout::Point).left(), 0.01);
    // The chosen set-up is answered and shared.
    EXPECT_EQ(LumoPrinting::runPageLayout(std::nullopt, nullptr), letter.pageSetupDictionary());
    EXPECT_EQ(AppKit::PrintInfo::shared().pageSetupDictionary(), letter.pageSetupDictionary());
    // A stored set-up is what the panel shows; a cancel keeps it shared.
    AppKit::PrintInfo a5;
    a5.paper = QPageSize(QPageSize::A5);
    EXPECT_EQ(LumoPrinting::runPageLayout(a5.pageSetupDictionary(), nullptr), std::nullopt);
    EXPECT_EQ(panel->shown()[2].paper.id(), QPageSize::A5);
    EXPECT_EQ(AppKit::PrintInfo::shared().paper.id(), QPageSize::A5);
}

TEST(PrintInfo, TheQtPageSetUpPanelIsASheetOverTheWindow)
{
    QWidget window;
    window.show();
    AppKit::PrintInfo info;
    info.paper = QPageSize(QPageSize::A5);
    QPageSetupDialog* seen = nullptr;
    bool sheet = false;
    // Looked for until it shows (a loaded machine may take its time), then
    // accepted; whatever is still up after a minute is closed.
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* const dialog = window.findChild<QPageSetupDialog*>("pageLayoutPanel");
        if (dialog != nullptr && dialog->isVisible()) {
            seen = dialog;
            sheet = dialog->parentWidget() == &window && dialog->windowModality() == Qt::WindowModal;
            dialog->accept();
            poll.stop();
        } else if (++polls > 3000) {
            if (QWidget* const modal = QApplication::activeModalWidget())
                modal->close();
            poll.stop();
        }
    });
    poll.start(20);
    EXPECT_TRUE(AppKit::QtPageLayoutPresenter().runPageLayout(info, &window));
    EXPECT_NE(seen, nullptr);
    EXPECT_TRUE(sheet);
    EXPECT_EQ(info.paper.id(), QPageSize::A5);
}

TEST(PrintView, ThePrintCommandPrintsTheClipsWithItsMarginsOnTheSharedPaper)
{
    if (runCommand("command -v pdfinfo && command -v pdftotext").status != 0)
        GTEST_SKIP() << "poppler's pdfinfo and pdftotext are not installed";
    PrintingSharedState const restored;
    PrintFixture fixture(11);
    // The same clips on A4 with 36-point margins, as the view prints them.
    AppKit::PrintInfo a4 = printSettings();
    a4.bottomMargin = 36;
    std::string const reference = fixture.print(a4, "reference");
    ASSERT_FALSE(reference.empty());

    // The shared set-up: Letter, other margins, centred; the panel prints
    // to a PDF file.
    AppKit::PrintInfo& shared = AppKit::PrintInfo::shared();
    shared = AppKit::PrintInfo();
    shared.paper = QPageSize(QPageSize::Letter);
    shared.leftMargin = shared.topMargin = shared.rightMargin = shared.bottomMargin = 90;
    shared.verticallyCentered = true;
    auto const panel = std::make_shared<AppKit::ScriptedPrintPanelPresenter>();
    AppKit::PrintPanelPresenter::setShared(panel);
    std::string const pdf = fixture.folder + "/command.pdf";
    panel->script({true, pdf});
    std::string failure;
    EXPECT_TRUE(LumoPrinting::printClips(fixture.controller, 36, false, failure)) << failure;
    ASSERT_EQ(panel->shown().size(), 1u);
    AppKit::PrintInfo const& shown = panel->shown()[0];
    EXPECT_EQ(shown.paper.id(), QPageSize::Letter);
    EXPECT_EQ((std::vector<double>{shown.leftMargin, shown.topMargin, shown.rightMargin, shown.bottomMargin}),
              (std::vector<double>{36, 36, 36, 36}));
    EXPECT_FALSE(shown.verticallyCentered);
    // Letter's 720 printable points hold 5 rows: 11 clips on 3 pages.
    std::string const info = runCommand("pdfinfo '" + pdf + "'").text;
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    EXPECT_EQ(pdfPages(pdf), 3);
    // The rows begin where they begin with 36-point margins on A4.
    std::vector<double> const rows = filenameRows(pdf, 1);
    std::vector<double> const referenceRows = filenameRows(reference, 1);
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_FALSE(referenceRows.empty());
    EXPECT_NEAR(rows[0], referenceRows[0], 0.5);

    // A cancelled panel prints nothing.
    EXPECT_FALSE(LumoPrinting::printClips(fixture.controller, 36, false, failure));
    EXPECT_EQ(failure, "cancelled");
}

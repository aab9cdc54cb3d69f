// The grid widget under the offscreen platform: what its cells draw (read
// in the pixels), when a clip is rendered again, the memory budget of the
// renderings, and the mouse and the menu as a user would click.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoKlobClipMedia.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipListMedia.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/interface/grid/LumoImageView.h"
#include "ConverterApplication/interface/grid/LumoImageViewCell.h"
#include "ConverterApplication/interface/grid/LumoStatusCell.h"
#include "ConverterApplication/interface/renderers/LumoRendererStyles.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "Foundation/RunLoop.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

std::shared_ptr<LumoOmbraClipMedia> gridClip(int n, bool loaded = true)
{
    auto clip = std::make_shared<LumoOmbraClipMedia>("/media/C000" + std::to_string(n) + ".MXF");
    clip->setDisplayPropertiesFromDictionary(Dictionary{{"MXFClipDisplayTitle", Value("Clip " + std::to_string(n))}},
                                             std::nullopt, false);
    QImage thumbnail(64, 36, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::red);
    clip->setProxyThumbnail(thumbnail);
    if (loaded)
        clip->loadFromPersistentStoreAsync();
    return clip;
}

// A grid of clips in a 700 x 400 scroll area: 3 columns of 180 points.
struct ImageViewFixture {
    std::optional<std::string> const catalogue = LumoDatabase::databaseLocation();
    LumoImageView::Controller controller;
    QScrollArea area;
    LumoImageView* grid = nullptr;

    explicit ImageViewFixture(int clips, LumoImageViewDelegate* delegate = nullptr, bool loaded = true)
    {
        LumoDatabase::setDatabaseLocation(testHome() + "/Database.sqlite3");
        controller.setAvoidsEmptySelection(false);
        LumoImageView::Controller::Objects objects;
        for (int i = 0; i < clips; ++i)
            objects.push_back(gridClip(i, loaded));
        controller.setContent(objects);
        controller.setSelectedObjects({});
        area.resize(702, 400);
        area.setFrameShape(QFrame::NoFrame);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid = LumoImageView::createImageViewInView(area, &controller, delegate);
        area.show();
        grid->calculateLayout(true);
    }
    ~ImageViewFixture()
    {
        if (catalogue)
            LumoDatabase::setDatabaseLocation(*catalogue);
    }
    std::shared_ptr<LumoMediaObject> clip(std::size_t i) const { return controller.arrangedObjects()[i]; }
    QPoint centreOf(std::size_t cell) const { return grid->selectionSync().layout().cellFrame(cell).center().toPoint(); }
    QImage drawn() { return grid->grab().toImage(); }
    // The cell rendering's identity: it changes when the clip is rendered
    // again.
    qint64 renderingOf(std::size_t i) const { return clip(i)->displayCache().fullThumbnail().full.cacheKey(); }
};

struct RecordingGridDelegate : LumoImageViewDelegate {
    QMenu menu;
    std::vector<LumoGridSelectionSync::Clips> selectionsAtMenu;
    LumoImageView::Controller* controller = nullptr;
    int doubleClicks = 0;
    QMenu* contextualMenuForSelectedFiles() override
    {
        selectionsAtMenu.push_back(controller->selectedObjects());
        return &menu;
    }
    void imageViewWasDoubleClicked() override { ++doubleClicks; }
};

bool nearColour(QColor const& a, QColor const& b, int tolerance = 4)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// `over` blended onto `under` at `over`'s alpha.
QColor blended(QColor const& over, QColor const& under)
{
    double const a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

} // namespace

TEST(ImageView, CellsDrawTheirClipsInsideTheRoundedBackground)
{
    ImageViewFixture fixture(4);
    fixture.controller.setSelectedObjects({fixture.clip(1)});
    QImage const image = fixture.drawn();
    ASSERT_GE(image.width(), 540);
    QColor const window = fixture.grid->palette().color(QPalette::Window);
    QPalette const palette = QGuiApplication::palette();
    // The background's top edge, 4 points down: the selected cell's
    // highlight, the others' light grey at alpha 0.15 over the rendering's
    // white.
    QColor const highlight = palette.color(QPalette::Inactive, QPalette::Highlight);
    EXPECT_TRUE(nearColour(image.pixelColor(180 + 90, 4), highlight)) << image.pixelColor(270, 4).name().toStdString();
    QColor const grey = LumoRendererStyles::lightGrey();
    QColor const deselected = blended(QColor::fromRgbF(grey.redF(), grey.greenF(), grey.blueF(), 0.15f), Qt::white);
    EXPECT_TRUE(nearColour(image.pixelColor(90, 4), deselected)) << image.pixelColor(90, 4).name().toStdString();
    // The red thumbnail shows within the cell and nothing of it at the
    // cell's very corner, outside the rounded background.
    EXPECT_TRUE(nearColour(image.pixelColor(90, 50), QColor(Qt::red), 40));
    EXPECT_TRUE(nearColour(image.pixelColor(1, 1), window));
    // Cells without clips draw nothing.
    EXPECT_TRUE(nearColour(image.pixelColor(180 * 1 + 90, 180 + 90), window));
}

TEST(ImageView, EveryClipClassTheSourcesMakeIsDrawnWithItsPicture)
{
    // One clip of each class a source makes, each with a thumbnail of its
    // own colour: the cell shows that colour where the thumbnail lies and
    // the clip's name below it, never a blank cell.
    struct Row {
        char const* what;
        std::shared_ptr<LumoMediaObject> clip;
        QColor colour;
    };
    std::optional<std::string> const catalogue = LumoDatabase::databaseLocation();
    LumoDatabase::setDatabaseLocation(testHome() + "/Database.sqlite3");
    auto withSubclip = std::make_shared<LumoOmbraClipMedia>("/media/Folder/C0007.MXF");
    withSubclip->properties()->addInOutPoint(std::make_shared<LumoSubclip>());
    std::vector<Row> const rows = {
        {"folder clip", std::make_shared<LumoOmbraClipMedia>("/media/Folder/C0001.MXF"), QColor(220, 30, 30)},
        {"disc clip", std::make_shared<LumoOmbraClipMedia>("/media/Disc/Clip/C0002.MXF"), QColor(30, 200, 30)},
        {"edit list", std::make_shared<LumoOmbraClipListMedia>("/media/Disc/Edit/E0001E01.SMI"), QColor(30, 30, 220)},
        {"drive clip", std::make_shared<LumoOmbraClipMedia>("/media/Drive/CLPR/C0001/C0001A01.MXF"),
         QColor(220, 200, 30)},
        {"card clip", LumoKlobClipMedia::clipWithPath("/media/Card/CLIP/C0005.MP4"), QColor(200, 30, 200)},
        {"card take", LumoKlobTakeMedia::takeWithPath("/media/Card/TAKE/T0001.SMI"), QColor(30, 200, 200)},
        {"clip with a subclip", withSubclip, QColor(240, 130, 20)},
    };
    LumoImageView::Controller controller;
    controller.setAvoidsEmptySelection(false);
    LumoImageView::Controller::Objects objects;
    for (Row const& row : rows) {
        QImage thumbnail(64, 36, QImage::Format_ARGB32_Premultiplied);
        thumbnail.fill(row.colour);
        row.clip->setDisplayPropertiesFromDictionary(Dictionary{{"MXFClipDisplayTitle", Value(row.what)}},
                                                     std::nullopt, false);
        row.clip->setProxyThumbnail(thumbnail);
        row.clip->loadFromPersistentStoreAsync();
        objects.push_back(row.clip);
    }
    controller.setContent(objects);
    controller.setSelectedObjects({});
    QScrollArea area;
    area.resize(702, 180 * 3 + 10);
    area.setFrameShape(QFrame::NoFrame);
    LumoImageView* const grid = LumoImageView::createImageViewInView(area, &controller, nullptr);
    area.show();
    grid->calculateLayout(true);
    QImage const image = grid->grab().toImage();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QRect const cell = grid->selectionSync().layout().cellFrame(i).toAlignedRect();
        QPoint const picture = cell.topLeft() + QPoint(90, 50);
        EXPECT_TRUE(nearColour(image.pixelColor(picture), rows[i].colour, 40))
            << rows[i].what << ": " << image.pixelColor(picture).name().toStdString();
        // The name's row under the picture holds dark text on the cell's
        // light background.
        int dark = 0;
        for (int y = cell.top() + 130; y < cell.top() + 150; ++y)
            for (int x = cell.left() + 10; x < cell.right() - 10; ++x)
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        EXPECT_GT(dark, 10) << rows[i].what << ": no name drawn";
    }
    if (catalogue)
        LumoDatabase::setDatabaseLocation(*catalogue);
}

TEST(ImageView, AClipNotYetLoadedShowsLoadingUntilItsLoadEnds)
{
    ImageViewFixture fixture(1, nullptr, false);
    QImage const loading = fixture.drawn();
    // The dashed ring 4 points in, light grey, somewhere along the top
    // edge's dashes; the centre white.
    bool ring = false;
    for (int x = 20; x < 160 && !ring; ++x)
        ring = nearColour(loading.pixelColor(x, 4), LumoRendererStyles::lightGrey(), 30);
    EXPECT_TRUE(ring);
    EXPECT_TRUE(nearColour(loading.pixelColor(90, 40), QColor(Qt::white)));
    // The drawing asked for the clip's load; once it ends, the cell shows
    // the thumbnail the clip held all along, though no new one came and
    // nobody invalidated the grid.
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::seconds(5),
                                                     [&] { return fixture.clip(0)->loadedFromPersistentStore(); }));
    EXPECT_TRUE(nearColour(fixture.drawn().pixelColor(90, 50), QColor(Qt::red), 40));
}

TEST(ImageView, AClipIsRenderedAgainOnlyWhenWhatItShowsChanges)
{
    ImageViewFixture fixture(3);
    fixture.drawn();
    qint64 const first = fixture.renderingOf(0);
    ASSERT_NE(first, 0);
    fixture.drawn();
    fixture.drawn();
    EXPECT_EQ(fixture.renderingOf(0), first) << "repeated paints";

    struct Change {
        char const* what;
        std::function<void()> make;
    } const changes[] = {
        {"its highlight", [&] { fixture.controller.setSelectedObjects({fixture.clip(0)}); }},
        {"the focus of a selected cell", [&] { fixture.grid->setFocus(); QApplication::processEvents(); }},
        {"an overlay default", [&] {
             LumoDefaults& defaults = LumoDefaults::sharedDefaults();
             defaults.userDefaults().setObject(Value(!defaults.imageOptionsShowTitle()), "ImageOptionsShowTitle");
         }},
        {"a new thumbnail", [&] {
             QImage thumbnail(64, 36, QImage::Format_ARGB32_Premultiplied);
             thumbnail.fill(Qt::blue);
             fixture.clip(0)->setProxyThumbnail(thumbnail);
         }},
    };
    for (Change const& change : changes) {
        qint64 const before = fixture.renderingOf(0);
        change.make();
        fixture.drawn();
        qint64 const after = fixture.renderingOf(0);
        EXPECT_NE(after, before) << change.what;
        fixture.drawn();
        EXPECT_EQ(fixture.renderingOf(0), after) << change.what << ", drawn again";
    }
}

TEST(ImageView, RenderingsKeepToTheirMemoryBudget)
{
    LumoCellImageBudget& budget = LumoCellImageBudget::shared();
    budget.clear();
    std::size_t const saved = budget.budgetBytes();
    ImageViewFixture fixture(30);
    fixture.area.resize(702, 180 * 10 + 10);
    fixture.grid->calculateLayout(true);
    // One clip's renderings at the widget's pixel ratio.
    fixture.grid->grab(fixture.grid->selectionSync().layout().cellFrame(std::size_t{0}).toAlignedRect());
    std::size_t const one = fixture.clip(0)->displayCache().fullThumbnail().bytes();
    ASSERT_GT(one, 0u);
    budget.setBudgetBytes(one * 10);
    fixture.drawn();
    EXPECT_EQ(budget.heldClips(), 10u);
    int kept = 0;
    for (std::size_t i = 0; i < 30; ++i)
        kept += fixture.clip(i)->displayCache().fullThumbnail().isNull() ? 0 : 1;
    EXPECT_EQ(kept, 10);
    // Drawn first, dropped first; drawn again when shown again.
    EXPECT_TRUE(fixture.clip(0)->displayCache().fullThumbnail().isNull());
    EXPECT_FALSE(fixture.clip(29)->displayCache().fullThumbnail().isNull());
    fixture.grid->grab(fixture.grid->selectionSync().layout().cellFrame(std::size_t{0}).toAlignedRect());
    EXPECT_FALSE(fixture.clip(0)->displayCache().fullThumbnail().isNull());
    budget.setBudgetBytes(saved);
    budget.clear();
}

TEST(ImageView, ClicksDragsAndTheMenuSelectAsInTheMatrix)
{
    RecordingGridDelegate delegate;
    ImageViewFixture fixture(6, &delegate);
    delegate.controller = &fixture.controller;
    QWidget* const grid = fixture.grid;

    QTest::mouseClick(grid, Qt::LeftButton, {}, fixture.centreOf(2));
    EXPECT_EQ(fixture.controller.selectionIndexes(), std::vector<std::size_t>{2});
    QTest::mouseClick(grid, Qt::LeftButton, Qt::ShiftModifier, fixture.centreOf(4));
    EXPECT_EQ(fixture.controller.selectionIndexes(), (std::vector<std::size_t>{2, 3, 4}));

    // A right click on a selected clip keeps the selection; on another it
    // selects that one alone, before the menu is asked for.
    auto const rightClick = [&](std::size_t cell) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, fixture.centreOf(cell), grid->mapToGlobal(fixture.centreOf(cell)));
        QApplication::sendEvent(grid, &event);
        delegate.menu.hide();
    };
    rightClick(3);
    ASSERT_EQ(delegate.selectionsAtMenu.size(), 1u);
    EXPECT_EQ(delegate.selectionsAtMenu.back().size(), 3u);
    rightClick(0);
    EXPECT_EQ(delegate.selectionsAtMenu.back(), LumoGridSelectionSync::Clips{fixture.clip(0)});

    // A rectangle dragged from cell 0 to cell 4 takes 0, 1, 3 and 4.
    QTest::mousePress(grid, Qt::LeftButton, {}, fixture.centreOf(0));
    QMouseEvent move(QEvent::MouseMove, QPointF(fixture.centreOf(4)), grid->mapToGlobal(QPointF(fixture.centreOf(4))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(grid, &move);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, fixture.centreOf(4));
    EXPECT_EQ(fixture.controller.selectionIndexes(), (std::vector<std::size_t>{0, 1, 3, 4}));

    // A double click on a clip tells the delegate.
    QTest::mouseDClick(grid, Qt::LeftButton, {}, fixture.centreOf(1));
    EXPECT_EQ(delegate.doubleClicks, 1);

    // A click below the last row, in the scroll area's empty part,
    // deselects everything.
    QTest::mouseClick(fixture.area.viewport(), Qt::LeftButton, {}, QPoint(90, 380));
    EXPECT_TRUE(fixture.controller.selectionIndexes().empty());

    // The arrows stay with the grid and move the selection.
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(fixture.controller.selectionIndexes(), std::vector<std::size_t>{0});
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(fixture.controller.selectionIndexes(), std::vector<std::size_t>{3});
    EXPECT_TRUE(LumoImageView::keyIsForTheGrid(123) && LumoImageView::keyIsForTheGrid(126));
    EXPECT_FALSE(LumoImageView::keyIsForTheGrid(49));
}

TEST(ImageView, ASelectionMadeElsewhereScrollsTheGridToIt)
{
    ImageViewFixture fixture(30);
    fixture.area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QScrollBar* const bar = fixture.area.verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    fixture.controller.setSelectedObjects({fixture.clip(27)});
    EXPECT_GT(bar->value(), 180 * 7);
    // A click does not scroll.
    int const at = bar->value();
    QTest::mouseClick(fixture.grid, Qt::LeftButton, {}, fixture.centreOf(26));
    EXPECT_EQ(bar->value(), at);
    // The Inspector reads one row per clip, the selected one marked.
    EXPECT_EQ(fixture.grid->property("inspectorRows").toStringList().size(), 30);
    EXPECT_EQ(fixture.grid->property("inspectorSelectedRows").toList(), QVariantList{26});
    // The clip of a subclip chosen elsewhere, through the browser's outlet:
    // kept marked and its cell scrolled to, the selection left as it is.
    ClipsGridOutlet& outlet = *fixture.grid;
    outlet.setSuperHighlightedClips({fixture.clip(1)});
    outlet.scrollToRepresentedObject(fixture.clip(1).get());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(fixture.grid->storedSuperHighlightedClips(), LumoGridSelectionSync::Clips{fixture.clip(1)});
    EXPECT_EQ(fixture.grid->property("inspectorSelectedRows").toList(), QVariantList{26});
}

TEST(ImageView, TheBrowserReachesCellsThroughItsOutletAndTheTableDrawsProgress)
{
    ImageViewFixture fixture(6);
    ClipsGridOutlet& outlet = *fixture.grid;
    void const* const cell = outlet.cellForRepresentedObject(fixture.clip(4).get());
    ASSERT_NE(cell, nullptr);
    int row = -1;
    int column = -1;
    EXPECT_TRUE(outlet.getRowColumnOfCell(cell, row, column));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    OutletRect const frame = outlet.cellFrameAtRowColumn(row, column);
    EXPECT_EQ(frame.x, 180);
    EXPECT_EQ(frame.y, 180);
    EXPECT_EQ(frame.width, 180);
    EXPECT_EQ(outlet.cellForRepresentedObject(nullptr), nullptr);
    int otherRow = 0;
    EXPECT_FALSE(outlet.getRowColumnOfCell(&otherRow, row, column));

    // The status column: a bar while a task has progress, nothing without.
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), 50.0, LumoStatusCell::ProgressRole);
    model.setData(model.index(1, 0), 0.0, LumoStatusCell::ProgressRole);
    LumoStatusCell status;
    auto const painted = [&](int r) {
        QImage image(120, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 120, 16);
        status.paint(&painter, option, model.index(r, 0));
        return image;
    };
    QImage blank(120, 16, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    EXPECT_NE(painted(0), blank);
    EXPECT_EQ(painted(1), blank);
}

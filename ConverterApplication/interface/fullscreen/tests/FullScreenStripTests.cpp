// The full-screen thumbnail strip under the offscreen platform, over a
// screen-sized parent and clips with thumbnails of their own: one clip cell
// per clip of the list, a click selecting, a fetched clip redrawing only its
// cell, the frames with and without a scroller, and the slide in, its
// reversal and the slide out.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenHUDWindow.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenNavigationWindow.h"
#include "ConverterApplication/interface/grid/LumoImageViewCell.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

std::shared_ptr<LumoOmbraClipMedia> stripClip(int n, QColor colour)
{
    auto clip = std::make_shared<LumoOmbraClipMedia>("/media/S000" + std::to_string(n) + ".MXF");
    clip->setDisplayPropertiesFromDictionary(
        Foundation::Dictionary{{"MXFClipDisplayTitle", Foundation::Value("Strip " + std::to_string(n))}}, std::nullopt,
        false);
    QImage thumbnail(64, 36, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(colour);
    clip->setProxyThumbnail(thumbnail);
    clip->loadFromPersistentStoreAsync();
    return clip;
}

// Counts the rectangles the bar is asked to repaint.
struct StripPaintCounter : QObject {
    std::vector<QRect> painted;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

struct StripFixture {
    std::optional<std::string> const catalogue = LumoDatabase::databaseLocation();
    LumoFullScreenNavigationBar::ClipsController controller;
    QWidget screen;
    LumoFullScreenNavigationWindow* strip = nullptr;

    explicit StripFixture(int clips, double magnification = 0.5)
    {
        LumoDatabase::setDatabaseLocation(testHome() + "/Database.sqlite3");
        controller.setAvoidsEmptySelection(false);
        LumoFullScreenNavigationBar::ClipsController::Objects objects;
        QColor const colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < clips; ++i)
            objects.push_back(stripClip(i, colours[i % 3]));
        controller.setContent(objects);
        controller.setSelectedObjects({});
        screen.resize(1280, 1024);
        strip = new LumoFullScreenNavigationWindow(&screen);
        strip->navigationBar().setThumbnailMagnification(magnification);
        strip->navigationBar().setClipsController(&controller);
        screen.show();
        strip->awakeFromNib();
    }
    ~StripFixture()
    {
        if (catalogue)
            LumoDatabase::setDatabaseLocation(*catalogue);
    }
    LumoFullScreenNavigationBar& bar() const { return strip->navigationBar(); }
    void finishSlide() const
    {
        ASSERT_NE(strip->animation(), nullptr);
        strip->animation()->pause();
        strip->animation()->setCurrentTime(strip->animation()->duration());
    }
};

} // namespace

TEST(FullScreenStrip, ShowsTheListsClipsAndAClickSelects)
{
    StripFixture fixture(5);
    LumoFullScreenNavigationBar& bar = fixture.bar();
    EXPECT_EQ(bar.cellSize(), QSizeF(90, 90));
    EXPECT_EQ(bar.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(fixture.strip->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(bar.drawCellsActive());
    EXPECT_TRUE(bar.superHighlightedClips().empty());

    // One clip cell per clip, in the list's order (they take their clips
    // when first drawn).
    QImage const drawn = bar.grab().toImage();
    ASSERT_EQ(bar.cells().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        LumoImageViewCell* const cell = bar.imageCellAtIndex(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->representedObject(), fixture.controller.arrangedObjects()[i]) << i;
    }
    // The cells draw the thumbnails, row-wise: some red in the first cell,
    // some blue in the third.
    auto const holds = [&](QRect cell, QColor colour) {
        for (int y = cell.top(); y <= cell.bottom(); y += 2)
            for (int x = cell.left(); x <= cell.right(); x += 2)
                if (drawn.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(holds(QRect(0, 0, 90, 90), QColor(Qt::red)));
    EXPECT_TRUE(holds(QRect(180, 0, 90, 90), QColor(Qt::blue)));
    EXPECT_FALSE(holds(QRect(180, 0, 90, 90), QColor(Qt::red)));

    // A click on the third selects it in the list.
    QPointF const at(180 + 45, 45);
    QMouseEvent press(QEvent::MouseButtonPress, at, bar.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &press);
    EXPECT_EQ(fixture.controller.selectionIndexes(), std::vector<std::size_t>{2});
}

TEST(FullScreenStrip, AFetchedClipRedrawsOnlyItsCell)
{
    StripFixture fixture(4);
    // The bar observes the default centre, as clips post there.
    auto& center = Foundation::NotificationCenter::defaultCenter();
    LumoFullScreenNavigationBar& bar = fixture.bar();
    // In view: a widget wholly outside its window is never painted.
    fixture.strip->setGeometry(fixture.strip->windowFrameWhenVisible());
    QCoreApplication::processEvents();
    StripPaintCounter counter;
    bar.installEventFilter(&counter);
    center.post(kLumoClipAsyncPropertiesFetchComplete, fixture.controller.arrangedObjects()[1].get());
    // A clip of no list redraws nothing.
    auto const stranger = stripClip(9, Qt::white);
    center.post(kLumoClipAsyncPropertiesFetchComplete, stranger.get());
    QCoreApplication::processEvents();
    ASSERT_FALSE(counter.painted.empty());
    for (QRect const& rect : counter.painted)
        EXPECT_TRUE(QRect(90, 0, 90, 90).contains(rect)) << rect.x() << "," << rect.width();

    // A cell's own redraw request reaches only its rectangle too.
    counter.painted.clear();
    bar.setNeedsDisplayForCell(bar.imageCellAtIndex(3));
    QCoreApplication::processEvents();
    ASSERT_FALSE(counter.painted.empty());
    for (QRect const& rect : counter.painted)
        EXPECT_TRUE(QRect(270, 0, 90, 90).contains(rect));
}

TEST(FullScreenStrip, FramesAtTheTopEdgeWithAScrollerWhenTooWide)
{
    int const scroller = StripFixture(1).strip->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    struct Case {
        char const* what;
        int clips;
        double magnification;
        QRect visible;
    } const cases[] = {
        {"five of 90 points fit", 5, 0.5, {0, 0, 1280, 90}},
        {"eight of 180 points fit", 7, 1.0, {0, 0, 1280, 180}},
        {"eight of 180 points do not", 8, 1.0, {0, 0, 1280, 180 + scroller}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        StripFixture fixture(c.clips, c.magnification);
        EXPECT_EQ(fixture.strip->windowFrameWhenVisible(), c.visible);
        QRect invisible = c.visible;
        invisible.moveBottom(-1);
        EXPECT_EQ(fixture.strip->windowFrameWhenInvisible(), invisible);
        EXPECT_EQ(fixture.strip->screenFrameForActivation(), c.visible.adjusted(0, 0, 0, 16));
        // Waiting just above the screen from the start, shown.
        EXPECT_EQ(fixture.strip->geometry(), invisible);
        EXPECT_TRUE(fixture.strip->isVisible());
    }
}

TEST(FullScreenStrip, SlidesInTurnsBackFromWhereItIsAndGoesOnlyAfterSlidingOut)
{
    StripFixture fixture(5);
    LumoFullScreenNavigationWindow& strip = *fixture.strip;
    auto* hud = new LumoFullScreenHUDWindow(&fixture.screen, Foundation::UserDefaults::standard());
    hud->orderFront();

    strip.orderFront();
    QPropertyAnimation* const slideIn = strip.animation();
    ASSERT_NE(slideIn, nullptr);
    // Below the HUD in the stacking order.
    QObjectList const children = fixture.screen.children();
    EXPECT_LT(children.indexOf(&strip), children.indexOf(hud));
    // The same way again changes nothing.
    strip.orderFront();
    EXPECT_EQ(strip.animation(), slideIn);

    slideIn->pause();
    slideIn->setCurrentTime(60); // 0.4 of the way
    int const yBefore = strip.geometry().y();
    EXPECT_LT(yBefore, 0);
    EXPECT_GT(yBefore, -90);
    strip.orderOut();
    ASSERT_NE(strip.animation(), slideIn);
    EXPECT_EQ(strip.animation()->currentTime(), 90); // out from 0.6
    EXPECT_NEAR(strip.geometry().y(), yBefore, 1);
    EXPECT_FALSE(strip.slideModel().slidingIn());

    strip.orderOut();
    EXPECT_TRUE(strip.isVisible());
    fixture.finishSlide();
    EXPECT_EQ(strip.animation(), nullptr);
    EXPECT_FALSE(strip.isVisible());
    EXPECT_EQ(strip.geometry(), strip.windowFrameWhenInvisible());

    // A slide in that ends leaves the strip in view.
    strip.orderFront();
    fixture.finishSlide();
    EXPECT_TRUE(strip.isVisible());
    EXPECT_EQ(strip.geometry(), strip.windowFrameWhenVisible());
}

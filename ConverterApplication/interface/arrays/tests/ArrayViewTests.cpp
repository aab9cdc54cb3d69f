// The array view: its layout along a row or a column, the lazy rebuild of
// its cells, the selection by click, and a subclass whose objects change
// without the controller's arrangement (the logged mismatch).
#include "ConverterApplication/interface/arrays/LumoArrayView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using IntController = AppKit::ArrayController<int>;

struct SizedArrayView : LumoArrayView {
    QSizeF objectSize{90, 60};
    std::optional<std::size_t> drawLimit;
    int drawn = 0;
    struct Cell : LumoArrayViewCell {
        SizedArrayView* owner = nullptr;
        void drawWithFrame(QPainter&, QRectF const&, LumoArrayView&) override { ++owner->drawn; }
    };
    std::unique_ptr<LumoArrayViewCell> makeCell() override
    {
        auto cell = std::make_unique<Cell>();
        cell->owner = this;
        return cell;
    }
    QSizeF cellSize() const override { return objectSize; }
    std::vector<std::size_t> sortedObjectsToDraw() const override
    {
        std::vector<std::size_t> all = LumoArrayView::sortedObjectsToDraw();
        if (drawLimit && all.size() > *drawLimit)
            all.resize(*drawLimit);
        return all;
    }
};

} // namespace

TEST(ArrayLayout, RowsAndColumnsLayTheirObjectsEndToEnd)
{
    using Orientation = LumoArrayLayout::Orientation;
    struct Case {
        char const* what;
        Orientation orientation;
        std::vector<QSizeF> sizes;
        QSizeF content;
        std::size_t index;
        QRectF rect;
    } const cases[] = {
        {"three in a row", Orientation::Row, {{90, 60}, {90, 60}, {90, 60}}, {270, 60}, 2, {180, 0, 90, 60}},
        {"three in a column", Orientation::Column, {{90, 60}, {90, 60}, {90, 60}}, {90, 180}, 2, {0, 120, 90, 60}},
        {"sizes of their own", Orientation::Row, {{10, 5}, {20, 40}, {30, 10}}, {60, 40}, 1, {10, 0, 20, 40}},
        {"nothing", Orientation::Column, {}, {0, 0}, 0, {}},
    };
    for (Case const& c : cases) {
        LumoArrayLayout const layout{c.orientation, c.sizes};
        EXPECT_EQ(layout.layoutSize(), c.content) << c.what;
        EXPECT_EQ(layout.rectForObjectAtIndex(c.index), c.rect) << c.what;
        EXPECT_EQ(layout.constrainFrameToContent(QRectF(5, 7, 1000, 1000)), QRectF(QPointF(5, 7), c.content)) << c.what;
    }
    LumoArrayLayout const row{Orientation::Row, {{10, 5}, {20, 40}, {30, 10}}};
    EXPECT_EQ(row.objectIndexAtLocation({15, 30}), std::optional<std::size_t>(1));
    // Beside the short first object, under its height: none.
    EXPECT_EQ(row.objectIndexAtLocation({5, 20}), std::nullopt);
    EXPECT_EQ(row.objectIndexAtLocation({61, 1}), std::nullopt);
}

TEST(ArrayView, CellsFollowTheControllerLazilyAndAClickSelects)
{
    {
        // The default hooks: cells of no size, nothing drawn.
        IntController controller;
        LumoArrayView view;
        controller.setContent({1, 2, 3});
        view.setArrayController(&controller);
        EXPECT_EQ(view.layoutSizeOfContent(), QSizeF(0, 0));
        EXPECT_EQ(view.size(), QSize(0, 0));
        EXPECT_EQ(view.cells().size(), 3u);
    }
    IntController controller;
    controller.setAvoidsEmptySelection(false);
    controller.setContent({1, 2, 3});
    controller.setSelectedObjects({});
    SizedArrayView view;
    view.setOrientation(LumoArrayLayout::Orientation::Row);
    view.setArrayController(&controller);
    EXPECT_EQ(view.size(), QSize(270, 60));
    EXPECT_EQ(view.rectForObjectAtIndex(2), QRectF(180, 0, 90, 60));
    int const built = view.reconnects();
    view.setArrayController(&controller);
    EXPECT_EQ(view.reconnects(), built) << "the same controller rebuilds nothing";

    // A click selects one object; a click beside the objects changes nothing.
    view.show();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, 30));
    EXPECT_EQ(controller.selectionIndexes(), std::vector<std::size_t>{2});
    EXPECT_TRUE(view.cells()[2]->highlighted);
    EXPECT_FALSE(view.cells()[0]->highlighted);
    view.objectSize = {90, 30};
    view.sizeToCells();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 50));
    EXPECT_EQ(controller.selectionIndexes(), std::vector<std::size_t>{2});

    // New arranged objects: the view resizes at once, the cells are rebuilt
    // at the next drawing only.
    view.objectSize = {90, 60};
    controller.setContent({1, 2, 3, 4});
    EXPECT_EQ(view.reconnects(), built);
    EXPECT_EQ(view.size(), QSize(360, 60));
    view.grab();
    EXPECT_EQ(view.reconnects(), built + 1);
    EXPECT_EQ(view.cells().size(), 4u);
    EXPECT_EQ(view.drawn, 4);
    QImage const alone = view.imageForObjectAtIndex(1);
    EXPECT_EQ(alone.size(), QSize(90, 60));
    EXPECT_EQ(view.drawn, 5);

    // Objects to draw that change behind the controller's back: found at
    // drawing time and repaired by a rebuild.
    view.drawLimit = 2;
    view.grab();
    EXPECT_EQ(view.cells().size(), 2u);
    EXPECT_EQ(view.reconnects(), built + 2);
}

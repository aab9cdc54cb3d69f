// The grid without a display: its layout by width and magnification, the
// matrix's list-mode selection, and the selection kept in step with a clips
// controller both ways, with the scrolls each way asks for.
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/grid/LumoGridSelectionSync.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Clips = LumoGridSelectionSync::Clips;
using Arrow = LumoMatrixSelection::Arrow;
using Click = LumoMatrixSelection::Click;
using Clip = LumoGridSelectionSync::Clip;

// Each clip is a separate default object with no data of its own, so the tests can tell clips
// apart only by pointer and by position in the controller.
Clips gridClips(std::size_t count)
{
    Clips clips;
    for (std::size_t i = 0; i < count; ++i)
        clips.push_back(std::make_shared<LumoMediaObject>());
    return clips;
}

// A grid of the clips in a 700-point view, cells of 180 points.
struct GridFixture {
    LumoGridSelectionSync::Controller controller;
    std::vector<std::size_t> scrolls;
    int redisplays = 0;
    int controllerSignals = 0;
    // Declared after the counters its callbacks write to and after the controller it is given, so
    // it is destroyed before them. The callbacks hold this, which ties them to the fixture's
    // address.
    LumoGridSelectionSync sync{{[this](std::size_t cell) { scrolls.push_back(cell); }, [this] { ++redisplays; }}};

    // Empty selection is allowed before the content goes in, so that clearing the selection really
    // leaves nothing selected. The scrolls and signals caused by the set-up are dropped at the
    // end, so a test counts only what its own actions cause.
    explicit GridFixture(std::size_t count, double width = 700)
    {
        controller.setAvoidsEmptySelection(false);
        controller.setContent(gridClips(count));
        controller.setSelectedObjects({});
        controller.addObserver(AppKit::SelectionKey, [this](Foundation::Observable::Change const& change) {
            // A change can be announced before and after it happens; counting only the latter
            // makes one selection change one signal.
            if (!change.prior)
                ++controllerSignals;
        });
        // Lays out from the controller's current count, not the count the fixture began with, so
        // that a later setContent gets enough cells. The layout is forced because new clips can
        // fit the same columns and rows.
        sync.arrangedObjectsChanged = [this, width] {
            sync.layOut(LumoGridLayout::forWidth(width, 180, 0, controller.arrangedCount()), true);
        };
        sync.setController(&controller);
        sync.layOut(LumoGridLayout::forWidth(width, 180, 0, count), true);
        scrolls.clear();
        controllerSignals = 0;
    }
    std::vector<std::size_t> selectedIndexes() const { return controller.selectionIndexes(); }
};

} // namespace

TEST(GridLayout, ColumnsFitTheWidthAndRowsTheClips)
{
    // Columns are the whole cells that fit, at least one, and rows are rounded up, also at least
    // one. 700 / 180 gives 3 columns, and 10 clips in 3 columns need 4 rows. At 0.75 the cell is
    // 135 points, so 5 columns and 2 rows. At 0.5555 it is 99.99, rounded to 100, which gives 7
    // columns.
    struct Case {
        char const* what;
        double width;
        double magnification;
        std::size_t clips;
        int columns;
        int rows;
        double cell;
    } const cases[] = {
        {"700 points, 10 clips", 700, 1, 10, 3, 4, 180},
        {"magnification 0.75", 700, 0.75, 10, 5, 2, 135},
        {"magnification 0.5555 rounds to 100", 700, 0.5555, 10, 7, 2, 100},
        {"narrower than one cell: one column", 90, 1, 10, 1, 10, 180},
        {"no clips: one row", 700, 1, 0, 3, 1, 180},
        {"exactly three cells wide", 540, 1, 3, 3, 1, 180},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        double const cell = LumoGridLayout::cellSizeForMagnification(c.magnification);
        EXPECT_EQ(cell, c.cell);
        LumoGridLayout const layout = LumoGridLayout::forWidth(c.width, cell, 0, c.clips);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_GE(layout.cellCount(), c.clips);
    }

    // Cells and points: row by row, nothing past the matrix.
    LumoGridLayout const layout = LumoGridLayout::forWidth(700, 180, 0, 10);
    // Cell 5 in 3 columns is column 2 of row 1, counted from zero, hence x = 2 * 180 and y = 1 *
    // 180.
    EXPECT_EQ(layout.cellFrame(5), QRectF(360, 180, 180, 180));
    EXPECT_EQ(layout.size(), QSizeF(540, 720));
    EXPECT_EQ(layout.cellIndexAt(QPointF(370, 190)), std::optional<std::size_t>(5));
    // x = 600 lies inside the 700-point view but past the matrix, which ends at 3 * 180 = 540.
    // Likewise y = 725 is just below the last row's end at 720.
    EXPECT_EQ(layout.cellIndexAt(QPointF(600, 10)), std::nullopt);
    EXPECT_EQ(layout.cellIndexAt(QPointF(10, 725)), std::nullopt);
    EXPECT_EQ(layout.cellIndexAt(QPointF(-1, 10)), std::nullopt);
}

TEST(GridLayout, AnUnforcedLayoutWithTheSameCountsRenewsNothing)
{
    GridFixture grid(10);
    int const before = grid.sync.layouts();
    // 710 points still give 3 columns and 4 rows, so there is nothing to renew; 900 points give 5
    // columns and 2 rows, which counts as a new layout. Forcing renews even when the counts are
    // the same.
    EXPECT_FALSE(grid.sync.layOut(LumoGridLayout::forWidth(710, 180, 0, 10), false));
    EXPECT_EQ(grid.sync.layouts(), before);
    EXPECT_TRUE(grid.sync.layOut(LumoGridLayout::forWidth(900, 180, 0, 10), false));
    EXPECT_EQ(grid.sync.layouts(), before + 1);
    EXPECT_TRUE(grid.sync.layOut(LumoGridLayout::forWidth(900, 180, 0, 10), true));
    // The last cells represent nothing: 10 clips in 5 x 2.
    EXPECT_EQ(grid.sync.cellCount(), 10u);
    // Back to 3 columns and 4 rows: 12 cells for 10 clips, so cells 10 and 11 have no clip and
    // answer null, while cell 9 holds the last one.
    EXPECT_TRUE(grid.sync.layOut(LumoGridLayout::forWidth(700, 180, 0, 10), false));
    EXPECT_EQ(grid.sync.cellCount(), 12u);
    EXPECT_EQ(grid.sync.clipOfCell(10), nullptr);
    EXPECT_EQ(grid.sync.clipOfCell(9), grid.controller.arrangedObjects()[9]);
}

TEST(MatrixSelection, ListModeClicksDragsAndArrows)
{
    LumoMatrixSelection selection;
    // The matrix selection is told of cells only, 12 of them here, and not of the 10 clips. That
    // is why selecting all takes cells 10 and 11 too; leaving out empty cells is left to the sync.
    selection.reset(LumoGridLayout::forWidth(700, 180, 0, 10));
    using Cells = std::vector<std::size_t>;
    // The steps share one selection and run in order, so each expectation depends on the steps
    // before it. Extending to 2 after 7 keeps the anchor at 4 and drops 5 to 7. The rectangle from
    // 1 to 5 spans columns 1 and 2 of rows 0 and 1, and replaces what was selected. Down and up
    // move by 3, the column count.
    struct Step {
        char const* what;
        std::function<void()> act;
        Cells selected;
    } const steps[] = {
        {"click", [&] { selection.click(4, Click::Plain); }, {4}},
        {"shift extends from the anchor", [&] { selection.click(7, Click::Extend); }, {4, 5, 6, 7}},
        {"shift back past the anchor", [&] { selection.click(2, Click::Extend); }, {2, 3, 4}},
        {"toggle adds", [&] { selection.click(9, Click::Toggle); }, {2, 3, 4, 9}},
        {"toggle removes", [&] { selection.click(3, Click::Toggle); }, {2, 4, 9}},
        {"a rectangle takes the cells it touches", [&] { selection.dragRectangle(1, 5); }, {1, 2, 4, 5}},
        {"down one row", [&] { selection.click(1, Click::Plain); selection.move(Arrow::Down); }, {4}},
        {"right", [&] { selection.move(Arrow::Right); }, {5}},
        {"up", [&] { selection.move(Arrow::Up); }, {2}},
        {"up from the top row stays", [&] { selection.move(Arrow::Up); }, {2}},
        {"left", [&] { selection.move(Arrow::Left); }, {1}},
        {"select all takes every cell", [&] { selection.selectAll(); }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"a click past the matrix changes nothing", [&] { selection.click(12, Click::Plain); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"deselect all", [&] { selection.deselectAll(); }, {}},
        {"arrows with nothing selected move nothing", [&] { selection.move(Arrow::Right); }, {}},
    };
    for (Step const& step : steps) {
        step.act();
        EXPECT_EQ(selection.selected(), step.selected) << step.what;
    }
}

TEST(GridSelectionSync, SelectionsGoBothWaysWithoutLoopsAndScrollOnlyForOthers)
{
    {
        SCOPED_TRACE("select all with 10 clips in 12 cells gives the controller the 10 clips");
        GridFixture grid(10);
        grid.sync.selectAll();
        EXPECT_EQ(grid.controller.selectedObjects(), grid.controller.arrangedObjects());
        // One signal for all ten clips: they reach the controller as a single change, not clip by
        // clip.
        EXPECT_EQ(grid.controllerSignals, 1);
        EXPECT_TRUE(grid.scrolls.empty());
    }
    // With nothing selected, the sync starts from an end: left and up take the last clip, right
    // and down the first. The bare matrix selection above moves nothing in that case. Without
    // clips there is nothing to take.
    struct ArrowCase {
        Arrow arrow;
        std::size_t clips;
        std::vector<std::size_t> selected;
    } const arrows[] = {
        {Arrow::Left, 10, {9}}, {Arrow::Up, 10, {9}}, {Arrow::Right, 10, {0}}, {Arrow::Down, 10, {0}},
        {Arrow::Left, 0, {}},   {Arrow::Right, 0, {}},
    };
    for (ArrowCase const& c : arrows) {
        SCOPED_TRACE("arrow " + std::to_string(static_cast<int>(c.arrow)) + " over " + std::to_string(c.clips));
        GridFixture grid(c.clips);
        grid.sync.arrow(c.arrow);
        EXPECT_EQ(grid.selectedIndexes(), c.selected);
    }
    {
        SCOPED_TRACE("down from the last full row lands on the last clip, never an empty cell");
        GridFixture grid(10);
        // Cell 8 ends the third row, so one row down would be cell 11, which has no clip. The
        // selection goes to clip 9 instead.
        grid.sync.click(8, Click::Plain);
        grid.sync.arrow(Arrow::Down);
        EXPECT_EQ(grid.selectedIndexes(), std::vector<std::size_t>{9});
    }
    {
        SCOPED_TRACE("an empty cell re-applies the controller's selection");
        GridFixture grid(10);
        grid.controller.setSelectedObjects({grid.controller.arrangedObjects()[2]});
        // Cell 11 is past the 10 clips, so the request is refused and the grid goes back to the
        // controller's clip 2.
        grid.sync.selectCell(11);
        EXPECT_EQ(grid.sync.selectedCells(), std::vector<std::size_t>{2});
        EXPECT_EQ(grid.selectedIndexes(), std::vector<std::size_t>{2});
        // While drawing is set, selecting a cell leaves the highlighted cells as they are. The
        // same call takes effect once it is cleared.
        grid.sync.setDrawing(true);
        grid.sync.selectCell(5);
        EXPECT_EQ(grid.sync.selectedCells(), std::vector<std::size_t>{2});
        grid.sync.setDrawing(false);
        grid.sync.selectCell(5);
        EXPECT_EQ(grid.selectedIndexes(), std::vector<std::size_t>{5});
    }
    {
        SCOPED_TRACE("a selection made in the controller highlights the cells and scrolls to them");
        GridFixture grid(10);
        Clips const& clips = grid.controller.arrangedObjects();
        // Given as 7 then 4, the clips come back in cell order, and there is one scroll only, to
        // cell 4, the first of the two.
        grid.controller.setSelectedObjects({clips[7], clips[4]});
        EXPECT_EQ(grid.sync.selectedCells(), (std::vector<std::size_t>{4, 7}));
        EXPECT_EQ(grid.scrolls, std::vector<std::size_t>{4});
    }
    {
        SCOPED_TRACE("a click selects in the controller once and scrolls nothing");
        GridFixture grid(10);
        grid.sync.click(3, Click::Plain);
        EXPECT_EQ(grid.selectedIndexes(), std::vector<std::size_t>{3});
        // A second signal would mean that the controller's change had come back through the grid
        // and been applied again.
        EXPECT_EQ(grid.controllerSignals, 1);
        EXPECT_TRUE(grid.scrolls.empty());
        // Shift-click and a click outside the cells.
        grid.sync.click(5, Click::Extend);
        EXPECT_EQ(grid.selectedIndexes(), (std::vector<std::size_t>{3, 4, 5}));
        grid.sync.clickOutsideCells();
        EXPECT_TRUE(grid.selectedIndexes().empty());
        EXPECT_TRUE(grid.scrolls.empty());
    }
    {
        SCOPED_TRACE("clips arriving lay the cells out again and keep the selection");
        GridFixture grid(4);
        grid.sync.click(1, Click::Plain);
        // A copy with the new clips appended, so the first four keep their objects and positions
        // and cell 1 still stands for the selected clip. The cells grow from 6 to 12 through the
        // fixture's arrangedObjectsChanged.
        Clips more = grid.controller.content();
        for (Clip const& clip : gridClips(6))
            more.push_back(clip);
        grid.controller.setContent(more);
        EXPECT_EQ(grid.sync.cellCount(), 12u);
        EXPECT_EQ(grid.sync.selectedCells(), std::vector<std::size_t>{1});
    }
}

// The clips table under the offscreen platform: its layout and sort order
// written at termination and taken back by a new table over the same
// defaults (and the default sort when what is stored is refused), the cells'
// formatters, the keys it takes and those it leaves to the preview, in-place
// edits that end in place, and the right click before the contextual menu;
// the in/out point table's keys over a clip's points.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"
#include "ConverterApplication/interface/tables/LumoClipsTableModel.h"
#include "ConverterApplication/interface/tables/LumoFilesTableView.h"
#include "ConverterApplication/interface/tables/LumoInOutPointTableView.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/KeyedArchive.h"
#include "Foundation/UserDefaults.h"
#include "Pald/TestSupport/TemporaryFolder.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

// A clip whose metadata is complete, so that its fields may be edited.
struct ClipsTableClip : LumoOmbraClipMedia {
    using LumoOmbraClipMedia::LumoOmbraClipMedia;
    // Left changeable so that one test can turn a clip unsupported after its cells have been read,
    // and see the text colour follow.
    bool supported = true;
    bool isSupported() const override { return supported; }
    std::optional<Dictionary> metadata() const override
    {
        return Dictionary{{"Duration", Value(250)}, {"EditRateNumerator", Value(25)}};
    }
};

// Without a size the "MXFClipDisplaySize" key is left out altogether, not stored as zero. Such a
// clip shows "---" in the size column and sorts before the smallest size when ascending.
std::shared_ptr<ClipsTableClip> clipsTableClip(std::string const& name, std::optional<std::int64_t> size)
{
    auto clip = std::make_shared<ClipsTableClip>("/media/" + name + ".MXF");
    Dictionary display{{"MXFClipDisplayFilename", Value(name)}};
    if (size)
        display["MXFClipDisplaySize"] = Value(*size);
    clip->setDisplayPropertiesFromDictionary(display, std::nullopt, false);
    // The in-place edit test writes "clipTitle" through the table, so the display metadata has to
    // accept edits.
    clip->displayMetadata().setEditable(true);
    // Callers point LumoDatabase at the test home before they make a clip, so that this load does
    // not go to the catalogue that was set before.
    clip->loadFromPersistentStoreAsync();
    return clip;
}

// Four clips in a table over defaults of the test's own.
struct ClipsTableFixture {
    // Initialized before the constructor body runs, so it holds the location that was set before
    // this fixture changed it. The destructor puts it back if there was one.
    std::optional<std::string> const catalogue = LumoDatabase::databaseLocation();
    // Declared before the defaults, which are built from its path and are destroyed before it.
    TemporaryFolder folder;
    Foundation::UserDefaults defaults{"ClipsTableTests", folder.path()};
    // Outlives each table made over it. It also carries its sort descriptors from one table to the
    // next, which is why tests clear them before calling open() again.
    LumoFilesTableView::Controller controller;
    std::optional<LumoFilesTableView> table;

    ClipsTableFixture()
    {
        LumoDatabase::setDatabaseLocation(testHome() + "/Database.sqlite3");
        // The content order 10, 2, 3, 1 differs from the order by name (1, 2, 3, 10) and from the
        // order by size in either direction, so an unsorted table cannot pass for a sorted one.
        controller.setContent({clipsTableClip("Clip 10", 300), clipsTableClip("Clip 2", 100),
                               clipsTableClip("Clip 3", std::nullopt), clipsTableClip("Clip 1", 200)});
        open();
    }
    ~ClipsTableFixture()
    {
        // The table goes first, while the controller, the defaults and the catalogue location it
        // was made with are still in place.
        table.reset();
        if (catalogue)
            LumoDatabase::setDatabaseLocation(*catalogue);
    }
    // A new table, as the next launch makes it.
    void open()
    {
        table.reset();
        table.emplace();
        table->resize(1200, 400);
        // Places count from zero: the 1 puts "filesize" second. This arrangement is the default; a
        // layout already stored in the defaults takes precedence over it, as the first test shows.
        table->attach(controller, defaults, LumoColumnArrangement{{"filesize", 1, 90, false}});
        table->show();
    }
    QHeaderView& header() { return *table->horizontalHeader(); }
    // The logical index is the model's column number and stays the same when columns are dragged
    // or hidden. Where a column stands on screen is the header's visualIndex() of it.
    int logical(char const* identifier) const { return LumoClipsTableModel::columnOf(identifier); }
    // Reads the controller's arranged order, which is the order of the rows, and not the order in
    // which the clips were added.
    std::vector<std::string> arrangedNames() const
    {
        std::vector<std::string> names;
        for (auto const& clip : controller.arrangedObjects())
            names.push_back(clip->displayFilename());
        return names;
    }
    // Clicks the middle of the section, since a press near a section's edge would start a resize
    // instead of a sort. The position is in viewport coordinates, so it takes earlier moves into
    // account.
    void clickHeader(char const* identifier)
    {
        int const section = logical(identifier);
        QPoint const at(header().sectionViewportPosition(section) + header().sectionSize(section) / 2,
                        header().height() / 2);
        QTest::mouseClick(header().viewport(), Qt::LeftButton, {}, at);
    }
};

} // namespace

// Changes the layout and sort by hand, has the table write them at termination, then checks that a
// second table over the same defaults has them. The order matters: the sort is set while its
// column is still shown, and the column is hidden afterwards.
TEST(ClipsTable, TheLayoutAndSortComeBackInTheNextTable)
{
    ClipsTableFixture f;
    // The default layout moved "filesize" to the second place.
    EXPECT_EQ(f.table->layout().columnIndex("filesize"), 1);
    EXPECT_EQ(f.header().visualIndex(f.logical("filesize")), 1);
    EXPECT_EQ(f.arrangedNames(), (std::vector<std::string>{"Clip 1", "Clip 2", "Clip 3", "Clip 10"}));

    // The first click sorts ascending: no size, 100, 200, 300. The second click on the same header
    // reverses it, which puts the clip without a size last.
    f.clickHeader("filesize");
    EXPECT_EQ(f.arrangedNames(), (std::vector<std::string>{"Clip 3", "Clip 2", "Clip 1", "Clip 10"}));
    f.clickHeader("filesize");
    EXPECT_EQ(f.arrangedNames(), (std::vector<std::string>{"Clip 10", "Clip 1", "Clip 2", "Clip 3"}));
    f.table->toggleColumn("bitrate");
    // The user drags "duration" to the front and widens "title".
    f.header().moveSection(f.header().visualIndex(f.logical("duration")), 0);
    f.header().resizeSection(f.logical("title"), 250);
    // Hiding the sorted column keeps the sort.
    f.table->toggleColumn("filesize");
    EXPECT_EQ(f.arrangedNames(), (std::vector<std::string>{"Clip 10", "Clip 1", "Clip 2", "Clip 3"}));
    // A column's menu item has the tag 1002 plus its logical index, so the bare tag 1002 below is
    // column 0. The pointer is kept for a check after this table has been replaced.
    std::shared_ptr<AppKit::MenuItem> const bitrate = f.table->columnsMenu()->itemWithTag(1002 + f.logical("bitrate"));
    ASSERT_TRUE(bitrate);
    EXPECT_EQ(bitrate->state, AppKit::MenuItemState::Off);
    EXPECT_EQ(f.table->columnsMenu()->itemWithTag(1002)->state, AppKit::MenuItemState::On);
    // The header's right click shows the same menu, ticked as the layout is.
    QPoint const onHeader(4, f.header().height() / 2);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, onHeader, f.header().viewport()->mapToGlobal(onHeader));
    // sendEvent delivers the event before it returns, so the menu can be looked up straight away.
    QApplication::sendEvent(f.header().viewport(), &rightClick);
    auto* const columns = f.table->findChild<QMenu*>("Columns");
    ASSERT_NE(columns, nullptr);
    // Collected in menu order and then indexed by logical column, which works because the menu
    // lists the columns in the model's order. The size is asserted first so that the indexing
    // stays in range.
    std::vector<bool> ticks;
    for (QAction* action : columns->actions())
        if (action->property("tag").toInt() >= 1002)
            ticks.push_back(action->isChecked());
    ASSERT_EQ(ticks.size(), lumoClipTableColumns().size());
    EXPECT_FALSE(ticks[f.logical("bitrate")]);
    EXPECT_TRUE(ticks[f.logical("title")]);
    columns->hide();
    // This call writes the layout and the sort to the defaults; the next table reads them from
    // there.
    f.table->applicationWillTerminate();

    // The controller is shared by both tables. Emptying its sort means that the order checked
    // below can only have come from the defaults.
    f.controller.setSortDescriptors({});
    f.open();
    EXPECT_EQ(f.table->layout().shownColumns().front().identifier, "duration");
    EXPECT_EQ(f.header().visualIndex(f.logical("duration")), 0);
    EXPECT_EQ(f.header().sectionSize(f.logical("title")), 250);
    EXPECT_TRUE(f.header().isSectionHidden(f.logical("bitrate")));
    EXPECT_TRUE(f.header().isSectionHidden(f.logical("filesize")));
    EXPECT_FALSE(f.table->columnActiveWithIdentifier("filesize"));
    ASSERT_EQ(f.controller.sortDescriptors().size(), 1u);
    EXPECT_EQ(f.controller.sortDescriptors()[0].key, "displayMetadata.clipSize");
    EXPECT_FALSE(f.controller.sortDescriptors()[0].ascending);
    EXPECT_EQ(f.arrangedNames(), (std::vector<std::string>{"Clip 10", "Clip 1", "Clip 2", "Clip 3"}));
    // The table's "text" property lists the hidden columns, then the sort key with a minus sign
    // for descending.
    EXPECT_NE(f.table->property("text").toString().indexOf("| bitrate filesize | displayMetadata.clipSize-"), -1)
        << f.table->property("text").toString().toStdString();

    // Shown again: at the right end, checked.
    f.table->toggleColumn("bitrate");
    EXPECT_EQ(f.table->layout().shownColumns().back().identifier, "bitrate");
    // "filesize" is still hidden, yet the last shown column has the visual index of the shown
    // count less one: hidden sections stand after the shown ones.
    EXPECT_EQ(f.header().visualIndex(f.logical("bitrate")), int(f.table->layout().shownColumns().size()) - 1);
    // The shared pointer keeps the old item alive after its table is gone. Its state must not
    // follow a change made in the new table.
    EXPECT_EQ(bitrate->state, AppKit::MenuItemState::Off) << "the first table's menu is not this one's";
    EXPECT_EQ(f.table->columnsMenu()->itemWithTag(1002 + f.logical("bitrate"))->state, AppKit::MenuItemState::On);
}

// Covers both directions: what a table does when it reads an order it cannot use, and what it
// leaves in the defaults when it ends without a sort of its own.
TEST(ClipsTable, ARefusedStoredSortGivesTheDefaultSortAndNoSortAtQuitKeepsTheStoredOne)
{
    ClipsTableFixture f;
    struct Case {
        char const* what;
        Value stored;
    };
    // The first key is a real one and only the second is unknown. The default sort is expected in
    // full, so a single unknown key discards the whole stored order instead of being dropped from
    // it.
    std::optional<Foundation::Data> const unknownKey =
        lumoArchivedSortOrder({{"displayMetadata.clipSize", true, "compare:"}, {"noSuchKey", true, "compare:"}});
    ASSERT_TRUE(unknownKey);
    Case const cases[] = {
        {"nothing stored", Value()},
        {"a key no column knows", Value(*unknownKey)},
        {"bytes that are no archive", Value(Foundation::Data{9, 9, 9})},
    };
    for (Case const& c : cases) {
        f.defaults.setObject(c.stored, kLumoClipViewDisplayOrderKey);
        // Without this, the default sort from the previous case would still be in the controller
        // and could hide a failure to set it.
        f.controller.setSortDescriptors({});
        f.open();
        std::vector<std::string> keys;
        for (auto const& descriptor : f.controller.sortDescriptors())
            keys.push_back(descriptor.key);
        EXPECT_EQ(keys, (std::vector<std::string>{"source.displayName", "displayMetadata.MXFClipDisplayOrder",
                                                  "displayMetadata.MXFClipDisplayFilename"}))
            << c.what;
        // Numbers inside the names by value.
        EXPECT_EQ(f.arrangedNames(), (std::vector<std::string>{"Clip 1", "Clip 2", "Clip 3", "Clip 10"})) << c.what;
    }
    // Bytes that the table would refuse on reading are used on purpose: if they are unchanged
    // after termination, an empty sort has neither overwritten nor removed them.
    f.defaults.setObject(Value(*unknownKey), kLumoClipViewDisplayOrderKey);
    f.controller.setSortDescriptors({});
    f.table->applicationWillTerminate();
    EXPECT_EQ(f.defaults.objectForKey(kLumoClipViewDisplayOrderKey), Value(*unknownKey));
}

TEST(ClipsTable, CellsShowTheirColumnsFormatters)
{
    struct Case {
        char const* column;
        // No value at all stands for a clip that lacks the property, which is not the same as a
        // value of the wrong type. "filesize" gives "---" for a missing value, "essence" gives it
        // for a string, and "clipstatus" gives an empty text.
        std::optional<Value> value;
        std::string text;
    };
    Case const cases[] = {
        {"filesize", std::nullopt, "---"},
        {"filesize", Value(2048), LumoExtensions::displaySize(2048)},
        {"subclips", Value(true), "Yes"},
        {"essence", Value(false), ""},
        {"essence", Value("yes"), "---"},
        {"clipstatus", Value("OK"), *LumoClipStatusTransformerForListView::classTransformedValue("OK")},
        {"clipstatus", std::nullopt, ""},
        {"order", Value(7), "7"},
        {"status", Value(Dictionary{{"progress", Value(40.0)}}), ""},
    };
    // Calls the formatter directly, without a table. The "status" column's text is empty even with
    // progress, because that column is drawn as a bar.
    for (Case const& c : cases)
        EXPECT_EQ(lumoClipCellText(*lumoClipTableColumn(c.column), c.value), c.text) << c.column;
    // The table's own cells: a clip without a size.
    ClipsTableFixture f;
    LumoClipsTableModel const& model = *f.table->clipsModel();
    // content() keeps the order of insertion, so [2] is "Clip 3" whatever the sort. rowOf() turns
    // the clip into its present row.
    int const clip3 = model.rowOf(f.controller.content()[2].get());
    EXPECT_EQ(model.data(model.index(clip3, f.logical("filesize")), Qt::DisplayRole).toString(), "---");
    EXPECT_EQ(model.data(model.index(clip3, f.logical("name")), Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    // The status column: the task's bar to 40 percent of the cell, nothing
    // for a clip without a task.
    struct Running : LumoWorkItem {
        Running()
        {
            setCurrent(true);
            setProgress(40);
        }
    } running;
    // The clip is handed the address of a local that is destroyed before the fixture, so the task
    // has to be taken off again before the test ends.
    f.controller.content()[2]->addTaskToClip(&running);
    f.table->updateRowForRepresentedObject(f.controller.content()[2].get());
    int const idle = model.rowOf(f.controller.content()[1].get());
    QImage const drawn = f.table->viewport()->grab().toImage();
    // Returns how far from the cell's left edge anything is painted, and the cell's width. The
    // background is sampled near the right edge, so this holds only while the bar stops short of
    // it; -1 means that no pixel differs.
    auto const paintedTo = [&](int row) {
        QRect const cell = f.table->visualRect(model.index(row, f.logical("status")));
        QRgb const background = drawn.pixel(cell.right() - 1, cell.center().y());
        int right = -1;
        // The outermost pixel rows and the last column are skipped, so that lines at the cell's
        // border are not taken for the bar.
        for (int x = cell.left(); x < cell.right(); ++x)
            for (int y = cell.top() + 1; y < cell.bottom(); ++y)
                if (drawn.pixel(x, y) != background)
                    right = x - cell.left();
        return std::pair<int, int>(right, cell.width());
    };
    std::pair<int, int> const bar = paintedTo(clip3);
    // The limits are loose around 40 percent to allow for margins: in a cell 100 pixels wide, the
    // bar must end after 30 and before 60.
    EXPECT_GT(bar.first, bar.second * 3 / 10) << bar.first << " of " << bar.second;
    EXPECT_LT(bar.first, bar.second * 6 / 10) << bar.first << " of " << bar.second;
    EXPECT_EQ(paintedTo(idle).first, -1);
    f.controller.content()[2]->removeTaskFromClip(&running);
    // The controller holds the base type; the cast is valid because the fixture makes each clip as
    // a ClipsTableClip. No row update is needed, since data() is asked again below.
    std::static_pointer_cast<ClipsTableClip>(f.controller.content()[2])->supported = false;
    EXPECT_EQ(model.data(model.index(clip3, f.logical("filesize")), Qt::ForegroundRole).value<QColor>(),
              QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3));
}

// The handler records what reaches it, while the controller's selection shows what the table kept
// for itself. A key must show up on the one side and not on the other.
TEST(ClipsTable, KeysButUpDownAndSelectAllGoToThePreviewsKeyboardHandler)
{
    ClipsTableFixture f;
    std::vector<std::uint16_t> heard;
    std::vector<std::string> typed;
    f.table->setKeyboardHandler([&](AppKit::KeyEvent const& event) {
        heard.push_back(event.keyCode);
        typed.push_back(event.charactersIgnoringModifiers);
        return true;
    });
    f.table->setFocus();
    // Making a cell current selects its row, and the selection reaches the controller. The arrow
    // keys below move on from row 0.
    f.table->setCurrentIndex(f.table->model()->index(0, f.logical("name")));
    EXPECT_EQ(f.controller.selectionIndexes(), std::vector<std::size_t>{0});
    QTest::keyClick(&*f.table, Qt::Key_Space);
    QTest::keyClick(&*f.table, Qt::Key_J);
    QTest::keyClick(&*f.table, Qt::Key_Down);
    EXPECT_EQ(heard, (std::vector<std::uint16_t>{AppKit::KeyCodeSpace, AppKit::KeyCodeJ}));
    EXPECT_EQ(f.controller.selectionIndexes(), std::vector<std::size_t>{1});
    QTest::keyClick(&*f.table, Qt::Key_Up);
    EXPECT_EQ(f.controller.selectionIndexes(), std::vector<std::size_t>{0});
    // Still the Space and J from before: neither arrow key was passed on.
    EXPECT_EQ(heard.size(), 2u);
    // (The Control key's own press goes to the handler like any key.)
    QTest::keyClick(&*f.table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.controller.selectionIndexes(), (std::vector<std::size_t>{0, 1, 2, 3}));
    // The number of keys heard may have grown by the Control press, so the check looks for the
    // letter itself.
    EXPECT_EQ(std::count(typed.begin(), typed.end(), "a"), 0);
    AppKit::KeyEvent key;
    // The same rule asked directly: of these three keys only Space goes to the preview.
    for (std::uint16_t code : {AppKit::KeyCodeUpArrow, AppKit::KeyCodeDownArrow, AppKit::KeyCodeSpace}) {
        key.keyCode = code;
        EXPECT_EQ(LumoFilesTableView::passesKeyToPreview(key), code == AppKit::KeyCodeSpace) << code;
    }
}

TEST(ClipsTable, ReturnOrTabEndsAnEditInPlace)
{
    ClipsTableFixture f;
    // A widget has keyboard focus only in the active window, and the end of each pass waits for
    // the table to get it back.
    QApplication::setActiveWindow(&*f.table);
    // Both passes edit the same cell but type different titles, so the second cannot pass on the
    // value left by the first.
    for (Qt::Key const key : {Qt::Key_Return, Qt::Key_Tab}) {
        int const opened = f.table->openedEditors();
        QModelIndex const title = f.table->model()->index(0, f.logical("title"));
        f.table->setCurrentIndex(title);
        f.table->edit(title);
        // A QPointer becomes null when the editor is deleted, so the checks after the key press
        // are valid whether the editor is deleted at once or only hidden.
        QPointer<QLineEdit> const editor = f.table->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(key == Qt::Key_Return ? "Harbour" : "Pier");
        QTest::keyClick(editor, key);
        EXPECT_EQ(f.controller.arrangedObjects()[0]->displayMetadata().valueForKey("clipTitle"),
                  Value(key == Qt::Key_Return ? "Harbour" : "Pier"));
        EXPECT_TRUE(editor.isNull() || !editor->isVisible()) << "the editor closes on " << key;
        // Editors are deleted through posted events. Flushing them here keeps the next pass's
        // findChild from returning this pass's editor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // By default Tab in a Qt item view closes the editor and opens one on the next cell, which
        // would make the count rise by two.
        EXPECT_EQ(f.table->openedEditors(), opened + 1) << "no next cell opens";
        EXPECT_TRUE(runEventsUntil([&] { return f.table->hasFocus(); })) << key;
    }
}

TEST(ClipsTable, ARightClickOnAnUnselectedClipSelectsItAloneBeforeTheMenu)
{
    ClipsTableFixture f;
    QMenu menu;
    // The selection is copied at the moment the menu is asked for, which proves that it changes
    // before the menu and not after it.
    std::vector<std::vector<std::size_t>> atMenu;
    f.table->setContextualMenuProvider([&] {
        atMenu.push_back(f.controller.selectionIndexes());
        return &menu;
    });
    // Sends the press, the context menu event and the release in that order, because a test's
    // mouse press does not bring the context menu event with it. The menu is hidden so that it is
    // not still open for the next click.
    auto const rightClick = [&](int row) {
        QPoint const at = f.table->visualRect(f.table->model()->index(row, f.logical("name"))).center();
        QTest::mousePress(f.table->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, f.table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(f.table->viewport(), &event);
        QTest::mouseRelease(f.table->viewport(), Qt::RightButton, {}, at);
        menu.hide();
    };
    // The click on row 1 falls within the selection and keeps both rows; the click on row 3 falls
    // outside it and leaves row 3 alone selected.
    f.controller.setSelectionIndexes({0, 1});
    rightClick(1);
    rightClick(3);
    EXPECT_EQ(atMenu, (std::vector<std::vector<std::size_t>>{{0, 1}, {3}}));
}

// Each case builds a clip with its own points, sends one key, and compares the table, the
// controller and the clip afterwards.
TEST(InOutPointTable, KeysRemoveOrSwitchTheSelectedPoints)
{
    // Points of one clip: e editable and enabled, d editable and disabled,
    // l not editable, i editable with its enabling inhibited.
    struct Case {
        char const* what;
        // One letter for each point, in the order they are added to the clip.
        char const* kinds;
        std::vector<std::size_t> selected;
        Qt::Key key;
        // When true, the key goes through Qt to the table. When false, keyDown() is called
        // directly and told that the table has no focus.
        bool focused;
        std::vector<std::size_t> left;    // the points still in the table, by first place
        std::string enabled;              // x enabled, . disabled, of the points left
        // Indexes into the rows left, not into the original points. In the first case the last
        // selected row is 3, so the row above is 2; points 0, 1 and 4 are left, and row 2 is now
        // point 4.
        std::vector<std::size_t> selection;
        int beeps;
    } const cases[] = {
        // The row above the last selected is counted in the rows left.
        {"Delete: the editable go, the row above the last selected is selected", "eleel", {1, 2, 3}, Qt::Key_Backspace,
         true, {0, 1, 4}, "xxx", {2}, 0},
        {"Forward Delete from the first row selects the first row left", "eel", {0}, Qt::Key_Delete, true, {1, 2},
         "xx", {0}, 0},
        {"Delete with none editable beeps and changes nothing", "ell", {1, 2}, Qt::Key_Backspace, true, {0, 1, 2},
         "xxx", {1, 2}, 1},
        {"E switches each selected point", "edee", {0, 1, 3}, Qt::Key_E, true, {0, 1, 2, 3}, ".xx.", {0, 1, 3}, 0},
        {"E disables an inhibited point whatever it was", "id", {0, 1}, Qt::Key_E, true, {0, 1}, ".x", {0, 1}, 0},
        {"Delete while the table is not focused switches like E", "ed", {0, 1}, Qt::Key_Backspace, false, {0, 1},
         ".x", {0, 1}, 0},
    };
    // Put back after the loop. The checks in the loop are EXPECTs, which carry on after a failure,
    // so the restoring code is still reached.
    std::optional<std::string> const catalogue = LumoDatabase::databaseLocation();
    LumoDatabase::setDatabaseLocation(testHome() + "/Database.sqlite3");
    for (Case const& c : cases) {
        auto const clip = clipsTableClip("Clip 1", 100);
        std::vector<std::shared_ptr<LumoSubclip>> points;
        for (char const* kind = c.kinds; *kind != 0; ++kind) {
            auto point = std::make_shared<LumoSubclip>();
            clip->properties()->addInOutPoint(point);
            point->setEditableWithBool(*kind != 'l');
            point->setInhibitEnablingWithBool(*kind == 'i');
            // Points that are inhibited or not editable start enabled too. For "edee" with 0, 1
            // and 3 selected, E turns 0 and 3 off and 1 on, and leaves 2 alone: ".xx.".
            point->setEnabledWithBool(*kind != 'd');
            points.push_back(point);
        }
        LumoInOutPointTableView::Controller controller;
        controller.setContent(points);
        controller.setSelectionIndexes(c.selected);
        LumoInOutPointTableView table;
        // A model with a single column is enough: it lets the test check that the row count
        // follows the controller when points are removed.
        AppKit::ArrayControllerTableModel model(
            controller, {AppKit::tableColumn<std::shared_ptr<LumoSubclip>>(
                            controller, "in", "In", [](auto const& point) { return std::to_string(point->indexAsInt()); })});
        model.attach(&table);
        table.setPointsController(&controller);
        int beeps = 0;
        // Replaces the beep with a counter, so that a refused Delete can be checked.
        table.setBeep([&beeps] { ++beeps; });
        if (c.focused) {
            QTest::keyClick(&table, c.key);
        } else {
            AppKit::KeyEvent key;
            key.keyCode = c.key == Qt::Key_E ? AppKit::KeyCodeE : AppKit::KeyCodeDelete;
            EXPECT_TRUE(table.keyDown(key, false)) << c.what;
        }
        std::vector<std::size_t> left;
        std::string enabled;
        for (auto const& point : controller.arrangedObjects()) {
            // Turns each remaining point back into its original place. A point that was not among
            // the originals would give points.size() and fail the comparison.
            left.push_back(static_cast<std::size_t>(std::find(points.begin(), points.end(), point) - points.begin()));
            enabled += point->enabledAsBool() ? 'x' : '.';
        }
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(enabled, c.enabled) << c.what;
        EXPECT_EQ(controller.selectionIndexes(), c.selection) << c.what;
        EXPECT_EQ(beeps, c.beeps) << c.what;
        EXPECT_EQ(model.rowCount(), static_cast<int>(c.left.size())) << c.what;
        // The clip keeps the points the table shows, and only those.
        auto const& kept = clip->properties()->inOutPoints();
        // Goes over each original point and compares both ways: a deleted point must be gone from
        // the clip as well as from the controller, and a point that stayed must still be in both.
        for (std::size_t place = 0; place < points.size(); ++place)
            EXPECT_EQ(std::find(kept.begin(), kept.end(), points[place]) != kept.end(),
                      std::find(c.left.begin(), c.left.end(), place) != c.left.end())
                << c.what << ": point " << place;
    }
    if (catalogue)
        LumoDatabase::setDatabaseLocation(*catalogue);
    AppKit::KeyEvent space;
    space.keyCode = AppKit::KeyCodeSpace;
    LumoInOutPointTableView table;
    LumoInOutPointTableView::Controller controller;
    table.setPointsController(&controller);
    // Returning false leaves the key unhandled even though the table has focus; the Delete and E
    // cases above return true when called the same way.
    EXPECT_FALSE(table.keyDown(space, true)) << "other keys are the table's own";
}

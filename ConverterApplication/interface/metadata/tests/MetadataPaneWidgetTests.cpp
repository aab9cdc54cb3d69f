// The metadata pane widgets under the offscreen platform: the column's panes
// per display mode and the control that chooses it, toggling a pane by its
// title bar, the remembered collapsed state across a restart, the growing
// subclip list, and the fields that drop control characters.
#include "ConverterApplication/interface/metadata/LumoCollapsibleViews.h"
#include "ConverterApplication/interface/metadata/LumoMetadataHeader.h"
#include "ConverterApplication/interface/metadata/LumoMetadataController.h"
#include "ConverterApplication/interface/metadata/LumoMetadataForm.h"
#include "ConverterApplication/interface/metadata/LumoMetadataGeometry.h"
#include "ConverterApplication/interface/metadata/LumoMetadataTableContainer.h"
#include "ConverterApplication/interface/metadata/LumoMetadataTextField.h"
#include "ConverterApplication/interface/metadata/tests/MetadataPaneFixtures.h"
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"

#include "ConverterApplication/core/media/clips/LumoDisplayMetadata.h"
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"

#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/tests/QtTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Pane = LumoMetadataPanes::Pane;

// A browser's pane column over defaults of its own: ten panes whose
// expanded views have the given heights, inside a clip area of 200 x 500.
struct MetadataColumnFixture {
    // The order of the members matters. The folder comes first because reopen() reads its path
    // while defaults is initialised. The clip area comes after the defaults, so at the end it
    // takes the column and its panes down while the defaults they point to still exist.
    QTemporaryDir folder;
    std::unique_ptr<Foundation::UserDefaults> defaults = reopen();
    QWidget clipArea;
    LumoCollapsibleMetadataView* column = nullptr;
    std::map<Pane, LumoCollapsibleSubview*> panes;

    std::unique_ptr<Foundation::UserDefaults> reopen() const
    {
        // A fresh object over the same folder and domain. Assigning it to defaults and calling
        // build() again is how the tests play a restart.
        return std::make_unique<Foundation::UserDefaults>("metadata.column", folder.path().toStdString());
    }
    // A new column over the defaults (a restart when they were reopened).
    void build(std::map<Pane, int> const& heights = {})
    {
        // The column is null before the first build, where the delete does nothing. Later the map
        // is emptied along with it, because its pointers refer to the panes of the column just
        // deleted.
        delete column;
        panes.clear();
        clipArea.resize(200, 500);
        column = new LumoCollapsibleMetadataView(defaults.get(), &clipArea);
        // The height of 10 is only a starting value; the column sets its own height from the panes
        // it shows, and the tests check the result.
        column->resize(200, 10);
        for (LumoMetadataPanes::PaneRow const& row : LumoMetadataPanes::allPanes()) {
            auto* const expanded = new QWidget;
            auto const height = heights.find(row.pane);
            // Video metadata is 190 wide and the rest 150, so the widest pane belongs to mode 0
            // and its effect on mode 1 can be seen. A pane without an entry in heights is 40 high,
            // which makes a cell of 60 with its title bar.
            expanded->resize(row.pane == Pane::VideoMetadata ? 190 : 150, height != heights.end() ? height->second : 40);
            auto* const pane = new LumoCollapsibleSubview(expanded, new QWidget, new QWidget, defaults.get(), column);
            column->setPane(row.pane, pane);
            panes[row.pane] = pane;
        }
        // Called after the loop has handed over all ten panes, so the column can show whichever
        // set the stored mode asks for.
        column->awakeFromNib();
        column->show();
        clipArea.show();
    }
    // Reads the controller's arranged objects, which are the panes of the current mode from top to
    // bottom, not all ten that the column holds.
    std::vector<std::string> shownNames() const
    {
        std::vector<std::string> names;
        for (LumoCollapsibleObject* object : column->paneController().arrangedObjects())
            names.push_back(object->name());
        return names;
    }
    // Cells are laid out in fractions of a point; toAlignedRect rounds outwards to whole pixels,
    // which mouse positions need.
    QRect cellFrame(std::size_t index) const { return column->rectForObjectAtIndex(index).toAlignedRect(); }
};

// What a test lends the panes: its defaults and its two lists.
LumoMetadataController::Connections metadataListConnections(Foundation::UserDefaults& defaults, LumoSubclipRows& points,
                                                            LumoEssenceMarkRows& marks)
{
    // Only addresses are passed on, so a test has to declare its defaults and both lists before
    // the controller it makes from them.
    LumoMetadataController::Connections connections;
    connections.defaults = &defaults;
    connections.inOutController = &points;
    connections.essenceMarksController = &marks;
    return connections;
}

} // namespace

// The header and the column know nothing of each other here; each is only given the same defaults.
// A click on a segment writes the mode there, and the column changes its panes because the default
// changed.
TEST(MetadataPaneWidgets, TheTabControlChoosesTheModeAndARestartKeepsIt)
{
    MetadataColumnFixture fixture;
    fixture.build();
    auto header = std::make_unique<LumoMetadataHeaderContainer>(fixture.defaults.get());
    EXPECT_EQ(header->tabControl().height(), 24);
    // At 32 points the header is taller than its control of 24, which leaves background to sample
    // near the corner. A white of 0.9333 is 238 of 255.
    header->resize(240, 32);
    QImage const painted = header->grab().toImage();
    EXPECT_EQ(painted.pixelColor(1, 1), QColor(238, 238, 238)) << "device white 0.9333 behind the control";
    EXPECT_EQ(header->tabControl().selectedSegment(), 0);
    EXPECT_EQ(fixture.shownNames().size(), 6u);

    QTest::mouseClick(header->tabControl().segmentButton(1), Qt::LeftButton);
    EXPECT_EQ(fixture.defaults->objectForKey(kLumoMetadataDisplayModeKey), Foundation::Value(1));
    EXPECT_EQ(fixture.shownNames(), (std::vector<std::string>{"LumoSourceMetadata", "LumoClipMetadata",
                                                              "LumoEssenceMarkList", "LumoSubclipList"}));
    EXPECT_TRUE(fixture.column->isSubclipListVisible());
    // The pane left the column when the mode changed, so its view has to be hidden too; otherwise
    // it would stay painted over the panes of the new mode.
    EXPECT_FALSE(fixture.panes[Pane::VideoMetadata]->expandedView()->isVisible()) << "a mode-0 pane left";
    // The width comes from video metadata, which mode 1 does not show. Measuring the panes of both
    // modes keeps the minimum from jumping when the user switches.
    EXPECT_EQ(fixture.column->minimumWidth(), 190) << "the widest pane of either mode";
    // The panes of either mode span the clip area, however wide it became
    // while they were not shown.
    fixture.clipArea.resize(400, 500);
    // The column follows the clip area at once, in mode 1. The switches to mode 0 and back then
    // check that panes hidden during the resize also get the new width when they return.
    EXPECT_EQ(fixture.column->width(), 400);
    QTest::mouseClick(header->tabControl().segmentButton(0), Qt::LeftButton);
    EXPECT_EQ(fixture.column->width(), 400);
    EXPECT_EQ(fixture.cellFrame(0).width(), 400);
    QTest::mouseClick(header->tabControl().segmentButton(1), Qt::LeftButton);
    EXPECT_EQ(fixture.column->width(), 400);
    // The view inside the pane must be as wide as the content rectangle of a 400-point cell. The
    // cell's height of 60 has no influence on that width.
    EXPECT_EQ(fixture.panes[Pane::SourceMetadata]->expandedView()->width(),
              LumoCollapsibleGeometry::contentRect(QRectF(0, 0, 400, 60), false).width());

    // The header points to the defaults object replaced on the next line, so it is destroyed
    // beforehand.
    header.reset();
    fixture.defaults = fixture.reopen();
    fixture.build();
    LumoMetadataHeaderContainer restarted(fixture.defaults.get());
    // The new header has had no click, so segment 1 can only come from the stored mode.
    EXPECT_EQ(restarted.tabControl().selectedSegment(), 1);
    EXPECT_EQ(fixture.column->displayMode(), 1);
    EXPECT_EQ(fixture.shownNames().size(), 4u);

    // A mode without panes, written past the control. The column has to empty itself and shrink to
    // nothing, and the control has to show no segment as chosen, which it reports as -1.
    fixture.defaults->setObject(Foundation::Value(2), kLumoMetadataDisplayModeKey);
    EXPECT_TRUE(fixture.shownNames().empty());
    EXPECT_EQ(fixture.column->height(), 0);
    EXPECT_EQ(restarted.tabControl().selectedSegment(), -1);
}

TEST(MetadataPaneWidgets, AReleaseInTheTitleBarTogglesThePane)
{
    MetadataColumnFixture fixture;
    fixture.build();
    int posted = 0;
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoCollapsibleCellBoundsChangedNotification, fixture.column, [&](auto const&) { ++posted; });
    // Time metadata is the third pane of mode 0, hence cell 2 in the clicks below.
    LumoCollapsibleObject& time = fixture.panes[Pane::TimeMetadata]->collapsibleObject();
    // The positions are offsets into the cell. The title bar covers dy 1 to 19 over the full
    // width, so a click at dy 2 far from the triangle toggles as well, while dy 0 is the gap above
    // it and dy 30 is content. The four clicks build on each other: the first collapses the pane,
    // the second opens it, and the last two leave it open.
    struct Click {
        char const* what;
        int x;
        int dy;
        bool collapsedAfter;
    } const clicks[] = {
        {"on the triangle", 8, 10, true},
        {"far right in the title bar", 195, 2, false},
        {"in the content", 100, 30, false},
        {"in the gap above the title bar", 100, 0, false},
    };
    bool collapsed = false;
    for (Click const& click : clicks) {
        // Read again for each click, since a toggle changes the height of the cell.
        QRect const frame = fixture.cellFrame(2);
        int const before = posted;
        QTest::mouseClick(fixture.column, Qt::LeftButton, {}, QPoint(frame.x() + click.x, frame.y() + click.dy));
        EXPECT_EQ(time.collapsed(), click.collapsedAfter) << click.what;
        // The notification has to go out exactly when the state changed. The counter is compared
        // with its value before the click, because a toggle may post more than once.
        EXPECT_EQ(posted > before, click.collapsedAfter != collapsed) << click.what << ": told only on a toggle";
        collapsed = click.collapsedAfter;
    }
    // Opening the pane again stores false under its key; the entry is not removed.
    EXPECT_EQ(fixture.defaults->objectForKey("LumoTimeMetadataCollapsed"), Foundation::Value(false));

    // Pressed in the title bar, released in the content: no toggle.
    QRect const frame = fixture.cellFrame(2);
    // A toggle needs the release in the title bar too. From dy 10 to dy 35 the mouse has moved
    // into the content, so the user can still change their mind by dragging away.
    QTest::mousePress(fixture.column, Qt::LeftButton, {}, QPoint(frame.x() + 50, frame.y() + 10));
    QTest::mouseRelease(fixture.column, Qt::LeftButton, {}, QPoint(frame.x() + 50, frame.y() + 35));
    EXPECT_FALSE(time.collapsed());
    EXPECT_TRUE(fixture.column->paneController().selectionIndexes().empty()) << "never a selection";
}

TEST(MetadataPaneWidgets, ACollapsedPaneComesBackCollapsedAfterARestart)
{
    MetadataColumnFixture fixture;
    // Stored before build(), so the column starts in mode 1, whose fourth pane, cell 3, is the
    // subclip list.
    fixture.defaults->setObject(Foundation::Value(1), kLumoMetadataDisplayModeKey);
    fixture.build();
    QRect const frame = fixture.cellFrame(3);
    QTest::mouseClick(fixture.column, Qt::LeftButton, {}, QPoint(frame.x() + 100, frame.y() + 10));
    EXPECT_TRUE(fixture.defaults->boolForKey("LumoSubclipListCollapsed"));

    fixture.defaults = fixture.reopen();
    fixture.build();
    LumoCollapsibleSubview* const list = fixture.panes[Pane::SubclipList];
    EXPECT_TRUE(list->collapsibleObject().collapsed());
    // The mode shows the pane, but collapsed it counts as not visible: the question is whether the
    // rows can be seen, not whether the pane is in the column.
    EXPECT_FALSE(fixture.column->isSubclipListVisible());
    EXPECT_EQ(fixture.cellFrame(3).height(), 20);
    // The summary begins 13 points in, right of the triangle, and takes the rest of the width: 200
    // - 13 = 187. It lies where the label would be, so label and expanded view are both hidden
    // while it shows.
    QRect const collapsed = list->collapsedView()->geometry();
    EXPECT_EQ(collapsed.x(), fixture.cellFrame(3).x() + 13) << "the summary in the label's place";
    EXPECT_EQ(collapsed.width(), fixture.column->width() - 13);
    EXPECT_TRUE(list->collapsedView()->isVisible());
    EXPECT_FALSE(list->expandedView()->isVisible());
    EXPECT_FALSE(list->labelView()->isVisible());
}

// With others of 40 the three cells take 180, and 500 - 180 = 320 go to the list. With 300 they
// take 960, more than the view, so the list keeps its minimum of 50 + 20 = 70 and the column
// becomes 3 * 320 + 70 = 1030 high, to be scrolled.
TEST(MetadataPaneWidgets, TheSubclipListFillsTheHeightTheOthersLeave)
{
    struct Case {
        char const* what;
        int others;
        int listHeight;
    } const cases[] = {
        // Three panes of 40 (60 with their title bars) leave 320 of 500.
        {"short others", 40, 320},
        {"tall others: the list's minimum", 300, 70},
    };
    for (Case const& c : cases) {
        MetadataColumnFixture fixture;
        fixture.defaults->setObject(Foundation::Value(1), kLumoMetadataDisplayModeKey);
        fixture.build({{Pane::SourceMetadata, c.others}, {Pane::ClipMetadata, c.others}, {Pane::EssenceMarkList, c.others}});
        // The minimum is changed after build() has laid the column out, so cellBoundsChanged() is
        // called to measure the cells again.
        fixture.panes[Pane::SubclipList]->setMinimumHeight(50);
        fixture.column->cellBoundsChanged();
        EXPECT_EQ(fixture.cellFrame(3).height(), c.listHeight) << c.what;
        // The list's view is stretched with its cell and loses the 20 of the title bar: 300 in the
        // first case, 50 in the second.
        EXPECT_EQ(fixture.panes[Pane::SubclipList]->expandedView()->height(), c.listHeight - 20) << c.what;
        EXPECT_EQ(fixture.column->height(), 3 * (c.others + 20) + c.listHeight) << c.what;
    }
}

TEST(MetadataPaneWidgets, MetadataFieldsDropControlCharacters)
{
    struct Case {
        char const* what;
        QString inserted;
        QString value;
    } const cases[] = {
        {"a, tab, b", QStringLiteral("a\tb"), QStringLiteral("ab")},
        {"zero-width space and bell", QString::fromUtf8("x\u200By\a"), QStringLiteral("xy")},
        {"accent and emoji stay", QString::fromUtf8("\u00E9\U0001F600"), QString::fromUtf8("\u00E9\U0001F600")},
        {"nothing but a return", QStringLiteral("\r"), QString()},
    };
    for (Case const& c : cases) {
        LumoMetadataTextField field;
        // The spy is attached before the text goes in, so a signal carrying the uncleaned text
        // would be recorded even if the field corrected itself right afterwards. For the lone
        // return the loop may find no signal at all, as the text stays empty.
        QSignalSpy changes(&field, &QLineEdit::textChanged);
        field.insert(c.inserted);
        EXPECT_EQ(field.text(), c.value) << c.what;
        // No observer of the field ever sees the characters.
        for (QList<QVariant> const& change : changes)
            EXPECT_EQ(change.at(0).toString(), c.value) << c.what;
    }
    // Inserts in the middle of a text. After "ab" and a step to the left the cursor is at 1; of
    // "\t-" only the dash goes in, so it ends at 2. Cleaning up afterwards by setting the whole
    // text would put the cursor at the end, at 3.
    LumoMetadataTextField typed;
    typed.show();
    typed.setFocus();
    QSignalSpy changes(&typed, &QLineEdit::textChanged);
    QTest::keyClicks(&typed, QStringLiteral("ab"));
    QTest::keyClick(&typed, Qt::Key_Left);
    typed.insert(QStringLiteral("\t-"));
    EXPECT_EQ(typed.text(), QStringLiteral("a-b"));
    EXPECT_EQ(typed.cursorPosition(), 2) << "the cursor after what was inserted";
    // One change for a, one for b and one for the insertion: dropping the tab causes no extra
    // signal.
    EXPECT_EQ(changes.count(), 3);
}

TEST(MetadataPaneWidgets, TheListsMoveByArrowsPassTransportKeysAndCheckTheirRows)
{
    QTemporaryDir folder;
    Foundation::UserDefaults defaults("metadata.lists", folder.path().toStdString());
    defaults.setObject(Foundation::Value(1), kLumoMetadataDisplayModeKey);
    // Four rows, one whole clip and three subclips, in a list that may be without a selection. The
    // focus checks further down need that.
    MetadataPaneFixtures::MetadataPaneRows subclips("WSSS");
    LumoEssenceMarkRows marks;
    marks.setContent({std::make_shared<LumoEssenceMark>(), std::make_shared<LumoEssenceMark>(),
                      std::make_shared<LumoEssenceMark>()});
    std::vector<int> handled;
    LumoMetadataController::Connections connections = metadataListConnections(defaults, subclips.controller, marks);
    // Returning true says that the key was dealt with. The table must then leave it alone and not
    // use the letter to search its rows.
    connections.keyboardHandler = [&](QKeyEvent const& key) {
        handled.push_back(key.key());
        return true;
    };
    LumoMetadataController controller(std::move(connections));
    controller.metadataContentView()->resize(320, 700);
    controller.metadataContentView()->show();
    EXPECT_TRUE(controller.collapsibleMetadataView().isSubclipListVisible());

    // Five rows' room for four rows, plus the header and the buttons.
    LumoMetadataTableContainer& list = controller.markInOutTableView();
    QTableView& table = list.tableView();
    // One row more than the four present, the same rule that LumoTableContainerSize follows. The
    // comparisons are lower bounds, because the pane adds its buttons to the table's height.
    double const rows = 5 * table.verticalHeader()->defaultSectionSize();
    EXPECT_GE(list.minimumHeight(), rows + list.headerHeight());
    EXPECT_GE(controller.collapsibleMetadataView().pane(LumoMetadataPanes::Pane::SubclipList)->collapsibleObject().minimumHeight(),
              list.minimumHeight());

    auto* const checkSubclips = controller.metadataContentView()->findChild<QPushButton*>("checkSubclips");
    ASSERT_NE(checkSubclips, nullptr);
    QTest::mouseClick(checkSubclips, Qt::LeftButton);
    EXPECT_EQ(subclips.checked(), ".xxx");
    auto* const summary = static_cast<QLabel*>(
        controller.collapsibleMetadataView().pane(LumoMetadataPanes::Pane::SubclipList)->collapsedView());
    // Importable is not the same as checked: the whole clip was just unchecked by the button and
    // still counts, so four free rows give 4 with three marks set.
    EXPECT_EQ(summary->text(), QStringLiteral("Importable: 4"));
    subclips.controller.addObject(MetadataPaneFixtures::metadataPaneRow('s', subclips.clips[0]));
    EXPECT_EQ(summary->text(), QStringLiteral("Importable: 4")) << "an inhibited row is not importable";
    subclips.controller.addObject(MetadataPaneFixtures::metadataPaneRow('S', subclips.clips[0]));
    EXPECT_EQ(summary->text(), QStringLiteral("Importable: 5"));
    // Drops the two rows added for the summary, so the row numbers used from here on refer to the
    // original four.
    subclips.controller.setContent(std::vector<std::shared_ptr<LumoSubclip>>(subclips.controller.content().begin(),
                                                                             subclips.controller.content().begin() + 4));

    // Focus by a click selects nothing; by the keyboard, the first row.
    QFocusEvent byClick(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&table, &byClick);
    EXPECT_TRUE(subclips.controller.selectionIndexes().empty());
    QFocusEvent byTab(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&table, &byTab);
    EXPECT_EQ(subclips.controller.selectionIndexes(), std::vector<std::size_t>{0});

    // These letters have to reach the handler in the order typed, while Up and Down further on
    // must not: they move the selection and leave the count at five.
    for (Qt::Key const key : {Qt::Key_J, Qt::Key_K, Qt::Key_L, Qt::Key_I, Qt::Key_O})
        QTest::keyClick(&table, key);
    EXPECT_EQ(handled, (std::vector<int>{Qt::Key_J, Qt::Key_K, Qt::Key_L, Qt::Key_I, Qt::Key_O}));
    EXPECT_EQ(subclips.controller.selectionIndexes(), std::vector<std::size_t>{0}) << "transport keys leave the rows";
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(subclips.controller.selectionIndexes(), std::vector<std::size_t>{1});
    QTest::keyClick(&table, Qt::Key_Up);
    EXPECT_EQ(subclips.controller.selectionIndexes(), std::vector<std::size_t>{0});
    EXPECT_EQ(handled.size(), 5u) << "arrows are the table's own";

    // Clicking the selected row again tells the table's delegate again.
    int notices = 0;
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoTableViewSelectionDidChangeNotification, &table, [&](auto const&) { ++notices; });
    // Column 1 holds the name. A click in column 0 would land on the check box and could change
    // the row's mark.
    QPoint const row0 = table.visualRect(table.model()->index(0, 1)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row0);
    // The selection does not change on this click, so an ordinary selection signal would say
    // nothing. The extra notice lets the user go back to the start of a subclip that is already
    // selected.
    EXPECT_EQ(notices, 1);
    QPoint const row2 = table.visualRect(table.model()->index(2, 1)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(subclips.controller.selectionIndexes(), std::vector<std::size_t>{2});
    EXPECT_EQ(notices, 1) << "a new selection is the table's own notice";

    // Below the last essence mark a click keeps the selection.
    QTableView& markTable = controller.essenceMarksTableView().tableView();
    // The middle mark is selected so that a cleared selection, a jump to the first row and a jump
    // to the last would all be noticed.
    marks.setSelectionIndexes({1});
    QRect const last = markTable.visualRect(markTable.model()->index(2, 0));
    // The click below needs empty room under the last row. Without it the click would miss the
    // viewport and prove nothing, so the test stops here.
    ASSERT_LT(last.bottom() + 5, markTable.viewport()->height());
    QTest::mouseClick(markTable.viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 5));
    EXPECT_EQ(marks.selectionIndexes(), std::vector<std::size_t>{1});
    // A click on a real row still selects, so the click before it was not simply lost.
    QTest::mouseClick(markTable.viewport(), Qt::LeftButton, {}, markTable.visualRect(markTable.model()->index(0, 0)).center());
    EXPECT_EQ(marks.selectionIndexes(), std::vector<std::size_t>{0});
}

// A list's selection is scrolled into view only while the list is shown,
// expanded and has the keyboard focus: a selection made elsewhere (the
// preview stepping through the subclips) leaves the column where the user
// put it.
// A clip shown before its metadata is read (the clip chosen when the
// program starts) gets its lists once the metadata comes: its whole-clip
// entry and its marks, as choosing it again would show them.
TEST(MetadataPaneWidgets, TheListsFollowTheShownClipsMetadataWhenItComes)
{
    playerTestCatalogue();
    TemporaryFolder const media;
    FakeClipFolder folder(media.path());
    QTemporaryDir settings;
    Foundation::UserDefaults defaults("metadata.follow", settings.path().toStdString());
    defaults.setObject(Foundation::Value(1), kLumoMetadataDisplayModeKey);
    LumoMetadataController::FilesController files;
    LumoSubclipRows points;
    LumoEssenceMarkRows marks;
    LumoMetadataController::Connections connections = metadataListConnections(defaults, points, marks);
    connections.filesController = &files;
    // Lets the controller fill both lists from the selected clip. The lists start empty here, and
    // the test puts no row in them itself.
    connections.listsFollowTheSelectedClip = true;
    LumoMetadataController controller(std::move(connections));
    // The clip is in the files, selected and shown before its metadata exists, as at the program's
    // start. The two checks that follow make sure of that state: with metadata already there the
    // test would pass without anything having to follow later.
    files.setContent({folder.clip});
    files.setSelectionIndexes({0});
    controller.showClip(folder.clip);
    ASSERT_FALSE(folder.clip->metadata().has_value());
    EXPECT_EQ(points.arrangedCount(), 0u);

    // Brings in the metadata. The selection stays as it is and showClip() is not called again, so
    // the lists can only fill because the controller listens to the clip. The follow-up is queued
    // on the run loop, which the test has to run by hand.
    folder.merge();
    Foundation::RunLoop::main().runPending();
    ASSERT_EQ(points.arrangedCount(), 1u);
    EXPECT_TRUE(points.arrangedObjects().front()->wholeClipAsBool());
    // Compared with what the clip itself lists for display, so that the whole-clip entry is
    // counted along with the marks.
    EXPECT_EQ(marks.arrangedCount(), folder.clip->displayEssenceMarksWithParentClip().size());
    EXPECT_GE(marks.arrangedCount(), 3u) << "the clip and its two marks";
    points.setContent({});
    marks.setContent({});
}

// A list's names take the room its check boxes and timecodes leave: a
// mark's or a subclip's name is not cut to a few letters beside a wide,
// half-empty timecode.
TEST(MetadataPaneWidgets, AListsNamesTakeTheRoomTheOtherColumnsLeave)
{
    QTemporaryDir folder;
    Foundation::UserDefaults defaults("metadata.columns", folder.path().toStdString());
    defaults.setObject(Foundation::Value(1), kLumoMetadataDisplayModeKey);
    MetadataPaneFixtures::MetadataPaneRows subclips("WSS");
    LumoEssenceMarkRows marks;
    marks.setContent({std::make_shared<LumoEssenceMark>()});
    LumoMetadataController::Connections connections = metadataListConnections(defaults, subclips.controller, marks);
    LumoMetadataController controller(std::move(connections));
    controller.metadataContentView()->resize(400, 700);
    controller.metadataContentView()->show();
    // Lets the pending layout finish; before that the columns may still have the widths from
    // before the resize.
    QApplication::processEvents();

    QTableView& markTable = controller.essenceMarksTableView().tableView();
    EXPECT_GT(markTable.columnWidth(0), markTable.columnWidth(1)) << "the mark's name, then its in";
    // The two columns fill the viewport exactly: the name takes what the in-point leaves, with
    // neither a gap at the right nor a need to scroll sideways.
    EXPECT_EQ(markTable.columnWidth(0) + markTable.columnWidth(1), markTable.viewport()->width());
    QTableView& subclipTable = controller.markInOutTableView().tableView();
    // Column 0 needs room for a check box only, and what it does not use goes to the name in
    // column 1, which must be wider than each of the columns 2 and 3.
    EXPECT_LT(subclipTable.columnWidth(0), 40) << "the check box";
    for (int column : {2, 3})
        EXPECT_GT(subclipTable.columnWidth(1), subclipTable.columnWidth(column)) << "the name beside column " << column;
}

TEST(MetadataPaneWidgets, AListScrollsItsSelectionIntoViewOnlyWhileShownExpandedAndFocused)
{
    QTemporaryDir folder;
    Foundation::UserDefaults defaults("metadata.scrolling", folder.path().toStdString());
    defaults.setObject(Foundation::Value(1), kLumoMetadataDisplayModeKey);
    // Thirty subclip rows, and twenty marks below, in a window only 260 high: rows 25 and 18 are
    // then out of sight at scroll position 0 and have to be scrolled to.
    MetadataPaneFixtures::MetadataPaneRows subclips("W" + std::string(29, 'S'));
    LumoEssenceMarkRows marks;
    std::vector<std::shared_ptr<LumoEssenceMark>> made;
    for (int i = 0; i < 20; ++i)
        made.push_back(std::make_shared<LumoEssenceMark>());
    marks.setContent(made);
    // Each case begins by clearing the selection, which a controller that avoids an empty one
    // would undo. The subclip rows already have this turned off by their fixture.
    marks.setAvoidsEmptySelection(false);
    LumoMetadataController::Connections connections = metadataListConnections(defaults, subclips.controller, marks);
    LumoMetadataController controller(std::move(connections));
    QWidget* const content = controller.metadataContentView();
    content->resize(320, 260);
    content->show();
    // A widget only has the keyboard focus while its window is the active one, so without this the
    // wait for the focus would run out.
    QApplication::setActiveWindow(content);
    auto* const scroll = content->findChild<QScrollArea*>("scroll");
    ASSERT_NE(scroll, nullptr);
    // Some text field of the panes, used to hold the focus in the cases where the list must not
    // have it.
    QWidget* const title = content->findChild<LumoMetadataTextField*>();
    ASSERT_NE(title, nullptr);

    using Pane = LumoMetadataPanes::Pane;
    struct Case {
        char const* name;
        Pane pane;
        bool focused;
        bool collapsed;
        std::size_t row;
        bool scrolls;
    };
    // The first two cases differ only in the focus, so a difference in scrolling can have no other
    // cause. In the third the list is collapsed as well, and there is no row on the screen to
    // scroll to.
    Case const cases[] = {
        {"a subclip far down, the list focused", Pane::SubclipList, true, false, 25, true},
        {"the focus in a field", Pane::SubclipList, false, false, 25, false},
        {"the list collapsed", Pane::SubclipList, false, true, 25, false},
        {"an essence mark far down, its list focused", Pane::EssenceMarkList, true, false, 18, true},
        {"the mark list without the focus", Pane::EssenceMarkList, false, false, 18, false},
    };
    for (Case const& c : cases) {
        bool const list = c.pane == Pane::SubclipList;
        LumoMetadataTableContainer& container = list ? controller.markInOutTableView() : controller.essenceMarksTableView();
        AppKit::ArrayControllerBase& rows = container.arrayController();
        LumoCollapsibleObject& pane = controller.collapsibleMetadataView().pane(c.pane)->collapsibleObject();
        controller.collapsibleMetadataView().setPaneCollapsed(pane, c.collapsed);
        // Two cases may pick the same row, as the first ones both do with 25. Cleared first, the
        // selection below is a real change each time. The scroll bar is reset after that, so a
        // value above 0 comes from this case.
        rows.setSelectionIndexes({});
        scroll->verticalScrollBar()->setValue(0);
        QWidget* const focus = c.focused ? static_cast<QWidget*>(&container.tableView()) : title;
        // The mouse reason matters: focus that comes by the keyboard makes a list without a
        // selection choose its first row, which would disturb the case.
        focus->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(runEventsUntil([&] { return focus->hasFocus(); }, 20000)) << c.name;
        // Set through the array controller and not by a click, as the preview does when it steps
        // through the subclips.
        rows.setSelectionIndexes({c.row});
        QTableView& table = container.tableView();
        // The row's rectangle is relative to the table's viewport, so its centre is mapped to the
        // scroll area's. A moved scroll bar alone is not enough: the selected row itself has to be
        // in sight.
        QRect const shown = table.visualRect(table.model()->index(static_cast<int>(c.row), 0));
        QPoint const inViewport = table.viewport()->mapTo(scroll->viewport(), shown.center());
        EXPECT_EQ(scroll->verticalScrollBar()->value() > 0, c.scrolls) << c.name;
        if (c.scrolls) {
            EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << c.name;
        }
        // Opens the pane again, so a collapsed case leaves nothing behind for the one after it.
        controller.collapsibleMetadataView().setPaneCollapsed(pane, false);
    }
}

namespace {

// Display metadata that refuses a title of "bad".
struct MetadataFormSubject : LumoDisplayMetadata {
    // Returned by reference, hence the static: a local vector would be gone when the caller reads
    // it.
    std::vector<std::string> const& searchableMetadataKeys() const override
    {
        static std::vector<std::string> const none;
        return none;
    }
    // The value is optional twice over: the pointer may be null and so may what it points to, and
    // both are tested before the comparison. Only "bad" under clipTitle is refused, with code 3
    // for the test to find again; all else goes to the base class.
    bool validateValue(OptionalValue* value, std::string const& key, Foundation::Error* error) override
    {
        if (key == "clipTitle" && value && *value && **value == Foundation::Value("bad")) {
            error->domain = kLumoMetadataValidationErrorDomain;
            error->code = 3;
            return false;
        }
        return LumoDisplayMetadata::validateValue(value, key, error);
    }
};

} // namespace

TEST(MetadataPaneWidgets, FormFieldsBindBothWaysThroughValidation)
{
    // Covers three kinds of value, text, number and date, each of which the form has to turn into
    // text. The title is the row whose field is edited below.
    static constexpr LumoMetadataFieldRow rows[] = {
        {"Title:", "clipTitle", nullptr, true},
        {"Channels:", "clipAudioChannelCount", nullptr, false},
        {"Modified:", "clipModificationDate", nullptr, false},
    };
    MetadataFormSubject subject;
    QDateTime const modified(QDate(2026, 3, 4), QTime(5, 6, 7));
    subject.setDisplayMetadata({{"clipTitle", Foundation::Value("Take 1")},
                                {"clipAudioChannelCount", Foundation::Value(4)},
                                {"clipModificationDate", Foundation::Value(Foundation::Date(std::chrono::milliseconds(
                                                             modified.toMSecsSinceEpoch())))}},
                               std::nullopt, false);
    LumoMetadataForm form(rows);
    std::vector<long> errors;
    form.validationFailed = [&](Foundation::Error const& error) { errors.push_back(error.code); };
    form.setObject(&subject);
    EXPECT_EQ(form.textOfRow(0), QStringLiteral("Take 1"));
    EXPECT_EQ(form.textOfRow(1), QStringLiteral("4"));
    // The wording of a long date depends on the locale, so only the year and "06:07", the minutes
    // and seconds, are looked for. The hour is left out since it may be written in several ways.
    EXPECT_TRUE(form.textOfRow(2).contains(QStringLiteral("2026")) && form.textOfRow(2).contains(QStringLiteral("06:07")))
        << form.textOfRow(2).toStdString() << ": the long date and the time with seconds";
    EXPECT_EQ(form.firstRowText(), QStringLiteral("Take 1"));

    // An edit with a tab is stored without it, and the notice goes out.
    int notices = 0;
    // An observer may be told before a change as well as after it; only the notice after it is
    // counted, so one edit makes one.
    std::uint64_t const token = subject.addObserver("clipTitle", [&](auto const& change) { notices += !change.prior; });
    LumoMetadataTextField& title = *form.fieldOfRow(0);
    // Selecting everything first makes the insertion replace the old title. The value is handed
    // over on editingFinished, which the test emits itself in place of the Return key or a change
    // of focus.
    title.selectAll();
    title.insert(QStringLiteral("Sea\tside"));
    emit title.editingFinished();
    EXPECT_EQ(subject.valueForKey("clipTitle"), Foundation::Value("Seaside"));
    EXPECT_EQ(notices, 1);

    // A rejected value leaves the metadata and shows the error.
    title.selectAll();
    title.insert(QStringLiteral("bad"));
    emit title.editingFinished();
    EXPECT_EQ(subject.valueForKey("clipTitle"), Foundation::Value("Seaside"));
    // The field goes back to the stored title, so the form does not show a text that the metadata
    // refused.
    EXPECT_EQ(title.text(), QStringLiteral("Seaside"));
    EXPECT_EQ(errors, std::vector<long>{3});

    // A change made elsewhere reaches the field.
    subject.setValue(Foundation::Value("Harbour"), "clipTitle");
    // Announces the new value to those bound to the key, the form's field among them. The field
    // has to show it without setObject() being called again.
    subject.bindingChangedForKey("clipTitle");
    EXPECT_EQ(title.text(), QStringLiteral("Harbour"));
    // The observer refers to the local counter, so it is removed before the test ends. The form
    // then lets go of the subject and shows empty rows.
    subject.removeObserver(token);
    form.setObject(nullptr);
    EXPECT_EQ(form.textOfRow(0), QString());
}

// A value of one line wider than its row shows its start and an ellipsis,
// the whole on hover. A value of several lines (the files not read, each
// with its reason) shows every character of every line, no line wider than
// the row, a name too long for it broken where it must be, and the form
// takes the height its rows need, growing and shrinking with the value.
TEST(MetadataPaneWidgets, AFormShowsEveryLineOfAListAndTheStartOfAValueTooWide)
{
    static constexpr LumoMetadataFieldRow rows[] = {
        {"Size:", "clipTitle", nullptr, false},
        {"Not read:", "clipDescription", nullptr, false},
        {"Locked:", "clipCreator", nullptr, false},
    };
    // Far too wide for a form of 260 points, but a single line: such a value is cut short and not
    // wrapped.
    QString const size = QStringLiteral("251.97 GB, 62.23 GB available on the disk that holds the folder");
    // Four lines, each there for a reason: a short one, one that wraps between words, one with
    // markup that must be shown as written, and one whose file name has no space and has to be
    // broken inside.
    QString const list = QStringLiteral(
        "3 files are not clips this program reads\n"
        "ffmpeg dv.mxf: not a house-profile MXF file: its operational pattern is not the one the camcorders write\n"
        "<b>readme</b>.txt: not an MXF file\n"
        "Sub folder/AVeryLongFileNameWithoutAnySpaceThatNoRowOfThePaneCanHold.MXF: it is a named pipe");
    MetadataFormSubject subject;
    // Replaces all the metadata each time, so the two unchanged rows are given again. Once the
    // form exists it has to be followed by refresh().
    auto const describe = [&](QString const& description) {
        subject.setDisplayMetadata({{"clipTitle", Foundation::Value(size.toStdString())},
                                    {"clipDescription", Foundation::Value(description.toStdString())},
                                    {"clipCreator", Foundation::Value("No")}},
                                   std::nullopt, false);
    };
    describe(QStringLiteral("none"));
    // Inside the pane's column, which places it, as the browser's is.
    QWidget column;
    column.resize(400, 800);
    // The column is the parent and deletes the form, hence the reference to an object made with
    // new.
    auto& form = *new LumoMetadataForm(rows, &column);
    form.setObject(&subject);
    form.resize(260, form.height());
    column.show();
    auto* const wide = form.findChild<QLabel*>(QStringLiteral("clipTitle"));
    auto* const shown = form.findChild<QLabel*>(QStringLiteral("clipDescription"));
    auto* const below = form.findChild<QLabel*>(QStringLiteral("clipCreator"));
    ASSERT_TRUE(wide != nullptr && shown != nullptr && below != nullptr);
    // The layout is settled when the form has the height it asks for and the list's label ends
    // above the row beneath. The second part catches a form that has grown while its rows still
    // overlap.
    auto const settled = [&] {
        return form.height() == form.sizeHint().height() && shown->geometry().bottom() < below->geometry().top();
    };
    EXPECT_TRUE(runEventsUntil(settled, 2000)) << form.height() << " " << form.sizeHint().height();
    // The height with each row on one line, which the end of the test expects to get back.
    int const oneLineHigh = form.height();
    describe(list);
    form.refresh();
    EXPECT_TRUE(runEventsUntil([&] { return settled() && form.height() > oneLineHigh; }, 2000))
        << form.height() << " " << form.sizeHint().height();

    EXPECT_TRUE(wide->text().endsWith(QChar(0x2026))) << wide->text().toStdString();
    // The cut exists on the label only: the tooltip and textOfRow() both give the whole value, so
    // reading a row does not return the ellipsis.
    EXPECT_EQ(wide->toolTip(), size);
    EXPECT_EQ(form.textOfRow(0), size);

    QString const drawn = shown->text();
    // A line break may stand in place of a space or be put inside a name. Compared without spaces
    // and breaks, the two texts are equal only if no character was lost, added or moved.
    auto const characters = [](QString text) { return text.remove(QLatin1Char(' ')).remove(QLatin1Char('\n')); };
    EXPECT_EQ(characters(drawn), characters(list)) << drawn.toStdString();
    QStringList const lines = drawn.split(QLatin1Char('\n'));
    // The value has four lines of its own, so more than six means that the long ones were really
    // broken.
    EXPECT_GT(lines.size(), 6) << drawn.toStdString();
    for (QString const& line : lines)
        EXPECT_LE(shown->fontMetrics().horizontalAdvance(line), shown->contentsRect().width()) << line.toStdString();
    // Left to guess the format, the label could take <b>readme</b> for markup and drop the tags,
    // and the file's name would be shown wrong. Nothing is cut in this row, so it needs no
    // tooltip.
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown->toolTip().isEmpty());
    // The label must have room for all its lines, and end inside the form; otherwise the last
    // reasons would be there in the text but not on the screen.
    EXPECT_GE(shown->height(), int(lines.size()) * shown->fontMetrics().lineSpacing());
    EXPECT_LE(shown->geometry().bottom(), form.height());
    EXPECT_EQ(form.textOfRow(1), list);

    // Narrower, the lines break again; a value of one line, the form is
    // as high as before.
    int const high = form.height();
    // With 60 points less width the same text needs more lines, so the form has to grow although
    // its value did not change. The short value then brings the first height back even at this
    // width, each row fitting on one line again.
    form.resize(200, form.height());
    EXPECT_TRUE(runEventsUntil([&] { return settled() && form.height() > high; }, 2000)) << form.height();
    describe(QStringLiteral("none"));
    form.refresh();
    EXPECT_TRUE(runEventsUntil([&] { return settled() && form.height() == oneLineHigh; }, 2000))
        << form.height() << " " << oneLineHigh;
}

// A row that says nothing without a value (a source's files not read) is
// left out, label and all, until it has one.
TEST(MetadataPaneWidgets, ARowHiddenWhenEmptyComesWithItsValue)
{
    // The fifth value marks the second row as one to hide while it is empty. The first row leaves
    // it out and stays visible.
    static constexpr LumoMetadataFieldRow rows[] = {
        {"Size:", "clipTitle", nullptr, false},
        {"Not read:", "clipDescription", nullptr, false, true},
    };
    MetadataFormSubject subject;
    auto const describe = [&](std::string const& description) {
        subject.setDisplayMetadata({{"clipTitle", Foundation::Value("3.88 MB")},
                                    {"clipDescription", Foundation::Value(description)}},
                                   std::nullopt, false);
    };
    // An empty text, not an absent one: the key is there, and the row has to be hidden all the
    // same.
    describe("");
    QWidget column;
    column.resize(400, 400);
    auto& form = *new LumoMetadataForm(rows, &column);
    form.setObject(&subject);
    column.show();
    auto* const shown = form.findChild<QLabel*>(QStringLiteral("clipDescription"));
    ASSERT_NE(shown, nullptr);
    // Looks for a label by its text among those the column would show. isVisibleTo() asks about
    // hiding below the column only, so the answer does not depend on the window being on the
    // screen yet.
    auto const labelled = [&](QString const& text) {
        for (QLabel const* label : form.findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(&column))
                return true;
        return false;
    };
    // Waits for the layout before the height is taken, since that height is the measure for the
    // growth checked later.
    EXPECT_TRUE(runEventsUntil([&] { return form.height() == form.sizeHint().height(); }, 2000));
    EXPECT_FALSE(shown->isVisibleTo(&column));
    EXPECT_FALSE(labelled(QStringLiteral("Not read:")));
    EXPECT_TRUE(labelled(QStringLiteral("Size:")));
    int const without = form.height();

    describe("1 file is not a clip this program reads");
    form.refresh();
    // The row has to take its space when it comes, not just become visible: the form must end up
    // higher than without it and match its own size hint.
    EXPECT_TRUE(runEventsUntil([&] { return form.height() == form.sizeHint().height() && form.height() > without; },
                               2000))
        << form.height();
    EXPECT_TRUE(shown->isVisibleTo(&column));
    EXPECT_TRUE(labelled(QStringLiteral("Not read:")));
    EXPECT_EQ(form.textOfRow(1), QStringLiteral("1 file is not a clip this program reads"));
}

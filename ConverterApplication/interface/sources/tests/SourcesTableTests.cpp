// The sources table: its cell geometry and saved selection without a
// display, then the table itself offscreen: the separator line and row
// heights, the badge and the texts as drawn, type-to-select and the keys it
// passes on, the right click's selection, and the header that only shows.
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/sources/LumoSavedSourceSelection.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/interface/sources/LumoSourceCellGeometry.h"
#include "ConverterApplication/interface/sources/LumoSourcesTableView.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "Foundation/PropertyList.h"
#include "Foundation/RunLoop.h"
#include "Pald/TestSupport/TemporaryFolder.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <map>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

TEST(SourceCellGeometry, RowsRectanglesAndBadgeFollowTheFrame)
{
    struct HeightCase {
        int row;
        int separator;
        bool set;
        double height;
    };
    // Only the row directly above the separator gets 2 more: row 1 under separator 2 is 42 high. A
    // separator at 0 has no row above it, -1 means none, and with the flag off the separator is
    // not counted at all.
    HeightCase const heights[] = {
        {1, 2, true, 42}, {0, 2, true, 40}, {2, 2, true, 40}, {1, 2, false, 40}, {0, -1, true, 40}, {0, 0, true, 40},
    };
    for (HeightCase const& c : heights)
        EXPECT_EQ(LumoSourceCellGeometry::heightOfRow(c.row, c.separator, c.set), c.height)
            << c.row << " under " << c.separator;

    // The frame starts at y 40, as the second row's does, so a rectangle computed without the
    // frame's origin would fail here.
    QRectF const frame(0, 40, 200, 40);
    struct RectCase {
        char const* what;
        QRectF rect;
        QRectF expected;
    };
    // The badge keeps its right edge at 198, 2 short of the frame's 200: 182 + 16 for one digit,
    // 162 + 36 for four. The drawn name ends at 179, 3 before the small badge, or at 195 when
    // there is none. The separator is the last line of a 42 high row: 40 + 42 - 1 = 81.
    RectCase const rects[] = {
        {"icon", LumoSourceCellGeometry::imageRect(frame), QRectF(1, 44, 32, 32)},
        {"name", LumoSourceCellGeometry::nameRect(frame), QRectF(37, 46, 163, 34)},
        {"description", LumoSourceCellGeometry::descriptionRect(frame), QRectF(37, 62, 163, 18)},
        {"spinner", LumoSourceCellGeometry::spinnerRect(frame), QRectF(184, 45, 16, 16)},
        {"badge of one digit: the least width", LumoSourceCellGeometry::badgeRect(frame, 6.5),
         QRectF(182, 45, 16, 16)},
        {"badge of four digits grows leftwards", LumoSourceCellGeometry::badgeRect(frame, 27.3),
         QRectF(162, 45, 36, 16)},
        {"name beside a badge", LumoSourceCellGeometry::nameDrawRect(frame, 16), QRectF(37, 46, 142, 34)},
        {"name without a badge", LumoSourceCellGeometry::nameDrawRect(frame, 0), QRectF(37, 46, 158, 34)},
        {"description as drawn", LumoSourceCellGeometry::descriptionDrawRect(frame), QRectF(37, 62, 158, 18)},
        {"separator line", LumoSourceCellGeometry::separatorLineRect(QRectF(0, 40, 200, 42)), QRectF(2, 81, 196, 1)},
    };
    for (RectCase const& c : rects)
        EXPECT_EQ(c.rect, c.expected) << c.what;

    EXPECT_EQ(LumoSourceCellGeometry::nameText("Harbour", true), "Harbour *");
    EXPECT_EQ(LumoSourceCellGeometry::nameText("Harbour", false), "Harbour");
    EXPECT_EQ(LumoSourceCellGeometry::badgeText(1234), "1234");
}

namespace {

// The restore function is a template over the source and clip pointers, so plain structs with just
// an identifier accessor are enough to test it without a real source or clip.
struct SavedClip {
    std::int64_t id;
    std::int64_t persistentMediaID() const { return id; }
};
struct SavedSource {
    std::int64_t id;
    std::vector<std::shared_ptr<SavedClip>> files;
    std::int64_t persistentSourceID() const { return id; }
};

} // namespace

TEST(SavedSourceSelection, StoredFormEveryEntryCarriesTheClipsAndUnsavedSourcesAreLeftOut)
{
    TemporaryFolder folder;
    Foundation::UserDefaults defaults("com.vorn.quel.skiffa.sources", folder.path());
    // A source identifier of 0 means not saved in the catalogue, so the three sources give two
    // entries. The clips are not split up by source: both entries carry all of 101, 102 and 103.
    LumoSavedSourceSelection::save(defaults, {11, 0, 12}, {101, 102, 103});
    // Read from the file and not through the defaults object, so the test sees what reached the
    // disk; the save has to have written it by the time it returns.
    std::optional<Value> const read = Foundation::PropertyList::fromFile(defaults.path());
    ASSERT_TRUE(read.has_value());
    Array const fileIDs{Value(101), Value(102), Value(103)};
    Value const expected(Array{Value(Dictionary{{"DiscID", Value(11)}, {"FileIDs", Value(fileIDs)}}),
                               Value(Dictionary{{"DiscID", Value(12)}, {"FileIDs", Value(fileIDs)}})});
    EXPECT_EQ(Foundation::valueForKey(read->as<Dictionary>(), kLumoSelectedSourcesKey), expected);

    // With no source selected an empty array is stored over the earlier entries, so an old
    // selection does not come back; the clip 101 has no entry to go into and is dropped.
    LumoSavedSourceSelection::save(defaults, {}, {101});
    EXPECT_EQ(defaults.objectForKey(kLumoSelectedSourcesKey), Value(Array{}));
}

TEST(SavedSourceSelection, EntriesOfAHandEditedValueSkipWhatHasTheWrongShape)
{
    struct Case {
        char const* what;
        Value stored;
        std::vector<LumoSavedSourceEntry> entries;
    };
    // A bad entry is skipped alone and the good ones after it still count. Nothing is converted:
    // the text "4" and the real 2.5 are no DiscID. A bad FileIDs costs only the clips, so source 8
    // stays with an empty list, while source 6 keeps 1 and 3 out of its four values.
    Case const cases[] = {
        {"nothing stored", Value(), {}},
        {"not an array", Value("SelectedSources"), {}},
        {"a dictionary for the array", Value(Dictionary{{"DiscID", Value(3)}}), {}},
        {"entries that are no dictionary, or lack an integer DiscID",
         Value(Array{Value(7), Value(Dictionary{{"FileIDs", Value(Array{Value(1)})}}),
                     Value(Dictionary{{"DiscID", Value("4")}}), Value(Dictionary{{"DiscID", Value(2.5)}}),
                     Value(Dictionary{{"DiscID", Value(5)}, {"FileIDs", Value(Array{Value(9)})}})}),
         {{5, {9}}}},
        {"clip identifiers that are no integers, or no array",
         Value(Array{Value(Dictionary{{"DiscID", Value(6)},
                                      {"FileIDs", Value(Array{Value(1), Value("2"), Value(3), Value(Array{})})}}),
                     Value(Dictionary{{"DiscID", Value(8)}, {"FileIDs", Value("all")}})}),
         {{6, {1, 3}}, {8, {}}}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoSavedSourceSelection::entriesOf(c.stored), c.entries) << c.what;
}

TEST(SavedSourceSelection, RestoreAnswersTheSourcesAndTheirNamedClipsThatAreArranged)
{
    auto clip = [](std::int64_t id) { return std::make_shared<SavedClip>(SavedClip{id}); };
    auto const a1 = clip(101), a2 = clip(102), b1 = clip(201), b2 = clip(202), c1 = clip(301);
    auto const a = std::make_shared<SavedSource>(SavedSource{11, {a1, a2}});
    auto const b = std::make_shared<SavedSource>(SavedSource{12, {b1, b2}});
    auto const c = std::make_shared<SavedSource>(SavedSource{13, {c1}});
    std::vector<std::shared_ptr<SavedSource>> const sources{a, b, c};
    // Restoring gets at a source's clips through this function alone, so it needs to know nothing
    // of how a source holds them.
    auto const filesOf = [](std::shared_ptr<SavedSource> const& source) { return source->files; };

    // Saved at quit: A and B with three of their clips; B's second clip is
    // not arranged now (filtered out), a source 99 is gone.
    std::vector<LumoSavedSourceEntry> const saved{{11, {101, 201, 202}}, {12, {101, 201, 202}}, {99, {101}}};
    // Source 11 owns 101 and 102 but only 101 was saved, which gives a1. Source 12 owns 201 and
    // 202, both saved, but only b1 is arranged. The entry for 99 matches no source and is passed
    // over, and c1 is arranged but its source was not saved.
    auto const restored = LumoSavedSourceSelection::restore<std::shared_ptr<SavedSource>, std::shared_ptr<SavedClip>>(
        saved, sources, {a1, a2, b1, c1}, filesOf);
    EXPECT_EQ(restored.sources, (std::vector<std::shared_ptr<SavedSource>>{a, b}));
    EXPECT_EQ(restored.clips, (std::vector<std::shared_ptr<SavedClip>>{a1, b1}));

    // Clip 301 is arranged and named, yet it belongs to source 13 and not to 99: a clip comes back
    // only through an entry whose own source is found.
    auto const none = LumoSavedSourceSelection::restore<std::shared_ptr<SavedSource>, std::shared_ptr<SavedClip>>(
        {{99, {301}}}, sources, {c1}, filesOf);
    EXPECT_TRUE(none.sources.empty());
    EXPECT_TRUE(none.clips.empty());
}

namespace {

std::shared_ptr<FakeFileSource> listedSource(std::string const& name, std::string const& description,
                                             std::int64_t id)
{
    auto source = std::make_shared<FakeFileSource>("/sources/" + name);
    source->setName(name);
    source->setSourceDescription(description);
    source->setPersistentSourceID(id);
    return source;
}

// Three sources (two online, one offline disc below them) in a shown table
// 260 points wide; badges count what the test says.
struct SourcesTableFixture {
    // Initialised before the constructor's body moves the catalogue to the test home, so it holds
    // the earlier location for the destructor to put back.
    std::optional<std::string> const catalogue = LumoDatabase::databaseLocation();
    // The order of these members matters: they are destroyed from the last to the first, so the
    // window goes first and deletes its child table while the controller and the counts, which the
    // table uses, still exist.
    LumoSourcesTableView::SourcesController sources;
    std::map<MXFSource const*, int> counts;
    QWidget window;
    LumoSourcesTableView* table = nullptr;

    explicit SourcesTableFixture(std::vector<std::string> const& names = {"First Disc", "Second Disc", "Card"})
    {
        LumoDatabase::setDatabaseLocation(testHome() + "/Database.sqlite3");
        // The tests start with nothing selected and return to that state, which the controller has
        // to allow.
        sources.setAvoidsEmptySelection(false);
        std::vector<std::shared_ptr<MXFSource>> made;
        std::int64_t id = 0;
        // Identifiers count up from 1 in row order, so row 0 is source 1 and row 2 is source 3;
        // the saved selection test relies on this, and none is the 0 that counts as unsaved.
        for (std::string const& name : names)
            made.push_back(listedSource(name, "Description of " + name, ++id));
        sources.setContent(made);
        sources.setSelectedObjects({});
        window.resize(260, 400);
        table = new LumoSourcesTableView(sources, &window);
        table->setGeometry(0, 0, 260, 400);
        // The counts are looked up by the source's address each time, so a test changes a badge by
        // changing the map; a source without an entry counts 0.
        table->setWorkItemCounter([this](MXFSource const& source) {
            auto const found = counts.find(&source);
            return found != counts.end() ? found->second : 0;
        });
        window.show();
        // An EXPECT because the fatal ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~SourcesTableFixture()
    {
        if (catalogue)
            LumoDatabase::setDatabaseLocation(*catalogue);
    }
    MXFSource const* source(std::size_t row) const { return sources.arrangedObjects()[row].get(); }
    // Renders the viewport at the time of the call. The tests use table coordinates as pixel
    // positions, which holds at a device pixel ratio of 1.
    QImage grab() const { return table->viewport()->grab().toImage(); }
    QRect rowRect(int row) const
    {
        // The cell's rectangle gives the top and the height, then it is stretched over the whole
        // viewport. The left edge has to be set before the width, since moving it afterwards would
        // change the width again.
        QRect rect = table->visualRect(table->model()->index(row, 0));
        rect.setLeft(0);
        rect.setWidth(table->viewport()->width());
        return rect;
    }
    std::vector<std::size_t> selected() const { return sources.selectionIndexes(); }
    QPoint rowCentre(int row) const { return rowRect(row).center(); }
};

// The leftmost and rightmost x in the line of the image with the colour.
std::pair<int, int> sourcesSpanOfColour(QImage const& image, int y, QColor const& colour, int from, int to)
{
    // Both stay -1 when no pixel matches, which callers read as "not drawn". The colour must match
    // exactly, so blended edge pixels do not count, and gaps between the first and last match go
    // unnoticed.
    int left = -1, right = -1;
    for (int x = from; x < to; ++x)
        if (image.pixelColor(x, y) == colour) {
            if (left < 0)
                left = x;
            right = x;
        }
    return {left, right};
}

} // namespace

TEST(SourcesTableView, SeparatorLineAndTheTallerRowAboveItComeAndGo)
{
    SourcesTableFixture f;
    EXPECT_EQ(f.rowRect(1).height(), 40);
    f.table->setRowSeparator(2);
    ASSERT_TRUE(runEventsUntil([&] { return f.rowRect(1).height() == 42; }));
    EXPECT_EQ(f.rowRect(0).height(), 40);
    EXPECT_EQ(f.rowRect(2).height(), 40);
    QImage image = f.grab();
    // QRect's bottom is the last line inside the row, top + height - 1: a 42 high row starting at
    // 40 gives 81. The value is kept to look at the same line again once the separator is gone.
    int const line = f.rowRect(1).bottom();
    QColor const grey(Qt::lightGray);
    // The line is inset by 2 on both sides, so its last pixel is at width - 3: in a row 200 wide
    // it covers 2 to 197.
    EXPECT_EQ(sourcesSpanOfColour(image, line, grey, 0, image.width()), std::make_pair(2, image.width() - 3));
    EXPECT_EQ(sourcesSpanOfColour(image, f.rowRect(0).bottom(), grey, 0, image.width()).first, -1);

    // No offline discs shown: neither the line nor the extra height.
    f.table->setRowSeparator(-1);
    ASSERT_TRUE(runEventsUntil([&] { return f.rowRect(1).height() == 40; }));
    image = f.grab();
    // The row has shrunk by 2, so its old last line now lies in the row below; both places are
    // checked, for a line left behind and for one drawn at the new edge.
    for (int y : {line, f.rowRect(1).bottom()})
        EXPECT_EQ(sourcesSpanOfColour(image, y, grey, 0, image.width()).first, -1) << y;
}

TEST(SourcesTableView, BadgeGrowsWithItsDigitsNameMarksUnsavedEditsAndInactiveSelectionDrawsDark)
{
    SourcesTableFixture f;
    QColor const badgeColour = f.table->palette().color(QPalette::Active, QPalette::Highlight);
    auto const badgeSpan = [&](int row) {
        QImage const image = f.grab();
        // The badge starts 5 below the row's top, so 8 down is its fourth line. The scan begins at
        // the middle of the row to keep the icon and the start of the name out of it.
        QRect const rect = f.rowRect(row);
        // Along the badge's top half, above the count's glyphs.
        return sourcesSpanOfColour(image, rect.top() + 8, badgeColour, rect.width() / 2, rect.width());
    };
    EXPECT_EQ(badgeSpan(0).first, -1) << "no work, no badge";
    f.counts[f.source(0)] = 3;
    f.counts[f.source(1)] = 1234;
    // Changing the map tells the table nothing, so it is asked to redraw; null stands for all
    // rows.
    f.table->invalidateCellForSource(nullptr);
    ASSERT_TRUE(runEventsUntil([&] { return badgeSpan(0).first >= 0; }));
    auto const three = badgeSpan(0);
    auto const many = badgeSpan(1);
    EXPECT_GE(three.second - three.first + 1, 12) << "16 wide less the white stroke";
    // The badge ends 2 short of the row's right edge, so its last pixel is at width - 3 at most;
    // the wider badge can therefore only grow to the left.
    EXPECT_LE(three.second, f.rowRect(0).width() - 3);
    EXPECT_GT(many.second - many.first, three.second - three.first + 10);
    auto const model = f.table->model();
    // Column 2 of the model holds the badge's text, which is empty and not "0" for a source
    // without work.
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), "3");
    EXPECT_EQ(model->data(model->index(2, 2)).toString(), "");

    // Unsaved edits of the source mark its name.
    auto* const second = dynamic_cast<MXFFileSource*>(f.sources.arrangedObjects()[1].get());
    EXPECT_EQ(LumoSourceCell::nameTextOf(*second), "Second Disc");
    second->displayMetadata().setHasMetadataEdits(true);
    EXPECT_EQ(LumoSourceCell::nameTextOf(*second), "Second Disc *");

    // Selected, but the table is not focused in the key window: the name's
    // glyphs are dark on the light selection, none white.
    f.counts.clear();
    f.sources.setSelectedObjects({f.sources.arrangedObjects()[2]});
    f.table->clearFocus();
    // The selection is set on the controller and reaches the view's selection model from there, so
    // the picture is taken only after it has arrived.
    ASSERT_TRUE(runEventsUntil([&] { return f.table->selectionModel()->isRowSelected(2, {}); }));
    runEventsUntil([&] { return !f.table->hasFocus(); });
    QImage const image = f.grab();
    QRectF const name = LumoSourceCellGeometry::nameDrawRect(QRectF(f.rowRect(2)), 0);
    // Each starts at the opposite extreme, so the first pixel looked at replaces both.
    int darkest = 255, lightest = 0;
    // A block of 30 by 12 pixels at the start of the name takes in some glyphs and the selection
    // behind them. A value under 100 proves dark text, and nothing reaching 245 proves that
    // neither the text nor the background is white.
    for (int y = static_cast<int>(name.top()); y < static_cast<int>(name.top()) + 12; ++y)
        for (int x = static_cast<int>(name.left()); x < static_cast<int>(name.left()) + 30; ++x) {
            int const grey = qGray(image.pixel(x, y));
            darkest = std::min(darkest, grey);
            lightest = std::max(lightest, grey);
        }
    EXPECT_LT(darkest, 100);
    EXPECT_LT(lightest, 245);
}

TEST(SourcesTableView, TypingSelectsByNameArrowsUpAndDownOnlyAndOnlyTabPassesTheFilter)
{
    // Time on this clock moves only when the test advances it, so the quarter second of
    // type-to-select does not depend on how fast the machine is.
    auto const clock = std::make_shared<Foundation::ManualRunLoopClock>();
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    auto const previous = loop.clock();
    // The main run loop is shared by the whole process, so the clock is put back below. The checks
    // in between are all EXPECT, as an ASSERT would return before that. The inner block destroys
    // the table, with its timer, while the manual clock is still set.
    loop.setClock(clock);
    {
        SourcesTableFixture f;
        f.table->setFocus();
        auto const typeAndWait = [&](char const* text) {
            QTest::keyClicks(f.table, text);
            // 300 ms is past the 250 ms delay, but advancing only makes the timer due; runPending
            // is what fires it.
            clock->advance(std::chrono::milliseconds(300));
            loop.runPending();
        };
        // The choice is made from the timer after the keys, and still
        // counts as the user's key press (the delegate waits and clears the
        // search for it as for an arrow key).
        std::vector<bool> chosenByKey;
        // The observer is also told before a change; those prior calls are skipped, so the list
        // gets one entry for each selection made.
        std::uint64_t const watching = f.sources.addObserver(AppKit::SelectionKey, [&](auto const& change) {
            if (!change.prior)
                chosenByKey.push_back(f.table->handlingKeyEvent());
        });
        typeAndWait("se");
        EXPECT_EQ(f.selected(), std::vector<std::size_t>{1});
        // Two keys give one entry: the choice waits for the end of the typing and is not made for
        // each letter.
        EXPECT_EQ(chosenByKey, std::vector<bool>{true});
        EXPECT_FALSE(f.table->handlingUIEvent()) << "only while choosing";
        f.sources.removeObserver(watching);
        // No name begins with "isc"; "First Disc" and "Second Disc" both contain it, and the upper
        // row wins.
        typeAndWait("isc");
        EXPECT_EQ(f.selected(), std::vector<std::size_t>{0}) << "the first that contains it";
        // A pause longer than the quarter second starts a new text.
        QTest::keyClicks(f.table, "s");
        clock->advance(std::chrono::milliseconds(300));
        typeAndWait("c");
        EXPECT_EQ(f.selected(), std::vector<std::size_t>{2});

        f.sources.setSelectedObjects({f.sources.arrangedObjects()[1]});
        // The arrow keys move from the view's current index, so it is put on the selected row.
        // Setting it can change the selection too, which is why the selection is set once more
        // afterwards.
        f.table->setCurrentIndex(f.table->model()->index(1, 0));
        f.sources.setSelectedObjects({f.sources.arrangedObjects()[1]});
        for (Qt::Key const key : {Qt::Key_Left, Qt::Key_Right}) {
            QTest::keyClick(f.table, key);
            EXPECT_EQ(f.selected(), std::vector<std::size_t>{1}) << key;
        }
        QTest::keyClick(f.table, Qt::Key_Down);
        EXPECT_EQ(f.selected(), std::vector<std::size_t>{2});
        QTest::keyClick(f.table, Qt::Key_Up);
        EXPECT_EQ(f.selected(), std::vector<std::size_t>{1});
    }
    loop.setClock(previous);

    struct FilterCase {
        Qt::Key key;
        bool passes;
    };
    // The filter is static and looks only at the event, so it is tested without a table.
    for (FilterCase const c : {FilterCase{Qt::Key_Tab, true}, FilterCase{Qt::Key_Space, false},
                               FilterCase{Qt::Key_J, false}, FilterCase{Qt::Key_Down, false}}) {
        QKeyEvent const press(QEvent::KeyPress, c.key, Qt::NoModifier);
        EXPECT_EQ(LumoSourcesTableView::sendEventKeyDownFilter(press), c.passes) << c.key;
    }
    // The key alone is not enough: letting go of Tab does not pass.
    QKeyEvent const release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_FALSE(LumoSourcesTableView::sendEventKeyDownFilter(release));
}

TEST(SourcesTableView, RightClickSelectsAnUnselectedRowAloneAndKeepsAMultipleSelection)
{
    SourcesTableFixture f;
    // Holds the selection as it was at each request for a menu, which shows that a right click
    // settles the selection before it asks.
    std::vector<std::vector<std::size_t>> asked;
    bool handlingWhileAsked = false;
    f.table->setContextualMenuProvider([&](std::shared_ptr<MXFSource> const&) {
        asked.push_back(f.selected());
        handlingWhileAsked = f.table->handlingUIEvent();
        // A null menu means none opens, so each click returns at once.
        return std::shared_ptr<AppKit::Menu>();
    });
    f.sources.setSelectedObjects({f.sources.arrangedObjects()[0], f.sources.arrangedObjects()[1]});
    QTest::mouseClick(f.table->viewport(), Qt::RightButton, {}, f.rowCentre(2));
    QTest::mouseClick(f.table->viewport(), Qt::RightButton, {}, f.rowCentre(2));
    f.sources.setSelectedObjects({f.sources.arrangedObjects()[0], f.sources.arrangedObjects()[1]});
    // Row 1 is part of the selection of two, so both stay selected; the clicks on row 2 before had
    // replaced the selection with that row alone.
    QTest::mouseClick(f.table->viewport(), Qt::RightButton, {}, f.rowCentre(1));
    // Below the rows: no source, no menu.
    QTest::mouseClick(f.table->viewport(), Qt::RightButton, {}, QPoint(20, 380));
    // Four clicks but three requests: the last one, at y 380, is below the three rows, which end
    // at 120.
    EXPECT_EQ(asked, (std::vector<std::vector<std::size_t>>{{2}, {2}, {0, 1}}));
    EXPECT_TRUE(handlingWhileAsked);
    EXPECT_FALSE(f.table->handlingUIEvent());
}

TEST(SourcesTableView, HeaderClicksDoNothingAndItsWheelScrollsTheTable)
{
    std::vector<std::string> names;
    // Twenty rows of 40 need 800 points in a table 400 high, so there is something to scroll.
    for (int i = 0; i < 20; ++i)
        names.push_back("Source " + std::to_string(i));
    SourcesTableFixture f(names);
    // Row 3 ends at 160 and is in view from the start, so selecting it leaves the scroll bar at 0.
    f.sources.setSelectedObjects({f.sources.arrangedObjects()[3]});
    QHeaderView* const header = f.table->horizontalHeader();
    ASSERT_TRUE(header->isVisible());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(30, header->height() / 2));
    EXPECT_EQ(f.selected(), std::vector<std::size_t>{3});
    EXPECT_FALSE(f.table->isSortingEnabled());

    QScrollBar* const bar = f.table->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    QPointF const at(30, header->height() / 2.0);
    // An angle delta of -120 is one notch of the wheel downwards. How far that scrolls depends on
    // the system's settings, so the test only asks that the bar has moved.
    QWheelEvent wheel(at, header->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(header->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
}

TEST(SourcesTableView, SavedSelectionIsTheSelectedSourcesWithTheSelectedClipsAndComesBack)
{
    SourcesTableFixture f;
    TemporaryFolder folder;
    Foundation::UserDefaults defaults("com.vorn.quel.skiffa.sourcestable", folder.path());
    f.table->setUserDefaults(&defaults);
    LumoSourcesTableView::FilesController clips;
    clips.setAvoidsEmptySelection(false);
    std::vector<std::shared_ptr<LumoMediaObject>> made;
    // These clips are added to no source, and still appear under both saved sources: saving takes
    // the selected clips of the files controller as they are. 42 is not selected and is left out.
    for (std::int64_t id : {41, 42, 43, 44}) {
        made.push_back(std::make_shared<LumoMediaObject>());
        made.back()->setPersistentMediaID(id);
    }
    clips.setContent(made);
    clips.setSelectedObjects({made[0], made[2], made[3]});
    f.table->setFilesController(&clips);
    f.sources.setSelectedObjects({f.sources.arrangedObjects()[0], f.sources.arrangedObjects()[2]});
    f.table->saveSelectedSources();
    Array const ids{Value(41), Value(43), Value(44)};
    // DiscID is the source's persistent identifier and not its row: rows 0 and 2 are saved as 1
    // and 3.
    EXPECT_EQ(defaults.objectForKey(kLumoSelectedSourcesKey),
              Value(Array{Value(Dictionary{{"DiscID", Value(1)}, {"FileIDs", Value(ids)}}),
                          Value(Dictionary{{"DiscID", Value(3)}, {"FileIDs", Value(ids)}})}));

    // Cleared first, so that the selection checked below can only come from the saved value.
    f.sources.setSelectedObjects({});
    f.table->restoreSavedSelectedSources();
    EXPECT_EQ(f.selected(), (std::vector<std::size_t>{0, 2}));
}

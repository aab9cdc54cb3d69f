// The clips table's layout without a display: hiding, showing, moving and
// restoring columns through the layout and the Columns menu model, the
// stored forms read back (damaged ones skipped or ignored), which column a
// sort key belongs to and the sort order's acceptance rule, and the in/out
// point table's keys.
#include "ConverterApplication/interface/tables/LumoColumnLayout.h"
#include "ConverterApplication/interface/tables/LumoColumnSortKeys.h"
#include "ConverterApplication/interface/tables/LumoColumnsMenuModel.h"
#include "ConverterApplication/interface/tables/LumoInOutKeys.h"
#include "Foundation/KeyedArchive.h"
#include "Foundation/PropertyList.h"
#include "Platform/AppKit/KeyCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Entry = LumoColumnArrangementEntry;

// Four columns a, b, c, d of widths 10, 20, 30, 40.
LumoColumnLayout columnLayoutOfFour()
{
    // The widths all differ, so a width that ends up on the wrong column shows in the checks.
    return LumoColumnLayout({{"a", 10}, {"b", 20}, {"c", 30}, {"d", 40}});
}

// Reads the shown columns from left to right. Hidden ones are absent, so comparing this list
// checks order and visibility together.
std::vector<std::string> columnLayoutShownIds(LumoColumnLayout const& layout)
{
    std::vector<std::string> ids;
    for (LumoColumnLayout::Column const& column : layout.shownColumns())
        ids.push_back(column.identifier);
    return ids;
}

// Uses the same four identifiers as columnLayoutOfFour, since the menu finds a layout's columns by
// identifier. The titles are the capital letters, which keeps them distinct from the identifiers.
LumoColumnsMenuModel columnsMenuOfFour()
{
    return LumoColumnsMenuModel("Default Column Layout", {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}});
}

// Puts a value into the form the defaults hold, a keyed archive wrapped as data. An archive that
// cannot be made becomes an empty Value.
Foundation::Value columnLayoutArchived(Foundation::Value const& value)
{
    std::optional<Foundation::Data> const data = Foundation::KeyedArchive::archivedData(value);
    return data ? Foundation::Value(*data) : Foundation::Value();
}

} // namespace

TEST(ColumnLayout, HidingEveryColumnThroughTheMenuLeavesTheLastCheckedAndShown)
{
    LumoColumnLayout layout = columnLayoutOfFour();
    LumoColumnsMenuModel menu = columnsMenuOfFour();
    menu.updateColumnsMenu(layout);
    // Six items are the default layout item, a separator and the four columns. A column's tag is
    // 1000 plus its place in the menu: "a" is item 2 with tag 1002, "d" is item 5 with tag 1005.
    ASSERT_EQ(menu.items().size(), 6u);
    EXPECT_EQ(menu.items()[0].tag, 1000);
    EXPECT_TRUE(menu.items()[1].separator);
    EXPECT_EQ(menu.menuTagFromColumnIdentifier("c"), 1004);
    EXPECT_EQ(menu.columnIdentifierFromTag(1005), "d");
    // Tag 1000 belongs to the default layout item, so it names no column.
    EXPECT_EQ(menu.columnIdentifierFromTag(1000), std::nullopt);
    // The toggles run from "a" to "d". The first three each hide a column; by the fourth "d" is
    // the last one shown, and the toggle leaves it in place. No default layout is needed, as none
    // of these tags is 1000.
    for (int tag : {1002, 1003, 1004, 1005})
        menu.toggleColumnMenuItemAction(tag, layout, std::nullopt);
    EXPECT_EQ(columnLayoutShownIds(layout), std::vector<std::string>{"d"});
    EXPECT_FALSE(menu.items()[0].checked);
    EXPECT_EQ((std::vector<bool>{menu.items()[2].checked, menu.items()[3].checked, menu.items()[4].checked,
                                 menu.items()[5].checked}),
              (std::vector<bool>{false, false, false, true}));
    // Hidden at the positions they had, in the order they went.
    ASSERT_EQ(layout.hiddenColumns().size(), 3u);
    EXPECT_EQ(layout.hiddenColumns()[1].column.identifier, "b");
    // The index is the place at the moment of hiding, not the original one: with "a" already gone,
    // "b" had moved from 1 to 0.
    EXPECT_EQ(layout.hiddenColumns()[1].index, 0);
}

TEST(ColumnLayout, AllTableColumnsAfterHideHideShow)
{
    LumoColumnLayout layout = columnLayoutOfFour();
    // The shown columns go from a, b, c, d to a, c, d, then to c, d, and with "b" back to c, d, b.
    // The second enableColumn answers false because "b" is already shown.
    EXPECT_TRUE(layout.disableColumn("b"));
    EXPECT_TRUE(layout.disableColumn("a"));
    EXPECT_TRUE(layout.enableColumn("b"));
    EXPECT_FALSE(layout.enableColumn("b"));
    // Shown again at the right end; the still hidden one after the shown.
    EXPECT_EQ(layout.allTableColumns(), (std::vector<std::string>{"c", "d", "b", "a"}));
    EXPECT_EQ(layout.columnIndex("b"), 2);
    EXPECT_EQ(layout.columnIndex("a"), LumoColumnNotFound);
    LumoColumnArrangement const saved = layout.arrangement();
    ASSERT_EQ(saved.size(), 4u);
    // A hidden column is saved with LumoColumnNotFound for its index and the disabled flag set,
    // but keeps its width of 10, so showing it later can bring that width back. Likewise "b" still
    // has its 20 after being hidden and shown.
    EXPECT_EQ(saved[3], (Entry{"a", LumoColumnNotFound, 10, true}));
    EXPECT_EQ(saved[2], (Entry{"b", 2, 20, false}));
}

TEST(ColumnLayout, RestoringArrangements)
{
    struct Case {
        char const* what;
        LumoColumnArrangement entries;
        std::vector<std::string> shown;
        std::vector<double> widths;
        std::vector<std::string> hidden;
    };
    // In the second case "c" moves from 2 to 0 and pushes "a" and "b" one place right, while "zz"
    // takes no place. In the last case "a", "b" and "c" are hidden in entry order, which leaves
    // "d" alone: its entry cannot hide it, but its width is still applied, and the 1 asked for
    // comes out as 8.
    Case const cases[] = {
        {"an index past the shown columns places the column last",
         {{"a", 9, 15, false}},
         {"b", "c", "d", "a"},
         {20, 30, 40, 15},
         {}},
        {"columns without an entry keep their place and width, unknown identifiers are ignored",
         {{"zz", 0, 99, false}, {"c", 0, 33, false}},
         {"c", "a", "b", "d"},
         {33, 10, 20, 40},
         {}},
        {"a whole layout: order by index, a hidden column last",
         {{"d", 0, 41, false}, {"b", LumoColumnNotFound, 21, true}, {"a", 1, 11, false}, {"c", 2, 31, false}},
         {"d", "a", "c"},
         {41, 11, 31},
         {"b"}},
        {"the last shown column is never hidden",
         {{"a", LumoColumnNotFound, 1, true},
          {"b", LumoColumnNotFound, 1, true},
          {"c", LumoColumnNotFound, 1, true},
          {"d", LumoColumnNotFound, 1, true}},
         {"d"},
         {8},
         {"a", "b", "c"}},
    };
    for (Case const& c : cases) {
        // Each case starts from a fresh layout, so no order, width or hidden column carries over
        // from the one before.
        LumoColumnLayout layout = columnLayoutOfFour();
        layout.doRestoreColumnArrangements(c.entries);
        EXPECT_EQ(columnLayoutShownIds(layout), c.shown) << c.what;
        std::vector<double> widths;
        for (LumoColumnLayout::Column const& column : layout.shownColumns())
            widths.push_back(column.width);
        EXPECT_EQ(widths, c.widths) << c.what;
        std::vector<std::string> hidden;
        for (LumoColumnLayout::Hidden const& column : layout.hiddenColumns())
            hidden.push_back(column.column.identifier);
        EXPECT_EQ(hidden, c.hidden) << c.what;
    }
}

TEST(ColumnLayout, TheDefaultLayoutRestoresHiddenColumnsOrderAndWidths)
{
    LumoColumnLayout layout = columnLayoutOfFour();
    LumoColumnsMenuModel menu = columnsMenuOfFour();
    // Disturbs all that the defaults must put right: hiding "a" leaves b, c, d, the move gives d,
    // b, c, and "b" grows to 200. The default layout then shows "a" again at 0, puts "b" at 1 with
    // width 22 and hides "c", which leaves "d" last.
    layout.disableColumn("a");
    layout.moveColumn(2, 0);
    layout.setWidth("b", 200);
    LumoColumnArrangement const defaults{{"a", 0, 12, false}, {"b", 1, 22, false}, {"c", LumoColumnNotFound, 32, true}};
    EXPECT_TRUE(menu.toggleColumnMenuItemAction(1000, layout, defaults));
    // "d" has no entry: it stays where the others left it.
    EXPECT_EQ(columnLayoutShownIds(layout), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(layout.shownColumns()[1].width, 22);
    // Item 2 is "a" and item 4 is "c": the check marks follow the layout within the same toggle,
    // with no separate updateColumnsMenu call.
    EXPECT_TRUE(menu.items()[2].checked);
    EXPECT_FALSE(menu.items()[4].checked);
    // No default layout: nothing changes.
    EXPECT_FALSE(menu.toggleColumnMenuItemAction(1000, layout, std::nullopt));
    EXPECT_EQ(columnLayoutShownIds(layout), (std::vector<std::string>{"a", "b", "d"}));
}

TEST(ColumnLayout, AFailingMoveIsLoggedAndTheRestApplied)
{
    LumoColumnLayout layout = columnLayoutOfFour();
    // The mover can refuse a move by throwing. "d" starts at position 3, so its move to 0 fails;
    // "c" moves from 2 to 1 and passes.
    layout.setMover([](std::size_t from, std::size_t) {
        if (from == 3)
            throw std::runtime_error("column moved off the header");
    });
    // The capture has to begin before the restore and is ended by GetCapturedStderr, since the
    // message goes to the error stream and no exception reaches the caller.
    testing::internal::CaptureStderr();
    layout.doRestoreColumnArrangements({{"d", 0, 44, false}, {"c", 1, 33, false}});
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Exception restoring column order: column moved off the header"), std::string::npos)
        << logged;
    // "d" keeps its old place at the right end and "c" still lands at 1, so a failed move does not
    // stop the later entries. The width 44 shows that the rest of the failing entry is applied as
    // well.
    EXPECT_EQ(columnLayoutShownIds(layout), (std::vector<std::string>{"a", "c", "b", "d"}));
    EXPECT_EQ(layout.shownColumns()[3].width, 44);
}

TEST(ColumnLayout, StoredArrangementsSkipUnsoundEntriesAndIgnoreUnsoundValues)
{
    using Foundation::Dictionary;
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const infinity = std::numeric_limits<double>::infinity();
    // Two entries are sound. Those between them each spoil one thing: a missing or non-text
    // identifier, a width that is not a number, infinite or negative, an index that is fractional,
    // a text or negative. For "c" the index 2.0 counts as the whole number 2, the width 1e300 is
    // cut to LumoColumnMaximumWidth and the number 1 reads as a true flag.
    Foundation::Array const entries{
        Dictionary{{"identifier", "a"}, {"index", 1}, {"width", 50.5}, {"disabled", false}},
        Dictionary{{"index", 0}, {"width", 50.0}},
        Dictionary{{"identifier", "b"}, {"index", 0}, {"width", nan}},
        Dictionary{{"identifier", "b"}, {"index", 0}, {"width", infinity}},
        Dictionary{{"identifier", "b"}, {"index", 0}, {"width", -3.0}},
        Dictionary{{"identifier", "b"}, {"index", 0.5}, {"width", 3.0}},
        Dictionary{{"identifier", "b"}, {"index", "0"}, {"width", 3.0}},
        Dictionary{{"identifier", "b"}, {"index", -1}, {"width", 3.0}},
        Dictionary{{"identifier", 7}, {"index", 0}, {"width", 3.0}},
        Dictionary{{"identifier", "c"}, {"index", 2.0}, {"width", 1e300}, {"disabled", 1}},
        Foundation::Value("not an entry"),
    };
    std::optional<LumoColumnArrangement> const read = lumoArrangementFromStored(columnLayoutArchived(entries));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (LumoColumnArrangement{{"a", 1, 50.5, false}, {"c", 2, LumoColumnMaximumWidth, true}}));

    struct Case {
        char const* what;
        Foundation::Value stored;
    };
    Foundation::Data const notAnArchive{1, 2, 3};
    std::optional<Foundation::Data> const archive = Foundation::KeyedArchive::archivedData(entries);
    ASSERT_TRUE(archive);
    Foundation::Data const truncated(archive->begin(), archive->begin() + archive->size() / 2);
    // Here the stored value as a whole is unsound, so the answer is nullopt and not an empty
    // arrangement. The plain array holds the very entries accepted above and is ignored because it
    // was not archived; the dictionary is archived properly but is no list.
    Case const ignored[] = {
        {"no value", Foundation::Value()},
        {"an array that is no archive", Foundation::Value(entries)},
        {"bytes that are no archive", Foundation::Value(notAnArchive)},
        {"a truncated archive", Foundation::Value(truncated)},
        {"an archive of a dictionary", columnLayoutArchived(Dictionary{{"identifier", "a"}})},
    };
    for (Case const& c : ignored)
        EXPECT_EQ(lumoArrangementFromStored(c.stored), std::nullopt) << c.what;
}

TEST(ColumnLayout, TheArrangementWrittenReadsBackAndTheResourceFormHoldsIt)
{
    LumoColumnLayout layout = columnLayoutOfFour();
    // Hiding "b" leaves a, c, d and the move gives d, a, c, so the saved form has to carry both a
    // changed order and a hidden column.
    layout.disableColumn("b");
    layout.moveColumn(2, 0);
    std::optional<Foundation::Data> const archive = lumoArchivedArrangement(layout.arrangement());
    ASSERT_TRUE(archive);
    EXPECT_EQ(lumoArrangementFromStored(*archive), layout.arrangement());
    // The resource is an XML property list whose "Arrangement" key holds the same archive bytes as
    // the defaults, so one archive serves both readers.
    std::optional<Foundation::Data> const resource = Foundation::PropertyList::toData(
        Foundation::Dictionary{{"Arrangement", *archive}}, Foundation::PropertyList::Format::XML);
    ASSERT_TRUE(resource);
    EXPECT_EQ(lumoArrangementFromResource({resource->data(), resource->size()}), layout.arrangement());
    std::uint8_t const garbage[] = {'<', 'p', 'l'};
    EXPECT_EQ(lumoArrangementFromResource(garbage), std::nullopt);
    // A new layout takes the saved one back whole.
    LumoColumnLayout restored = columnLayoutOfFour();
    restored.doRestoreColumnArrangements(*lumoArrangementFromStored(*archive));
    // Comparing whole arrangements covers the order, the widths and the hidden flag at once.
    EXPECT_EQ(restored.arrangement(), layout.arrangement());
}

TEST(ColumnSortKeys, ColumnsAndTheirSortKeys)
{
    LumoColumnSortKeys const keys;
    struct Case {
        char const* identifier;
        std::optional<LumoSortDescription> description;
    };
    Case const cases[] = {
        {"name", LumoSortDescription{"displayName", "compare:"}},
        {"filename", LumoSortDescription{"displayMetadata.MXFClipDisplayFilename", "compareNumerically:"}},
        {"clipstatus", LumoSortDescription{"displayMetadata.clipStatusForSorting", "compare:"}},
        {"duration", LumoSortDescription{"displayMetadata.clipDurationForSorting", "compare:"}},
        {"source", LumoSortDescription{"source.displayName", "compare:"}},
        {"nosuchcolumn", std::nullopt},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(keys.sortDescriptionFromColumnIdentifier(c.identifier), c.description) << c.identifier;
        // Asked again, from the cache.
        EXPECT_EQ(keys.sortDescriptionFromColumnIdentifier(c.identifier), c.description) << c.identifier;
        // A column with a sort key must also be found from that key, because the sort indicator
        // needs the way back. An unknown column has no key to look up.
        if (c.description) {
            EXPECT_EQ(keys.columnSortDescriptorColumnIdent(c.description->key), c.identifier);
        }
    }
    // The key must match in full: this one is the duration column's
    // "displayMetadata.clipDurationForSorting" without its ending, and it finds no column.
    EXPECT_EQ(keys.columnSortDescriptorColumnIdent("displayMetadata.clipDuration"), std::nullopt);
    // The default sort's keys all belong to columns.
    for (LumoStoredSortDescriptor const& descriptor : lumoDefaultSortOrder())
        EXPECT_TRUE(keys.columnSortDescriptorColumnIdent(descriptor.key)) << descriptor.key;
}

TEST(ColumnSortKeys, AStoredSortOrderIsRestoredOnlyWhenEveryKeyHasAColumn)
{
    LumoColumnSortKeys const keys;
    using Foundation::Dictionary;
    auto const order = [](Foundation::Array descriptors) { return columnLayoutArchived(descriptors); };
    LumoStoredSortOrder const bySize{{"displayMetadata.clipSize", false, "compare:"}};
    std::optional<Foundation::Data> const written = lumoArchivedSortOrder(bySize);
    ASSERT_TRUE(written);
    // A descending order by size survives the round trip with its direction and selector, which
    // shows that the refusals below come from the stored values and not from the archive step.
    EXPECT_EQ(keys.acceptedSortOrder(*written), bySize);
    struct Case {
        char const* what;
        Foundation::Value stored;
    };
    // One bad descriptor refuses the whole order, even beside a sound one for the clip size,
    // whereas a stored arrangement merely drops its unsound entries. In the unarchived array
    // "displayName" does belong to a column, so the missing archive is what refuses it.
    Case const refused[] = {
        {"nothing stored", Foundation::Value()},
        {"an empty list", order({})},
        {"one key without a column",
         order({Dictionary{{"key", "displayMetadata.clipSize"}, {"ascending", true}},
                Dictionary{{"key", "noSuchKey"}, {"ascending", true}}})},
        {"a descriptor without a key", order({Dictionary{{"ascending", true}}})},
        {"an ascending flag that is a text",
         order({Dictionary{{"key", "displayMetadata.clipSize"}, {"ascending", "yes"}}})},
        {"a selector that is a number",
         order({Dictionary{{"key", "displayMetadata.clipSize"}, {"selector", 3}}})},
        {"an array, not its archive", Foundation::Value(Foundation::Array{Dictionary{{"key", "displayName"}}})},
        {"bytes that are no archive", Foundation::Value(Foundation::Data{0, 1, 2, 3})},
    };
    for (Case const& c : refused)
        EXPECT_EQ(keys.acceptedSortOrder(c.stored), std::nullopt) << c.what;
}

TEST(InOutKeys, DeleteAndEnableKeys)
{
    using Row = LumoInOutPointRow;
    struct Case {
        char const* what;
        std::uint16_t key;
        bool focused;
        std::vector<Row> rows;
        std::vector<std::size_t> removals;
        std::vector<std::pair<std::size_t, bool>> toggles;
        std::optional<std::size_t> select;
        bool beep;
    };
    // The fields are selected, editable, enabled and inhibitEnabling, in that order. The locked
    // row is selected but cannot be removed, which sets it apart from the unselected one.
    Row const editable{true, true, true, false};
    Row const locked{true, false, true, false};
    Row const unselected{false, true, true, false};
    // With the focus, a delete fills removals or beeps and leaves toggles empty. E gives one pair
    // for each selected row: an enabled row 0 gets false, a disabled row 1 gets true, and the
    // unselected row 2 has no pair. Both inhibited rows get false, whether they were enabled or
    // not.
    Case const cases[] = {
        {"three selected, two editable: two go, the row above the last selected is chosen",
         AppKit::KeyCodeDelete, true, {unselected, editable, locked, editable}, {1, 3}, {}, 2, false},
        {"forward delete at the first row selects row 0",
         AppKit::KeyCodeForwardDelete, true, {editable, unselected}, {0}, {}, 0, false},
        {"none editable: a beep and nothing else", AppKit::KeyCodeDelete, true, {locked, locked}, {}, {}, std::nullopt,
         true},
        {"nothing selected: a beep", AppKit::KeyCodeDelete, true, {unselected}, {}, {}, std::nullopt, true},
        {"E switches each selected point",
         AppKit::KeyCodeE, true, {Row{true, true, true, false}, Row{true, false, false, false}, unselected}, {},
         {{0, false}, {1, true}}, std::nullopt, false},
        {"E on an inhibited point disables it whatever it was",
         AppKit::KeyCodeE, true, {Row{true, true, false, true}, Row{true, true, true, true}}, {},
         {{0, false}, {1, false}}, std::nullopt, false},
        {"Delete without the focus toggles like E",
         AppKit::KeyCodeDelete, false, {Row{true, true, false, false}}, {}, {{0, true}}, std::nullopt, false},
    };
    for (Case const& c : cases) {
        LumoInOutKeyAnswer const answer = lumoInOutKeyDown(c.key, c.focused, c.rows);
        EXPECT_TRUE(answer.handled) << c.what;
        EXPECT_EQ(answer.removals, c.removals) << c.what;
        EXPECT_EQ(answer.toggles, c.toggles) << c.what;
        EXPECT_EQ(answer.rowToSelect, c.select) << c.what;
        EXPECT_EQ(answer.beep, c.beep) << c.what;
    }
    // Space is not one of the table's keys, so even a selected, editable row with the focus leaves
    // it unhandled, and keyPressEvent can pass it on.
    EXPECT_FALSE(lumoInOutKeyDown(AppKit::KeyCodeSpace, true, std::vector<Row>{editable}).handled);
}

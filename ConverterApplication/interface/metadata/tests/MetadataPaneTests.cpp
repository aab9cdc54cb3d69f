// The metadata panes: the parts of a pane's cell, the column's panes per
// display mode and their heights, the panes' remembered collapsed state, the
// lists' reserved rows, the subclip list's checking and stepping commands,
// and the cleaning of metadata fields.
#include "ConverterApplication/interface/metadata/LumoCheckCommands.h"
#include "ConverterApplication/interface/metadata/LumoCollapsibleObject.h"
#include "ConverterApplication/interface/metadata/LumoControlCharacters.h"
#include "ConverterApplication/interface/metadata/LumoMetadataGeometry.h"
#include "ConverterApplication/interface/metadata/LumoPaneColumnLayout.h"
#include "ConverterApplication/interface/metadata/tests/MetadataPaneFixtures.h"

#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/UserDefaults.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using MetadataPaneFixtures::MetadataPaneClip;
using MetadataPaneFixtures::MetadataPaneRows;
using MetadataPaneFixtures::metadataPaneRow;

// One folder of defaults per test, so that no run sees another's panes.
struct MetadataPaneDefaults {
    // Declared before defaults because members are initialised in this order and open() reads
    // folder.path(). On the way out the defaults object goes first and the directory under it
    // last.
    QTemporaryDir folder;
    std::unique_ptr<Foundation::UserDefaults> defaults = open();
    std::unique_ptr<Foundation::UserDefaults> open() const
    {
        // Each call makes a separate object over the same folder and domain. A test that calls it
        // again gets what a restarted program would: nothing remembered in the old object, only
        // what can be read back through the folder.
        return std::make_unique<Foundation::UserDefaults>("metadata.panes", folder.path().toStdString());
    }
};

} // namespace

// Fixes the arithmetic between a cell and its parts. An expanded cell spends 20 points on the
// title bar, the one-point gap above it included, so the bar runs from y 101 to 120 and a cell 80
// high leaves 60 for the content. A collapsed pane has no content area: its summary takes the
// label's rectangle, 13 points in from the left, which makes it 287 wide.
TEST(MetadataPaneGeometry, CellPartsSitWhereTheTitleBarPutsThem)
{
    using namespace LumoCollapsibleGeometry;
    // An origin away from zero, with x and y different, shows a rectangle that forgets the cell's
    // position or swaps the two axes.
    QRectF const frame(10, 100, 300, 80);
    struct Case {
        char const* what;
        QRectF rect;
        QRectF expected;
    } const cases[] = {
        {"title bar one point down, 19 tall", titleBarRect(frame), {10, 101, 300, 19}},
        {"disclosure inset 3, 13 wide", disclosureRect(frame), {13, 104, 13, 13}},
        {"label after the disclosure", labelRect(frame), {23, 101, 287, 19}},
        {"expanded content below the bar", contentRect(frame, false), {10, 120, 300, 60}},
        {"collapsed summary in the label's place", contentRect(frame, true), {23, 101, 287, 19}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.rect, c.expected) << c.what;

    // Expanded, the cell adds 20 to the height and nothing to the width; collapsed, it adds 13 to
    // the width and nothing to the height. So 200 x 60 becomes 200 x 80, while a summary of 200 x
    // 20 becomes 213 x 20. Empty content still costs the 20 of its title bar.
    struct SizeCase {
        QSizeF content;
        bool collapsed;
        QSizeF cell;
    } const sizes[] = {
        {{200, 60}, false, {200, 80}},
        {{200, 20}, true, {213, 20}},
        {{0, 0}, false, {0, 20}},
    };
    for (SizeCase const& c : sizes) {
        EXPECT_EQ(cellSizeForContentSize(c.content, c.collapsed), c.cell) << c.collapsed;
        // The two functions have to undo each other for the same collapsed flag, otherwise a pane
        // measured and then laid out would drift in size.
        EXPECT_EQ(contentSizeForCellSize(c.cell, c.collapsed), c.content) << c.collapsed;
    }
}

// The number of rows reserved is the larger of two and one more than the list has. No rows and one
// row both give 2 * 18 + 17 = 53, and five rows give 6 * 18 + 17 = 125. The 18 is one of the 17s
// and the 1 of the arguments together, counted per row; the other 17 is added once.
TEST(MetadataPaneGeometry, AListReservesARowMoreThanItHasAndNeverFewerThanTwo)
{
    struct Case {
        std::size_t rows;
        double height;
    } const cases[] = {
        {0, 2 * 18.0 + 17}, {1, 2 * 18.0 + 17}, {2, 3 * 18.0 + 17}, {5, 6 * 18.0 + 17},
    };
    for (Case const& c : cases)
        EXPECT_DOUBLE_EQ(LumoTableContainerSize::minimumHeight(c.rows, 17.0, 1.0, 17.0), c.height) << c.rows;
}

TEST(MetadataPaneColumn, EachModeShowsItsPanesInOrder)
{
    // The order of the names matters as much as their presence, since the column stacks its panes
    // in it. Modes 2 and -1 stand for numbers outside the two known ones and have to give an empty
    // list, not one of the two modes.
    struct Case {
        int mode;
        std::vector<std::string> names;
    } const cases[] = {
        {0,
         {"LumoSourceInformation", "LumoClipInformation", "LumoTimeMetadata", "LumoVideoMetadata",
          "LumoAudioMetadata", "LumoIdentificationMetadata"}},
        {1, {"LumoSourceMetadata", "LumoClipMetadata", "LumoEssenceMarkList", "LumoSubclipList"}},
        {2, {}},
        {-1, {}},
    };
    for (Case const& c : cases) {
        std::vector<std::string> names;
        for (LumoMetadataPanes::PaneRow const& row : LumoMetadataPanes::panesForMode(c.mode)) {
            names.push_back(row.name);
            // Exactly the subclip list may grow. A second growable pane would compete for the same
            // left-over height.
            EXPECT_EQ(row.growable, row.pane == LumoMetadataPanes::Pane::SubclipList) << row.name;
        }
        EXPECT_EQ(names, c.names) << c.mode;
    }
}

// The list's height is the visible height less the other cells, but at least its own minimum as a
// cell. With others of 60, 40 and 30 the cells take 80 + 60 + 50 = 190, so 500 leaves 310. With
// 300, 200 and 100 the others need 660, nothing is left, and the list falls back to 100 + 20 =
// 120.
TEST(MetadataPaneColumn, TheGrowableListFillsWhatTheOthersLeave)
{
    MetadataPaneDefaults store;
    // Makes panes without a name, which therefore store nothing: the case that collapses its list
    // leaves no trace for the case after it. Only a growable pane gets a minimum height, equal to
    // its stored one, and that is where the 120 of two cases comes from.
    auto pane = [&](double height, bool growable = false) {
        auto object = std::make_unique<LumoCollapsibleObject>(store.defaults.get());
        object->setStoredSize({150, height});
        object->setGrowable(growable);
        object->setMinimumHeight(growable ? height : 0.0);
        // The collapsed case depends on this: a collapsed pane answers with this height instead of
        // its stored one, which gives the 20 expected there.
        object->setCollapsedHeight(LumoCollapsibleGeometry::kCollapsedHeight);
        return object;
    };
    struct Case {
        char const* what;
        std::vector<double> others;
        double visible;
        bool collapsed;
        double listHeight;
    } const cases[] = {
        // Others of 60 + 40 + 30 (80 + 60 + 50 as cells) leave 310 of 500.
        {"short others", {60, 40, 30}, 500, false, 310},
        {"others taller than the view: the list's own minimum", {300, 200, 100}, 500, false, 120},
        {"collapsed: its collapsed height only", {60, 40, 30}, 500, true, 20},
        {"nothing visible", {60, 40, 30}, 0, false, 120},
    };
    for (Case const& c : cases) {
        std::vector<std::unique_ptr<LumoCollapsibleObject>> objects;
        for (double const height : c.others)
            objects.push_back(pane(height));
        // The growable list goes in last, so sizes.back() below is the list and sizes.front() an
        // ordinary pane.
        objects.push_back(pane(100, true));
        objects.back()->setCollapsed(c.collapsed);
        // The layout keeps bare pointers, so it is declared after the objects that own the panes
        // and is gone before them.
        LumoPaneColumnLayout layout;
        for (auto const& object : objects)
            layout.panes.push_back(object.get());
        // The minimum is set above both the view's 160 and the panes' own 150, so a width of 180
        // can only come from the minimum.
        layout.minimumWidth = 180;
        layout.viewWidth = 160;
        layout.visibleHeight = c.visible;
        std::vector<QSizeF> const sizes = layout.objectSizes();
        ASSERT_EQ(sizes.size(), objects.size()) << c.what;
        EXPECT_DOUBLE_EQ(sizes.back().height(), c.listHeight) << c.what;
        EXPECT_DOUBLE_EQ(sizes.front().width(), 180) << c.what << ": never below the widest pane";
        EXPECT_DOUBLE_EQ(sizes.front().height(), c.others.front() + 20) << c.what;
    }
    // A pane the column does not show has nothing to fill.
    auto const stray = pane(100, true);
    // This layout has 500 points to give and no panes. The answer for the stray pane must still be
    // 0, because the height is only shared out among panes in the list.
    LumoPaneColumnLayout layout;
    layout.visibleHeight = 500;
    EXPECT_EQ(layout.verticalSpaceToFillByGrowable(*stray), 0.0);
    // Position and width 5, 6, 70 come from the frame and the height 30 from the content; the
    // content's width of 200 is ignored.
    EXPECT_EQ(LumoPaneColumnLayout::constrainFrameToContent({5, 6, 70, 80}, {200, 30}), QRectF(5, 6, 70, 30));
    // The widest size is neither first nor last and has the smallest height, so a result taken
    // from an end of the list or from the tallest pane would differ from 240.
    QSizeF const expanded[] = {{120, 50}, {240, 10}, {90, 300}};
    EXPECT_EQ(LumoPaneColumnLayout::minimumWidthOf(expanded), 240);
}

// The key is the pane's name with "Collapsed" after it, so the name has to be set before the state
// can be read or written. Renaming a pane would lose the state its users left it in.
TEST(MetadataPaneObject, NamedPanesKeepTheirCollapsedStateInTheDefaults)
{
    MetadataPaneDefaults store;
    LumoCollapsibleObject list(store.defaults.get());
    list.setName("LumoSubclipList");
    EXPECT_FALSE(list.collapsed()) << "no default yet";
    list.setCollapsed(true);
    EXPECT_TRUE(store.defaults->boolForKey("LumoSubclipListCollapsed"));

    // A restart: new defaults over the same folder, a new pane of that name.
    auto const reopened = store.open();
    // The first defaults object is still alive here, so the state must be readable through a
    // second one without waiting for the first to be destroyed.
    LumoCollapsibleObject again(reopened.get());
    again.setName("LumoSubclipList");
    // Collapsed, the pane keeps its stored width and answers with this height, hence 200 x 20; as
    // a cell it gains the 13 points left of the label and becomes 213 x 20.
    again.setCollapsedHeight(LumoCollapsibleGeometry::kCollapsedHeight);
    again.setStoredSize({200, 90});
    EXPECT_TRUE(again.collapsed());
    EXPECT_EQ(again.size(), QSizeF(200, 20));
    EXPECT_EQ(LumoPaneColumnLayout::cellSizeOfPane(again), QSizeF(213, 20));

    // An unnamed pane writes nothing and answers what it was told.
    LumoCollapsibleObject unnamed(store.defaults.get());
    // Without a name there is no key to write under, so the state lives in the object alone. The
    // count below stays at one, the entry the subclip list made.
    unnamed.setCollapsed(true);
    EXPECT_TRUE(unnamed.collapsed());
    EXPECT_EQ(store.defaults->persistentDomain().size(), 1u);

    // With content the content's size counts, not the stored one.
    QWidget content;
    content.resize(140, 70);
    LumoCollapsibleObject shown(store.defaults.get());
    // Deliberately far from the widget's 140 x 70, so that an answer taken from the stored size
    // would show.
    shown.setStoredSize({10, 10});
    shown.content = &content;
    EXPECT_TRUE(shown.hasContent());
    EXPECT_EQ(shown.size(), QSizeF(140, 70));
    // Growable, the pane reports its minimum of 33 in place of the content's 70. The content's
    // present height may be the result of earlier growing, and counting it would keep the list
    // from shrinking again.
    shown.setGrowable(true);
    shown.setMinimumHeight(33);
    EXPECT_EQ(shown.size(), QSizeF(140, 33));
}

TEST(MetadataCheckCommands, EachCommandChecksItsRows)
{
    using Command = void (*)(LumoSubclipRows&);
    // In each string of rows, lower-case letters and P are inhibited. "WSSwsP" is thus one free
    // whole clip, two free subclips and three rows that must end unchecked under every command,
    // checkAll included.
    struct Case {
        char const* what;
        Command command;
        char const* rows;
        char const* checked;
    } const cases[] = {
        {"all", LumoCheckCommands::checkAll, "WSSwsP", "xxx..."},
        {"none", LumoCheckCommands::checkNone, "WSSwsP", "......"},
        {"clips: the inhibited whole clip stays unchecked", LumoCheckCommands::checkClips, "WSSwsP", "x....."},
        {"subclips", LumoCheckCommands::checkSubclips, "WSSwsP", ".xx..."},
        {"no rows", LumoCheckCommands::checkAll, "", ""},
    };
    for (Case const& c : cases) {
        MetadataPaneRows rows(c.rows);
        // Asking for a check on each row first makes the commands prove that they also clear.
        // checkClips has to end as "x.....", which means taking the marks off the two free
        // subclips and not only setting the whole clip's.
        for (auto const& row : rows.controller.arrangedObjects())
            row->setEnabledWithBool(true);
        c.command(rows.controller);
        EXPECT_EQ(rows.checked(), c.checked) << c.what;
    }
    // Clips, then subclips: the command undoes the other's checks.
    MetadataPaneRows rows("WSSWS");
    LumoCheckCommands::checkClips(rows.controller);
    EXPECT_EQ(rows.checked(), "x..x.");
    LumoCheckCommands::checkSubclips(rows.controller);
    EXPECT_EQ(rows.checked(), ".xx.x");
}

TEST(MetadataCheckCommands, SteppingGoesFromWholeClipToWholeClip)
{
    // Rows are numbered from zero, so "WSSWSW" has its whole clips at 0, 3 and 5. Stepping back
    // from row 2 gives 0, that subclip's own clip, there being no clip before it. With rows 4 and
    // 1 selected the step starts from 1 and lands on 3; starting from 4 it would land on 5.
    // Without a selection the result is simply the first or last row, even when that last row is a
    // subclip.
    struct Case {
        char const* what;
        char const* rows;
        std::vector<std::size_t> selected;
        int direction;
        std::vector<std::size_t> expected;
    } const cases[] = {
        {"next from a subclip", "WSSWSW", {1}, 1, {3}},
        {"previous from a whole clip", "WSSWSW", {3}, -1, {0}},
        {"next on the last whole clip keeps it", "WSSWSW", {5}, 1, {5}},
        {"previous on the first keeps it", "WSSWSW", {2}, -1, {0}},
        {"no selection, backwards: the last row", "WSSWS", {}, -1, {4}},
        {"no selection, forwards: the first row", "WSSWS", {}, 1, {0}},
        {"the first selected row in list order leads", "WSSWSW", {4, 1}, 1, {3}},
        {"no whole-clip row for the clip: nothing", "SS", {1}, 1, {1}},
        {"no rows: nothing", "", {}, 1, {}},
    };
    for (Case const& c : cases) {
        MetadataPaneRows rows(c.rows);
        rows.controller.setSelectionIndexes(c.selected);
        LumoCheckCommands::selectPrevNextWholeClip(rows.controller, c.direction);
        EXPECT_EQ(rows.controller.selectionIndexes(), c.expected) << c.what;
    }

    // The second clip owns rows 2 and 3, and the lookup has to return the whole-clip row, 2. A
    // clip that owns no row gives a null result, and selecting it must leave the selection alone
    // and not clear it.
    MetadataPaneRows rows("WSWS");
    EXPECT_EQ(LumoCheckCommands::wholeClipForClip(rows.controller, rows.clips[1].get()),
              rows.controller.arrangedObjects()[2]);
    LumoCheckCommands::selectWholeClipForClip(rows.controller, rows.clips[1].get());
    EXPECT_EQ(rows.controller.selectionIndexes(), std::vector<std::size_t>{2});
    MetadataPaneClip unknown;
    EXPECT_EQ(LumoCheckCommands::wholeClipForClip(rows.controller, &unknown), nullptr);
    LumoCheckCommands::selectWholeClipForClip(rows.controller, &unknown);
    EXPECT_EQ(rows.controller.selectionIndexes(), std::vector<std::size_t>{2}) << "left as it was";
}

// A row counts as importable when it is not inhibited, whether checked or not, so "WSs" starts at
// 2. Adding S makes 3, adding the inhibited w leaves 3, and removing the first row makes 2.
TEST(MetadataCheckCommands, SummaryCountsFollowTheRows)
{
    MetadataPaneRows rows("WSs");
    // Joins changes of the rows to the count's key, so observers of kLumoImportableCountKey hear
    // about additions and removals. It refers to the rows and is declared after them, so it goes
    // first.
    LumoDisplaySummaryNotice const notice(rows.controller, kLumoImportableCountKey);
    std::vector<std::size_t> heard;
    std::uint64_t const token = rows.controller.addObserver(kLumoImportableCountKey, [&](auto const&) {
        // The count is taken afresh at each notice, which shows that the rows have already changed
        // when observers are told. The second 3 in the expected list shows that a notice also goes
        // out when the number stays the same.
        heard.push_back(LumoCheckCommands::importableCount(rows.controller));
    });
    EXPECT_EQ(LumoCheckCommands::importableCount(rows.controller), 2u);
    rows.controller.addObject(metadataPaneRow('S', rows.clips[0]));
    rows.controller.addObject(metadataPaneRow('w', rows.clips[0]));
    rows.controller.removeObject(rows.controller.arrangedObjects()[0]);
    EXPECT_EQ(heard, (std::vector<std::size_t>{3, 3, 2}));
    // The observer writes into heard, which is destroyed before the rows, so it is taken off while
    // both still exist.
    rows.controller.removeObserver(token);

    LumoEssenceMarkRows marks;
    LumoDisplaySummaryNotice const markNotice(marks, kLumoNonWholeClipCountKey);
    int markNotices = 0;
    std::uint64_t const markToken = marks.addObserver(kLumoNonWholeClipCountKey, [&](auto const&) { ++markNotices; });
    auto whole = std::make_shared<LumoEssenceMark>();
    whole->setWholeClipWithBool(true);
    // Replacing the whole content brings one notice, not one per mark. The whole-clip mark is left
    // out of the count, so three marks give 2.
    marks.setContent({whole, std::make_shared<LumoEssenceMark>(), std::make_shared<LumoEssenceMark>()});
    EXPECT_EQ(LumoCheckCommands::nonWholeClipCount(marks), 2u);
    EXPECT_EQ(markNotices, 1);
    marks.removeObserver(markToken);
}

TEST(MetadataCheckCommands, EssenceMarksListTheWholeClipFirstThenByInFrame)
{
    LumoEssenceMarkRows marks;
    marks.setSortDescriptors(LumoCheckCommands::essenceMarkListSort());
    auto mark = [](std::int64_t in, bool whole) {
        auto made = std::make_shared<LumoEssenceMark>();
        made->setObject(Foundation::Value(in), LumoSubclipKeys::kMarkFrameInKey);
        made->setWholeClipWithBool(whole);
        return made;
    };
    // Two marks share in-frame 0, one of them the whole clip's. It must still come first, so the
    // whole-clip key has to be sorted on before the frame.
    auto const late = mark(90, false), whole = mark(0, true), early = mark(10, false), first = mark(0, false);
    marks.setContent({late, whole, early, first});
    EXPECT_EQ(marks.arrangedObjects(), (std::vector<std::shared_ptr<LumoEssenceMark>>{whole, first, early, late}));
}

TEST(MetadataFieldText, ControlAndFormatCharactersGoOthersStay)
{
    // The text is UTF-8 and must be judged by character, not by byte: the emoji is F0 9F 98 80,
    // whose last three bytes would each look like a C1 control on their own. Where a sequence is
    // cut short, as in E2 80 before a tab, the two bytes stay and the tab is still recognised and
    // removed.
    struct Case {
        char const* what;
        std::string text;
        std::string cleaned;
    } const cases[] = {
        {"tab between letters", "a\tb", "ab"},
        {"returns and bell", "\r\nline\a", "line"},
        {"zero-width space (format)", "a\u200Bb", "ab"},
        {"direction marks and byte-order mark", "\u202Eabc\u200F\uFEFF", "abc"},
        {"C1 control", "x\u0085y", "xy"},
        {"accents and emoji stay", "caf\u00E9 \U0001F600", "caf\u00E9 \U0001F600"},
        {"bytes that are not UTF-8 stay", "a\xFF\xC3", "a\xFF\xC3"},
        {"a cut sequence before a tab", "\xE2\x80\t", "\xE2\x80"},
        {"nothing", "", ""},
    };
    for (Case const& c : cases) {
        std::string text = c.text;
        // Both functions have to agree: the query says whether there is something to remove, and
        // the removal reports whether it changed the text. A text without such characters gives
        // false from each and stays byte for byte the same.
        bool const changed = c.text != c.cleaned;
        EXPECT_EQ(LumoControlCharacters::hasControlCharacter(c.text), changed) << c.what;
        EXPECT_EQ(LumoControlCharacters::removeControlCharacters(text), changed) << c.what;
        EXPECT_EQ(text, c.cleaned) << c.what;
    }
}

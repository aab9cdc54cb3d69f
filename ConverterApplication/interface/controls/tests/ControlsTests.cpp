// The browser's status filter, display-mode switch and status pop-up: what
// they show and write over a defaults domain of the test's own, and the
// widgets following clicks, keys and changes made elsewhere.
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/interface/controls/LumoControlStates.h"
#include "ConverterApplication/interface/controls/LumoMetadataStatusPopUp.h"
#include "ConverterApplication/interface/controls/LumoSegmentedControl.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "Pald/TestSupport/TemporaryFolder.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/KeyCodes.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using Foundation::Value;

namespace {

// A defaults domain in a folder of the test, with the application's
// registered defaults and its filter observer, counting the filter
// notifications and each filter key's changes.
struct ControlsDefaults {
    // The order of these members matters: defaults needs the folder's path and settings needs
    // defaults, and they are destroyed in reverse.
    TemporaryFolder folder;
    Foundation::UserDefaults defaults{"com.vorn.quel.skiffa.controls", folder.path()};
    LumoDefaults settings{defaults};
    int filterNotifications = 0;
    // Counts by key; a key that has not changed since the last reset has no entry.
    std::map<std::string, int> changes;
    // The observers capture this, so an instance must stay where it was constructed; the tests
    // keep it as a local variable.
    Foundation::NotificationCenter::Observation counting = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoClipsFiltersChanged, nullptr, [this](Foundation::Notification const&) { ++filterNotifications; });
    std::vector<Foundation::UserDefaults::Observation> observing;

    ControlsDefaults()
    {
        // The observers capture the bare pointer, which works because these are string literals
        // and outlive the fixture.
        for (char const* key : {"FilterStatusShowAllClips", "FilterStatusGoodShots", "FilterStatusKeepShots",
                                "FilterStatusNoneShots", "FilterStatusNotGoodShots", "FileDisplayMode"})
            observing.push_back(
                defaults.addObserver(key, [this, key](Foundation::UserDefaults::Change const&) { ++changes[key]; }));
    }
    // Writes the starting values, then zeroes the counters, so a test counts only what the code
    // under test changes.
    void set(std::map<std::string, Value> const& values)
    {
        // Values are written in the map's alphabetical key order, not in the order the caller
        // lists them.
        for (auto const& [key, value] : values)
            defaults.setObject(value, key);
        filterNotifications = 0;
        changes.clear();
    }
    // Takes the keys in segment order: OK, KEEP, no status, NG.
    void setFilter(std::array<bool, 4> const& keys, bool showAll)
    {
        set({{"FilterStatusGoodShots", Value(keys[0])},
             {"FilterStatusKeepShots", Value(keys[1])},
             {"FilterStatusNoneShots", Value(keys[2])},
             {"FilterStatusNotGoodShots", Value(keys[3])},
             {"FilterStatusShowAllClips", Value(showAll)}});
    }
    // The raw contents of the defaults file, compared before and after a read to show that nothing
    // was written. A file that cannot be opened gives an empty text.
    std::string fileText() const
    {
        std::ifstream in(defaults.path());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Adds up the changes of the six observed keys, the display mode included.
    int changeCount() const
    {
        int total = 0;
        for (auto const& [key, count] : changes)
            total += count;
        return total;
    }
};

using Segments = LumoStatusFilterState::Segments;

} // namespace

// Each case stores four keys and show-all, turns one segment on or off and checks the stored keys,
// the number of changes and the segments answered.
TEST(StatusFilterState, SegmentsMirrorTheDefaultsAndClicksFollowTheFourSteps)
{
    struct Case {
        char const* what;
        Segments keys; // OK, KEEP, none, NG as stored
        bool showAll;
        bool on;
        int segment;
        Segments keysAfter;
        bool showAllAfter;
        int notifications;
    };
    // The last number in each case is how many keys change value. In the first, NG is stored off
    // although show-all displays it on; turning KEEP off clears KEEP, sets NG and clears show-all,
    // which makes 3. In the second, KEEP completes the four and show-all follows, which makes 2.
    Case const cases[] = {
        {"leaving show-all by turning KEEP off keeps the other three", {true, true, true, false}, true, false, 1,
         {true, false, true, true}, false, 3},
        {"turning the last status on again turns show-all on", {true, false, true, true}, false, true, 1,
         {true, true, true, true}, true, 2},
        {"turning one status off without show-all", {true, true, false, true}, false, false, 0,
         {false, true, false, true}, false, 1},
        {"turning NG on beside OK alone", {true, false, false, false}, false, true, 3, {true, false, false, true},
         false, 1},
        {"a segment that does not exist writes nothing", {true, false, true, false}, false, false, 4,
         {true, false, true, false}, false, 0},
        {"turning on an unknown segment under show-all writes nothing", {true, true, true, true}, true, true, 7,
         {true, true, true, true}, true, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ControlsDefaults f;
        f.setFilter(c.keys, c.showAll);
        LumoStatusFilterState state(f.defaults);
        Segments const shown = state.setSelected(c.on, c.segment);
        // Read back through the application's settings object rather than the state class, so the
        // result does not depend on the code being tested.
        Segments const keys{f.settings.filterStatusGoodShots(), f.settings.filterStatusKeepShots(),
                            f.settings.filterStatusNoneShots(), f.settings.filterStatusNotGoodShots()};
        EXPECT_EQ(keys, c.keysAfter);
        EXPECT_EQ(f.settings.filterStatusShowAllClips(), c.showAllAfter);
        // One notification per key whose value changed, none for the rest.
        EXPECT_EQ(f.filterNotifications, c.notifications);
        // The per-key count must agree with the filter notifications, so a write that leaves a
        // value as it was must not be reported by either.
        EXPECT_EQ(f.changeCount(), c.notifications);
        // With show-all on the answer is four lit segments; otherwise it is the stored keys
        // themselves.
        EXPECT_EQ(shown, (c.showAllAfter ? Segments{true, true, true, true} : c.keysAfter));
    }
}

TEST(StatusFilterState, UpdatingReadsTheDefaultsAndWritesNothing)
{
    struct Case {
        Segments keys;
        bool showAll;
        Segments shown;
    };
    // The first case stores every key off with show-all on: the segments are then all lit, so what
    // is shown can differ from what the four keys hold.
    Case const cases[] = {
        {{false, false, false, false}, true, {true, true, true, true}},
        {{true, false, true, false}, false, {true, false, true, false}},
        {{false, false, false, true}, false, {false, false, false, true}},
    };
    for (Case const& c : cases) {
        ControlsDefaults f;
        f.setFilter(c.keys, c.showAll);
        std::string const before = f.fileText();
        EXPECT_EQ(LumoStatusFilterState(f.defaults).updateState(), c.shown);
        EXPECT_EQ(f.fileText(), before);
        // An unchanged file alone would not reveal a change that was announced but not saved, so
        // the counters are checked too.
        EXPECT_EQ(f.changeCount(), 0);
    }
}

TEST(DisplayModeState, ListSelectsTheTableAndAnythingElseTheGridWithoutRewriting)
{
    struct Case {
        std::optional<std::string> stored;
        int segment;
    };
    // "Grid" stands for a value the control does not know; it must read as segment 0, just as a
    // missing value does.
    Case const cases[] = {{"List", 1}, {"Image", 0}, {std::nullopt, 0}, {"Grid", 0}};
    for (Case const& c : cases) {
        ControlsDefaults f;
        f.set({{"FileDisplayMode", c.stored ? Value(*c.stored) : Value()}});
        std::string const before = f.fileText();
        EXPECT_EQ(LumoDisplayModeState(f.defaults).updateState(), c.segment) << c.stored.value_or("(none)");
        EXPECT_EQ(f.fileText(), before);
    }

    struct Click {
        int segment;
        Value stored;
    };
    // Every click starts from "Grid", which neither valid segment writes, so a skipped write is
    // visible: 2 and -1 leave "Grid", while 0 must replace it with "Image" although segment 0 was
    // already the one shown.
    Click const clicks[] = {{1, Value("List")}, {0, Value("Image")}, {2, Value("Grid")}, {-1, Value("Grid")}};
    for (Click const& click : clicks) {
        ControlsDefaults f;
        f.set({{"FileDisplayMode", Value("Grid")}});
        LumoDisplayModeState(f.defaults).setSelectedSegment(click.segment);
        EXPECT_EQ(f.defaults.objectForKey("FileDisplayMode"), click.stored) << click.segment;
    }
}

TEST(StatusKeys, GKAndNSetTheirStatusDeleteKeysClearItOthersPassOn)
{
    struct Case {
        std::uint16_t code;
        bool handled;
        std::optional<std::string> status;
    };
    // The delete keys and the unhandled keys both carry no status; only the handled flag tells
    // clearing the status from leaving the key to the pop-up.
    Case const cases[] = {
        {AppKit::KeyCodeG, true, "OK"},
        {AppKit::KeyCodeK, true, "KEEP"},
        {AppKit::KeyCodeN, true, "NG"},
        {AppKit::KeyCodeDelete, true, std::nullopt},
        {AppKit::KeyCodeForwardDelete, true, std::nullopt},
        {AppKit::KeyCodeA, false, std::nullopt},
        {AppKit::KeyCodeDownArrow, false, std::nullopt},
    };
    for (Case const& c : cases) {
        std::optional<LumoStatusKeys::Effect> const effect = LumoStatusKeys::effectOfKeyCode(c.code);
        // An assertion rather than an expectation: a wrong answer here ends the test before the
        // effect is compared.
        ASSERT_EQ(effect.has_value(), c.handled) << c.code;
        if (effect) {
            EXPECT_EQ(effect->status, c.status) << c.code;
        }
    }
}

TEST(MetadataStatusPopUp, KeysSetTheStatusOfEverySelectedClipOthersReachTheComboBox)
{
    LumoMetadataStatusPopUp::ClipsController clips;
    clips.setAvoidsEmptySelection(false);
    std::vector<std::shared_ptr<LumoMediaObject>> made;
    // Four clips, of which the first three are selected; the fourth shows that unselected clips
    // are left alone.
    for (int i = 0; i < 4; ++i)
        made.push_back(std::make_shared<LumoOmbraClipMedia>("/media/S000" + std::to_string(i) + ".MXF"));
    clips.setContent(made);
    clips.setSelectedObjects({made[0], made[1], made[2]});
    LumoMetadataStatusPopUp popUp;
    popUp.setClipsController(&clips);
    ASSERT_EQ(popUp.count(), 4);
    auto const status = [](std::shared_ptr<LumoMediaObject> const& clip) {
        return clip->displayMetadata().valueForKey("clipStatus");
    };

    QTest::keyClick(&popUp, Qt::Key_G);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(status(made[static_cast<std::size_t>(i)]), Value("OK")) << i;
        // Unsaved changes show that the status was set through the key that marks the edit as
        // pending, not merely that the value is readable.
        EXPECT_TRUE(made[static_cast<std::size_t>(i)]->displayMetadata().hasUnsavedChanges()) << i;
    }
    EXPECT_NE(status(made[3]), Value("OK")) << "not selected";
    EXPECT_FALSE(made[3]->displayMetadata().hasUnsavedChanges());

    QTest::keyClick(&popUp, Qt::Key_N);
    EXPECT_EQ(status(made[1]), Value("NG"));
    // KEEP is set again before each delete key, so the second round also has a status to clear.
    for (Qt::Key const clear : {Qt::Key_Backspace, Qt::Key_Delete}) {
        QTest::keyClick(&popUp, Qt::Key_K);
        EXPECT_EQ(status(made[2]), Value("KEEP"));
        QTest::keyClick(&popUp, clear);
        // A cleared status may come back as no value or as an empty one; both count as cleared.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(status(made[static_cast<std::size_t>(i)]).value_or(Value()), Value()) << i;
    }

    // Another key is the combo box's: Down picks the next item.
    popUp.setCurrentIndex(0);
    // Starting at index 0 leaves room to move down, so index 1 shows that the key was passed on to
    // the base class.
    QTest::keyClick(&popUp, Qt::Key_Down);
    EXPECT_EQ(popUp.currentIndex(), 1);
}

// Drives the real widgets with mouse clicks and with direct writes to the defaults, checking both
// directions of the link.
TEST(SegmentedControls, FollowTheirDefaultsAndWriteThemWhenClicked)
{
    ControlsDefaults f;
    f.set({{"FilterStatusGoodShots", Value(true)},
           {"FilterStatusKeepShots", Value(true)},
           {"FilterStatusNoneShots", Value(true)},
           {"FilterStatusNotGoodShots", Value(true)},
           {"FilterStatusShowAllClips", Value(true)},
           {"FileDisplayMode", Value("Image")}});
    LumoFilterStatusControl filter(f.defaults);
    LumoDisplayModeControl mode(f.defaults);
    // 26 is the height for style 2, which the filter does not override.
    EXPECT_EQ(filter.height(), 26);
    ASSERT_EQ(filter.segmentCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(filter.isSelected(i)) << i;

    // A click on NG under show-all leaves the other three on.
    QTest::mouseClick(filter.segment(3), Qt::LeftButton);
    EXPECT_FALSE(f.settings.filterStatusShowAllClips());
    EXPECT_FALSE(f.settings.filterStatusNotGoodShots());
    EXPECT_TRUE(f.settings.filterStatusGoodShots() && f.settings.filterStatusKeepShots() &&
                f.settings.filterStatusNoneShots());
    // The buttons must show the same result as the stored keys: NG dark, OK still lit.
    EXPECT_FALSE(filter.isSelected(3));
    EXPECT_TRUE(filter.isSelected(0));

    // A change made elsewhere shows at once.
    f.defaults.setObject(Value(true), "FilterStatusShowAllClips");
    // Show-all alone lights NG again; the test does not write NG's own key. No event loop runs
    // between the write and this check, so the control has to update within the write itself.
    EXPECT_TRUE(filter.isSelected(3));

    ASSERT_EQ(mode.segmentCount(), 2);
    EXPECT_TRUE(mode.isSelected(0));
    QTest::mouseClick(mode.segment(1), Qt::LeftButton);
    // The click must reach the defaults as the word "List", not as a segment number.
    EXPECT_EQ(f.defaults.stringForKey("FileDisplayMode"), std::optional<std::string>("List"));
    EXPECT_TRUE(mode.isSelected(1));
    EXPECT_FALSE(mode.isSelected(0));
    f.defaults.setObject(Value("Grid"), "FileDisplayMode");
    // An unknown mode written from outside moves the selection back to the grid segment, and the
    // table segment goes off with it.
    EXPECT_TRUE(mode.isSelected(0));
    EXPECT_FALSE(mode.isSelected(1));
}

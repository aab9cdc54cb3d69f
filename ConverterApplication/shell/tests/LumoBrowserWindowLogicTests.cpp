// The browser window's logic without a window: the transport and mark keys
// over their whole table, the keys while the play head is dragged, selecting
// in a list by typing (on a manual clock), how validation errors are
// presented, and the Window menu's list of windows.
#include "ConverterApplication/shell/tests/RecordingMovieController.h"
#include "ConverterApplication/shell/LumoKeyboardTypeSelect.h"
#include "ConverterApplication/shell/LumoMovieKeyboardHandler.h"
#include "ConverterApplication/shell/LumoValidationErrors.h"
#include "ConverterApplication/shell/LumoWindowUtilities.h"
#include "ConverterApplication/core/media/clips/LumoDisplayMetadata.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "TestSupport/TemporaryFolder.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

AppKit::KeyEvent browserKey(std::uint16_t code, std::uint32_t flags = 0, std::string characters = {},
                            double timestamp = 0)
{
    AppKit::KeyEvent event;
    event.keyCode = code;
    event.modifierFlags = flags;
    event.characters = characters;
    event.charactersIgnoringModifiers = characters;
    event.timestamp = timestamp;
    return event;
}

// The handler with a recording controller, its own defaults and centre,
// and a record of what went to the window and what was posted.
struct KeyboardHandlerBench {
    TemporaryFolder folder;
    Foundation::UserDefaults defaults{"com.vorn.quel.test", folder.path()};
    Foundation::NotificationCenter center;
    RecordingMovieController controller;
    LumoMovieKeyboardHandler handler{&defaults, &center};
    bool addSubclipEnabled = true;
    Foundation::NotificationCenter::Observation observation =
        center.addObserver({}, nullptr, [this](Foundation::Notification const& note) {
            controller.sent.push_back("post " + note.name + (note.object ? " with object" : ""));
        });

    KeyboardHandlerBench()
    {
        handler.setMovieController(&controller);
        handler.setAddSubclipEnabled([this] { return addSubclipEnabled; });
        handler.setWindowKeyDown([this](AppKit::KeyEvent const& event) {
            controller.sent.push_back("window keyDown " + std::to_string(event.keyCode));
        });
    }
};

} // namespace

TEST(LumoMovieKeyboardHandler, SendsEachKeyOfTheTableForEachModifierCombination)
{
    using namespace AppKit;
    // The columns of the table: no modifier, Shift alone, Option alone,
    // Control alone, Command alone, Control with Command, Shift with Option.
    std::uint32_t const columns[] = {0,
                                     ShiftKeyMask,
                                     AlternateKeyMask,
                                     ControlKeyMask,
                                     CommandKeyMask,
                                     ControlKeyMask | CommandKeyMask,
                                     ShiftKeyMask | AlternateKeyMask};
    constexpr char const* notConsumed = "-";
    struct Row {
        char const* name;
        std::uint16_t key;
        // What each column sends (" then " between two); "" sends nothing
        // but consumes, notConsumed lets the key go on.
        std::vector<std::string> sent;
    };
    std::string const previousClip = "post kLumoGotoPreviousClipNotification";
    std::string const nextClip = "post kLumoGotoNextClipNotification";
    Row const rows[] = {
        {"I", KeyCodeI, {"setMarkInPoint", "gotoMarkInPoint", "deleteMarkInPoint", "", "", "", ""}},
        {"O", KeyCodeO, {"setMarkOutPoint", "gotoMarkOutPoint", "deleteMarkOutPoint", "", "", "", ""}},
        {"X", KeyCodeX, {"setInOutToWholeClip", "", "clearInOutSelection", "", "", "", ""}},
        {"J", KeyCodeJ, {"jklDoJ", notConsumed, notConsumed, notConsumed, notConsumed, notConsumed, notConsumed}},
        {"K", KeyCodeK, {"jklDoK", notConsumed, notConsumed, notConsumed, notConsumed, notConsumed, notConsumed}},
        {"L", KeyCodeL, {"jklDoL", notConsumed, notConsumed, notConsumed, notConsumed, notConsumed, notConsumed}},
        {"M", KeyCodeM,
         {"goToNextEssenceMark", "goToNextEssenceMark", "goToPreviousEssenceMark", "", "", "", ""}},
        {"up", KeyCodeUpArrow, {"goToPreviousEditPoint", "goToPreviousEssenceMark", "", "", "", "", ""}},
        {"down", KeyCodeDownArrow, {"goToNextEditPoint", "goToNextEssenceMark", "", "", "", "", ""}},
        {"space", KeyCodeSpace,
         {"playMovie", "playMovie", "playMovie", "playMovie", "playMovie", "playMovie", "playMovie"}},
        {"tab", KeyCodeTab,
         {"window keyDown 48", "window keyDown 48", "window keyDown 48", "window keyDown 48", "window keyDown 48",
          "window keyDown 48", "window keyDown 48"}},
        {"return", KeyCodeReturn,
         {"addMarkInOutPoint", "addMarkInOutPoint", "addMarkInOutPoint", "addMarkInOutPoint", "addMarkInOutPoint",
          "addMarkInOutPoint", "addMarkInOutPoint"}},
        {"keypad Enter", KeyCodeKeypadEnter,
         {"addMarkInOutPoint", "addMarkInOutPoint", "addMarkInOutPoint", "addMarkInOutPoint", "addMarkInOutPoint",
          "addMarkInOutPoint", "addMarkInOutPoint"}},
        {"keypad plus", KeyCodeKeypadPlus,
         {"addMarkInOutPoint", "addMarkInOutPoint", "addMarkInOutPoint", "addMarkInOutPoint", "addMarkInOutPoint",
          "addMarkInOutPoint", "addMarkInOutPoint"}},
        {"left", KeyCodeLeftArrow,
         {"goToPreviousFrame", "goToPreviousFrame", "goToPreviousEditPoint", previousClip,
          "checkEndOfMovieBeforePlaying then goToPreviousFrame", previousClip, "goToPreviousFrame"}},
        {"right", KeyCodeRightArrow,
         {"goToNextFrame", "goToNextFrame", "goToNextEditPoint", nextClip,
          "checkEndOfMovieBeforePlaying then goToNextFrame", nextClip, "goToNextFrame"}},
        {"P (not in the table)", KeyCodeP,
         {notConsumed, notConsumed, notConsumed, notConsumed, notConsumed, notConsumed, notConsumed}},
        {"N (only while dragging)", KeyCodeN,
         {notConsumed, notConsumed, notConsumed, notConsumed, notConsumed, notConsumed, notConsumed}},
    };
    KeyboardHandlerBench bench;
    for (Row const& row : rows) {
        ASSERT_EQ(row.sent.size(), std::size(columns)) << row.name;
        for (std::size_t column = 0; column < std::size(columns); ++column) {
            std::string const expected = row.sent[column];
            bool const consumed = bench.handler.handleKeyDown(browserKey(row.key, columns[column]));
            std::vector<std::string> const sent = bench.controller.take();
            std::string joined;
            for (std::string const& operation : sent)
                joined += (joined.empty() ? "" : " then ") + operation;
            std::string const where = std::string(row.name) + " in column " + std::to_string(column);
            EXPECT_EQ(consumed, expected != notConsumed) << where;
            EXPECT_EQ(joined, expected == notConsumed ? "" : expected) << where;
        }
    }

    // Caps Lock and the keypad's flag are no modifiers of the table.
    EXPECT_TRUE(bench.handler.handleKeyDown(browserKey(KeyCodeI, AlphaShiftKeyMask | NumericPadKeyMask)));
    EXPECT_EQ(bench.controller.take(), (std::vector<std::string>{"setMarkInPoint"}));

    // Return and its kin with the add-subclip button disabled: consumed, nothing added.
    bench.addSubclipEnabled = false;
    for (std::uint16_t key : {KeyCodeReturn, KeyCodeKeypadEnter, KeyCodeKeypadPlus}) {
        EXPECT_TRUE(bench.handler.handleKeyDown(browserKey(key)));
        EXPECT_TRUE(bench.controller.take().empty()) << key;
    }

    // Without a controller the keys of the table are still consumed.
    bench.handler.setMovieController(nullptr);
    EXPECT_TRUE(bench.handler.handleKeyDown(browserKey(KeyCodeI)));
    EXPECT_FALSE(bench.handler.handleKeyDown(browserKey(KeyCodeJ, ShiftKeyMask)));
}

TEST(LumoMovieKeyboardHandler, WhileDraggingTakesOnlyTheMarksAndTheSnapping)
{
    using namespace AppKit;
    KeyboardHandlerBench bench;
    bench.defaults.setObject(Foundation::Value(true), "SnapToObjectsInTimeline");
    struct Case {
        std::uint16_t key;
        std::uint32_t flags;
        bool consumed;
        std::vector<std::string> sent;
        bool snapping;
    };
    Case const cases[] = {
        {KeyCodeI, 0, true, {"setMarkInPoint"}, true},
        {KeyCodeO, ShiftKeyMask, true, {"setMarkOutPoint"}, true},
        {KeyCodeN, 0, true, {}, false},
        {KeyCodeN, 0, true, {}, true},
        {KeyCodeJ, 0, false, {}, true},
        {KeyCodeSpace, 0, false, {}, true},
        {KeyCodeLeftArrow, 0, false, {}, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(bench.handler.handleKeyDownWhileDragging(browserKey(c.key, c.flags)), c.consumed) << c.key;
        EXPECT_EQ(bench.controller.take(), c.sent) << c.key;
        EXPECT_EQ(bench.defaults.boolForKey("SnapToObjectsInTimeline"), c.snapping) << c.key;
    }
}

TEST(LumoKeyboardTypeSelect, SelectsByWhatWasTypedAfterAPause)
{
    using namespace std::chrono_literals;
    auto const clock = std::make_shared<Foundation::ManualRunLoopClock>();
    Foundation::RunLoop loop;
    loop.setClock(clock);
    AppKit::ArrayController<std::string> names;
    std::vector<std::string> const content{"Zebra", "cab", "Abacus", "xabyc", "ABle", "Cello", "Éclair"};
    names.setContent(content);

    struct Typed {
        std::string characters;
        // Seconds since the last key.
        double pause;
    };
    struct Case {
        char const* name;
        std::vector<Typed> keys;
        // The one selected afterwards; "" for the selection left as it was.
        std::string selected;
    };
    Case const cases[] = {
        {"a prefix wins over a substring", {{"a", 0}, {"b", 0.1}}, "Abacus"},
        {"else the first containing it", {{"b", 0}, {"y", 0.2}}, "xabyc"},
        {"upper case finds what lower case finds", {{"A", 0}, {"B", 0.1}, {"L", 0.1}}, "ABle"},
        {"a pause over 0.25 s starts a new search", {{"a", 0}, {"b", 0.1}, {"c", 0.3}}, "cab"},
        {"no match leaves the selection", {{"q", 0}, {"q", 0.1}}, ""},
        {"letters beyond ASCII", {{"É", 0}, {"C", 0.1}}, "Éclair"},
    };
    double now = 100;
    for (Case const& c : cases) {
        names.setSelectionIndexes({0});
        int posted = 0;
        LumoKeyboardTypeSelect select(&names, [&names](std::size_t i) { return names.arrangedObjects().at(i); },
                                      &loop);
        Foundation::NotificationCenter::Observation const observation =
            Foundation::NotificationCenter::defaultCenter().addObserver(
                kLumoKeyboardTypeSelectDidSelectSomething, &select,
                [&posted](Foundation::Notification const&) { ++posted; });
        for (Typed const& key : c.keys) {
            now += key.pause;
            // The timer of the key before has not fired yet: the pause is
            // the time stamps' only.
            select.keyDown(browserKey(0, 0, key.characters, now));
        }
        clock->advance(200ms);
        loop.runPending();
        EXPECT_EQ(names.selectedObjects(), (std::vector<std::string>{"Zebra"})) << c.name << ": too early";
        clock->advance(100ms);
        loop.runPending();
        std::string const expected = c.selected.empty() ? "Zebra" : c.selected;
        EXPECT_EQ(names.selectedObjects(), (std::vector<std::string>{expected})) << c.name;
        EXPECT_EQ(posted, c.selected.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(select.selectionString(), "") << c.name;
        now += 10;
    }

    // Typed again within the pause after a search: a new search all the same.
    LumoKeyboardTypeSelect select(&names, [&names](std::size_t i) { return names.arrangedObjects().at(i); }, &loop);
    select.keyDown(browserKey(0, 0, "c", now));
    clock->advance(300ms);
    loop.runPending();
    EXPECT_EQ(names.selectedObjects(), (std::vector<std::string>{"cab"}));
    select.keyDown(browserKey(0, 0, "x", now + 0.1));
    clock->advance(300ms);
    loop.runPending();
    EXPECT_EQ(names.selectedObjects(), (std::vector<std::string>{"xabyc"}));
    // A pending search goes with the object.
    {
        LumoKeyboardTypeSelect pending(&names, [&names](std::size_t i) { return names.arrangedObjects().at(i); },
                                       &loop);
        pending.keyDown(browserKey(0, 0, "z", now + 0.2));
        EXPECT_EQ(loop.timerCount(), 1u);
    }
    EXPECT_EQ(loop.timerCount(), 0u);
}

namespace {

// Records each recovery asked of it; answers yes.
class RecordingRecoveryAttempter : public LumoErrorRecoveryAttempter {
public:
    std::vector<std::size_t> asked;
    bool attemptRecoveryFromError(LumoPresentableError const&, std::size_t optionIndex) override
    {
        asked.push_back(optionIndex);
        return true;
    }
};

LumoPresentableError validationErrorWithOptions(std::string domain, std::vector<std::string> const& options,
                                                std::shared_ptr<LumoErrorRecoveryAttempter> attempter)
{
    LumoPresentableError error;
    error.error.domain = std::move(domain);
    error.error.code = 3;
    error.error.userInfo[kLumoLocalizedDescriptionKey] = Foundation::Value("Invalid Clip Title");
    Foundation::Array titles;
    for (std::string const& option : options)
        titles.push_back(Foundation::Value(option));
    if (!options.empty())
        error.error.userInfo[kLumoLocalizedRecoveryOptionsKey] = Foundation::Value(titles);
    error.recoveryAttempter = std::move(attempter);
    return error;
}

} // namespace

TEST(LumoValidationErrors, OfferOnlyTheSecondChoiceAndSendItToTheOriginalAttempter)
{
    std::string const validation = kLumoMetadataValidationErrorDomain;
    struct Case {
        char const* name;
        std::string domain;
        std::vector<std::string> options;
        // The options shown, and whether the window stands in for the
        // error's own attempter.
        std::vector<std::string> shown;
        bool narrowed;
        // Choosing the first option shown asks the error's own attempter
        // for this index; what the recovery answers.
        std::size_t askedIndex;
        bool recovered;
    };
    Case const cases[] = {
        {"three options", validation, {"A", "B", "C"}, {"B"}, true, 1, true},
        {"two options", validation, {"Keep", "Revert"}, {"Revert"}, true, 1, true},
        {"one option", validation, {"OK"}, {"OK"}, false, 0, true},
        {"no options", validation, {}, {}, false, 0, true},
        {"another domain", "com.vorn.quel.other", {"A", "B", "C"}, {"A", "B", "C"}, false, 0, true},
    };
    for (Case const& c : cases) {
        auto const own = std::make_shared<RecordingRecoveryAttempter>();
        LumoPresentableError const error = validationErrorWithOptions(c.domain, c.options, own);
        LumoPresentableError const shown = LumoValidationErrors::willPresentError(error);
        EXPECT_EQ(shown.error.domain, c.domain) << c.name;
        EXPECT_EQ(shown.error.code, 3) << c.name;
        EXPECT_EQ(LumoValidationErrors::recoveryOptions(shown.error), c.shown) << c.name;
        EXPECT_EQ(LumoValidationErrors::localizedDescription(shown.error), "Invalid Clip Title") << c.name;
        if (c.narrowed) {
            EXPECT_NE(shown.recoveryAttempter, error.recoveryAttempter) << c.name;
            EXPECT_EQ(shown.originalRecoveryAttempter, error.recoveryAttempter) << c.name;
        } else {
            EXPECT_EQ(shown.recoveryAttempter, error.recoveryAttempter) << c.name;
            EXPECT_EQ(shown.originalRecoveryAttempter, nullptr) << c.name;
            EXPECT_EQ(shown.error.userInfo, error.error.userInfo) << c.name;
        }
        // The sole button is the first shown.
        EXPECT_EQ(shown.recoveryAttempter->attemptRecoveryFromError(shown, 0), c.recovered) << c.name;
        EXPECT_EQ(own->asked, std::vector<std::size_t>{c.askedIndex}) << c.name;
    }

    // The window's recovery of an error it did not narrow: a validation
    // error without its original attempter recovers nothing; another
    // error's answer is yes.
    LumoPresentableError const plain = validationErrorWithOptions(validation, {"OK"}, nullptr);
    EXPECT_FALSE(LumoValidationErrors::attemptRecoveryFromError(plain, 0));
    EXPECT_TRUE(LumoValidationErrors::attemptRecoveryFromError(
        validationErrorWithOptions("com.vorn.quel.other", {"OK"}, nullptr), 0));
    // Without a description, a general one.
    LumoPresentableError bare;
    bare.error = Foundation::Error{validation, 9, {}};
    EXPECT_EQ(LumoValidationErrors::localizedDescription(LumoValidationErrors::willPresentError(bare).error),
              "The operation couldn\u2019t be completed. (" + validation + " error 9.)");
}

// The Activity window placed beside the browser, its outside at the top
// of the screen: its inside lies below its own title bar, or, shown for the
// first time and framed by nobody yet, below one as tall as the browser's.
TEST(LumoWindowUtilities, AWindowsInsideLeavesRoomForItsBorders)
{
    QRect const frame(1240, 0, 360, 1000);
    // A title bar of 20 and borders of 1 around the browser's inside.
    QRect const browserOuter(0, 0, 1240, 1000), browserInner(1, 20, 1238, 979);
    struct Case {
        char const* what;
        QRect outer, inner;
        QRect expected;
    } const cases[] = {
        {"framed: its own borders", {1240, 0, 360, 1000}, {1242, 24, 356, 974}, {1242, 24, 356, 974}},
        {"not shown yet: the browser's", {1240, 0, 360, 1000}, {1240, 0, 360, 1000}, {1241, 20, 358, 979}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoWindowUtilities::contentFrameForFrame(frame, c.outer, c.inner, browserOuter, browserInner),
                  c.expected)
            << c.what;
    // Nothing framed anywhere (no window manager): the inside is the frame.
    EXPECT_EQ(LumoWindowUtilities::contentFrameForFrame(frame, frame, frame, QRect(), QRect()), frame);
}

TEST(LumoWindowUtilities, TheWindowMenuListsTheShownWindowsNotLeftOutAsItOpens)
{
    auto const menu = std::make_shared<AppKit::Menu>("Window");
    menu->addItem("Browser", [](AppKit::MenuItem&) {}, "0", 8000);
    menu->needsUpdate = [](AppKit::Menu& opening) { LumoWindowUtilities::listWindowsInMenu(opening); };
    QMenu shown;
    new AppKit::QtMenuBinding(menu, &shown);
    // Titles of this test's windows only: other tests' windows may be up.
    auto const opened = [&shown] {
        Q_EMIT shown.aboutToShow();
        std::vector<std::string> titles;
        for (QAction* const action : shown.actions())
            if (action->isSeparator())
                titles.push_back("-");
            else if (action->text() == "Browser" || action->text().startsWith("Listed "))
                titles.push_back(action->text().toStdString());
        return titles;
    };
    QWidget notes, atlas, leftOut, neverShown, untitled;
    notes.setWindowTitle("Listed notes");
    atlas.setWindowTitle("Listed atlas");
    leftOut.setWindowTitle("Listed, left out");
    leftOut.setProperty("LumoExcludedFromWindowsMenu", true);
    neverShown.setWindowTitle("Listed, never shown");
    for (QWidget* const window : {&notes, &leftOut, &untitled})
        window->show();
    EXPECT_EQ(opened(), (std::vector<std::string>{"Browser", "-", "Listed notes"}));
    // Opened again: the list is made afresh, not added to.
    atlas.show();
    EXPECT_EQ(opened(), (std::vector<std::string>{"Browser", "-", "Listed atlas", "Listed notes"}));

    // Choosing an entry brings its window back to the front.
    QAction* atlasEntry = nullptr;
    for (QAction* const action : shown.actions())
        if (action->text() == "Listed atlas")
            atlasEntry = action;
    ASSERT_NE(atlasEntry, nullptr);
    atlas.hide();
    atlasEntry->trigger();
    EXPECT_TRUE(atlas.isVisible());

    notes.hide();
    EXPECT_EQ(opened(), (std::vector<std::string>{"Browser", "-", "Listed atlas"}));
}

/*
 * Drives menu and toolbar models through real Qt widgets and compares what the widgets show with
 * what the models hold. The menu tests bind the same small File and View tree to a menu bar, or
 * File alone to a popup, then open menus, press keys or trigger tags. A shared validator decides
 * what is enabled, and the items' actions count their runs by tag. The tag links both sides: a
 * QAction is found by its "tag" property. The toolbar test edits one toolbar, then makes a second
 * over the same defaults folder, so the order has to travel through the stored defaults.
 */
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "Platform/AppKit/QtToolbarBinding.h"
#include "Platform/AppKit/Toolbar.h"

#include "Foundation/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace AppKit;

namespace {

// Enables the items whose tags it is told, sets states, and counts.
struct Validator : MenuValidator {
    // Enabling is the return value, while the state is written into the item itself. An item whose
    // tag has no entry in states keeps the state it had, so a case that cares about a state must
    // name it.
    bool validateMenuItem(MenuItem& item) override
    {
        // A tag gets its entry the first time it is asked about, so comparing the whole map also
        // shows which items were not asked.
        ++asked[item.tag];
        if (auto const state = states.find(item.tag); state != states.end())
            item.state = state->second;
        return enabledTags.count(item.tag) > 0;
    }
    // Empty, it refuses each item that asks.
    std::set<int> enabledTags;
    std::map<int, MenuItemState> states;
    std::map<int, int> asked;
};

// The actions hold a pointer to this object, so it must stay where it was made and outlive every
// run of an action.
struct Menus {
    Menus()
    {
        validator = std::make_shared<Validator>();
        main = std::make_shared<Menu>();
        file = std::make_shared<Menu>("File");
        // File and View share one validator, so its tags and counts cover both; the main menu has
        // none.
        file->validator = validator;
        view = std::make_shared<Menu>("View");
        view->validator = validator;
        auto fileItem = main->addItem("File", {});
        fileItem->submenu = file;
        auto viewItem = main->addItem("View", {});
        viewItem->submenu = view;
        // Takes a tag and returns the action for it: count(2) gives a function that adds one to
        // ran[2].
        auto count = [this](int tag) { return [this, tag](MenuItem&) { ++ran[tag]; }; };
        // The last two arguments are the key equivalent and the tag. A lower-case letter means
        // Ctrl alone, so "i" becomes Ctrl+I, while a capital adds Shift.
        file->addItem("Import", count(1), "i", 1);
        file->addItem(MenuItem::separatorItem());
        file->addItem("Quit", count(2), "q", 2);
        view->addItem("Show Clips", count(3), "", 3);
        view->addItem("Sort", count(4), "S", 4); // Ctrl+Shift+S
        // With an empty action the item must stay disabled and refuse to run, even when the
        // validator would enable tag 5.
        view->addItem("No action", {}, "", 5);
    }
    std::shared_ptr<Validator> validator;
    std::shared_ptr<Menu> main, file, view;
    std::map<int, int> ran;
};

// Searches all levels below the root, so a menu bar also finds the items of its submenus. Actions
// that open a submenu are skipped. A missing property reads as 0, so only tags other than 0 tell
// items apart. Answers null when nothing matches.
QAction* actionWithTag(QWidget* root, int tag)
{
    for (QAction* action : root->findChildren<QAction*>())
        if (action->property("tag").toInt() == tag && !action->menu())
            return action;
    return nullptr;
}

} // namespace

// Both cases run over the same binding, so the second also proves that earlier answers are
// replaced: tag 1 goes from enabled to disabled, tag 4 from a dash to a check mark.
TEST(Menus, EachItemIsValidatedBeforeItsMenuOpensAndShowsItsStateMixedAsADash)
{
    Menus menus;
    QMainWindow window;
    window.setObjectName("browser");
    QtMenuBinding binding(menus.main, window.menuBar());
    // The menus are looked up by object name, which the binding is expected to take from the
    // menu's title.
    auto* const fileMenu = window.menuBar()->findChild<QMenu*>("File");
    auto* const viewMenu = window.menuBar()->findChild<QMenu*>("View");
    ASSERT_TRUE(fileMenu && viewMenu);
    QAction* const import = actionWithTag(fileMenu, 1);
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->objectName(), "Import");
    EXPECT_EQ(import->shortcut(), QKeySequence("Ctrl+I"));
    EXPECT_EQ(actionWithTag(viewMenu, 4)->shortcut(), QKeySequence("Ctrl+Shift+S"));

    struct Case {
        std::set<int> enabled;
        std::map<int, MenuItemState> states;
        std::map<int, bool> shownEnabled;
        // The state as the QAction carries it: 1 for On, 0 for Off, -1 for Mixed.
        std::map<int, int> shownState;
    };
    // In the first case tag 4 is mixed but not enabled, so it must show its dash while disabled:
    // state and enabling do not depend on each other.
    Case const cases[] = {
        {{1, 3}, {{3, MenuItemState::On}, {4, MenuItemState::Mixed}},
         {{1, true}, {2, false}, {3, true}, {4, false}, {5, false}}, {{3, 1}, {4, -1}}},
        {{2, 4}, {{3, MenuItemState::Off}, {4, MenuItemState::On}},
         {{1, false}, {2, true}, {3, false}, {4, true}, {5, false}}, {{3, 0}, {4, 1}}},
    };
    for (Case const& c : cases) {
        menus.validator->enabledTags = c.enabled;
        menus.validator->states = c.states;
        // Cleared for each case, so that the counts below belong to one opening of each menu.
        menus.validator->asked.clear();
        for (QMenu* const menu : {fileMenu, viewMenu}) {
            window.show();
            // popup returns at once, so the event loop has to run until the menu is really up.
            menu->popup(QPoint(0, 0));
            ASSERT_TRUE(runEventsUntil([&] { return menu->isVisible(); }));
            menu->hide();
        }
        for (auto const& [tag, enabled] : c.shownEnabled) {
            // Tags 1 and 2 belong to File, the higher ones to View.
            QAction* const action = actionWithTag(tag <= 2 ? fileMenu : viewMenu, tag);
            ASSERT_NE(action, nullptr) << tag;
            EXPECT_EQ(action->isEnabled(), enabled) << tag;
        }
        // Every item with an action was asked once per opening; the one
        // without never, the separator never.
        EXPECT_EQ(menus.validator->asked, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
        // A QAction is only checked or unchecked, so a mixed item is expected unchecked with an
        // icon for the dash. Tag 4 with -1 thus needs an icon and no check mark; with 1 it needs
        // the reverse.
        for (auto const& [tag, state] : c.shownState) {
            QAction* const action = actionWithTag(viewMenu, tag);
            EXPECT_EQ(action->property("state").toInt(), state) << tag;
            EXPECT_EQ(action->isChecked(), state == 1) << tag;
            EXPECT_EQ(!action->icon().isNull(), state == -1) << tag;
        }
    }
    // Opening and validating alone must not run an action.
    EXPECT_TRUE(menus.ran.empty());
}

// The whole map of runs is compared, so a wrong item that runs fails a case just as a missing run
// does.
TEST(Menus, AKeyEquivalentOrATagRunsItsItemOnlyWhenValidationEnablesIt)
{
    Menus menus;
    QMainWindow window;
    auto* const field = new QLineEdit(&window);
    window.setCentralWidget(field);
    QtMenuBinding binding(menus.main, window.menuBar());
    window.show();
    // The keys go to a focused text field, where shortcuts have to compete with typing.
    field->setFocus();

    struct Case {
        char const* what;
        std::set<int> enabled;
        std::function<void()> press;
        std::map<int, int> ran;
    };
    Case const cases[] = {
        {"Ctrl+Q enabled", {2}, [&] { QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier); }, {{2, 1}}},
        {"Ctrl+Q disabled", {}, [&] { QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier); }, {}},
        {"plain Q is typed, not Quit", {2},
         [&] {
             // The field must still be empty here; the cases before hold Ctrl and are expected to
             // type nothing.
             QTest::keyClick(field, Qt::Key_Q);
             EXPECT_EQ(field->text(), "q");
         },
         {}},
        {"Ctrl+S is not Ctrl+Shift+S", {4}, [&] { QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier); }, {}},
        {"Ctrl+Shift+S", {4},
         [&] { QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier); }, {{4, 1}}},
        {"Ctrl+Alt+Q is not Ctrl+Q", {2},
         [&] { QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier); }, {}},
        {"Ctrl+Q while a modal dialog is up", {2},
         [&] {
             // Tag 2 is enabled, so only the modal dialog can stop the shortcut. The dialog ends
             // with this function and does not block later cases.
             QDialog dialog;
             dialog.setWindowModality(Qt::ApplicationModal);
             dialog.show();
             QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
         },
         {}},
        {"tag enabled", {3}, [&] { EXPECT_TRUE(binding.triggerTag(3)); }, {{3, 1}}},
        {"tag disabled", {}, [&] { EXPECT_FALSE(binding.triggerTag(3)); }, {}},
        {"tag without an action", {5}, [&] { EXPECT_FALSE(binding.triggerTag(5)); }, {}},
        {"unknown tag", {1, 2, 3, 4}, [&] { EXPECT_FALSE(binding.triggerTag(77)); }, {}},
        {"an action triggered from Qt, enabled", {1},
         [&] { actionWithTag(window.menuBar(), 1)->trigger(); }, {{1, 1}}},
        // Its validation says no now, and shows it disabled.
        {"an action triggered from Qt, disabled", {},
         [&] {
             // The case before allowed tag 1, so the action may still look enabled when it is
             // triggered. The refusal has to come from asking the validator again.
             actionWithTag(window.menuBar(), 1)->trigger();
             EXPECT_FALSE(actionWithTag(window.menuBar(), 1)->isEnabled());
         },
         {}},
    };
    for (Case const& c : cases) {
        menus.ran.clear();
        menus.validator->enabledTags = c.enabled;
        menus.validator->asked.clear();
        c.press();
        EXPECT_EQ(menus.ran, c.ran) << c.what;
    }
}

// The first part rebuilds a menu bar by hand; the second only opens a popup and expects the new
// item there.
TEST(Menus, ItemsAddedLaterAppearWhenTheirMenuOpensOrTheBarIsRebuilt)
{
    {
        Menus menus;
        QMainWindow window;
        QtMenuBinding binding(menus.main, window.menuBar());
        auto clip = std::make_shared<Menu>("Clip");
        clip->validator = menus.validator;
        // This menu gets no validator, and the shared one enables nothing here. That
        // triggerTag(15001) still succeeds shows that an item with an action and no validator
        // counts as enabled.
        auto status = std::make_shared<Menu>("Status");
        status->addItem("OK", [](MenuItem&) {}, "", 15001);
        clip->addItem("Status", {}, "", 15000)->submenu = status;
        menus.main->addItem("Clip", {})->submenu = clip;
        // Rebuilt twice, so that menus left over from the first time would be counted below.
        binding.rebuild();
        binding.rebuild();
        // File, View and Clip; the nested Status is no direct child and is counted by the next
        // search.
        EXPECT_EQ(window.menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
        EXPECT_EQ(window.menuBar()->findChildren<QMenu*>("Status").size(), 1);
        binding.update();
        EXPECT_NE(actionWithTag(window.menuBar(), 15001), nullptr);
        EXPECT_TRUE(binding.triggerTag(15001));
    }

    Menus menus;
    QMenu popup;
    QtMenuBinding binding(menus.file, &popup);
    // Import, the separator and Quit.
    EXPECT_EQ(popup.actions().size(), 3);
    menus.file->addItem("Export", [](MenuItem&) {}, "e", 6);
    menus.validator->enabledTags = {6};
    popup.popup(QPoint(0, 0));
    ASSERT_TRUE(runEventsUntil([&] { return popup.isVisible(); }));
    popup.hide();
    // Checked with ASSERT because the lines below read index 3.
    ASSERT_EQ(popup.actions().size(), 4);
    EXPECT_EQ(popup.actions()[3]->property("tag").toInt(), 6);
    EXPECT_TRUE(popup.actions()[3]->isEnabled());
}

namespace {

struct RecordingToolbarDelegate : ToolbarDelegate {
    std::vector<std::string> toolbarDefaultItemIdentifiers(Toolbar const&) override
    {
        return {"import", ToolbarFlexibleSpaceItemIdentifier, "search"};
    }
    std::vector<std::string> toolbarAllowedItemIdentifiers(Toolbar const&) override
    {
        return allowed;
    }
    // Each refusal in the test has one cause: "nameless" is allowed but has no prototype, while
    // "forbidden" has a prototype but is not allowed here.
    std::vector<std::string> allowed{"import", "search", "eject", "nameless"};
};

} // namespace

TEST(Toolbar, ItemsComeFromPrototypesAndTheUsersOrderIsKeptInTheDefaults)
{
    TemporaryFolder folder;
    auto const delegate = std::make_shared<RecordingToolbarDelegate>();
    // The prototypes are added before load, so they are there when identifiers turn into items.
    // The toolbar gets the address of the defaults, which each block declares first so that they
    // outlive it.
    auto make = [&](Foundation::UserDefaults& defaults) {
        auto toolbar = std::make_unique<Toolbar>("Browser", delegate, &defaults);
        for (char const* identifier : {"import", "search", "eject", "forbidden"}) {
            ToolbarItem prototype;
            prototype.identifier = identifier;
            prototype.label = std::string(identifier) + " label";
            toolbar->addPrototype(prototype);
        }
        toolbar->load();
        return toolbar;
    };
    {
        Foundation::UserDefaults defaults("com.vorn.quel.test", folder.path());
        auto const toolbar = make(defaults);
        EXPECT_EQ(toolbar->defaultsKey(), "AppKitToolbar Browser");
        EXPECT_EQ(toolbar->itemIdentifiers(),
                  (std::vector<std::string>{"import", ToolbarFlexibleSpaceItemIdentifier, "search"}));
        EXPECT_EQ(toolbar->items()[0]->label, "import label");
        // Refused: not allowed, no prototype, out of range.
        EXPECT_FALSE(toolbar->insertItemWithIdentifier("forbidden", 0));
        EXPECT_FALSE(toolbar->insertItemWithIdentifier("nameless", 0));
        EXPECT_FALSE(toolbar->insertItemWithIdentifier("eject", 9));
        // From import, space, search: inserting gives import, eject, space, search; moving 0 to 3
        // gives eject, space, search, import; removing 1 leaves eject, search, import. The target
        // of a move is thus the item's final index.
        EXPECT_TRUE(toolbar->insertItemWithIdentifier("eject", 1));
        EXPECT_TRUE(toolbar->moveItem(0, 3));
        EXPECT_TRUE(toolbar->removeItemAtIndex(1));
        EXPECT_EQ(toolbar->itemIdentifiers(), (std::vector<std::string>{"eject", "search", "import"}));
        EXPECT_NE(toolbar->items()[0], toolbar->items()[2]);

        // On Qt: the actions follow the items; a click runs an enabled one.
        QToolBar bar;
        // The binding follows later changes by itself: the separator inserted below appears in the
        // bar without a call to the binding.
        QtToolbarBinding const binding(*toolbar, &bar);
        EXPECT_EQ(bar.objectName(), "Browser");
        auto names = [&] {
            QStringList shown;
            for (QAction* const action : bar.actions())
                shown << action->objectName();
            return shown;
        };
        EXPECT_EQ(names(), (QStringList{"eject", "search", "import"}));
        int ran = 0;
        toolbar->items()[0]->action = [&](ToolbarItem&) { ++ran; };
        bar.actions()[0]->trigger();
        // Set straight on the item; the next trigger must not run the action, so the count stays
        // at 1.
        toolbar->items()[0]->enabled = false;
        bar.actions()[0]->trigger();
        EXPECT_EQ(ran, 1);
        // The separator needs neither a prototype nor a place in the allowed list.
        EXPECT_TRUE(toolbar->insertItemWithIdentifier(ToolbarSeparatorItemIdentifier, 1));
        EXPECT_EQ(names(), (QStringList{"eject", ToolbarSeparatorItemIdentifier, "search", "import"}));
        EXPECT_TRUE(bar.actions()[1]->isSeparator());
        // Taken out again, so eject, search, import is the order left for the next block, which
        // drops eject and keeps the rest.
        EXPECT_TRUE(toolbar->removeItemAtIndex(1));
    }
    // A new toolbar reads the order back, without what is no longer allowed.
    delegate->allowed = {"import", "search"};
    {
        Foundation::UserDefaults defaults("com.vorn.quel.test", folder.path());
        auto const toolbar = make(defaults);
        EXPECT_EQ(toolbar->itemIdentifiers(), (std::vector<std::string>{"search", "import"}));
        toolbar->resetToDefaultItems();
        EXPECT_EQ(toolbar->itemIdentifiers(),
                  (std::vector<std::string>{"import", ToolbarFlexibleSpaceItemIdentifier, "search"}));
    }
    // Resetting is expected to remove the stored order, not to store the default one under the
    // key.
    Foundation::UserDefaults defaults("com.vorn.quel.test", folder.path());
    EXPECT_TRUE(defaults.objectForKey("AppKitToolbar Browser").isNull());
}

// Menus as the system builds them: items with a title, a tag, an action and
// a target, a key equivalent, a state (off, on, mixed), an enabled flag, a
// submenu and a represented object. Before a menu opens and before a key
// equivalent runs an item, the item is validated: its target (else its
// menu's validator) answers whether it is enabled and may set its state;
// a disabled item never runs. QtMenuBinding shows a menu on Qt's menus.
#pragma once

#include "Platform/AppKit/KeyEvent.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AppKit {

class Menu;
class MenuItem;

enum class MenuItemState { Off = 0, On = 1, Mixed = -1 };

class MenuValidator {
public:
    virtual ~MenuValidator() = default;
    // Whether the item is enabled now; it may set the item's state (and
    // title) on the way.
    virtual bool validateMenuItem(MenuItem& item) = 0;
};

class MenuItem {
public:
    using Action = std::function<void(MenuItem&)>;

    MenuItem() = default;
    MenuItem(std::string title, Action action, std::string keyEquivalent = {}, int tag = 0);
    static std::shared_ptr<MenuItem> separatorItem();

    std::string title;
    int tag = 0;
    Action action;
    // Asked first when the item is validated; not owned.
    std::weak_ptr<MenuValidator> target;
    // The character of the key ("q"); an upper-case letter implies Shift.
    std::string keyEquivalent;
    std::uint32_t keyEquivalentModifierMask = CommandKeyMask;
    MenuItemState state = MenuItemState::Off;
    // The item's own flag: what validation answered last, or what the owner
    // set when its menu does not validate.
    bool enabled = true;
    std::shared_ptr<Menu> submenu;
    std::any representedObject;
    bool separator = false;
    // Not shown, and not run by its key equivalent.
    bool hidden = false;
};

class Menu : public std::enable_shared_from_this<Menu> {
public:
    explicit Menu(std::string title = {});

    std::string title;
    // When set (the default), validation decides each item's enabled flag;
    // otherwise the items keep the flag their owner gave them.
    bool autoenablesItems = true;
    // Validates items without a target of their own; not owned.
    std::weak_ptr<MenuValidator> validator;
    // Called before the menu's items are validated to open it (and by
    // update), so that a menu whose items follow the program's state (a
    // list of its windows) makes them first; not before a key equivalent.
    std::function<void(Menu&)> needsUpdate;

    std::vector<std::shared_ptr<MenuItem>> const& items() const { return items_; }
    std::shared_ptr<MenuItem> addItem(std::shared_ptr<MenuItem> item);
    std::shared_ptr<MenuItem> addItem(std::string title, MenuItem::Action action, std::string keyEquivalent = {},
                                      int tag = 0);
    void insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
    void removeItem(std::shared_ptr<MenuItem> const& item);
    void removeAllItems();
    // Searches this menu, then its submenus in order.
    std::shared_ptr<MenuItem> itemWithTag(int tag) const;
    std::shared_ptr<MenuItem> itemWithTitle(std::string const& title) const;

    // Validates every item of this menu (not its submenus): what happens
    // before the menu opens.
    void update();
    // Validates one item and answers whether it is enabled: an item without
    // an action never is; a separator never is.
    bool validate(MenuItem& item) const;
    // Validates the item and runs its action when it is enabled; answers
    // whether it ran.
    bool performItem(MenuItem& item) const;
    // The enabled, visible item (here or in a submenu) whose key equivalent
    // the event is, validated and run; answers whether one ran.
    bool performKeyEquivalent(KeyEvent const& event);
    // The item, here or in a submenu, and the menu it is in.
    std::shared_ptr<Menu> menuOfItem(MenuItem const& item);

private:
    std::vector<std::shared_ptr<MenuItem>> items_;
};

// Whether the key event is the item's key equivalent: the same character
// (case-insensitively; an upper-case equivalent asks for Shift) and the
// same Shift, Control, Option and Command.
bool isKeyEquivalent(MenuItem const& item, KeyEvent const& event);

} // namespace AppKit

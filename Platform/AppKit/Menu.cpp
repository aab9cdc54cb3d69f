/*
 * Keeps a tree of menu items, decides which of them are enabled and runs their actions. Lookups
 * and key equivalents walk the tree through each item's submenu. A run goes through performItem,
 * which validates the item first, so an autoenabled item never runs on an answer left from the
 * last time its menu opened. update refreshes one level only, after needsUpdate has had its chance
 * to rebuild the items.
 */
#include "Platform/AppKit/Menu.h"

#include <algorithm>
#include <cctype>

namespace AppKit {

MenuItem::MenuItem(std::string title, Action action, std::string keyEquivalent, int tag)
    : title(std::move(title)), tag(tag), action(std::move(action)), keyEquivalent(std::move(keyEquivalent))
{
}

std::shared_ptr<MenuItem> MenuItem::separatorItem()
{
    auto item = std::make_shared<MenuItem>();
    item->separator = true;
    item->enabled = false;
    return item;
}

Menu::Menu(std::string title) : title(std::move(title)) {}

std::shared_ptr<MenuItem> Menu::addItem(std::shared_ptr<MenuItem> item)
{
    items_.push_back(item);
    return item;
}

std::shared_ptr<MenuItem> Menu::addItem(std::string title, MenuItem::Action action, std::string keyEquivalent, int tag)
{
    return addItem(std::make_shared<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent), tag));
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, std::size_t index)
{
    // An index past the end appends: with three items, index 9 is cut to 3.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), std::move(item));
}

void Menu::removeItem(std::shared_ptr<MenuItem> const& item)
{
    // Compares pointers, not contents: another item with the same title stays.
    std::erase(items_, item);
}

void Menu::removeAllItems()
{
    items_.clear();
}

namespace {

template <class Match>
std::shared_ptr<MenuItem> findItem(std::vector<std::shared_ptr<MenuItem>> const& items, Match const& match)
{
    // This whole level is tested before any submenu, so an item here wins over a deeper one with
    // the same tag or title.
    for (auto const& item : items)
        if (match(*item))
            return item;
    for (auto const& item : items)
        if (item->submenu)
            if (auto found = findItem(item->submenu->items(), match))
                return found;
    return nullptr;
}

} // namespace

std::shared_ptr<MenuItem> Menu::itemWithTag(int tag) const
{
    // Items made without a tag carry 0, so asking for 0 gives the first untagged item that is not
    // a separator.
    return findItem(items_, [tag](MenuItem const& item) { return !item.separator && item.tag == tag; });
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(std::string const& title) const
{
    return findItem(items_, [&title](MenuItem const& item) { return !item.separator && item.title == title; });
}

void Menu::update()
{
    // Runs before the loop starts because it may add or remove items, which would invalidate the
    // iteration.
    if (needsUpdate)
        needsUpdate(*this);
    for (auto const& item : items_)
        validate(*item);
}

bool Menu::validate(MenuItem& item) const
{
    if (item.separator)
        return false;
    // An item that opens a submenu is enabled for its submenu's sake.
    if (item.submenu && !item.action)
        return item.enabled = true;
    // Here the owner's flag is only read, never written, but an item without an action still
    // answers false.
    if (!autoenablesItems)
        return item.enabled && item.action;
    bool enabled = static_cast<bool>(item.action);
    if (enabled) {
        // An expired target counts as none, and the menu's validator is asked instead. With
        // neither alive, having an action is enough.
        if (auto const target = item.target.lock())
            enabled = target->validateMenuItem(item);
        else if (auto const menuValidator = validator.lock())
            enabled = menuValidator->validateMenuItem(item);
    }
    // Written after the validator returns, so its answer replaces whatever it put in the flag
    // itself.
    item.enabled = enabled;
    return enabled;
}

bool Menu::performItem(MenuItem& item) const
{
    if (!validate(item))
        return false;
    // The action may change the menu; the item stays alive while it runs.
    MenuItem::Action const action = item.action;
    // Called through the copy, so an action that assigns item.action does not destroy the function
    // it is running in.
    action(item);
    return true;
}

std::shared_ptr<Menu> Menu::menuOfItem(MenuItem const& item)
{
    // Matches by address, so a copy of an item is not found. The menu holding the item must be
    // owned by a shared_ptr, or shared_from_this throws.
    for (auto const& candidate : items_) {
        if (candidate.get() == &item)
            return shared_from_this();
        if (candidate->submenu)
            if (auto found = candidate->submenu->menuOfItem(item))
                return found;
    }
    return nullptr;
}

bool isKeyEquivalent(MenuItem const& item, KeyEvent const& event)
{
    if (item.separator || item.hidden || item.keyEquivalent.empty())
        return false;
    // Caps Lock, keypad, help and function bits are left out, so they never prevent a match.
    std::uint32_t const considered = ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask;
    std::uint32_t wanted = item.keyEquivalentModifierMask & considered;
    std::string key = item.keyEquivalent;
    // With the default mask, "Q" asks for Command and Shift, "q" for Command alone.
    if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0])))
        wanted |= ShiftKeyMask;
    if ((event.modifierFlags & considered) != wanted)
        return false;
    std::string typed = event.charactersIgnoringModifiers;
    auto const lower = [](std::string text) {
        // Works byte by byte. The lambda takes unsigned char because tolower is undefined for
        // negative values, which UTF-8 bytes can be as plain char.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    // Shift was already compared above, so case can be ignored here: Shift turns the typed
    // character into "Q", and that must still match.
    return lower(typed) == lower(key);
}

bool Menu::performKeyEquivalent(KeyEvent const& event)
{
    for (auto const& item : items_) {
        // Submenus go first, and one that ran nothing lets the search go on with this item and
        // those after it.
        if (item->submenu && item->submenu->performKeyEquivalent(event))
            return true;
        if (isKeyEquivalent(*item, event))
            return performItem(*item);
    }
    return false;
}

} // namespace AppKit

// A window's toolbar: its items are made from prototypes by identifier; a
// delegate names the default items and the ones the user may add; the
// user's order is kept in the user defaults under "AppKitToolbar
// <identifier>" and read back when the toolbar is made, without the
// identifiers no longer allowed.
#pragma once

#include "Foundation/Observable.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Foundation {
class UserDefaults;
}

namespace AppKit {

inline constexpr char const* ToolbarSeparatorItemIdentifier = "AppKitToolbarSeparatorItem";
inline constexpr char const* ToolbarSpaceItemIdentifier = "AppKitToolbarSpaceItem";
inline constexpr char const* ToolbarFlexibleSpaceItemIdentifier = "AppKitToolbarFlexibleSpaceItem";

struct ToolbarItem {
    std::string identifier;
    std::string label;
    std::string paletteLabel;
    std::string toolTip;
    std::string image;
    int tag = 0;
    std::function<void(ToolbarItem&)> action;
    bool enabled = true;
    std::any representedObject;
};

class Toolbar;

class ToolbarDelegate {
public:
    virtual ~ToolbarDelegate() = default;
    virtual std::vector<std::string> toolbarDefaultItemIdentifiers(Toolbar const& toolbar) = 0;
    // The separator and the spaces are always allowed.
    virtual std::vector<std::string> toolbarAllowedItemIdentifiers(Toolbar const& toolbar) = 0;
};

// Observers of "items" hear of every change of the items shown.
class Toolbar : public Foundation::Observable {
public:
    // The defaults hold the user's order; null keeps it in memory only.
    Toolbar(std::string identifier, std::shared_ptr<ToolbarDelegate> delegate,
            Foundation::UserDefaults* defaults = nullptr);

    std::string const& identifier() const { return identifier_; }
    // The key of the user's order in the defaults.
    std::string defaultsKey() const;

    // The item an identifier makes: a copy of its prototype.
    void addPrototype(ToolbarItem prototype);

    // Builds the items: the saved order when there is one, else the
    // delegate's default list; identifiers without a prototype or not
    // allowed are left out.
    void load();
    std::vector<std::shared_ptr<ToolbarItem>> const& items() const { return items_; }
    std::vector<std::string> itemIdentifiers() const;

    // The user's edits; each is saved. Answers no for an identifier that is
    // not allowed or has no prototype, or an index out of range.
    bool insertItemWithIdentifier(std::string const& identifier, std::size_t index);
    bool removeItemAtIndex(std::size_t index);
    bool moveItem(std::size_t from, std::size_t to);
    void resetToDefaultItems();

    bool isAllowed(std::string const& identifier) const;

private:
    std::shared_ptr<ToolbarItem> make(std::string const& identifier) const;
    void show(std::vector<std::string> const& identifiers);
    void save();

    std::string identifier_;
    std::shared_ptr<ToolbarDelegate> delegate_;
    Foundation::UserDefaults* defaults_;
    std::vector<ToolbarItem> prototypes_;
    std::vector<std::shared_ptr<ToolbarItem>> items_;
};

} // namespace AppKit

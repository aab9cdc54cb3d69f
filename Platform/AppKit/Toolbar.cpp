#include "Platform/AppKit/Toolbar.h"

#include "Foundation/UserDefaults.h"

#include <algorithm>

namespace AppKit {

namespace {

bool isStandard(std::string const& identifier)
{
    return identifier == ToolbarSeparatorItemIdentifier || identifier == ToolbarSpaceItemIdentifier ||
           identifier == ToolbarFlexibleSpaceItemIdentifier;
}

} // namespace

Toolbar::Toolbar(std::string identifier, std::shared_ptr<ToolbarDelegate> delegate, Foundation::UserDefaults* defaults)
    : identifier_(std::move(identifier)), delegate_(std::move(delegate)), defaults_(defaults)
{
}

std::string Toolbar::defaultsKey() const
{
    return "AppKitToolbar " + identifier_;
}

void Toolbar::addPrototype(ToolbarItem prototype)
{
    std::erase_if(prototypes_, [&](ToolbarItem const& kept) { return kept.identifier == prototype.identifier; });
    prototypes_.push_back(std::move(prototype));
}

bool Toolbar::isAllowed(std::string const& identifier) const
{
    if (isStandard(identifier))
        return true;
    if (!delegate_)
        return false;
    auto const allowed = delegate_->toolbarAllowedItemIdentifiers(*this);
    return std::find(allowed.begin(), allowed.end(), identifier) != allowed.end();
}

std::shared_ptr<ToolbarItem> Toolbar::make(std::string const& identifier) const
{
    if (!isAllowed(identifier))
        return nullptr;
    if (isStandard(identifier)) {
        auto item = std::make_shared<ToolbarItem>();
        item->identifier = identifier;
        return item;
    }
    for (ToolbarItem const& prototype : prototypes_)
        if (prototype.identifier == identifier)
            return std::make_shared<ToolbarItem>(prototype);
    return nullptr;
}

void Toolbar::show(std::vector<std::string> const& identifiers)
{
    willChangeValueForKey("items");
    items_.clear();
    for (std::string const& identifier : identifiers)
        if (auto item = make(identifier))
            items_.push_back(std::move(item));
    didChangeValueForKey("items");
}

void Toolbar::load()
{
    std::vector<std::string> identifiers;
    std::optional<Foundation::Array> saved;
    if (defaults_)
        saved = defaults_->arrayForKey(defaultsKey());
    if (saved) {
        for (Foundation::Value const& value : *saved)
            if (auto const* text = std::get_if<std::string>(&value.storage()))
                identifiers.push_back(*text);
    } else if (delegate_) {
        identifiers = delegate_->toolbarDefaultItemIdentifiers(*this);
    }
    show(identifiers);
}

std::vector<std::string> Toolbar::itemIdentifiers() const
{
    std::vector<std::string> identifiers;
    for (auto const& item : items_)
        identifiers.push_back(item->identifier);
    return identifiers;
}

void Toolbar::save()
{
    if (!defaults_)
        return;
    Foundation::Array identifiers;
    for (auto const& item : items_)
        identifiers.push_back(Foundation::Value(item->identifier));
    defaults_->setObject(Foundation::Value(std::move(identifiers)), defaultsKey());
}

bool Toolbar::insertItemWithIdentifier(std::string const& identifier, std::size_t index)
{
    if (index > items_.size() || !make(identifier))
        return false;
    auto identifiers = itemIdentifiers();
    identifiers.insert(identifiers.begin() + static_cast<std::ptrdiff_t>(index), identifier);
    show(identifiers);
    save();
    return true;
}

bool Toolbar::removeItemAtIndex(std::size_t index)
{
    if (index >= items_.size())
        return false;
    auto identifiers = itemIdentifiers();
    identifiers.erase(identifiers.begin() + static_cast<std::ptrdiff_t>(index));
    show(identifiers);
    save();
    return true;
}

bool Toolbar::moveItem(std::size_t from, std::size_t to)
{
    if (from >= items_.size() || to >= items_.size())
        return false;
    auto identifiers = itemIdentifiers();
    std::string const moved = identifiers[from];
    identifiers.erase(identifiers.begin() + static_cast<std::ptrdiff_t>(from));
    identifiers.insert(identifiers.begin() + static_cast<std::ptrdiff_t>(to), moved);
    show(identifiers);
    save();
    return true;
}

void Toolbar::resetToDefaultItems()
{
    if (defaults_)
        defaults_->removeObject(defaultsKey());
    show(delegate_ ? delegate_->toolbarDefaultItemIdentifiers(*this) : std::vector<std::string>{});
}

} // namespace AppKit

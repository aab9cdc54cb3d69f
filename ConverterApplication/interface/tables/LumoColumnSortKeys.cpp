/*
 * Maps columns to sort keys and back, and decides whether a saved sort order may be used again.
 * Both lookups scan the column table once per name and remember the answer, failures included, in
 * mutable maps behind const methods. The reverse lookup is built on the forward one, and
 * acceptedSortOrder on the reverse one, so the three agree on what a column's key is. The free
 * functions convert an order to its archive and back.
 */
#include "ConverterApplication/interface/tables/LumoColumnSortKeys.h"

#include "Foundation/KeyedArchive.h"

namespace {

// Makes a bound path comparable with the key of a sort descriptor:
// "arrangedObjects.source.displayName" becomes "source.displayName". Other keys pass unchanged.
std::string columnSortKeysWithoutArrangedPrefix(std::string key)
{
    constexpr std::string_view prefix = "arrangedObjects.";
    if (key.starts_with(prefix))
        key.erase(0, prefix.size());
    return key;
}

// A missing "ascending" or "selector" takes the struct's default, true or "compare:", but one of
// the wrong kind makes the descriptor unsound.
std::optional<LumoStoredSortDescriptor> columnSortKeysDescriptorOf(Foundation::Value const& value)
{
    if (!value.is<Foundation::Dictionary>())
        return std::nullopt;
    Foundation::Dictionary const& entry = value.as<Foundation::Dictionary>();
    auto const key = entry.find("key");
    auto const ascending = entry.find("ascending");
    auto const selector = entry.find("selector");
    if (key == entry.end() || !key->second.is<std::string>() || key->second.as<std::string>().empty())
        return std::nullopt;
    LumoStoredSortDescriptor descriptor{key->second.as<std::string>()};
    if (ascending != entry.end()) {
        if (!ascending->second.is<bool>() && !ascending->second.is<std::int64_t>())
            return std::nullopt;
        descriptor.ascending = ascending->second.boolValue();
    }
    if (selector != entry.end()) {
        if (!selector->second.is<std::string>() || selector->second.as<std::string>().empty())
            return std::nullopt;
        descriptor.selector = selector->second.as<std::string>();
    }
    return descriptor;
}

} // namespace

LumoColumnSortKeys::LumoColumnSortKeys(std::span<LumoClipTableColumn const> columns) : columns_(columns) {}

std::optional<LumoSortDescription> LumoColumnSortKeys::sortDescriptionFromColumnIdentifier(
    std::string const& identifier) const
{
    // The maps are filled without a lock, so even these const lookups must not run on several
    // threads at once.
    if (auto const cached = identifierToDescription_.find(identifier); cached != identifierToDescription_.end())
        return cached->second;
    std::optional<LumoSortDescription> description;
    for (LumoClipTableColumn const& column : columns_) {
        if (identifier != column.identifier)
            continue;
        // A sort key of its own wins over the bound path. If it is present but empty, the column
        // has no description; the path is not tried instead.
        char const* const key = column.sortKey ? column.sortKey : column.valueKeyPath;
        if (key && *key)
            description = LumoSortDescription{columnSortKeysWithoutArrangedPrefix(key),
                                              column.sortSelector ? column.sortSelector : "compare:"};
        break;
    }
    // An empty result is stored as well, so an unknown identifier is searched for only once. This
    // relies on the column table not changing during the object's life.
    identifierToDescription_[identifier] = description;
    return description;
}

// When several columns share a key, the first in table order answers for it.
std::optional<std::string> LumoColumnSortKeys::columnSortDescriptorColumnIdent(std::string const& key) const
{
    if (auto const cached = sortKeyToIdentifier_.find(key); cached != sortKeyToIdentifier_.end())
        return cached->second;
    std::optional<std::string> identifier;
    for (LumoClipTableColumn const& column : columns_)
        if (std::optional<LumoSortDescription> const description =
                sortDescriptionFromColumnIdentifier(column.identifier);
            description && description->key == key) {
            identifier = column.identifier;
            break;
        }
    sortKeyToIdentifier_[key] = identifier;
    return identifier;
}

// All or nothing: with three descriptors of which one names a key no column has, the whole order
// is refused, not shortened to two. An empty order is refused as well, so the caller falls back to
// its default.
std::optional<LumoStoredSortOrder> LumoColumnSortKeys::acceptedSortOrder(Foundation::Value const& stored) const
{
    std::optional<LumoStoredSortOrder> order = lumoSortOrderFromStored(stored);
    if (!order || order->empty())
        return std::nullopt;
    for (LumoStoredSortDescriptor const& descriptor : *order)
        if (!columnSortDescriptorColumnIdent(descriptor.key))
            return std::nullopt;
    return order;
}

LumoStoredSortOrder lumoDefaultSortOrder()
{
    return {{"source.displayName", true, "compare:"},
            {"displayMetadata.MXFClipDisplayOrder", true, "compare:"},
            {"displayMetadata.MXFClipDisplayFilename", true, "compareNumerically:"}};
}

std::optional<Foundation::Data> lumoArchivedSortOrder(LumoStoredSortOrder const& order)
{
    Foundation::Array array;
    for (LumoStoredSortDescriptor const& descriptor : order)
        array.push_back(Foundation::Dictionary{
            {"key", descriptor.key}, {"ascending", descriptor.ascending}, {"selector", descriptor.selector}});
    return Foundation::KeyedArchive::archivedData(array);
}

// Unlike the column arrangement, which skips unsound entries, one unsound descriptor discards the
// list, because leaving out a key would change how the remaining ones sort. An empty array is
// returned as an empty order.
std::optional<LumoStoredSortOrder> lumoSortOrderFromStored(Foundation::Value const& stored)
{
    if (!stored.is<Foundation::Data>())
        return std::nullopt;
    Foundation::Data const& bytes = stored.as<Foundation::Data>();
    std::optional<Foundation::Value> const value =
        Foundation::KeyedArchive::unarchive(std::span<std::uint8_t const>(bytes.data(), bytes.size()));
    if (!value || !value->is<Foundation::Array>())
        return std::nullopt;
    LumoStoredSortOrder order;
    for (Foundation::Value const& item : value->as<Foundation::Array>()) {
        std::optional<LumoStoredSortDescriptor> descriptor = columnSortKeysDescriptorOf(item);
        if (!descriptor)
            return std::nullopt;
        order.push_back(std::move(*descriptor));
    }
    return order;
}

// Which column sorts by which key: a column's sort description {key,
// selector} (its sort prototype's key, else its bound key path; its
// prototype's selector, else "compare:"), the column a sort descriptor's key
// belongs to, both cached; and the rule a stored sort order must pass to be
// restored: a non-empty list whose every key belongs to a column, shown or
// hidden. The stored form (user default "ClipViewDisplayOrder") is a keyed
// archive of [{"key", "ascending", "selector"}].
#pragma once

#include "ConverterApplication/interface/tables/LumoClipTableColumns.h"
#include "Foundation/Value.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct LumoSortDescription {
    std::string key;
    std::string selector;
    friend bool operator==(LumoSortDescription const&, LumoSortDescription const&) = default;
};

struct LumoStoredSortDescriptor {
    std::string key;
    bool ascending = true;
    std::string selector = "compare:";
    friend bool operator==(LumoStoredSortDescriptor const&, LumoStoredSortDescriptor const&) = default;
};
using LumoStoredSortOrder = std::vector<LumoStoredSortDescriptor>;

class LumoColumnSortKeys {
public:
    explicit LumoColumnSortKeys(std::span<LumoClipTableColumn const> columns = lumoClipTableColumns());

    // Nothing for an unknown column or one with neither key.
    std::optional<LumoSortDescription> sortDescriptionFromColumnIdentifier(std::string const& identifier) const;
    // The identifier of the column whose sort key is the key; nothing for none.
    std::optional<std::string> columnSortDescriptorColumnIdent(std::string const& key) const;
    // The stored order when it passes the rule above, else nothing (the
    // caller then takes the default descriptors as a whole).
    std::optional<LumoStoredSortOrder> acceptedSortOrder(Foundation::Value const& stored) const;

private:
    std::span<LumoClipTableColumn const> columns_;
    mutable std::map<std::string, std::optional<LumoSortDescription>> identifierToDescription_;
    mutable std::map<std::string, std::optional<std::string>> sortKeyToIdentifier_;
};

// The three ascending descriptors of source name, clip order and file name
// (numbers inside names by value).
LumoStoredSortOrder lumoDefaultSortOrder();

std::optional<Foundation::Data> lumoArchivedSortOrder(LumoStoredSortOrder const& order);
// Data that unarchives to an array of sound descriptors (a string key, a
// Boolean or number "ascending", a string selector or none); nothing for
// anything else, one unsound descriptor included.
std::optional<LumoStoredSortOrder> lumoSortOrderFromStored(Foundation::Value const& stored);

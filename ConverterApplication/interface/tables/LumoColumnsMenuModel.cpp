/*
 * Holds the entries of a column menu and the two-way mapping between their tags and column
 * identifiers. Entries and maps are built once in the constructor and afterwards only the check
 * marks change. A chosen tag is turned into a restore or a toggle on the layout passed in, and the
 * marks are then recomputed from that layout.
 */
#include "ConverterApplication/interface/tables/LumoColumnsMenuModel.h"

LumoColumnsMenuModel::LumoColumnsMenuModel(std::string defaultLayoutTitle, std::vector<Column> const& columns)
{
    items_.push_back({std::move(defaultLayoutTitle), DefaultLayoutTag, {}, false, false});
    items_.push_back({{}, SeparatorTag, {}, true, false});
    int tag = FirstColumnTag;
    // Tags follow the order of the list: the first column gets 1002, the third 1004. The separator
    // and the default item are left out of both maps, so looking up their tags gives nothing.
    for (Column const& column : columns) {
        items_.push_back({column.title, tag, column.identifier, false, false});
        identifierToTag_[column.identifier] = tag;
        tagToIdentifier_[tag] = column.identifier;
        ++tag;
    }
}

std::optional<int> LumoColumnsMenuModel::menuTagFromColumnIdentifier(std::string const& identifier) const
{
    auto const found = identifierToTag_.find(identifier);
    return found == identifierToTag_.end() ? std::nullopt : std::optional<int>(found->second);
}

std::optional<std::string> LumoColumnsMenuModel::columnIdentifierFromTag(int tag) const
{
    auto const found = tagToIdentifier_.find(tag);
    return found == tagToIdentifier_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void LumoColumnsMenuModel::updateColumnsMenu(LumoColumnLayout const& layout)
{
    // Entries without an identifier are excluded first, which keeps the default item and the
    // separator unchecked.
    for (Item& item : items_)
        item.checked = !item.identifier.empty() && layout.columnActive(item.identifier);
}

bool LumoColumnsMenuModel::toggleColumnMenuItemAction(int tag, LumoColumnLayout& layout,
                                                      std::optional<LumoColumnArrangement> const& defaultArrangement)
{
    bool changed = false;
    if (tag == DefaultLayoutTag) {
        // The restore is not compared with the layout before it, so the answer is true whenever a
        // non-empty arrangement was applied.
        if (defaultArrangement && !defaultArrangement->empty()) {
            layout.doRestoreColumnArrangements(*defaultArrangement);
            changed = true;
        }
    } else if (std::optional<std::string> const identifier = columnIdentifierFromTag(tag)) {
        changed = layout.toggleColumn(*identifier);
    }
    // Runs even when nothing changed, for instance when the last shown column refused to be
    // hidden, so the marks match the layout on return.
    updateColumnsMenu(layout);
    return changed;
}

// The Columns menu without a widget: the default-layout item (tag 1000), a
// separator (1001), then one item per column in the order the table had
// when the menu was built (1002, 1003, ...), the two tag dictionaries, and
// check marks that follow the layout: a column's item is checked exactly
// when the column is shown; the default-layout item never is.
#pragma once

#include "ConverterApplication/interface/tables/LumoColumnLayout.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class LumoColumnsMenuModel {
public:
    static constexpr int DefaultLayoutTag = 1000;
    static constexpr int SeparatorTag = 1001;
    static constexpr int FirstColumnTag = 1002;

    struct Item {
        std::string title;
        int tag = 0;
        // Empty for the default-layout item and the separator.
        std::string identifier;
        bool separator = false;
        bool checked = false;
    };
    struct Column {
        std::string identifier;
        std::string title;
    };

    LumoColumnsMenuModel(std::string defaultLayoutTitle, std::vector<Column> const& columns);

    std::vector<Item> const& items() const { return items_; }
    std::optional<int> menuTagFromColumnIdentifier(std::string const& identifier) const;
    std::optional<std::string> columnIdentifierFromTag(int tag) const;
    void updateColumnsMenu(LumoColumnLayout const& layout);

    // The item's action: the default-layout item restores the default
    // arrangement (none: nothing changes), a column's item toggles its
    // column. Answers whether the layout changed; the check marks follow.
    bool toggleColumnMenuItemAction(int tag, LumoColumnLayout& layout,
                                    std::optional<LumoColumnArrangement> const& defaultArrangement);

private:
    std::vector<Item> items_;
    std::map<std::string, int> identifierToTag_;
    std::map<int, std::string> tagToIdentifier_;
};

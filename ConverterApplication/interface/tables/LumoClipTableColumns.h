// The clips table's columns as data: what each shows of a clip (the key
// path of its bound value), how it sorts, its first width, how its cell
// renders the value and whether the user edits it in place. The table, its
// default layout resource and the layout readers all read this one table.
#pragma once

#include <span>
#include <string>

enum class LumoClipColumnCell {
    Text,
    // LumoFileSizeFormatter; LumoBooleanFormatter; a date in the user's
    // locale; the list view's status word; the task progress bar.
    FileSize,
    Boolean,
    Date,
    ClipStatus,
    StatusBar,
};

struct LumoClipTableColumn {
    char const* identifier;
    char const* title;
    // The bound value's key path on the clip (without "arrangedObjects.").
    char const* valueKeyPath;
    // The sort prototype's key and selector; null for none.
    char const* sortKey;
    char const* sortSelector;
    double width;
    LumoClipColumnCell cell;
    bool editable;
    // The Columns menu's title when it is not the header's.
    char const* menuTitle = nullptr;
};

// Every column in the order the table first shows them.
std::span<LumoClipTableColumn const> lumoClipTableColumns();
// The column of the identifier; null for none.
LumoClipTableColumn const* lumoClipTableColumn(std::string const& identifier);

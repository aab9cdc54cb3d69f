// The keys of a clip's in/out point table without a widget. Delete or
// Forward Delete while the table has the focus removes the selected points
// that are editable and selects the row above the last selected one (row 0
// when that was the first), or beeps when none could go. E, and Delete or
// Forward Delete while the table does not have the focus, switch every
// selected point between enabled and disabled; a point whose enabling is
// inhibited is always disabled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct LumoInOutPointRow {
    bool selected = false;
    bool editable = false;
    bool enabled = false;
    bool inhibitEnabling = false;
};

struct LumoInOutKeyAnswer {
    // No: the key is the table's ordinary handling.
    bool handled = false;
    // Rows whose points go, ascending.
    std::vector<std::size_t> removals;
    // Rows and the enabled state each gets.
    std::vector<std::pair<std::size_t, bool>> toggles;
    // After the removals, in the rows that are left.
    std::optional<std::size_t> rowToSelect;
    bool beep = false;
};

LumoInOutKeyAnswer lumoInOutKeyDown(std::uint16_t keyCode, bool tableIsFirstResponder,
                                    std::span<LumoInOutPointRow const> rows);

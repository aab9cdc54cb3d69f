/*
 * Turns one key press and a description of the rows into a plain answer (removals, toggles, a row
 * to select, a beep) and changes no point itself; the caller carries the answer out.
 */
#include "ConverterApplication/interface/tables/LumoInOutKeys.h"

#include "Platform/AppKit/KeyCodes.h"

LumoInOutKeyAnswer lumoInOutKeyDown(std::uint16_t keyCode, bool tableIsFirstResponder,
                                    std::span<LumoInOutPointRow const> rows)
{
    LumoInOutKeyAnswer answer;
    bool const deleting = keyCode == AppKit::KeyCodeDelete || keyCode == AppKit::KeyCodeForwardDelete;
    if (deleting && tableIsFirstResponder) {
        answer.handled = true;
        std::optional<std::size_t> lastSelected;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (!rows[row].selected)
                continue;
            lastSelected = row;
            if (rows[row].editable)
                answer.removals.push_back(row);
        }
        if (answer.removals.empty())
            answer.beep = true;
        else if (lastSelected)
            answer.rowToSelect = *lastSelected == 0 ? 0 : *lastSelected - 1;
        return answer;
    }
    // A delete with the focus has already returned, so here it means the table lacks the focus. An
    // inhibited row gets false even when already disabled; otherwise the state flips.
    if (keyCode == AppKit::KeyCodeE || deleting) {
        answer.handled = true;
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows[row].selected)
                answer.toggles.emplace_back(row, !rows[row].inhibitEnabling && !rows[row].enabled);
    }
    return answer;
}

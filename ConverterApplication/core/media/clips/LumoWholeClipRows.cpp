/*
 * Finds the row that stands for a whole clip and steps the selection between such rows, passing
 * over the partial ranges among them. Both functions walk the arranged rows, so the order on show
 * decides what is next.
 */
#include "ConverterApplication/core/media/clips/LumoWholeClipRows.h"

#include "ConverterLibrary/LumoSubclip.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace LumoWholeClipRows {

std::shared_ptr<LumoSubclip> wholeClipForClip(Rows const& rows, LumoMediaObjectProtocol const* clip)
{
    for (std::shared_ptr<LumoSubclip> const& row : rows.arrangedObjects())
        if (row && row->wholeClipAsBool() && row->clip().get() == clip)
            return row;
    return nullptr;
}

void selectPrevNextWholeClip(Rows& rows, int direction)
{
    auto const& arranged = rows.arrangedObjects();
    if (arranged.empty())
        return;
    std::vector<std::shared_ptr<LumoSubclip>> const selected = rows.selectedObjects();
    if (selected.empty()) {
        rows.setSelectionIndexes({direction < 0 ? arranged.size() - 1 : 0});
        return;
    }
    // A selected partial range counts as its clip: the step starts from that clip's whole-clip
    // row, and without one the selection stays.
    std::shared_ptr<LumoSubclip> const& first = selected.front();
    std::shared_ptr<LumoSubclip> const current = first ? wholeClipForClip(rows, first->displayClip().get()) : nullptr;
    if (!current)
        return;
    std::vector<std::shared_ptr<LumoSubclip>> wholes;
    for (std::shared_ptr<LumoSubclip> const& row : arranged)
        if (row && row->wholeClipAsBool())
            wholes.push_back(row);
    // current came from these same rows by the same test, so find cannot miss. With three whole
    // clips, a step forward from index 2 gives 3, clamped back to 2.
    auto const at = std::find(wholes.begin(), wholes.end(), current) - wholes.begin();
    auto const last = static_cast<std::ptrdiff_t>(wholes.size()) - 1;
    std::ptrdiff_t const next = std::clamp<std::ptrdiff_t>(at + (direction < 0 ? -1 : direction > 0 ? 1 : 0), 0, last);
    rows.setSelectedObjects({wholes[static_cast<std::size_t>(next)]});
}

} // namespace LumoWholeClipRows

/*
 * Turns the selected source and clip identifiers into plain values for the user defaults and reads
 * such values back. On the way out, storedForm builds the array and save hands it to the defaults.
 * On the way in, entriesOf checks the type of each value before using it, and its result feeds the
 * restore template in the header.
 */
#include "ConverterApplication/interface/sources/LumoSavedSourceSelection.h"

namespace LumoSavedSourceSelection {

Foundation::Array storedForm(std::vector<std::int64_t> const& selectedSourceIDs,
                             std::vector<std::int64_t> const& selectedClipIDs)
{
    Foundation::Array fileIDs;
    for (std::int64_t id : selectedClipIDs)
        fileIDs.emplace_back(id);
    Foundation::Array entries;
    // Sources {7, 0, 9} with clips {1, 2} give two entries, 7 and 9, each with the list {1, 2}.
    for (std::int64_t id : selectedSourceIDs) {
        if (id == 0)
            continue;
        Foundation::Dictionary entry;
        entry.insert_or_assign("DiscID", Foundation::Value(id));
        entry.insert_or_assign("FileIDs", Foundation::Value(fileIDs));
        entries.emplace_back(std::move(entry));
    }
    return entries;
}

void save(Foundation::UserDefaults& defaults, std::vector<std::int64_t> const& selectedSourceIDs,
          std::vector<std::int64_t> const& selectedClipIDs)
{
    defaults.setObject(Foundation::Value(storedForm(selectedSourceIDs, selectedClipIDs)), kLumoSelectedSourcesKey);
}

std::vector<LumoSavedSourceEntry> entriesOf(Foundation::Value const& stored)
{
    std::vector<LumoSavedSourceEntry> entries;
    if (!stored.is<Foundation::Array>())
        return entries;
    for (Foundation::Value const& item : stored.as<Foundation::Array>()) {
        if (!item.is<Foundation::Dictionary>())
            continue;
        auto const& fields = item.as<Foundation::Dictionary>();
        auto const disc = fields.find("DiscID");
        if (disc == fields.end() || !disc->second.is<std::int64_t>())
            continue;
        LumoSavedSourceEntry entry{disc->second.as<std::int64_t>(), {}};
        // A missing or misshapen "FileIDs" does not cost the entry: it is kept with an empty list,
        // so its source is selected again without clips.
        if (auto const files = fields.find("FileIDs"); files != fields.end() && files->second.is<Foundation::Array>())
            for (Foundation::Value const& id : files->second.as<Foundation::Array>())
                if (id.is<std::int64_t>())
                    entry.fileIDs.push_back(id.as<std::int64_t>());
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace LumoSavedSourceSelection

// The import configuration's choices for an import work item that stand on
// the clip alone: which sound channels the movie gets, and the movie's
// extension. (Where the movie goes and under which name comes with the
// sources' display names and device media identifiers.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class LumoMediaObject;

namespace LumoImportConfigCategory {

// What these choices ask of an import work item; the import items answer it.
class ImportItem {
public:
    virtual ~ImportItem() = default;
    // The clip imported.
    virtual std::shared_ptr<LumoMediaObject> file() const = 0;
};

// Bit n is channel n + 1. Every channel, unless the defaults'
// importOnlyMonitoredAudioChannels is on: then channels 2k+1 and 2k+2 for
// each monitored pair k of the clip's properties that the clip has both
// channels of (by its display metadata's clipAudioChannelCount).
std::uint32_t importAudioBitmapForWorkItem(ImportItem const& item);

// The path with ".mov" appended unless its extension is "mov" in any case.
std::string private_fileWithMovExtension(std::string const& path);

} // namespace LumoImportConfigCategory

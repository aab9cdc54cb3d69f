// The import configuration's choices for an import work item, made on the
// main thread before the item is scheduled: where the movie goes (the import
// folder, or the clip's own, and a folder per medium that a hidden marker
// ties to the medium's identifier), under which free name, reserved by an
// empty placeholder; and which sound channels it gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class LumoImportWorkItem;

namespace LumoImportConfigCategory {

// The marker inside a medium's folder, holding its identifier.
inline constexpr char kLumoMediaIdMarkerName[] = ".ombra_mediaid";

// Sets the item's import folder and the movie's path below it and answers
// the movie's absolute path. With unique names (OverwriteFiles off) the
// name is numbered "<name> (<n>)" until neither the movie nor the item's
// placeholder exists, and the placeholder is created empty. Raises "The
// import directory at '%@' is missing. ...", "The clip being imported has
// neither a filename nor a title attribute", "Failed to create import
// placeholder file. ...", "Abandoned attempt to generate a unique output
// filename", and "Invalid import file name '%@'" for a medium named "." or
// "..".
std::string importLocationForWorkItem(LumoImportWorkItem& item);
// With the base folder given in place of the one the defaults choose.
std::string importLocationForWorkItem(LumoImportWorkItem& item, std::string baseFolder);

// Bit n is channel n + 1. Every channel, unless the defaults'
// importOnlyMonitoredAudioChannels is on: then channels 2k+1 and 2k+2 for
// each monitored pair k of the clip's properties that the clip has both
// channels of (by its display metadata's clipAudioChannelCount).
std::uint32_t importAudioBitmapForWorkItem(LumoImportWorkItem const& item);

// The marker's text; nothing when it is missing or cannot be read.
std::optional<std::string> private_readDeviceMediaIDFromClipsDirectory(std::string const& folder);
// Writes the marker (not atomically) when the identifier is not empty;
// failures are ignored.
void private_writeDeviceMediaID(std::string const& identifier, std::string const& folder);

// Whether anything is at the path, a link that leads nowhere included.
bool private_pathIsTaken(std::string const& path);

// The path with ".mov" appended unless its extension is "mov" in any case.
std::string private_fileWithMovExtension(std::string const& path);

} // namespace LumoImportConfigCategory

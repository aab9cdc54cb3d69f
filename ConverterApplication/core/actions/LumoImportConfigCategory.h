// The import configuration's choices for an import work item, made on the
// main thread before the item is scheduled: where the movie goes (the import
// folder, or the clip's own, and a folder per medium that a hidden marker
// ties to the medium's identifier), under which free name, reserved by an
// empty placeholder; and which sound channels it gets.
//
// Names come from media and users (medium names, clip titles): a medium's
// folder is always one component directly inside the base folder, and the
// placeholder is made inside the chosen folder without following a link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class LumoImportWorkItem;
namespace LumoImportPlaceholders {
class BeingWritten;
}

class LumoImportConfigCategory {
public:
    // The marker inside a medium's folder, holding its identifier.
    static constexpr char kLumoMediaIdMarkerName[] = ".ombra_mediaid";
    // A marker longer than this is none of ours.
    static constexpr std::size_t kLumoMediaIdMarkerLimit = 1024;

    // How many numbered names are tried before giving up (tests shrink it).
    explicit LumoImportConfigCategory(int uniqueNameCandidates = 100000) : uniqueNameCandidates_(uniqueNameCandidates)
    {
    }

    // Sets the item's import folder and the movie's path below it and answers
    // the movie's absolute path. With unique names (OverwriteFiles off) the
    // name is numbered "<name> (<n>)" until neither the movie nor the item's
    // placeholder exists, and the placeholder is created empty. Raises "The
    // import directory at '%@' is missing. ...", "The clip being imported has
    // neither a filename nor a title attribute", "Failed to create import
    // placeholder file. ..." and "Abandoned attempt to generate a unique
    // output filename". The items of one request share `beingWritten`, so
    // that each folder is listed about once for each of them (none: a
    // listing of this call's own).
    std::string importLocationForWorkItem(LumoImportWorkItem& item,
                                          LumoImportPlaceholders::BeingWritten* beingWritten = nullptr) const;
    // With the base folder given in place of the one the defaults choose.
    std::string importLocationForWorkItem(LumoImportWorkItem& item, std::string baseFolder,
                                          LumoImportPlaceholders::BeingWritten* beingWritten = nullptr) const;

    // Bit n is channel n + 1. Every channel, unless the defaults'
    // importOnlyMonitoredAudioChannels is on: then channels 2k+1 and 2k+2
    // for each monitored pair k of the clip's properties that the clip has
    // both channels of (by its display metadata's clipAudioChannelCount).
    std::uint32_t importAudioBitmapForWorkItem(LumoImportWorkItem const& item) const;

    // The folder name of a medium: "/" as ":", control characters as "-",
    // no leading dots; "Untitled" (localised) when nothing is left.
    static std::string private_folderNameForMedium(std::string const& name);
    // The marker's text: a regular file (no link, no FIFO) of at most
    // kLumoMediaIdMarkerLimit bytes of UTF-8; nothing otherwise.
    static std::optional<std::string> private_readDeviceMediaIDFromClipsDirectory(std::string const& folder);
    // Writes the marker beside and renames it into place when the
    // identifier is not empty; failures are ignored.
    static void private_writeDeviceMediaID(std::string const& identifier, std::string const& folder);
    // Whether anything is at the path, a link that leads nowhere included.
    static bool private_pathIsTaken(std::string const& path);
    // The path with ".mov" appended unless its extension is "mov" in any case.
    static std::string private_fileWithMovExtension(std::string const& path);

private:
    int uniqueNameCandidates_;
};

// The sources and clips selected when the program quit, kept in the user
// defaults under "SelectedSources": one dictionary per selected source with
// a persistent identifier, {"DiscID": the source's, "FileIDs": the
// persistent identifiers of every clip selected then}, each entry carrying
// the same clip list. The defaults file is the user's and may have been
// edited by hand: what has the wrong shape is skipped entry by entry.
#pragma once

#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"

#include <algorithm>
#include <cstdint>
#include <vector>

inline constexpr char kLumoSelectedSourcesKey[] = "SelectedSources";

struct LumoSavedSourceEntry {
    std::int64_t discID = 0;
    std::vector<std::int64_t> fileIDs;
    friend bool operator==(LumoSavedSourceEntry const&, LumoSavedSourceEntry const&) = default;
};

namespace LumoSavedSourceSelection {

// The stored form of the selection; sources without a persistent identifier
// (0) get no entry.
Foundation::Array storedForm(std::vector<std::int64_t> const& selectedSourceIDs,
                             std::vector<std::int64_t> const& selectedClipIDs);
void save(Foundation::UserDefaults& defaults, std::vector<std::int64_t> const& selectedSourceIDs,
          std::vector<std::int64_t> const& selectedClipIDs);
// The entries of a stored value: not an array gives none; an entry that is
// no dictionary or has no integer "DiscID" is skipped, as is every clip
// identifier that is no integer.
std::vector<LumoSavedSourceEntry> entriesOf(Foundation::Value const& stored);

template <class SourcePtr, class ClipPtr>
struct Restored {
    std::vector<SourcePtr> sources;
    std::vector<ClipPtr> clips;
};

// What to select again: for every entry, each arranged source with its
// identifier, and those of its files named by the entry that the clips
// controller arranges now. `filesOf(source)` gives a source's clips.
template <class SourcePtr, class ClipPtr, class FilesOf>
Restored<SourcePtr, ClipPtr> restore(std::vector<LumoSavedSourceEntry> const& entries,
                                     std::vector<SourcePtr> const& arrangedSources,
                                     std::vector<ClipPtr> const& arrangedClips, FilesOf filesOf)
{
    Restored<SourcePtr, ClipPtr> restored;
    auto const contains = [](auto const& list, auto const& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    for (LumoSavedSourceEntry const& entry : entries)
        for (SourcePtr const& source : arrangedSources) {
            if (!source || source->persistentSourceID() != entry.discID)
                continue;
            if (!contains(restored.sources, source))
                restored.sources.push_back(source);
            for (ClipPtr const& clip : filesOf(source))
                if (clip && contains(entry.fileIDs, clip->persistentMediaID()) && contains(arrangedClips, clip) &&
                    !contains(restored.clips, clip))
                    restored.clips.push_back(clip);
        }
    return restored;
}

} // namespace LumoSavedSourceSelection

// The sources list's members that need no window: adding the sources found
// at a folder (from the factory, registered with the catalogue, online,
// synchronised), finding a listed source by catalogue id or unique
// identifier, refreshing one, and restoring the catalogue's folder sources
// at launch. The browser's list controller wraps a LumoSourceList.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MXFFileSource;
class MXFFileSourceSynchronisationDelegate;

// Shown by display order (available first), then by name.
struct LumoSourceList {
    std::vector<std::shared_ptr<MXFFileSource>> sources;
    void sort();
};

namespace LumoSourcesCategory {

using Sources = std::vector<std::shared_ptr<MXFFileSource>>;

// The sources at the folder, each listed once (a listed source of the same
// catalogue id is used again) and synchronised; empty for a path that is no
// folder.
Sources addSourcesForPath(LumoSourceList& list, std::string const& path, MXFFileSourceSynchronisationDelegate* delegate);
bool sourcesContainSourceWithID(LumoSourceList const& list, std::int64_t persistentID);
bool sourcesContainSourceUniqueID(LumoSourceList const& list, std::string const& uniqueID);
// Synchronises an available folder source.
void refreshSource(MXFFileSource& source);

} // namespace LumoSourcesCategory

namespace LumoPersistentSourcesCategory {

// The catalogue's folder sources, at their recorded paths (found again
// through their alias when moved); a folder that is gone gives an offline
// source rebuilt from the catalogue. Answers how many were added.
std::size_t restorePersistentSources(LumoSourceList& list, MXFFileSourceSynchronisationDelegate* delegate);

} // namespace LumoPersistentSourcesCategory

// The sources list's members that need no window: adding the sources found
// at a folder (from the factory, registered with the catalogue, online,
// synchronised), finding a listed source by catalogue id or unique
// identifier, refreshing one, and restoring the catalogue's folder sources
// at launch. The browser's list controller wraps a LumoSourceList.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MXFFileSource;
class MXFFileSourceSynchronisationDelegate;

// Posted on the default centre with the sources (a LumoSourcesCategory::Sources
// payload) that came online or went offline.
inline constexpr char kMXFOmbraSourcesCameOnline[] = "kMXFOmbraSourcesCameOnline";
inline constexpr char kMXFOmbraSourcesWentOffline[] = "kMXFOmbraSourcesWentOffline";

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

// Asked once, with how many recorded folders cannot be read, whether to look
// for them through their aliases.
using LookForMissing = std::function<bool(std::size_t missing)>;

// The catalogue's folder sources, at their recorded paths; a folder that
// cannot be read is looked for through its alias when `lookForMissing`
// agrees (always without one), and one not found again gives an offline
// source rebuilt from the catalogue. Answers how many were added; counts in
// `unresolved` the folders looked for and not found.
std::size_t restorePersistentSources(LumoSourceList& list, MXFFileSourceSynchronisationDelegate* delegate,
                                     LookForMissing const& lookForMissing = {}, std::size_t* unresolved = nullptr);

} // namespace LumoPersistentSourcesCategory

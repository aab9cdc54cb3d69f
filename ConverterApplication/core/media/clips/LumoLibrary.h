// The application's one list of sources, through which any part of the
// application finds a source by its catalogue id, or every source that
// holds a clip with a given UMID. Workers look sources up while the main
// thread replaces or edits the list: the list lives under a mutex, readers
// get a copy of it, and lookups walk a copy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MXFSource;

class LumoLibrary {
public:
    using Sources = std::vector<std::shared_ptr<MXFSource>>;

    // Made empty on the first call, never freed.
    static LumoLibrary& sharedLibrary();

    Sources sources() const;
    void setSources(Sources sources);
    // Changes the list in place under the lock (add, remove, reorder).
    void editSources(std::function<void(Sources&)> const& edit);

    // The first listed source with that persistent id; null when none.
    std::shared_ptr<MXFSource> sourceWithPersistentID(std::int64_t persistentID) const;
    // Each listed source that the catalogue's clip rows of the UMID name
    // (in any case), once; on the calling thread's catalogue connection.
    Sources sourcesWithClipUMID(std::string const& umid) const;

private:
    mutable std::mutex mutex_;
    Sources sources_;
};

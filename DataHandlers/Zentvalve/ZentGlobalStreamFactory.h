// One stream per virtual clip path for the whole process, shared by every
// handler that reads that clip, with the number of handlers using it. A
// stream has one read position, so each entry carries the lock under which
// a seek and its read are one step; the factory's own lock guards only the
// cache and the counts, never a read.
#pragma once

#include "ZentSDK/API/ZentStream.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace DataHandlers {

class ZentGlobalStreamFactory {
public:
    struct SharedStream {
        std::shared_ptr<ZentStream> stream;
        std::mutex lock;
        long uses = 0;
    };

    static ZentGlobalStreamFactory& sharedStreamFactory();

    // The path's stream, made and cached when there is none; one more use.
    // Null (nothing cached) when the clip's stream cannot be made or its
    // file does not open.
    std::shared_ptr<SharedStream> retainStreamForVirtualClip(std::string const& path);
    // One use fewer; the last drops the stream. Nothing for a path without
    // a stream.
    void releaseStreamForVirtualClip(std::string const& path);

    // Streams made since the process started, and those cached now.
    std::size_t streamsCreated() const;
    std::size_t cachedStreams() const;

private:
    ZentGlobalStreamFactory() = default;

    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<SharedStream>> streamCache_;
    std::size_t created_ = 0;
};

} // namespace DataHandlers

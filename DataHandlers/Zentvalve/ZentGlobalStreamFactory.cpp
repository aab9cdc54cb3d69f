/*
 * Keeps a process-wide cache of open streams, keyed by path and counted by use. Each successful
 * retain must be matched by one release with the same path; the entry leaves the cache when its
 * count reaches zero.
 */
#include "DataHandlers/Zentvalve/ZentGlobalStreamFactory.h"

#include "ZentSDK/API/ZentStreamFactory.h"

#include <exception>

namespace DataHandlers {

ZentGlobalStreamFactory& ZentGlobalStreamFactory::sharedStreamFactory()
{
    // Never disposed of: handlers may close while the process exits.
    static auto* const factory = new ZentGlobalStreamFactory;
    return *factory;
}

std::shared_ptr<ZentGlobalStreamFactory::SharedStream>
ZentGlobalStreamFactory::retainStreamForVirtualClip(std::string const& path)
{
    // Held while the stream is made, so two handlers opening one path at once get the same stream;
    // opens of other paths wait meanwhile.
    std::lock_guard const hold(lock_);
    auto found = streamCache_.find(path);
    if (found == streamCache_.end()) {
        std::shared_ptr<ZentStream> stream;
        try {
            stream = ZentStreamFactory::streamWithVirtualClip(path);
        } catch (std::exception const&) {
            return nullptr;
        }
        if (stream == nullptr || !stream->exists())
            return nullptr;
        ++created_;
        auto shared = std::make_shared<SharedStream>();
        shared->stream = std::move(stream);
        found = streamCache_.emplace(path, std::move(shared)).first;
    }
    // A new entry starts at 0, so its first user brings it to 1. Two retains make 2, and only the
    // second release erases it.
    ++found->second->uses;
    return found->second;
}

void ZentGlobalStreamFactory::releaseStreamForVirtualClip(std::string const& path)
{
    std::lock_guard const hold(lock_);
    auto const found = streamCache_.find(path);
    if (found == streamCache_.end())
        return;
    // Erasing drops the cache's own reference; the stream lives on while someone still holds the
    // shared pointer.
    if (--found->second->uses <= 0)
        streamCache_.erase(found);
}

std::size_t ZentGlobalStreamFactory::streamsCreated() const
{
    std::lock_guard const hold(lock_);
    return created_;
}

std::size_t ZentGlobalStreamFactory::cachedStreams() const
{
    std::lock_guard const hold(lock_);
    return streamCache_.size();
}

} // namespace DataHandlers

// One read queue per file path for the whole process, shared by every
// handler that has the file open for read, with the number of handlers
// using it: all of them share one cache (on an optical drive) and one
// reader thread.
#pragma once

#include "DataHandlers/Discvalve/ScheduledReadQueue.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace DataHandlers {

class LyrnGlobalReaderFactory {
public:
    // Opens the data handler a new queue reads through (its own instance,
    // opened for read); null when that fails.
    using ReaderOpener = std::function<std::shared_ptr<DataHandling>()>;

    static LyrnGlobalReaderFactory& sharedReaderFactory();

    // The queue of the delegate's path, made when there is none; one more
    // use. Null (nothing cached) when a new queue's reader does not open.
    // Throws as the delegate's pathForDataRef does before a reference.
    std::shared_ptr<ScheduledReadQueue> retainQueueForDelegate(DataHandling& delegate,
                                                               ReaderOpener const& openReader);
    // One use fewer of the queue cached under the path (the one it was
    // retained under: the delegate's reference may have changed since); the
    // last stops it, outside the factory's lock.
    void releaseQueueForDelegate(std::string const& path);

    // How the queues made from now on read (ByDevice unless told: a file
    // on an optical drive through the cache, others straight into the
    // callers' buffers); for tests.
    static void setReads(QueueReads reads);

    // Queues made since the process started, and those cached now.
    std::size_t queuesCreated() const;
    std::size_t cachedQueues() const;

private:
    LyrnGlobalReaderFactory() = default;

    struct Entry {
        std::shared_ptr<ScheduledReadQueue> queue;
        long uses = 0;
    };

    mutable std::mutex lock_;
    std::map<std::string, Entry> queueCache_;
    std::size_t created_ = 0;
};

} // namespace DataHandlers

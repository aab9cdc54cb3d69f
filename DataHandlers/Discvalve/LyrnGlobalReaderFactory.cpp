/*
 * Looks up, makes and drops read queues in a map keyed by path, under one mutex. Retaining adds a
 * use to the path's entry and releasing takes one off, so each successful retain needs one release
 * with the same path. The reading mode is a separate atomic, consulted only when a queue is made.
 */
#include "DataHandlers/Discvalve/LyrnGlobalReaderFactory.h"

#include "Devices/Volumes.h"

#include <atomic>

namespace DataHandlers {

namespace {

std::atomic<QueueReads> readsOfNewQueues{QueueReads::ByDevice};

// Never answers ByDevice, which the queue's constructor would take for Cached.
QueueReads readsFor(std::string const& path)
{
    QueueReads const reads = readsOfNewQueues.load();
    if (reads != QueueReads::ByDevice)
        return reads;
    return Devices::onOpticalDrive(path) ? QueueReads::Cached : QueueReads::Direct;
}

} // namespace

void LyrnGlobalReaderFactory::setReads(QueueReads reads)
{
    readsOfNewQueues = reads;
}

LyrnGlobalReaderFactory& LyrnGlobalReaderFactory::sharedReaderFactory()
{
    // Never disposed of: handlers may close while the process exits.
    static auto* const factory = new LyrnGlobalReaderFactory;
    return *factory;
}

std::shared_ptr<ScheduledReadQueue> LyrnGlobalReaderFactory::retainQueueForDelegate(DataHandling& delegate,
                                                                                    ReaderOpener const& openReader)
{
    std::string const path = delegate.pathForDataRef();
    std::lock_guard const hold(lock_);
    auto found = queueCache_.find(path);
    if (found == queueCache_.end()) {
        // Runs under the factory's lock, so two callers cannot both make a queue for one path; the
        // opener must not call back into the factory, as the mutex is not recursive.
        std::shared_ptr<DataHandling> reader = openReader();
        if (reader == nullptr)
            return nullptr;
        ++created_;
        found = queueCache_
                    .emplace(path, Entry{std::make_shared<ScheduledReadQueue>(std::move(reader), readsFor(path)), 0})
                    .first;
    }
    ++found->second.uses;
    return found->second.queue;
}

void LyrnGlobalReaderFactory::releaseQueueForDelegate(std::string const& path)
{
    std::shared_ptr<ScheduledReadQueue> stopping;
    {
        std::lock_guard const hold(lock_);
        auto const found = queueCache_.find(path);
        if (found == queueCache_.end())
            return;
        // With two uses, the first release leaves 1 and returns; the second reaches 0 and goes on.
        if (--found->second.uses > 0)
            return;
        // Out of the map before it stops, so a retain meanwhile makes a new queue.
        stopping = std::move(found->second.queue);
        queueCache_.erase(found);
    }
    // Stopping delivers what is finished: a completion routine may open
    // another handler, which takes the factory's lock.
    stopping->stop();
}

std::size_t LyrnGlobalReaderFactory::queuesCreated() const
{
    std::lock_guard const hold(lock_);
    return created_;
}

std::size_t LyrnGlobalReaderFactory::cachedQueues() const
{
    std::lock_guard const hold(lock_);
    return queueCache_.size();
}

} // namespace DataHandlers

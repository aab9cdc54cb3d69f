// One file's reads for every handler that has it open: served at once when
// the caller waits anyway (no schedule record or no completion routine) or
// the range is cached, otherwise on the queue's reader thread while the
// caller goes on. On an optical drive the reads go through a cache of 1 MiB
// chunks, each read whole, which suits the drive; on any other storage they
// go straight into the caller's buffer, which the system reads as fast in
// any piece and where a cache would only copy every byte once more. There a
// read the caller does not wait for is still read within the scheduling
// call (unless another read holds the reader or requests wait for the
// reader thread): from memory, handing it to that thread costs more than
// the read (a few tens of microseconds for 256 KiB), and on a busy machine
// a caller that yields while it waits can lose the processor for a whole
// time slice. Its completion is delivered as a queued read's is, at the
// next idle or finishData, so the caller sees no difference but the time.
// Once such a read has taken as long as the storage does, ranges are looked
// up in the system's page cache first, and those that must come from the
// storage go to the reader thread: the caller waits for the disk once in a
// while, not at every read.
// Completion routines run
// only on the callers' threads: within the scheduling call, in finishData,
// or in idle (which delivers every handler's finished reads), never on the
// reader thread and never while the queue lock is held.
//
// Locks, always taken in this order and never the other way:
// - the delivery lock, held while a completion routine runs, so that once a
//   handler's requests are cleared no routine of theirs can still be called
//   (idle may deliver another handler's reads on another thread). It is
//   recursive: a routine may schedule, finish or clear on the same queue;
// - the cache lock: every use of the cache and of the reading delegate
//   (reads on any thread, probes while scheduling); a read in progress is
//   waited for by taking it;
// - the queue lock: the list, the map and every request's state, flags and
//   destination writes; the reader thread's work flag is its predicate.
//   Reading straight into the destination is the one write outside it: the
//   request is Reading meanwhile, and a cancel or a clear of it waits on
//   the queue lock's condition until the read is over.
#pragma once

#include "DataHandlers/Discvalve/CachingReader.h"
#include "DataHandlers/Frame/DataHandling.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace DataHandlers {

// Reads of a data handler for the cache: whole ranges, cut at the end of the
// file, synchronously.
struct DelegateReader {
    DataHandling* handler = nullptr;
    ReadResult read(long long offset, std::uint8_t* buffer, std::uint32_t size);
};

// How a queue reads its file.
enum class QueueReads {
    // Through the chunk cache on an optical drive, else Direct (decided
    // when the queue is made).
    ByDevice,
    Cached,
    // Straight into the caller's buffer, never cached.
    Direct,
};

// The cache over the data handler that does the reading, which it keeps;
// without the cache in use, the handler's reads as they are asked.
class ReaderWrapper {
public:
    static constexpr std::uint32_t chunkSize = 0x100000;
    static constexpr std::uint32_t chunkCapacity = 128;

    // `cached` false: nothing is cached, and no chunk memory is taken.
    ReaderWrapper(std::shared_ptr<DataHandling> delegate, bool cached);
    ~ReaderWrapper();
    ReaderWrapper(ReaderWrapper const&) = delete;
    ReaderWrapper& operator=(ReaderWrapper const&) = delete;

    // The range into the buffer: noErr; a range reaching past the end gets
    // the bytes up to the end and zeros after them, eofErr; a failed read
    // answers the delegate's status (the buffer holds what came before).
    // Without the cache the delegate reads the range as it is asked and
    // answers so itself.
    QuickTime::OSErr scheduleData(std::uint8_t* buffer, long long offset, std::uint32_t size);
    bool cacheHit(long long offset, std::uint32_t size) { return cached_ && cache_.cacheHit(offset, size); }
    // Reads the range's chunks that are not cached: noErr or the failure.
    QuickTime::OSErr load(long long offset, std::uint32_t size) { return cache_.load(offset, size).status; }
    // Makes a further part of the memory of the chunks that the file can
    // fill resident, without the cache lock (one thread at a time).
    warm_result warm() { return cache_.warm(fileChunks_); }
    bool warmBehind() const { return cache_.warmBehind(); }

private:
    std::shared_ptr<DataHandling> delegate_;
    bool cached_;
    caching_reader<DelegateReader> cache_;
    // The chunks of the file when it was opened.
    std::uint32_t fileChunks_ = 0;
};

// A request record; its state and flags change under the queue lock only.
struct ScheduledRead {
    enum class State { New, Reading, Done };

    QuickTime::Ptr buffer = nullptr;
    long long fileOffset = 0;
    std::uint32_t size = 0;
    long refCon = 0;
    QuickTime::DataHCompletionUPP completionRoutine = nullptr;
    void const* handler = nullptr;
    State state = State::New;
    bool cancelled = false;
    // Delivered, or cleared with its handler: never delivered (again).
    bool finished = false;
    // What the read answered; a read that never happened answers noErr.
    QuickTime::OSErr status = QuickTime::noErr;
};

class ScheduledReadQueue {
public:
    // Reads through the delegate, which is the queue's own and opened for
    // read already; without one every read answers paramErr. `reads` is
    // Cached or Direct (ByDevice counts as Cached: the queue knows no
    // path). Starts the reader thread.
    explicit ScheduledReadQueue(std::shared_ptr<DataHandling> delegate, QueueReads reads = QueueReads::Cached);
    // Stops the queue when that has not been done.
    ~ScheduledReadQueue();
    ScheduledReadQueue(ScheduledReadQueue const&) = delete;
    ScheduledReadQueue& operator=(ScheduledReadQueue const&) = delete;

    // paramErr for a null buffer or offset, a negative offset or size, or
    // without a reader. A read served at once answers the read's status (and
    // the completion routine, when given, has run with it); a queued read
    // answers noErr, also when it was read straight into its buffer within
    // the call (its routine runs later). A second queued read for a buffer
    // whose earlier one is not yet delivered raises "Uh oh, request for read
    // at unfinished location!" and queues nothing.
    QuickTime::ComponentResult scheduleData(QuickTime::Ptr buffer, QuickTime::wide const* offset, long size,
                                            long refCon, QuickTime::DataHSchedulePtr schedule,
                                            QuickTime::DataHCompletionUPP completion, void const* handler);
    // The buffer's listed request: cancelled (its buffer never written
    // afterwards: a read straight into it that is under way ends first), or
    // read now unless it has been; then delivered, if it was
    // not. paramErr for a buffer without a listed request.
    QuickTime::ComponentResult finishData(QuickTime::Ptr buffer, bool cancel);
    // Delivers every finished read, whichever handler scheduled it, and
    // removes it from the list; when there was none, makes a large page of
    // the cache's memory resident while reads have begun and some is left.
    void idle();

    std::size_t countItemsForHandler(void const* handler) const;
    // Drops the handler's requests; none of them is delivered or written
    // into its buffer afterwards (a read in progress completes unseen, or,
    // straight into a buffer, before this returns).
    void clearItemsForHandler(void const* handler);
    // Waits for the read in progress, delivers what is finished, drops the
    // rest, ends and joins the reader thread and closes the delegate. Only
    // the callers' threads stop a queue.
    void stop();

    // Reader threads of all queues not yet joined.
    static std::size_t readerThreadsRunning();

private:
    // The queue lock, spun for a moment before sleeping on it.
    std::unique_lock<std::mutex> lockQueue() const;
    // Lists the request: a New one for the reader thread, or one Reading
    // that the calling thread reads at once. Raises for a buffer whose
    // earlier request is not delivered, or on a stopped queue.
    void addRequest(std::shared_ptr<ScheduledRead> const& request);
    void addRequestNoLock(std::shared_ptr<ScheduledRead> const& request);
    // Direct reads, with the cache lock held: lists the request as Reading
    // and reads it into its buffer now, unless requests wait for the reader
    // thread (they go first). Whether it did.
    bool readListedNow(std::shared_ptr<ScheduledRead> const& request);
    // Ends a direct read of a listed request with its status.
    void endDirectRead(std::shared_ptr<ScheduledRead> const& request, QuickTime::OSErr status);
    // Direct reads: whether every page of the range (within the file) is
    // in the system's page cache, so that reading it within the scheduling
    // call cannot keep the caller waiting for the storage. True where that
    // cannot be known (no path, or a kernel that cannot say).
    bool inMemory(long long offset, std::uint32_t size);
    void removeRequestNoLock(std::shared_ptr<ScheduledRead> const& request);
    void processRequest(std::shared_ptr<ScheduledRead> const& request);
    void finishRequest(std::shared_ptr<ScheduledRead> const& request);
    bool waitingRequestNoLock() const;
    // With the queue lock held: until none of the requests is being read
    // straight into its buffer.
    void waitUntilNotWritingNoLock(std::unique_lock<std::mutex>& queue,
                                   std::vector<std::shared_ptr<ScheduledRead>> const& requests);
    // After a listed request became done, with the queue lock released (a
    // caller woken by it finds the lock free).
    void announceDone();
    // idle's delivery: whether there was any to look for.
    bool deliverFinished();
    // Warms a large page of the cache's memory unless that is not wanted
    // yet (ahead), done, or another thread is at it (ahead).
    warm_result warmStep();
    void readQueue();

    // Set when made: whether reads go through the cache.
    bool const cached_;
    // Direct reads: the file opened once more, only to ask which of its
    // pages are in memory (-1: not opened), and its size when last looked.
    int residencyFile_ = -1;
    std::atomic<long long> knownSize_{0};
    std::atomic<bool> residencyKnown_{true};
    // Set when a read within a scheduling call took as long as the storage
    // does; then each range is looked up before it is read in the call,
    // until enough in a row have been found in memory.
    std::atomic<bool> probing_{false};
    std::atomic<int> residentInARow_{0};
    std::recursive_mutex deliveryLock_;
    std::mutex cacheLock_;
    std::unique_ptr<ReaderWrapper> reader_;   // under the cache lock
    std::vector<std::uint8_t> readBuffer_;    // under the cache lock

    mutable std::mutex queueLock_;
    std::condition_variable work_;
    // A read straight into a request's buffer has ended.
    std::condition_variable written_;
    // Changed under the queue lock; read without it while the reader
    // thread spins for work.
    std::atomic<bool> workFlag_{false};
    bool stopped_ = false;
    // Reads have begun, so the memory of the cache is made resident by a
    // thread with nothing else to do (the reader thread with nothing to
    // read, a caller idling with nothing delivered), one at a time
    // (warming_), until it all is.
    std::atomic<bool> warmWanted_{false};
    std::atomic<bool> warmedAll_{false};
    std::atomic<bool> warming_{false};
    // The reader thread found warming ahead of the reads; a read on the
    // caller's thread wakes it once warming has fallen behind.
    bool warmWaiting_ = false;
    bool reportedUnfinished_ = false;
    std::list<std::shared_ptr<ScheduledRead>> requestQueue_;
    std::map<QuickTime::Ptr, std::shared_ptr<ScheduledRead>> requestMap_;
    QuickTime::OSErr errorStatus_ = QuickTime::noErr;
    // Set when a listed request is done; idle takes
    // the queue lock only then. A caller that tasks its handlers in a loop
    // while it waits would otherwise take the lock as fast as it can and
    // keep the reader thread, which copies into the destination under it,
    // falling asleep on it and being woken.
    std::atomic<bool> deliverable_{false};

    std::thread thread_;
    static std::atomic<std::size_t> threadsRunning_;
};

} // namespace DataHandlers

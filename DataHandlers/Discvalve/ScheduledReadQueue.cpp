#include "DataHandlers/Discvalve/ScheduledReadQueue.h"

#include "Foundation/Exception.h"
#include "Foundation/RegularFile.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace DataHandlers {

using namespace QuickTime;

namespace {

// How long a thread spins for a lock held a moment, or for work about to
// come, before it sleeps: a thread put to sleep and woken again costs some
// tens of microseconds (more on a virtual machine), as long as the reader
// thread takes to copy a quarter of a chunk.
constexpr std::chrono::microseconds queueSpinLimit{50};

void queueSpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A read within a scheduling call that lasts longer than this most likely
// waited for the storage (the largest request, 3 MiB, takes about half a
// millisecond from memory; a caller the system preempts meanwhile only
// makes the next ranges be looked up, which costs a few microseconds each).
constexpr std::chrono::milliseconds storageRead{2};
// Ranges found in memory in a row before they are read in the call again
// without a look: looking costs about a tenth of a 256 KiB read.
constexpr int residentBeforeTrusting = 64;

// Spins until the predicate holds or the limit has passed: whether it held.
template <class Predicate>
bool queueSpinUntil(Predicate const& holds)
{
    auto const until = std::chrono::steady_clock::now() + queueSpinLimit;
    for (unsigned turn = 1;; ++turn) {
        if (holds())
            return true;
        if (turn % 64 == 0 && std::chrono::steady_clock::now() >= until)
            return false;
        queueSpinPause();
    }
}

} // namespace

ReadResult DelegateReader::read(long long offset, std::uint8_t* buffer, std::uint32_t size)
{
    wide const fileSize = handler->fileSize();
    if (offset >= fileSize)
        return {0, noErr};
    auto const count = static_cast<std::uint32_t>(std::min<wide>(size, fileSize - offset));
    wide const at = offset;
    ComponentResult const status =
        handler->scheduleData(reinterpret_cast<Ptr>(buffer), &at, static_cast<long>(count), 0, nullptr, nullptr);
    if (status != noErr)
        return {0, detail::shortStatus(status)};
    return {count, noErr};
}

ReaderWrapper::ReaderWrapper(std::shared_ptr<DataHandling> delegate, bool cached)
    : delegate_(std::move(delegate)), cached_(cached),
      cache_(DelegateReader{delegate_.get()}, chunkSize, chunkCapacity)
{
    wide const size = std::max<wide>(delegate_->fileSize(), 0);
    fileChunks_ = static_cast<std::uint32_t>(std::min<wide>(size / chunkSize + 1, chunkCapacity + 1));
}

ReaderWrapper::~ReaderWrapper()
{
    delegate_->closeForRead();
}

OSErr ReaderWrapper::scheduleData(std::uint8_t* buffer, long long offset, std::uint32_t size)
{
    if (!cached_) {
        // The range as it was asked, in one read: the delegate gives zeros
        // and eofErr past the end of the file itself, and asking it for the
        // file's size first was a second call for every read.
        wide const at = offset;
        ComponentResult const status =
            delegate_->scheduleData(reinterpret_cast<Ptr>(buffer), &at, static_cast<long>(size), 0, nullptr, nullptr);
        return detail::shortStatus(status);
    }
    ReadResult const got = cache_.read(offset, buffer, size);
    if (got.status != noErr)
        return got.status;
    if (got.bytes < size) {
        // Past the end: zeros, so that no caller takes stale memory for data.
        std::fill(buffer + got.bytes, buffer + size, std::uint8_t{0});
        return eofErr;
    }
    return noErr;
}

std::atomic<std::size_t> ScheduledReadQueue::threadsRunning_{0};

ScheduledReadQueue::ScheduledReadQueue(std::shared_ptr<DataHandling> delegate, QueueReads reads)
    : cached_(reads != QueueReads::Direct)
{
    if (delegate != nullptr && !cached_) {
        try {
            // Opened as the delegate opens its file: a FIFO swapped in for it
            // would stall the handler's making.
            residencyFile_ = Foundation::openRegularFileForReading(delegate->pathForDataRef()).fd;
        } catch (std::exception const&) {
            // Without a path every range counts as in memory.
        }
        knownSize_ = std::max<wide>(delegate->fileSize(), 0);
    }
    if (delegate != nullptr)
        reader_ = std::make_unique<ReaderWrapper>(std::move(delegate), cached_);
    // Without a cache there is no memory to warm.
    warmedAll_ = !cached_;
    thread_ = std::thread([this] { readQueue(); });
    ++threadsRunning_;
}

ScheduledReadQueue::~ScheduledReadQueue()
{
    stop();
    if (residencyFile_ >= 0)
        ::close(residencyFile_);
}

bool ScheduledReadQueue::inMemory(long long offset, std::uint32_t size)
{
    if (residencyFile_ < 0 || size == 0 || !residencyKnown_.load(std::memory_order_relaxed))
        return true;
    long long end = offset + size;
    if (end > knownSize_.load(std::memory_order_relaxed)) {
        // The file may have grown since.
        struct stat status{};
        if (::fstat(residencyFile_, &status) == 0)
            knownSize_.store(status.st_size, std::memory_order_relaxed);
    }
    end = std::min<long long>(end, knownSize_.load(std::memory_order_relaxed));
    if (end <= offset)
        return true;
    static long long const page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    long long const first = offset / page, pages = (end + page - 1) / page - first;
    // The kernel's count of the range's pages in its page cache
    // (cachestat, Linux 6.5): pages of the file never read are not counted.
    struct {
        std::uint64_t offset, length;
    } range{static_cast<std::uint64_t>(first * page), static_cast<std::uint64_t>(pages * page)};
    struct {
        std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    } counts{};
    constexpr long cachestatCall = 451;
    if (::syscall(cachestatCall, residencyFile_, &range, &counts, 0) != 0) {
        // A kernel without the call: no range is known to need the storage.
        residencyKnown_.store(false, std::memory_order_relaxed);
        return true;
    }
    bool const resident = counts.cached >= static_cast<std::uint64_t>(pages);
    if (!resident)
        residentInARow_.store(0, std::memory_order_relaxed);
    else if (residentInARow_.fetch_add(1, std::memory_order_relaxed) + 1 >= residentBeforeTrusting)
        probing_.store(false, std::memory_order_relaxed);
    return resident;
}

std::size_t ScheduledReadQueue::readerThreadsRunning()
{
    return threadsRunning_;
}

std::unique_lock<std::mutex> ScheduledReadQueue::lockQueue() const
{
    std::unique_lock queue(queueLock_, std::try_to_lock);
    if (!queue.owns_lock() && !queueSpinUntil([&queue] { return queue.try_lock(); }))
        queue.lock();
    return queue;
}

ComponentResult ScheduledReadQueue::scheduleData(Ptr buffer, wide const* offset, long size, long refCon,
                                                 DataHSchedulePtr schedule, DataHCompletionUPP completion,
                                                 void const* handler)
{
    if (buffer == nullptr || offset == nullptr || *offset < 0 || size < 0 || size > 0x7FFFFFFF ||
        *offset > std::numeric_limits<wide>::max() - size)
        return paramErr;
    auto const count = static_cast<std::uint32_t>(size);
    OSErr status = noErr;
    bool servedNow = schedule == nullptr || completion == nullptr;
    auto const listed = [&] {
        auto request = std::make_shared<ScheduledRead>();
        request->buffer = buffer;
        request->fileOffset = *offset;
        request->size = count;
        request->refCon = refCon;
        request->completionRoutine = completion;
        request->handler = handler;
        return request;
    };
    {
        // A caller that gives both a schedule record and a routine does not
        // wait: while the reader thread holds the cache its range counts as
        // not cached and is queued, rather than the look into the cache
        // waiting for the read in progress.
        std::unique_lock cache(cacheLock_, std::defer_lock);
        if (servedNow)
            cache.lock();
        else
            (void)cache.try_lock();
        if (cache.owns_lock() && reader_ == nullptr)
            return paramErr;
        if (cache.owns_lock() && !servedNow)
            servedNow = reader_->cacheHit(*offset, count);
        if (servedNow) {
            // Served now, straight into the buffer: the caller waits for it,
            // and a request never listed cannot be cancelled.
            status = reader_->scheduleData(reinterpret_cast<std::uint8_t*>(buffer), *offset, count);
            auto const queue = lockQueue();
            errorStatus_ = status;
            if (cached_ &&
                (!warmWanted_.load(std::memory_order_relaxed) || (warmWaiting_ && reader_->warmBehind()))) {
                // The reader thread, idle while the caller reads, makes the
                // cache's memory ahead of the reads ready.
                warmWanted_.store(true, std::memory_order_relaxed);
                warmWaiting_ = false;
                work_.notify_one();
            }
        } else if (cache.owns_lock() && !cached_ &&
                   (!probing_.load(std::memory_order_relaxed) || inMemory(*offset, count)) &&
                   readListedNow(listed())) {
            // Delivered at the next idle or finishData, as though the
            // reader thread had read it.
            return noErr;
        }
    }
    if (servedNow) {
        // With no lock held: the routine may schedule again.
        if (completion != nullptr)
            completion(buffer, refCon, status);
        return status;
    }
    addRequest(listed());
    return noErr;
}

bool ScheduledReadQueue::readListedNow(std::shared_ptr<ScheduledRead> const& request)
{
    {
        auto const queue = lockQueue();
        // A request waiting for the reader thread was asked for first.
        if (workFlag_.load(std::memory_order_relaxed))
            return false;
        // Listed while it is read: a cancel or a clear of it from another
        // thread waits for the read to end, as for the reader thread's.
        request->state = ScheduledRead::State::Reading;
        addRequestNoLock(request);
    }
    OSErr status = paramErr;
    auto const began = std::chrono::steady_clock::now();
    try {
        status = reader_->scheduleData(reinterpret_cast<std::uint8_t*>(request->buffer), request->fileOffset,
                                       request->size);
    } catch (std::exception const& failure) {
        // Listed and Reading, it must end, or a cancel would wait forever.
        Foundation::log("Discvalve read: %s", failure.what());
    }
    if (std::chrono::steady_clock::now() - began > storageRead) {
        // The caller may have waited for the storage: the next ranges are
        // looked up first, and those not in memory go to the reader thread.
        residentInARow_.store(0, std::memory_order_relaxed);
        probing_.store(true, std::memory_order_relaxed);
    }
    endDirectRead(request, status);
    return true;
}

void ScheduledReadQueue::endDirectRead(std::shared_ptr<ScheduledRead> const& request, OSErr status)
{
    {
        auto const queue = lockQueue();
        if (!request->cancelled)
            request->status = status;
        errorStatus_ = status;
        request->state = ScheduledRead::State::Done;
    }
    written_.notify_all();
    announceDone();
}

void ScheduledReadQueue::addRequest(std::shared_ptr<ScheduledRead> const& request)
{
    auto const queue = lockQueue();
    addRequestNoLock(request);
}

void ScheduledReadQueue::addRequestNoLock(std::shared_ptr<ScheduledRead> const& request)
{
    if (stopped_)
        throw Foundation::Exception("NSInternalInconsistencyException", "read scheduled on a stopped queue");
    auto const mapped = requestMap_.find(request->buffer);
    if (mapped != requestMap_.end() && !mapped->second->finished) {
        char const message[] = "Uh oh, request for read at unfinished location!";
        if (!reportedUnfinished_)
            Foundation::log("%s", message);
        reportedUnfinished_ = true;
        throw Foundation::Exception("NSInternalInconsistencyException", message);
    }
    requestQueue_.push_back(request);
    requestMap_[request->buffer] = request;
    if (request->state == ScheduledRead::State::New) {
        workFlag_ = true;
        work_.notify_one();
    }
}

void ScheduledReadQueue::removeRequestNoLock(std::shared_ptr<ScheduledRead> const& request)
{
    auto const mapped = requestMap_.find(request->buffer);
    if (mapped != requestMap_.end() && mapped->second == request)
        requestMap_.erase(mapped);
    requestQueue_.remove(request);
}

void ScheduledReadQueue::processRequest(std::shared_ptr<ScheduledRead> const& request)
{
    {
        // A request read already waits for no other read in progress.
        auto const queue = lockQueue();
        if (request->state == ScheduledRead::State::Done)
            return;
    }
    std::lock_guard const cache(cacheLock_);
    bool cancelled = false;
    {
        auto const queue = lockQueue();
        if (request->state != ScheduledRead::State::New)
            return;
        cancelled = request->cancelled;
        request->state = cancelled ? ScheduledRead::State::Done : ScheduledRead::State::Reading;
    }
    if (cancelled) {
        announceDone();
        return;
    }
    if (reader_ != nullptr && !cached_) {
        // Straight into the destination, while the request is Reading: a
        // cancel or clear meanwhile waits for written_.
        OSErr const status =
            reader_->scheduleData(reinterpret_cast<std::uint8_t*>(request->buffer), request->fileOffset, request->size);
        endDirectRead(request, status);
        return;
    }
    // The destination is written only under the queue lock and only while
    // the request is not cancelled: a cancelled or cleared request's buffer
    // may be gone already. So the chunks are read first; then, under the
    // queue lock, a range of a few chunks is copied from the cache (held
    // there: this thread holds the cache lock), a larger one from a buffer
    // it was read into beside the destination.
    constexpr std::uint32_t copiedFromTheCache = 4 * ReaderWrapper::chunkSize;
    bool const fromTheCache = request->size <= copiedFromTheCache;
    OSErr status = paramErr;
    if (reader_ != nullptr) {
        try {
            if (fromTheCache) {
                status = reader_->load(request->fileOffset, request->size);
            } else {
                readBuffer_.resize(request->size);
                status = reader_->scheduleData(readBuffer_.data(), request->fileOffset, request->size);
            }
        } catch (std::bad_alloc const&) {
            status = memFullErr;
        }
    }
    {
        auto const queue = lockQueue();
        if (!request->cancelled) {
            if (status == noErr && fromTheCache)
                status = reader_->scheduleData(reinterpret_cast<std::uint8_t*>(request->buffer),
                                               request->fileOffset, request->size);
            else if ((status == noErr || status == eofErr) && request->size > 0)
                std::copy_n(readBuffer_.data(), request->size, reinterpret_cast<std::uint8_t*>(request->buffer));
            request->status = status;
        }
        errorStatus_ = status;
        request->state = ScheduledRead::State::Done;
        warmWanted_.store(true, std::memory_order_relaxed);
    }
    announceDone();
    // A large read's buffer is not kept for the file's life.
    if (readBuffer_.capacity() > copiedFromTheCache)
        std::vector<std::uint8_t>().swap(readBuffer_);
}

void ScheduledReadQueue::finishRequest(std::shared_ptr<ScheduledRead> const& request)
{
    std::lock_guard const delivery(deliveryLock_);
    {
        auto const queue = lockQueue();
        if (request->finished)
            return;
        request->finished = true;
    }
    if (request->completionRoutine != nullptr)
        request->completionRoutine(request->buffer, request->refCon, request->status);
}

ComponentResult ScheduledReadQueue::finishData(Ptr buffer, bool cancel)
{
    std::shared_ptr<ScheduledRead> request;
    {
        auto queue = lockQueue();
        auto const mapped = requestMap_.find(buffer);
        if (mapped == requestMap_.end())
            return paramErr;
        request = mapped->second;
        if (cancel) {
            request->cancelled = true;
            waitUntilNotWritingNoLock(queue, {request});
        }
    }
    if (!cancel)
        processRequest(request);
    finishRequest(request);
    return noErr;
}

void ScheduledReadQueue::announceDone()
{
    deliverable_.store(true, std::memory_order_release);
}

warm_result ScheduledReadQueue::warmStep()
{
    if (!warmWanted_.load(std::memory_order_relaxed) || warmedAll_.load(std::memory_order_relaxed) ||
        warming_.exchange(true))
        return warm_result::ahead;
    // Looked at again once this thread is the one warming: stop, which
    // sets it before it waits for warming to end, then sees this thread.
    warm_result const step =
        !warmedAll_.load() && reader_ != nullptr ? reader_->warm() : warm_result::finished;
    if (step == warm_result::finished)
        warmedAll_.store(true, std::memory_order_relaxed);
    warming_.store(false);
    return step;
}

void ScheduledReadQueue::idle()
{
    // With nothing to deliver the caller has time: while the reader thread
    // reads, the caller warms the memory that its reads will fill.
    if (!deliverFinished())
        (void)warmStep();
}

bool ScheduledReadQueue::deliverFinished()
{
    // Cleared before the scan: a request done after it sets it again.
    if (!deliverable_.exchange(false, std::memory_order_acquire))
        return false;
    std::vector<std::shared_ptr<ScheduledRead>> done;
    {
        auto const queue = lockQueue();
        for (auto const& request : requestQueue_)
            if (request->state == ScheduledRead::State::Done)
                done.push_back(request);
    }
    for (auto const& request : done) {
        finishRequest(request);
        auto const queue = lockQueue();
        removeRequestNoLock(request);
    }
    return true;
}

std::size_t ScheduledReadQueue::countItemsForHandler(void const* handler) const
{
    auto const queue = lockQueue();
    return static_cast<std::size_t>(std::count_if(requestQueue_.begin(), requestQueue_.end(),
                                                  [handler](auto const& request) { return request->handler == handler; }));
}

void ScheduledReadQueue::clearItemsForHandler(void const* handler)
{
    // After the routines being called have returned, and before any other.
    std::lock_guard const delivery(deliveryLock_);
    auto queue = lockQueue();
    std::vector<std::shared_ptr<ScheduledRead>> cleared;
    for (auto it = requestQueue_.begin(); it != requestQueue_.end();) {
        std::shared_ptr<ScheduledRead> const request = *it++;
        if (request->handler != handler)
            continue;
        request->cancelled = true;
        request->finished = true;
        removeRequestNoLock(request);
        cleared.push_back(request);
    }
    waitUntilNotWritingNoLock(queue, cleared);
}

void ScheduledReadQueue::waitUntilNotWritingNoLock(std::unique_lock<std::mutex>& queue,
                                                   std::vector<std::shared_ptr<ScheduledRead>> const& requests)
{
    // Only reads straight into a buffer write it while Reading; the cache's
    // copies into it are made under the queue lock.
    if (cached_)
        return;
    written_.wait(queue, [&requests] {
        return std::none_of(requests.begin(), requests.end(), [](auto const& request) {
            return request->state == ScheduledRead::State::Reading;
        });
    });
}

bool ScheduledReadQueue::waitingRequestNoLock() const
{
    return std::any_of(requestQueue_.begin(), requestQueue_.end(), [](auto const& request) {
        return request->state == ScheduledRead::State::New && !request->cancelled;
    });
}

void ScheduledReadQueue::readQueue()
{
    for (;;) {
        std::shared_ptr<ScheduledRead> taken;
        bool dropped = false;
        {
            std::unique_lock queue = lockQueue();
            // Memory to warm that no other thread is warming.
            auto const warming = [this] { return warmWanted_ && !warmedAll_ && !warming_ && !warmWaiting_; };
            if (!workFlag_) {
                queue.unlock();
                // With nothing to read the memory the cache will fill is
                // made resident, a large page at a time between looks for
                // work: the reads then find it ready.
                warm_result step = warm_result::warmed;
                while (!workFlag_.load(std::memory_order_relaxed) && (step = warmStep()) == warm_result::warmed) {
                }
                // The caller is most often about to add the next request.
                queueSpinUntil([this] { return workFlag_.load(std::memory_order_relaxed); });
                queue = lockQueue();
                warmWaiting_ = step == warm_result::ahead;
            }
            work_.wait(queue, [this, &warming] { return workFlag_.load(std::memory_order_relaxed) || warming(); });
            if (stopped_)
                return;
            if (!workFlag_)
                continue;
            for (auto const& request : requestQueue_) {
                if (request->state != ScheduledRead::State::New)
                    continue;
                if (request->cancelled) {
                    request->state = ScheduledRead::State::Done;
                    dropped = true;
                } else {
                    taken = request;
                    break;
                }
            }
        }
        if (dropped)
            announceDone();
        try {
            if (taken != nullptr)
                processRequest(taken);
        } catch (std::exception const& failure) {
            // The thread goes on with the next request.
            Foundation::log("Discvalve reader: %s", failure.what());
        }
        auto const queue = lockQueue();
        workFlag_ = stopped_ || waitingRequestNoLock();
    }
}

void ScheduledReadQueue::stop()
{
    {
        auto const queue = lockQueue();
        if (stopped_ && !thread_.joinable())
            return;
    }
    {
        // The read in progress ends first.
        std::lock_guard const cache(cacheLock_);
    }
    deliverFinished();
    {
        auto const queue = lockQueue();
        requestQueue_.clear();
        requestMap_.clear();
        stopped_ = true;
        workFlag_ = true;
    }
    work_.notify_one();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
        --threadsRunning_;
    }
    // No thread warms the memory of the reader any more.
    warmedAll_.store(true);
    while (warming_.load())
        std::this_thread::yield();
    std::lock_guard const cache(cacheLock_);
    reader_.reset();
}

} // namespace DataHandlers

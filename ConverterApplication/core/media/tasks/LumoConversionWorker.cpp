/*
 * Runs a source's work items one at a time on a thread with QuickTime entered, and tells observers
 * as items are added, start, fail and finish. Scheduling fills a queue and raises a flag; the run
 * loop sleeps on that flag, takes the front item as the current one, performs it and posts the
 * outcome. A recursive queue lock guards the queue, the current item, the reason of death and the
 * cache; a condition lock guards the flags the thread sleeps on, and the queue lock comes first
 * where both are held. A worker whose thread or QuickTime fails to start is dead and fails its
 * items at once.
 */
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterLibrary/LumoConverter.h"
#include "QuickTime/Environment.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Atomic because workers may be made on several threads at once. The constructor increments before
// it reads, so the first worker has ID 1.
std::atomic<std::int32_t> lastWorkerID{0};

// The living workers and how many answer their failures. Taken before a
// worker's own locks, never after them.
struct Answerers {
    std::mutex lock;
    int count = 0;
    std::vector<LumoConversionWorker*> workers;
};

Answerers& answerers()
{
    static Answerers* const shared = new Answerers; // outlives the workers a static destructor ends
    return *shared;
}

// Qt takes the first thread that asks for its thread data as the process's
// main thread, and a headless process has no application object to claim
// it first. Were that a worker (a thumbnail encoded there), Qt's objects of
// the process (the image plug-ins) would belong to a thread that ends, and
// freeing them at exit corrupted the heap. Loading the library claims the
// thread that loads it: the process's main thread.
[[maybe_unused]] QThread* const workerQtMainThread = QThread::currentThread();

// Fills in only the hooks the caller left empty, so a caller may replace one, say the thread
// start, and keep the rest. An enterMovies hook must return 0 for success, since run() takes any
// other value as a failure.
LumoConversionWorker::Environment completed(LumoConversionWorker::Environment environment)
{
    if (!environment.enterMovies)
        environment.enterMovies = [] { return int(QuickTime::EnterMoviesOnThread(0)); };
    if (!environment.exitMovies)
        environment.exitMovies = [] { QuickTime::ExitMoviesOnThread(); };
    if (!environment.startThread)
        environment.startThread = [](std::function<void()> body) { std::thread(std::move(body)).detach(); };
    if (environment.center == nullptr)
        environment.center = &Foundation::NotificationCenter::defaultCenter();
    return environment;
}

// Every failure of an item is an exception of the system's own kind.
Foundation::Exception currentFailure()
{
    // The bare rethrow needs an exception in flight, so call this only from inside a catch block;
    // elsewhere it would end the process. The system's own kind is caught first and so keeps its
    // own name and reason.
    try {
        throw;
    } catch (Foundation::Exception const& e) {
        return e;
    } catch (std::exception const& e) {
        return Foundation::Exception("std::exception", e.what());
    } catch (...) {
        return Foundation::Exception("Unknown exception", "Unknown exception");
    }
}

// The clip is compared by identity, not by content, so a null file matches just the items that
// have no clip. Items of a class derived from itemClass match too.
bool matches(LumoWorkItem const& item, LumoWorkItemClass const* itemClass, LumoMediaObject const* file)
{
    return item.isKindOf(itemClass) && item.file().get() == file;
}

} // namespace

std::shared_ptr<LumoConversionWorker> LumoConversionWorker::create(MXFSource* owner)
{
    return create(owner, {});
}

std::shared_ptr<LumoConversionWorker> LumoConversionWorker::create(MXFSource* owner, Environment environment)
{
    auto worker = std::make_shared<LumoConversionWorker>(Private{}, owner, completed(std::move(environment)));
    try {
        // The thread's body holds a shared pointer to the worker, so the worker outlives run()
        // even when its creator lets go of it early. The thread is detached by default, which is
        // why its end is reported through threadEnded() and not by joining.
        worker->environment_.startThread([self = worker] { self->run(); });
    } catch (std::exception const& failure) {
        Foundation::log("Failed to start the worker thread: %s", failure.what());
        std::string const reason = std::string("Failed to start the worker thread: ") + failure.what();
        // No run() will follow, so both ends are reported here: die() makes later items fail at
        // once instead of queueing for good, and threadEnded() lets waitUntilStopped() return.
        worker->die(Foundation::Exception(reason, reason));
        worker->threadEnded();
    }
    return worker;
}

LumoConversionWorker::LumoConversionWorker(Private, MXFSource* owner, Environment environment)
    : environment_(std::move(environment)), owner_(owner), workerID_(++lastWorkerID)
{
    // The registry holds plain pointers, so the destructor must take this one out again under the
    // same lock.
    std::lock_guard const held(answerers().lock);
    answerers().workers.push_back(this);
}

LumoConversionWorker::~LumoConversionWorker()
{
    std::lock_guard const held(answerers().lock);
    std::erase(answerers().workers, this);
}

// Counts one more party that answers failures. While the count is above 0, a worker whose item
// fails suspends itself after that item and takes no other until the last answerer is gone.
LumoConversionWorker::FailureAnswer::FailureAnswer()
{
    std::lock_guard const held(answerers().lock);
    ++answerers().count;
}

LumoConversionWorker::FailureAnswer::~FailureAnswer()
{
    // Resumed outside the registry's lock: a worker's own locks may be held
    // by a thread that is making a worker.
    std::vector<std::weak_ptr<LumoConversionWorker>> suspended;
    {
        std::lock_guard const held(answerers().lock);
        // With two answerers alive, the first to go leaves a count of 1 and returns here; the
        // second brings it to 0 and resumes the workers.
        if (--answerers().count > 0)
            return;
        for (LumoConversionWorker* const worker : answerers().workers)
            suspended.push_back(worker->weak_from_this());
    }
    // A worker may end between the collecting and this loop, hence the weak pointers. Should the
    // pointer taken here be the last one, the worker's destructor takes the registry's lock, which
    // would deadlock if it were still held.
    for (std::weak_ptr<LumoConversionWorker> const& worker : suspended)
        if (std::shared_ptr<LumoConversionWorker> const living = worker.lock())
            living->clearSuspended();
}

void LumoConversionWorker::setOwner(MXFSource* owner)
{
    owner_ = owner;
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    // Items keep an owner of their own, so a change has to be passed on to those already queued
    // and to the running one.
    for (auto const& item : queue_)
        item->setOwner(owner);
    if (currentItem_)
        currentItem_->setOwner(owner);
}

void LumoConversionWorker::post(char const* name, void const* object, std::any payload, Foundation::Dictionary userInfo)
{
    // An observer that raises is logged: on the worker's thread the
    // exception would end the process, and it tells the worker nothing.
    try {
        environment_.center->post(Foundation::Notification{name, object, std::move(userInfo), std::move(payload)});
    } catch (std::exception const& failure) {
        Foundation::log("An observer of %s raised: %s", name, failure.what());
    } catch (...) {
        Foundation::log("An observer of %s raised an exception", name);
    }
}

// The flag changes under the lock the thread waits with, so a wake-up cannot fall between its test
// and its sleep. Takes conditionLock_ itself, which is not recursive, so a caller must not hold
// it.
void LumoConversionWorker::setCondition(bool queued)
{
    std::lock_guard<std::mutex> lock(conditionLock_);
    queued_ = queued;
    conditionChanged_.notify_all();
}

// ---- scheduling ------------------------------------------------------------------

void LumoConversionWorker::scheduleWorkItem(std::shared_ptr<LumoWorkItem> item)
{
    if (item)
        schedule({std::move(item)}, Position::append, false);
}

void LumoConversionWorker::scheduleWorkItems(LumoWorkItems const& items)
{
    schedule(items, Position::append, false);
}

void LumoConversionWorker::scheduleHighPriorityWorkItem(std::shared_ptr<LumoWorkItem> item)
{
    if (item)
        schedule({std::move(item)}, Position::highPriority, false);
}

void LumoConversionWorker::scheduleHighPriorityWorkItems(LumoWorkItems const& items)
{
    schedule(items, Position::highPriority, true);
}

void LumoConversionWorker::scheduleSuperHighPriorityWorkItem(std::shared_ptr<LumoWorkItem> item)
{
    if (item)
        schedule({std::move(item)}, Position::head, false);
}

void LumoConversionWorker::scheduleSuperHighPriorityWorkItems(LumoWorkItems const& items)
{
    schedule(items, Position::head, false);
}

// Puts the items in one by one under the queue lock, so the thread takes none before the whole
// list is in. Head insertion reverses a list: A, B scheduled before X give B, A, X. With
// oneAddedForAll observers get a single notification with the final order; otherwise each item is
// announced as it goes in, before the next one is queued.
void LumoConversionWorker::schedule(LumoWorkItems const& items, Position position, bool oneAddedForAll)
{
    LumoWorkItems added;
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    for (std::shared_ptr<LumoWorkItem> const& item : items) {
        if (!item)
            continue;
        item->setWorker(shared_from_this());
        item->setOwner(owner_);
        item->setHighPriority(true);
        // Read under the queue lock that die() also holds, so an item is either queued in time for
        // die() to fail it or fails here. Worker and owner are set by then, for the observers of
        // the failure.
        if (deadReason_) {
            failAtOnce(item, *deadReason_);
            continue;
        }
        auto at = queue_.end();
        if (position == Position::head) {
            at = queue_.begin();
        } else if (position == Position::highPriority) {
            // Skips the leading run of high-priority items of the same kind and stops at the first
            // other one. With M1, M2, P1 queued, a new M3 goes in before P1; with P1, M1 queued it
            // goes to the front. Items of one list thus keep their order.
            at = std::find_if(queue_.begin(), queue_.end(), [&](auto const& queued) {
                return !(queued->highPriority() && queued->isKindOf(item->workItemClass()));
            });
        }
        queue_.insert(at, item);
        if (item->file())
            item->file()->addTaskToClip(item.get());
        if (oneAddedForAll)
            added.push_back(item);
        else
            postWorkItemAddedNotification(item);
    }
    if (!added.empty())
        postWorkItemsAddedNotification(added);
    if (!queue_.empty())
        setCondition(true);
}

// ---- cancellation ----------------------------------------------------------------

void LumoConversionWorker::removeQueued(std::size_t index, bool postFinished)
{
    // Callers hold queueLock_ and pass a valid index. The pointer is copied, not referenced,
    // because the erase below destroys the queue's own and the item is still needed for the
    // notification.
    std::shared_ptr<LumoWorkItem> const item = queue_[index];
    item->cancel();
    if (item->file())
        item->file()->removeTaskFromClip(item.get());
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(index));
    if (postFinished)
        postWorkItemFinishedNotification(item);
}

void LumoConversionWorker::cancelWorkItem(std::shared_ptr<LumoWorkItem> const& item)
{
    if (!item)
        return;
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    // A running item is only flagged, and must notice that itself; run() posts its finished
    // notification once perform() returns. A queued one is removed and reported as finished here.
    if (item == currentItem_) {
        item->cancel();
        return;
    }
    auto const found = std::find(queue_.begin(), queue_.end(), item);
    if (found != queue_.end())
        removeQueued(static_cast<std::size_t>(found - queue_.begin()), true);
}

void LumoConversionWorker::cancelWorkItemOfClass(LumoWorkItemClass const* itemClass, LumoMediaObject const* file)
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    if (currentItem_ && matches(*currentItem_, itemClass, file))
        currentItem_->cancel();
    // Beyond the running item, only the first queued match is cancelled; further matches stay in
    // the queue.
    auto const found =
        std::find_if(queue_.begin(), queue_.end(), [&](auto const& queued) { return matches(*queued, itemClass, file); });
    if (found != queue_.end())
        removeQueued(static_cast<std::size_t>(found - queue_.begin()), true);
}

int LumoConversionWorker::cancelAllWorkItemsOfClass(LumoWorkItemClass const* itemClass)
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    int cancelled = 0;
    if (currentItem_ && currentItem_->isKindOf(itemClass)) {
        currentItem_->cancel();
        ++cancelled;
    }
    LumoWorkItems removed;
    // Goes from the back so that an erase does not shift the indexes still to be visited, while
    // inserting at the front of the removed list restores queue order. With A1, B1, A2 queued and
    // class A, A2 goes first, then A1; the list reads A1, A2 and B1 remains.
    for (std::size_t i = queue_.size(); i-- > 0;) {
        if (queue_[i]->isKindOf(itemClass)) {
            removed.insert(removed.begin(), queue_[i]);
            removeQueued(i, false);
        }
    }
    // The result includes the running item, but the notification does not: run() reports that one
    // when it ends.
    cancelled += static_cast<int>(removed.size());
    postWorkItemsFinishedNotification(removed);
    setCondition(!queue_.empty());
    return cancelled;
}

// ---- queries ---------------------------------------------------------------------

int LumoConversionWorker::hasWorkItemOfClass(LumoWorkItemClass const* itemClass, LumoMediaObject const* file) const
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    // Answers 2 for running, 1 for queued and 0 for neither. Running wins when both hold, and a
    // running item already cancelled still counts until it has ended.
    if (currentItem_ && matches(*currentItem_, itemClass, file))
        return 2;
    return std::any_of(queue_.begin(), queue_.end(), [&](auto const& queued) { return matches(*queued, itemClass, file); })
               ? 1
               : 0;
}

int LumoConversionWorker::countWorkItems() const
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    return static_cast<int>(queue_.size()) + (currentItem_ ? 1 : 0);
}

int LumoConversionWorker::countWorkingItems() const
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    // Unlike countWorkItems(), this leaves out a running item that was cancelled but has not ended
    // yet.
    auto const working = [](auto const& item) { return !item->cancelled(); };
    return static_cast<int>(std::count_if(queue_.begin(), queue_.end(), working)) +
           (currentItem_ && working(currentItem_) ? 1 : 0);
}

int LumoConversionWorker::countWorkingItemsOfClass(LumoWorkItemClass const* itemClass) const
{
    if (itemClass == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    auto const working = [&](auto const& item) { return !item->cancelled() && item->isKindOf(itemClass); };
    return static_cast<int>(std::count_if(queue_.begin(), queue_.end(), working)) +
           (currentItem_ && working(currentItem_) ? 1 : 0);
}

std::vector<std::shared_ptr<LumoWorkItem>> LumoConversionWorker::workingItems() const
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    std::vector<std::shared_ptr<LumoWorkItem>> items;
    items.reserve(queue_.size() + 1);
    if (currentItem_ && !currentItem_->cancelled())
        items.push_back(currentItem_);
    for (std::shared_ptr<LumoWorkItem> const& item : queue_)
        if (!item->cancelled())
            items.push_back(item);
    return items;
}

std::shared_ptr<LumoWorkItem> LumoConversionWorker::workItemAtIndex(long index) const
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    // Index 0 is the running item, null when idle, and the queue starts at 1. With two items
    // queued, 1 and 2 give the first and second, and 3 gives null.
    if (index == 0)
        return currentItem_;
    if (index < 0 || static_cast<std::size_t>(index) > queue_.size())
        return nullptr;
    return queue_[static_cast<std::size_t>(index) - 1];
}

std::shared_ptr<LumoWorkItem> LumoConversionWorker::workItemWithID(std::int32_t workItemID) const
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    if (currentItem_ && currentItem_->workItemID() == workItemID)
        return currentItem_;
    auto const found =
        std::find_if(queue_.begin(), queue_.end(), [&](auto const& queued) { return queued->workItemID() == workItemID; });
    return found == queue_.end() ? nullptr : *found;
}

// ---- lifecycle -------------------------------------------------------------------

void LumoConversionWorker::stop()
{
    // Does not interrupt or cancel the running item; the loop sees the flag after it. A suspended
    // or idle thread wakes and leaves at once.
    std::lock_guard<std::mutex> lock(conditionLock_);
    working_ = false;
    conditionChanged_.notify_all();
}

void LumoConversionWorker::clearSuspended()
{
    std::lock_guard<std::recursive_mutex> queueLock(queueLock_);
    std::lock_guard<std::mutex> lock(conditionLock_);
    suspended_ = false;
    // The flag is worked out afresh from the queue, which needs the queue lock, taken first as
    // elsewhere. setCondition() cannot be used here because it would lock conditionLock_ a second
    // time.
    queued_ = !queue_.empty();
    conditionChanged_.notify_all();
}

bool LumoConversionWorker::suspended() const
{
    std::lock_guard<std::mutex> lock(conditionLock_);
    return suspended_;
}

bool LumoConversionWorker::dead() const
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    return deadReason_.has_value();
}

void LumoConversionWorker::waitUntilStopped()
{
    // Must not be called on the worker's own thread: the flag is set only as run() ends, so the
    // wait would not return.
    std::unique_lock<std::mutex> lock(conditionLock_);
    conditionChanged_.wait(lock, [&] { return threadEnded_; });
}

bool LumoConversionWorker::hasStopped() const
{
    // A dead worker counts as stopped even before its thread has reported its end. dead() has
    // released the queue lock before the condition lock is taken.
    if (dead())
        return true;
    std::lock_guard<std::mutex> lock(conditionLock_);
    return threadEnded_;
}

void LumoConversionWorker::threadEnded()
{
    std::lock_guard<std::mutex> lock(conditionLock_);
    threadEnded_ = true;
    conditionChanged_.notify_all();
}

void LumoConversionWorker::failAtOnce(std::shared_ptr<LumoWorkItem> const& item, Foundation::Exception const& reason)
{
    item->setException(reason);
    postWorkItemFailedNotification(item);
    postWorkItemFinishedNotification(item);
}

void LumoConversionWorker::die(Foundation::Exception const& reason)
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    // Set before the queue is emptied, so an item that an observer schedules in answer to a
    // failure below fails at once too and does not join the queue.
    deadReason_ = reason;
    // Each item leaves the queue and its clip before its failure is posted, so observers no longer
    // find it there. The lock is recursive, so they may call back into the worker on this thread.
    while (!queue_.empty()) {
        std::shared_ptr<LumoWorkItem> const item = queue_.front();
        queue_.pop_front();
        if (item->file())
            item->file()->removeTaskFromClip(item.get());
        failAtOnce(item, reason);
    }
    setCondition(false);
}

Foundation::Dictionary LumoConversionWorker::workItemsCache() const
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    return workItemsCache_;
}

void LumoConversionWorker::setWorkItemsCache(Foundation::Dictionary cache)
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    workItemsCache_ = std::move(cache);
}

void LumoConversionWorker::resetWorkItemsCache()
{
    setWorkItemsCache({});
}

// ---- the thread ------------------------------------------------------------------

void LumoConversionWorker::processWorkItem(std::shared_ptr<LumoWorkItem> const& item)
{
    if (item->cancelled())
        return;
    item->setOwner(owner_);
    item->setCurrent(true);
    // The cache lasts across consecutive items that want it; one that does not want it clears it
    // before performing.
    if (!item->wantsWorkItemsCache())
        resetWorkItemsCache();
    // Runs also when perform() raises, and before the handler in run(), so by the time the failed
    // notification goes out the item is off its clip and no longer marked current.
    struct Done {
        LumoWorkItem& item;
        ~Done()
        {
            item.setCurrent(false);
            if (item.file())
                item.file()->removeTaskFromClip(&item);
        }
    } const done{*item};
    item->perform();
}

void LumoConversionWorker::run()
{
    int const status = environment_.enterMovies();
    // Without QuickTime on this thread nothing can be converted, so the waiting items fail with
    // the status in their reason. exitMovies is not called, as nothing was entered.
    if (status != 0) {
        Foundation::log("Failed to initialise QuickTime on thread: %d", status);
        char reason[64];
        std::snprintf(reason, sizeof reason, "Failed to initialise QuickTime on thread: %d", status);
        die(Foundation::Exception(reason, reason));
        threadEnded();
        return;
    }
    resetWorkItemsCache();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(conditionLock_);
            // Stopping wins over everything, so a suspended worker can still be ended. Otherwise
            // the thread sleeps until something is queued and no failure awaits an answer.
            conditionChanged_.wait(lock, [&] { return !working_ || (queued_ && !suspended_); });
            if (!working_)
                break;
        }
        std::shared_ptr<LumoWorkItem> item;
        {
            std::lock_guard<std::recursive_mutex> lock(queueLock_);
            if (!queue_.empty()) {
                item = queue_.front();
                queue_.pop_front();
                currentItem_ = item;
            }
            // Done while the queue lock is held: were it released first, an item scheduled in
            // between could have its raised flag overwritten with false and lie unnoticed.
            setCondition(!queue_.empty());
        }
        bool stopped;
        {
            // stop() may have been called after the wait ended, so it is checked once more before
            // the item is started.
            std::lock_guard<std::mutex> lock(conditionLock_);
            stopped = !working_;
        }
        // The queue can be empty here, because cancelling a single queued item leaves the flag
        // raised. Going round again either sleeps or, after a stop, leaves the loop.
        if (!item || stopped) {
            std::lock_guard<std::recursive_mutex> lock(queueLock_);
            currentItem_ = nullptr;
            continue;
        }
        // From here until the item has ended no lock is held, so other threads can schedule,
        // cancel and query during a long conversion.
        postWorkItemStartedNotification(item);
        try {
            processWorkItem(item);
        } catch (...) {
            Foundation::Exception const failure = currentFailure();
            {
                // Holding the registry's lock keeps the last answerer from going between the count
                // and the flag. Otherwise the worker could suspend itself after the resume had
                // passed and stay asleep.
                std::lock_guard const answering(answerers().lock);
                std::lock_guard<std::mutex> lock(conditionLock_);
                suspended_ = answerers().count > 0;
            }
            // The exception is stored before the notification, so observers can read it from the
            // item. The suspension is already set too, so an answer given while they are told is
            // not overwritten.
            item->setException(failure);
            postWorkItemFailedNotification(item);
        }
        {
            std::lock_guard<std::recursive_mutex> lock(queueLock_);
            // Once nothing is left to share the cache with, it is dropped instead of being kept
            // through an idle time.
            if (queue_.empty())
                resetWorkItemsCache();
            // Cleared before the finished notification, so an observer that counts or lists items
            // there no longer finds this one. During started and failed it is still the current
            // item.
            currentItem_ = nullptr;
        }
        postWorkItemFinishedNotification(item);
    }
    // Comes before threadEnded(), so whoever waits for the stop knows that this thread has left
    // QuickTime.
    environment_.exitMovies();
    threadEnded();
}

// ---- notifications ---------------------------------------------------------------

std::vector<LumoWorkItemOrder> LumoConversionWorker::calculateWorkItemOrder() const
{
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    std::vector<LumoWorkItemOrder> order;
    if (currentItem_)
        order.push_back({0, currentItem_->workItemID()});
    // Queued items count from 1 even when nothing is running, in line with workItemAtIndex(). With
    // item 7 running and 8, 9 queued the pairs are (0, 7), (1, 8), (2, 9); with nothing running
    // the first is missing.
    int index = 1;
    for (auto const& queued : queue_)
        order.push_back({index++, queued->workItemID()});
    return order;
}

void LumoConversionWorker::postWorkItemAddedNotification(std::shared_ptr<LumoWorkItem> const& item)
{
    if (item)
        postWorkItemsAddedNotification({item});
}

void LumoConversionWorker::postWorkItemsAddedNotification(LumoWorkItems const& items)
{
    if (items.empty())
        return;
    // Held through the post, so the order sent is the queue as it stands and a later addition
    // cannot announce its order before this one.
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    post(kLumoConversionWorkerWorkItemsAdded, this, LumoWorkItemsAddedInfo{owner_, items, calculateWorkItemOrder()});
}

void LumoConversionWorker::postWorkItemStartedNotification(std::shared_ptr<LumoWorkItem> const& item)
{
    if (item)
        post(kLumoConversionWorkerWorkItemStarted, item.get(), item);
}

void LumoConversionWorker::postWorkItemProgressNotification(std::shared_ptr<LumoWorkItem> const& item)
{
    if (item)
        post(kLumoConversionWorkerWorkItemProgress, item.get(), item);
}

void LumoConversionWorker::postWorkItemFailedNotification(std::shared_ptr<LumoWorkItem> const& item)
{
    if (item)
        post(kLumoConversionWorkerWorkItemFailed, item.get(), item);
}

void LumoConversionWorker::postWorkItemFinishedNotification(std::shared_ptr<LumoWorkItem> const& item)
{
    // Sent as a list of one, so observers of finished items handle a single kind of payload
    // whether one item ended or many were cancelled. The sender is the worker here, but the item
    // itself for started, progress and failed.
    if (item)
        postWorkItemsFinishedNotification({item});
}

void LumoConversionWorker::postWorkItemsFinishedNotification(LumoWorkItems const& items)
{
    if (!items.empty())
        post(kLumoConversionWorkerWorkItemsFinished, this, items);
}

void LumoConversionWorker::postWorkItemSampleReferenceNotification(
    std::shared_ptr<LumoWorkItem> const& item, std::shared_ptr<std::vector<LumoMediaReference> const> references)
{
    // An empty list is not worth a post. The payload shares ownership of both the item and the
    // references, so an observer may keep them after the caller has let go.
    if (item && references && !references->empty())
        post(kLumoConversionWorkerWorkItemSampleReference, item.get(),
             LumoWorkItemSampleReferences{item, std::move(references)});
}

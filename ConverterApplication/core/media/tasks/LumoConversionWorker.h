// The worker of one source: a queue of work items and a thread of its own
// that performs them one at a time, in queue order. Any thread may schedule,
// cancel and ask; every change is posted as a notification on the thread
// that made it. An item that fails suspends the worker until clearSuspended,
// while someone answers failures (a FailureAnswer lives): meanwhile items are
// still queued (and Added posted) but nothing runs. With nobody to answer,
// Failed is posted all the same and the worker goes on.
//
// Notifications (default centre unless the environment names another):
//   Added     object: the worker  payload: LumoWorkItemsAddedInfo
//   Started, Progress, Failed     object: the item  payload: the item
//   Finished  object: the worker  payload: LumoWorkItems (one or more)
//   SampleReference  object: the item  payload: LumoWorkItemSampleReferences
// Added and the Finished of removed queued items are posted while the queue
// lock is held: their observers must not wait for the worker thread. What
// an observer raises is logged and goes no further.
#pragma once

#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"
#include "Foundation/NotificationCenter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class LumoMediaObject;
class MXFSource;
struct LumoMediaReference;

using LumoWorkItems = std::vector<std::shared_ptr<LumoWorkItem>>;

inline constexpr char kLumoConversionWorkerWorkItemsAdded[] = "kLumoConversionWorkerWorkItemsAdded";
inline constexpr char kLumoConversionWorkerWorkItemStarted[] = "kLumoConversionWorkerWorkItemStarted";
inline constexpr char kLumoConversionWorkerWorkItemProgress[] = "kLumoConversionWorkerWorkItemProgress";
inline constexpr char kLumoConversionWorkerWorkItemFailed[] = "kLumoConversionWorkerWorkItemFailed";
inline constexpr char kLumoConversionWorkerWorkItemsFinished[] = "kLumoConversionWorkerWorkItemsFinished";
inline constexpr char kLumoConversionWorkerWorkItemSampleReference[] = "kLumoConversionWorkerWorkItemSampleReference";

struct LumoWorkItemOrder {
    int index; // 0 the current item, then 1, 2, ... in queue order
    std::int32_t workItemID;
    friend bool operator==(LumoWorkItemOrder const&, LumoWorkItemOrder const&) = default;
};

// The references a preview's converter wrote since the item's previous
// SampleReference notification (never empty). They carry the movie layer's
// data references and descriptions, which no dictionary of values holds.
struct LumoWorkItemSampleReferences {
    std::shared_ptr<LumoWorkItem> item;
    std::shared_ptr<std::vector<LumoMediaReference> const> references;
};

struct LumoWorkItemsAddedInfo {
    MXFSource* source;
    LumoWorkItems workitems;
    std::vector<LumoWorkItemOrder> order;
};

class LumoConversionWorker : public std::enable_shared_from_this<LumoConversionWorker> {
public:
    // What the thread needs of the process; tests inject failures.
    struct Environment {
        // Entering the movie layer on the thread: non-zero is a failure.
        std::function<int()> enterMovies;
        std::function<void()> exitMovies;
        // Starts the thread running the function; may throw.
        std::function<void(std::function<void()>)> startThread;
        Foundation::NotificationCenter* center = nullptr;
    };

    // Takes the next worker identifier (the first worker gets 1) and starts
    // the thread, which keeps the worker alive until it ends. A worker
    // whose thread cannot start, or cannot enter the movie layer, is dead:
    // every queued and later item fails at once with the reason.
    static std::shared_ptr<LumoConversionWorker> create(MXFSource* owner);
    static std::shared_ptr<LumoConversionWorker> create(MXFSource* owner, Environment environment);
    ~LumoConversionWorker();
    LumoConversionWorker(LumoConversionWorker const&) = delete;
    LumoConversionWorker& operator=(LumoConversionWorker const&) = delete;

    MXFSource* owner() const { return owner_; }
    // Also the owner of every queued item and of the current one.
    void setOwner(MXFSource* owner);
    std::int32_t workerID() const { return workerID_; }

    // Appended, in order.
    void scheduleWorkItem(std::shared_ptr<LumoWorkItem> item);
    void scheduleWorkItems(LumoWorkItems const& items);
    // Behind the leading run of queued items of the item's class (or a
    // subclass); one Added for the whole array.
    void scheduleHighPriorityWorkItem(std::shared_ptr<LumoWorkItem> item);
    void scheduleHighPriorityWorkItems(LumoWorkItems const& items);
    // At the head; an array ends up reversed there.
    void scheduleSuperHighPriorityWorkItem(std::shared_ptr<LumoWorkItem> item);
    void scheduleSuperHighPriorityWorkItems(LumoWorkItems const& items);

    // The current item is only cancelled (it finishes when its perform
    // notices); a queued one is removed and Finished posted for it.
    void cancelWorkItem(std::shared_ptr<LumoWorkItem> const& item);
    // The current item when it matches, and the first matching queued one.
    void cancelWorkItemOfClass(LumoWorkItemClass const* itemClass, LumoMediaObject const* file);
    // Every item of the class (any for null); one Finished for all the
    // queued ones removed. Answers how many were cancelled.
    int cancelAllWorkItemsOfClass(LumoWorkItemClass const* itemClass);

    // 2 when the current item matches, else 1 when a queued one does, else 0.
    int hasWorkItemOfClass(LumoWorkItemClass const* itemClass, LumoMediaObject const* file) const;
    // Queued items plus the current one.
    int countWorkItems() const;
    // The same, without the cancelled ones.
    int countWorkingItems() const;
    bool hasWorkingItems() const { return countWorkingItems() > 0; }
    // 0 for a null class.
    int countWorkingItemsOfClass(LumoWorkItemClass const* itemClass) const;
    // The items not cancelled, the current one first, taken at one moment:
    // counts made item by item through workItemAtIndex can miss the item the
    // worker moves from the queue to current between two calls.
    std::vector<std::shared_ptr<LumoWorkItem>> workingItems() const;
    // 0 the current item, n the n-th queued; null beyond or below.
    std::shared_ptr<LumoWorkItem> workItemAtIndex(long index) const;
    std::shared_ptr<LumoWorkItem> workItemWithID(std::int32_t workItemID) const;

    // The thread ends after the current item; queued items are neither
    // performed nor reported.
    void stop();
    // Goes on after a failure.
    void clearSuspended();

    // Held by whoever shows a worker's failures and then calls clearSuspended
    // (the application's alert). Only while one lives does a failure suspend
    // its worker; the end of the last one resumes every worker suspended, so
    // no worker waits for an answer nobody is left to give.
    class FailureAnswer {
    public:
        FailureAnswer();
        ~FailureAnswer();
        FailureAnswer(FailureAnswer const&) = delete;
        FailureAnswer& operator=(FailureAnswer const&) = delete;
    };

    bool suspended() const;
    // Whether the thread could not start or enter the movie layer.
    bool dead() const;
    // Blocks until the thread has ended (after stop), at once for a dead
    // worker. Not on the worker's own thread.
    void waitUntilStopped();
    // Whether the thread has ended (or never ran: a dead worker).
    bool hasStopped() const;

    // A scratch dictionary for items that share state across consecutive
    // items; emptied before every item that does not want it.
    Foundation::Dictionary workItemsCache() const;
    void setWorkItemsCache(Foundation::Dictionary cache);
    void resetWorkItemsCache();

    // Notifications; each does nothing without its item (or for an empty
    // array).
    std::vector<LumoWorkItemOrder> calculateWorkItemOrder() const;
    void postWorkItemAddedNotification(std::shared_ptr<LumoWorkItem> const& item);
    void postWorkItemsAddedNotification(LumoWorkItems const& items);
    void postWorkItemStartedNotification(std::shared_ptr<LumoWorkItem> const& item);
    void postWorkItemProgressNotification(std::shared_ptr<LumoWorkItem> const& item);
    void postWorkItemFailedNotification(std::shared_ptr<LumoWorkItem> const& item);
    void postWorkItemFinishedNotification(std::shared_ptr<LumoWorkItem> const& item);
    void postWorkItemsFinishedNotification(LumoWorkItems const& items);
    void postWorkItemSampleReferenceNotification(std::shared_ptr<LumoWorkItem> const& item,
                                                 std::shared_ptr<std::vector<LumoMediaReference> const> references);

    // Performs one item on the worker thread: nothing for a cancelled one.
    void processWorkItem(std::shared_ptr<LumoWorkItem> const& item);

private:
    enum class Position { append, highPriority, head };
    struct Private {};

public:
    LumoConversionWorker(Private, MXFSource* owner, Environment environment);

private:
    void schedule(LumoWorkItems const& items, Position position, bool oneAddedForAll);
    void run();
    void die(Foundation::Exception const& reason);
    void failAtOnce(std::shared_ptr<LumoWorkItem> const& item, Foundation::Exception const& reason);
    void removeQueued(std::size_t index, bool postFinished);
    void setCondition(bool queued); // under the queue lock
    void post(char const* name, void const* object, std::any payload, Foundation::Dictionary userInfo = {});
    void threadEnded();

    Environment const environment_;
    std::atomic<MXFSource*> owner_;
    std::int32_t const workerID_;

    // The queue lock: queue, current item, cache, and the dead reason.
    mutable std::recursive_mutex queueLock_;
    std::deque<std::shared_ptr<LumoWorkItem>> queue_;
    std::shared_ptr<LumoWorkItem> currentItem_;
    Foundation::Dictionary workItemsCache_;
    std::optional<Foundation::Exception> deadReason_;

    // The condition lock: whether items are queued, the running and
    // suspended flags, and the thread's end. Taken after the queue lock,
    // never before it.
    mutable std::mutex conditionLock_;
    std::condition_variable conditionChanged_;
    bool queued_ = false;
    bool working_ = true;
    bool suspended_ = false;
    bool threadEnded_ = false;
};

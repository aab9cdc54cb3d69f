/*
 * Other threads put work into queue_ and timers into two maps, all guarded by mutex_; the owning
 * thread takes them out in runPending, which runUntil repeats between waits on changed_. timers_
 * is ordered by due time and dueOf_ finds that time by id, so both must change under the same
 * lock. What may make the loop ready ends in signal, which counts a wake-up, wakes the waiting
 * thread and calls the handler. Work, timer actions and the handler run with mutex_ released, so
 * they may call back into the loop.
 */
#include "Foundation/RunLoop.h"

#include "Foundation/Exception.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <pthread.h>
#include <unistd.h>

namespace Foundation {

namespace {

class SteadyRunLoopClock : public RunLoopClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
};

std::shared_ptr<RunLoopClock> steadyClock()
{
    static auto const clock = std::make_shared<SteadyRunLoopClock>();
    return clock;
}

// Throws the exception again only to learn its type, as an exception_ptr cannot be looked into.
// The pointer must not be null.
void logFailure(char const* what, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (std::exception const& e) {
        log("Run loop %s raised: %s", what, e.what());
    } catch (...) {
        log("Run loop %s raised an exception", what);
    }
}

} // namespace

RunLoopClock::TimePoint ManualRunLoopClock::now()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

// Wakes nobody: a loop already waiting in runUntil on this clock sees the new time only after a
// wakeUp or other signal.
void ManualRunLoopClock::advance(std::chrono::steady_clock::duration step)
{
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += step;
}

// Shared by the blocked caller of perform and the queued item, so it lives until both have let go
// of it.
struct RunLoop::Waiter {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;

    void finish(std::exception_ptr failure)
    {
        std::lock_guard<std::mutex> lock(mutex);
        error = std::move(failure);
        done = true;
        finished.notify_all();
    }
};

namespace {

// The thread's and the process's ids, asked of the kernel once (a listing
// asks whether it is on the main thread a few times a clip). A forked
// child's one thread is its main thread: it asks again.
thread_local pid_t threadId = 0;
// 0 means not asked yet. Threads that ask at the same time store the same id, so no lock is
// needed.
std::atomic<pid_t> processId{0};

// Runs in the child on the one thread that survives the fork, so clearing that thread's own
// threadId is enough.
void forgetIdsInChild()
{
    threadId = 0;
    processId.store(0);
}

pid_t currentThreadId()
{
    // The fork handler is registered before an id is kept, so a child never goes on with its
    // parent's cached ids.
    if (threadId == 0) {
        static std::once_flag registered;
        std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, forgetIdsInChild); });
        threadId = ::gettid();
    }
    return threadId;
}

pid_t currentProcessId()
{
    pid_t id = processId.load();
    if (id == 0) {
        // Called for its side effect: the fork handler must be in place before the process id is
        // cached.
        currentThreadId();
        id = ::getpid();
        processId.store(id);
    }
    return id;
}

} // namespace

RunLoop::RunLoop() : RunLoop(currentThreadId()) {}

RunLoop::RunLoop(pid_t owner) : owner_(owner), clock_(steadyClock()) {}

RunLoop::~RunLoop()
{
    // Without this, a thread blocked in perform would wait forever for an item that no longer
    // exists.
    for (Item& item : queue_) {
        if (item.waiter)
            item.waiter->finish(std::make_exception_ptr(std::runtime_error("the run loop ended before the work ran")));
    }
}

RunLoop& RunLoop::main()
{
    // Never destroyed: threads may still hand it work while the process ends.
    static RunLoop* const loop = new RunLoop(::getpid());
    return *loop;
}

bool RunLoop::isMainThread()
{
    return currentThreadId() == currentProcessId();
}

bool RunLoop::isCurrent() const
{
    return currentThreadId() == owner_;
}

// Expects mutex_ held through `lock` and returns with it released, so callers finish their changes
// to guarded state first.
void RunLoop::signal(std::unique_lock<std::mutex>& lock)
{
    ++wakeUps_;
    // The copy keeps the handler alive through its call even when setWakeUpHandler replaces it
    // meanwhile; the old one may thus still run once after that.
    std::shared_ptr<Work> const handler = wakeUpHandler_;
    lock.unlock();
    changed_.notify_all();
    if (handler && *handler)
        (*handler)();
}

void RunLoop::perform(Work work, bool waitUntilDone)
{
    // Queueing here would block the only thread that can run the queue. Run directly, the work
    // overtakes what is already queued, and its exception passes straight to the caller.
    if (waitUntilDone && isCurrent()) {
        work();
        return;
    }
    std::shared_ptr<Waiter> const waiter = waitUntilDone ? std::make_shared<Waiter>() : nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        queue_.push_back(Item{std::move(work), waiter});
        signal(lock);
    }
    if (!waiter)
        return;
    std::unique_lock<std::mutex> lock(waiter->mutex);
    // The predicate also covers work that finished before this wait began.
    waiter->finished.wait(lock, [&] { return waiter->done; });
    if (waiter->error)
        std::rethrow_exception(waiter->error);
}

RunLoop::TimerId RunLoop::scheduleTimer(Duration delay, Work action)
{
    return scheduleTimer(delay, std::move(action), false, DefaultRunLoopMode);
}

RunLoop::TimerId RunLoop::scheduleTimer(Duration interval, Work action, bool repeats, unsigned modes)
{
    auto shared = std::make_shared<Work>(std::move(action));
    std::unique_lock<std::mutex> lock(mutex_);
    // Ids only grow and break ties in TimerKey, which gives timers of equal due time their firing
    // order.
    TimerId const id = nextTimer_++;
    TimePoint const due = clock_->now() + interval;
    timers_.emplace(TimerKey{due, id}, Timer{std::move(shared), interval, repeats, modes});
    dueOf_.emplace(id, due);
    signal(lock);
    return id;
}

bool RunLoop::invalidate(TimerId timer)
{
    std::shared_ptr<Work> action; // released after the lock: it may own what schedules timers
    std::lock_guard<std::mutex> lock(mutex_);
    auto const found = dueOf_.find(timer);
    if (found == dueOf_.end())
        return false;
    // Needs no check: an id in dueOf_ has its entry in timers_ under exactly that date.
    auto const entry = timers_.find(TimerKey{found->second, timer});
    action = std::move(entry->second.action);
    timers_.erase(entry);
    dueOf_.erase(found);
    return true;
}

bool RunLoop::setFireDate(TimerId timer, TimePoint date)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto const found = dueOf_.find(timer);
    if (found == dueOf_.end())
        return false;
    // A key cannot change inside the map, since it decides the order; the node is taken out, given
    // its new key and put back with its Timer untouched.
    auto entry = timers_.extract(TimerKey{found->second, timer});
    entry.key() = TimerKey{date, timer};
    timers_.insert(std::move(entry));
    found->second = date;
    signal(lock);
    return true;
}

RunLoop::TimePoint RunLoop::distantFuture()
{
    // About two hundred years past the clock's epoch.
    return TimePoint(std::chrono::hours(24 * 365 * 200));
}

bool RunLoop::isValid(TimerId timer) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dueOf_.count(timer) != 0;
}

std::size_t RunLoop::timerCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
}

std::optional<RunLoop::TimePoint> RunLoop::nextTimerDate() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (timers_.empty())
        return std::nullopt;
    return timers_.begin()->first.due;
}

std::optional<RunLoop::TimePoint> RunLoop::nextTimerDate(RunLoopMode mode) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return nextDue(mode);
}

// The caller holds mutex_. The map runs from the earliest due time, so the first match is the
// answer: with a modal timer due at 5 and a default one at 8, the default mode gets 8.
std::optional<RunLoop::TimePoint> RunLoop::nextDue(RunLoopMode mode) const
{
    for (auto const& [key, timer] : timers_)
        if (timer.modes & mode)
            return key.due;
    return std::nullopt;
}

// Lets no exception out, so one failing item does not keep the rest of the pass from running.
void RunLoop::runItem(Item& item)
{
    std::exception_ptr failure;
    try {
        item.work();
    } catch (...) {
        failure = std::current_exception();
    }
    if (item.waiter)
        item.waiter->finish(failure);
    else if (failure)
        logFailure("work", failure);
}

std::size_t RunLoop::runPending(RunLoopMode mode)
{
    if (!isCurrent())
        throw std::logic_error("a run loop runs only on its own thread");
    std::vector<Item> work;
    std::vector<TimerId> due;
    TimePoint now;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping empties the queue in one step, so work that these items queue lands in the next
        // pass and the lock is free while they run.
        work.swap(queue_);
        now = clock_->now();
        for (auto const& [key, timer] : timers_) {
            // Later entries are due later still.
            if (key.due > now)
                break;
            if (timer.modes & mode)
                due.push_back(key.id);
        }
    }
    for (Item& item : work)
        runItem(item);
    // The timers due when the pass began, each once and one at a time, so
    // that an action may still invalidate the others (or itself).
    std::size_t fired = 0;
    for (TimerId const id : due) {
        // Holds the action while it runs, even if it invalidates its own timer and the map's entry
        // goes.
        std::shared_ptr<Work> action;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto const found = dueOf_.find(id);
            // Invalidated since the pass began, by work, an earlier action or another thread.
            if (found == dueOf_.end())
                continue;
            auto entry = timers_.find(TimerKey{found->second, id});
            action = entry->second.action;
            if (entry->second.repeats) {
                // The next firing keeps to the interval's rhythm, but a loop
                // that fell behind does not fire the missed ones in a burst.
                Timer timer = std::move(entry->second);
                // With due 100 and interval 10, a pass at 105 sets 110. At 137, 110 is already
                // past, so the next firing is 147 and those missed between are skipped. This is
                // stored before the action runs, so that the action can still invalidate or move
                // it.
                TimePoint next = entry->first.due + timer.interval;
                if (next < now)
                    next = now + timer.interval;
                timers_.erase(entry);
                timers_.emplace(TimerKey{next, id}, std::move(timer));
                found->second = next;
            } else {
                // Removed before the action runs, so inside its own action a one-shot timer is no
                // longer valid.
                timers_.erase(entry);
                dueOf_.erase(found);
            }
        }
        ++fired;
        try {
            (*action)();
        } catch (...) {
            logFailure("timer", std::current_exception());
        }
    }
    // Items and actions that raised count as run too.
    return work.size() + fired;
}

bool RunLoop::runUntil(TimePoint deadline, std::function<bool()> const& done, RunLoopMode mode)
{
    for (;;) {
        runPending(mode);
        if (done && done())
            return true;
        std::unique_lock<std::mutex> lock(mutex_);
        TimePoint const now = clock_->now();
        std::optional<TimePoint> const next = nextDue(mode);
        // Looks again under the lock, since work may have come from another thread after the pass;
        // without this it would wait until the next signal.
        if (!queue_.empty() || (next && *next <= now))
            continue;
        // Tested after a pass, so even a deadline already past gets one run of what is ready.
        if (now >= deadline)
            return false;
        // Read under the lock that the wait releases atomically, so a signal from here on changes
        // the count and cannot be missed.
        std::uint64_t const seen = wakeUps_;
        auto const woken = [&] { return wakeUps_ != seen; };
        if (clock_->advancesByItself()) {
            // Waits for whichever comes first: at 0 with a timer at 30 and a deadline of 50, for
            // 30. The wait is a span, not a date, because the loop's clock need not be the one the
            // condition variable uses.
            TimePoint const wakeAt = next && *next < deadline ? *next : deadline;
            changed_.wait_for(lock, wakeAt - now, woken);
        } else {
            // With a clock moved by hand, neither a timer nor the deadline ends this wait; only a
            // signal does.
            changed_.wait(lock, woken);
        }
    }
}

void RunLoop::wakeUp()
{
    std::unique_lock<std::mutex> lock(mutex_);
    signal(lock);
}

// Does not signal, so a new handler is not told of work already queued.
void RunLoop::setWakeUpHandler(Work handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wakeUpHandler_ = handler ? std::make_shared<Work>(std::move(handler)) : nullptr;
}

// Null brings back the steady clock. Timers keep their due dates, now read on the new clock, and
// the signal makes a waiting runUntil work out its wait again.
void RunLoop::setClock(std::shared_ptr<RunLoopClock> clock)
{
    std::unique_lock<std::mutex> lock(mutex_);
    clock_ = clock ? std::move(clock) : steadyClock();
    signal(lock);
}

std::shared_ptr<RunLoopClock> RunLoop::clock() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return clock_;
}

RunLoop::TimePoint RunLoop::now() const
{
    return clock()->now();
}

void performOnMain(RunLoop::Work work, bool waitUntilDone)
{
    RunLoop::main().perform(std::move(work), waitUntilDone);
}

} // namespace Foundation

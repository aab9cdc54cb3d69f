#include "Foundation/RunLoop.h"

#include "Foundation/Exception.h"

#include <exception>
#include <stdexcept>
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

void ManualRunLoopClock::advance(std::chrono::steady_clock::duration step)
{
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += step;
}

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

RunLoop::RunLoop() : RunLoop(::gettid()) {}

RunLoop::RunLoop(pid_t owner) : owner_(owner), clock_(steadyClock()) {}

RunLoop::~RunLoop()
{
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
    return ::gettid() == ::getpid();
}

bool RunLoop::isCurrent() const
{
    return ::gettid() == owner_;
}

void RunLoop::signal(std::unique_lock<std::mutex>& lock)
{
    ++wakeUps_;
    std::shared_ptr<Work> const handler = wakeUpHandler_;
    lock.unlock();
    changed_.notify_all();
    if (handler && *handler)
        (*handler)();
}

void RunLoop::perform(Work work, bool waitUntilDone)
{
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
    waiter->finished.wait(lock, [&] { return waiter->done; });
    if (waiter->error)
        std::rethrow_exception(waiter->error);
}

RunLoop::TimerId RunLoop::scheduleTimer(Duration delay, Work action)
{
    std::unique_lock<std::mutex> lock(mutex_);
    TimerId const id = nextTimer_++;
    timers_.emplace(TimerKey{clock_->now() + delay, id}, std::move(action));
    signal(lock);
    return id;
}

bool RunLoop::cancelTimer(TimerId timer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.id == timer) {
            timers_.erase(it);
            return true;
        }
    }
    return false;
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

std::size_t RunLoop::runPending()
{
    if (!isCurrent())
        throw std::logic_error("a run loop runs only on its own thread");
    std::vector<Item> work;
    TimePoint now;
    TimerId firstLater;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work.swap(queue_);
        now = clock_->now();
        firstLater = nextTimer_;
    }
    for (Item& item : work)
        runItem(item);
    // One timer at a time, so that an action may still cancel the others.
    std::size_t fired = 0;
    for (;;) {
        Work action;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (timers_.empty())
                break;
            auto const first = timers_.begin();
            if (first->first.due > now || first->first.id >= firstLater)
                break;
            action = std::move(first->second);
            timers_.erase(first);
        }
        ++fired;
        try {
            action();
        } catch (...) {
            logFailure("timer", std::current_exception());
        }
    }
    return work.size() + fired;
}

bool RunLoop::runUntil(TimePoint deadline, std::function<bool()> const& done)
{
    for (;;) {
        runPending();
        if (done && done())
            return true;
        std::unique_lock<std::mutex> lock(mutex_);
        TimePoint const now = clock_->now();
        bool const timerDue = !timers_.empty() && timers_.begin()->first.due <= now;
        if (!queue_.empty() || timerDue)
            continue;
        if (now >= deadline)
            return false;
        std::uint64_t const seen = wakeUps_;
        auto const woken = [&] { return wakeUps_ != seen; };
        if (clock_->advancesByItself()) {
            TimePoint wakeAt = deadline;
            if (!timers_.empty() && timers_.begin()->first.due < wakeAt)
                wakeAt = timers_.begin()->first.due;
            changed_.wait_for(lock, wakeAt - now, woken);
        } else {
            changed_.wait(lock, woken);
        }
    }
}

void RunLoop::wakeUp()
{
    std::unique_lock<std::mutex> lock(mutex_);
    signal(lock);
}

void RunLoop::setWakeUpHandler(Work handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wakeUpHandler_ = handler ? std::make_shared<Work>(std::move(handler)) : nullptr;
}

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

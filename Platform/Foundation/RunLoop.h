// A queue of work and timers that belongs to one thread, above all the main
// loop of the process's main thread: other threads hand work to the main
// thread with performOnMain, timers fire there. The thread that owns a loop
// runs it with runUntil or, when it has an event loop of its own (a user
// interface), with runPending whenever the wake-up handler says that
// something is ready.
//
// A loop runs in one mode at a time: the default one, or the mode of a modal
// panel or of mouse tracking while those run their own pass. A timer names
// the modes it fires in and waits while the loop runs in another; performed
// work runs in every mode.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace Foundation {

// The time a loop's timers are measured in.
class RunLoopClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~RunLoopClock() = default;
    virtual TimePoint now() = 0;
    // No when time moves only when someone moves it (tests): a loop then
    // never waits for a timer, only for work or a wake-up.
    virtual bool advancesByItself() const { return true; }
};

// Time that moves only by `advance`, so that tests run timers without
// waiting. It starts at an arbitrary fixed instant.
class ManualRunLoopClock : public RunLoopClock {
public:
    TimePoint now() override;
    bool advancesByItself() const override { return false; }
    void advance(std::chrono::steady_clock::duration step);

private:
    std::mutex mutex_;
    TimePoint now_{std::chrono::hours(1)};
};

// Modes as bits, so that a timer names a set of them.
enum RunLoopMode : unsigned {
    DefaultRunLoopMode = 1,
    ModalPanelRunLoopMode = 2,
    EventTrackingRunLoopMode = 4,
    CommonRunLoopModes = DefaultRunLoopMode | ModalPanelRunLoopMode | EventTrackingRunLoopMode,
};

class RunLoop {
public:
    using TimePoint = RunLoopClock::TimePoint;
    using Duration = std::chrono::steady_clock::duration;
    using Work = std::function<void()>;
    using TimerId = std::uint64_t;

    // A loop that belongs to the calling thread, on the steady clock.
    RunLoop();
    // Work still queued is dropped; a thread waiting for some of it gets a
    // std::runtime_error.
    ~RunLoop();
    RunLoop(RunLoop const&) = delete;
    RunLoop& operator=(RunLoop const&) = delete;

    // The loop of the process's main thread (the thread whose id is the
    // process id, whichever thread asks first).
    static RunLoop& main();
    static bool isMainThread();
    // The calling thread owns this loop.
    bool isCurrent() const;

    // Runs the work on the loop's thread. Called there with waiting, it runs
    // at once; otherwise it is queued behind the work already queued. With
    // waiting, the caller blocks until it has run, and what it raised is
    // raised again in the caller. Unwaited work that raises is logged.
    void perform(Work work, bool waitUntilDone);

    // A one-shot timer of the default mode: the action runs on the loop's
    // thread once the delay has passed on the loop's clock. Timers due at the
    // same time fire in the order they were made.
    TimerId scheduleTimer(Duration delay, Work action);
    // A timer that fires only while the loop runs in one of `modes` (a set
    // of RunLoopMode bits). A repeating one fires every interval from then
    // on until it is invalidated, at most once per pass; with interval 0 it
    // fires on every pass, and a loop that has one never waits.
    TimerId scheduleTimer(Duration interval, Work action, bool repeats, unsigned modes);
    // Stops the timer for good; no when it has fired (one-shot) or was
    // invalidated already. An action may invalidate its own timer.
    bool invalidate(TimerId timer);
    bool cancelTimer(TimerId timer) { return invalidate(timer); }
    // Moves the timer's next firing to `date` (a repeating one keeps its
    // interval from there); no when the timer is no longer valid. A timer
    // made once and armed or parked this way is never rescheduled.
    bool setFireDate(TimerId timer, TimePoint date);
    // A date no timer reaches: where a timer is parked until it is armed.
    // Far enough for no wait to end, near enough for differences from now
    // to stay within the clock's range.
    static TimePoint distantFuture();
    // Whether the timer will still fire.
    bool isValid(TimerId timer) const;
    std::size_t timerCount() const;
    std::optional<TimePoint> nextTimerDate() const;
    // The next timer due that fires in the mode: what an event loop of its
    // own waits for while it runs the loop in that mode.
    std::optional<TimePoint> nextTimerDate(RunLoopMode mode) const;

    // Runs the work queued, then each timer of the mode that is due, once,
    // without waiting; what they queue, make due or schedule in turn waits
    // for the next call. Answers how many ran. Only on the loop's thread.
    std::size_t runPending(RunLoopMode mode = DefaultRunLoopMode);
    // Runs work and timers of the mode as they become ready until `done`
    // answers yes (asked before waiting and after every pass) or the clock
    // reaches the deadline; answers whether `done` was reached. Only on the
    // loop's thread.
    bool runUntil(TimePoint deadline, std::function<bool()> const& done = {},
                  RunLoopMode mode = DefaultRunLoopMode);

    // Ends a wait of runUntil at once (it then asks `done` again).
    void wakeUp();
    // Called, on any thread, whenever work is queued, a timer is made or
    // wakeUp is called, so that an event loop of its own can call
    // runPending. Null removes it.
    void setWakeUpHandler(Work handler);

    void setClock(std::shared_ptr<RunLoopClock> clock);
    std::shared_ptr<RunLoopClock> clock() const;
    TimePoint now() const;

private:
    struct Waiter;
    struct Item {
        Work work;
        std::shared_ptr<Waiter> waiter;
    };
    struct TimerKey {
        TimePoint due;
        TimerId id;
        bool operator<(TimerKey const& other) const
        {
            return due < other.due || (due == other.due && id < other.id);
        }
    };
    struct Timer {
        std::shared_ptr<Work> action;
        Duration interval;
        bool repeats;
        unsigned modes;
    };

    explicit RunLoop(pid_t owner);
    void signal(std::unique_lock<std::mutex>& lock);
    static void runItem(Item& item);
    std::optional<TimePoint> nextDue(RunLoopMode mode) const;

    pid_t const owner_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Item> queue_;
    std::map<TimerKey, Timer> timers_;
    std::map<TimerId, TimePoint> dueOf_;
    TimerId nextTimer_ = 1;
    std::uint64_t wakeUps_ = 0;
    std::shared_ptr<RunLoopClock> clock_;
    std::shared_ptr<Work> wakeUpHandler_;
};

// RunLoop::main().perform(work, waitUntilDone).
void performOnMain(RunLoop::Work work, bool waitUntilDone);

} // namespace Foundation

#include "Foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Foundation;
using namespace std::chrono_literals;

namespace {

// Long enough never to end a test that works; it only bounds one that hangs.
RunLoop::TimePoint generousDeadline(RunLoop const& loop)
{
    return loop.now() + 60s;
}

} // namespace

TEST(RunLoop, MainThreadIdentity)
{
    // The tests run on the process's main thread.
    EXPECT_TRUE(RunLoop::isMainThread());
    EXPECT_TRUE(RunLoop::main().isCurrent());
    bool workerIsMain = true, workerOwnsMain = true;
    std::thread([&] {
        workerIsMain = RunLoop::isMainThread();
        workerOwnsMain = RunLoop::main().isCurrent();
        EXPECT_THROW(RunLoop::main().runPending(), std::logic_error);
    }).join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_FALSE(workerOwnsMain);

    // A child forked from either thread is on its own main thread; its
    // parent's main loop is not its own.
    for (bool const fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "forked from a worker" : "forked from the main thread");
        int status = -1;
        auto const forkAndWait = [&] {
            pid_t const child = ::fork();
            if (child == 0)
                ::_exit(RunLoop::isMainThread() && !RunLoop::main().isCurrent() ? 0 : 1);
            ::waitpid(child, &status, 0);
        };
        if (fromWorker)
            std::thread(forkAndWait).join();
        else
            forkAndWait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(RunLoop::isMainThread());
}

TEST(RunLoop, PerformOnItsOwnThreadRunsAtOnceOnlyWhenWaiting)
{
    RunLoop loop;
    std::string order;
    loop.perform([&] { order += "q"; }, false);
    loop.perform([&] { order += "w"; }, true);
    EXPECT_EQ(order, "w");
    EXPECT_EQ(loop.runPending(), 1u);
    EXPECT_EQ(order, "wq");

    // Work queued by work waits for the next pass.
    loop.perform([&] { loop.perform([&] { order += "2"; }, false); order += "1"; }, false);
    EXPECT_EQ(loop.runPending(), 1u);
    EXPECT_EQ(order, "wq1");
    EXPECT_EQ(loop.runPending(), 1u);
    EXPECT_EQ(order, "wq12");
}

TEST(RunLoop, OtherThreadsWaitForTheirWorkAndGetItsFailure)
{
    RunLoop& loop = RunLoop::main();
    std::atomic<int> ranOn{0}, ran{0};
    std::atomic<bool> failed{false};
    std::thread worker([&] {
        performOnMain([&] { ranOn = ::gettid(); ++ran; }, true);
        try {
            performOnMain([&] { ++ran; throw std::runtime_error("main-thread failure"); }, true);
        } catch (std::runtime_error const& e) {
            failed = std::string(e.what()) == "main-thread failure";
        }
    });
    EXPECT_TRUE(loop.runUntil(generousDeadline(loop), [&] { return ran == 2; }));
    worker.join();
    EXPECT_EQ(ranOn, ::getpid());
    EXPECT_TRUE(failed);
}

TEST(RunLoop, UnwaitedFailuresAreLoggedAndTheLoopGoesOn)
{
    RunLoop loop;
    bool later = false;
    loop.perform([] { throw std::runtime_error("lost work"); }, false);
    loop.perform([&] { later = true; }, false);
    testing::internal::CaptureStderr();
    loop.runPending();
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(later);
    EXPECT_NE(logged.find("lost work"), std::string::npos) << logged;
}

TEST(RunLoop, TimersFireOnceWhenTheirTimeHasComeInOrder)
{
    RunLoop loop;
    auto const clock = std::make_shared<ManualRunLoopClock>();
    loop.setClock(clock);
    std::string fired;
    RunLoop::TimerId cancelled = 0;
    loop.scheduleTimer(1000ms, [&] { fired += "b"; });
    loop.scheduleTimer(500ms, [&] {
        fired += "a";
        // Made during a pass: due now, yet it waits for the next pass.
        loop.scheduleTimer(0ms, [&] { fired += "z"; });
    });
    loop.scheduleTimer(1000ms, [&] {
        fired += "c";
        loop.cancelTimer(cancelled);
    });
    cancelled = loop.scheduleTimer(1000ms, [&] { fired += "x"; });
    RunLoop::TimerId const never = loop.scheduleTimer(2000ms, [&] { fired += "y"; });
    EXPECT_EQ(loop.timerCount(), 5u);
    EXPECT_EQ(loop.nextTimerDate(), clock->now() + 500ms);

    struct Step {
        std::chrono::milliseconds advance;
        std::string firedSoFar;
        std::size_t timersLeft;
    } const steps[] = {
        {0ms, "", 5}, {499ms, "", 5}, {1ms, "a", 5}, {0ms, "az", 4}, {499ms, "az", 4}, {1ms, "azbc", 1},
    };
    for (Step const& step : steps) {
        clock->advance(step.advance);
        loop.runPending();
        EXPECT_EQ(fired, step.firedSoFar);
        EXPECT_EQ(loop.timerCount(), step.timersLeft);
    }
    EXPECT_TRUE(loop.cancelTimer(never));
    EXPECT_FALSE(loop.cancelTimer(never));
    clock->advance(1h);
    EXPECT_EQ(loop.runPending(), 0u);
    EXPECT_EQ(fired, "azbc");
}

TEST(RunLoop, WorkFromOtherThreadsEndsAWaitAndWakesTheDriver)
{
    RunLoop loop;
    loop.setClock(std::make_shared<ManualRunLoopClock>());
    std::atomic<int> wakeUps{0};
    loop.setWakeUpHandler([&] { ++wakeUps; });
    bool ran = false;
    std::thread poster([&] { loop.perform([&] { ran = true; }, false); });
    // Time stands still: only the work can end this wait.
    EXPECT_TRUE(loop.runUntil(generousDeadline(loop), [&] { return ran; }));
    poster.join();
    EXPECT_GE(wakeUps, 1);

    std::thread waker([&] { loop.wakeUp(); });
    waker.join();
    EXPECT_FALSE(loop.runUntil(loop.now(), [] { return false; }));
    EXPECT_GE(wakeUps, 2);
}

TEST(RunLoop, RunUntilOnTheSteadyClockFiresTimersAndStopsAtTheDeadline)
{
    RunLoop loop;
    bool fired = false;
    loop.scheduleTimer(1ms, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil(generousDeadline(loop), [&] { return fired; }));
    RunLoop::TimePoint const deadline = loop.now() + 2ms;
    EXPECT_FALSE(loop.runUntil(deadline));
    EXPECT_GE(loop.now(), deadline);
}

TEST(RunLoop, AWaiterIsReleasedWhenItsLoopEnds)
{
    auto loop = std::make_unique<RunLoop>();
    std::atomic<bool> queued{false};
    loop->setWakeUpHandler([&] { queued = true; });
    std::string failure;
    std::thread worker([&] {
        try {
            loop->perform([] {}, true);
        } catch (std::runtime_error const& e) {
            failure = e.what();
        }
    });
    // The handler is called once the work is queued; the loop ends unrun.
    while (!queued)
        std::this_thread::yield();
    loop.reset();
    worker.join();
    EXPECT_EQ(failure, "the run loop ended before the work ran");
}

TEST(RunLoop, RepeatingTimersFireOncePerPassUntilInvalidated)
{
    RunLoop loop;
    auto const clock = std::make_shared<ManualRunLoopClock>();
    loop.setClock(clock);
    int everyPass = 0, everySecond = 0, selfEnding = 0, never = 0;
    RunLoop::TimerId const each = loop.scheduleTimer(0ms, [&] { ++everyPass; }, true, DefaultRunLoopMode);
    loop.scheduleTimer(1s, [&] { ++everySecond; }, true, DefaultRunLoopMode);
    RunLoop::TimerId ending = 0;
    ending = loop.scheduleTimer(0ms, [&] {
        if (++selfEnding == 2)
            loop.invalidate(ending);
    }, true, DefaultRunLoopMode);
    RunLoop::TimerId const dead = loop.scheduleTimer(0ms, [&] { ++never; }, true, DefaultRunLoopMode);
    EXPECT_TRUE(loop.invalidate(dead));
    EXPECT_FALSE(loop.isValid(dead));

    // Time stands still: the zero-interval timers fire once per pass, not
    // again within one.
    struct Step {
        std::chrono::milliseconds advance;
        int everyPass, everySecond, selfEnding;
    } const steps[] = {{0ms, 1, 0, 1}, {0ms, 2, 0, 2}, {999ms, 3, 0, 2}, {1ms, 4, 1, 2}, {3s, 5, 2, 2}, {0ms, 6, 2, 2}};
    for (Step const& step : steps) {
        clock->advance(step.advance);
        loop.runPending();
        EXPECT_EQ(everyPass, step.everyPass);
        EXPECT_EQ(everySecond, step.everySecond);
        EXPECT_EQ(selfEnding, step.selfEnding);
    }
    EXPECT_EQ(never, 0);
    EXPECT_TRUE(loop.isValid(each));
    EXPECT_FALSE(loop.isValid(ending));
    EXPECT_EQ(loop.timerCount(), 2u);

    // A loop with a zero-interval timer never waits, even on a still clock.
    int passes = 0;
    EXPECT_TRUE(loop.runUntil(generousDeadline(loop), [&] { return ++passes == 3; }));
    EXPECT_EQ(everyPass, 9);
}

TEST(RunLoop, TimersWaitInOtherModesWhilePerformedWorkRunsInAll)
{
    RunLoop loop;
    auto const clock = std::make_shared<ManualRunLoopClock>();
    loop.setClock(clock);
    std::string fired;
    loop.scheduleTimer(0ms, [&] { fired += "d"; }, false, DefaultRunLoopMode);
    loop.scheduleTimer(0ms, [&] { fired += "m"; }, false, ModalPanelRunLoopMode);
    loop.scheduleTimer(0ms, [&] { fired += "c"; }, false, CommonRunLoopModes);
    loop.scheduleTimer(5ms, [&] { fired += "t"; }, false, EventTrackingRunLoopMode);
    loop.perform([&] { fired += "w"; }, false);
    // What a driver of the loop waits for in each mode: the common timer
    // first, in every mode.
    EXPECT_EQ(loop.nextTimerDate(EventTrackingRunLoopMode), clock->now());

    struct Step {
        RunLoopMode mode;
        std::string firedSoFar;
    } const steps[] = {
        {ModalPanelRunLoopMode, "wmc"},
        {EventTrackingRunLoopMode, "wmc"},
        {DefaultRunLoopMode, "wmcd"},
        {DefaultRunLoopMode, "wmcd"},
    };
    for (Step const& step : steps) {
        loop.runPending(step.mode);
        EXPECT_EQ(fired, step.firedSoFar);
    }
    EXPECT_EQ(loop.nextTimerDate(EventTrackingRunLoopMode), clock->now() + 5ms);
    EXPECT_EQ(loop.nextTimerDate(ModalPanelRunLoopMode), std::nullopt);

    // A modal run waits for work, not for a default-mode timer that is due.
    loop.scheduleTimer(0ms, [&] { fired += "D"; });
    std::thread poster([&] { loop.perform([&] { fired += "W"; }, false); });
    EXPECT_TRUE(loop.runUntil(generousDeadline(loop), [&] { return fired.back() == 'W'; }, ModalPanelRunLoopMode));
    poster.join();
    EXPECT_EQ(fired, "wmcdW");
    loop.runPending();
    EXPECT_EQ(fired, "wmcdWD");
}

// A timer made once and then armed and parked by its firing date, as a panel's
// fade-out timer is: parking stops it without invalidating it, arming from
// inside its own action wins over the interval's rhythm.
TEST(RunLoop, ARepeatingTimerIsArmedAndParkedByItsFireDate)
{
    RunLoop loop;
    auto const clock = std::make_shared<ManualRunLoopClock>();
    loop.setClock(clock);
    int fired = 0;
    RunLoop::TimerId timer = 0;
    timer = loop.scheduleTimer(2s, [&] {
        ++fired;
        loop.setFireDate(timer, RunLoop::distantFuture());
    }, true, DefaultRunLoopMode);
    ASSERT_TRUE(loop.setFireDate(timer, RunLoop::distantFuture()));
    EXPECT_EQ(loop.nextTimerDate(), RunLoop::distantFuture());

    struct Step {
        std::chrono::milliseconds advance;
        std::optional<std::chrono::milliseconds> armFor; // from now, before advancing
        int fired;
    } const steps[] = {
        {10s, std::nullopt, 0}, // parked: never fires
        {1999ms, 2000ms, 0},    // armed, not yet due
        {1ms, std::nullopt, 1}, // due: fires once and parks itself
        {10s, std::nullopt, 1},
        {1s, 2000ms, 1},        // re-armed twice: the later date counts
        {1500ms, 2000ms, 1},
        {2000ms, std::nullopt, 2},
    };
    for (Step const& step : steps) {
        if (step.armFor) {
            EXPECT_TRUE(loop.setFireDate(timer, loop.now() + *step.armFor));
        }
        clock->advance(step.advance);
        loop.runPending();
        EXPECT_EQ(fired, step.fired);
    }
    EXPECT_TRUE(loop.isValid(timer));
    EXPECT_TRUE(loop.invalidate(timer));
    EXPECT_FALSE(loop.setFireDate(timer, loop.now()));
}

// Running a work item's work in a test as a worker runs it: on a thread of
// its own, with the main run loop driven meanwhile (the work may wait for
// the main thread) until it ends.
#pragma once

#include "Foundation/Exception.h"
#include "Foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

// What the work raised, if anything.
inline std::optional<Foundation::Exception> performOnWorkerThread(std::function<void()> const& work)
{
    std::atomic<bool> done{false};
    std::optional<Foundation::Exception> raised;
    std::thread thread([&] {
        try {
            work();
        } catch (Foundation::Exception const& failure) {
            raised = failure;
        }
        done = true;
        Foundation::RunLoop::main().wakeUp();
    });
    Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::minutes(3),
                                         [&] { return done.load(); });
    thread.join();
    return raised;
}

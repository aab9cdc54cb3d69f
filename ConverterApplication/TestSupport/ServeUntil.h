// Waiting in a test for what the bus or another thread brings: Qt's events
// and the main run loop are served meanwhile, so that replies, signals and
// work performed on the main thread arrive.
#pragma once

#include "Foundation/RunLoop.h"

#include <QCoreApplication>

#include <chrono>
#include <future>

namespace TestSupport {

// Serves until `done` or the limit; answers whether `done` came.
template <class Done>
bool serveUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Foundation::RunLoop::main().runPending();
    }
    return true;
}

// Runs `work` on another thread while this one serves, and answers what it
// answered (or raises what it raised): a blocking client such as gdbus
// calling this process's own objects.
template <class Work>
auto serving(Work work) -> decltype(work())
{
    auto future = std::async(std::launch::async, std::move(work));
    while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Foundation::RunLoop::main().runPending();
    }
    return future.get();
}

} // namespace TestSupport

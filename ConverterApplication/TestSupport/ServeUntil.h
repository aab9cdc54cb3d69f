// Waiting in a test for what the bus or another thread brings: Qt's events
// and the main run loop are served meanwhile, so that replies, signals and
// work performed on the main thread arrive.
#pragma once

#include "Foundation/RunLoop.h"

#include <QCoreApplication>

#include <chrono>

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

} // namespace TestSupport

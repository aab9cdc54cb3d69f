/*
 * Keeps one process-wide time source behind a mutex; an unset source means the system clock.
 */
#include "Foundation/Clock.h"

#include <mutex>

namespace Foundation {

namespace {
std::mutex clockMutex;
std::shared_ptr<ClockSource> currentClock;
} // namespace

TimePoint now()
{
    // The copy keeps the source alive if another thread replaces it meanwhile, and calling it
    // unlocked lets it use setClockSource without a deadlock.
    std::shared_ptr<ClockSource> source;
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        source = currentClock;
    }
    return source ? source->now() : std::chrono::system_clock::now();
}

void setClockSource(std::shared_ptr<ClockSource> source)
{
    std::lock_guard<std::mutex> lock(clockMutex);
    currentClock = std::move(source);
}

ScopedClockSource::ScopedClockSource(std::shared_ptr<ClockSource> source)
{
    setClockSource(std::move(source));
}

ScopedClockSource::~ScopedClockSource()
{
    setClockSource(nullptr);
}

} // namespace Foundation

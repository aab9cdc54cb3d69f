/*
 * Keeps at most one pending timer per object. restartUpdateTimer() moves to the loop's thread if
 * needed and replaces the pending timer; when that fires, fireUpdateTimer() forgets it and calls
 * the subclass's updateTimerFired(). mutex_ guards timer_, where 0 means that nothing is pending.
 */
#include "ConverterApplication/core/support/LumoUpdateTimerClient.h"

#include <chrono>

LumoUpdateTimerClient::~LumoUpdateTimerClient()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (timer_ != 0)
        loop_.invalidate(timer_);
}

void LumoUpdateTimerClient::restartUpdateTimer()
{
    if (!loop_.isCurrent()) {
        std::weak_ptr<LumoUpdateTimerClient> const weak = weak_from_this();
        loop_.perform(
            [weak] {
                if (auto const client = weak.lock())
                    client->restartUpdateTimer();
            },
            false);
        return;
    }
    std::weak_ptr<LumoUpdateTimerClient> const weak = weak_from_this();
    LumoUpdateTimerClient* const self = this;
    std::lock_guard<std::mutex> lock(mutex_);
    if (timer_ != 0)
        loop_.invalidate(timer_);
    // A negative interval counts as 0. timerInterval() runs with mutex_ held, so an override must
    // not call back into restartUpdateTimer() or updateTimerPending().
    auto const interval = std::chrono::duration_cast<Foundation::RunLoop::Duration>(
        std::chrono::duration<float>(timerInterval() > 0 ? timerInterval() : 0.0f));
    // An object not owned by a shared_ptr is reached directly: its
    // destructor invalidates the timer, so it never fires after it.
    timer_ = loop_.scheduleTimer(
        interval,
        [weak, self, owned = !weak.expired()] {
            if (!owned) {
                self->fireUpdateTimer();
            } else if (auto const client = weak.lock()) {
                client->fireUpdateTimer();
            }
        },
        false, Foundation::CommonRunLoopModes);
}

bool LumoUpdateTimerClient::updateTimerPending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timer_ != 0;
}

void LumoUpdateTimerClient::fireUpdateTimer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared, and the mutex released, before the update runs, so that updateTimerFired() may
        // itself restart the timer.
        timer_ = 0;
    }
    updateTimerFired();
}

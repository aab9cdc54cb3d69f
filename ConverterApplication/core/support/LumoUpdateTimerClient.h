// A base for objects that redraw after a burst of changes: each restart
// pushes one update back by the interval, so the update runs once after the
// last restart, on the main thread, also while a modal panel runs or the
// mouse is tracked. The object must be owned by a shared_ptr for a restart
// from another thread to reach it; one that has gone by then is not updated.
#pragma once

#include "Foundation/RunLoop.h"

#include <memory>
#include <mutex>

class LumoUpdateTimerClient : public std::enable_shared_from_this<LumoUpdateTimerClient> {
public:
    explicit LumoUpdateTimerClient(Foundation::RunLoop& loop = Foundation::RunLoop::main()) : loop_(loop) {}
    virtual ~LumoUpdateTimerClient();
    LumoUpdateTimerClient(LumoUpdateTimerClient const&) = delete;
    LumoUpdateTimerClient& operator=(LumoUpdateTimerClient const&) = delete;

    // Seconds from the last restart to the update.
    virtual float timerInterval() const { return 0; }
    // From any thread; off the loop's thread it moves there without waiting.
    void restartUpdateTimer();
    // Whether an update is pending.
    bool updateTimerPending() const;

protected:
    virtual void updateTimerFired() {}

private:
    void fireUpdateTimer();

    Foundation::RunLoop& loop_;
    mutable std::mutex mutex_;
    Foundation::RunLoop::TimerId timer_ = 0;
};

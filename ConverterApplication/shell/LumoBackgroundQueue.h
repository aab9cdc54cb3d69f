// Work that must not run on the main thread (file work for many entries of
// one request), in order on one thread of its own, started at the first job
// and ended, after the jobs queued, with the queue. A job tells the main
// thread its outcome through Foundation::performOnMain.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class LumoBackgroundQueue {
public:
    LumoBackgroundQueue() = default;
    // Runs the jobs still queued, then ends the thread.
    ~LumoBackgroundQueue();
    LumoBackgroundQueue(LumoBackgroundQueue const&) = delete;
    LumoBackgroundQueue& operator=(LumoBackgroundQueue const&) = delete;

    void perform(std::function<void()> job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
    std::thread thread_;
};

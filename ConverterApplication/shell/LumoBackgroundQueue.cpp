/*
 * Callers hand jobs to one worker thread through a deque guarded by a mutex, and a condition
 * variable wakes the worker for a new job or for the end.
 */
#include "ConverterApplication/shell/LumoBackgroundQueue.h"

#include "Foundation/Exception.h"

#include <exception>

LumoBackgroundQueue::~LumoBackgroundQueue()
{
    {
        std::lock_guard const lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void LumoBackgroundQueue::perform(std::function<void()> job)
{
    std::lock_guard const lock(mutex_);
    jobs_.push_back(std::move(job));
    // Tested under the lock, so two callers at once cannot both start a thread.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void LumoBackgroundQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            // Empty here means `ending_` is set; while jobs remain, the destructor's join waits
            // for them.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is released by now, so a job may itself call `perform`.
        try {
            job();
        } catch (std::exception const& failure) {
            // A job tells its own failures; one that escapes ends no other.
            Foundation::log("A background job failed: %s", failure.what());
        }
    }
}

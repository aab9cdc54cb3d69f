/*
 * Passes a clip's read-write locking on to its source and keeps the set of work items queued or
 * running for the clip. The two locks are separate: the task methods take only monitor_, not the
 * source's lock.
 */
#include "ConverterApplication/clips/LumoMediaObject.h"

#include "ConverterApplication/sources/MXFSource.h"
#include "ConverterApplication/tasks/LumoWorkItem.h"

#include <algorithm>

void LumoMediaObject::acquireReadLock()
{
    if (source_ != nullptr)
        source_->acquireReadLock();
}

void LumoMediaObject::acquireWriteLock()
{
    if (source_ != nullptr)
        source_->acquireWriteLock();
}

// source_ is const, so a release reaches the same source as the acquire before it.
void LumoMediaObject::releaseReadWriteLock()
{
    if (source_ != nullptr)
        source_->releaseReadWriteLock();
}

void LumoMediaObject::addTaskToClip(LumoWorkItem* item)
{
    if (item == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(monitor_);
    // The set holds bare pointers, so an item must be removed before it is destroyed, or the
    // progress queries would follow a dangling pointer.
    if (std::find(tasks_.begin(), tasks_.end(), item) == tasks_.end())
        tasks_.push_back(item);
}

void LumoMediaObject::removeTaskFromClip(LumoWorkItem* item)
{
    if (item == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(monitor_);
    std::erase(tasks_, item);
}

std::size_t LumoMediaObject::countTasks() const
{
    std::lock_guard<std::recursive_mutex> lock(monitor_);
    return tasks_.size();
}

bool LumoMediaObject::hasActiveTask() const
{
    std::lock_guard<std::recursive_mutex> lock(monitor_);
    return std::any_of(tasks_.begin(), tasks_.end(), [](LumoWorkItem const* item) { return item->current(); });
}

// With several current items, the one added first decides.
float LumoMediaObject::activeTaskProgress() const
{
    std::lock_guard<std::recursive_mutex> lock(monitor_);
    for (LumoWorkItem const* item : tasks_)
        if (item->current())
            return item->progress();
    return 0.0f;
}

// The ids are copied out under the lock, so the caller can walk them while tasks come and go.
std::vector<std::int32_t> LumoMediaObject::workItemIDs() const
{
    std::lock_guard<std::recursive_mutex> lock(monitor_);
    std::vector<std::int32_t> ids;
    for (LumoWorkItem const* item : tasks_)
        ids.push_back(item->workItemID());
    return ids;
}

// The application's clip: one item a source lists, shows, previews, converts
// and imports. A clip belongs to one source, whose read-write lock it shares.
// What it knows of the work on it is its task set: the work items queued or
// running for it, in the order they were added, under the clip's own lock.
#pragma once

#include "ConverterApplication/shell/LumoReadWriteLockable.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class LumoWorkItem;
class MXFSource;

class LumoMediaObject : public virtual LumoReadWriteLocking {
public:
    explicit LumoMediaObject(MXFSource* source = nullptr) : source_(source) {}
    ~LumoMediaObject() override = default;
    LumoMediaObject(LumoMediaObject const&) = delete;
    LumoMediaObject& operator=(LumoMediaObject const&) = delete;

    // Not owned: the source owns its clips.
    MXFSource* source() const { return source_; }

    // The source's lock; a clip without a source has none to take.
    void acquireReadLock() override;
    void acquireWriteLock() override;
    void releaseReadWriteLock() override;

    // WorkItemSupport: the worker adds an item when it is queued and removes
    // it when it is cancelled or done (an item also leaves when it goes).
    // Null is ignored; an item is in the set once.
    void addTaskToClip(LumoWorkItem* item);
    void removeTaskFromClip(LumoWorkItem* item);
    std::size_t countTasks() const;
    // Whether an item of the set is being performed, and its progress (the
    // first such item's; 0 when none is).
    bool hasActiveTask() const;
    float activeTaskProgress() const;
    std::vector<std::int32_t> workItemIDs() const;

protected:
    // The clip's own lock.
    mutable std::recursive_mutex monitor_;

private:
    MXFSource* const source_;
    std::vector<LumoWorkItem*> tasks_;
};

/*
 * Holds the state of a work item that several threads may touch, and carries its progress to the
 * worker and its cancellation to the children. The worker, exception, tracker and children are
 * reached under mutex_, the flags and the progress are atomics. The mutex is not recursive, so no
 * method may call another that locks it while holding it.
 */
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"

#include <algorithm>
#include <cmath>

namespace {

std::atomic<std::int32_t> lastWorkItemID{0};

} // namespace

LumoWorkItem::LumoWorkItem(std::shared_ptr<LumoMediaObject> file) : file_(std::move(file)), workItemID_(++lastWorkItemID)
{
}

LumoWorkItem::~LumoWorkItem()
{
    // A raw pointer, because shared_from_this can no longer give an owner during destruction.
    if (file_)
        file_->removeTaskFromClip(this);
}

std::shared_ptr<LumoConversionWorker> LumoWorkItem::worker() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return worker_.lock();
}

void LumoWorkItem::setWorker(std::shared_ptr<LumoConversionWorker> const& worker)
{
    std::lock_guard<std::mutex> lock(mutex_);
    worker_ = worker;
}

std::optional<Foundation::Exception> LumoWorkItem::exception() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return exception_;
}

void LumoWorkItem::setException(std::optional<Foundation::Exception> exception)
{
    std::lock_guard<std::mutex> lock(mutex_);
    exception_ = std::move(exception);
}

void LumoWorkItem::setProgress(float value)
{
    float const clamped = std::isnan(value) ? 0.0f : std::floor(std::clamp(value, 0.0f, 100.0f));
    // Values are compared after rounding down: 41.7 after 41.2 is 41 again and is not reported.
    if (progress_.exchange(clamped) == clamped)
        return;
    if (std::shared_ptr<LumoConversionWorker> const w = worker())
        w->postWorkItemProgressNotification(shared_from_this());
}

void LumoWorkItem::cancel()
{
    cancel_ = true;
    std::vector<std::shared_ptr<LumoWorkItem>> children;
    {
        // Copied so that the children's own cancel calls run without this item's lock.
        std::lock_guard<std::mutex> lock(mutex_);
        children = children_;
    }
    for (auto const& child : children)
        child->cancel();
}

void LumoWorkItem::addChildWorkItem(std::shared_ptr<LumoWorkItem> child)
{
    if (!child)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    children_.push_back(std::move(child));
}

std::vector<std::shared_ptr<LumoWorkItem>> LumoWorkItem::childWorkItems() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return children_;
}

Foundation::Dictionary LumoWorkItem::tracker()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!tracker_) {
        // worker() would lock mutex_ a second time, so the weak pointer is locked directly.
        // Without a worker at the first request, the workerID stays 0.
        std::shared_ptr<LumoConversionWorker> const w = worker_.lock();
        tracker_ = Foundation::Dictionary{{"workItemID", workItemID_}, {"workerID", w ? w->workerID() : 0}};
    }
    return *tracker_;
}

std::int32_t LumoWorkItemTrackerAccessors::workItemID(Foundation::Dictionary const& tracker)
{
    return static_cast<std::int32_t>(Foundation::valueForKey(tracker, "workItemID").integerValue());
}

std::int32_t LumoWorkItemTrackerAccessors::workerID(Foundation::Dictionary const& tracker)
{
    return static_cast<std::int32_t>(Foundation::valueForKey(tracker, "workerID").integerValue());
}

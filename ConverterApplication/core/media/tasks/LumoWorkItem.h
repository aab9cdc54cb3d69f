// A work item: one slow task on one clip (or on a whole source), performed
// by its source's worker thread. Items are made with make_shared. Item
// classes carry a small class descriptor that names their base's, so that
// "of the class or a subclass" is a walk up that chain; a null class means
// any. Every class adds one line: LUMO_WORK_ITEM_CLASS(Name, Base).
#pragma once

#include "Foundation/Exception.h"
#include "Foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LumoConversionWorker;
class LumoMediaObject;
class MXFSource;

struct LumoWorkItemClass {
    char const* name;
    LumoWorkItemClass const* base;

    // Whether this is the class or a subclass of it; yes for a null class.
    bool isKindOf(LumoWorkItemClass const* other) const
    {
        for (LumoWorkItemClass const* c = this; c != nullptr; c = c->base)
            if (c == other)
                return true;
        return other == nullptr;
    }
};

#define LUMO_WORK_ITEM_CLASS(Name, Base)                                                                            \
public:                                                                                                             \
    static constexpr LumoWorkItemClass itemClass{#Name, &Base::itemClass};                                         \
    LumoWorkItemClass const* workItemClass() const override { return &itemClass; }

class LumoWorkItem : public std::enable_shared_from_this<LumoWorkItem> {
public:
    static constexpr LumoWorkItemClass itemClass{"LumoWorkItem", nullptr};
    virtual LumoWorkItemClass const* workItemClass() const { return &itemClass; }
    bool isKindOf(LumoWorkItemClass const* other) const { return workItemClass()->isKindOf(other); }

    // Takes the next identifier of the process (the first item gets 1).
    explicit LumoWorkItem(std::shared_ptr<LumoMediaObject> file = nullptr);
    // Leaves its clip's task set.
    virtual ~LumoWorkItem();
    LumoWorkItem(LumoWorkItem const&) = delete;
    LumoWorkItem& operator=(LumoWorkItem const&) = delete;

    // The work itself, on the worker thread; what it raises makes the item
    // fail. Items poll `cancelled` and return early.
    virtual void perform() {}
    // Yes for items that cannot measure their progress in percent.
    virtual bool indeterminate() const { return false; }
    // The text the task manager shows; none in the base.
    virtual std::optional<std::string> workItemDescription() const { return std::nullopt; }
    virtual bool wantsWorkItemsCache() const { return false; }

    std::shared_ptr<LumoMediaObject> const& file() const { return file_; }
    MXFSource* owner() const { return owner_; }
    void setOwner(MXFSource* owner) { owner_ = owner; }
    std::shared_ptr<LumoConversionWorker> worker() const;
    void setWorker(std::shared_ptr<LumoConversionWorker> const& worker);
    std::optional<Foundation::Exception> exception() const;
    void setException(std::optional<Foundation::Exception> exception);
    std::int32_t workItemID() const { return workItemID_; }
    bool current() const { return current_; }
    void setCurrent(bool current) { current_ = current; }
    bool highPriority() const { return highPriority_; }
    void setHighPriority(bool highPriority) { highPriority_ = highPriority; }
    bool mouseIn() const { return mouseIn_; }
    void setMouseIn(bool mouseIn) { mouseIn_ = mouseIn; }
    bool cancelled() const { return cancel_; }

    // Whole percent, 0 to 100.
    float progress() const { return progress_; }
    // Clamps to 0..100 and rounds down (NaN counts as 0); only a change is
    // stored, and reported by the item's worker.
    void setProgress(float value);

    // Cancels the item and its children; from any thread.
    void cancel();
    void addChildWorkItem(std::shared_ptr<LumoWorkItem> child);
    std::vector<std::shared_ptr<LumoWorkItem>> childWorkItems() const;

    // {"workItemID", "workerID"}: names the item across threads and
    // processes without holding it. Built on the first request, with the
    // worker the item has then, and kept.
    Foundation::Dictionary tracker();

private:
    std::shared_ptr<LumoMediaObject> const file_;
    std::atomic<MXFSource*> owner_{nullptr};
    mutable std::mutex mutex_; // guards what follows up to the flags
    std::weak_ptr<LumoConversionWorker> worker_;
    std::optional<Foundation::Exception> exception_;
    std::optional<Foundation::Dictionary> tracker_;
    std::vector<std::shared_ptr<LumoWorkItem>> children_;
    std::int32_t const workItemID_;
    std::atomic<float> progress_{0};
    std::atomic<bool> cancel_{false}, highPriority_{false}, current_{false}, mouseIn_{false};
};

namespace LumoWorkItemTrackerAccessors {

// The numbers under "workItemID" and "workerID"; 0 when missing.
std::int32_t workItemID(Foundation::Dictionary const& tracker);
std::int32_t workerID(Foundation::Dictionary const& tracker);

} // namespace LumoWorkItemTrackerAccessors

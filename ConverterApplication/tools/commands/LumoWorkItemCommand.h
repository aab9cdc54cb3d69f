// Running work items from skiffa-core: on their sources' workers, the main
// run loop driven until they have finished, Ctrl-C cancelling them.
#pragma once

#include "Foundation/NotificationCenter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <signal.h>

class LumoWorkItem;
class MXFSource;

namespace LumoWorkItemCommand {

using Items = std::vector<std::shared_ptr<LumoWorkItem>>;

// Ctrl-C (or SIGTERM), taken by a thread of its own from a signal blocked in this thread
// and every thread started after, cancels the items given: a signal handler
// may not take the items' locks. Make it before the workers' threads start.
class InterruptCanceller {
public:
    InterruptCanceller();
    ~InterruptCanceller();
    InterruptCanceller(InterruptCanceller const&) = delete;
    InterruptCanceller& operator=(InterruptCanceller const&) = delete;
    void setItems(Items items);
    bool interrupted() const { return interrupted_; }

private:
    sigset_t interrupt_{}, previous_{};
    std::mutex mutex_;
    Items items_;
    std::atomic<bool> done_{false}, interrupted_{false};
    std::thread thread_;
};

// The items whose Finished came since it was made.
class FinishedItems {
public:
    FinishedItems();
    // Drives the main run loop until every item has finished.
    void waitFor(Items const& items);

private:
    std::mutex mutex_;
    std::set<LumoWorkItem const*> finished_;
    Foundation::NotificationCenter::Observation observation_;
};

// Schedules the item (at high priority when asked), waits for it and stops
// the worker. Answers whether Ctrl-C cancelled it.
bool runUntilFinished(MXFSource& source, std::shared_ptr<LumoWorkItem> const& item, bool highPriority);

} // namespace LumoWorkItemCommand

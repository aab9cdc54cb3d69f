/*
 * Runs a single work item to its end on its source's worker while the calling thread keeps the
 * main run loop turning. The worker's finished notification sets a flag and wakes the loop; a
 * helper thread meanwhile waits for SIGINT and cancels the item. The worker is stopped and waited
 * for before returning, so the call blocks throughout.
 */
#include "ConverterApplication/tasks/LumoWorkItemCommand.h"

#include "ConverterApplication/sources/MXFSource.h"
#include "ConverterApplication/tasks/LumoConversionWorker.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace LumoWorkItemCommand {

namespace {

// Ctrl-C, taken by a thread of its own from a signal blocked everywhere
// else, cancels the item: a signal handler may not take the item's locks.
class InterruptCanceller {
public:
    explicit InterruptCanceller(std::shared_ptr<LumoWorkItem> item)
    {
        sigemptyset(&interrupt_);
        sigaddset(&interrupt_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt_, &previous_);
        // The lambda owns a share of the item, so cancel() has a live object, but it reaches the
        // flags through this, which is why the class is not copyable and joins in its destructor.
        thread_ = std::thread([this, item = std::move(item)] {
            timespec const interval{0, 100'000'000};
            while (!done_) {
                if (sigtimedwait(&interrupt_, nullptr, &interval) == SIGINT) {
                    interrupted_ = true;
                    item->cancel();
                }
            }
        });
    }
    ~InterruptCanceller()
    {
        done_ = true;
        thread_.join();
        // Restores the creating thread's mask only; threads started meanwhile keep the one they
        // inherited.
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    InterruptCanceller(InterruptCanceller const&) = delete;
    InterruptCanceller& operator=(InterruptCanceller const&) = delete;
    bool interrupted() const { return interrupted_; }

private:
    sigset_t interrupt_{}, previous_{};
    std::atomic<bool> done_{false}, interrupted_{false};
    std::thread thread_;
};

} // namespace

bool runUntilFinished(MXFSource& source, std::shared_ptr<LumoWorkItem> const& item, bool highPriority)
{
    std::atomic<bool> finished{false};
    // Declared after the flag it refers to, so it is destroyed first. It listens to finished items
    // in general, hence the search for this one.
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoConversionWorkerWorkItemsFinished, nullptr, [&](Foundation::Notification const& note) {
            auto const* items = std::any_cast<LumoWorkItems>(&note.payload);
            if (items != nullptr && std::ranges::find(*items, item) != items->end()) {
                finished = true;
                Foundation::RunLoop::main().wakeUp();
            }
        });
    bool interrupted = false;
    std::shared_ptr<LumoConversionWorker> worker;
    {
        // Before the worker's thread starts, so that it inherits the
        // blocked signal.
        InterruptCanceller const canceller(item);
        worker = source.worker();
        if (highPriority)
            worker->scheduleHighPriorityWorkItem(item);
        else
            worker->scheduleWorkItem(item);
        // The flag is tested again at least each second, so the wait does not hang on a single
        // wake-up.
        while (!finished)
            Foundation::RunLoop::main().runUntil(Foundation::RunLoop::main().now() + std::chrono::seconds(1),
                                                 [&] { return finished.load(); });
        interrupted = canceller.interrupted();
    }
    worker->stop();
    worker->waitUntilStopped();
    // Tells only of Ctrl-C; an exception kept by the item is left for the caller to ask for.
    return interrupted;
}

} // namespace LumoWorkItemCommand

/*
 * Runs a work item on its source's worker and blocks until it is reported finished, while a helper
 * thread turns SIGINT or SIGTERM into a cancel. The waiting thread drives the main run loop, and
 * the worker's finished notification both records the item and wakes that loop. The signals must
 * be blocked before the worker is fetched, and the observer must exist before the item is
 * scheduled, or a finish could be missed.
 */
#include "ConverterApplication/tools/commands/LumoWorkItemCommand.h"

#include "ConverterApplication/core/media/sources/MXFSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "Foundation/RunLoop.h"

#include <pthread.h>

#include <chrono>
#include <ctime>

namespace LumoWorkItemCommand {

InterruptCanceller::InterruptCanceller()
{
    sigemptyset(&interrupt_);
    sigaddset(&interrupt_, SIGINT);
    // A terminating signal is the system asking the same: cancel, remove
    // what was written, and end.
    sigaddset(&interrupt_, SIGTERM);
    // sigtimedwait needs the signals blocked in every thread, or the default action could end the
    // process. The old mask is kept for the destructor.
    pthread_sigmask(SIG_BLOCK, &interrupt_, &previous_);
    thread_ = std::thread([this] {
        // A timeout of 100 ms lets the loop notice done_, so the destructor's join waits about
        // that long at most.
        timespec const interval{0, 100'000'000};
        while (!done_) {
            if (int const taken = sigtimedwait(&interrupt_, nullptr, &interval); taken == SIGINT || taken == SIGTERM) {
                interrupted_ = true;
                std::lock_guard<std::mutex> const lock(mutex_);
                for (std::shared_ptr<LumoWorkItem> const& item : items_)
                    item->cancel();
            }
        }
    });
}

InterruptCanceller::~InterruptCanceller()
{
    done_ = true;
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void InterruptCanceller::setItems(Items items)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    items_ = std::move(items);
    // An interrupt may come before the items do. The flag is set before the thread takes the lock,
    // so either this check or the thread's loop cancels them.
    if (interrupted_)
        for (std::shared_ptr<LumoWorkItem> const& item : items_)
            item->cancel();
}

FinishedItems::FinishedItems()
    : observation_(Foundation::NotificationCenter::defaultCenter().addObserver(
          kLumoConversionWorkerWorkItemsFinished, nullptr, [this](Foundation::Notification const& note) {
              if (auto const* items = std::any_cast<LumoWorkItems>(&note.payload)) {
                  std::lock_guard<std::mutex> const lock(mutex_);
                  for (std::shared_ptr<LumoWorkItem> const& item : *items)
                      finished_.insert(item.get());
              }
              // Wakes the loop after the lock is released, so that waitFor tests its condition
              // again at once.
              Foundation::RunLoop::main().wakeUp();
          }))
{
}

void FinishedItems::waitFor(Items const& items)
{
    auto const done = [&] {
        std::lock_guard<std::mutex> const lock(mutex_);
        for (std::shared_ptr<LumoWorkItem> const& item : items)
            if (!finished_.contains(item.get()))
                return false;
        return true;
    };
    // Each run lasts at most one second, then the condition is tested again.
    while (!done())
        Foundation::RunLoop::main().runUntil(Foundation::RunLoop::main().now() + std::chrono::seconds(1), done);
}

bool runUntilFinished(MXFSource& source, std::shared_ptr<LumoWorkItem> const& item, bool highPriority)
{
    bool interrupted = false;
    std::shared_ptr<LumoConversionWorker> worker;
    {
        // Before the worker's thread starts, so that it inherits the
        // blocked signal.
        InterruptCanceller canceller;
        canceller.setItems({item});
        FinishedItems finished;
        worker = source.worker();
        if (highPriority)
            worker->scheduleHighPriorityWorkItem(item);
        else
            worker->scheduleWorkItem(item);
        finished.waitFor({item});
        interrupted = canceller.interrupted();
    }
    // Stopped only once the item has finished, and joined before the caller goes on.
    worker->stop();
    worker->waitUntilStopped();
    return interrupted;
}

} // namespace LumoWorkItemCommand

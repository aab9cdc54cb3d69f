/*
 * Duplicates a folder given on the command line: the folder becomes a source, the second argument
 * goes to a duplication item, and that item is scheduled on the source's worker. The calling
 * thread then drives the main run loop until a finished notification lists this very item, while
 * progress notifications become printed lines and a helper thread turns Ctrl-C into a cancel.
 * Signal blocking has to come before the worker is obtained, and the worker is stopped only after
 * the wait ends.
 */
#include "ConverterApplication/tasks/LumoDuplicateCommand.h"

#include "ConverterApplication/sources/MXFFileSource.h"
#include "ConverterApplication/tasks/LumoConversionWorker.h"
#include "ConverterApplication/tasks/LumoSourceWorkItems.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

namespace LumoDuplicateCommand {

namespace {

// Ctrl-C, taken by a thread of its own from a signal blocked everywhere
// else, cancels the item: a signal handler may not take the item's locks.
class InterruptCanceller {
public:
    explicit InterruptCanceller(std::shared_ptr<LumoWorkItem> item)
    {
        sigemptyset(&interrupt_);
        sigaddset(&interrupt_, SIGINT);
        // sigtimedwait needs the signal blocked, and threads created later inherit this mask, so
        // SIGINT stays pending for the helper thread instead of ending the process.
        pthread_sigmask(SIG_BLOCK, &interrupt_, &previous_);
        thread_ = std::thread([this, item = std::move(item)] {
            // 100,000,000 ns is a tenth of a second: the wait times out that often to look at
            // done_, so an idle helper thread lets the destructor's join return promptly.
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

int duplicate(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 2)
        return 2;
    std::error_code error;
    std::filesystem::path const folder = std::filesystem::absolute(args[0], error).lexically_normal();
    if (error || !std::filesystem::is_directory(folder, error)) {
        std::fprintf(err, "skiffa-core: %s: not a folder\n", args[0]);
        return 1;
    }
    std::string path = folder.string();
    // A trailing slash would leave filename() empty: "/media/x/../card/" normalises to
    // "/media/card/", is cut to "/media/card" and names the source "card". The size test keeps the
    // root folder as "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    auto const source = std::make_shared<MXFFileSource>(std::filesystem::path(path).filename().string(), path);
    auto const item = std::make_shared<LumoDuplicateSourceWorkItem>(source, args[1]);

    std::atomic<bool> finished{false};
    auto& center = Foundation::NotificationCenter::defaultCenter();
    std::vector<Foundation::NotificationCenter::Observation> observations;
    // Bound to this item, so progress of other items prints nothing; the flush lets a program
    // reading a pipe see each line at once.
    observations.push_back(center.addObserver(kLumoConversionWorkerWorkItemProgress, item.get(),
                                              [&](Foundation::Notification const&) {
                                                  std::fprintf(out, "progress %d\n", int(item->progress()));
                                                  std::fflush(out);
                                              }));
    observations.push_back(center.addObserver(kLumoConversionWorkerWorkItemsFinished, nullptr,
                                              [&](Foundation::Notification const& note) {
                                                  // The pointer form of any_cast gives null for a
                                                  // payload of another type instead of throwing.
                                                  auto const* items = std::any_cast<LumoWorkItems>(&note.payload);
                                                  if (items != nullptr && std::ranges::find(*items, item) != items->end()) {
                                                      finished = true;
                                                      Foundation::RunLoop::main().wakeUp();
                                                  }
                                              }));
    bool interrupted = false;
    std::shared_ptr<LumoConversionWorker> worker;
    {
        // Before the worker's thread starts, so that it inherits the
        // blocked signal.
        InterruptCanceller const canceller(item);
        worker = source->worker();
        worker->scheduleWorkItem(item);
        while (!finished)
            Foundation::RunLoop::main().runUntil(Foundation::RunLoop::main().now() + std::chrono::seconds(1),
                                                 [&] { return finished.load(); });
        interrupted = canceller.interrupted();
    }
    // The callbacks refer to locals of this function, so they are removed once the wait is over.
    observations.clear();
    worker->stop();
    worker->waitUntilStopped();
    // A failure is reported ahead of a cancellation, and an interrupt answers 1 even when the item
    // ended without an exception.
    if (std::optional<Foundation::Exception> const failure = item->exception()) {
        std::fprintf(err, "skiffa-core: %s\n", failure->what());
        return 1;
    }
    if (interrupted || item->cancelled()) {
        std::fprintf(err, "skiffa-core: duplication cancelled\n");
        return 1;
    }
    return 0;
}

} // namespace LumoDuplicateCommand

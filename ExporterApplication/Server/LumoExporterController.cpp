/*
 * Runs queued exports one at a time on a worker thread, while the main thread keeps the table,
 * shows alerts and reports results. The queue and the items' states are guarded by queueLock_, the
 * wish to work and to stop by conditionLock_; where both are held, conditionLock_ is taken first.
 * The worker sleeps until the condition is set, marks an item busy, runs it and hands each visible
 * step to the main loop. start() makes the worker, and stop(), which the destructor also calls,
 * waits for it to end.
 */
#include "Server/LumoExporterController.h"

#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Foundation/PathStrings.h"
#include "Foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <unistd.h>

using Foundation::Dictionary;
using Foundation::Exception;
using Foundation::Value;

namespace {

using State = LumoExportWorkItem::State;

// With wait set, the caller is held until the main thread has done the work. It must then hold no
// lock that the work takes, or both threads stand still.
void onMain(std::function<void()> work, bool wait)
{
    Foundation::RunLoop::main().perform(std::move(work), wait);
}

// The completion signal's status: 0, or the failure's own code when it
// carries one ("code" of its user information), else -1.
std::int64_t failureCode(Exception const& failure)
{
    Value const& code = Foundation::valueForKey(failure.userInfo(), "code");
    // A code of 0 would read as success to whoever gets the signal, so it is replaced by -1 like a
    // missing one.
    if (code.is<std::int64_t>() && code.as<std::int64_t>() != 0)
        return code.as<std::int64_t>();
    return -1;
}

} // namespace

// Fills in the callbacks that are called without a test. The badge, completed and terminate
// callbacks may stay empty and are tested at each use.
LumoExporterController::LumoExporterController(Host host) : host_(std::move(host))
{
    if (!host_.run)
        host_.run = [](LumoExportWorkItem const& item, std::string const&, int descriptor,
                       QTMXFExportDelegate& delegate) {
            QTMXFExport run;
            run.exportMovie(item.movie, item.ID, descriptor, item.anamorphic, &delegate);
        };
    if (!host_.alert)
        host_.alert = [](LumoAlertLayout const& layout) { return LumoAlertUtilities::presenter()->runModal(layout); };
    if (!host_.intermediateFolder)
        host_.intermediateFolder = [] { return exportIntermediateFolder(); };
    if (!host_.quitWhenComplete)
        host_.quitWhenComplete = [] { return false; };
    table_.setSelectsInsertedObjects(false);
    table_.setAvoidsEmptySelection(false);
}

LumoExporterController::~LumoExporterController()
{
    stop();
}

// A running export is not interrupted: the worker looks at stopping_ only between items, so this
// waits for the current one to end.
void LumoExporterController::stop()
{
    {
        // Set under the lock, so that the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(conditionLock_);
        stopping_ = true;
    }
    conditionChanged_.notify_all();
    // Once joined, the thread is no longer joinable, so the destructor may call this again after
    // an explicit stop.
    if (!worker_.joinable())
        return;
    // The worker may be waiting for a step of the main thread: serve the
    // main loop until it has gone.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread joiner([this, done] {
        worker_.join();
        *done = true;
        // The main loop may be asleep with nothing left to do; without this it would not soon
        // notice that done has changed.
        Foundation::RunLoop::main().wakeUp();
    });
    if (Foundation::RunLoop::main().isCurrent())
        Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::hours(24), [&] { return done->load(); });
    joiner.join();
    // Progress the worker handed over still names this controller.
    if (Foundation::RunLoop::main().isCurrent())
        Foundation::RunLoop::main().runPending();
}

void LumoExporterController::start()
{
    if (!worker_.joinable())
        worker_ = std::thread([this] { processExportQueue(); });
}

void LumoExporterController::exportMovieWithParams(Dictionary const& params, bool trigger)
{
    // Only waiting items count, not the one being exported. The test comes before the request is
    // checked, so a full queue refuses without looking at the disk.
    if (countUnprocessedWorkItems() >= maximumWaitingExports)
        throw Exception("Export Failed", "The export queue is full: " + std::to_string(maximumWaitingExports) +
                                             " exports wait. Send this one again when some have finished.");
    addExportParams(std::make_shared<LumoExportWorkItem>(exportWorkItemFromRequest(params, host_.site)), trigger);
}

void LumoExporterController::addExportParams(Item item, bool trigger)
{
    {
        // The ID is given and the item queued under one lock, so IDs rise in queue order. The lock
        // must be released before announce(), which takes it again to copy the queue.
        std::lock_guard<std::mutex> lock(queueLock_);
        item->ID = nextID_++;
        exportParams_.push_back(std::move(item));
    }
    announce();
    if (trigger)
        this->trigger();
}

void LumoExporterController::addFilesToWorkQueue(std::vector<std::string> const& paths)
{
    // Each path is a copy because it may be made absolute below; the request check takes no
    // relative path. The items are added without a trigger, and one trigger after the loop starts
    // them together.
    for (std::string path : paths) {
        // A path from the command line may be relative to where it was given.
        if (!path.empty() && path[0] != '/') {
            char folder[4096];
            if (::getcwd(folder, sizeof folder) != nullptr)
                path = PathStrings::appendingPathComponent(folder, path);
        }
        try {
            exportMovieWithParams({{"movie", Value(path)},
                                   {"name", Value(PathStrings::lastPathComponent(path))},
                                   {"dontdeletemovie", Value(true)}},
                                  false);
        } catch (Exception const& refusal) {
            LumoAlertLayout layout;
            layout.messageText = "Error";
            layout.informativeText = refusal.reason();
            layout.defaultButton = "OK";
            host_.alert(layout);
            // The first refusal ends the list, so one bad set of files raises one alert; the files
            // added before it are still exported.
            break;
        }
    }
    trigger();
}

void LumoExporterController::trigger()
{
    setCondition(countUnprocessedWorkItems() > 0);
}

void LumoExporterController::setCondition(bool work)
{
    {
        std::lock_guard<std::mutex> lock(conditionLock_);
        condition_ = work;
    }
    conditionChanged_.notify_all();
}

// Gives null once the item has left the queue, and late progress for it is then dropped.
LumoExporterController::Item LumoExporterController::workItemWithID(long id) const
{
    std::lock_guard<std::mutex> lock(queueLock_);
    for (Item const& item : exportParams_)
        if (item->ID == id)
            return item;
    return nullptr;
}

std::size_t LumoExporterController::countUnprocessedWorkItems() const
{
    std::lock_guard<std::mutex> lock(queueLock_);
    return static_cast<std::size_t>(std::count_if(exportParams_.begin(), exportParams_.end(),
                                                  [](Item const& item) { return item->state == State::Unprocessed; }));
}

// Unlike the count of unprocessed items, this includes the one being exported.
std::size_t LumoExporterController::countIncompleteWorkItems() const
{
    std::lock_guard<std::mutex> lock(queueLock_);
    return static_cast<std::size_t>(std::count_if(exportParams_.begin(), exportParams_.end(),
                                                  [](Item const& item) { return item->state != State::Complete; }));
}

std::vector<LumoExporterController::Item> LumoExporterController::workItems() const
{
    std::lock_guard<std::mutex> lock(queueLock_);
    return exportParams_;
}

void LumoExporterController::deleteItems(std::vector<Item> const& items)
{
    for (Item const& item : items) {
        bool complete = false;
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            complete = item->state == State::Complete;
        }
        if (complete)
            table_.removeObject(item);
    }
}

void LumoExporterController::announce()
{
    std::vector<Item> const queue = workItems();
    // The lists are compared by pointer, so they are equal when only the contents of an item
    // changed; the table is then told of a change instead of being given a new list.
    if (queue == table_.content())
        table_.bindingChangedForKey(AppKit::ArrangedObjectsKey);
    else
        table_.setContent(queue);
}

void LumoExporterController::processExportQueue()
{
    for (;;) {
        Item item;
        std::size_t count = 0;
        {
            std::unique_lock<std::mutex> condition(conditionLock_);
            // The test also covers a flag set before the wait began and wake-ups without a cause.
            conditionChanged_.wait(condition, [this] { return condition_ || stopping_; });
            if (stopping_)
                return;
            bool remaining = false;
            {
                std::lock_guard<std::mutex> lock(queueLock_);
                // The first unprocessed item in queue order is taken, so one that is tried again
                // goes before those queued after it. With three waiting, the first becomes busy,
                // remaining is true and the count is 3.
                for (Item const& candidate : exportParams_) {
                    if (candidate->state != State::Unprocessed)
                        continue;
                    if (!item) {
                        item = candidate;
                        item->state = State::Busy;
                    } else {
                        remaining = true;
                    }
                }
                count = static_cast<std::size_t>(std::count_if(
                    exportParams_.begin(), exportParams_.end(),
                    [](Item const& each) { return each->state != State::Complete; }));
            }
            // conditionLock_ has been held since the wait, so a setCondition(true) for an item
            // queued meanwhile comes after this line and is not overwritten. When nothing was
            // found this is false, and the loop goes back to sleep.
            condition_ = remaining;
            if (!item)
                continue;
        }
        onMain([this, item, count] { markWorkItemAsBusy(item, count); }, true);
        // An exception that left the thread's function would end the process, so all are caught.
        // The first handler keeps the failure whole, with the user information that later decides
        // its code and whether a retry is offered.
        try {
            processWorkItem(item);
        } catch (Exception const& failure) {
            item->failure = failure;
        } catch (std::exception const& failure) {
            item->failure = Exception("Export Failed", failure.what());
        } catch (...) {
            item->failure = Exception("Export Failed", "Unknown error");
        }
        // The count is taken here, while the item is still busy, so it includes the item itself:
        // the last one in the queue gives 1, which is why the test for quitting asks for less than
        // 2.
        onMain([this, item, count = countIncompleteWorkItems()] { markWorkItemAsComplete(item, count); }, true);
    }
}

void LumoExporterController::processWorkItem(Item const& item)
{
    // The clip is written under a temporary name, which goes with `output`
    // when the run fails, and named when it is complete.
    LumoExportOutput output = createExportOutput(*item, host_.site);
    // Changes the item on the main thread, where the table reads it, and waits, so the path is in
    // place before the run starts.
    auto const show = [this, item](std::string const& path) {
        onMain(
            [this, item, path] {
                item->mxf = path;
                item->nameDisplay = PathStrings::lastPathComponent(path);
                announce();
            },
            true);
    };
    show(output.path);
    host_.run(*item, output.path, output.descriptor, *this);
    std::string const chosen = output.path;
    if (std::string const placed = placeExportOutput(output); placed != chosen)
        show(placed);
}

void LumoExporterController::markWorkItemAsBusy(Item const&, std::size_t count)
{
    announce();
    if (host_.badge)
        host_.badge(static_cast<long>(count));
}

void LumoExporterController::markWorkItemAsComplete(Item const& item, std::size_t count)
{
    bool stopping = false;
    {
        std::lock_guard<std::mutex> lock(conditionLock_);
        stopping = stopping_;
    }
    if (item->failure) {
        item->status = item->failure->reason();
        announce();
        LumoAlertLayout layout;
        layout.style = LumoAlertLayout::Style::Critical;
        layout.messageText = "Export Failed";
        layout.informativeText = exportFailureMessage(*item);
        // A movie the check refused would be refused again: running it once
        // more cannot help, so its alert only acknowledges the end.
        bool const retryable = !exportFailedOverItsMovie(*item);
        layout.defaultButton = retryable ? "Try Again" : "OK";
        layout.alternateButton = retryable ? "Cancel" : "";
        // While stopping, no alert is opened, since nobody should have to answer it before the
        // controller can end; the item then finishes as failed.
        if (!stopping && host_.alert(layout) == LumoAlertDefaultReturn && retryable) {
            // The failed run left nothing at its name: the run again
            // chooses the name afresh.
            item->mxf.clear();
            // Must be cleared, or a second run that succeeds would still be reported as failed.
            item->failure.reset();
            {
                std::lock_guard<std::mutex> lock(queueLock_);
                item->state = State::Unprocessed;
            }
            announce();
            setCondition(true);
            // Leaves before the item is completed: it stays in the queue, its movie is kept and no
            // completion is signalled.
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        item->state = State::Complete;
    }
    announce();
    Dictionary userInfo{{"status", Value(std::int64_t{0})}};
    if (item->failure) {
        Foundation::log("Export failed: %s", item->failure->reason().c_str());
        item->status = item->failure->reason();
        userInfo["status"] = Value(failureCode(*item->failure));
        userInfo["reason"] = Value(item->failure->reason());
    }
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        // The caller still holds a pointer to the item, so it stays usable below after the queue
        // has let go of it.
        std::erase(exportParams_, item);
    }
    // Counted now rather than when the run ended: a request that came while
    // the alert was up keeps the server running.
    bool const quit = count < 2 && countIncompleteWorkItems() == 0 && host_.quitWhenComplete();
    announce();
    // Reached after a success and after a failure that is not tried again, so in both cases the
    // request's flag and the folder test decide about the movie.
    if (!item->dontdeletemovie)
        deleteExportedMovie(item->movie, host_.intermediateFolder());
    if (host_.completed)
        host_.completed(item->mxf, userInfo);
    if (quit && host_.terminate)
        host_.terminate();
    else if (host_.badge)
        host_.badge(static_cast<long>(countIncompleteWorkItems()));
}

void LumoExporterController::updateWorkItemProgress(long id, std::string const& message)
{
    if (Item const item = workItemWithID(id)) {
        item->status = message;
        announce();
    }
}

void LumoExporterController::exportDidStartWithID(long id)
{
    // Cleared so that the first progress text of this run is shown even if it equals the last one
    // of the run before.
    lastProgress_.clear();
    onMain([this, id] { updateWorkItemProgress(id, "Starting"); }, false);
}

void LumoExporterController::exportDidProgressWithID(long id, float percentage)
{
    char message[64];
    // The fraction is rounded to whole percent: 0.256 gives "Exporting 26%...". Reports that round
    // to the same text are dropped below, so the table is not redrawn for each of them.
    std::snprintf(message, sizeof message, "Exporting %.0f%%...", static_cast<double>(percentage) * 100.0);
    if (message == lastProgress_)
        return;
    lastProgress_ = message;
    // Does not wait, so a busy main thread does not hold up the export. The text is copied,
    // because lastProgress_ may have changed by the time it is shown.
    onMain([this, id, text = lastProgress_] { updateWorkItemProgress(id, text); }, false);
}

void LumoExporterController::exportDidEndWithID(long id)
{
    // Sets only the text shown; the item's state becomes complete later, in
    // markWorkItemAsComplete, after the clip has been named.
    onMain([this, id] { updateWorkItemProgress(id, "Complete"); }, false);
}

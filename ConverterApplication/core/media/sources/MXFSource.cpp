/*
 * Gives each source one background worker, made on first request and taken away on teardown, and
 * wraps synchronisation in a writability check. The mutex is held only while the worker pointer is
 * made, copied or moved; calls on the worker happen outside it. Both ways of ending the worker
 * move the pointer out first, so a second teardown finds nothing to stop.
 */
#include "ConverterApplication/core/media/sources/MXFSource.h"

#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"

#include "Foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<std::int32_t> lastTransientSourceID{0};

} // namespace

MXFSource::MXFSource() : transientSourceID_(++lastTransientSourceID) {}

MXFSource::~MXFSource()
{
    std::shared_ptr<LumoConversionWorker> worker;
    {
        std::lock_guard<std::mutex> lock(monitor_);
        worker = std::move(worker_);
    }
    if (worker) {
        worker->setOwner(nullptr);
        worker->stop();
    }
}

void MXFSource::stopWorkerAndWait()
{
    std::shared_ptr<LumoConversionWorker> worker;
    {
        std::lock_guard<std::mutex> lock(monitor_);
        worker = std::move(worker_);
    }
    if (!worker)
        return;
    worker->cancelAllWorkItemsOfClass(nullptr);
    worker->stop();
    if (!Foundation::RunLoop::isMainThread()) {
        worker->waitUntilStopped();
    } else {
        // A blocking wait on the main thread would hold up items that need its run loop, and the
        // worker would never end; so pending work is run between checks.
        while (!worker->hasStopped()) {
            Foundation::RunLoop::main().runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Cleared only once the worker has ended, so items finishing meanwhile still have their owner.
    worker->setOwner(nullptr);
}

void MXFSource::setName(std::optional<std::string> name)
{
    if (name != name_)
        name_ = std::move(name);
}

std::shared_ptr<LumoConversionWorker> MXFSource::worker()
{
    std::lock_guard<std::mutex> lock(monitor_);
    if (!worker_)
        worker_ = LumoConversionWorker::create(this);
    return worker_;
}

int MXFSource::countWorkItems() const
{
    std::shared_ptr<LumoConversionWorker> worker;
    {
        std::lock_guard<std::mutex> lock(monitor_);
        worker = worker_;
    }
    return worker ? worker->countWorkItems() : 0;
}

void MXFSource::cancelWorkItems()
{
    worker()->cancelAllWorkItemsOfClass(nullptr);
}

void MXFSource::synchroniseIfRequired()
{
    if (isWritable())
        synchronise();
}

void MXFSource::synchroniseForImport()
{
    // The earlier value is kept, so a flag that was already false stays false.
    bool const populate = populateOnSync_;
    populateOnSync_ = false;
    try {
        synchroniseIfRequired();
    } catch (...) {
        populateOnSync_ = populate;
        throw;
    }
    populateOnSync_ = populate;
}

LumoLibrary& MXFSource::library()
{
    return LumoLibrary::sharedLibrary();
}

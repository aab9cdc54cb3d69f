// The root of every medium the sources list shows: a name, an identifier for
// this run and one in the catalogue, a worker for its work items (made on
// first use), two behaviour flags, and the capability answers the interface
// and the application ask, conservative here (subclasses say more). The
// source's read-write lock is also the lock of all its clips.
#pragma once

#include "ConverterApplication/core/support/LumoLRU.h"
#include "ConverterApplication/core/support/LumoReadWriteLockable.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LumoConversionWorker;
class LumoLibrary;
class LumoMediaObject;

class MXFSource : public LumoReadWriteLockable, public LumoLRUClient {
public:
    // Takes the next identifier of the process (the first source gets 1).
    MXFSource();
    // Stops the worker, after telling it that its owner is gone. Every
    // source class with members of its own calls stopWorkerAndWait as its
    // destructor's first step: an item may be calling into them until then.
    ~MXFSource() override;

    std::optional<std::string> const& name() const { return name_; }
    void setName(std::optional<std::string> name);
    // The name, or the empty string.
    std::string displayName() const { return name_.value_or(std::string()); }
    // A source is its own source, as a clip's source is its source.
    MXFSource* source() { return this; }

    // Made on the first call, also when two threads ask at once.
    std::shared_ptr<LumoConversionWorker> worker();
    // 0 while no worker exists; asking makes none.
    int countWorkItems() const;
    // Cancels all work of every class.
    void cancelWorkItems();
    // Cancels every item and waits until the worker's thread has ended (on
    // the main thread, doing the main thread's work meanwhile, which items
    // wait for); the source's clips are safe to let go of afterwards.
    void stopWorkerAndWait();

    std::int32_t transientSourceID() const { return transientSourceID_; }
    std::int64_t persistentSourceID() const { return persistentSourceID_; }
    void setPersistentSourceID(std::int64_t id) { persistentSourceID_ = id; }
    bool wantsAutoRefresh() const { return wantsAutoRefresh_; }
    void setWantsAutoRefresh(bool wants) { wantsAutoRefresh_ = wants; }

    virtual bool isOnline() const { return false; }
    virtual bool isAvailable() const { return false; }
    virtual bool isEjectable() const { return false; }
    virtual bool isWritable() const { return false; }
    virtual bool canSupportFullScreen() const { return false; }
    virtual bool hasOnMediaMetadata() const { return false; }
    virtual int sourceDisplayOrder() const { return 0; }
    virtual int discType() const { return 0; }
    // The localised medium name; none for the abstract source.
    virtual std::optional<std::string> displayType() const { return std::nullopt; }
    // The medium's own identifier (a disc's or a drive's); none for sources
    // of folders.
    virtual std::optional<std::string> deviceMediaId() const { return std::nullopt; }

    virtual void setIsOnline(bool) {}
    void removedFromLRU(LumoLRU&) override {}
    virtual void cancelAllTasks() {}
    // Of the clips given; of every clip for none.
    virtual void prepareClipsForMetadataRefresh(std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> const&) {}
    virtual void clearOfflineCache(bool) {}
    virtual void clearOfflineCache(bool, std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> const&) {}
    virtual void deleteDatabaseEntries() {}
    virtual void sourceWillBeRemoved() {}
    virtual void sourceWasRemoved() {}
    virtual void resetSourceMetadata() {}

    // The application's one list of sources.
    static LumoLibrary& library();

    // SortSupport: any two sources are ordered the same; the sources list
    // sorts by display order and name instead.
    int compare(MXFSource const&) const { return 0; }

    // Synchronisation.
    bool populateOnSync() const { return populateOnSync_; }
    void setPopulateOnSync(bool populate) { populateOnSync_ = populate; }
    // Brings the clip list in step with the medium; nothing in the base.
    virtual void synchronise() {}
    // Only a writable source synchronises.
    void synchroniseIfRequired();
    // Without cache population; the flag is restored also when the
    // synchronisation raises, which is then raised again.
    void synchroniseForImport();

private:
    std::optional<std::string> name_;
    std::int32_t const transientSourceID_;
    std::int64_t persistentSourceID_ = 0;
    mutable std::mutex monitor_; // guards the worker's creation
    std::shared_ptr<LumoConversionWorker> worker_;
    bool populateOnSync_ = true;
    bool wantsAutoRefresh_ = true;
};

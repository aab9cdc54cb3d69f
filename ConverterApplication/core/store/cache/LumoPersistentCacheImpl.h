// The cache over a settings object, with the two things tests replace: the
// reader that opens a cached proxy and the purge's byte limit.
#pragma once

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"

#include "QuickTime/Movies.h"

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <string_view>

class LumoDefaults;

class LumoPersistentCacheImpl : public LumoPersistentCache,
                                public std::enable_shared_from_this<LumoPersistentCacheImpl> {
public:
    // Made with make_shared: a background purge holds the cache.
    explicit LumoPersistentCacheImpl(LumoDefaults& defaults);

    // Opens the movie of a file; the movie layer's reader unless replaced.
    using MovieOpener = std::function<QuickTime::OSErr(std::string const& path, QuickTime::Movie* movie)>;
    void setMovieOpener(MovieOpener opener);
    // The purge's limit in bytes; nothing (no volume size) purges nothing.
    // persistentSpaceLimitAbsolute unless replaced.
    using SpaceLimit = std::function<std::optional<std::uint64_t>()>;
    void setSpaceLimit(SpaceLimit limit);

    // "<hex>.mov", "<hex>.jpg" or "<hex>.pct"; with `inProgress` the same
    // behind "InProgress-".
    static bool isCacheEntryName(std::string_view name, bool inProgress);

    // A finished entry of the proxies folder as the purge weighs it.
    struct Entry {
        std::string path;
        struct timespec accessed;
        std::uint64_t size;
    };
    // The entries at any depth, the most recently read first (equal times
    // by their nanoseconds, then by path, so that a purge is repeatable).
    std::vector<Entry> proxyEntries();

    std::optional<std::string> convertedProxyDirectory() override;
    std::optional<std::string> convertedThumbnailDirectory() override;
    std::optional<std::string> deviceIconsDirectory() override;
    std::optional<std::string> proxyPathForUMID(std::string const& umid) override;
    std::optional<std::string> thumbnailPathForUMID(std::string const& umid) override;
    std::optional<std::string> deviceIconPathForDiscID(std::string const& discID) override;
    std::optional<std::string> temporaryProxyPathForUMID(std::string const& umid) override;
    std::optional<std::string> temporaryThumbnailPathForUMID(std::string const& umid) override;
    std::optional<std::string> pathIfReadableAndNotEmpty(std::string const& path) override;
    std::optional<std::string> cachedProxyForUMID(std::string const& umid) override;
    std::optional<std::string> cachedThumbnailForUMID(std::string const& umid) override;
    std::optional<std::string> cachedDeviceIconPathForDiscID(std::string const& discID) override;
    std::shared_ptr<QuickTime::QTMovie> proxyForUMID(std::string const& umid) override;
    QImage thumbnailForUMID(std::string const& umid) override;
    std::optional<std::string> storeProxy(std::shared_ptr<QuickTime::QTMovie> const& movie,
                                          std::string const& umid) override;
    std::optional<std::string> storeProxyAtPath(std::string const& path, std::string const& umid) override;
    void removeProxyForUMID(std::string const& umid) override;
    bool acquireProxyReservation(std::string const& umid) override;
    void releaseProxyReservation(std::string const& umid) override;
    QImage storeThumbnail(QImage const& image, std::string const& umid) override;
    void removeThumbnailForUMID(std::string const& umid) override;
    void storeDeviceIcon(QImage const& image, std::string const& discID) override;
    void purgeCacheEntriesForUMID(std::string const& umid) override;
    double persistentSpaceLimit() override;
    std::uint64_t persistentSpaceLimitAbsolute() override;
    bool persistentSpaceLimitExceeded() override;
    std::uint64_t persistentSpaceUsed() override;
    void purgePersistentCache() override;
    bool purgePersistentCacheInBackground() override;
    void purgePersistentCacheInProgressItems() override;
    bool clear() override;
    void touchPersistentCacheFiles(std::vector<std::string> const& umids) override;

private:
    std::optional<std::string> folderOrScratch(std::optional<std::string> folder);
    // The folder made the last time (nothing when it could not be made); a
    // lookup while the settings still name it takes it without making sure
    // of it again (a folder removed since holds no entry to find, and the
    // next store makes it).
    struct MadeFolder {
        std::optional<std::string> folder;
    };
    std::optional<std::string> madeFolder(MadeFolder& made, std::optional<std::string> folder);
    std::optional<std::string> lookupFolder(MadeFolder& made, std::optional<std::string> const& location,
                                            std::optional<std::string> (LumoPersistentCacheImpl::*make)());
    std::optional<std::string> entryPath(std::optional<std::string> const& folder, std::string const& umid,
                                         char const* extension);
    // The purge itself, once purging_ is held.
    void purge();

    LumoDefaults& defaults_;
    std::mutex foldersMutex_;
    MadeFolder proxies_, thumbnails_;
    std::atomic_flag purging_;
    std::mutex reservationsMutex_;
    std::vector<std::string> reservations_;
    std::mutex thumbnailMutex_;
    std::mutex hooksMutex_;
    MovieOpener opener_;
    SpaceLimit limit_;
};

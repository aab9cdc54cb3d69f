// The persistent cache: across launches, the proxy movie and the thumbnail
// of every clip (by UMID) and an icon per device (by disc identifier), in
// folders under the persistent root of the settings, bounded by a share of
// that volume's size. Only cache entries are ever removed: files named by
// hexadecimal digits and ".mov", ".jpg" or ".pct", also behind
// "InProgress-"; links are never followed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;
namespace QuickTime {
class QTMovie;
}

// Posted on the storing thread once the new entry is in place, with no
// sender and the UMID under "UMID" in the user information.
inline constexpr char kLumoCacheProxyStoredNotification[] = "kLumoCacheProxyStoredNotification";
inline constexpr char kLumoCacheThumbnailStoredNotification[] = "kLumoCacheThumbnailStoredNotification";
inline constexpr char kLumoCacheUMIDKey[] = "UMID";

class LumoPersistentCache {
public:
    virtual ~LumoPersistentCache() = default;

    // The three folders (made when missing), else the scratch folder.
    virtual std::optional<std::string> convertedProxyDirectory() = 0;
    virtual std::optional<std::string> convertedThumbnailDirectory() = 0;
    virtual std::optional<std::string> deviceIconsDirectory() = 0;

    // "<UMID>.mov", "<UMID>.pct", "<disc>.tiff" in their folders; nothing
    // for a key that is empty, or for a UMID that is not hexadecimal digits
    // and a disc identifier that is not one file name.
    virtual std::optional<std::string> proxyPathForUMID(std::string const& umid) = 0;
    virtual std::optional<std::string> thumbnailPathForUMID(std::string const& umid) = 0;
    virtual std::optional<std::string> deviceIconPathForDiscID(std::string const& discID) = 0;
    // The same with "InProgress-" before the file name.
    virtual std::optional<std::string> temporaryProxyPathForUMID(std::string const& umid) = 0;
    virtual std::optional<std::string> temporaryThumbnailPathForUMID(std::string const& umid) = 0;
    // The path when the file is readable and not empty.
    virtual std::optional<std::string> pathIfReadableAndNotEmpty(std::string const& path) = 0;

    // The cached file's path when readable and not empty (a thumbnail's
    // ".pct" before its ".jpg"); proxies and thumbnails found have their
    // access time set to now, which orders the purge.
    virtual std::optional<std::string> cachedProxyForUMID(std::string const& umid) = 0;
    virtual std::optional<std::string> cachedThumbnailForUMID(std::string const& umid) = 0;
    virtual std::optional<std::string> cachedDeviceIconPathForDiscID(std::string const& discID) = 0;

    // The cached proxy as a movie (data references left unresolved); null
    // when there is none or it cannot be opened. A file the reader finds no
    // movie in is deleted; one it cannot read for now is kept.
    virtual std::shared_ptr<QuickTime::QTMovie> proxyForUMID(std::string const& umid) = 0;
    // The cached thumbnail; a null image when there is none. A readable,
    // non-empty file that does not decode is deleted.
    virtual QImage thumbnailForUMID(std::string const& umid) = 0;

    // Writes the movie beside the entry and renames it into place; the
    // final path, or nothing (the old entry then stays as it was).
    virtual std::optional<std::string> storeProxy(std::shared_ptr<QuickTime::QTMovie> const& movie,
                                                  std::string const& umid) = 0;
    // Moves the caller's finished movie file (written at the temporary
    // path, or anywhere else) into place; on another file system it is
    // copied beside the entry first. On failure the caller's file stays.
    virtual std::optional<std::string> storeProxyAtPath(std::string const& path, std::string const& umid) = 0;
    virtual void removeProxyForUMID(std::string const& umid) = 0;
    // Yes and recorded when not reserved yet; no when it is (or for "").
    virtual bool acquireProxyReservation(std::string const& umid) = 0;
    virtual void releaseProxyReservation(std::string const& umid) = 0;

    // Scaled to at most 512 pixels wide and stored as JPEG of quality 50;
    // answers the scaled image (null for a null image or no UMID). An image
    // that cannot be encoded raises the localised message.
    virtual QImage storeThumbnail(QImage const& image, std::string const& umid) = 0;
    virtual void removeThumbnailForUMID(std::string const& umid) = 0;
    // TIFF; a failure logs "Failed to write device icon".
    virtual void storeDeviceIcon(QImage const& image, std::string const& discID) = 0;
    virtual void purgeCacheEntriesForUMID(std::string const& umid) = 0;

    // The percentage of the settings.
    virtual double persistentSpaceLimit() = 0;
    // The size of the persistent root's volume times the percentage / 100.
    virtual std::uint64_t persistentSpaceLimitAbsolute() = 0;
    // The volume's free share is below the percentage: the limit cannot be
    // reached there. No without a persistent root.
    virtual bool persistentSpaceLimitExceeded() = 0;
    // The sizes of the entries directly in the proxies folder whose names
    // do not begin with ".".
    virtual std::uint64_t persistentSpaceUsed() = 0;

    // Deletes the proxies least recently used beyond the limit, on the
    // calling thread; nothing while another purge runs.
    virtual void purgePersistentCache() = 0;
    // Starts a purge on a thread of its own unless one runs; yes when it
    // started one.
    virtual bool purgePersistentCacheInBackground() = 0;
    // Deletes the unfinished proxies ("InProgress-" entries) at any depth.
    virtual void purgePersistentCacheInProgressItems() = 0;
    // Deletes the proxies and thumbnails, then their folders when they are
    // empty; yes when both folders are gone.
    virtual bool clear() = 0;
    // Sets the access and modification times of the clips' cached proxies
    // and thumbnails to now.
    virtual void touchPersistentCacheFiles(std::vector<std::string> const& umids) = 0;
};

class LumoCache {
public:
    // The one cache of the process over the shared settings; null while
    // "EnablePersistentCache" is off.
    static std::shared_ptr<LumoPersistentCache> sharedCache();
};

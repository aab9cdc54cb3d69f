// The source of a folder of MXF clips, and the face of every file source
// that its clips and its display metadata see: where a clip's files lie and
// whether they are there, the clip's file properties and importers, the
// UMID index, and the changes a clip or the source's own metadata report.
// On its own it lists the MXF files the toolkit accepts in its folder and
// one level below; the disc and card sources override its hooks.
//
// The clip list and the UMID index change on the main thread while workers
// look clips up: every change holds the source's monitor, and readers get
// copies taken under it.
#pragma once

#include "ConverterApplication/core/media/sources/MXFSource.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Observable.h"
#include "Foundation/Value.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class LumoMediaObject;
class LumoSourceDisplayMetadata;
class LumoWorkItem;
class QImage;
class MXFFileSource;
class PaldMXF;
namespace LumoCatalogueArchives {
struct MetadataPackage;
}
namespace QuickTime {
class QTDataReference;
}

inline constexpr char kLumoClipWasDeletedFromSource[] = "kLumoClipWasDeletedFromSource";
inline constexpr char kLumoSourceNameChanged[] = "kLumoSourceNameChanged";
// The sender is the source; the payload the clip (a shared_ptr of
// LumoMediaObject), the user information {"keyPath"}.
inline constexpr char kLumoClipMetadataWasChanged[] = "kLumoClipMetadataWasChanged";
inline constexpr char kLumoClipMetadataWasSavedToDatabase[] = "kLumoClipMetadataWasSavedToDatabase";
// The sender is the source, whose own metadata was saved with its clips'.
inline constexpr char kLumoSourceMetadataWasSavedToDatabase[] = "kLumoSourceMetadataWasSavedToDatabase";
inline constexpr char kLumoSourceMetadataWasChanged[] = "kLumoSourceMetadataWasChanged";

// Told of each batch of clips a source adds or removes: one start, one call
// per clip, one finish.
class MXFFileSourceSynchronisationDelegate {
public:
    virtual ~MXFFileSourceSynchronisationDelegate() = default;
    virtual void willStartAddingClipsToSource(MXFFileSource& source) = 0;
    virtual void didAddClip(LumoMediaObject& clip, MXFFileSource& source) = 0;
    virtual void didFinishAddingClipsToSource(MXFFileSource& source) = 0;
    virtual void willStartRemovingClipsFromSource(MXFFileSource& source) = 0;
    virtual void didRemoveClip(LumoMediaObject& clip, MXFFileSource& source) = 0;
    virtual void didFinishRemovingClipsFromSource(MXFFileSource& source) = 0;
};

// Makes the clip for a path; for no path, an offline clip the catalogue
// fills.
class LumoMediaObjectFactory {
public:
    virtual ~LumoMediaObjectFactory() = default;
    virtual std::shared_ptr<LumoMediaObject> createMediaObjectForPath(std::optional<std::string> const& path) = 0;
};

// A clip for a file the MXF toolkit accepts; nothing for any other file.
class MXFFileSourceClipFactory : public LumoMediaObjectFactory {
public:
    std::shared_ptr<LumoMediaObject> createMediaObjectForPath(std::optional<std::string> const& path) override;
};

// Observers of "files" hear of every change of the clip list the browser
// shows (one for a batch a synchronisation adds, one for each removal).
class MXFFileSource : public MXFSource, public Foundation::Observable {
public:
    using Clips = std::vector<std::shared_ptr<LumoMediaObject>>;

    MXFFileSource();
    MXFFileSource(std::optional<std::string> name, std::optional<std::string> path);
    virtual ~MXFFileSource();
    MXFFileSource(MXFFileSource const&) = delete;
    MXFFileSource& operator=(MXFFileSource const&) = delete;

    // --- identity -------------------------------------------------------------------
    // The base setter; the catalogue records the new name.
    void setName(std::optional<std::string> name);
    // The catalogue's key: "file://" and the absolute path, links resolved,
    // percent-encoded, ending in "/".
    virtual std::string sourceUniqueIdentifier() const;
    // "1 clip", "N clips", with ", Unavailable" when the folder is gone.
    virtual std::string sourceDescription();
    void setSourceDescription(std::optional<std::string> description) { sourceDescription_ = std::move(description); }
    std::optional<std::string> displayType() const override;
    int discType() const override { return 2; }
    bool isOnline() const override { return online_; }
    void setIsOnline(bool online) override { online_ = online; }
    bool isAvailable() const override;
    bool isWritable() const override;
    int sourceDisplayOrder() const override { return isAvailable() ? 1 : 0; }
    bool canSupportFullScreen() const override { return true; }
    virtual std::optional<std::string> displayFileSystemName() const;
    // The folder's icon, faded to 0.75 at 32 by 32 points while the folder
    // is gone; a null image when the icon cannot be read.
    virtual QImage image() const;
    // The volume that holds the folder: its mount point with "~" for the
    // home folder.
    virtual std::string sourceToolTip() const;
    // The clips the browser has selected in this source.
    Clips selectedFiles() const;
    void setSelectedFiles(Clips clips);

    // Told to every clip.
    virtual bool sourceGoingOffline();
    virtual void sourceWentOffline();
    virtual bool sourceCameOnline();
    void sourceWasRemoved() override;
    void removedFromLRU(LumoLRU& lru) override;
    // 0 a plain folder; the disc and card layouts say theirs.
    virtual int layoutStyle() const { return 0; }
    // Format 1 (full resolution) always; 2 (proxy) for a proxy or a clip whose
    // proxy is on the medium.
    bool canImportClip(LumoMediaObject const& clip, int format) const;

    // --- the clip list --------------------------------------------------------------
    // A copy, rebuilt from the catalogue first when offline and empty; a
    // card source leaves out the clips a take owns.
    virtual Clips files();
    // Whether the list shows the clip (and counts it): a card's clip that a
    // take owns is held for the take only.
    virtual bool isListedOnItsOwn(LumoMediaObject const&) const { return true; }
    std::vector<std::string> umids();
    std::shared_ptr<LumoMediaObject> fileWithTransientID(std::uint32_t id);
    std::shared_ptr<LumoMediaObject> fileWithPersistentID(std::int64_t id);
    std::vector<std::int64_t> persistentMediaIds();
    bool containsFileWithPath(std::string const& path);
    virtual std::optional<std::size_t> displayOrderForClip(LumoMediaObject const& clip);
    virtual std::shared_ptr<LumoMediaObject> containsFileWithUMID(std::string const& umid);
    virtual std::shared_ptr<LumoMediaObject> containsFileWithProxyUMID(std::string const& umid);
    virtual void addUmidToClipIndex(LumoMediaObject& clip);
    void resetUmidToClipIndex();

    // --- paths ------------------------------------------------------------------------
    virtual std::optional<std::string> rootPath() const { return pathNoValidate(); }
    // The stored path; a worker's call never recovers a moved folder.
    std::optional<std::string> path() const;
    std::optional<std::string> pathNoValidate() const;
    // Every clip's path follows in one catalogue transaction.
    virtual void setPath(std::optional<std::string> const& path);
    // Changes things only on the main thread holding no source lock;
    // elsewhere they run there later and the caller goes on.
    virtual void validatePath();
    virtual void validatePathForClip(LumoMediaObject& clip);
    virtual std::optional<std::string> recoverPath() { return std::nullopt; }
    virtual std::optional<std::string> recoverPathForClip(LumoMediaObject&) { return std::nullopt; }
    virtual bool validateMedia() { return true; }
    // The entries of the folder and of its folders; nothing when a folder of
    // the walk cannot be read.
    virtual std::optional<std::vector<std::string>> clipsPathContentsForUpdate();
    virtual LumoMediaObjectFactory* mediaObjectFactoryForPath(std::string const& path);
    virtual LumoMediaObjectFactory* mediaObjectFactoryForMediaType(int type);
    std::shared_ptr<LumoMediaObject> addFileWithPath(std::optional<std::string> const& path,
                                                     std::optional<std::string> const& umid,
                                                     std::optional<std::string> const& owner);
    virtual Clips addNewFilesFromDisc(std::vector<std::string> const& paths);
    // A file of the listing that is no clip of the source, and why, in
    // words (its path relative to the source's folder).
    struct UnreadFile {
        std::string name;
        std::string reason;
    };
    // Every file of the listing that is no clip here: hidden names, folders
    // and a clip's own documents (C0001M01.XML beside C0001.MXF) aside.
    // Examined anew on each call; only regular files are opened, as a clip
    // check opens them.
    std::vector<UnreadFile> unreadFiles();
    // A file a layout's documents name that is not opened, and why; told by
    // unreadFiles until it is a clip.
    void noteRefusedFile(std::string const& path, std::string const& reason);
    // "N files are not clips this program reads" (one: "1 file is ...").
    static std::string unreadFilesSummary(std::size_t count);
    // The listing without what must never be opened: anything but a
    // regular file (a FIFO would block the open, a device never end), and
    // links that lead out of the source's folder, which are not followed.
    std::vector<std::string> confinedListing(std::vector<std::string> const& listing) const;
    // Of a folder of files: a missing clip whose material a new file holds
    // follows that file (followMovedFiles) instead of going.
    virtual Clips removeMissingFilesFromDisc(std::vector<std::string> const& paths);
    void followMovedFiles(std::vector<std::string> const& paths, std::set<std::string> const& listed, Clips& missing);

    // --- layout -------------------------------------------------------------------
    virtual std::optional<std::string> physicalPathForClip(LumoMediaObject const& clip) const;
    virtual std::optional<std::string> displayPathForClip(LumoMediaObject const& clip) const;
    virtual std::shared_ptr<QuickTime::QTDataReference> dataReferenceForClip(LumoMediaObject const& clip) const;
    virtual std::optional<std::string> xmlPathFromClipPath(std::optional<std::string> const&) const
    {
        return std::nullopt;
    }
    virtual std::optional<std::string> proxyPathFromClipPath(std::optional<std::string> const&) const
    {
        return std::nullopt;
    }
    // A clip list's metadata document; only the disc layouts have lists.
    virtual std::optional<std::string> xmlPathFromClipListPath(std::optional<std::string> const&) const
    {
        return std::nullopt;
    }
    virtual bool proxyExistsOnDisc(std::string const& proxyPath) const;
    virtual bool clipExistsOnDisc(LumoMediaObject const& clip) const;
    virtual Foundation::Dictionary fetchFilePropertiesForClip(LumoMediaObject const& clip);
    virtual std::shared_ptr<PaldMXF> createMediaImporter(std::string const& path);
    // What the medium says of a clip, where the source reads it another way
    // than the clip's own file; nothing lets the clip read its file.
    virtual std::optional<LumoCatalogueArchives::MetadataPackage> fetchMetadataForClip(LumoMediaObject& clip);

    // --- renaming and deleting ------------------------------------------------------
    virtual bool canRenameSource() const { return isAvailable() && isWritable(); }
    virtual std::optional<std::string> renameSource(std::string const& name);
    virtual bool canRenameClip(LumoMediaObject const&) const { return isAvailable() && isWritable(); }
    // Raises when the clip may not be renamed or the name is taken.
    virtual std::optional<std::string> renameClip(LumoMediaObject& clip, std::string const& name);
    virtual bool canDeleteClip(LumoMediaObject const& clip);
    // Raises the system's text when the file cannot be removed.
    void deleteClip(LumoMediaObject& clip);

    // --- synchronisation ---------------------------------------------------------------
    void synchronise() override;
    virtual void synchroniseClipnames() {}
    // "removed" and "added", each when any; nothing when the folder could not
    // be listed.
    Foundation::Dictionary synchroniseContents();
    // With `triggerBinding` the observers of "files" hear of the clip.
    bool addClip(std::shared_ptr<LumoMediaObject> const& clip, std::optional<std::string> const& umid,
                 std::optional<std::string> const& owner, bool createDatabaseEntry, bool triggerBinding = false);
    bool removeClip(LumoMediaObject& clip);
    // Raises for no delegate, keeping the earlier one; held without ownership.
    void setSynchronisationDelegate(MXFFileSourceSynchronisationDelegate* delegate);
    MXFFileSourceSynchronisationDelegate* synchronisationDelegate() const { return syncDelegate_; }

    // --- cache population -----------------------------------------------------------
    // The items of a clip: its metadata, its initial information, its
    // preview (a proxy conversion; none for a clip list, whose movie is cut
    // from its clips' proxies).
    virtual std::shared_ptr<LumoWorkItem> createMetadataTaskForClip(LumoMediaObject& clip);
    virtual std::shared_ptr<LumoWorkItem> createClipInfoTaskForClip(LumoMediaObject& clip);
    virtual std::shared_ptr<LumoWorkItem> createPreviewerForClip(LumoMediaObject& clip);
    // An import item of the format (1 full resolution, 2 MPEG-4 proxy, 3
    // offline real-time) with its format set; null for any other. Without
    // a format, the defaults' importFormat.
    virtual std::shared_ptr<LumoWorkItem> createImporterForClip(LumoMediaObject& clip, int format);
    std::shared_ptr<LumoWorkItem> createImporterForClip(LumoMediaObject& clip);
    virtual bool fetchProxiesOnUserSelection() const { return true; }
    bool shouldFetchMetadataForFile(LumoMediaObject& clip);
    bool shouldFetchThumbnailForFile(LumoMediaObject& clip);
    bool shouldFetchProxyForFile(LumoMediaObject& clip);
    void scheduleMetadataTaskForFile(LumoMediaObject& clip);
    void scheduleUserInfoTasksForFile(LumoMediaObject& clip);
    void scheduleProxyConversionTaskForFile(LumoMediaObject& clip);
    // After a synchronisation: what each clip still lacks, at high priority
    // (a preview at the end of the queue).
    virtual void populateCache();
    // The user selected the clip: its preview and information first.
    virtual void populateCacheForClip(LumoMediaObject& clip);

    // --- the source's own metadata ------------------------------------------------------
    // Made on first use, restored from the catalogue. On the main thread,
    // where a reset may drop it.
    LumoSourceDisplayMetadata& displayMetadata();
    bool hasDisplayMetadata() const;
    std::string sourceName() { return displayName(); }
    // What the source-information item read of the medium ("discMeta"),
    // merged on the main thread (a call elsewhere runs there later); the
    // next save writes it whole.
    void mergeSourceMetadata(Foundation::Dictionary const& package);
    // A source with metadata on its medium forgets it in the catalogue and
    // in memory, and reads it again on the next fetch.
    void resetSourceMetadata() override;
    // After a synchronisation: the folder's facts are read again; the
    // medium's metadata is read while none is known or a refresh is due.
    void fetchSourceMetadata();
    virtual void scheduleSourceMetadataTask() {}
    bool sourceMetadataNeedsRefresh() const { return metadataNeedsRefresh_; }
    // The source's own edits are not yet on the medium.
    bool hasUnsavedChanges();
    bool canRevertChanges();
    // The source's metadata and every clip's go back to the medium's.
    void revertDisplayMetadata();
    // Each in one catalogue transaction, the clips in bulk update mode.
    void prepareClipsForMetadataRefresh(std::optional<Clips> const& clips) override;
    void clearOfflineCache(bool updateDatabase) override { clearOfflineCache(updateDatabase, std::nullopt); }
    void clearOfflineCache(bool updateDatabase, std::optional<Clips> const& clips) override;

    // --- offline ------------------------------------------------------------------------
    std::int64_t countOfflineFiles();
    bool requiresPopulateFromDatabase();
    void populateFromDatabaseIfRequired();
    void deleteDatabaseEntries() override;

    // --- changes --------------------------------------------------------------------------
    // Edits are queued and saved to the catalogue 0.25 s after the last one
    // (in every run-loop mode, so also while a menu or a panel runs); a
    // failed save keeps them and is tried again after 1 s, doubling up to
    // 30 s.
    virtual void clipMetadataWasChanged(LumoMediaObject& clip, std::string const& keyPath);
    virtual void clipPropertiesWereChanged(LumoMediaObject& clip);
    virtual void sourceMetadataWasChangedForKeyPath(std::string const& keyPath);
    virtual bool canSaveChanges() const { return false; }
    bool hasPendingChanges();
    bool hasPendingTimer();
    std::int64_t countChangedClips();
    // Writes the clips' edits back to the medium (with none given: every
    // clip marked changed, and the source's own metadata first, without
    // which no clip is written); a locked clip is left out. Answers the
    // clips written; raises one message for all the failures.
    Clips saveChangesToDisc(std::optional<Clips> const& clips);
    virtual void saveMetadataChangesToDisc() {}
    // The cached files of the clips are kept as recently used.
    void touchPersistentCacheFilesForSource();
    // Every clip saves its properties, in bulk mode, then the source's own
    // metadata; raises what a save raised.
    virtual void savePropertiesToDatabaseTransaction(Clips const& clips);

protected:
    // The icon resource of the name (a PNG of the main bundle) 32 points
    // high, its width by its aspect ratio, faded to 0.75 when `faded`; a
    // null image when it cannot be read.
    static QImage sourceIcon(char const* name, bool faded);
    // Each that is still listed; answers those removed.
    Clips removeClips(Clips const& clips);
    void willStartAddingClipsToSource();
    void didAddClip(LumoMediaObject& clip);
    void didFinishAddingClipsToSource();
    void willStartRemovingClipsFromSource();
    void didRemoveClip(LumoMediaObject& clip);
    void didFinishRemovingClipsFromSource();

private:
    // A thumbnail stored in the cache reaches the clips (on the main thread).
    void thumbnailWasStoredNotification(Foundation::Notification const& notification);
    // Each clip in bulk update mode, in one catalogue transaction.
    void runBulkTransaction(char const* name, std::optional<Clips> const& clips,
                            std::function<void(LumoMediaObject&)> const& action);
    void rebuildFromDatabase();
    void restartPendingTimer(std::chrono::steady_clock::duration delay);
    void savePendingChanges();
    std::shared_ptr<LumoMediaObject> containsFileWithUMIDLocked(std::string const& key);
    // Under the monitor.
    bool containsFileWithPathLocked(std::string const& path);

    std::optional<std::string> path_;
    std::optional<std::string> sourceDescription_;
    // The monitor: the clip list, the index, the pending set and the flags.
    mutable std::recursive_mutex monitor_;
    Clips files_;
    // The paths addFileWithPath refused to open, and why (unreadFiles).
    std::map<std::string, std::string> refusedFiles_;
    std::optional<std::map<std::string, std::weak_ptr<LumoMediaObject>>> umidToClipIndex_;
    // The paths of the clips in files_, made when first asked for and kept
    // while files_ changes only by addClip and no clip's path changes
    // (LumoMediaObject::pathChangeCount() is still pathIndexCount_): a
    // source restored from the catalogue asks once a clip.
    std::unordered_set<std::string> pathIndex_;
    std::optional<std::uint64_t> pathIndexCount_;
    std::map<LumoMediaObject*, std::weak_ptr<LumoMediaObject>> changesPending_;
    std::optional<std::uint64_t> changesPendingTimer_;
    std::chrono::steady_clock::duration retryDelay_ = std::chrono::seconds(1);
    std::unique_ptr<MXFFileSourceClipFactory> clipFactory_;
    std::unique_ptr<LumoSourceDisplayMetadata> displayMetadata_;
    Clips selectedFiles_;
    Foundation::NotificationCenter::Observation thumbnailStored_;
    MXFFileSourceSynchronisationDelegate* syncDelegate_ = nullptr;
    bool online_ = false;
    bool populatedFromDatabase_ = false;
    bool sentWillStartAdding_ = false;
    bool sentWillStartRemoving_ = false;
    // Merged source metadata not yet written to the catalogue whole, and the
    // medium's metadata to be read again.
    bool metadataNeedsFirstCommit_ = false;
    bool metadataNeedsRefresh_ = false;
    std::atomic<bool> validationScheduled_{false};
    // Work sent to the main thread runs only while the source lives.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

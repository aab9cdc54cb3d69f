// The application's clip: one item a source lists, shows, previews, converts
// and imports. A clip belongs to one source, whose read-write lock it shares
// and which it asks for everything that depends on the medium. It holds its
// identity (a transient id for the run, its catalogue ids, its UMID), its
// metadata package and display metadata, its essence marks and subclips,
// and the work items queued or running for it (under the clip's own lock).
// Its metadata is saved to the catalogue and read back only when first
// needed; many clips are loaded for display five per run-loop pass.
#pragma once

#include "ConverterApplication/core/media/clips/LumoClipDisplayCache.h"
#include "ConverterApplication/core/media/clips/LumoClipDisplayMetadata.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "ConverterApplication/core/support/LumoLRU.h"
#include "ConverterApplication/core/support/LumoReadWriteLockable.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Observable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class LumoConverter;
class LumoEssenceMark;
struct LumoMediaReference;
class LumoPlaceholderMovie;
class LumoReferenceMovieBuilder;
class LumoWorkItem;
class MXFFileSource;
class PaldMXF;
namespace DataHandlers {
class LumoQuickTimeComponent;
}
namespace QuickTime {
class QTDataReference;
}

inline constexpr char kLumoClipAsyncPropertiesFetchComplete[] = "kLumoClipAsyncPropertiesFetchComplete";
inline constexpr char kLumoClipPropertiesPosterIndexUpdated[] = "kLumoClipPropertiesPosterIndexUpdated";

class LumoMediaObject : public LumoMediaObjectProtocol,
                        public LumoSubclipOwner,
                        public LumoClipPropertiesOwner,
                        public LumoClipDisplayMetadataOwner,
                        public LumoLRUClient,
                        public Foundation::Observable,
                        public std::enable_shared_from_this<LumoMediaObject> {
public:
    // Takes the next transient id of the process (the first clip has 1).
    explicit LumoMediaObject(std::optional<std::string> path = std::nullopt);
    ~LumoMediaObject() override;
    LumoMediaObject(LumoMediaObject const&) = delete;
    LumoMediaObject& operator=(LumoMediaObject const&) = delete;

    std::string description() const;
    // 0 a clip file, 1 a clip list; the base raises "Unimplemented ...".
    virtual int type() const;
    std::string standardExtension() const override;
    std::optional<std::string> displayType() const override;
    std::uint32_t codec() const override { return 0; }
    bool canEditSubclips() const override { return true; }
    bool isProxy() const override { return false; }

    // --- identity ---------------------------------------------------------------
    std::uint32_t transientFileID() const override { return transientFileID_; }
    std::int64_t persistentMediaID() const { return persistentMediaID_; }
    void setPersistentMediaID(std::int64_t id) { persistentMediaID_ = id; }
    std::int64_t umidID() const { return umidID_; }
    void setUmidID(std::int64_t id) { umidID_ = id; }
    // The pinned UMID, else the metadata's; lower case.
    std::optional<std::string> umidString() const override;
    bool setUmidString(std::optional<std::string> const& umid);

    // --- source and paths -------------------------------------------------------
    MXFFileSource* source() const override { return source_; }
    void setSource(MXFFileSource* source) { source_ = source; }
    virtual void sourceWasRemoved() { source_ = nullptr; }
    void acquireReadLock() override;
    void acquireWriteLock() override;
    void releaseReadWriteLock() override;
    // Validated by the source under its read lock.
    std::optional<std::string> path() const override;
    // Under the source's write lock.
    void setPath(std::optional<std::string> const& path);
    // With the source's write lock held: nothing for the same path, else
    // the file properties, the name and the relative path follow.
    void setPathNoLock(std::optional<std::string> const& path);
    std::optional<std::string> pathNoValidate() const;
    // How many times any clip's path has changed in this process: a source's
    // index of its clips' paths is current while the count stands still.
    static std::uint64_t pathChangeCount();
    std::optional<std::string> relativePath() const;
    void setRelativePath(std::optional<std::string> path);
    std::optional<std::string> physicalPath() const override;
    std::optional<std::string> displayPath() const;
    std::shared_ptr<QuickTime::QTDataReference> dataReference() const;
    virtual std::optional<std::string> physicalXmlPath() const;
    bool mediaObjectFileExists() const;

    // --- metadata ---------------------------------------------------------------
    // The package, read from the catalogue on first use.
    LumoMetadataPackage metadataPackage();
    void setMetadataPackage(LumoMetadataPackage package);
    void resetMetadataPackage() { setMetadataPackage({}); }
    std::optional<Foundation::Dictionary> metadata() const override;
    std::shared_ptr<PaldMXFNRTMetadata> nrtMetadata() const;
    // Called by the metadata work item with what it read from the medium; a
    // call off the main thread runs there on its next pass.
    virtual void mergeMetadataPackage(LumoMetadataPackage package);
    virtual LumoMetadataPackage fetchClipMetadata();
    // The archive form {"Properties", "DisplayProperties"}, and applying a
    // catalogue metadata record.
    Foundation::Value metadataPackageArchiveForm();
    void setMetadataPackageFromArchiveForm(Foundation::Dictionary record);
    int formatFromMetadata() const;
    std::int64_t timescaleFromMetadata() const;
    std::int64_t sampleDurationFromMetadata() const;
    std::int64_t durationFromMetadata() const;
    std::shared_ptr<PaldMXFNRTMetadata> nrtMetadataWithEdits();
    int channelCount() const override;

    // --- display ------------------------------------------------------------------
    LumoClipDisplayMetadata& displayMetadata();
    LumoClipDisplayMetadata& displayProperties() { return displayMetadata(); }
    void setDisplayPropertiesFromDictionary(Foundation::Dictionary display,
                                            std::optional<Foundation::Dictionary> searchable, bool merge);
    virtual void resetDisplayProperties();
    virtual void fixupDisplayProperties(Foundation::Dictionary& display) { (void)display; }
    LumoClipDisplayCache& displayCache() const { return *displayCache_; }
    std::string displayName();
    std::string displayFilename();
    std::string displayNameUsingShowTitleDefault() const override;
    std::optional<std::string> displayDuration() const override;
    std::optional<std::string> displayStartTimecode() const override;
    std::optional<std::string> displayEndTimecode() const override;
    std::optional<Foundation::Value> valueForClipsKeyPath(std::string const& keyPath) const override;
    void clipMetadataWasChangedForKeyPath(std::string const& keyPath) override;
    void revertDisplayMetadata();

    // --- file properties ------------------------------------------------------
    std::optional<Foundation::Dictionary> fileProperties();
    void fetchFileProperties();
    void refreshFileProperties();

    // --- clip properties and subclips ------------------------------------------
    std::shared_ptr<LumoClipProperties> properties();
    std::shared_ptr<LumoSubclipOwner> clipProperties() const override;
    virtual std::shared_ptr<LumoClipProperties> createClipProperties();
    void clipPropertiesWereChanged() override;
    void subclipEnabledStateChanged() override;
    LumoObject clipForProxyUMID(std::string const& umid) const override;
    LumoObject clipForUMID(std::string const& umid) const override;
    std::shared_ptr<LumoSubclip> wholeClipSelection() const override;
    std::uint64_t subclipDisplayOrder(LumoSubclip const& subclip) const override;
    std::string displayNameForSubclip(LumoSubclip const& subclip) const override;
    LumoObject mediaObject() const override { return selfReference(); }

    // --- essence marks ----------------------------------------------------------
    // A card take gathers its parts' marks.
    virtual LumoClipDisplayCache::RawMarks rawEssenceMarks();
    LumoClipDisplayCache::Marks displayEssenceMarks();
    std::vector<std::shared_ptr<LumoEssenceMark>> displayEssenceMarksWithParentClip();
    void resetDisplayEssenceMarks();

    // --- conversion state and work items -----------------------------------------
    // 2 once a proxy is cached for the clip's UMID: asked of the cache when
    // the status is first wanted after the clip was restored from the
    // catalogue or given display properties, not when those happen (a
    // listing of thousands of clips wants none of their statuses).
    std::int32_t proxyConversionStatus() const;
    void setProxyConversionStatus(std::int32_t status);
    std::int32_t fullResConversionStatus() const { return fullResConversionStatus_; }
    void setFullResConversionStatus(std::int32_t status);
    // Null is ignored; an item is in the set once.
    void addTaskToClip(LumoWorkItem* item);
    void removeTaskFromClip(LumoWorkItem* item);
    std::size_t countTasks() const;
    bool hasActiveTask() const;
    float activeTaskProgress() const;
    std::vector<std::int32_t> workItemIDs() const;
    // The clip itself for a plain clip; a list's referenced clips.
    virtual std::vector<std::shared_ptr<LumoMediaObject>> mediaObjects();
    // The reader each object's source makes for its file (its proxy file,
    // when the source has one there, for the proxy importers); objects
    // without one are left out.
    // A card take stands in for its absent parts.
    virtual std::vector<std::shared_ptr<PaldMXF>> mediaImporters();
    std::vector<std::shared_ptr<PaldMXF>> proxyMediaImporters();
    // The clip classes answer the engine's converter for their importers.
    virtual std::shared_ptr<LumoConverter> converterWithMetadata() { return nullptr; }
    virtual std::shared_ptr<LumoConverter> converterWithImporters(std::vector<std::shared_ptr<PaldMXF>> const&)
    {
        return nullptr;
    }
    // Pair k (channels 2k and 2k+1) is shown when the clip has more than 2k
    // channels.
    bool soundChannelVisible(int pair) const { return channelCount() > 2 * pair; }
    virtual bool wantsCachedProxies() const { return true; }
    virtual bool isComposite() const { return false; }
    virtual bool isSpanned() const { return false; }
    virtual bool isComplete() const { return true; }
    virtual std::string incompleteClipLocation() const { return std::string(); }

    // --- movies ---------------------------------------------------------------------
    // The reference movie while a proxy is being written, else the loaded
    // proxy (from the persistent cache on first use), else the placeholder;
    // null for a clip without UMID or proxy.
    std::shared_ptr<QuickTime::QTMovie> proxyMovie() const override;
    void setProxyMovie(std::shared_ptr<QuickTime::QTMovie> movie);
    // The reference movie or the loaded proxy; never asks the cache.
    std::shared_ptr<QuickTime::QTMovie> proxyMovieDontCreate() const;
    // [{"start": 0, "length": frames of the proxy movie}].
    virtual Foundation::Array loadedProxyMoviePortions() const;
    virtual bool canFetchProxy() const;
    // An empty movie of the clip's time scale and duration showing "NoMedia",
    // with the clip's timecode; made once.
    std::shared_ptr<QuickTime::QTMovie> placeholderMovie();
    // 16.16 width and height for the clip's rate and aspect ratio.
    virtual std::pair<std::int32_t, std::int32_t> placeholderTrackDimensions() const;
    bool proxyIsPlaceholder(QuickTime::QTMovie const* movie) const;
    std::shared_ptr<LumoReferenceMovieBuilder> proxyReferenceMovieBuilder() const { return proxyReferenceMovieBuilder_; }
    // Made on first use from the references (none appended yet), with the
    // clip's timecode track; later calls answer the same builder.
    std::shared_ptr<LumoReferenceMovieBuilder> proxyReferenceMovieBuilderWithReferences(
        std::vector<LumoMediaReference> const& references);
    // The builder's movie becomes the proxy, with only its own timecode
    // track and, when asked, the "NoMedia" background; builder and
    // placeholder go.
    void resetProxyReferenceMovieBuilder(bool addBackground);
    // Replaces the movie's timecode tracks by one from the clip's LTC change
    // table; nothing without a table or edit rate.
    void addMovieTimecodeTrack(QuickTime::QTMovie& movie);
    std::string displayTimecodeForFrame(std::int64_t frame) const override;
    std::string displayTimecodeForDuration(std::int64_t frames) const override;
    // Null unless the clip can play full screen: the cached import of the
    // clip's UMID (pointed at the clip's data reference as it is now), the
    // running import's movie, or a new import's.
    virtual std::shared_ptr<QuickTime::QTMovie> fullResMovie();
    void stopImportingFullResMovie();
    // The movie import component of the clip's files: Kavim; card clips
    // answer their own.
    virtual std::shared_ptr<DataHandlers::LumoQuickTimeComponent> importComponent() const;
    virtual QImage proxyThumbnail();
    QImage proxyThumbnailDontCreate() const;
    void setProxyThumbnail(QImage const& image);
    QImage proxyThumbnailCG();

    // --- persistence --------------------------------------------------------------
    void savePropertiesToDatabase() { savePropertiesToDatabaseUsingTransaction(true); }
    // Raises for a clip without UMID. The first save writes the whole
    // archive, later ones what changed.
    void savePropertiesToDatabaseUsingTransaction(bool useTransaction);
    void populateFromOfflineCacheUsingUMIDID(std::int64_t umidID);
    // The same with the UMID the catalogue holds for the id already read
    // (restoring a source's clips reads them all at once).
    virtual void populateFromOfflineCache(std::int64_t umidID, std::optional<std::string> const& umid);
    // The catalogue's metadata record of the clip (mediaMetadataForUMIDID's
    // answer) applied as the clip's first read of it would apply it: its
    // display properties now, its package when asked for.
    void setMetadataFromPersistentStore(Foundation::Dictionary record);
    std::optional<std::string> cachedProxyMoviePath() const;
    std::optional<std::string> cachedProxyThumbnailPath() const;
    // 1 the thumbnail, 2 the proxy, 3 every entry; nothing while another
    // listed source holds the UMID.
    void clearPersistentCacheEntries(int mode = 3);
    void resetPresentationAttributes(int mode);
    void clearOfflineCache(bool clearMetadata);
    virtual void prepareForMetadataRefresh(bool clearMetadata);
    void enableBulkUpdateMode();
    void disableBulkUpdateMode();
    bool metadataNeedsFirstCommit() const { return metadataNeedsFirstCommit_; }
    bool displayMetadataLoadedFromPersistentStore() const { return displayMetadataLoadedFromPersistentStore_; }

    // --- source state -------------------------------------------------------------
    virtual void sourceGoingOffline();
    void sourceWentOffline();
    virtual void sourceCameOnline();
    void thumbnailWasStoredNotification(Foundation::Dictionary const& userInfo);
    void removedFromLRU(LumoLRU& lru) override;
    void purgeTransientData();
    void purgeTransientDataForRefresh();

    // --- key-value observing ------------------------------------------------------
    // Creates what a "clipProperties." or "displayProperties." path leads
    // into first; a failure to is logged and the observer registered.
    std::uint64_t addObserver(std::string keyPath, Observer observer, bool wantsPrior = false);
    void removeObserver(std::uint64_t token);

    // --- the display load, five clips per run-loop pass --------------------------
    void loadFromPersistentStore();
    static void triggerAsyncPropertiesLoad();
    // Tells observers of "loadedFromPersistentStore", and drops the
    // renderings made before.
    void wasLoadedFromPersistentStore();
    bool loadedFromPersistentStore() const { return loadedFromPersistentStore_; }
    void loadFromPersistentStoreAsync() { loadedFromPersistentStore_ = true; }
    void postPropertiesFetchComplete();
    // The pending list's length and whether the timer runs (for tests).
    static std::size_t pendingDisplayLoads();
    static bool displayLoadTimerRunning();

    // --- bindings -----------------------------------------------------------------
    bool hasIncompleteMetadata() const;
    bool hasEssenceMarks() { return !displayEssenceMarks()->empty(); }
    bool hasEssenceMarksInverse() { return !hasEssenceMarks(); }
    virtual bool isAvailableForImport();
    virtual bool isSupported() const { return false; }
    virtual bool isSupportedWithoutOverride() const { return false; }
    // "blackColor" or "darkGrayColor".
    std::string isSupportedColour() const;
    bool hasMetadataEdits() { return displayMetadata().hasMetadataEdits(); }
    bool canSupportFullScreen() const;
    bool canSupportMarkInOutOverlay() const;
    bool wantsVisibleClipSegments() const { return true; }
    bool hasInOutPoints();
    bool hasEditableInOutPoints();
    void invalidateCachedImages();
    Foundation::Dictionary statusPackage() const;
    bool displayMetadataEditable();
    bool displayPropertiesEditable() { return displayMetadataEditable(); }
    bool filenameEditable() const;

    // --- change management ----------------------------------------------------------
    bool canRevertChanges() { return hasMetadataEdits(); }
    bool canSaveChanges();
    // Writes the edited document beside the old one and renames it over it,
    // keeping its mode; raises the system's text (nothing written) when the
    // document cannot be written, and keeps every edit flag on failure.
    void saveChangesToDisc();

protected:
    std::span<KeyDependency const> keyDependencies() const override;
    // The clip as its marks and subclips name it, without owning it: the
    // clip keeps them, so they must not keep the clip.
    LumoObject selfReference() const;

    // The clip's own lock.
    mutable std::recursive_mutex monitor_;

private:
    // The catalogue's searchable columns of the clip's material, with its
    // CHANGED, when they carry the user's edits not yet on the medium;
    // nothing otherwise (also when the catalogue cannot be read).
    Foundation::Dictionary catalogueEdits(LumoMetadataPackage const& package) const;
    // The catalogue's record of the clip's metadata applied, once (the
    // clip's lock held).
    void loadMetadataFromPersistentStore();
    // The package read from the archive that was kept for it (the clip's
    // lock held).
    void readPendingPackage() const;

    std::optional<std::string> path_;
    std::optional<std::string> relativePath_;
    MXFFileSource* source_ = nullptr;
    // The package, and the catalogue archive it is still to be read from:
    // a clip restored from the catalogue reads its display properties when
    // it is shown, and its package only when something asks for it.
    mutable LumoMetadataPackage metadataPackage_;
    mutable std::shared_ptr<Foundation::Data const> packageArchive_;
    std::unique_ptr<LumoClipDisplayMetadata> displayMetadata_;
    std::shared_ptr<LumoClipProperties> clipProperties_;
    std::unique_ptr<LumoClipDisplayCache> displayCache_;
    std::shared_ptr<QuickTime::QTMovie> proxyMovie_;
    std::shared_ptr<LumoPlaceholderMovie> placeholderMovie_;
    std::shared_ptr<LumoReferenceMovieBuilder> proxyReferenceMovieBuilder_;
    std::shared_ptr<QImage> proxyThumbnail_;
    std::shared_ptr<QImage> proxyThumbnailCG_;
    mutable std::atomic<std::int32_t> proxyConversionStatus_ = 0;
    // Whether the cache is still to be asked for the status above.
    mutable std::atomic<bool> proxyCacheToAsk_ = false;
    std::uint32_t const transientFileID_;
    std::int32_t fullResConversionStatus_ = 0;
    std::int64_t persistentMediaID_ = 0;
    std::int64_t umidID_ = 0;
    std::optional<std::string> umidString_;
    std::vector<LumoWorkItem*> tasks_;
    bool bulkUpdateMode_ = false;
    bool loadedFromPersistentStore_ = false;
    bool loadingFromPersistentStore_ = false;
    bool displayMetadataLoadedFromPersistentStore_ = false;
    bool metadataNeedsFirstCommit_ = false;
    // Bumped by every merge, so that a first commit is cleared only when no
    // newer package came in before its transaction committed.
    std::uint64_t mergeCount_ = 0;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    Foundation::NotificationCenter::Observation showTitleObservation_;
};

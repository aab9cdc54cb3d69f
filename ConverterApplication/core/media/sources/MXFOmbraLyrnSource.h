// A disc that a drive shows as a volume in its file-access mode (and a
// memory card carrying the disc layout): the disc layout's folders, but the
// clips are the materials of the disc's media profile (MEDIAPRO.XML), keyed
// by UMID, renamed and removed in step with it. The medium comes and goes:
// offline the parsed documents are dropped and read again when it is back,
// and a medium found under another mount point of the same device is the
// same source. The disc metadata (DISCMETA.XML) is written back whole, the
// old document kept until the new one is on the disc.
//
// The media profile is never waited for: a file that is missing or empty
// (the drive still writing it) is looked at once, the last good document
// stays in use, and the source synchronises again after a retry delay.
#pragma once

#include "ConverterApplication/core/media/sources/MXFOmbraFileSource.h"
#include "Foundation/RunLoop.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LumoCachingFileContentsReader;
class LumoFileTrackingInfo;
struct LumoMaterialInfo;

// Posted with the source as sender and the user information {"exception":
// the reason} when the media profile cannot be read; the last good document
// stays in use.
inline constexpr char kMXFOmbraLyrnSourceMediaProFailure[] = "kMXFOmbraLyrnSourceMediaProFailure";

// The media profile names the clip: every path becomes a clip, unchecked.
class MXFOmbraLyrnSourceClipFactory : public LumoMediaObjectFactory {
public:
    std::shared_ptr<LumoMediaObject> createMediaObjectForPath(std::optional<std::string> const& path) override;
};

class MXFOmbraLyrnSource : public MXFOmbraFileSource {
public:
    // Unlocated and offline: restored from the catalogue.
    MXFOmbraLyrnSource();
    // The volume that holds `volume`: its mount point, its device.
    explicit MXFOmbraLyrnSource(std::string const& volume);
    ~MXFOmbraLyrnSource() override;

    // --- state and capabilities ---------------------------------------------------------
    bool isOnline() const override;
    // Offline also drops the parsed documents.
    void setIsOnline(bool online) override;
    bool isAvailable() const override { return isOnline(); }
    bool isEjectable() const override { return true; }
    bool isWritable() const override { return pathIsWritable(); }
    int discType() const override { return 1; }
    std::optional<std::string> displayType() const override;
    int sourceDisplayOrder() const override { return isAvailable() ? 2 : 0; }
    bool canSupportFullScreen() const override;
    bool isJotcard() const { return jotcard_; }
    void setIsJotcard(bool jotcard) { jotcard_ = jotcard; }
    bool warnedMediaPro() const { return warnedMediaPro_; }
    void setWarnedMediaPro(bool warned) { warnedMediaPro_ = warned; }
    bool pathIsWritable() const { return pathIsWritable_; }
    bool arbitraryFilenameMode() const { return arbitraryFilenameMode_; }
    bool canRenameSource() const override { return isAvailable() && pathIsWritable(); }
    bool canDeleteClip(LumoMediaObject const& clip) override;
    bool canRenameClip(LumoMediaObject const& clip) const override;
    std::optional<std::string> const& devicePath() const { return devicePath_; }

    // The catalogue's key: the disc metadata's reference id.
    std::string sourceUniqueIdentifier() const override;
    std::optional<std::string> deviceMediaId() const override;
    // The media profile's system kind, else "Ombra".
    virtual std::string deviceModelName();
    // A card's user disc id, else the folder's name; else "Untitled".
    virtual std::string deviceVolumeName();
    std::optional<std::string> displayFileSystemName() const override;
    // The disc's icon, faded while offline.
    QImage image() const override;
    // "N clips on <model>", or "N clips, Offline".
    std::string sourceDescription() override;
    // "<codec>, <frequency>, <n>ch" from the disc file system; empty when
    // offline or when it does not answer.
    std::string sourceToolTip() const override;
    // The materials of the current media profile; raises the firmware
    // message on the first look after the documents were dropped when the
    // disc has no media profile.
    std::vector<LumoMaterialInfo> materialOnDisc();

    // --- paths and documents --------------------------------------------------------
    void setPath(std::optional<std::string> const& path) override;
    void checkPathIsWritable();
    void checkArbitraryFilenameMode();
    virtual void initialiseVolumeMetadata();
    virtual void clearVolumeMetadata();
    // The parsed disc metadata: read again when its file changed while
    // online, else the last one read.
    std::shared_ptr<Foundation::XMLDocument> discMetaXML();
    // The media profile as the layout's mappings use it: never raises.
    std::shared_ptr<Foundation::XMLDocument> mediaProXML() const override;
    // Raises the firmware message when the disc has no readable media
    // profile; without `force` only once after the documents were dropped.
    virtual void checkMediaProExists(bool force);

    // --- clips ------------------------------------------------------------------------
    // The UMIDs of the materials (the pass keeps the materials themselves);
    // nothing when no media profile was ever read, so that nothing is
    // removed.
    std::optional<std::vector<std::string>> clipsPathContentsForUpdate() override;
    LumoMediaObjectFactory* mediaObjectFactoryForMediaType(int type) override;
    std::optional<std::string> recoverPath() override;
    // The uri of the clip's material in a media profile read afresh.
    std::optional<std::string> recoverPathForClip(LumoMediaObject& clip) override;
    // From 1, in the media profile's order; raises for a clip without UMID.
    std::optional<std::size_t> displayOrderForClip(LumoMediaObject const& clip) override;
    std::optional<std::string> xmlPathFromClipPath(std::optional<std::string> const& clipPath) const override;

    void synchronise() override;
    void synchroniseClipnames() override;
    Clips addNewFilesFromDisc(std::vector<std::string> const& umids) override;
    Clips removeMissingFilesFromDisc(std::vector<std::string> const& umids) override;
    // All metadata items, then all information items (not reading the
    // metadata again), then the previews, in the media profile's order.
    void populateCache() override;
    // Selecting a clip starts no work.
    void populateCacheForClip(LumoMediaObject&) override {}
    std::optional<LumoCatalogueArchives::MetadataPackage> fetchMetadataForClip(LumoMediaObject& clip) override;

    // --- writing back -------------------------------------------------------------
    bool canSaveChanges() const override;
    // A changed copy of the document with the source's display metadata.
    std::unique_ptr<Foundation::XMLDocument> applyChangesToDiscMeta(Foundation::XMLDocument const& document);
    void saveMetadataChangesToDisc() override;

    static constexpr int MediaProRetries = 3;
    static constexpr std::chrono::seconds MediaProRetryDelay{15};

protected:
    // For the drive source, which sets its path its own way.
    struct Unlocated {};
    explicit MXFOmbraLyrnSource(Unlocated);
    void setDevicePath(std::optional<std::string> path) { devicePath_ = std::move(path); }
    // The documents' readers and their replacement.
    void setDocuments(std::unique_ptr<LumoOmbraXMLDocument> discMeta, std::unique_ptr<LumoOmbraXMLDocument> mediaPro);
    // The root joined with a material's uri, when that stays inside it.
    std::optional<std::string> clipPathForUri(std::string const& uri) const;
    bool clipFileLocked(LumoMediaObject const& clip) const;
    // The reader of a volume document: the file itself here.
    virtual std::shared_ptr<LumoCachingFileContentsReader> documentReader(std::string const& path) const;

private:
    // Reads the media profile when it changed; `raising` lets the firmware
    // message out.
    std::shared_ptr<Foundation::XMLDocument> currentMediaPro(bool raising);
    void scheduleMediaProRetry();
    void postMediaProFailure(std::string const& reason);

    mutable std::recursive_mutex documentsMutex_;
    std::unique_ptr<LumoOmbraXMLDocument> discmeta_;
    std::unique_ptr<LumoOmbraXMLDocument> mediaproDocument_;
    std::unique_ptr<LumoFileTrackingInfo> clipDirTracker_;
    // The display order of each UMID, for one parsed media profile.
    std::shared_ptr<Foundation::XMLDocument> orderDocument_;
    std::map<std::string, std::size_t> orderOfUmid_;
    // The materials of the synchronisation under way.
    std::vector<LumoMaterialInfo> syncMaterials_;
    std::optional<std::string> devicePath_;
    std::optional<Foundation::RunLoop::TimerId> retryTimer_;
    int mediaProLooks_ = 0;
    // A look was counted and its retry is scheduled or about to be.
    bool mediaProRetryDue_ = false;
    std::unique_ptr<MXFOmbraLyrnSourceClipFactory> lyrnClipFactory_;
    bool online_ = false;
    bool jotcard_ = false;
    bool warnedMediaPro_ = false;
    bool checkedForMediaPro_ = false;
    bool pathIsWritable_ = false;
    bool arbitraryFilenameMode_ = false;
    bool mediaProGaveUp_ = false;
    bool retrying_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

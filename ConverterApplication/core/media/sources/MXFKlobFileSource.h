// The card layout: a "Klob" folder holding "CLPR" and the card's media
// profile (MEDIAPRO.XML), which names the card's clips (MP4 files) and takes
// (lists that join clips, possibly across cards). MXFKlobFileSource is such
// a folder (a card copied to a hard disk), MXFKlobCardSource a mounted card.
// The clip list is keyed by the media profile's UMIDs: the source shows the
// takes and the clips no take owns; the owned clips stay in the source but
// out of `files`. Card clips are their own proxies. Every path built from a
// uri of the profile is found through LumoLayoutPaths inside "Klob".
#pragma once

#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class LumoOmbraXMLDocument;
namespace Foundation {
class XMLDocument;
}

inline constexpr char kKlobSourcePathChangedNotification[] = "kKlobSourcePathChangedNotification";
inline constexpr char kKlobSourceOnlineStateChangedNotification[] = "kKlobSourceOnlineStateChangedNotification";

// Card clips (media type 0, "mp4") and takes (media type 1, "smi").
class MXFKlobSourceClipFactory : public LumoMediaObjectFactory {
public:
    std::shared_ptr<LumoMediaObject> createMediaObjectForPath(std::optional<std::string> const& path) override;
};
class MXFKlobSourceTakeFactory : public LumoMediaObjectFactory {
public:
    std::shared_ptr<LumoMediaObject> createMediaObjectForPath(std::optional<std::string> const& path) override;
};

class MXFKlobFileSource : public MXFFileSource, public std::enable_shared_from_this<MXFKlobFileSource> {
public:
    MXFKlobFileSource();
    // Named after the folder as the file manager shows it, whatever the name.
    MXFKlobFileSource(std::optional<std::string> name, std::optional<std::string> path);
    ~MXFKlobFileSource() override;

    // Yes when `path` is a card layout root ("Klob/CLPR" a folder and
    // "Klob/MEDIAPRO.XML" there), its "Klob" folder (root: the parent) or
    // that folder's "CLPR" (root: the folder above "Klob"); `name` is then
    // the display name of `path`. Names are found ignoring case.
    static bool looksLikeKlob(std::string const& path, std::string& name, std::string& root);

    // --- the source -----------------------------------------------------------------
    Clips files() override;
    bool isListedOnItsOwn(LumoMediaObject const& clip) const override;
    bool canRenameClip(LumoMediaObject const&) const override { return false; }
    bool canDeleteClip(LumoMediaObject const&) override { return false; }
    bool canSupportFullScreen() const override { return true; }
    bool hasOnMediaMetadata() const override { return false; }
    int layoutStyle() const override { return 3; }
    void setPath(std::optional<std::string> const& path) override;
    void postPathChangedNotification();
    void postOnlineStateChangedNotification();
    bool canSaveChanges() const override;
    // Card metadata is not written back.
    void saveMetadataChangesToDisc() override {}
    bool validateMedia() override;
    void sourceWillBeRemoved() override;
    bool sourceGoingOffline() override;
    void sourceWentOffline() override;
    bool sourceCameOnline() override;
    bool isSourceGoingOffline() const { return sourceGoingOffline_; }
    void scheduleSourceMetadataTask() override;

    // --- the media profile ------------------------------------------------------------
    // "Klob/MEDIAPRO.XML" under the root; nothing without a path.
    std::optional<std::string> pathToMediaPro() const;
    // The parsed profile, read again when its file changed; raises the
    // damaged-card message when the source is available and the file is
    // not there, and what the parser raises; null while unavailable and no
    // document is held.
    std::shared_ptr<Foundation::XMLDocument> cardMediaPro();
    std::map<std::string, LumoKlobMediaEntry> readContentsFromMediaPro();
    // The path a profile uri names inside the card's "Klob" folder; nothing
    // for a uri that does not stay inside it.
    std::optional<std::string> pathForMediaProUri(std::string const& uri) const;

    // --- synchronisation (keyed by UMID) ------------------------------------------------
    // The profile's material UMIDs.
    std::optional<std::vector<std::string>> clipsPathContentsForUpdate() override;
    Clips addNewFilesFromDisc(std::vector<std::string> const& umids) override;
    // Every listed clip or take whose UMID (compared ignoring case) the
    // profile no longer names, and the clips of this source a removed take
    // referenced.
    Clips removeMissingFilesFromDisc(std::vector<std::string> const& umids) override;
    LumoMediaObjectFactory* mediaObjectFactoryForPath(std::string const& path) override;
    LumoMediaObjectFactory* mediaObjectFactoryForMediaType(int type) override;

    // --- layout -------------------------------------------------------------------------
    // Beside the file: "<base>M01.XML", found ignoring case.
    std::optional<std::string> xmlPathFromClipPath(std::optional<std::string> const& clipPath) const override;
    std::optional<std::string> xmlPathFromClipListPath(std::optional<std::string> const& listPath) const override;
    // A card clip is its own proxy.
    std::optional<std::string> proxyPathFromClipPath(std::optional<std::string> const& clipPath) const override
    {
        return clipPath;
    }
    // The preview of a card clip or take: its movie over the card files.
    std::shared_ptr<LumoWorkItem> createPreviewerForClip(LumoMediaObject& clip) override;
    // The card clip importer for an "mp4" file (in any case); none otherwise.
    std::shared_ptr<PaldMXF> createMediaImporter(std::string const& path) override;

protected:
    // The profile document is dropped (a new path gets a new one).
    void clearMediaPro();

private:
    std::mutex mediaProMutex_;
    std::unique_ptr<LumoOmbraXMLDocument> mediapro_;
    std::optional<std::string> mediaproPath_;
    std::mutex factoryMutex_;
    std::unique_ptr<MXFKlobSourceClipFactory> clipFactory_;
    std::unique_ptr<MXFKlobSourceTakeFactory> takeFactory_;
    bool sourceGoingOffline_ = false;
};

// A mounted card: its path is the mount point of the card's volume, it is
// available while online, and it knows its device, so that the card is found
// again when it comes back at another mount point.
class MXFKlobCardSource : public MXFKlobFileSource {
public:
    MXFKlobCardSource();
    MXFKlobCardSource(std::optional<std::string> name, std::optional<std::string> path);
    ~MXFKlobCardSource() override;

    int discType() const override { return 4; }
    std::optional<std::string> displayType() const override;
    // The card's media id; the folder's identifier while the profile cannot
    // be read.
    std::string sourceUniqueIdentifier() const override;
    int sourceDisplayOrder() const override { return isAvailable() ? 2 : 0; }
    bool isOnline() const override { return online_; }
    // Going offline also forgets the parsed profile.
    void setIsOnline(bool online) override;
    bool isAvailable() const override { return online_; }
    bool isEjectable() const override { return true; }
    // Remembers the volume's device; a card at a new mount point has its
    // clips' movies pointed at the files there.
    void setPath(std::optional<std::string> const& path) override;
    // The mount point of the removable medium with the same device.
    std::optional<std::string> recoverPath() override;
    std::optional<std::string> const& devicePath() const { return devicePath_; }
    // The card icon, faded while the card is out.
    QImage image() const override;

private:
    std::optional<std::string> devicePath_;
    bool online_ = false;
};

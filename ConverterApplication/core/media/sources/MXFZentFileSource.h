// The drive layout read through the disc library: each clip is separate
// essence files in a folder of its own under "MIDUN/CLPR" (each clip list
// under "MIDUN/EDTR"), and the library's volume shows the disc layout over
// them (Clip/C0001.MXF, Edit/E0001E01.SMI, MEDIAPRO.XML), synthesising each
// clip as one interleaved MXF file read through a stream. Clips are held by
// their virtual paths; the real files are the volume's answer. Both sources
// are read-only: nothing is renamed, deleted or written back.
//
// MXFZentFileSource is a folder holding the drive layout (a copy on a hard
// disk); MXFZentBareDriveSource a disc in a drive read through UDF, whose
// clips are the materials of the volume's media profile.
#pragma once

#include "ConverterApplication/core/media/sources/MXFOmbraFileSource.h"
#include "ConverterApplication/core/media/sources/MXFOmbraLyrnSource.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZentVolume;

// A clip for every virtual path, unchecked: the volume made the name.
class MXFZentClipFactory : public MXFOmbraLyrnSourceClipFactory {};

// What both drive sources answer: the volume, opened on first use.
class MXFZentVolumeSource {
public:
    virtual ~MXFZentVolumeSource() = default;
    virtual std::shared_ptr<ZentVolume> zentVolume() = 0;
};

// The layout's rules and the reads through a volume, shared by both sources.
namespace MXFZentLayout {
// Clip/C0001.MXF under a root gives <root>/MIDUN/CLPR/C0001/C0001<suffix>;
// a path without a base name is answered as given.
std::string virtualClipPathToPhysicalClipPath(std::string const& path, std::string const& suffix);
// The clip's folder on the volume, and its video file (C0001V01.MXF).
std::optional<std::string> virtualClipPathToVideoPath(std::string const& path, ZentVolume& volume);
// The proxy in the clip's folder (C0001S01.MXF).
std::optional<std::string> virtualClipPathToProxyPath(std::string const& path, ZentVolume& volume);
std::optional<std::string> virtualClipListPathToPhysicalPath(std::string const& path, ZentVolume& volume);
// The list's metadata document beside its real file (E0001M01.XML in its
// EDTR folder), where the clip-list reader finds it.
std::optional<std::string> virtualClipListPathToXMLPath(std::string const& path, ZentVolume& volume);
// A 'zENT' reference: the virtual path as UTF-16 units, no terminator.
std::shared_ptr<QuickTime::QTDataReference> dataReferenceForClip(LumoMediaObject const& clip);
// The volume's listing of the clip under the clip's file-property keys;
// raises when the volume lists no such clip.
Foundation::Dictionary fetchFilePropertiesForClip(LumoMediaObject const& clip, ZentVolume& volume);
// From the volume's metadata document of the clip, else from the clip's
// synthesized file.
std::optional<LumoCatalogueArchives::MetadataPackage> fetchMetadataForClip(LumoMediaObject& clip, ZentVolume& volume);
} // namespace MXFZentLayout

namespace MXFZentFileSourceExtensions {
// The volume of the clip's source when that is a drive source; else null.
std::shared_ptr<ZentVolume> zentVolume(LumoMediaObject const& clip);
} // namespace MXFZentFileSourceExtensions

class MXFZentFileSource : public MXFOmbraFileSource, public MXFZentVolumeSource {
public:
    using MXFOmbraFileSource::MXFOmbraFileSource;
    ~MXFZentFileSource() override;

    // Yes when `path` is a drive-layout root ("MIDUN/CLPR" a folder,
    // "MIDUN/DISCMETA.XML" and "MIDUN/INDEX.XML" there), its "MIDUN" folder
    // or that folder's "CLPR"; the names found ignoring case. `root` is
    // then the root, `name` the display name of `path`; both are left
    // alone otherwise.
    static bool looksLikeZent(std::string const& path, std::string& name, std::string& root);

    // Mounted in canonical naming on first use; raises when the folder
    // cannot be mounted.
    std::shared_ptr<ZentVolume> zentVolume() override;
    // Offline releases the volume.
    void setIsOnline(bool online) override;

    int layoutStyle() const override { return 2; }
    bool canSupportFullScreen() const override { return true; }
    std::optional<std::string> renameClip(LumoMediaObject&, std::string const& name) override { return name; }
    std::optional<std::string> renameSource(std::string const&) override { return std::nullopt; }
    bool canRenameSource() const override { return false; }

    // "Clip/<folder>.MXF" for each clip folder, then "Edit/<folder>E01.SMI"
    // for each list folder; hidden entries are passed over.
    std::optional<std::vector<std::string>> clipsPathContentsForUpdate() override;
    LumoMediaObjectFactory* mediaObjectFactoryForMediaType(int type) override;
    std::shared_ptr<PaldMXF> createMediaImporter(std::string const& path) override;
    std::optional<std::string> physicalPathForClip(LumoMediaObject const& clip) const override;
    std::optional<std::string> displayPathForClip(LumoMediaObject const& clip) const override;
    std::shared_ptr<QuickTime::QTDataReference> dataReferenceForClip(LumoMediaObject const& clip) const override;
    std::optional<std::string> proxyPathFromClipPath(std::optional<std::string> const& clipPath) const override;
    std::optional<std::string> xmlPathFromClipListPath(std::optional<std::string> const& listPath) const override;
    bool clipExistsOnDisc(LumoMediaObject const& clip) const override;
    Foundation::Dictionary fetchFilePropertiesForClip(LumoMediaObject const& clip) override;
    std::optional<LumoCatalogueArchives::MetadataPackage> fetchMetadataForClip(LumoMediaObject& clip) override;

private:
    std::mutex volumeMutex_;
    std::shared_ptr<ZentVolume> volume_;
    std::unique_ptr<MXFZentClipFactory> zentClipFactory_;
};

class MXFZentBareDriveSource : public MXFOmbraLyrnSource, public MXFZentVolumeSource {
public:
    // Unlocated and offline: restored from the catalogue.
    MXFZentBareDriveSource();
    // The volume at `volume` itself, online; its folders are walked once
    // through the file system before the disc library reads them.
    explicit MXFZentBareDriveSource(std::string const& volume);
    ~MXFZentBareDriveSource() override;

    // Mounted in alias naming on first use.
    std::shared_ptr<ZentVolume> zentVolume() override;
    void setIsOnline(bool online) override;
    void exerciseFileSystemEntries();

    int discType() const override { return 3; }
    int layoutStyle() const override { return 2; }
    bool canSupportFullScreen() const override { return true; }
    bool canDeleteClip(LumoMediaObject const&) override { return false; }
    bool canRenameClip(LumoMediaObject const&) const override { return false; }
    bool canRenameSource() const override { return false; }
    bool canSaveChanges() const override { return false; }
    std::optional<std::string> renameClip(LumoMediaObject&, std::string const&) override { return std::nullopt; }
    std::optional<std::string> renameSource(std::string const&) override { return std::nullopt; }
    void checkMediaProExists(bool) override {}

    // The index, disc metadata and media profile as the volume's root
    // files.
    void initialiseVolumeMetadata() override;
    void clearVolumeMetadata() override;
    std::shared_ptr<Foundation::XMLDocument> indexXML();
    std::optional<std::string> deviceMediaId() const override;
    std::string deviceModelName() override;
    std::string deviceVolumeName() override;

    LumoMediaObjectFactory* mediaObjectFactoryForMediaType(int type) override;
    std::shared_ptr<PaldMXF> createMediaImporter(std::string const& path) override;
    std::optional<std::string> physicalPathForClip(LumoMediaObject const& clip) const override;
    std::optional<std::string> displayPathForClip(LumoMediaObject const& clip) const override;
    std::shared_ptr<QuickTime::QTDataReference> dataReferenceForClip(LumoMediaObject const& clip) const override;
    std::optional<std::string> xmlPathFromClipPath(std::optional<std::string> const& clipPath) const override;
    std::optional<std::string> proxyPathFromClipPath(std::optional<std::string> const& clipPath) const override;
    std::optional<std::string> xmlPathFromClipListPath(std::optional<std::string> const& listPath) const override;
    bool clipExistsOnDisc(LumoMediaObject const& clip) const override;
    Foundation::Dictionary fetchFilePropertiesForClip(LumoMediaObject const& clip) override;
    std::optional<LumoCatalogueArchives::MetadataPackage> fetchMetadataForClip(LumoMediaObject& clip) override;

protected:
    std::shared_ptr<LumoCachingFileContentsReader> documentReader(std::string const& path) const override;

private:
    std::mutex volumeMutex_;
    std::shared_ptr<ZentVolume> volume_;
    std::unique_ptr<LumoOmbraXMLDocument> index_;
    std::unique_ptr<MXFZentClipFactory> zentClipFactory_;
};

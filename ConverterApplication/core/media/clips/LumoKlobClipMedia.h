// The card's media: a clip file ("MP4", its metadata document beside it),
// which may be a part of a take, and the take ("SMI"), a clip list whose
// parts may lie on other cards. A take finds its parts through the library
// of sources, tells whether it spans cards and whether this card ends it,
// and imports its absent parts as stand-in media of their length.
#pragma once

#include "ConverterApplication/core/media/clips/LumoClipBase.h"
#include "ConverterApplication/core/media/clips/LumoClipListBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class LumoKlobClipMedia : public LumoClipBase {
public:
    using LumoClipBase::LumoClipBase;

    static std::shared_ptr<LumoKlobClipMedia> clipWithPath(std::optional<std::string> path);

    std::optional<std::string> displayType() const override;
    std::string standardExtension() const override { return "MP4"; }
    // The card codec the metadata's characteristics name; 0 without metadata.
    std::uint32_t codec() const override;

    // The UMID of the take that owns the clip: the one the source set, else
    // the metadata's "KlobMetadata" entry.
    std::optional<std::string> ownerUmid() const;
    // Another owner reads the clip's metadata again at once.
    void setOwnerUmid(std::optional<std::string> umid);
    // The package of the metadata document, with {"OwnerUmid"} under
    // "KlobMetadata" when the owner is known.
    LumoMetadataPackage fetchClipMetadata() override;
    void fetchTakePartMetadata();

    // The card converter for the metadata or the importers.
    std::shared_ptr<LumoConverter> converterWithMetadata() override;
    std::shared_ptr<LumoConverter> converterWithImporters(std::vector<std::shared_ptr<PaldMXF>> const& importers) override;
    // The card clips' import component, "Dovin".
    std::shared_ptr<DataHandlers::LumoQuickTimeComponent> importComponent() const override;
    // The preview is the clip file itself: nothing is fetched or cached.
    bool wantsCachedProxies() const override { return false; }
    bool canFetchProxy() const override { return false; }
    // 1920x1080 by default; the display width widened by the codec's pixel
    // aspect, the display height doubled for interlaced pictures.
    std::pair<std::int32_t, std::int32_t> placeholderTrackDimensions() const override;

    // --- movies: the clip file itself --------------------------------------------
    // A reference movie over the clip file with a "Loading" track behind it.
    std::shared_ptr<QuickTime::QTMovie> buildReferenceMovie();
    // The placeholder while the card goes offline or the clip cannot play;
    // else the reference movie, built again once marked dirty.
    std::shared_ptr<QuickTime::QTMovie> proxyMovie() const override;
    void markPreviewMovieDirty() { previewMovieIsDirty_ = true; }
    // The kept movie's file references follow the clip's file.
    void resetProxyMovieDataReferences();
    std::shared_ptr<QuickTime::QTMovie> fullResMovie() override;
    // The whole clip, or nothing while it cannot play.
    Foundation::Array loadedProxyMoviePortions() const override;
    void sourceGoingOffline() override;
    void sourceCameOnline() override;

private:
    std::optional<std::string> ownerUmid_;
    mutable bool previewMovieIsDirty_ = false;
};

class LumoKlobTakeMedia : public LumoClipListBase {
public:
    using LumoClipListBase::LumoClipListBase;

    static std::shared_ptr<LumoKlobTakeMedia> takeWithPath(std::optional<std::string> path);

    // "Clip", or "Clip (Incomplete)" for a spanned take this card does not end.
    std::optional<std::string> displayType() const override;
    bool useOwnerTimesInSubclips() const override { return true; }
    bool checkForExternalClipUmids() const override { return true; }
    bool canEditSubclips() const override { return true; }
    bool wantsCachedProxies() const override { return false; }
    bool enableWholeClipInMergeMetadata() const override { return isComplete(); }

    std::shared_ptr<LumoConverter> converterWithMetadata() override;
    std::shared_ptr<LumoConverter> converterWithImporters(std::vector<std::shared_ptr<PaldMXF>> const& importers) override;

    // A part is found on any listed card.
    LumoObject clipForUMID(std::string const& umid) const override;
    // A take's parts may run at other rates: it shows none of its own.
    void fixupDisplayProperties(Foundation::Dictionary& display) override { display.erase("MXFClipDisplayEditRatePackage"); }

    // At least two references, and this take's source lacks one of their clips.
    bool isSpanned() const override;
    // This take's source holds the clip of the last reference.
    bool isComplete() const override;
    // Where the take goes on, for a take this card does not end: the last
    // part's clip and card when it is known, else that it goes on elsewhere.
    std::string incompleteClipLocation() const override;

    // For a spanned take the clips found now for the references that are no
    // forward references (nothing kept); else as the list has them.
    std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> clipReferencesAsClips() override;
    // Per reference: its clip when found on an available source, else
    // (unless a forward reference) its length in frames, a gap.
    using ImportPart = std::variant<std::shared_ptr<LumoMediaObject>, std::int64_t>;
    std::vector<ImportPart> clipReferencesAsClipsForImport();
    // Each part's importer from its source, a gap's stand-in importer.
    std::vector<std::shared_ptr<PaldMXF>> mediaImporters() override;
    // No part whose clip is absent overlaps the frames (both ends held);
    // true from the first forward reference on. The whole take is 0 to the
    // largest frame. Virtual so that an import request's tests can answer it.
    virtual bool subclipHasAvailableMedia(std::uint64_t frameIn, std::uint64_t frameOut);
    // As any clip, and one enabled subclip has its media.
    bool isAvailableForImport() override;
    // As a list, then each part's own subclip times follow the metadata.
    // The first merge also starts observing the in/out points, whose
    // changes change what can be imported.
    void mergeMetadataPackage(LumoMetadataPackage package) override;
    // As a clip, then each part on an available card is refreshed and its
    // own metadata read again.
    void prepareForMetadataRefresh(bool clearMetadata) override;
    // The parts on this take's own card lose their source too.
    void sourceWasRemoved() override;
    // The take's own movie; cached only and none built yet: the
    // placeholder.
    std::shared_ptr<QuickTime::QTMovie> movieForUMID(std::string const& umid, bool cachedOnly) override;
    using LumoClipListBase::movieForUMID;
    // A spanned take keeps no clips: the parts found now answer, as a
    // list's kept clips would.
    bool isSupported() const override;
    bool isSupportedWithoutOverride() const override;

    // What the editing application is told of the take: the first part's
    // metadata with the take's own drop-frame flag, UMID, duration and
    // timecodes (and their display texts) where the take has them.
    std::optional<Foundation::Dictionary> metadataForFinalCutProIntegration();

    // --- subclips and marks ------------------------------------------------------------
    // A part: the list's subclip of it, disabled; an announced continuation:
    // a disabled placeholder from its begin on. Neither is editable; both
    // show their owner.
    std::shared_ptr<LumoSubclip> referenceAsSubclip(LumoOmbraClipListReference const& reference, int index) const override;
    // "Part %d (<clip> on <card>)", "Incomplete" for a continuation,
    // "Subclip %d" for the user's own; the whole take as any list.
    std::string displayNameForSubclip(LumoSubclip const& subclip) const override;
    // The parts' marks moved to the take's timeline (kept in the display
    // cache until a card goes on- or offline).
    LumoClipDisplayCache::RawMarks rawEssenceMarks() override;

    // --- movies: the parts joined -----------------------------------------------------
    std::shared_ptr<QuickTime::QTMovie> buildReferenceMovie();
    // Kept until marked dirty; a spanned take listens to the card sources'
    // online and path changes.
    std::shared_ptr<QuickTime::QTMovie> proxyMovie() const override;
    void markPreviewMovieDirty() { previewMovieIsDirty_ = true; }
    void resetProxyMovieDataReferences();
    // Any part's source available.
    bool canSupportFullScreenTake();
    std::shared_ptr<QuickTime::QTMovie> fullResMovie() override;
    void sourceGoingOffline() override;
    void sourceCameOnline() override;
    // A card source of one of the parts went on- or offline, or moved.
    // The sender is the source as the notifications name it (MXFSource).
    void klobSourceOnlineStateChanged(void const* sender);
    void klobSourcePathChanged(void const* sender);

private:
    std::optional<std::vector<LumoOmbraClipListReference>> references() const;
    bool anyPartFoundAnswers(bool (LumoMediaObject::*ask)() const) const;
    bool anyClipReferenceOnSource(void const* sender);

    // The parts found now, of every reference that names a clip.
    std::vector<std::shared_ptr<LumoMediaObject>> partsFoundNow() const;

    mutable bool previewMovieIsDirty_ = false;
    std::optional<std::uint64_t> inOutPointsObservation_;
    mutable Foundation::NotificationCenter::Observation onlineObservation_;
    mutable Foundation::NotificationCenter::Observation pathObservation_;
};

// A clip list: a file of references into other clips (a disc's edit list,
// a card's take). It has no essence of its own: its subclips are its
// references, its support and channel count are those of the clips it
// references, and its thumbnail comes from its first reference's. The
// referenced clips are found on first need and again on each later need
// until every reference resolves; then they are kept.
#pragma once

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterApplication/core/media/movies/LumoOmbraClipListProxyBuilder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoClipListBase : public LumoMediaObject, public LumoOmbraClipListProxyBuilderDelegate {
public:
    using LumoMediaObject::LumoMediaObject;
    ~LumoClipListBase() override;

    int type() const override { return 1; }
    std::string standardExtension() const override { return "SMI"; }
    bool canFetchProxy() const override { return false; }
    bool canEditSubclips() const override { return false; }
    bool isComposite() const override { return true; }
    // Card takes may reference clips of other sources, and use their own
    // timeline and whole-clip entry; a disc list does neither.
    virtual bool checkForExternalClipUmids() const { return false; }
    virtual bool useOwnerTimesInSubclips() const { return false; }
    virtual bool enableWholeClipInMergeMetadata() const { return false; }

    // The referenced clips (importers are made for them); none until all resolve.
    std::vector<std::shared_ptr<LumoMediaObject>> mediaObjects() override;
    // Yes when any referenced clip is.
    bool isSupported() const override;
    bool isSupportedWithoutOverride() const override;
    // Of the first referenced clip that is no list; 0 without one.
    int channelCount() const override;
    std::optional<std::string> physicalXmlPath() const override;
    LumoMetadataPackage fetchClipMetadata() override;

    // --- references -------------------------------------------------------------
    // The package's references when it has them, else the list file's;
    // nothing when neither can be read.
    std::optional<std::vector<LumoOmbraClipListReference>> clipReferences();
    // The clip of the UMID in the list's source; with external UMIDs, else
    // from the library's first available source holding it (or its first).
    std::shared_ptr<LumoMediaObject> referenceUMIDAsClip(std::string const& umid) const;
    std::shared_ptr<LumoMediaObject> clipReferenceAsClip(LumoOmbraClipListReference const& reference) const;
    // All the referenced clips in order, kept once every one resolved;
    // nothing (and nothing kept) while any does not.
    virtual std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> clipReferencesAsClips();
    bool referencedClipsHaveProxies();

    // --- subclips -----------------------------------------------------------------
    // The reference as a subclip record (not editable, enabled) with texts
    // from its timecodes; with owner times its range on the list's own
    // timeline (begin, and begin plus the clip range's length without an
    // end). Nothing when the range begins after it ends.
    static std::shared_ptr<LumoSubclip> referenceAsInOutPoint(LumoOmbraClipListReference const& reference, int index,
                                                              bool useOwnerTimes);
    // With the referenced clip's movie: the texts are the movie's own
    // timecodes at those frames (each set only when the movie gives one)
    // and the duration is told at the owner's rate.
    static std::shared_ptr<LumoSubclip> referenceAsInOutPoint(LumoOmbraClipListReference const& reference, int index,
                                                              QuickTime::QTMovie& movie,
                                                              std::optional<Foundation::Dictionary> const& ownerMetadata,
                                                              bool useOwnerTimes);
    static bool referenceEqualsInOutPoint(LumoOmbraClipListReference const& reference, LumoSubclip const& point,
                                          bool useOwnerTimes);
    // Numbered from 1, leaving out references that give none.
    LumoClipProperties::Points referencesAsSubclips(std::vector<LumoOmbraClipListReference> const& references) const;
    // Once a referenced clip's proxy is cached, the subclips of its
    // references show the timecodes of its media.
    void fixupSubclipTimecodes();
    // A reference's subclip is named after the clip it takes: "Subclip 1
    // (C0001)".
    std::string displayNameForSubclip(LumoSubclip const& subclip) const override;
    // What the clips agree on: the display value of the key when every
    // referenced clip has the same one; none otherwise, and none while the
    // references do not all resolve.
    std::optional<Foundation::Value> valueForClipsKeyPath(std::string const& keyPath) const override;
    // As any clip restored from the catalogue, then the referenced clips
    // resolved and the list's proxy status brought up to date.
    void populateFromOfflineCache(std::int64_t umidID, std::optional<std::string> const& umid) override;
    // One reference's subclip: referenceAsInOutPoint with the list's own
    // times; a card take makes its own.
    virtual std::shared_ptr<LumoSubclip> referenceAsSubclip(LumoOmbraClipListReference const& reference, int index) const
    {
        return referenceAsInOutPoint(reference, index, useOwnerTimesInSubclips());
    }

    // --- movies --------------------------------------------------------------------
    // The proxy of the referenced clip of the UMID (in the list's source):
    // with `cachedOnly` the cached one, else its placeholder; otherwise its
    // proxy movie, or its placeholder while its proxy is being fetched.
    virtual std::shared_ptr<QuickTime::QTMovie> movieForUMID(std::string const& umid, bool cachedOnly);
    std::shared_ptr<QuickTime::QTMovie> movieForUMID(std::string const& umid) override
    {
        return movieForUMID(umid, true);
    }
    // The list's cached proxy while its clips' proxies are unchanged; else
    // one cut from their proxies (null while one has none), with the
    // list's timecode, inactive, kept as the list's proxy.
    std::shared_ptr<QuickTime::QTMovie> proxyMovie() const override;

    // --- what changes with the referenced clips -------------------------------------
    // The stretches of the list's timeline its clips' proxies can already
    // play: {"start", "length"} of each resolved reference that is no
    // forward reference, clipped to its clip's first portion.
    Foundation::Array loadedProxyMoviePortions() const override;
    // The list's own, else its first reference's cached thumbnail, stored
    // again under the list's UMID; null when neither is there.
    QImage proxyThumbnail() override;
    // The list file's references join the package; a list holding only
    // its whole-clip entry gets one subclip per reference.
    void mergeMetadataPackage(LumoMetadataPackage package) override;
    // Once every referenced clip has its proxy, the list's proxy status is
    // 2 and its key frame is shown.
    void updateClipListProxyStatusAndKeyframe();

private:
    LumoOmbraClipListReader const* clipReferencesReader();
    void observeReferencedClips();
    void stopObservingReferencedClips();

    std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> clips_;
    std::optional<LumoOmbraClipListReader> clipReferencesReader_;
    mutable std::optional<Foundation::Array> loadedProxyMoviePortions_;
    // The observations of the referenced clips, one pair a clip.
    std::vector<std::pair<std::weak_ptr<LumoMediaObject>, std::uint64_t>> observations_;
    mutable bool loadedProxyMoviePortionsDirty_ = false;
    mutable bool previewMovieIsDirty_ = false;
    bool observingReferencedClips_ = false;
};

// The kinds of item a source schedules for a clip: reading its metadata,
// filling its information (metadata and thumbnail), making its preview. A
// source asks its worker whether one of a kind is queued or running before
// it schedules another; the items' work comes with their own classes, which
// build on the settings kept here. The settings are made before the item
// runs and read on its worker's thread.
#pragma once

#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"


class LumoMetadataWorkItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoMetadataWorkItem, LumoWorkItem)
public:
    using LumoWorkItem::LumoWorkItem;
    static std::shared_ptr<LumoMetadataWorkItem> workItemWithFile(std::shared_ptr<LumoMediaObject> clip);

    // Reads the metadata of a clip whose metadata is incomplete, under the
    // clip's read lock, and merges it into the clip on the main thread while
    // this thread waits; a clip that had no catalogue id and UMID before has
    // the UMID it now has recorded in the catalogue (with the cache on).
    // Nothing when cancelled, when the source is gone or the clip has no
    // path. Raises "Invalid File" when the medium gives nothing.
    void perform() override;
    bool indeterminate() const override { return true; }
    // "Fetching metadata for '<file name>'".
    std::optional<std::string> workItemDescription() const override;

    // What the medium holds of the clip; none when it gives nothing.
    virtual std::optional<LumoMetadataPackage> fetchMetadataForClip(LumoMediaObject& clip);
};

// The metadata read from the clip's own XML document, as a memory card
// keeps it; no source makes these yet.
class LumoJotcardMetadataWorkItem : public LumoMetadataWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoJotcardMetadataWorkItem, LumoMetadataWorkItem)
public:
    using LumoMetadataWorkItem::LumoMetadataWorkItem;
    static std::shared_ptr<LumoJotcardMetadataWorkItem> workItemWithFile(std::shared_ptr<LumoMediaObject> clip);
    std::optional<LumoMetadataPackage> fetchMetadataForClip(LumoMediaObject& clip) override;
};

class LumoClipInfoWorkItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoClipInfoWorkItem, LumoWorkItem)
public:
    using LumoWorkItem::LumoWorkItem;

    // Whether the item also reads the metadata (and, for the preview, the
    // non-real-time document); yes from creation.
    bool shouldFetchMetadata() const { return shouldFetchMetadata_; }
    void setShouldFetchMetadata(bool fetch) { shouldFetchMetadata_ = fetch; }

private:
    bool shouldFetchMetadata_ = true;
};

class LumoPreviewWorkItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoPreviewWorkItem, LumoWorkItem)
public:
    using LumoWorkItem::LumoWorkItem;

    // Where the proxy movie is written or found; none until set or chosen.
    std::optional<std::string> const& proxyOutputPath() const { return proxyOutputPath_; }
    void setProxyOutputPath(std::optional<std::string> path) { proxyOutputPath_ = std::move(path); }
    // The first frame to convert, and how many (0: to the end).
    std::uint64_t startFrame() const { return startFrame_; }
    void setStartFrame(std::uint64_t frame) { startFrame_ = frame; }
    std::uint64_t frameLimit() const { return frameLimit_; }
    void setFrameLimit(std::uint64_t limit) { frameLimit_ = limit; }
    // The frames converted so far, as the converter last reported them.
    std::uint64_t frameCount() const { return frameCount_; }
    // Whether progress, conversion status and sample references are told.
    bool notify() const { return notify_; }
    void setNotify(bool notify) { notify_ = notify; }
    // Whether the movie is written for the cache and stored there.
    bool moveToCacheOnceCompleted() const { return moveToCacheOnceCompleted_; }
    void setMoveToCacheOnceCompleted(bool move) { moveToCacheOnceCompleted_ = move; }
    // Set by the item when the clip's proxy is not in the disc proxy format
    // and the preview is a reference movie over the full-resolution file.
    bool proxyIsReferenceMovie() const { return proxyIsReferenceMovie_; }
    bool shouldFetchNonRealtime() const { return shouldFetchNonRealtime_; }
    void setShouldFetchNonRealtime(bool fetch) { shouldFetchNonRealtime_ = fetch; }
    // Whether a reference movie opened for the preview becomes the clip's
    // proxy movie.
    bool shouldSetReferenceMovieInClip() const { return shouldSetReferenceMovieInClip_; }
    void setShouldSetReferenceMovieInClip(bool set) { shouldSetReferenceMovieInClip_ = set; }

protected:
    void setFrameCount(std::uint64_t count) { frameCount_ = count; }
    void setProxyIsReferenceMovie(bool reference) { proxyIsReferenceMovie_ = reference; }

private:
    std::optional<std::string> proxyOutputPath_;
    std::uint64_t startFrame_ = 0;
    std::uint64_t frameLimit_ = 0;
    std::uint64_t frameCount_ = 0;
    bool notify_ = true;
    bool moveToCacheOnceCompleted_ = true;
    bool proxyIsReferenceMovie_ = false;
    bool shouldFetchNonRealtime_ = true;
    bool shouldSetReferenceMovieInClip_ = true;
};

// Posted on the worker's thread when an information item has ended its
// work on a clip; the sender is the item.
inline constexpr char kLumoUserInfoConversionWorkerCompleted[] = "kLumoUserInfoConversionWorkerCompleted";

// What a clip just found or selected needs first: its metadata, then a
// preview through the source's preview item, either the whole proxy into
// the cache (a short clip, with automatic proxies on) or only its key frame
// into the scratch folder; then the thumbnail of that movie (or of the
// cached proxy) in the cache and on the clip.
class LumoInitialUserInfoWorkItem : public LumoClipInfoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoInitialUserInfoWorkItem, LumoClipInfoWorkItem)
public:
    using LumoClipInfoWorkItem::LumoClipInfoWorkItem;
    static std::shared_ptr<LumoInitialUserInfoWorkItem> workItemWithFile(std::shared_ptr<LumoMediaObject> clip);

    // Children run at once on this thread; what they raise ends this item.
    // A key-frame movie is removed on every way out, also when cancelled.
    void perform() override;
    bool indeterminate() const override { return true; }
    // "Fetching clip info for '<file name>'".
    std::optional<std::string> workItemDescription() const override;

    virtual std::shared_ptr<LumoMetadataWorkItem> metadataWorkItemWithPath(std::shared_ptr<LumoMediaObject> clip);
    // "<scratch folder>/<name>.mov"; none without a scratch folder.
    static std::optional<std::string> tempProxyLocationUsing(std::string const& name);
    // The movie's poster becomes the clip's thumbnail, stored in the cache
    // when it is at least one pixel each way; nothing when the cache has a
    // thumbnail of the UMID already or the movie gives no poster.
    void extractThumbnail(std::optional<std::string> const& moviePath);
    // Whether this run converted the whole proxy into the cache.
    bool convertedProxyStraightToCache() const { return convertedProxyStraightToCache_; }

    // The whole proxy is converted when automatic proxies are on, the
    // metadata is fetched and the clip lasts at most the threshold; an edit
    // rate of 0 (or none) never passes.
    static bool convertsWholeProxy(std::int64_t duration, double editRate, bool shouldFetchMetadata);

private:
    bool convertedProxyStraightToCache_ = false;
};

class LumoJotcardInitialUserInfoWorkItem : public LumoInitialUserInfoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoJotcardInitialUserInfoWorkItem, LumoInitialUserInfoWorkItem)
public:
    using LumoInitialUserInfoWorkItem::LumoInitialUserInfoWorkItem;
    static std::shared_ptr<LumoJotcardInitialUserInfoWorkItem> workItemWithFile(
        std::shared_ptr<LumoMediaObject> clip);
    std::shared_ptr<LumoMetadataWorkItem> metadataWorkItemWithPath(std::shared_ptr<LumoMediaObject> clip) override;
};

// The kinds of item a source schedules for a clip: reading its metadata,
// filling its information (metadata and thumbnail), making its preview. A
// source asks its worker whether one of a kind is queued or running before
// it schedules another; the items' work comes with their own classes, which
// build on the settings kept here. The settings are made before the item
// runs and read on its worker's thread.
#pragma once

#include "ConverterApplication/tasks/LumoWorkItem.h"

class LumoMetadataWorkItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(LumoMetadataWorkItem, LumoWorkItem)
public:
    using LumoWorkItem::LumoWorkItem;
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

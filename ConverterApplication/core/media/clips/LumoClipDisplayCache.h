// What a clip keeps for display because it is dear to make again: the
// rendered images of its cell, its essence marks in their raw, display,
// coalesced and search forms, the last mark a search found and a clip list's
// segments. The cache computes nothing; the clip, the movie controller and
// the cell fill and read it. It is read on the main thread while workers
// replace its content, so every accessor takes the cache's lock, and getters
// answer copies (images are shared, arrays are shared pointers to constant
// arrays) that outlive a concurrent replacement.
#pragma once

#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "Foundation/Value.h"

#include <QImage>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// A cell rendered at its two sizes: full detail (180 points) and compact
// (100), each at the screen's pixel ratio.
struct LumoCellImages {
    QImage full;
    QImage compact;
    bool isNull() const { return full.isNull() && compact.isNull(); }
    std::size_t bytes() const
    {
        return static_cast<std::size_t>(full.sizeInBytes()) + static_cast<std::size_t>(compact.sizeInBytes());
    }
};

class LumoClipDisplayCache {
public:
    using RawMarks = std::shared_ptr<PaldEssenceMarks const>;
    using Marks = std::shared_ptr<std::vector<std::shared_ptr<LumoEssenceMark>> const>;
    using Segments = std::shared_ptr<Foundation::Array const>;

    LumoCellImages fullThumbnail() const;
    void setFullThumbnail(LumoCellImages const& images);
    LumoCellImages progressThumbnail() const;
    void setProgressThumbnail(LumoCellImages const& images);

    RawMarks rawEssenceMarks() const;
    void setRawEssenceMarks(RawMarks marks);
    Marks displayEssenceMarks() const;
    void setDisplayEssenceMarks(Marks marks);
    Marks coalescedEssenceMarksForDrawing() const;
    void setCoalescedEssenceMarksForDrawing(Marks marks);
    Marks coalescedEssenceMarksForSearch() const;
    void setCoalescedEssenceMarksForSearch(Marks marks);
    std::shared_ptr<LumoEssenceMark> lastEssenceMarkReturnedBySearch() const;
    void setLastEssenceMarkReturnedBySearch(std::shared_ptr<LumoEssenceMark> mark);
    Segments clipListSegments() const;
    void setClipListSegments(Segments segments);

    bool lastDrawnHighlighted() const { return lastDrawnHighlighted_; }
    void setLastDrawnHighlighted(bool highlighted) { lastDrawnHighlighted_ = highlighted; }

    // Percent. 0 starts again (the next redraw past 1.0); a value beyond the
    // threshold drops the progress image and moves the threshold to the whole
    // part of value + 1, so the cell redraws once per whole percent.
    void setConversionProgress(float percent);
    float nextConversionProgressDraw() const;

    void invalidateCachedImages();
    // The mark arrays and the last mark found; the segments and images stay.
    void invalidateEssenceMarks();

private:
    template <class T>
    T get(T const& field) const
    {
        std::lock_guard lock(mutex_);
        return field;
    }
    template <class T>
    void set(T& field, T value)
    {
        std::lock_guard lock(mutex_);
        if (field != value)
            field = std::move(value);
    }

    mutable std::recursive_mutex mutex_;
    LumoCellImages fullThumbnail_;
    LumoCellImages progressThumbnail_;
    float nextConversionProgressDraw_ = 1.0f;
    std::atomic<bool> lastDrawnHighlighted_{false};
    RawMarks rawEssenceMarks_;
    Marks displayEssenceMarks_;
    Marks coalescedEssenceMarksForDrawing_;
    Marks coalescedEssenceMarksForSearch_;
    std::shared_ptr<LumoEssenceMark> lastEssenceMarkReturnedBySearch_;
    Segments clipListSegments_;
};

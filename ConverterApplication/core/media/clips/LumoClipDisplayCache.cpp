/*
 * Hands out copies of a clip's kept images, marks and segments and replaces them, under one lock.
 * The getters and the setters for marks and segments go through the header's get and set
 * templates, which lock and skip an equal value. The image setters lock for themselves because
 * they compare by pixel sharing. Progress has its own rule: a value past the threshold drops the
 * progress image, so the next reader finds none and must draw it again.
 */
#include "ConverterApplication/core/media/clips/LumoClipDisplayCache.h"

#include <cmath>

LumoCellImages LumoClipDisplayCache::fullThumbnail() const { return get(fullThumbnail_); }
LumoCellImages LumoClipDisplayCache::progressThumbnail() const { return get(progressThumbnail_); }
LumoClipDisplayCache::RawMarks LumoClipDisplayCache::rawEssenceMarks() const { return get(rawEssenceMarks_); }
LumoClipDisplayCache::Marks LumoClipDisplayCache::displayEssenceMarks() const { return get(displayEssenceMarks_); }
LumoClipDisplayCache::Marks LumoClipDisplayCache::coalescedEssenceMarksForDrawing() const
{
    return get(coalescedEssenceMarksForDrawing_);
}
LumoClipDisplayCache::Marks LumoClipDisplayCache::coalescedEssenceMarksForSearch() const
{
    return get(coalescedEssenceMarksForSearch_);
}
std::shared_ptr<LumoEssenceMark> LumoClipDisplayCache::lastEssenceMarkReturnedBySearch() const
{
    return get(lastEssenceMarkReturnedBySearch_);
}
LumoClipDisplayCache::Segments LumoClipDisplayCache::clipListSegments() const { return get(clipListSegments_); }

// Images are "the same" when they share the held ones' pixels.
namespace {
bool sameCellImages(LumoCellImages const& a, LumoCellImages const& b)
{
    // Both sizes must match. A cache key is cheap to compare but tells only shared pixels: an
    // image rendered again with the same content counts as new.
    return a.full.cacheKey() == b.full.cacheKey() && a.compact.cacheKey() == b.compact.cacheKey();
}
} // namespace

void LumoClipDisplayCache::setFullThumbnail(LumoCellImages const& images)
{
    std::lock_guard lock(mutex_);
    if (!sameCellImages(images, fullThumbnail_))
        fullThumbnail_ = images;
}
void LumoClipDisplayCache::setProgressThumbnail(LumoCellImages const& images)
{
    std::lock_guard lock(mutex_);
    if (!sameCellImages(images, progressThumbnail_))
        progressThumbnail_ = images;
}
void LumoClipDisplayCache::setRawEssenceMarks(RawMarks marks) { set(rawEssenceMarks_, std::move(marks)); }
void LumoClipDisplayCache::setDisplayEssenceMarks(Marks marks) { set(displayEssenceMarks_, std::move(marks)); }
void LumoClipDisplayCache::setCoalescedEssenceMarksForDrawing(Marks marks)
{
    set(coalescedEssenceMarksForDrawing_, std::move(marks));
}
void LumoClipDisplayCache::setCoalescedEssenceMarksForSearch(Marks marks)
{
    set(coalescedEssenceMarksForSearch_, std::move(marks));
}
void LumoClipDisplayCache::setLastEssenceMarkReturnedBySearch(std::shared_ptr<LumoEssenceMark> mark)
{
    set(lastEssenceMarkReturnedBySearch_, std::move(mark));
}
void LumoClipDisplayCache::setClipListSegments(Segments segments) { set(clipListSegments_, std::move(segments)); }

void LumoClipDisplayCache::setConversionProgress(float percent)
{
    std::lock_guard lock(mutex_);
    // The comparison below is strict. From a threshold of 1, 0.4 and 1.0 change nothing; 1.3 drops
    // the image and gives floor(2.3) = 2; a jump to 7.5 gives 8. A 0 resets the threshold but
    // leaves the progress image in place.
    if (percent == 0.0f) {
        nextConversionProgressDraw_ = 1.0f;
    } else if (percent > nextConversionProgressDraw_) {
        nextConversionProgressDraw_ = std::floor(percent + 1.0f);
        progressThumbnail_ = LumoCellImages();
    }
}

float LumoClipDisplayCache::nextConversionProgressDraw() const
{
    return get(nextConversionProgressDraw_);
}

void LumoClipDisplayCache::invalidateCachedImages()
{
    std::lock_guard lock(mutex_);
    // The progress threshold is not touched, so a running conversion goes on from where it was.
    fullThumbnail_ = LumoCellImages();
    progressThumbnail_ = LumoCellImages();
}

void LumoClipDisplayCache::invalidateEssenceMarks()
{
    std::lock_guard lock(mutex_);
    // One lock covers all five fields, so no setter can slip in between the raw marks and the
    // forms kept beside them.
    rawEssenceMarks_.reset();
    displayEssenceMarks_.reset();
    coalescedEssenceMarksForDrawing_.reset();
    coalescedEssenceMarksForSearch_.reset();
    lastEssenceMarkReturnedBySearch_.reset();
}

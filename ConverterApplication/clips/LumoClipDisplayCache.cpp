/*
 * Holds what has been worked out for drawing and searching one clip, so that it need not be made
 * again: thumbnails, essence marks in several forms, the last mark a search returned, and clip
 * list segments. Images and marks are dropped as two separate groups, and neither group includes
 * the segments. Conversion progress is tied to the images: crossing the next whole percent drops
 * the progress thumbnail, so the next reader finds it null.
 */
#include "ConverterApplication/clips/LumoClipDisplayCache.h"

#include <cmath>

QImage LumoClipDisplayCache::fullThumbnail() const { return get(fullThumbnail_); }
QImage LumoClipDisplayCache::progressThumbnail() const { return get(progressThumbnail_); }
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

// An image is "the same" when it shares the held one's pixels.
void LumoClipDisplayCache::setFullThumbnail(QImage const& image)
{
    std::lock_guard lock(mutex_);
    // A deep copy has a key of its own and replaces the held image even when its pixels are equal.
    if (image.cacheKey() != fullThumbnail_.cacheKey())
        fullThumbnail_ = image;
}
void LumoClipDisplayCache::setProgressThumbnail(QImage const& image)
{
    std::lock_guard lock(mutex_);
    if (image.cacheKey() != progressThumbnail_.cacheKey())
        progressThumbnail_ = image;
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

// Drops the progress thumbnail about once per percent rather than on every report. After 0 the
// threshold is 1; 1.4 passes it, drops the image and sets 2; 1.9 and 2.0 change nothing; 2.1 drops
// it again and sets 3. A report of 0 only rearms the threshold and leaves the image.
void LumoClipDisplayCache::setConversionProgress(float percent)
{
    std::lock_guard lock(mutex_);
    if (percent == 0.0f) {
        nextConversionProgressDraw_ = 1.0f;
    } else if (percent > nextConversionProgressDraw_) {
        nextConversionProgressDraw_ = std::floor(percent + 1.0f);
        progressThumbnail_ = QImage();
    }
}

float LumoClipDisplayCache::nextConversionProgressDraw() const
{
    return get(nextConversionProgressDraw_);
}

// The progress threshold stays as it is, so a redraw for another reason does not disturb the count
// of percents.
void LumoClipDisplayCache::invalidateCachedImages()
{
    std::lock_guard lock(mutex_);
    fullThumbnail_ = QImage();
    progressThumbnail_ = QImage();
}

void LumoClipDisplayCache::invalidateEssenceMarks()
{
    std::lock_guard lock(mutex_);
    rawEssenceMarks_.reset();
    displayEssenceMarks_.reset();
    coalescedEssenceMarksForDrawing_.reset();
    coalescedEssenceMarksForSearch_.reset();
    // The search's last mark goes with the lists, so it does not outlast the marks it was cached
    // beside.
    lastEssenceMarkReturnedBySearch_.reset();
}

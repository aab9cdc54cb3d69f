/*
 * Pins down how the clip display cache drops, keeps and shares what it holds, first on one thread
 * and then on four. Two helpers make mark lists and image pairs whose sizes tell one value from
 * another. The first test walks one cache through a series of progress values, the second fills
 * the cache and invalidates it in two steps, and the third mixes setters, getters and
 * invalidations across threads. The marks are handed out as shared pointers, so a reader keeps its
 * list whatever the cache does next.
 */
#include "ConverterApplication/core/media/clips/LumoClipDisplayCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Each call makes a new list, so two results never compare equal as pointers even when their sizes
// match.
LumoClipDisplayCache::Marks marks(int count)
{
    auto list = std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>>>();
    for (int i = 0; i < count; ++i)
        list->push_back(std::make_shared<LumoEssenceMark>());
    return list;
}

// The width identifies the image in later checks; a null QImage has width 0.
LumoCellImages image(int width)
{
    QImage picture(width, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    return {picture, picture.copy()};
}

} // namespace

TEST(ClipDisplayCache, ProgressRedrawsOncePerWholePercent)
{
    LumoClipDisplayCache cache;
    struct Step {
        float percent;
        bool redraw; // the progress image was dropped
        float threshold;
    };
    // The order of the rows matters, because the threshold carries over. 1.0 only reaches the
    // first threshold, 1.5 passes it and moves it to 2, 7.25 jumps straight to 8, and 0.0 starts
    // again at 1 without a redraw.
    Step const steps[] = {{0.2f, false, 1.0f}, {0.7f, false, 1.0f}, {1.0f, false, 1.0f}, {1.5f, true, 2.0f},
                          {1.9f, false, 2.0f}, {2.0f, false, 2.0f}, {7.25f, true, 8.0f}, {0.0f, false, 1.0f},
                          {0.5f, false, 1.0f}};
    for (Step const& step : steps) {
        // The image is put back before each step, so a null afterwards can come from this step
        // alone.
        cache.setProgressThumbnail(image(8));
        cache.setConversionProgress(step.percent);
        EXPECT_EQ(cache.progressThumbnail().isNull(), step.redraw) << step.percent;
        EXPECT_EQ(cache.nextConversionProgressDraw(), step.threshold) << step.percent;
    }
}

TEST(ClipDisplayCache, ValuesSurviveReplacementAndInvalidationKeepsWhatItShould)
{
    LumoClipDisplayCache cache;
    LumoClipDisplayCache::Marks const first = marks(2);
    cache.setDisplayEssenceMarks(first);
    cache.setDisplayEssenceMarks(first); // the same array: kept as it is
    EXPECT_EQ(cache.displayEssenceMarks(), first);
    // One count is the test's own pointer and the other the cache's; setting the same list twice
    // must not add a third.
    EXPECT_EQ(first.use_count(), 2);
    LumoClipDisplayCache::Marks const held = cache.displayEssenceMarks();
    cache.setDisplayEssenceMarks(marks(1));
    EXPECT_EQ(held->size(), 2u); // a getter's answer outlives the replacement

    auto const segments = std::make_shared<Foundation::Array const>(Foundation::Array{Foundation::Value(1)});
    auto const raw = std::make_shared<PaldEssenceMarks const>();
    cache.setRawEssenceMarks(raw);
    cache.setCoalescedEssenceMarksForDrawing(marks(1));
    cache.setCoalescedEssenceMarksForSearch(marks(1));
    cache.setLastEssenceMarkReturnedBySearch(std::make_shared<LumoEssenceMark>());
    cache.setClipListSegments(segments);
    cache.setFullThumbnail(image(16));
    cache.setProgressThumbnail(image(16));
    // Set to true so that a reset to false would show after the invalidations below.
    cache.setLastDrawnHighlighted(true);

    // Drops what derives from the marks, the last search result included, but leaves the segments
    // and both images.
    cache.invalidateEssenceMarks();
    EXPECT_EQ(cache.rawEssenceMarks(), nullptr);
    EXPECT_EQ(cache.displayEssenceMarks(), nullptr);
    EXPECT_EQ(cache.coalescedEssenceMarksForDrawing(), nullptr);
    EXPECT_EQ(cache.coalescedEssenceMarksForSearch(), nullptr);
    EXPECT_EQ(cache.lastEssenceMarkReturnedBySearch(), nullptr);
    EXPECT_EQ(cache.clipListSegments(), segments);
    EXPECT_EQ(cache.fullThumbnail().full.width(), 16);
    EXPECT_EQ(cache.progressThumbnail().full.width(), 16);

    cache.invalidateCachedImages();
    EXPECT_TRUE(cache.fullThumbnail().isNull());
    EXPECT_TRUE(cache.progressThumbnail().isNull());
    EXPECT_EQ(cache.clipListSegments(), segments);
    EXPECT_TRUE(cache.lastDrawnHighlighted());
}

// Under the sanitizers: four threads replacing and reading every field.
TEST(ClipDisplayCache, FourThreadsSetAndReadEveryField)
{
    LumoClipDisplayCache cache;
    std::atomic<long> seen{0};
    auto const work = [&](int seed) {
        for (int i = 0; i < 300; ++i) {
            // Runs through 1 to 4 and is offset by the seed, so the threads store different sizes.
            int const n = (seed + i) % 4 + 1;
            cache.setFullThumbnail(image(n));
            cache.setProgressThumbnail(image(n));
            cache.setRawEssenceMarks(std::make_shared<PaldEssenceMarks const>());
            cache.setDisplayEssenceMarks(marks(n));
            cache.setCoalescedEssenceMarksForDrawing(marks(n));
            cache.setCoalescedEssenceMarksForSearch(marks(n));
            cache.setLastEssenceMarkReturnedBySearch(std::make_shared<LumoEssenceMark>());
            cache.setClipListSegments(std::make_shared<Foundation::Array const>(Foundation::Array(n)));
            cache.setConversionProgress(float(i % 50));
            cache.setLastDrawnHighlighted(i % 2 == 0);
            // The pointer is taken once and then used, since another thread may replace or clear
            // the list between two getter calls.
            if (LumoClipDisplayCache::Marks const m = cache.displayEssenceMarks())
                seen += static_cast<long>(m->size());
            if (auto const s = cache.clipListSegments())
                seen += static_cast<long>(s->size());
            seen += cache.fullThumbnail().full.width() + cache.progressThumbnail().full.width();
            seen += cache.coalescedEssenceMarksForDrawing() != nullptr;
            seen += cache.coalescedEssenceMarksForSearch() != nullptr;
            seen += cache.lastEssenceMarkReturnedBySearch() != nullptr;
            seen += cache.rawEssenceMarks() != nullptr;
            seen += cache.lastDrawnHighlighted();
            if (i % 7 == 0)
                cache.invalidateEssenceMarks();
            if (i % 11 == 0)
                cache.invalidateCachedImages();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work, t);
    // The threads refer to the cache and the counter on this stack frame, so they must end before
    // either goes away.
    for (std::thread& thread : threads)
        thread.join();
    // The exact total depends on how the threads interleave.
    EXPECT_GT(seen.load(), 0);
}

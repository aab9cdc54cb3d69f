// The read plans of the read access optimizer over files whose annuli are
// easy to follow: video annuli of 20 blocks, real-time metadata of 5, audio
// of 10. One row per case: the playback mode, the blocks asked for, the
// blocks already cached, the reads planned and the renderable blocks.
#include "ZentSDK/Reader/RealtimeFileReader/ReadAccessOptimizer.h"

#include "ZentSDK/Reader/RealtimeFileReader/RTMetaOffsetCalculator.h"
#include "ZentSDK/Reader/RealtimeFileReader/SDVideoOffsetCalculator.h"

#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;

namespace {

// Start and size joined by a plus, so blocks 10 to 14 print as "10+5". Every expected string in
// these tests is written this way.
std::string extentText(BlockExtent const& e)
{
    return std::to_string(e.start) + "+" + std::to_string(e.size);
}

// Prints the reads in the order the plan holds them, without sorting, so a comparison with an
// expected string checks the order too. The letter tells the file, and an audio read also carries
// its channel: "a1:0+10" is ten blocks from block 0 of channel 1.
std::string extentText(std::vector<BlockExtentWithChannel> const& list)
{
    std::string all;
    for (BlockExtentWithChannel const& e : list) {
        if (!all.empty())
            all += " ";
        switch (e.dataType) {
        case RtDataType::Rtmeta:
            all += "r" + extentText(e.blockExtent);
            break;
        case RtDataType::Audio:
            all += "a" + std::to_string(e.channel) + ":" + extentText(e.blockExtent);
            break;
        case RtDataType::Video:
            all += "v" + extentText(e.blockExtent);
            break;
        }
    }
    return all;
}

// Plain extents have no data type, so they print without a letter. An empty list gives an empty
// string.
std::string extentText(std::vector<BlockExtent> const& list)
{
    std::string all;
    for (BlockExtent const& e : list)
        all += (all.empty() ? "" : " ") + extentText(e);
    return all;
}

// The blocks are all zero octets: the tests compare block numbers only, so what counts is which
// numbers were added.
std::shared_ptr<SeparateFileCache> cacheWith(std::vector<unsigned> const& blocks)
{
    auto cache = SeparateFileCache::create(10);
    std::vector<unsigned char> const block(65536);
    for (unsigned b : blocks)
        cache->addBlock(b, block.data());
    return cache;
}

// Sixty edit units in every file: a video edit unit is one block, a
// real-time metadata record a quarter, an audio edit unit a half.
struct OptimizerClip {
    // Twenty edit units of 65536 bytes fill 20 blocks, so the video annuli start at blocks 0, 20
    // and 40.
    std::shared_ptr<AnnuliData> video =
        AnnuliData::createVideoAnnuliData(60, 0, 20, SDVideoOffsetCalculator::create(60, 0, 65536));
    // 20 records of 16384 bytes are 327680 bytes, or 5 blocks: annuli at 0, 5 and 10.
    std::shared_ptr<AnnuliData> rtmeta =
        AnnuliData::createRTMetaAudioAnnuliData(60, 0, 20, RTMetaOffsetCalculator::create(16384, 0), false, 0, 0);
    // 20 edit units of 32768 bytes are 10 blocks: annuli at 0, 10 and 20.
    std::shared_ptr<AnnuliData> audio =
        AnnuliData::createRTMetaAudioAnnuliData(60, 0, 20, RTMetaOffsetCalculator::create(32768, 0), false, 0, 0);
};

} // namespace

// Each row runs the whole plan. The video rows show how far a read is stretched in the playing
// direction: forward, 10+5 ends five blocks before the annulus end at 20 and grows to 10+10, while
// 2+9 has nine blocks left and stays as it is.
TEST(ReadAccessOptimizer, PlansRingByRing)
{
    OptimizerClip const clip;
    // The expected strings below depend on these three starts, so the test stops here if the
    // annuli are laid out otherwise.
    ASSERT_EQ(clip.video->getAnnulus(1).start, 20u);
    ASSERT_EQ(clip.rtmeta->getAnnulus(1).start, 5u);
    ASSERT_EQ(clip.audio->getAnnulus(1).start, 10u);
    struct Case {
        char const* what;
        // The sign of the second value gives the direction in mode 1: 1.0 forward, -1.0 backward.
        OperationMode mode;
        BlockExtent r, a, v;
        // Audio has no such list, since its cache is empty in every row.
        std::vector<unsigned> cachedR, cachedV;
        // Reads come annulus by annulus, and inside one as real-time metadata, audio by channel,
        // then video. A video request 15+30 is therefore cut into 15+5, 20+20 and 40+5, each
        // placed after the other files' reads of its ring.
        char const* reads;
        // Blocks to be read and cached blocks that adjoin them count together: with block 14
        // cached, the read 2+12 gives 2+13.
        char const* renderable; // rtmeta, audio, video
        unsigned channels = 1;
        // A set bit switches a step off, so 0 runs them all, the minimum size included.
        std::uint32_t disabled = ReadAccessOptimizer::DefaultDisabledSteps;
    } const cases[] = {
        {"forward, 5 blocks before the annulus end", {1, 1.0}, {2, 1}, {5, 2}, {10, 5}, {}, {},
         "r0+5 a0:0+10 v10+10", "0+5 0+10 10+10"},
        {"forward, 9 before, a cached block 3 ahead", {1, 1.0}, {0, 1}, {0, 1}, {2, 9}, {}, {14},
         "r0+5 a0:0+10 v2+12", "0+5 0+10 2+13"},
        {"forward, 9 before, a cached block 8 ahead", {1, 1.0}, {0, 1}, {0, 1}, {2, 9}, {}, {19},
         "r0+5 a0:0+10 v2+9", "0+5 0+10 2+9"},
        {"forward, 9 before, nothing cached", {1, 1.0}, {0, 1}, {0, 1}, {2, 9}, {}, {},
         "r0+5 a0:0+10 v2+9", "0+5 0+10 2+9"},
        {"backward, 5 blocks after the annulus start", {1, -1.0}, {5, 1}, {10, 1}, {25, 5}, {}, {},
         "r5+5 a0:10+10 v20+10", "5+5 10+10 20+10"},
        {"backward, 9 after, a cached block 6 before", {1, -1.0}, {5, 1}, {10, 1}, {29, 5}, {}, {23},
         "r5+5 a0:10+10 v24+10", "5+5 10+10 23+11"},
        {"backward, 9 after, nothing cached", {1, -1.0}, {5, 1}, {10, 1}, {29, 5}, {}, {},
         "r5+5 a0:10+10 v29+5", "5+5 10+10 29+5"},
        {"random: no video expansion", {2, 0.0}, {2, 1}, {5, 2}, {10, 5}, {}, {},
         "r0+5 a0:0+10 v10+5", "0+5 0+10 10+5"},
        {"metadata only: no video expansion", {4, 0.0}, {2, 1}, {5, 2}, {10, 5}, {}, {},
         "r0+5 a0:0+10 v10+5", "0+5 0+10 10+5"},
        {"before any verdict: no video expansion", {0, 0.0}, {2, 1}, {5, 2}, {10, 5}, {}, {},
         "r0+5 a0:0+10 v10+5", "0+5 0+10 10+5"},
        {"a video read at an annulus start pulls in its ring", {2, 0.0}, {4, 1}, {9, 1}, {20, 3}, {}, {},
         "r0+5 a0:0+10 r5+5 a0:10+10 v20+3", "0+10 0+20 20+3"},
        {"a video read inside an annulus does not", {2, 0.0}, {4, 1}, {9, 1}, {21, 3}, {}, {},
         "r0+5 a0:0+10 v21+3", "0+5 0+10 21+3"},
        {"two audio channels", {1, 1.0}, {2, 1}, {5, 2}, {10, 5}, {}, {},
         "r0+5 a0:0+10 a1:0+10 v10+10", "0+5 0+10 10+10", 2},
        {"a read across two annulus boundaries", {2, 0.0}, {3, 1}, {7, 1}, {15, 30}, {}, {},
         "r0+5 a0:0+10 v15+5 r5+5 a0:10+10 v20+20 r10+5 a0:20+10 v40+5", "0+15 0+30 15+30"},
        {"a video request wholly cached", {2, 0.0}, {0, 1}, {0, 1}, {10, 5}, {}, {9, 10, 11, 12, 13, 14, 15, 16},
         "r0+5 a0:0+10", "0+5 0+10 9+8"},
        {"cached real-time metadata is not read again", {2, 0.0}, {0, 1}, {0, 1}, {0, 1}, {2}, {},
         "r0+2 r3+2 a0:0+10 v0+1", "0+5 0+10 0+1"},
        {"minimum size, switched on: forward", {1, 1.0}, {0, 1}, {0, 1}, {2, 3}, {}, {},
         "r0+5 a0:0+10 v2+8", "0+5 0+10 2+8", 1, 0},
        {"minimum size, switched on: backward", {1, -1.0}, {5, 1}, {10, 1}, {30, 3}, {}, {},
         "r5+5 a0:10+10 v25+8", "5+5 10+10 25+8", 1, 0},
        // Video is not widened; the second stage still reads the rings of
        // real-time metadata and audio together.
        {"single-stream stage switched off", {1, 1.0}, {2, 1}, {5, 2}, {10, 5}, {}, {},
         "r0+5 a0:0+10 v10+5", "0+5 0+10 10+5", 1, ReadAccessOptimizer::OptSingleStream},
    };
    for (Case const& c : cases) {
        // A new optimizer and new caches for each row, so no row sees blocks left by another.
        auto const optimizer = ReadAccessOptimizer::create(c.channels, clip.rtmeta, clip.audio, clip.video,
                                                           cacheWith(c.cachedR), cacheWith({}),
                                                           cacheWith(c.cachedV), c.disabled);
        optimizer->setOperationMode(c.mode);
        auto const list = optimizer->getOptimizedAccessList(c.r, c.a, c.v);
        EXPECT_EQ(extentText(*list), c.reads) << c.what;
        // Asked for after the plan is made, as the expected extents include the blocks that plan
        // reads.
        EXPECT_EQ(extentText(optimizer->getRtmetaRenderableBlockExtent()) + " " +
                      extentText(optimizer->getAudioRenderableBlockExtent()) + " " +
                      extentText(optimizer->getVideoRenderableBlockExtent()),
                  c.renderable)
            << c.what;
    }
}

// Calls the steps one at a time, so that a wrong plan can be traced to the step that caused it.
TEST(ReadAccessOptimizer, SingleSteps)
{
    OptimizerClip const clip;
    auto const cache = cacheWith({3, 7});
    auto const optimizer =
        ReadAccessOptimizer::create(1, clip.rtmeta, clip.audio, clip.video, cache, cache, cache, 0);
    auto const list = [](std::vector<BlockExtent> blocks) {
        return std::make_shared<std::vector<BlockExtent> const>(std::move(blocks));
    };
    // Overlapping reads merge, touching ones stay apart, empty ones go.
    EXPECT_EQ(extentText(*optimizer->optRemoveDuplication(list({{0, 5}, {3, 4}}))), "0+7");
    EXPECT_EQ(extentText(*optimizer->optRemoveDuplication(list({{5, 2}, {0, 5}}))), "0+5 5+2");
    // 1+1 lies inside 0+3 and disappears in it; the result is ordered by start.
    EXPECT_EQ(extentText(*optimizer->optRemoveDuplication(list({{10, 2}, {0, 3}, {2, 0}, {1, 1}}))), "0+3 10+2");
    // Blocks 3 and 7 are cached: they split 0+10 into three reads, and 3+1 vanishes altogether.
    EXPECT_EQ(extentText(*optimizer->optRemoveCacheHit(list({{0, 10}, {3, 1}}), *cache)), "0+3 4+3 8+2");
    // 3+1 and 4+3 fall in the same annulus, which is listed once; 19+2 crosses block 20 and so
    // brings in the second.
    EXPECT_EQ(extentText(*optimizer->optAnnulusExpansion(list({{3, 1}, {4, 3}, {19, 2}}), *clip.video)), "0+20 20+20");
    EXPECT_EQ(extentText(*optimizer->divideByAnnulusBoundary(list({{15, 30}}), *clip.video)), "15+5 20+20 40+5");
    // Video block 20 starts the second annulus and adds that audio ring, 10+10; block 41 lies
    // inside the third and adds nothing.
    EXPECT_EQ(extentText(*optimizer->optVideoDependentExpansion(list({{1, 1}}), *clip.audio, list({{20, 1}, {41, 1}}))),
              "1+1 10+10");
    // Audio block 25 is in the third annulus, whose real-time metadata is 10+5.
    EXPECT_EQ(
        extentText(*optimizer->optRtmetaAudioDependentExpansion(list({}), *clip.rtmeta, list({{25, 1}}), *clip.audio)),
        "10+5");
    // The minimum size stays inside the annulus.
    optimizer->setOperationMode({1, 1.0});
    // Forward, 16+2 would reach block 24 at eight blocks but is cut at 20; 0+9 is already large
    // enough, and the empty extent is dropped.
    EXPECT_EQ(extentText(*optimizer->optMinimumSizeExpansion(list({{16, 2}, {0, 9}, {5, 0}}), *clip.video)),
              "16+4 0+9");
    optimizer->setOperationMode({1, -1.0});
    // Backward, the end stays fixed and the start moves down: 30+3 ends at 33 and becomes 25+8,
    // while 22+2 stops at the annulus start, 20.
    EXPECT_EQ(extentText(*optimizer->optMinimumSizeExpansion(list({{22, 2}, {30, 3}}), *clip.video)), "20+4 25+8");
    // Blocks past the last annulus have none.
    EXPECT_EQ(sdkRefusal([&] { optimizer->divideByAnnulusBoundary(list({{60, 1}}), *clip.video); }),
              "-1: annulus number = 3/3");
}

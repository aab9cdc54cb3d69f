/*
 * Turns the block extents of one run into a sorted list of disc reads. Video is planned first
 * because the other two streams widen by its reads; real-time metadata and audio then widen by
 * each other, and optFlattern merges the three lists. The steps change no member: each takes a
 * list and hands back a list. A plan leaves only the three renderable extents behind, which the
 * next plan overwrites, so they must be used before it. The caches are consulted while planning,
 * so the same request gives other reads once more blocks are cached.
 */
#include "ZentSDK/Reader/RealtimeFileReader/ReadAccessOptimizer.h"

#include <algorithm>

namespace ZENTCORE::NS_ClipReader {

namespace {

using Blocks = std::vector<BlockExtent>;
using BlockList = ReadAccessOptimizer::BlockList;

// Fragments of up to this many blocks are read with their neighbours.
constexpr unsigned int FragmentBlocks = 7;
// Has an effect only when the minimum size step is switched on; DefaultDisabledSteps leaves it
// off.
constexpr unsigned int MinimumReadBlocks = 8;

// The vector becomes const here. No step can alter a list after this, which is why a step that has
// nothing to do may return its input itself instead of a copy.
BlockList listOf(Blocks blocks)
{
    return std::make_shared<Blocks const>(std::move(blocks));
}

BlockExtent const& annulusOf(AnnuliData const& annuli, unsigned int block)
{
    return annuli.getAnnulus(annuli.getAnnulusNumberFromBlock(block));
}

Blocks nonEmpty(BlockList const& list)
{
    Blocks kept;
    for (BlockExtent const& entry : *list)
        if (entry.size != 0)
            kept.push_back(entry);
    return kept;
}

} // namespace

std::shared_ptr<ReadAccessOptimizer> ReadAccessOptimizer::create(
    unsigned int numberOfAudioChannels, std::shared_ptr<AnnuliData> rtmetaAnnuli,
    std::shared_ptr<AnnuliData> audioAnnuli, std::shared_ptr<AnnuliData> videoAnnuli,
    std::shared_ptr<SeparateFileCache> rtmetaCache, std::shared_ptr<SeparateFileCache> audioCache,
    std::shared_ptr<SeparateFileCache> videoCache, std::uint32_t disabledSteps)
{
    // The constructor is private, so std::make_shared cannot be used here. The caches stay shared
    // with the caller: blocks it adds after one plan are seen as hits by the next.
    std::shared_ptr<ReadAccessOptimizer> optimizer(new ReadAccessOptimizer());
    optimizer->disabledSteps_ = disabledSteps;
    optimizer->numberOfAudioChannels_ = numberOfAudioChannels;
    optimizer->rtmetaAnnuli_ = std::move(rtmetaAnnuli);
    optimizer->audioAnnuli_ = std::move(audioAnnuli);
    optimizer->videoAnnuli_ = std::move(videoAnnuli);
    optimizer->rtmetaCache_ = std::move(rtmetaCache);
    optimizer->audioCache_ = std::move(audioCache);
    optimizer->videoCache_ = std::move(videoCache);
    return optimizer;
}

std::shared_ptr<std::vector<BlockExtentWithChannel>>
ReadAccessOptimizer::getOptimizedAccessList(BlockExtent const& rtmetaBlocks, BlockExtent const& audioBlocks,
                                            BlockExtent const& videoBlocks)
{
    // The order matters: real-time metadata and audio look at the video reads to decide which
    // annuli to take along, so the video list must exist before either of them is planned.
    BlockList video = optVideo1(videoBlocks);
    BlockList rtmeta = optRtmeta1(rtmetaBlocks, video);
    BlockList audio = optAudio1(audioBlocks, video);
    video = optVideo2(video);
    // Real-time metadata follows the audio list of the first pass, while audio then follows the
    // already widened real-time metadata list. Swapping the two lines changes which stream sees
    // the wider list.
    rtmeta = optRtmeta2(rtmeta, audio);
    audio = optAudio2(audio, rtmeta);
    // Worked out from the final lists, after all widening. The audio list still holds one entry
    // per extent here and is judged by the cache given at creation, so one result serves all
    // channels.
    rtmetaRenderable_ = renderableBlocks(rtmetaBlocks, rtmeta, *rtmetaCache_);
    audioRenderable_ = renderableBlocks(audioBlocks, audio, *audioCache_);
    videoRenderable_ = renderableBlocks(videoBlocks, video, *videoCache_);
    return optFlattern(rtmeta, audio, video);
}

BlockList ReadAccessOptimizer::optVideo1(BlockExtent const& video) const
{
    if (video.size == 0)
        return listOf({});
    BlockList list = listOf({video});
    if (disabled(OptSingleStream))
        return list;
    list = optRemoveCacheHit(optRemoveDuplication(list), *videoCache_);
    if (list->empty())
        return list;
    // Outside contiguous play the video reads stay at the uncached part of the request: neither
    // expansion runs.
    if (operationMode_.mode == OperationMode::Contiguous) {
        list = optFragmentExpansion(list, *videoCache_, *videoAnnuli_);
        list = optMinimumSizeExpansion(list, *videoAnnuli_);
        // An expansion up to the annulus end can take in cached blocks, so the hits are removed
        // again. With the annulus ending before block 90 and block 87 cached, {80, 5} grows to
        // {80, 10} and is then split into {80, 7} and {88, 2}.
        list = optRemoveCacheHit(optRemoveDuplication(list), *videoCache_);
        if (list->empty())
            return list;
    }
    return divideByAnnulusBoundary(list, *videoAnnuli_);
}

// First pass shared by real-time metadata and audio. The request is first widened by the video
// reads and cleared of cached blocks, and only what is left is rounded up to whole annuli.
BlockList ReadAccessOptimizer::optStream1(BlockExtent const& request, BlockList const& video,
                                          AnnuliData const& annuli, SeparateFileCache const& cache) const
{
    if (request.size == 0)
        return listOf({});
    BlockList list = listOf({request});
    if (disabled(OptSingleStream))
        return list;
    if (!video->empty())
        list = optVideoDependentExpansion(list, annuli, video);
    list = optRemoveCacheHit(optRemoveDuplication(list), cache);
    // This return must come before the annulus expansion: a request held wholly by the cache must
    // not bring in the rest of its annulus.
    if (list->empty())
        return list;
    // The expansion works from block numbers alone and brings back blocks removed above as hits,
    // hence the second removal after it.
    list = optAnnulusExpansion(list, annuli);
    return optRemoveCacheHit(optRemoveDuplication(list), cache);
}

BlockList ReadAccessOptimizer::optRtmeta1(BlockExtent const& rtmeta, BlockList const& video) const
{
    return optStream1(rtmeta, video, *rtmetaAnnuli_, *rtmetaCache_);
}

BlockList ReadAccessOptimizer::optAudio1(BlockExtent const& audio, BlockList const& video) const
{
    return optStream1(audio, video, *audioAnnuli_, *audioCache_);
}

BlockList ReadAccessOptimizer::optStream2(BlockList const& own, std::uint32_t step, AnnuliData const& annuli,
                                          SeparateFileCache const& cache, BlockList const& other,
                                          AnnuliData const& otherAnnuli) const
{
    // A stream with nothing left to read is not widened, even if the other stream reads. Only a
    // stream that is read anyway takes more annuli along.
    if (disabled(step) || own->empty())
        return own;
    BlockList list = optRtmetaAudioDependentExpansion(own, annuli, other, otherAnnuli);
    list = optRemoveCacheHit(optRemoveDuplication(list), cache);
    if (list->empty())
        return list;
    return divideByAnnulusBoundary(list, annuli);
}

BlockList ReadAccessOptimizer::optRtmeta2(BlockList const& rtmeta, BlockList const& audio) const
{
    return optStream2(rtmeta, OptRtmeta2, *rtmetaAnnuli_, *rtmetaCache_, audio, *audioAnnuli_);
}

BlockList ReadAccessOptimizer::optAudio2(BlockList const& audio, BlockList const& rtmeta) const
{
    return optStream2(audio, OptAudio2, *audioAnnuli_, *audioCache_, rtmeta, *rtmetaAnnuli_);
}

BlockList ReadAccessOptimizer::optRemoveDuplication(BlockList const& list) const
{
    if (list->size() < 2)
        return list;
    Blocks sorted = nonEmpty(list);
    // Ascending starts let the loop below compare each entry with the last merged one only. Later
    // steps and renderableBlocks rely on this order too.
    std::sort(sorted.begin(), sorted.end(), [](BlockExtent const& x, BlockExtent const& y) {
        return x.start != y.start ? x.start < y.start : x.size < y.size;
    });
    Blocks merged;
    for (BlockExtent const& entry : sorted) {
        // Touching reads stay apart: only an overlap merges.
        if (!merged.empty() && entry.start < merged.back().sup()) {
            // The larger end wins, so an entry lying inside the one before does not shorten it.
            // {10, 5} and {12, 10} end at 15 and 22 and become {10, 12}.
            merged.back().size = std::max(merged.back().sup(), entry.sup()) - merged.back().start;
            continue;
        }
        merged.push_back(entry);
    }
    return listOf(std::move(merged));
}

BlockList ReadAccessOptimizer::optRemoveCacheHit(BlockList const& list, SeparateFileCache const& cache) const
{
    if (disabled(OptRemoveCacheHit))
        return list;
    Blocks pieces;
    for (BlockExtent const& entry : *list) {
        unsigned int start = entry.start;
        auto const hits = cache.getHitBlockList(entry);
        // The hits must come in ascending order, as start only moves forward. For {10, 6} with
        // block 12 cached the pieces are {10, 2} and {13, 3}; a hit right at start adds no piece.
        for (unsigned int hit : *hits) {
            if (hit > start)
                pieces.push_back({start, hit - start});
            start = hit + 1;
        }
        if (entry.sup() > start)
            pieces.push_back({start, entry.sup() - start});
    }
    return listOf(std::move(pieces));
}

BlockList ReadAccessOptimizer::optAnnulusExpansion(BlockList const& list, AnnuliData const& annuli) const
{
    if (disabled(OptAnnulusExpansion))
        return list;
    Blocks whole;
    unsigned int next = 0;
    for (BlockExtent const& entry : *list) {
        if (entry.size == 0)
            continue;
        unsigned int const first = annuli.getAnnulusNumberFromBlock(entry.start);
        unsigned int const last = annuli.getAnnulusNumberFromBlock(entry.sup() - 1);
        // Starting at next keeps an annulus from being added twice when several entries lie in it.
        // With annulus 0 spanning {0, 20}, {5, 3} adds it and sets next to 1, so {12, 2} adds
        // nothing. This needs entries in ascending order.
        for (unsigned int n = std::max(first, next); n <= last; ++n) {
            BlockExtent const& annulus = annuli.getAnnulus(n);
            if (annulus.size != 0)
                whole.push_back(annulus);
        }
        next = std::max(next, last + 1);
    }
    return listOf(std::move(whole));
}

BlockList ReadAccessOptimizer::optFragmentExpansion(BlockList const& list, SeparateFileCache const& cache,
                                                    AnnuliData const& annuli) const
{
    if (disabled(OptFragmentExpansion))
        return list;
    return expandTowardsAnnulusEdge(list, annuli, [&cache](BlockExtent entry, BlockExtent const& annulus, bool backward) {
        if (!backward) {
            if (entry.sup() >= annulus.sup())
                return entry;
            // Blocks between the end of the read and the end of the annulus. At 7 or fewer they
            // are all taken: {80, 15} in an annulus ending before block 100 leaves 5 and becomes
            // {80, 20}.
            unsigned int const gap = annulus.sup() - entry.sup();
            if (gap <= FragmentBlocks)
                return BlockExtent{entry.start, annulus.sup() - entry.start};
            // The rest of the annulus is too long to take whole, but the stretch up to the first
            // cached block may be short. With the read ending before block 80 and block 86 cached,
            // it grows by blocks 80 to 85.
            unsigned int const hit = cache.findFirstHitBlock({entry.sup(), gap});
            if (hit != SeparateFileCache::NoBlock && hit - entry.sup() <= FragmentBlocks)
                return BlockExtent{entry.start, hit - entry.start};
            return entry;
        }
        if (annulus.start >= entry.start)
            return entry;
        unsigned int const gap = entry.start - annulus.start;
        if (gap <= FragmentBlocks)
            return BlockExtent{annulus.start, entry.sup() - annulus.start};
        // Playing backward, the nearest cached block is the last one before the read. The read
        // then begins just behind it, so the cached block itself stays out.
        unsigned int const hit = cache.findLastHitBlock({annulus.start, gap});
        if (hit != SeparateFileCache::NoBlock && entry.start - hit <= FragmentBlocks)
            return BlockExtent{hit + 1, entry.sup() - (hit + 1)};
        return entry;
    });
}

BlockList ReadAccessOptimizer::optMinimumSizeExpansion(BlockList const& list, AnnuliData const& annuli) const
{
    if (disabled(OptMinimumSizeExpansion))
        return list;
    return expandTowardsAnnulusEdge(list, annuli, [](BlockExtent entry, BlockExtent const& annulus, bool backward) {
        if (entry.size >= MinimumReadBlocks)
            return entry;
        // The annulus end caps the growth, so a short read near it stays below the minimum size.
        if (!backward)
            return BlockExtent{entry.start, std::min(MinimumReadBlocks, annulus.sup() - entry.start)};
        unsigned int const end = entry.sup();
        // The end stays fixed and the start moves down, but not past block 0 or the annulus start.
        // {20, 3} in an annulus from block 18 has its end at 23; 23 - 8 = 15 lies before 18, so
        // the result is {18, 5}.
        unsigned int const start = std::max(end >= MinimumReadBlocks ? end - MinimumReadBlocks : 0u, annulus.start);
        return BlockExtent{start, end - start};
    });
}

BlockList ReadAccessOptimizer::expandTowardsAnnulusEdge(
    BlockList const& list, AnnuliData const& annuli,
    std::function<BlockExtent(BlockExtent, BlockExtent const&, bool)> const& expand) const
{
    // Only a negative speed counts as backward; speed 0 expands forward.
    bool const backward = operationMode_.speed < 0;
    Blocks expanded;
    for (BlockExtent const& entry : *list) {
        if (entry.size == 0)
            continue;
        // Forward the annulus of the last block, backward that of the first.
        BlockExtent const& annulus = annulusOf(annuli, backward ? entry.start : entry.sup() - 1);
        BlockExtent const result = expand(entry, annulus, backward);
        if (result.size != 0)
            expanded.push_back(result);
    }
    return listOf(std::move(expanded));
}

BlockList ReadAccessOptimizer::optVideoDependentExpansion(BlockList const& list, AnnuliData const& annuli,
                                                          BlockList const& video) const
{
    if (disabled(OptVideoDependentExpansion) || video->empty())
        return list;
    Blocks expanded = nonEmpty(list);
    for (BlockExtent const& entry : *video) {
        unsigned int const n = videoAnnuli_->getAnnulusNumberFromBlock(entry.start);
        // Only a video read that begins its annulus takes the other stream along; one that starts
        // further in adds nothing. The annulus number found in the video file is used directly in
        // the other file, so both tables must number the annuli alike.
        if (videoAnnuli_->getAnnulus(n).start == entry.start)
            expanded.push_back(annuli.getAnnulus(n));
    }
    return listOf(std::move(expanded));
}

BlockList ReadAccessOptimizer::optRtmetaAudioDependentExpansion(BlockList const& list, AnnuliData const& annuli,
                                                                BlockList const& other,
                                                                AnnuliData const& otherAnnuli) const
{
    if (disabled(OptRtmetaAudioDependentExpansion) || other->empty())
        return list;
    Blocks expanded = nonEmpty(list);
    // The first block of each read in the other stream gives an annulus number, and the whole
    // annulus of that number in this stream is added. Duplicates and cached blocks are left for
    // optStream2 to remove.
    for (BlockExtent const& entry : *other)
        expanded.push_back(annuli.getAnnulus(otherAnnuli.getAnnulusNumberFromBlock(entry.start)));
    return listOf(std::move(expanded));
}

BlockList ReadAccessOptimizer::divideByAnnulusBoundary(BlockList const& list, AnnuliData const& annuli) const
{
    Blocks divided;
    for (BlockExtent entry : *list) {
        while (entry.size != 0) {
            // The annulus must contain the first block of the entry, or the loop makes no headway.
            // {10, 15} with an annulus ending before block 20 gives {10, 10}, and {20, 5} goes
            // round again.
            BlockExtent const& annulus = annulusOf(annuli, entry.start);
            if (annulus.sup() >= entry.sup()) {
                divided.push_back(entry);
                break;
            }
            divided.push_back({entry.start, annulus.sup() - entry.start});
            entry = {annulus.sup(), entry.sup() - annulus.sup()};
        }
    }
    return listOf(std::move(divided));
}

BlockExtent ReadAccessOptimizer::renderableBlocks(BlockExtent const& requested, BlockList const& list,
                                                  SeparateFileCache const& cache) const
{
    unsigned int low = requested.start;
    unsigned int high = requested.sup();
    // Uses only the front and back entries, so the list must be ascending. The result is an outer
    // span: a block inside it may be neither read nor cached, and whoever takes blocks from it
    // must test each one.
    if (!list->empty()) {
        low = std::min(low, list->front().start);
        high = std::max(high, list->back().sup());
    }
    while (low > 0 && cache.isHit(low - 1))
        --low;
    // Stops below NoBlock, which stands for no block at all and must not be looked up; the mirror
    // loop above stops at 0, so neither bound can wrap.
    while (high < SeparateFileCache::NoBlock && cache.isHit(high))
        ++high;
    return {low, high - low};
}

AnnuliData const& ReadAccessOptimizer::annuliOf(RtDataType type) const
{
    switch (type) {
    case RtDataType::Rtmeta:
        return *rtmetaAnnuli_;
    case RtDataType::Audio:
        return *audioAnnuli_;
    case RtDataType::Video:
        break;
    }
    return *videoAnnuli_;
}

std::shared_ptr<std::vector<BlockExtentWithChannel>>
ReadAccessOptimizer::optFlattern(BlockList const& rtmeta, BlockList const& audio, BlockList const& video) const
{
    std::vector<BlockExtentWithChannel> all;
    for (BlockExtent const& entry : *rtmeta)
        all.push_back({RtDataType::Rtmeta, 0, entry});
    for (BlockExtent const& entry : *audio)
        all.push_back({RtDataType::Audio, 0, entry});
    for (BlockExtent const& entry : *video)
        all.push_back({RtDataType::Video, 0, entry});
    // Ring by ring; within a ring real-time metadata, audio, video.
    std::stable_sort(all.begin(), all.end(), [this](BlockExtentWithChannel const& x, BlockExtentWithChannel const& y) {
        // Block numbers of different files cannot be compared, but annulus numbers can. Each entry
        // is therefore looked up in the table of its own file.
        unsigned int const ax = annuliOf(x.dataType).getAnnulusNumberFromBlock(x.blockExtent.start);
        unsigned int const ay = annuliOf(y.dataType).getAnnulusNumberFromBlock(y.blockExtent.start);
        if (ax != ay)
            return ax < ay;
        if (x.dataType != y.dataType)
            return x.dataType < y.dataType;
        if (x.blockExtent.start != y.blockExtent.start)
            return x.blockExtent.start < y.blockExtent.start;
        return x.channel < y.channel;
    });
    auto flat = std::make_shared<std::vector<BlockExtentWithChannel>>();
    for (BlockExtentWithChannel const& entry : all) {
        if (entry.dataType != RtDataType::Audio) {
            flat->push_back(entry);
            continue;
        }
        // Channels are fanned out only after sorting, so an extent is repeated for all channels
        // before the next extent follows. Two extents and two channels give first/0, first/1,
        // second/0, second/1.
        for (std::uint32_t channel = 0; channel < numberOfAudioChannels_; ++channel)
            flat->push_back({RtDataType::Audio, channel, entry.blockExtent});
    }
    return flat;
}

} // namespace ZENTCORE::NS_ClipReader

// Plans the block reads of one run of edit units so that the disc reads
// whole rings in order: blocks held by a cache are not read again; audio and
// real-time metadata are read in whole annuli, together for every annulus
// any stream touches; in contiguous play a video read takes in a leftover of
// up to 7 blocks up to its annulus end or to cached blocks; no read crosses
// an annulus boundary; the list runs annulus by annulus, and within one
// real-time metadata, then every audio channel, then video.
#pragma once

#include "ZentSDK/Reader/OperationMode.h"
#include "ZentSDK/Reader/RealtimeFileReader/AnnuliData.h"
#include "ZentSDK/Reader/RealtimeFileReader/DiscAccessBuffer.h"
#include "ZentSDK/Reader/RealtimeFileReader/SeparateFileCache.h"

#include <functional>
#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class ReadAccessOptimizer {
public:
    using BlockList = std::shared_ptr<std::vector<BlockExtent> const>;

    // Switches of the steps: a set bit makes its step hand back its input.
    static constexpr std::uint32_t OptRemoveCacheHit = 1u << 4;
    static constexpr std::uint32_t OptAnnulusExpansion = 1u << 5;
    static constexpr std::uint32_t OptFragmentExpansion = 1u << 6;
    static constexpr std::uint32_t OptMinimumSizeExpansion = 1u << 7;
    static constexpr std::uint32_t OptVideoDependentExpansion = 1u << 8;
    static constexpr std::uint32_t OptRtmetaAudioDependentExpansion = 1u << 9;
    static constexpr std::uint32_t OptRtmeta2 = 1u << 17;
    static constexpr std::uint32_t OptAudio2 = 1u << 18;
    static constexpr std::uint32_t OptSingleStream = 1u << 19;
    // The reader's planning: every step but the minimum size expansion.
    static constexpr std::uint32_t DefaultDisabledSteps = OptMinimumSizeExpansion;

    // `audioCache` is channel 0's: every channel is read alike.
    // `disabledSteps` other than the default serve tests of single steps.
    static std::shared_ptr<ReadAccessOptimizer> create(unsigned int numberOfAudioChannels,
                                                       std::shared_ptr<AnnuliData> rtmetaAnnuli,
                                                       std::shared_ptr<AnnuliData> audioAnnuli,
                                                       std::shared_ptr<AnnuliData> videoAnnuli,
                                                       std::shared_ptr<SeparateFileCache> rtmetaCache,
                                                       std::shared_ptr<SeparateFileCache> audioCache,
                                                       std::shared_ptr<SeparateFileCache> videoCache,
                                                       std::uint32_t disabledSteps = DefaultDisabledSteps);

    virtual ~ReadAccessOptimizer() = default;

    virtual void setOperationMode(OperationMode const& mode) { operationMode_ = mode; }
    // The reads for the covering block extents of one run in each file;
    // sets the three renderable block extents.
    virtual std::shared_ptr<std::vector<BlockExtentWithChannel>>
    getOptimizedAccessList(BlockExtent const& rtmetaBlocks, BlockExtent const& audioBlocks,
                           BlockExtent const& videoBlocks);
    // The contiguous blocks of each file available once the list is read:
    // the request widened by the reads and by cached neighbours.
    virtual BlockExtent const& getRtmetaRenderableBlockExtent() const { return rtmetaRenderable_; }
    virtual BlockExtent const& getAudioRenderableBlockExtent() const { return audioRenderable_; }
    virtual BlockExtent const& getVideoRenderableBlockExtent() const { return videoRenderable_; }

    // The steps, open to tests.
    BlockList optVideo1(BlockExtent const& video) const;
    BlockList optRtmeta1(BlockExtent const& rtmeta, BlockList const& video) const;
    BlockList optAudio1(BlockExtent const& audio, BlockList const& video) const;
    BlockList optVideo2(BlockList const& video) const { return video; }
    BlockList optRtmeta2(BlockList const& rtmeta, BlockList const& audio) const;
    BlockList optAudio2(BlockList const& audio, BlockList const& rtmeta) const;
    BlockList optRemoveDuplication(BlockList const& list) const;
    BlockList optRemoveCacheHit(BlockList const& list, SeparateFileCache const& cache) const;
    BlockList optAnnulusExpansion(BlockList const& list, AnnuliData const& annuli) const;
    BlockList optFragmentExpansion(BlockList const& list, SeparateFileCache const& cache,
                                   AnnuliData const& annuli) const;
    BlockList optMinimumSizeExpansion(BlockList const& list, AnnuliData const& annuli) const;
    BlockList optVideoDependentExpansion(BlockList const& list, AnnuliData const& annuli,
                                         BlockList const& video) const;
    BlockList optRtmetaAudioDependentExpansion(BlockList const& list, AnnuliData const& annuli,
                                               BlockList const& other, AnnuliData const& otherAnnuli) const;
    BlockList divideByAnnulusBoundary(BlockList const& list, AnnuliData const& annuli) const;
    BlockExtent renderableBlocks(BlockExtent const& requested, BlockList const& list,
                                 SeparateFileCache const& cache) const;
    std::shared_ptr<std::vector<BlockExtentWithChannel>> optFlattern(BlockList const& rtmeta, BlockList const& audio,
                                                                     BlockList const& video) const;

private:
    ReadAccessOptimizer() = default;
    bool disabled(std::uint32_t step) const { return (disabledSteps_ & step) != 0; }
    BlockList optStream1(BlockExtent const& request, BlockList const& video, AnnuliData const& annuli,
                         SeparateFileCache const& cache) const;
    BlockList optStream2(BlockList const& own, std::uint32_t step, AnnuliData const& annuli,
                         SeparateFileCache const& cache, BlockList const& other, AnnuliData const& otherAnnuli) const;
    AnnuliData const& annuliOf(RtDataType type) const;
    // Every non-empty entry through `expand` (entry, the annulus at its end
    // in the playing direction, backward); entries left empty go.
    BlockList expandTowardsAnnulusEdge(BlockList const& list, AnnuliData const& annuli,
                                       std::function<BlockExtent(BlockExtent, BlockExtent const&, bool)> const& expand) const;

    std::uint32_t disabledSteps_ = DefaultDisabledSteps;
    OperationMode operationMode_{0, 0.0};
    unsigned int numberOfAudioChannels_ = 0;
    std::shared_ptr<AnnuliData> rtmetaAnnuli_;
    std::shared_ptr<AnnuliData> audioAnnuli_;
    std::shared_ptr<AnnuliData> videoAnnuli_;
    std::shared_ptr<SeparateFileCache> rtmetaCache_;
    std::shared_ptr<SeparateFileCache> audioCache_;
    std::shared_ptr<SeparateFileCache> videoCache_;
    BlockExtent rtmetaRenderable_{0, 0};
    BlockExtent audioRenderable_{0, 0};
    BlockExtent videoRenderable_{0, 0};
};

} // namespace ZENTCORE::NS_ClipReader

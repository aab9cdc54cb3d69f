/*
 * Reads runs of edit units from the separate real-time metadata, audio and video files of a clip
 * and hands them out as bundles. getOptimulEditUnits cuts each run into pieces that lie together
 * in the video file, and readExtent takes each piece through checking, planning, reading, handing
 * out and caching, in that order. The data of a bundle are spans into block windows that the
 * bundle itself keeps alive, and windows no bundle holds are used again. The caches are shared
 * with the optimizer, which plans around the blocks that earlier pieces left there. Mapped access
 * and raw range reads go to the disc buffer without planning or caches.
 */
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"

#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/Reader/RealtimeFileReader/HDVideoOffsetCalculator.h"
#include "ZentSDK/Reader/RealtimeFileReader/RTMetaOffsetCalculator.h"
#include "ZentSDK/Reader/RealtimeFileReader/SDVideoOffsetCalculator.h"
#include "ZentSDK/SDKCommon/CopyBytes.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ZENTCORE::NS_ClipReader {

namespace {

// Ages are counted in calls of getOptimulEditUnits, not in runs: each call starts one new
// generation in every cache, however many runs it brings.
constexpr int RtmetaGenerations = 12;
constexpr int AudioGenerations = 10;
constexpr int VideoGenerations = 10;
// Windows kept for reuse beyond those bundles still hold.
constexpr std::size_t SpareWindows = 2;

} // namespace

std::shared_ptr<RealtimeFileReader> RealtimeFileReader::create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                               std::shared_ptr<SeparateFileIO> io)
{
    std::shared_ptr<RealtimeFileReader> reader(new RealtimeFileReader());
    reader->numberOfAudioChannels_ = facts->getNumberOfAudioChannels();
    // Every channel is read with channel 0's layout and planned with its
    // cache: a clip without audio has neither.
    assertionCheck(__FILE__, __LINE__, reader->numberOfAudioChannels_ != 0, SDKError::Internal, "audio channel count = 0");
    reader->rtmetaCalculator_ = RTMetaOffsetCalculator::create(static_cast<long long>(facts->getRtmetaEditUnitSize()),
                                                               static_cast<long long>(facts->getRtMetadataHeaderSize()));
    reader->audioCalculator_ =
        AudioOffsetCalculator::create(facts->getEditRate(), facts->getAudioSampleRate(0), facts->getAudioSampleSize(0),
                                      static_cast<long long>(facts->getAudioHeaderSize(0)));
    // A clip that is neither HD nor SD is refused here, so the video calculator is set in every
    // reader that is handed out.
    if (facts->isHD())
        reader->videoCalculator_ = HDVideoOffsetCalculator::create(facts);
    else if (facts->isSD())
        reader->videoCalculator_ = SDVideoOffsetCalculator::create(facts);
    else
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "unexpected video codec type");

    std::vector<std::wstring> audioPaths;
    for (std::uint32_t channel = 0; channel < reader->numberOfAudioChannels_; ++channel)
        audioPaths.push_back(facts->getAudioFileName(channel));
    reader->discAccessBuffer_ =
        DiscAccessBuffer::create(facts->getRootPath(), facts->getRtmetaFileName(), audioPaths,
                                 facts->getVideoFileName(), std::move(io));

    unsigned int const frames = facts->getNumberOfFrames();
    unsigned int const clipBegin = facts->getGopPrecharge();
    unsigned int const annulusLength = facts->getReferenceAnnulusLength();
    // Every annulus of a clip holds at least a block of its video file: a
    // length beyond that (a duration no file holds) sizes nothing here.
    unsigned long long const annuli = AnnuliData::expectedNumberOfAnnuli(frames, clipBegin, annulusLength);
    // Rounded up, so a last block that is only partly filled counts as well.
    long long const videoBlocks =
        (reader->discAccessBuffer_->getFileSize(RtDataType::Video, 0) + BlockSize - 1) / BlockSize;
    // Must come before the annuli tables are built, because the count follows from clip values
    // that may be far too large for the files. One annulus more than there are video blocks is
    // still accepted.
    assertionCheck(__FILE__, __LINE__, annuli <= static_cast<unsigned long long>(videoBlocks) + 1, SDKError::Internal,
                   "annulus count = " + std::to_string(annuli));
    reader->videoAnnuli_ =
        AnnuliData::createVideoAnnuliData(frames, clipBegin, annulusLength, reader->videoCalculator_);
    bool const sd = facts->isSD();
    long long const videoHeader = static_cast<long long>(facts->getVideoHeaderSize());
    long long const pictureSize = static_cast<long long>(facts->getPictureEditUnitSize());
    // Built from the same frames, clip begin and annulus length as the video table. The optimizer
    // relies on this when it uses an annulus number of one file in another.
    reader->rtmetaAnnuli_ = AnnuliData::createRTMetaAudioAnnuliData(frames, clipBegin, annulusLength,
                                                                    reader->rtmetaCalculator_, sd, videoHeader,
                                                                    pictureSize);
    reader->audioAnnuli_ = AnnuliData::createRTMetaAudioAnnuliData(frames, clipBegin, annulusLength,
                                                                   reader->audioCalculator_, sd, videoHeader,
                                                                   pictureSize);

    reader->rtmetaCache_ = SeparateFileCache::create(RtmetaGenerations);
    // Each channel needs a cache of its own, since the same block number holds other bytes in each
    // channel's file.
    for (std::uint32_t channel = 0; channel < reader->numberOfAudioChannels_; ++channel)
        reader->audioCaches_.push_back(SeparateFileCache::create(AudioGenerations));
    reader->videoCache_ = SeparateFileCache::create(VideoGenerations);
    // The planner gets the cache of channel 0 for all channels. That holds only while every
    // channel is read and cached alike, as readExtent and updateCaches do.
    reader->readAccessOptimizer_ = ReadAccessOptimizer::create(
        reader->numberOfAudioChannels_, reader->rtmetaAnnuli_, reader->audioAnnuli_, reader->videoAnnuli_,
        reader->rtmetaCache_, reader->audioCaches_[0], reader->videoCache_);

    return reader;
}

void RealtimeFileReader::setOperationMode(OperationMode mode)
{
    // Affects plans made from now on: contiguous mode turns on the video expansion, and the sign
    // of the speed sets its direction.
    readAccessOptimizer_->setOperationMode(mode);
}

std::shared_ptr<EditUnitExtentBufferBundles>
RealtimeFileReader::getOptimulEditUnits(std::vector<EditUnitExtent> const& runs)
{
    // Raised once for the whole batch, before the first run, so blocks cached by any of its runs
    // belong to the same generation.
    rtmetaCache_->incrementGeneration();
    for (auto const& cache : audioCaches_)
        cache->incrementGeneration();
    videoCache_->incrementGeneration();
    auto bundles = std::make_shared<EditUnitExtentBufferBundles>();
    for (EditUnitExtent run : runs) {
        // Pictures that lie apart in the video file are read in pieces that
        // lie together: one read over the gap would take, and hold, every
        // byte between them.
        for (;;) {
            // The lower bound of 1 makes every round advance, and the upper bound keeps a piece
            // inside the run. An empty run is handled apart because std::clamp needs its lower
            // bound not to exceed the upper one; it still yields one bundle.
            unsigned int const piece =
                run.size == 0 ? 0 : std::clamp(videoCalculator_->getContiguousEditUnits(run), 1u, run.size);
            bundles->push_back(readExtent({run.start, piece}));
            if (piece >= run.size)
                break;
            // With {100, 10} and 4 units lying together, the first bundle covers {100, 4} and the
            // loop goes on with {104, 6}. A run can thus give several bundles, and callers must
            // match them by editUnitExtent, not by position.
            run = {run.start + piece, run.size - piece};
        }
    }
    return bundles;
}

std::shared_ptr<BlockWindows> RealtimeFileReader::freeWindows()
{
    // A batch of many runs leaves as many windows: keep only a few of those
    // that bundles no longer hold.
    std::size_t spare = 0;
    // A use count of 1 means that only this list holds the window. With two windows in bundles and
    // three free ones, the third free one is dropped. The counter is captured by reference because
    // the algorithm may copy the predicate.
    std::erase_if(windows_, [&spare](std::shared_ptr<BlockWindows> const& windows) {
        return windows.use_count() == 1 && ++spare > SpareWindows;
    });
    for (auto const& windows : windows_)
        if (windows.use_count() == 1)
            return windows;
    // Reached when every window is still held by a bundle. Reusing one of those would overwrite
    // bytes already handed out.
    return windows_.emplace_back(std::make_shared<BlockWindows>(numberOfAudioChannels_));
}

void RealtimeFileReader::checkEditUnits(EditUnitExtent const& editUnits) const
{
    discAccessBuffer_->checkExtent(RtDataType::Rtmeta, 0, rtmetaCalculator_->getExtentFromEditUnitExtent(editUnits));
    ByteExtent const audioBytes = audioCalculator_->getExtentFromEditUnitExtent(editUnits);
    // The byte extent is the same for all channels, but each channel has its own file that may be
    // shorter, so each one is checked.
    for (std::uint32_t channel = 0; channel < numberOfAudioChannels_; ++channel)
        discAccessBuffer_->checkExtent(RtDataType::Audio, channel, audioBytes);
    discAccessBuffer_->checkExtent(RtDataType::Video, 0, videoCalculator_->getExtentFromEditUnitExtent(editUnits));
}

// Copies what the mappings can serve and reads the rest in ascending passes. The vector is used
// up: it comes back empty, with its room kept for the next request. The result is the sum of what
// the disc buffer returned for the passes.
int RealtimeFileReader::readRanges(RtDataType type, std::uint32_t channel, std::vector<FileAccess::FileRange>& ranges)
{
    using FileAccess::FileRange;
    if (readsFromMappings(type)) {
        std::size_t kept = 0;
        for (FileRange const& range : ranges) {
            // A null pointer means that the range is not served from a mapping. Such ranges, and
            // those without bytes, move to the front of the vector and go on to the ordinary
            // reads.
            unsigned char const* const bytes = range.size > 0 ? discAccessBuffer_->mapped(type, channel, {range.offset, range.size}) : nullptr;
            if (bytes != nullptr)
                copyBytes(range.destination, bytes, static_cast<std::size_t>(range.size));
            else
                ranges[kept++] = range;
        }
        ranges.resize(kept);
        // Must follow the copies: a mapping can turn out to be cut while bytes are taken from it,
        // and the request then fails instead of returning them.
        checkMapped();
    }
    std::sort(ranges.begin(), ranges.end(),
              [](FileRange const& a, FileRange const& b) { return a.offset < b.offset; });
    // Ranges that overlap one before them (pictures the picture table puts
    // over one another) go to a later pass, so that each pass ascends.
    int reads = 0;
    std::vector<FileRange> later;
    while (!ranges.empty()) {
        std::size_t kept = 0;
        // The lowest possible value, so the first range of each pass is always accepted. Each pass
        // therefore shrinks the vector and the outer loop ends.
        long long end = std::numeric_limits<long long>::min();
        later.clear();
        for (FileRange const& range : ranges) {
            // Ranges that only touch stay in one pass. With 0 to 10, 5 to 15 and 12 to 16, the
            // first pass takes the first and third, and the second pass takes 5 to 15.
            if (range.offset >= end) {
                ranges[kept++] = range;
                end = range.offset + range.size;
            } else {
                later.push_back(range);
            }
        }
        ranges.resize(kept);
        reads += discAccessBuffer_->readRanges(type, channel, ranges);
        // Copied, not swapped: the caller's vector keeps its room for the
        // next request's ranges (swapped, every request grew it afresh).
        ranges.assign(later.begin(), later.end());
    }
    return reads;
}

// The result can be null, and the caller then has to read the bytes another way. Bytes taken from
// the pointer count only once checkMapped has passed.
unsigned char const* RealtimeFileReader::mapped(RtDataType type, std::uint32_t channel, ByteExtent const& bytes)
{
    return discAccessBuffer_->mapped(type, channel, bytes);
}

void RealtimeFileReader::releaseMapped()
{
    discAccessBuffer_->releaseMapped();
}

void RealtimeFileReader::checkMapped()
{
    assertionCheck(__FILE__, __LINE__, !discAccessBuffer_->dropCutWindows(), SDKError::FileRead, "read data error");
}

void RealtimeFileReader::send(RtDataType type, std::uint32_t channel, ByteExtent const& bytes, SendOutput& output)
{
    discAccessBuffer_->send(type, channel, bytes, output);
}

std::shared_ptr<EditUnitExtentBufferBundle> RealtimeFileReader::readExtent(EditUnitExtent const& run)
{
    // Cleared at the start as well as at the end: an exception in an earlier run skips the
    // clearing below and would leave that run's reads behind.
    discAccessBuffer_->clearData();
    // Nothing past a file's end is handed out: a truncated file, or a header
    // or picture pointer beyond it, fails the run before anything is read.
    checkEditUnits(run);

    BlockExtent const rtmetaBlocks = rtmetaCalculator_->getBlockExtentFromEditUnitExtent(run);
    BlockExtent const audioBlocks = audioCalculator_->getBlockExtentFromEditUnitExtent(run);
    BlockExtent const videoBlocks = videoCalculator_->getBlockExtentFromEditUnitExtent(run);
    // Besides returning the list, this sets the renderable extents that updateCaches uses further
    // down, so no other plan may be made in between.
    auto const list = readAccessOptimizer_->getOptimizedAccessList(rtmetaBlocks, audioBlocks, videoBlocks);
    // The run's blocks of each file in one piece, with the reads beside them,
    // so that its bytes are handed out where they were read.
    std::shared_ptr<BlockWindows> const windows = freeWindows();
    windows->clear();
    windows->cover(RtDataType::Rtmeta, 0, rtmetaBlocks);
    for (std::uint32_t channel = 0; channel < numberOfAudioChannels_; ++channel)
        windows->cover(RtDataType::Audio, channel, audioBlocks);
    windows->cover(RtDataType::Video, 0, videoBlocks);
    // The windows must cover the requested blocks before the read, which places its data in them.
    discAccessBuffer_->executeRead(list, *windows);

    auto bundle = std::make_shared<EditUnitExtentBufferBundle>();
    bundle->editUnitExtent = run;
    bundle->rtmetaData = getData(run, *rtmetaCalculator_, RtDataType::Rtmeta, 0, *rtmetaCache_, *windows);
    bundle->audioData.resize(numberOfAudioChannels_);
    for (std::uint32_t channel = 0; channel < numberOfAudioChannels_; ++channel)
        bundle->audioData[channel] =
            getData(run, *audioCalculator_, RtDataType::Audio, channel, *audioCaches_[channel], *windows);
    bundle->videoData = getData(run, *videoCalculator_, RtDataType::Video, 0, *videoCache_, *windows);
    // Follows getData, which tells cached blocks from freshly read ones by asking the cache;
    // filled earlier, the cache would report the new blocks as hits and they would be copied
    // needlessly. It precedes clearData because it asks the buffer which blocks this run read.
    updateCaches(run, *windows);
    discAccessBuffer_->clearData();
    // The spans above point into these windows. This reference keeps them alive and stops
    // freeWindows from giving them to the next run; a span must not outlive its bundle.
    bundle->blocks = windows;
    return bundle;
}

// Completes the run's bytes in the window with those from cached blocks and returns a span over
// them. Nothing is copied for blocks that were just read.
std::span<unsigned char const> RealtimeFileReader::getData(EditUnitExtent const& run,
                                                           OffsetCalculator const& calculator, RtDataType type,
                                                           std::uint32_t channel, SeparateFileCache& cache,
                                                           BlockWindows const& windows) const
{
    BlockExtent const blocks = calculator.getBlockExtentFromEditUnitExtent(run);
    ByteExtent const bytes = calculator.getExtentFromEditUnitExtent(run);
    if (blocks.size == 0)
        return {};
    // One pointer serves all blocks of the run, so they must lie in one unbroken piece of the
    // window; a null result fails the run.
    unsigned char* const window = windows.at(type, channel, blocks);
    assertionCheck(__FILE__, __LINE__, window != nullptr, SDKError::Internal, "run outside its window");
    // The blocks read are in place; of a cached block only the bytes the run
    // takes are copied in.
    for (unsigned int i = 0; i < blocks.size; ++i) {
        unsigned int const block = blocks.start + i;
        // Only the first and last block can be partial. For bytes from 100 into block 7 up to 50
        // into block 9, the parts are 100 to the end of block 7, all of block 8 and the first 50
        // bytes of block 9.
        long long const from = i == 0 ? bytes.start % BlockSize : 0;
        long long to = BlockSize;
        // An end exactly on a block border leaves a remainder of 0, which means the last block is
        // used in full, not that it is empty.
        if (i + 1 == blocks.size && bytes.sup() % BlockSize != 0)
            to = bytes.sup() % BlockSize;
        if (to <= from)
            continue;
        if (cache.isHit(block))
            copyBytes(window + static_cast<std::size_t>(i) * BlockSize + from, cache.getBlock(block) + from,
                        static_cast<std::size_t>(to - from));
        else
            discAccessBuffer_->checkHeld({type, channel, {block, 1}});
    }
    return {window + bytes.start % BlockSize, static_cast<std::size_t>(bytes.size)};
}

void RealtimeFileReader::updateCache(EditUnitExtent const& run, OffsetCalculator const& calculator, RtDataType type,
                                     std::uint32_t channel, SeparateFileCache& cache,
                                     BlockExtent const& renderable, BlockWindows const& windows) const
{
    // The blocks this run consumed whole are not kept; those it shares with
    // its neighbours and those read ahead are. The renderable extent spans
    // from the request to the reads and the cached blocks around them; a
    // block inside it that was neither cached nor read (a hole that an
    // evicted generation left between cached blocks) is not available and
    // stays out.
    BlockExtent const consumed = calculator.getInnerBlockExtentFromExtent(calculator.getExtentFromEditUnitExtent(run));
    // Counted in 64 bits so that start plus size cannot wrap for an extent near the top of the
    // 32-bit block numbers.
    for (unsigned long long block = renderable.start; block < static_cast<unsigned long long>(renderable.start) + renderable.size;
         ++block) {
        if (consumed.size != 0 && block >= consumed.start && block < static_cast<unsigned long long>(consumed.sup()))
            continue;
        unsigned int const b = static_cast<unsigned int>(block);
        // A cached block has only the run's own bytes copied into the window, so its place there
        // may be incomplete and must not be stored as a whole block.
        if (cache.isHit(b) || !discAccessBuffer_->holds({type, channel, {b, 1}}))
            continue;
        cache.addBlock(b, windows.at(type, channel, {b, 1}));
    }
}

void RealtimeFileReader::updateCaches(EditUnitExtent const& run, BlockWindows const& windows)
{
    updateCache(run, *rtmetaCalculator_, RtDataType::Rtmeta, 0, *rtmetaCache_,
                readAccessOptimizer_->getRtmetaRenderableBlockExtent(), windows);
    // One renderable extent serves all channels because they share one plan, yet each channel
    // stores its own bytes from its own part of the window.
    for (std::uint32_t channel = 0; channel < numberOfAudioChannels_; ++channel)
        updateCache(run, *audioCalculator_, RtDataType::Audio, channel, *audioCaches_[channel],
                    readAccessOptimizer_->getAudioRenderableBlockExtent(), windows);
    updateCache(run, *videoCalculator_, RtDataType::Video, 0, *videoCache_,
                readAccessOptimizer_->getVideoRenderableBlockExtent(), windows);
}

// This lookup and those below only ask the calculators. They do not compare the result with the
// length of the file, as checkEditUnits does before a read.
ByteExtent RealtimeFileReader::getRtmetaExtent(unsigned int editUnit)
{
    return rtmetaCalculator_->getExtentFromEditUnit(editUnit);
}

// The channel is left unnamed because all channels share the layout of channel 0, so the answer is
// the same for each.
ByteExtent RealtimeFileReader::getAudioExtent(unsigned int editUnit, unsigned int)
{
    return audioCalculator_->getExtentFromEditUnit(editUnit);
}

ByteExtent RealtimeFileReader::getVideoExtent(unsigned int editUnit)
{
    return videoCalculator_->getExtentFromEditUnit(editUnit);
}

ByteExtent RealtimeFileReader::getRtmetaExtent(EditUnitExtent const& editUnits)
{
    return rtmetaCalculator_->getExtentFromEditUnitExtent(editUnits);
}

ByteExtent RealtimeFileReader::getAudioExtent(EditUnitExtent const& editUnits, unsigned int)
{
    return audioCalculator_->getExtentFromEditUnitExtent(editUnits);
}

ByteExtent RealtimeFileReader::getVideoExtent(EditUnitExtent const& editUnits)
{
    return videoCalculator_->getExtentFromEditUnitExtent(editUnits);
}

std::uint8_t RealtimeFileReader::getAudioSequence(unsigned int editUnit) const
{
    return audioCalculator_->getAudioSequence(editUnit);
}

// Asked per edit unit because the rates need not divide evenly: 48000 samples a second at
// 30000/1001 units a second make 1601.6 samples a unit, which no single whole count can meet.
std::uint32_t RealtimeFileReader::getNumberOfAudioSamples(unsigned int editUnit) const
{
    return audioCalculator_->getNumberOfAudioSamples(editUnit);
}

long long RealtimeFileReader::getSampleOffset(unsigned int editUnit) const
{
    return audioCalculator_->getSampleOffset(editUnit);
}

} // namespace ZENTCORE::NS_ClipReader

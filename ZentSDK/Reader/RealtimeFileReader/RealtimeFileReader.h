// The clip reader's access to the essence of a disc clip, which lies in
// separate files: the video file, one file per audio channel and the
// real-time metadata file. Asked for runs of edit units, it returns the bytes
// of each run from every file. Behind that, it reads whole 64 KiB blocks in
// the order the read access optimizer plans ring by ring, keeps the blocks a
// run shares with its neighbours and those read ahead in per-file caches, and
// ages the caches one generation per batch of runs.
#pragma once

#include "ZentSDK/Reader/OperationMode.h"
#include "ZentSDK/Reader/RealtimeFileReader/AnnuliData.h"
#include "ZentSDK/Reader/RealtimeFileReader/AudioOffsetCalculator.h"
#include "ZentSDK/Reader/RealtimeFileReader/DiscAccessBuffer.h"
#include "ZentSDK/Reader/RealtimeFileReader/ReadAccessOptimizer.h"
#include "ZentSDK/Reader/RealtimeFileReader/SeparateFileCache.h"

#include <memory>
#include <span>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class MetadataPreprocessor;

// One run of edit units and its bytes in every separate file. The bytes are
// views of the blocks where they were read, which the bundle keeps alive.
struct EditUnitExtentBufferBundle {
    EditUnitExtent editUnitExtent{0, 0};
    std::span<unsigned char const> rtmetaData;
    // One per audio channel, index = channel.
    std::vector<std::span<unsigned char const>> audioData;
    std::span<unsigned char const> videoData;
    // What the views show: reused for a later run once no bundle holds it.
    std::shared_ptr<BlockWindows const> blocks;
};

using EditUnitExtentBufferBundles = std::vector<std::shared_ptr<EditUnitExtentBufferBundle>>;

class RealtimeFileReader {
public:
    // Builds the layouts of the clip's separate files and opens them all;
    // they stay open until the reader goes. Fails with SDKException: -1
    // "audio channel count = 0", -1 "unexpected video codec type", the audio
    // layout's and the annuli's checks, and the opens' failures (nothing is
    // left open then). `io` reaches the files; the default is FileAccess.
    static std::shared_ptr<RealtimeFileReader> create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                      std::shared_ptr<SeparateFileIO> io = nullptr);

    virtual ~RealtimeFileReader() = default;

    // The playback mode that the next batches are planned for.
    virtual void setOperationMode(OperationMode mode);
    // One bundle per run, in the runs' order: exactly the bytes of the run's
    // byte extent in each file; a run of MPEG HD pictures that do not lie one
    // after another in the video file gets one bundle per stretch of those
    // that do, in order. The batch is one cache generation. A failure
    // of any run fails the whole call (SDKException): -1300 "read data
    // error" when a run's bytes reach past the end of a file, the reads'
    // failures, -1 "annulus number = n/count" for blocks past the last
    // annulus.
    virtual std::shared_ptr<EditUnitExtentBufferBundles>
    getOptimulEditUnits(std::vector<EditUnitExtent> const& runs);

    // The edit units' bytes of every separate file lie inside the files as
    // they were opened, else SDKException -1300 "read data error".
    virtual void checkEditUnits(EditUnitExtent const& editUnits) const;
    // Reads ranges of one separate file straight into their destinations,
    // past the block caches. They may come in any order and overlap: they
    // are read in the file's order, those close together in one vector read
    // (FileAccess::faReadRanges), and `ranges` is used up. A range the file
    // does not hold whole fails SDKException -1300 "read data error".
    // Returns the number of reads made.
    virtual int readRanges(RtDataType type, std::uint32_t channel, std::vector<FileAccess::FileRange>& ranges);
    // A range of one separate file to the output, past the block caches
    // (the kernel moves the bytes for the default file access): -1300 "read
    // data error" when the file does not hold it whole, and the output's
    // failures.
    virtual void send(RtDataType type, std::uint32_t channel, ByteExtent const& bytes, SendOutput& output);

    // A range of one separate file seen in place, as the disc access
    // buffer maps it (DiscAccessBuffer::mapped: nullptr when it must be
    // read), valid until releaseMapped.
    unsigned char const* mapped(RtDataType type, std::uint32_t channel, ByteExtent const& bytes);
    void releaseMapped();
    // SDKException -1300 "read data error" when a page of a window mapped
    // since the last release was cut from its file (DiscAccessBuffer::
    // dropCutWindows; the windows are dropped).
    void checkMapped();
    // What readRanges copies from the files' mappings where they map them
    // (no read call), then checks as checkMapped: nothing; the small pieces
    // (the real-time metadata and the sound, a few KiB an edit unit each,
    // whose read calls cost more than their copies); or every range.
    enum class FromMappings { Nothing, SmallPieces, Everything };
    void setReadsFromMappings(FromMappings what) { readsFromMappings_ = what; }
    bool readsFromMappings(RtDataType type) const
    {
        return readsFromMappings_ == FromMappings::Everything ||
               (readsFromMappings_ == FromMappings::SmallPieces && type != RtDataType::Video);
    }

    virtual ByteExtent getRtmetaExtent(unsigned int editUnit);
    // The same in every channel's file.
    virtual ByteExtent getAudioExtent(unsigned int editUnit, unsigned int channel);
    virtual ByteExtent getVideoExtent(unsigned int editUnit);
    virtual ByteExtent getRtmetaExtent(EditUnitExtent const& editUnits);
    virtual ByteExtent getAudioExtent(EditUnitExtent const& editUnits, unsigned int channel);
    virtual ByteExtent getVideoExtent(EditUnitExtent const& editUnits);
    // The SMPTE 331M five-sequence count: 0, or 1 to 5 at 29.97 and 59.94.
    virtual std::uint8_t getAudioSequence(unsigned int editUnit) const;
    virtual std::uint32_t getNumberOfAudioSamples(unsigned int editUnit) const;
    virtual long long getSampleOffset(unsigned int editUnit) const;

    // The reader's parts, open to tests.
    SeparateFileCache const& getRtmetaCache() const { return *rtmetaCache_; }
    SeparateFileCache const& getAudioCache(unsigned int channel) const { return *audioCaches_.at(channel); }
    SeparateFileCache const& getVideoCache() const { return *videoCache_; }
    AnnuliData const& getRtmetaAnnuli() const { return *rtmetaAnnuli_; }
    AnnuliData const& getAudioAnnuli() const { return *audioAnnuli_; }
    AnnuliData const& getVideoAnnuli() const { return *videoAnnuli_; }

private:
    RealtimeFileReader() = default;

    std::shared_ptr<EditUnitExtentBufferBundle> readExtent(EditUnitExtent const& run);
    // Windows no bundle holds any more, else new ones.
    std::shared_ptr<BlockWindows> freeWindows();
    std::span<unsigned char const> getData(EditUnitExtent const& run, OffsetCalculator const& calculator,
                                           RtDataType type, std::uint32_t channel, SeparateFileCache& cache,
                                           BlockWindows const& windows) const;
    void updateCache(EditUnitExtent const& run, OffsetCalculator const& calculator, RtDataType type,
                     std::uint32_t channel, SeparateFileCache& cache, BlockExtent const& renderable,
                     BlockWindows const& windows) const;
    void updateCaches(EditUnitExtent const& run, BlockWindows const& windows);

    std::shared_ptr<OffsetCalculator> rtmetaCalculator_;
    std::shared_ptr<AudioOffsetCalculator> audioCalculator_;
    std::shared_ptr<OffsetCalculator> videoCalculator_;
    std::shared_ptr<AnnuliData> rtmetaAnnuli_;
    std::shared_ptr<AnnuliData> audioAnnuli_;
    std::shared_ptr<AnnuliData> videoAnnuli_;
    std::shared_ptr<SeparateFileCache> rtmetaCache_;
    std::vector<std::shared_ptr<SeparateFileCache>> audioCaches_;
    std::shared_ptr<SeparateFileCache> videoCache_;
    std::shared_ptr<ReadAccessOptimizer> readAccessOptimizer_;
    std::shared_ptr<DiscAccessBuffer> discAccessBuffer_;
    std::vector<std::shared_ptr<BlockWindows>> windows_;
    std::uint32_t numberOfAudioChannels_ = 0;
    FromMappings readsFromMappings_ = FromMappings::Nothing;
};

} // namespace ZENTCORE::NS_ClipReader

// The file handle of a synthesized clip file (Clip/<name>.MXF of a mounted
// volume): one interleaved MXF file made from a disc clip's separate files
// and never stored. Opening gathers the clip's facts, lays out the whole
// file and fixes its size; a read renders only the edit units it touches.
// The calls on one handle are serialized by the caller, with the handle's
// lock (object::mutex).
#pragma once

#include "ZentSDK/API/ZentTypes.h"
#include "ZentSDK/SDKCommon/GenericReaderWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE {

class VolumeMetadataCache;

namespace GDXML {
class IndexFileManager;
}

namespace NS_ClipReader {
class ApplicationModeEstimator;
class FileStructureDatabase;
class InterleavedFileSynthesizer;
class MetadataPreprocessor;
class RealtimeFileReader;
class SeparateFileIO;
struct UnreadRange;
} // namespace NS_ClipReader

// A piece of a view of a clip file: `size` bytes seen at `bytes`.
struct ClipSpan {
    unsigned char const* bytes = nullptr;
    long long size = 0;
};

// How a handle reads the edit units of its file. Straight into the
// caller's buffer (the direct path: each separate file read once per request
// in the order of the file's bytes), or through the body cache, whose
// segments are read in the ring order that suits an optical disc's head.
enum class ClipBodyReads {
    // By the device: through the body cache on an optical drive, else as
    // ByRequest.
    ByDevice,
    // Direct for a request the mode estimator judges contiguous, that
    // covers whole edit units the body cache does not hold, or that starts
    // in the header and reaches edit units the body cache does not hold (a
    // pass from the file's start); the rest through the body cache.
    ByRequest,
    // Every request direct, or every request through the body cache.
    Direct,
    Cached,
};

class ClipReader : public GenericReaderWriter {
public:
    // Opens clip `clipId` of the disc folder `midunRoot` (whose documents
    // `cache` and `index` hold). `volume` may be empty (a handle no volume
    // registers). Bit 0x08000000 of `flagsAndAttributes` keeps 2 body
    // segments cached instead of 32. `io` reaches the separate files (the
    // default: POSIX descriptors); `reads` says how the edit units are read.
    // Every failure is SDKException: the
    // preprocessor's (-1108 when the video file cannot be opened, -2000 for
    // its broken header, ...), the layout's, the realtime reader's (-1300
    // "file open error" and the path for a separate file that does not
    // open), -1 "unknown video codec type".
    static std::shared_ptr<ClipReader> create(std::shared_ptr<FileStructureManager> const& volume,
                                              std::shared_ptr<VolumeMetadataCache> const& cache,
                                              std::shared_ptr<GDXML::IndexFileManager const> const& index,
                                              std::wstring const& midunRoot, std::wstring const& clipId,
                                              unsigned int flagsAndAttributes, _ZENT_DATA_ITEM_MODE dataItemMode,
                                              std::shared_ptr<NS_ClipReader::SeparateFileIO> io = nullptr,
                                              ClipBodyReads reads = ClipBodyReads::ByDevice);

    // The size of the clip's file as create would open it, exactly what
    // reading it yields; no separate file is opened (the video file's header
    // is read). 0 when the clip cannot be opened: every check of create that
    // needs no open file runs, and an SDKException is logged and gives 0.
    static long long GetFileSize_static(std::shared_ptr<VolumeMetadataCache> const& cache,
                                        std::shared_ptr<GDXML::IndexFileManager const> const& index,
                                        std::wstring const& midunRoot, std::wstring const& clipId,
                                        _ZENT_DATA_ITEM_MODE dataItemMode);

    ~ClipReader() override;

    std::wstring const& GetClipId() const override { return clipId_; }
    // Fixed when the handle was opened.
    long long GetFileSize() override { return fileSize_; }
    // ByRequest, Direct or Cached: ByDevice as opening resolved it.
    ClipBodyReads GetBodyReads() const { return reads_; }
    // Up to `count` bytes from the position, fewer only at the end of the
    // file (0 there, without error). A failure (SDKException) delivers
    // nothing and leaves the position where it was: -1300 "read data error"
    // for a separate file that does not hold the bytes, -2000 for stored
    // essence that does not fit the file's layout. Off an optical drive,
    // the real-time metadata and sound are copied from mappings of their
    // files (a file cut under them fails -1300 as a read does).
    void Read(void* buffer, unsigned count, unsigned* read) override;
    // The bytes Read would deliver, seen where they lie instead of copied
    // to the caller: `spans` (emptied first) holds them in the file's order,
    // the stored pictures and sound in read-only mappings of the separate
    // files, the made bytes (headers, keys, system items, made sound) in the
    // handle's own buffer, or for an edit unit the range cuts in the plan the
    // handle keeps for it. For a caller that hands bytes on (writes them,
    // parses them where they lie); every other caller reads. The spans stay
    // valid until the next View on the handle, ReleaseView, or the
    // handle's end. Read's failures, and the position then stays where it
    // was. A separate file that shrank since the handle opened is read
    // instead of mapped (only what a file holds is ever mapped), and so
    // fails as Read fails, -1300 "read data error"; a file cut while a
    // caller still holds spans of it faults the caller where it touches
    // them, as for any mapped file. On an optical drive (Cached reads) the
    // bytes are read into the handle's buffer: one span.
    void View(unsigned count, std::vector<ClipSpan>& spans, unsigned* viewed);
    // Lets the handle unmap what the last view mapped.
    void ReleaseView();
    // The bytes Read would deliver, to the descriptor: read straight from
    // the separate files (past the body cache), into a pipe with the stored
    // pictures spliced by the kernel and the rest written between them,
    // into anything else written 256 KiB at a time. On an optical drive
    // (Cached reads) as every handle sends, through Read. A failure leaves
    // the position after the last batch sent whole (the failed batch's bytes may be partly
    // written); Read's failures and the output's (-1400) propagate.
    void Send(int output, unsigned count, unsigned* sent) override;
    // Whence 0 from the start, 1 from the position, 2 from the end; any other
    // whence keeps the position. The position is then held between 0 and the
    // file size. Never fails.
    void Seek(long long distance, long long* newPosition, _ZENT_WHENCE whence) override;

private:
    ClipReader(std::shared_ptr<FileStructureManager> const& volume,
               std::shared_ptr<NS_ClipReader::MetadataPreprocessor> facts,
               std::shared_ptr<NS_ClipReader::FileStructureDatabase> layout,
               std::shared_ptr<NS_ClipReader::ApplicationModeEstimator> estimator,
               std::shared_ptr<NS_ClipReader::RealtimeFileReader> reader,
               std::shared_ptr<NS_ClipReader::InterleavedFileSynthesizer> synthesizer, std::wstring midunRoot,
               std::wstring clipId, ClipBodyReads reads);

    std::shared_ptr<NS_ClipReader::MetadataPreprocessor> facts_;
    std::shared_ptr<NS_ClipReader::FileStructureDatabase> layout_;
    std::shared_ptr<NS_ClipReader::ApplicationModeEstimator> estimator_;
    std::shared_ptr<NS_ClipReader::RealtimeFileReader> reader_;
    std::shared_ptr<NS_ClipReader::InterleavedFileSynthesizer> synthesizer_;
    // The spans of `size` bytes from `start` (within the file), as View
    // gives them.
    void viewExtent(long long start, long long size, std::vector<ClipSpan>& spans);

    std::wstring midunRoot_;
    std::wstring clipId_;
    long long position_ = 0;
    long long fileSize_ = 0;
    ClipBodyReads reads_;
    // A view's made bytes, and the ranges it leaves to the separate files.
    std::vector<unsigned char> viewBuffer_;
    std::vector<NS_ClipReader::UnreadRange> unread_;
    std::vector<unsigned char const*> viewPlaces_;
    // From a View to ReleaseView: the last view's spans may lie in the
    // mappings, which a Read then leaves mapped.
    bool viewHeld_ = false;
};

} // namespace ZENTCORE

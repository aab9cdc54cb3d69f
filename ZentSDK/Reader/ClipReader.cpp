#include "ZentSDK/Reader/ClipReader.h"

#include "Devices/Volumes.h"
#include "Foundation/Exception.h"
#include "ZentSDK/Reader/ApplicationModeEstimator.h"
#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/FamilyEditUnitRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DirectBodyReader.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/InterleavedFileSynthesizer.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"
#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/SendOutput.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace ZENTCORE {

using namespace NS_ClipReader;

namespace {

// What the realtime reader copies from mappings, for one request.
class ReadsFromMappings {
public:
    ReadsFromMappings(RealtimeFileReader& reader, RealtimeFileReader::FromMappings what) : reader_(reader)
    {
        reader_.setReadsFromMappings(what);
    }
    ~ReadsFromMappings() { reader_.setReadsFromMappings(RealtimeFileReader::FromMappings::Nothing); }
    ReadsFromMappings(ReadsFromMappings const&) = delete;
    ReadsFromMappings& operator=(ReadsFromMappings const&) = delete;

private:
    RealtimeFileReader& reader_;
};

// Stands in for the separate files when a clip is only sized: a file "opens"
// when it opens as the clip reader would open it (a readable regular file
// inside the disc folder) and has the size the system gives it, so the
// realtime reader's checks run as they do at open time without a descriptor
// kept. Nothing is ever read through it.
class StatOnlyFileIO : public SeparateFileIO {
public:
    int openRead(std::wstring const& root, std::wstring const& path) override
    {
        struct stat status {};
        int const fd = PATH::openRegularFile(root, path, &status);
        if (fd < 0)
            return -1;
        ::close(fd);
        sizes_.push_back(static_cast<long long>(status.st_size));
        return static_cast<int>(sizes_.size() - 1);
    }
    long long size(int fd) override { return sizes_.at(static_cast<std::size_t>(fd)); }
    void seek(int /*fd*/, long long /*offset*/) override { refuse(__LINE__); }
    void read(int /*fd*/, long long /*size*/, unsigned char* /*buffer*/) override { refuse(__LINE__); }
    void close(int /*fd*/) override {}

private:
    [[noreturn]] static void refuse(unsigned long line)
    {
        throw SDKException(__FILE__, line, SDKError::Internal, "no separate file is read while a clip is sized");
    }

    std::vector<long long> sizes_;
};

// Builds, and drops, what create builds past the layout that can refuse the
// clip without reading its essence: the realtime reader's layouts of the
// separate files and annuli (over StatOnlyFileIO) and the edit-unit
// renderer.
void checkOpenable(std::shared_ptr<MetadataPreprocessor> const& facts,
                   std::shared_ptr<FileStructureDatabase> const& layout)
{
    auto const reader = RealtimeFileReader::create(facts, std::make_shared<StatOnlyFileIO>());
    if (facts->isHD())
        HDEditUnitRenderer::create(facts, layout, reader);
    else if (facts->isDV())
        DVEditUnitRenderer::create(facts, layout, reader);
    else if (facts->isD10())
        D10EditUnitRenderer::create(facts, layout, reader);
    else
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "unknown video codec type");
}

} // namespace

std::shared_ptr<ClipReader> ClipReader::create(std::shared_ptr<FileStructureManager> const& volume,
                                               std::shared_ptr<VolumeMetadataCache> const& cache,
                                               std::shared_ptr<GDXML::IndexFileManager const> const& index,
                                               std::wstring const& midunRoot, std::wstring const& clipId,
                                               unsigned int flagsAndAttributes, _ZENT_DATA_ITEM_MODE dataItemMode,
                                               std::shared_ptr<SeparateFileIO> io, ClipBodyReads reads)
{
    // An optical disc reads fast only along its rings, which the body
    // cache's reads follow; any other device reads the files as they lie.
    if (reads == ClipBodyReads::ByDevice)
        reads = Devices::onOpticalDrive(util::narrow(midunRoot)) ? ClipBodyReads::Cached : ClipBodyReads::ByRequest;
    auto const facts = MetadataPreprocessor::create(cache, index, midunRoot, clipId, dataItemMode, true);
    auto const layout = createFileStructureDatabase(facts);
    auto const estimator = ApplicationModeEstimator::create(layout);
    auto const reader = RealtimeFileReader::create(facts, std::move(io));
    auto const synthesizer = InterleavedFileSynthesizer::create(facts, layout, reader, flagsAndAttributes, L"");
    return std::shared_ptr<ClipReader>(
        new ClipReader(volume, facts, layout, estimator, reader, synthesizer, midunRoot, clipId, reads));
}

long long ClipReader::GetFileSize_static(std::shared_ptr<VolumeMetadataCache> const& cache,
                                         std::shared_ptr<GDXML::IndexFileManager const> const& index,
                                         std::wstring const& midunRoot, std::wstring const& clipId,
                                         _ZENT_DATA_ITEM_MODE dataItemMode)
{
    try {
        // The video file's header is read as create reads it: its identity
        // and picture properties change the header metadata's length.
        auto const facts = MetadataPreprocessor::create(cache, index, midunRoot, clipId, dataItemMode, true);
        auto const layout = createFileStructureDatabase(facts);
        checkOpenable(facts, layout);
        return layout->getFileSize();
    } catch (SDKException const& failure) {
        Foundation::log("clip %s is listed with size 0: %s", util::narrow(clipId).c_str(), failure.what());
        return 0;
    }
}

ClipReader::ClipReader(std::shared_ptr<FileStructureManager> const& volume, std::shared_ptr<MetadataPreprocessor> facts,
                       std::shared_ptr<FileStructureDatabase> layout,
                       std::shared_ptr<ApplicationModeEstimator> estimator, std::shared_ptr<RealtimeFileReader> reader,
                       std::shared_ptr<InterleavedFileSynthesizer> synthesizer, std::wstring midunRoot,
                       std::wstring clipId, ClipBodyReads reads)
    : GenericReaderWriter(volume), facts_(std::move(facts)), layout_(std::move(layout)),
      estimator_(std::move(estimator)), reader_(std::move(reader)), synthesizer_(std::move(synthesizer)),
      midunRoot_(std::move(midunRoot)), clipId_(std::move(clipId)), fileSize_(layout_->getFileSize()),
      reads_(reads)
{
}

ClipReader::~ClipReader() = default;

void ClipReader::Read(void* buffer, unsigned count, unsigned* read)
{
    ByteExtent request{position_, static_cast<long long>(count)};
    if (request.sup() > fileSize_)
        request.size = fileSize_ - position_;
    OperationMode const mode = estimator_->setNewRequest(request);
    reader_->setOperationMode(mode);
    bool const direct = reads_ == ClipBodyReads::Direct ||
                        (reads_ == ClipBodyReads::ByRequest &&
                         (mode.mode == OperationMode::Contiguous || synthesizer_->coversUncachedEditUnits(request) ||
                          synthesizer_->readsOnFromTheHeader(request)));
    auto* const bytes = static_cast<unsigned char*>(buffer);
    long long delivered = 0;
    if (request.size != 0 && direct) {
        // The sound and real-time metadata, a few KiB an edit unit of each
        // file, are copied from mappings of their files: a read call each
        // cost more than its copy (64 KiB reads of an HD clip made nine
        // small reads for every picture read). The pictures are read.
        {
            ReadsFromMappings const fromMappings(*reader_,
                                                 NS_ClipReader::RealtimeFileReader::FromMappings::SmallPieces);
            delivered = synthesizer_->getDataDirect(request, bytes);
            // Sound made from the mappings read zeros where a file was cut.
            reader_->checkMapped();
        }
        // The windows passed by are let go, unless a view's spans may lie
        // in them.
        if (!viewHeld_)
            reader_->releaseMapped();
    } else if (request.size != 0) {
        delivered = synthesizer_->getData(request, bytes);
    }
    if (read != nullptr)
        *read = static_cast<unsigned>(delivered);
    position_ += delivered;
}

void ClipReader::View(unsigned count, std::vector<ClipSpan>& spans, unsigned* viewed)
{
    spans.clear();
    ByteExtent request{position_, std::min<long long>(count, fileSize_ - position_)};
    if (viewed != nullptr)
        *viewed = 0;
    if (request.size == 0)
        return;
    if (reads_ == ClipBodyReads::Cached) {
        viewBuffer_.resize(std::max(viewBuffer_.size(), static_cast<std::size_t>(request.size)));
        unsigned got = 0;
        Read(viewBuffer_.data(), static_cast<unsigned>(request.size), &got);
        spans.push_back({viewBuffer_.data(), got});
        if (viewed != nullptr)
            *viewed = got;
        return;
    }
    reader_->setOperationMode(estimator_->setNewRequest(request));
    try {
        viewExtent(request.start, request.size, spans);
    } catch (...) {
        spans.clear();
        throw;
    }
    position_ += request.size;
    viewHeld_ = true;
    if (viewed != nullptr)
        *viewed = static_cast<unsigned>(request.size);
}

void ClipReader::ReleaseView()
{
    viewHeld_ = false;
    reader_->releaseMapped();
}

void ClipReader::viewExtent(long long start, long long size, std::vector<ClipSpan>& spans)
{
    ByteExtent const extent{start, size};
    spans.clear();
    // The last view's spans were read as zeros where their file was cut.
    reader_->checkMapped();
    reader_->releaseMapped();
    if (viewBuffer_.size() < static_cast<std::size_t>(extent.size))
        viewBuffer_.resize(static_cast<std::size_t>(extent.size));
    unsigned char* const buffer = viewBuffer_.data();
    unread_.clear();
    // The few bytes of the separate files that go into made bytes (the
    // real-time metadata, the pictures' keys) are copied from the mappings
    // too: a read call for each cost more than the copy.
    ReadsFromMappings const fromMappings(*reader_, NS_ClipReader::RealtimeFileReader::FromMappings::Everything);
    // The made bytes of an edit unit the view cuts are seen where they were
    // made, not copied into the buffer.
    synthesizer_->getDataDirect(extent, buffer, &unread_, true, true);

    // What cannot be seen in place (a file that does not map, or that
    // shrank) is read into its place in the buffer, file by file.
    std::vector<unsigned char const*>& places = viewPlaces_;
    places.resize(unread_.size());
    std::vector<std::pair<std::pair<RtDataType, unsigned>, std::vector<FileAccess::FileRange>>> toRead;
    for (std::size_t i = 0; i < unread_.size(); ++i) {
        UnreadRange const& range = unread_[i];
        places[i] = range.made != nullptr ? range.made
                                          : reader_->mapped(range.type, range.channel, {range.fileOffset, range.size});
        if (places[i] != nullptr)
            continue;
        places[i] = buffer + range.at;
        std::pair<RtDataType, unsigned> const file{range.type, range.channel};
        auto const found = std::find_if(toRead.begin(), toRead.end(), [&](auto const& entry) { return entry.first == file; });
        auto& ranges = found != toRead.end() ? found->second : toRead.emplace_back(file, std::vector<FileAccess::FileRange>{}).second;
        ranges.push_back({range.fileOffset, range.size, buffer + range.at});
    }
    for (auto& [file, ranges] : toRead)
        reader_->readRanges(file.first, file.second, ranges);
    // What was made from the mappings read zeros where a file was cut.
    reader_->checkMapped();

    auto const add = [&](unsigned char const* bytes, long long size) {
        if (size == 0)
            return;
        if (!spans.empty() && spans.back().bytes + spans.back().size == bytes)
            spans.back().size += size;
        else
            spans.push_back({bytes, size});
    };
    long long at = 0;
    for (std::size_t i = 0; i < unread_.size(); ++i) {
        UnreadRange const& range = unread_[i];
        assertionCheck(__FILE__, __LINE__, range.at >= at && range.at + range.size <= extent.size, SDKError::Internal,
                       "unread range out of order");
        add(buffer + at, range.at - at);
        add(places[i], range.size);
        at = range.at + range.size;
    }
    add(buffer + at, extent.size - at);
}

void ClipReader::Send(int output, unsigned count, unsigned* sent)
{
    if (reads_ == ClipBodyReads::Cached) {
        GenericReaderWriter::Send(output, count, sent);
        return;
    }
    // Small enough that a batch stays in the processor's cache between its
    // read from the separate files and its write: in 4 MiB batches the 60 s
    // clips took 1.30 (HD) and 1.16 (D-10) of this size's time into a
    // fresh file (31 paired runs), 1 MiB batches 1.20 and 0.96.
    constexpr long long SendBatch = 256 << 10;
    SendOutput out(output);
    long long const end = std::min<long long>(position_ + count, fileSize_);
    std::vector<unsigned char> buffer;
    std::vector<NS_ClipReader::UnreadRange> pictures;
    unsigned total = 0;
    while (position_ < end) {
        ByteExtent const extent{position_, std::min(end - position_, SendBatch)};
        reader_->setOperationMode(estimator_->setNewRequest(extent));
        buffer.resize(static_cast<std::size_t>(extent.size));
        pictures.clear();
        // Only a pipe takes pictures the kernel moves: anything else is
        // written a whole batch at a time. Written from a view of the batch
        // instead (the separate files' bytes from their mappings, one copy
        // of each page where this makes two), the 60 s clips took 1.06
        // (HD) and 1.14 (D-10) of this way's time into a fresh file: mapping
        // and unmapping the pages cost more than the copy into a buffer the
        // processor holds.
        synthesizer_->getDataDirect(extent, buffer.data(), out.kind() == SendOutput::Kind::Pipe ? &pictures : nullptr);
        long long at = 0;
        for (NS_ClipReader::UnreadRange const& picture : pictures) {
            assertionCheck(__FILE__, __LINE__, picture.at >= at && picture.at + picture.size <= extent.size,
                           SDKError::Internal, "picture out of order");
            out.write(buffer.data() + at, picture.at - at);
            reader_->send(RtDataType::Video, 0, {picture.fileOffset, picture.size}, out);
            at = picture.at + picture.size;
        }
        out.write(buffer.data() + at, extent.size - at);
        position_ += extent.size;
        total += static_cast<unsigned>(extent.size);
    }
    if (sent != nullptr)
        *sent = total;
}

void ClipReader::Seek(long long distance, long long* newPosition, _ZENT_WHENCE whence)
{
    // Sums beyond the 64-bit range land at an end, never wrap.
    auto const add = [](long long base, long long offset) {
        long long sum;
        if (__builtin_add_overflow(base, offset, &sum))
            return offset < 0 ? 0LL : std::numeric_limits<long long>::max();
        return sum;
    };
    switch (whence) {
    case _ZENT_SEEK_BEGIN:
        position_ = distance;
        break;
    case _ZENT_SEEK_CURRENT:
        position_ = add(position_, distance);
        break;
    case _ZENT_SEEK_END:
        position_ = add(fileSize_, distance);
        break;
    default:
        break;
    }
    if (position_ < 0)
        position_ = 0;
    if (position_ > fileSize_)
        position_ = fileSize_;
    if (newPosition != nullptr)
        *newPosition = position_;
}

} // namespace ZENTCORE

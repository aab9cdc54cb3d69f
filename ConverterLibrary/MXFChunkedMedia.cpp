/*
 * Gathers samples in a memory chunk, writes the chunk to the movie storage in one go, and then
 * tells QuickTime where the samples lie instead of handing it their data. The storage offset is
 * read before a chunk is written, because it is the base of the references added afterwards. Sound
 * describes a chunk with one reference record; pictures are listed while they wait and become a
 * sample table. A flush also passes on to dependent media, whose chunks then follow in the file.
 * Preparation must come before the first sample, since it sets the chunk size.
 */
#include "ConverterLibrary/MXFMedia.h"

#include "ConverterLibrary/EngineSupport.h"

#include "Foundation/Exception.h"

#include "QuickTime/Descriptions.h"
#include "QuickTime/Environment.h"
#include "QuickTime/Samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

using namespace QuickTime;

namespace {

// A mutable sample table, released with its owner.
struct SampleTableOwner {
    // Held by an object so that the table is released on the way out even when a later check
    // throws.
    QTMutableSampleTableRef table = nullptr;
    ~SampleTableOwner() { QTSampleTableRelease(table); }
};

} // namespace

// ---- chunk buffering ---------------------------------------------------------

namespace {

constexpr std::size_t Page = 4096;
// The distance into a page at which movie data starts, given to the buffer as well so that memory
// and file begin at the same place within a page. A start of 4112, say, would give 16.
constexpr std::size_t ChunkPlace = static_cast<std::size_t>(MovieDataStart) % Page;

} // namespace

// Grows the buffer and does not shrink it. Pieces record offsets instead of pointers, so they stay
// right when the copied bytes move to a new block.
void ChunkBuffer::reserve(std::size_t capacity)
{
    if (capacity <= capacity_)
        return;
    if (capacity > std::numeric_limits<std::size_t>::max() - ChunkPlace)
        throw std::bad_alloc();
    auto* const page = static_cast<std::uint8_t*>(::operator new(capacity + ChunkPlace, std::align_val_t{Page}));
    std::uint8_t* const bytes = page + ChunkPlace;
    if (used_ > 0)
        std::memcpy(bytes, bytes_, used_);
    // Must follow the copy, as it frees the old block, and precede the assignments, as it resets
    // both members.
    release();
    bytes_ = bytes;
    capacity_ = capacity;
}

void ChunkBuffer::append(std::span<std::uint8_t const> bytes)
{
    if (bytes.empty())
        return;
    // Compared by subtraction so that the sum cannot wrap; used_ does not exceed capacity_.
    if (bytes.size() > capacity_ - used_) {
        if (bytes.size() > std::numeric_limits<std::size_t>::max() / 2 - used_)
            throw std::bad_alloc();
        // At least doubling keeps repeated small appends from copying the buffer each time: with
        // 900 of 1000 bytes used, 200 more reserve 2000, not 1100.
        reserve(std::max(used_ + bytes.size(), 2 * capacity_));
    }
    std::memcpy(bytes_ + used_, bytes.data(), bytes.size());
    // Copies that follow each other are one run of the buffer.
    if (!pieces_.empty() && pieces_.back().held.empty() && pieces_.back().offset + pieces_.back().length == used_)
        pieces_.back().length += bytes.size();
    else
        pieces_.push_back({used_, {}, bytes.size()});
    // used_ counts just the bytes copied into the buffer, while size_ also counts held pieces.
    // Room is judged by the first, the chunk's length by the second.
    used_ += bytes.size();
    size_ += bytes.size();
}

void ChunkBuffer::append(std::span<std::uint8_t const> bytes, Foundation::Data const& keep)
{
    // Small pieces are copied, and so are pieces that come without an owner to keep.
    if (bytes.size() < HeldPiece || keep.empty()) {
        append(bytes);
        return;
    }
    // The bytes are referred to and not copied, so they must stay valid until clear(); their owner
    // is held for that long.
    kept_.push_back(keep);
    // The zero offset is unused, since a non-empty held span is what marks the piece. It also ends
    // a run: 100 bytes copied, one piece held and 50 copied make three pieces, the last at offset
    // 100.
    pieces_.push_back({0, bytes, bytes.size()});
    size_ += bytes.size();
}

// The spans come in order of appending and point into the buffer or held data, so they must be
// used before the next append or clear.
std::vector<std::span<std::uint8_t const>> ChunkBuffer::pieces() const
{
    std::vector<std::span<std::uint8_t const>> pieces;
    pieces.reserve(pieces_.size());
    for (Piece const& piece : pieces_)
        pieces.push_back(piece.held.empty() ? std::span<std::uint8_t const>(bytes_ + piece.offset, piece.length)
                                            : piece.held);
    return pieces;
}

// The block and its capacity stay, so the next chunk fills the same memory.
void ChunkBuffer::clear()
{
    used_ = 0;
    size_ = 0;
    pieces_.clear();
    kept_.clear();
}

void ChunkBuffer::release()
{
    // The address that operator new returned lies ChunkPlace bytes earlier, and the deletion must
    // name the same alignment.
    if (bytes_ != nullptr)
        ::operator delete(bytes_ - ChunkPlace, std::align_val_t{Page});
    bytes_ = nullptr;
    capacity_ = 0;
}

void MXFChunkedMedia::prepare()
{
    chunkSize_ = chunkSize();
    chunkAlignment_ = chunkAlignment();
    check(SetMediaPreferredChunkSize(media(), static_cast<long>(chunkSize_)), "SetMediaPreferredChunkSize");
}

void MXFChunkedMedia::addDependentChunkedMedia(std::shared_ptr<MXFMedia> const& media)
{
    // Media of other kinds have no chunk to flush and are passed over.
    if (auto chunked = std::dynamic_pointer_cast<MXFChunkedMedia>(media))
        dependentMedia_.push_back(std::move(chunked));
}

void MXFChunkedMedia::flushDependentMedia()
{
    for (auto const& dependent : dependentMedia_)
        dependent->flushChunkToStorage();
}

bool MXFChunkedMedia::timeToFlushChunkToStorage(std::size_t length) const
{
    // With a chunk size of 1000 and 900 bytes waiting, 100 more already ask for a flush.
    return !inhibitAutoChunkFlushing_ && length + chunk_.size() >= chunkSize_;
}

bool MXFChunkedMedia::addToChunk(std::span<std::uint8_t const> head, std::span<std::uint8_t const> tail,
                                 Foundation::Data const& keep)
{
    if (chunk_.capacity() == 0)
        chunk_.reserve(chunkSize_);
    // The flush comes before the append, so a sample is not split between chunks. The answer true
    // tells the caller that its sample now starts at offset 0.
    bool const flushed = timeToFlushChunkToStorage(head.size() + tail.size());
    if (flushed)
        flushChunkToStorage();
    chunk_.append(head);
    chunk_.append(tail, keep);
    return flushed;
}

void MXFChunkedMedia::writeChunkToStorage()
{
    std::shared_ptr<MXFMovieStorage> const owner = storage();
    if (!owner)
        Pald::throwMovieConversionException(paramErr, "writeChunk: the movie storage is gone");
    owner->writeChunkPieces(chunk_.pieces(), chunkAlignment_);
    // Cleared after the write has returned, so a write that throws leaves the bytes in the chunk.
    chunk_.clear();
}

void MXFChunkedMedia::flushChunkToStorage()
{
    if (!chunk_.empty())
        writeChunkToStorage();
    // Dependents are flushed even when this chunk was empty, so media of this plain kind must not
    // depend on each other in a circle.
    flushDependentMedia();
}

void MXFChunkedMedia::endMediaEdits()
{
    // The last chunk has to be flushed first: the base class puts into the track what the media
    // holds by then.
    flushChunkToStorage();
    MXFMedia::endMediaEdits();
}

std::optional<MediaReferenceRecord> MXFChunkedMedia::appendTimecodeSample(TimecodeSample sample)
{
    if (sample.timecode && sample.description && sample.duration) {
        auto const* bytes = reinterpret_cast<std::uint8_t const*>(*sample.timecode);
        addToChunk({bytes, static_cast<std::size_t>(GetHandleSize(sample.timecode.get()))});
    }
    return std::nullopt;
}

// ---- sound and timecode ------------------------------------------------------

std::optional<MediaReferenceRecord> MXFChunkedSoundMedia::appendSoundSample(SoundSample sample)
{
    // Kept before the bytes are added, because adding may flush and a flush of sound without a
    // description throws.
    keepFirstDescription(sample.description);
    if (!sample.empty())
        addToChunk(sample);
    return std::nullopt;
}

std::optional<MediaReferenceRecord> MXFChunkedSoundMedia::appendTimecodeSample(TimecodeSample sample)
{
    keepFirstDescription(sample.description);
    if (sample.timecode) {
        auto const* bytes = reinterpret_cast<std::uint8_t const*>(*sample.timecode);
        addToChunk({bytes, static_cast<std::size_t>(GetHandleSize(sample.timecode.get()))});
    }
    return std::nullopt;
}

void MXFChunkedSoundMedia::descriptionKept()
{
    describedBytesPerFrame_ = detail::soundBytesPerFrame(detail::descriptionBytes(sampleDescription_.get()));
}

void MXFChunkedSoundMedia::flushChunkToStorage()
{
    // Taken before the write, which empties the chunk. An empty chunk returns here without
    // flushing the dependents.
    std::size_t const length = chunkLength();
    if (length == 0)
        return;
    if (!sampleDescription_)
        Pald::throwMovieConversionException(paramErr, "No sample description");
    std::shared_ptr<MXFMovieStorage> const owner = storage();
    // The chunk will land at the storage's present offset. Without a storage the 0 is not used, as
    // the write throws.
    std::int64_t const offset = owner ? owner->offset() : 0;
    MXFChunkedMedia::flushChunkToStorage();
    SampleReference64Record reference;
    reference.dataOffset = offset;
    reference.dataSize = static_cast<UInt32>(length);
    reference.durationPerSample = durationPerSample();
    reference.numberOfSamples = static_cast<UInt32>(numberOfSamplesInChunkOfSize(length));
    reference.sampleFlags = 0;
    // One record stands for the whole chunk, so its samples share one duration and description.
    check(AddMediaSampleReferences64(media(), sampleDescription_.get(), 1, &reference, nullptr),
          "AddMediaSampleReferences64");
}

int MXFMPEGHDTimecodeMedia::durationPerSample() const
{
    std::shared_ptr<MXFMovieStorage> const owner = storage();
    return owner && owner->provider() ? owner->provider()->getMovieSampleDuration() : 0;
}

std::optional<MediaReferenceRecord> RUZU10SoundMedia::appendSoundSample(SoundSample sample)
{
    bytesPerSample_ = sample.bytesPerSample;
    if (bytesPerSample_ != 2 && bytesPerSample_ != 3)
        throw Foundation::Exception("Invalid D10 Audio", "Tne number of bytes per sample for D10 audio must be 2 or 3");
    return MXFChunkedSoundMedia::appendSoundSample(std::move(sample));
}

// ---- pictures ----------------------------------------------------------------

MXFChunkedSampleTableMedia::~MXFChunkedSampleTableMedia()
{
    // Pictures still waiting are written on destruction, provided that the storage is open and the
    // media exists; otherwise they are dropped.
    if (pending_.empty())
        return;
    std::shared_ptr<MXFMovieStorage> const owner = storage();
    if (!owner || owner->isClosed() || media() == nullptr)
        return;
    try {
        flushPictures();
    } catch (std::exception const& failure) {
        // An exception must not leave a destructor, so the failure is logged instead.
        Foundation::log("Writing the last pictures of a released writer failed: %s", failure.what());
    }
}

std::uint32_t MXFChunkedSampleTableMedia::picturesPerChunk(double factor) const
{
    std::shared_ptr<MXFMovieStorage> const owner = storage();
    if (!owner || owner->provider() == nullptr)
        return 0;
    // Adding a half rounds to the nearest count: a rate of 25 with a factor of 0.5 gives 13. The
    // negated test below also catches a NaN, and the cap keeps the cast within range.
    double const count = static_cast<double>(owner->provider()->getMovieEditRate()) * factor + 0.5;
    if (!(count > 0))
        return 0;
    if (count >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(count);
}

std::optional<MediaReferenceRecord> MXFChunkedSampleTableMedia::appendPictureSample(PictureSample sample)
{
    if (sample.empty())
        Pald::throwMovieConversionException(paramErr, "No picture sample data");
    // Stands in until a description supplies a count, and again at the next picture if that count
    // was 0.
    if (targetSamplesPerChunk_ == 0)
        targetSamplesPerChunk_ = 15;
    if (!sampleDescription_ && sample.description) {
        // The handle passes from the sample to this object; descriptions of later pictures are not
        // looked at.
        sampleDescription_.reset(reinterpret_cast<SampleDescriptionHandle>(sample.description.release()));
        targetSamplesPerChunk_ = samplesPerChunk(sampleDescription_.get());
    }
    // Without a description no picture can be added; nothing changes.
    if (!sampleDescription_)
        Pald::throwMovieConversionException(paramErr, "QTSampleTableAddSampleDescription");
    // Past the target the chunk waits for a new group, so that it ends on a group boundary: with a
    // target of 15 and groups of 12, the flush comes at 24 pictures.
    if (sample.gopStart && pending_.size() >= targetSamplesPerChunk_)
        flushChunkToStorage();
    // However long the groups of pictures, a chunk stays below four times
    // its size.
    if (!pending_.empty() && chunkLength() + sample.size() >= 4 * preparedChunkSize())
        flushChunkToStorage();
    // Read before the append. If addToChunk flushes, this picture opens the new chunk; it is
    // listed only afterwards, so that flush does not count it.
    std::uint64_t offsetInChunk = chunkLength();
    if (addToChunk(sample))
        offsetInChunk = 0;
    pending_.push_back({offsetInChunk, sample.size(), sample.offset, sample.flags});
    return std::nullopt;
}

void MXFChunkedSampleTableMedia::flushChunkToStorage()
{
    flushPictures();
}

void MXFChunkedSampleTableMedia::flushPictures()
{
    if (pending_.empty())
        return;
    std::shared_ptr<MXFMovieStorage> const owner = storage();
    std::int64_t const chunkStart = owner ? owner->offset() : 0;
    writeChunkToStorage();
    // The pictures' places in the file are known now that their chunk has
    // landed.
    std::vector<PendingPicture> const pictures = std::move(pending_);
    // A moved-from vector has no specified content, so it is emptied explicitly before new
    // pictures are listed.
    pending_.clear();
    Media const current = media();
    SampleTableOwner owned;
    check(QTSampleTableCreateMutable(kCFAllocatorDefault, GetMediaTimeScale(current), nullptr, &owned.table),
          "QTSampleTableCreateMutable");
    if (owned.table == nullptr)
        Pald::throwMovieConversionException(GetMoviesError(), "Couldn't create sample table");
    QTSampleDescriptionID descriptionID = 0;
    check(QTSampleTableAddSampleDescription(owned.table, sampleDescription_.get(), 0, &descriptionID),
          "QTSampleTableAddSampleDescription");
    for (PendingPicture const& picture : pictures) {
        // With the chunk at 1000000, a picture 5000 bytes into it is referenced at 1005000.
        std::int64_t const offset = chunkStart + static_cast<std::int64_t>(picture.offsetInChunk);
        check(QTSampleTableAddSampleReferences(owned.table, offset, picture.size, sampleDuration(),
                                               picture.displayOffset, 1, picture.flags, descriptionID, nullptr),
              "QTSampleTableAddSampleReferences");
    }
    // Adds the table's samples from number 1 through the last picture, in the order in which they
    // were appended.
    check(AddSampleTableToMedia(current, owned.table, 1, static_cast<SInt64>(pictures.size()), nullptr),
          "AddSampleTableToMedia");
    flushDependentMedia();
}

void MXFMPEGHDVideoMedia::prepare()
{
    MXFChunkedSampleTableMedia::prepare();
    // Size alone no longer starts a flush in addToChunk, which leaves the group and four-times
    // rules of appendPictureSample to end chunks.
    setInhibitAutoChunkFlushing(true);
}

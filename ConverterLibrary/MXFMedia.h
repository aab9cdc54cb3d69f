// Media writers: the writing side of one media and its track of an output
// movie (the pictures, one sound channel, or the timecode).
//
// The direct writer (MXFMedia) gives every sample with its bytes to the
// movie layer, which writes them into the file of a plain storage, and
// answers where each landed.
//
// The chunked writers collect essence in memory into chunks of 1 to 3 MiB
// that the chunked storage appends to the file; the movie only records
// where the samples lie. Sound and timecode writers add one reference per
// chunk. Picture writers are the masters: each time one writes a chunk, its
// dependent writers (the sound channels and the timecode) write theirs
// right behind it, so that the file interleaves them. A picture's place in
// the file is settled when its chunk is written, so a dependent that writes
// a full chunk of its own meanwhile moves nothing.
//
// Writers hold their storage weakly; once it is closed (or gone) a writer
// no longer touches the movie, and pending pictures of a picture writer
// released after that are dropped. Failures of the movie layer raise the
// conversion exception with its status and the name of the failed call.
#pragma once

#include "ConverterLibrary/MXFMovieStorage.h"
#include "ConverterLibrary/MediaSamples.h"

#include "QuickTime/Movies.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class MXFMedia {
public:
    MXFMedia(QuickTime::Media media, std::shared_ptr<MXFMovieStorage> const& storage, int sampleDuration);
    virtual ~MXFMedia() = default;
    MXFMedia(MXFMedia const&) = delete;
    MXFMedia& operator=(MXFMedia const&) = delete;

    // A new writer of the class for the media of a storage, as the storage
    // asks for one (MXFMediaClass).
    template <class Writer>
    static std::shared_ptr<MXFMedia> make(QuickTime::Media media, std::shared_ptr<MXFMovieStorage> const& storage,
                                          int sampleDuration)
    {
        std::shared_ptr<Writer> writer = std::make_shared<Writer>(media, storage, sampleDuration);
        static_cast<MXFMedia&>(*writer).prepare();
        return writer;
    }

    // Null once the storage is closed or gone, or the track was trimmed.
    QuickTime::Media media() const;
    QuickTime::Track track() const;
    QuickTime::Movie movie() const;
    QuickTime::MediaHandler mediaHandler() const;

    // Media time to leave out at the start and at the end of the track.
    void setInsertTimeCorrection(long correction) { insertTimeCorrection_ = static_cast<std::int32_t>(correction); }
    void setDurationCorrection(long correction) { durationCorrection_ = static_cast<std::int32_t>(correction); }

    virtual void beginMediaEdits();
    // Ends the edits and puts what the media gained into the track, less the
    // corrections.
    virtual void endMediaEdits();
    // Removes the track when its media is empty.
    virtual void trimEmptyTracks();

    // The direct writer answers where the sample landed; chunked writers
    // answer nothing. The records' handles are the writer's from now on.
    virtual std::optional<MediaReferenceRecord> appendPictureSample(PictureSample sample);
    virtual std::optional<MediaReferenceRecord> appendSoundSample(SoundSample sample);
    virtual std::optional<MediaReferenceRecord> appendTimecodeSample(TimecodeSample sample);

    // The record of the first sample reference at the media time, `count`
    // samples.
    MediaReferenceRecord mediaSampleReferenceDescriptionAtTime(std::int64_t time,
                                                               QuickTime::SampleDescriptionHandle description,
                                                               int count);
    // The record of a timecode sample.
    MediaReferenceRecord mediaSampleDescriptionAtTime(std::int64_t time, QuickTime::Handle sample,
                                                      QuickTime::SampleDescriptionHandle description,
                                                      std::optional<std::int32_t> duration);

protected:
    // Runs once the writer is whole, before it is handed out.
    virtual void prepare() {}
    std::shared_ptr<MXFMovieStorage> storage() const { return storage_.lock(); }
    int sampleDuration() const { return sampleDuration_; }
    // Raises the conversion exception with a failed call's status.
    static void check(long status, char const* step);

private:
    QuickTime::Media media_;
    bool editing_ = false;
    int sampleDuration_;
    std::weak_ptr<MXFMovieStorage> storage_;
    std::int64_t insertTime_ = 0;
    std::int32_t insertTimeCorrection_ = 0;
    std::int32_t durationCorrection_ = 0;
};

// The bytes of a chunk being gathered: bytes copied into a buffer of its
// own, and large pieces of the reader's values, held and written from where
// they lie. The kernel copies a piece into the page cache faster while it
// is still in the processor's caches, as a value the reader has just filled
// is, than from a chunk-sized buffer filled piece by piece long before the
// chunk goes out; and the piece is not copied once more on the way. The
// buffer starts at MovieDataStart into a page: every chunk starts
// MovieDataStart plus a multiple of its alignment (512) into the file, so a
// chunk of copied bytes only shares its place in every cache line with its
// place in the file, and the kernel copies it line for line.
class ChunkBuffer {
public:
    ChunkBuffer() = default;
    ChunkBuffer(ChunkBuffer const&) = delete;
    ChunkBuffer& operator=(ChunkBuffer const&) = delete;
    ~ChunkBuffer() { release(); }

    // Pieces of at least this many bytes are held, not copied.
    static constexpr std::size_t HeldPiece = 1 << 16;

    // The buffer of the copied bytes.
    std::uint8_t const* data() const { return bytes_; }
    // The chunk's length, copied bytes and held pieces.
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    // The chunk's bytes in order.
    std::vector<std::span<std::uint8_t const>> pieces() const;

    void reserve(std::size_t capacity);
    // Copies the bytes in at the end, growing the buffer (at least twofold)
    // when they do not fit.
    void append(std::span<std::uint8_t const> bytes);
    // Adds bytes that lie in `keep`, holding the value until the chunk is
    // cleared: a piece of at least HeldPiece bytes stays where it is, a
    // smaller one (or one with no value to hold) is copied.
    void append(std::span<std::uint8_t const> bytes, Foundation::Data const& keep);
    // Empties the chunk and lets the held values go; the buffer stays.
    void clear();

private:
    void release();

    // A run of the buffer (no value) or a held value's bytes.
    struct Piece {
        std::size_t offset = 0;
        std::span<std::uint8_t const> held;
        std::size_t length = 0;
    };

    std::uint8_t* bytes_ = nullptr;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::vector<Piece> pieces_;
    std::vector<Foundation::Data> kept_;
};

class MXFChunkedMedia : public MXFMedia {
public:
    using MXFMedia::MXFMedia;

    // Every concrete writer says how large its chunks grow and to what they
    // are padded.
    virtual unsigned long chunkSize() const = 0;
    virtual unsigned long chunkAlignment() const = 0;
    static constexpr unsigned long MiB = 1048576;
    // Bytes in the current chunk: the in-chunk offset of the next sample.
    std::uint32_t chunkOffset() const { return static_cast<std::uint32_t>(chunk_.size()); }

    // A writer whose chunks follow this one's; nothing for null or a writer
    // that is not chunked.
    void addDependentChunkedMedia(std::shared_ptr<MXFMedia> const& media);
    void flushDependentMedia();

    // Whether the chunk must be written before `length` more bytes join it.
    bool timeToFlushChunkToStorage(std::size_t length) const;
    // Writes the chunk (nothing when empty), then the dependents' chunks.
    virtual void flushChunkToStorage();
    bool inhibitAutoChunkFlushing() const { return inhibitAutoChunkFlushing_; }
    void setInhibitAutoChunkFlushing(bool inhibit) { inhibitAutoChunkFlushing_ = inhibit; }
    // Adds bytes to the chunk, first writing the chunk when it is time;
    // answers whether it did. A sample's two parts join the chunk together.
    bool addToChunk(std::span<std::uint8_t const> data) { return addToChunk(data, {}); }
    bool addToChunk(std::span<std::uint8_t const> head, std::span<std::uint8_t const> tail,
                    Foundation::Data const& keep = {});
    bool addToChunk(SampleBytes const& bytes) { return addToChunk(bytes.sample, bytes.shared, bytes.keep); }

    // Adds the timecode's bytes when timecode, description and duration are
    // all there.
    std::optional<MediaReferenceRecord> appendTimecodeSample(TimecodeSample sample) override;
    void endMediaEdits() override;

protected:
    void prepare() override;
    // Writes the chunk and empties it; the dependents are not asked.
    void writeChunkToStorage();
    std::size_t chunkLength() const { return chunk_.size(); }
    // Taken when the writer is prepared: a writer being destroyed can no
    // longer ask its class.
    unsigned long preparedChunkSize() const { return chunkSize_; }

private:
    ChunkBuffer chunk_;
    std::vector<std::shared_ptr<MXFChunkedMedia>> dependentMedia_;
    bool inhibitAutoChunkFlushing_ = false;
    unsigned long chunkSize_ = 0;
    unsigned long chunkAlignment_ = 0;
};

// Sound and timecode: a chunk is a run of equal samples, added to the media
// as one reference. The first description a writer is given describes all
// its samples; later ones are disposed of.
class MXFChunkedSoundMedia : public MXFChunkedMedia {
public:
    using MXFChunkedMedia::MXFChunkedMedia;

    std::optional<MediaReferenceRecord> appendSoundSample(SoundSample sample) override;
    std::optional<MediaReferenceRecord> appendTimecodeSample(TimecodeSample sample) override;
    // Raises -50 "No sample description" for a chunk without one.
    void flushChunkToStorage() override;
    virtual unsigned long numberOfSamplesInChunkOfSize(unsigned long size) const = 0;
    // Media time units of one sample.
    virtual int durationPerSample() const { return 1; }

protected:
    template <class Record>
    void keepFirstDescription(UniqueHandle<Record>& description)
    {
        if (!sampleDescription_ && description) {
            sampleDescription_.reset(reinterpret_cast<QuickTime::SampleDescriptionHandle>(description.release()));
            descriptionKept();
        }
    }
    // Bytes of one sound frame as the kept description says (0 before one
    // is kept, or when it does not say).
    std::uint32_t describedBytesPerFrame() const { return describedBytesPerFrame_; }

private:
    void descriptionKept();

    UniqueHandle<QuickTime::SampleDescription> sampleDescription_;
    std::uint32_t describedBytesPerFrame_ = 0;
};

// Pictures: a chunk holds whole pictures, each added to the media with its
// own size, display offset and flags when the chunk is written. A chunk
// closes at a group-of-pictures start once it holds `samplesPerChunk`
// pictures, when the next picture would bring it to the chunk size (unless
// automatic flushing is inhibited), and in any case before it would reach
// four times the chunk size (streams without group starts, very long
// groups).
class MXFChunkedSampleTableMedia : public MXFChunkedMedia {
public:
    using MXFChunkedMedia::MXFChunkedMedia;
    // Writes pending pictures while the storage is open; drops them after.
    ~MXFChunkedSampleTableMedia() override;

    // Raises -50 "No picture sample data" for a picture without bytes.
    std::optional<MediaReferenceRecord> appendPictureSample(PictureSample sample) override;
    void flushChunkToStorage() override;
    // Pictures a chunk should hold before a group start closes it.
    virtual std::uint32_t samplesPerChunk(QuickTime::SampleDescriptionHandle description) const { return 0; }

protected:
    // The provider's edit rate times the factor, rounded (0 without one).
    std::uint32_t picturesPerChunk(double factor) const;

private:
    struct PendingPicture {
        std::uint64_t offsetInChunk;
        std::uint64_t size;
        std::int64_t displayOffset;
        QuickTime::MediaSampleFlags flags;
    };
    void flushPictures();

    std::vector<PendingPicture> pending_;
    UniqueHandle<QuickTime::SampleDescription> sampleDescription_;
    std::uint32_t targetSamplesPerChunk_ = 0;
};

// ---- the writers of each format ------------------------------------------------

// MPEG HD: chunks close only at group starts (or at four times their size).
class MXFMPEGHDVideoMedia : public MXFChunkedSampleTableMedia {
public:
    using MXFChunkedSampleTableMedia::MXFChunkedSampleTableMedia;
    unsigned long chunkSize() const override { return 2 * MiB; }
    unsigned long chunkAlignment() const override { return 512; }
    std::uint32_t samplesPerChunk(QuickTime::SampleDescriptionHandle) const override { return picturesPerChunk(0.4); }

protected:
    void prepare() override;
};

class MXFMPEGHDFullHeightVBR35MbsVideoMedia : public MXFMPEGHDVideoMedia {
public:
    using MXFMPEGHDVideoMedia::MXFMPEGHDVideoMedia;
    unsigned long chunkSize() const override { return 3 * MiB; }
};

class MXFMPEGHDFullHeightVBR175MbsVideoMedia : public MXFMPEGHDVideoMedia {
public:
    using MXFMPEGHDVideoMedia::MXFMPEGHDVideoMedia;
    unsigned long chunkSize() const override { return 3 * MiB; }
    std::uint32_t samplesPerChunk(QuickTime::SampleDescriptionHandle description) const override
    {
        return 2 * MXFMPEGHDVideoMedia::samplesPerChunk(description);
    }
};

class MXFMPEGHDHalfHeightVideoMedia : public MXFMPEGHDVideoMedia {
public:
    using MXFMPEGHDVideoMedia::MXFMPEGHDVideoMedia;
    std::uint32_t samplesPerChunk(QuickTime::SampleDescriptionHandle description) const override
    {
        return 2 * MXFMPEGHDVideoMedia::samplesPerChunk(description);
    }
};

class MXFMPEGHDHalfHeight875VideoMedia : public MXFMPEGHDVideoMedia {
public:
    using MXFMPEGHDVideoMedia::MXFMPEGHDVideoMedia;
    std::uint32_t samplesPerChunk(QuickTime::SampleDescriptionHandle description) const override
    {
        return 3 * MXFMPEGHDVideoMedia::samplesPerChunk(description);
    }
};

class RUZU10VideoMedia : public MXFChunkedSampleTableMedia {
public:
    using MXFChunkedSampleTableMedia::MXFChunkedSampleTableMedia;
    unsigned long chunkSize() const override { return 2 * MiB; }
    unsigned long chunkAlignment() const override { return 512; }
    std::uint32_t samplesPerChunk(QuickTime::SampleDescriptionHandle) const override { return picturesPerChunk(0.5); }
};

class MXFDVVideoMedia : public MXFChunkedSampleTableMedia {
public:
    using MXFChunkedSampleTableMedia::MXFChunkedSampleTableMedia;
    unsigned long chunkSize() const override { return MiB; }
    unsigned long chunkAlignment() const override { return 512; }
    std::uint32_t samplesPerChunk(QuickTime::SampleDescriptionHandle) const override { return picturesPerChunk(0.5); }
};

// DV and MPEG HD sound is linear PCM of 16 or 24 bits, as its description
// says: a chunk holds its size over the description's bytes per frame (2
// until one is given).
class MXFLinearSoundMedia : public MXFChunkedSoundMedia {
public:
    using MXFChunkedSoundMedia::MXFChunkedSoundMedia;
    unsigned long numberOfSamplesInChunkOfSize(unsigned long size) const override
    {
        std::uint32_t const bytes = describedBytesPerFrame();
        return size / (bytes == 0 ? 2 : bytes);
    }
};

class MXFMPEGHDSoundMedia : public MXFLinearSoundMedia {
public:
    using MXFLinearSoundMedia::MXFLinearSoundMedia;
    unsigned long chunkSize() const override { return 2 * MiB; }
    unsigned long chunkAlignment() const override { return 512; }
};

// A picture's duration in the movie's time scale per timecode sample.
class MXFMPEGHDTimecodeMedia : public MXFMPEGHDSoundMedia {
public:
    using MXFMPEGHDSoundMedia::MXFMPEGHDSoundMedia;
    unsigned long numberOfSamplesInChunkOfSize(unsigned long size) const override { return size / 4; }
    int durationPerSample() const override;
};

// D-10 sound comes in 2- or 3-byte samples; every sample says which, and
// anything else raises "Invalid D10 Audio".
class RUZU10SoundMedia : public MXFChunkedSoundMedia {
public:
    using MXFChunkedSoundMedia::MXFChunkedSoundMedia;
    unsigned long chunkSize() const override { return 2 * MiB; }
    unsigned long chunkAlignment() const override { return 512; }
    unsigned long numberOfSamplesInChunkOfSize(unsigned long size) const override
    {
        return bytesPerSample_ == 0 ? 0 : size / static_cast<unsigned long>(bytesPerSample_);
    }
    std::optional<MediaReferenceRecord> appendSoundSample(SoundSample sample) override;

private:
    int bytesPerSample_ = 0;
};

class RUZU10TimecodeMedia : public RUZU10SoundMedia {
public:
    using RUZU10SoundMedia::RUZU10SoundMedia;
    unsigned long numberOfSamplesInChunkOfSize(unsigned long size) const override { return size / 4; }
    int durationPerSample() const override { return 100; }
};

class MXFDVSoundMedia : public MXFLinearSoundMedia {
public:
    using MXFLinearSoundMedia::MXFLinearSoundMedia;
    unsigned long chunkSize() const override { return MiB; }
    unsigned long chunkAlignment() const override { return 512; }
};

class MXFDVTimecodeMedia : public MXFDVSoundMedia {
public:
    using MXFDVSoundMedia::MXFDVSoundMedia;
    unsigned long numberOfSamplesInChunkOfSize(unsigned long size) const override { return size / 4; }
    int durationPerSample() const override { return 100; }
};

// Sample tables of reference movies: where each picture of an MXF file lies,
// how many bytes and frames it has, its display offset and sample flags, and
// where each sound track's samples for it begin. The index-based tables read
// the toolkit's index table and move its element offsets to the first byte
// the codecs expect (past the KLV header, and for DV and MPEG HD past the
// 20 bytes the element starts with). The disc proxy, whose edit units hold
// whole groups of frames, is read once and its frames found by the proxy
// parser.
//
// Also here: the index flags as sample flags, the DV frame size by rate,
// the sound samples per frame of each frame rate, and an owner of a handle.
#pragma once

#include "ConverterLibrary/FrameRange.h"

#include "Foundation/Value.h"
#include "ObjectAPI/PaldMXF.h"
#include "QuickTime/Handles.h"
#include "KLV/MXFTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class LumoConverter;

// The one owner of a movie-layer handle: disposed of with the object.
class LumoHandle {
public:
    // Takes the handle.
    explicit LumoHandle(QuickTime::Handle handle) : handle_(handle) {}
    // A new zero-filled handle of the size (null when none can be made).
    explicit LumoHandle(long size);
    ~LumoHandle();
    LumoHandle(LumoHandle const&) = delete;
    LumoHandle& operator=(LumoHandle const&) = delete;

    static std::shared_ptr<LumoHandle> handleWithHandle(QuickTime::Handle handle);
    static std::shared_ptr<LumoHandle> handleWithHandleSize(long size);

    QuickTime::Handle handle() const { return handle_; }
    long size() const;

private:
    QuickTime::Handle handle_ = nullptr;
};

// MXF index entry flags as movie sample flags.
std::uint32_t PaldFlagsToQuickTime(std::uint8_t flags);
// 144000 bytes at 25/1, 120000 at 30000/1001; any other rate raises the
// conversion exception -50 "invalid edit rate".
std::uint32_t getDVCompoundSize(MXFRational const& editRate);

// The sound samples that go with each frame at a frame rate: the samples up
// to a frame's start, rounded, and the difference of two neighbours.
class SequenceGenerator {
public:
    virtual ~SequenceGenerator() = default;
    virtual double samplesUpToFrame(unsigned long frame) const = 0;
    virtual unsigned long samplesForIndex(unsigned long frame) const = 0;
};

class BaseSequenceGenerator : public SequenceGenerator {
public:
    explicit BaseSequenceGenerator(unsigned long sampleRate) : sampleRate_(static_cast<std::uint32_t>(sampleRate)) {}
    double samplesUpToFrame(unsigned long) const override { return 0.0; }
    unsigned long samplesForIndex(unsigned long frame) const override;
    std::uint32_t sampleRate() const { return sampleRate_; }

private:
    std::uint32_t sampleRate_;
};

// 24000/1001 frames a second.
class FilmGenerator : public BaseSequenceGenerator {
public:
    using BaseSequenceGenerator::BaseSequenceGenerator;
    double samplesUpToFrame(unsigned long frame) const override;
};

class PALGenerator : public BaseSequenceGenerator {
public:
    using BaseSequenceGenerator::BaseSequenceGenerator;
    double samplesUpToFrame(unsigned long frame) const override;
};

// 30000/1001 frames a second.
class NTSCGenerator : public BaseSequenceGenerator {
public:
    using BaseSequenceGenerator::BaseSequenceGenerator;
    double samplesUpToFrame(unsigned long frame) const override;
};

// The base answers every question from the index table: offsets and sizes
// of element 1 (the picture) and 2 + t (sound track t), one frame a
// picture.
class LumoSampleTable {
public:
    // By the clip's essence format: 0 D-10, 1 DV, 2 MPEG HD, 3 the disc
    // proxy; another raises -50 "Unsupported codec".
    static std::shared_ptr<LumoSampleTable> sampleTableWithConverter(LumoConverter& converter);

    explicit LumoSampleTable(LumoConverter& converter);
    virtual ~LumoSampleTable() = default;
    LumoSampleTable(LumoSampleTable const&) = delete;
    LumoSampleTable& operator=(LumoSampleTable const&) = delete;

    virtual std::int64_t indexCount();
    virtual std::uint64_t pictureOffsetForIndex(std::uint32_t index);
    virtual std::uint64_t pictureSizeForIndex(std::uint32_t index);
    // Frames the picture covers; 0: it has no sample of its own.
    virtual int pictureFrameCountForIndex(std::uint32_t index) { return 1; }
    virtual std::uint64_t soundOffsetForIndex(std::uint32_t index, std::uint16_t track);
    // Display index minus decode index of the picture stored there, in
    // frames.
    virtual std::int8_t displayOffsetForIndex(std::uint32_t index);
    virtual std::uint32_t sampleFlagsForIndex(std::uint32_t index);

protected:
    PaldMXFIndexTable& index();
    // Of the first `count` edit units, those that the file holds whole: the
    // ones before the first whose picture or sound of any track (the bytes
    // the movie refers to) lies partly or wholly past the file's end. A cut
    // file gives the part that is there, not the count its metadata or
    // index promises; one that holds not one edit unit whole raises readErr
    // "The media file ended after 0 of <count> edit units". With a constant
    // size, the edit units that start past the end are left out before any
    // is looked at, so a damaged duration never costs a walk over millions.
    // The count as it is when the file's size is not known.
    std::int64_t editUnitsInFile(LumoConverter& converter, std::int64_t count, bool constantSize);

    std::shared_ptr<PaldMXFIndexTable> index_;
};

// The element's first 20 bytes are no part of the picture or sound. The
// count is the index's, held to the edit units the file holds whole.
class LumoMPEGHDSampleTable : public LumoSampleTable {
public:
    explicit LumoMPEGHDSampleTable(LumoConverter& converter);
    std::int64_t indexCount() override { return count_; }
    std::uint64_t pictureOffsetForIndex(std::uint32_t index) override;
    std::uint64_t pictureSizeForIndex(std::uint32_t index) override;
    std::uint64_t soundOffsetForIndex(std::uint32_t index, std::uint16_t track) override;

private:
    std::int64_t count_ = 0;
};

// Constant-size edit units: the count is the clip's duration (held to the
// edit units the file holds whole) and every picture the DV frame size of
// the rate.
class LumoDVSampleTable : public LumoSampleTable {
public:
    explicit LumoDVSampleTable(LumoConverter& converter);
    std::int64_t indexCount() override { return duration_; }
    std::uint64_t pictureOffsetForIndex(std::uint32_t index) override;
    // Raises "Unknown DV Format" for a format other than 1 to 3.
    std::uint64_t pictureSizeForIndex(std::uint32_t index) override;
    std::uint64_t soundOffsetForIndex(std::uint32_t index, std::uint16_t track) override;

private:
    std::int64_t duration_ = 0;
    int format_ = 0;
};

// The picture is the whole KLV item; the sound starts past the KLV header
// and the AES3 element's 4-byte header. The count is the clip's duration,
// held to the edit units the file holds whole.
class LumoD10SampleTable : public LumoSampleTable {
public:
    explicit LumoD10SampleTable(LumoConverter& converter);
    std::int64_t indexCount() override { return duration_; }
    std::uint64_t soundOffsetForIndex(std::uint32_t index, std::uint16_t track) override;

private:
    std::int64_t duration_ = 0;
};

// The proxy, read whole while the table is made. Questions about a picture
// beyond the table raise std::out_of_range.
class LumoGDProxySampleTable : public LumoSampleTable, public PaldMXFReaderDelegate {
public:
    // One per frame; a frame the parser made has only its frame count 0.
    struct VideoSample {
        std::uint64_t sampleOffset = 0;
        std::uint32_t sampleSize = 0;
        int frameCount = 1;
        long flags = 0;
    };

    explicit LumoGDProxySampleTable(LumoConverter& converter);

    std::int64_t indexCount() override { return duration_; }
    std::uint64_t pictureOffsetForIndex(std::uint32_t index) override;
    std::uint64_t pictureSizeForIndex(std::uint32_t index) override;
    int pictureFrameCountForIndex(std::uint32_t index) override;
    std::uint64_t soundOffsetForIndex(std::uint32_t index, std::uint16_t track) override;
    std::uint32_t sampleFlagsForIndex(std::uint32_t index) override;
    VideoSample const& videoSampleAtIndex(std::uint32_t index) const { return videoSamples_.at(index); }
    std::size_t recordedFrames() const { return videoSamples_.size(); }

    bool editUnitDidEnd(Foundation::Dictionary const& essence) override;

private:
    std::int64_t duration_ = 0;
    int format_ = 0;
    std::uint64_t editUnitCount_ = 0;
    std::vector<VideoSample> videoSamples_;
    std::vector<std::vector<std::uint64_t>> audioSamples_{4};
    std::shared_ptr<SequenceGenerator> sequenceGenerator_;
};

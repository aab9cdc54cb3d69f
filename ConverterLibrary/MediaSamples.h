// What converters hand to the media writers, one record per sample, and
// what a direct writer answers about a sample it wrote. A record owns the
// handles it carries: they pass to the writer with the record, which
// disposes of every handle it does not keep. A field that a converter
// leaves out reads as 0, false, empty or null.
#pragma once

#include "Foundation/Data.h"
#include "QuickTime/Descriptions.h"
#include "QuickTime/Handles.h"
#include "QuickTime/Kit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Disposes of a handle read as a block of `Record`.
template <class Record>
struct HandleDisposer {
    using pointer = Record**;
    void operator()(Record** handle) const noexcept
    {
        QuickTime::DisposeHandle(reinterpret_cast<QuickTime::Handle>(handle));
    }
};

// The one owner of a handle, moved along with the record that holds it.
template <class Record = char>
using UniqueHandle = std::unique_ptr<Record*, HandleDisposer<Record>>;

// The same handle seen as the sample description every record starts with.
template <class Record>
QuickTime::SampleDescriptionHandle sampleDescriptionOf(UniqueHandle<Record> const& handle)
{
    return reinterpret_cast<QuickTime::SampleDescriptionHandle>(handle.get());
}

// The bytes of a sample are `sample` followed by `shared`. `sample` holds
// what the converter made itself; `shared` lies in the essence the reader
// handed over, which the converter keeps alive until the writer's append
// returns, so that a picture or sound taken as it is reaches the chunk with
// one copy. Either may be empty. When `keep` is the reader's value that
// `shared` lies in, a chunked writer may hold on to it and write the bytes
// from there when the chunk goes out, with no copy at all.
struct SampleBytes {
    std::vector<std::uint8_t> sample;
    std::span<std::uint8_t const> shared;
    Foundation::Data keep;

    std::size_t size() const { return sample.size() + shared.size(); }
    bool empty() const { return size() == 0; }
    // The bytes in one piece: `shared` itself when `sample` is empty, else
    // `sample` with `shared` appended to it.
    std::span<std::uint8_t const> contiguous();
};

// One picture: the coded frame and its image description, with what the
// long-GOP formats add.
struct PictureSample : SampleBytes {
    UniqueHandle<QuickTime::ImageDescription> description;
    // A key frame (the formats whose every picture is one say so).
    bool sync = false;
    // Media sample flags, the MPEG-2 picture coding type (1 I, 2 P, 3 B),
    // the display offset in movie time units and whether a group-of-pictures
    // header precedes the picture.
    QuickTime::MediaSampleFlags flags = 0;
    std::uint32_t type = 0;
    std::int64_t offset = 0;
    bool gopStart = false;
};

// The sound of one output channel (or of the one interleaved track) in one
// edit unit. A channel without data is a record left empty.
struct SoundSample : SampleBytes {
    UniqueHandle<QuickTime::SoundDescription> description;
    // Sound sample frames in `sample`.
    std::uint64_t count = 0;
    // 2 or 3 for D-10 sound, which says so with every sample.
    int bytesPerSample = 0;
};

// One timecode: a 4-byte handle holding the frame number, big-endian, its
// description, and how long it lasts in movie time units (without which a
// writer adds nothing).
struct TimecodeSample {
    UniqueHandle<> timecode;
    UniqueHandle<QuickTime::TimeCodeDescription> description;
    std::optional<std::int32_t> duration;
};

// Where a sample landed in the movie file and what describes it. Pictures
// and sound fill offset to height (description and data reference when
// there are some); a timecode record has duration, count (1), track,
// timescale, description, sample (the 4-byte frame number), width and
// height.
struct MediaReferenceRecord {
    std::optional<std::int64_t> offset;
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> duration;
    std::optional<std::int16_t> flags;
    // Held wider than the 16 bits the record once had, so that a long sound
    // sample keeps its true count.
    std::optional<std::uint32_t> count;
    std::optional<std::int32_t> track;
    std::optional<std::int32_t> timescale;
    std::optional<std::vector<std::uint8_t>> description;
    std::shared_ptr<QuickTime::QTDataReference> datareference;
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    std::optional<std::vector<std::uint8_t>> sample;
};

// The typed reading of a reference record, 0 for a missing field.
namespace MXFMediaSampleDescription {

std::int64_t sampleOffset(MediaReferenceRecord const& record);
std::uint32_t sampleSize(MediaReferenceRecord const& record);
std::uint32_t sampleDuration(MediaReferenceRecord const& record);
std::int16_t sampleFlags(MediaReferenceRecord const& record);
std::uint32_t sampleCount(MediaReferenceRecord const& record);
std::int32_t sampleWidth(MediaReferenceRecord const& record);
std::int32_t sampleHeight(MediaReferenceRecord const& record);
std::int32_t sampleTimescale(MediaReferenceRecord const& record);
std::int32_t sampleTrackID(MediaReferenceRecord const& record);
// A new handle holding a copy of the description's bytes, the caller's to
// dispose of; null when there is none, it is empty or no memory is left.
QuickTime::SampleDescriptionHandle sampleDescription(MediaReferenceRecord const& record);
std::shared_ptr<QuickTime::QTDataReference> sampleDataReference(MediaReferenceRecord const& record);

} // namespace MXFMediaSampleDescription

/*
 * Joins the two parts of a sample into one run of bytes and reads reference records as plain
 * values. The record readers change nothing, and a missing field and a stored 0 look the same to
 * their callers.
 */
#include "ConverterLibrary/MediaSamples.h"

std::span<std::uint8_t const> SampleBytes::contiguous()
{
    if (sample.empty())
        return shared;
    if (!shared.empty()) {
        // With 4 bytes in `sample` and 100 in `shared`, `sample` ends up with 104 and `shared`
        // with none. Clearing `shared` keeps size() at 104 and stops a second call from appending
        // the same bytes again. The span answered then points into `sample`, so it ends with the
        // next change to that vector.
        sample.insert(sample.end(), shared.begin(), shared.end());
        shared = {};
    }
    return sample;
}

namespace MXFMediaSampleDescription {

std::int64_t sampleOffset(MediaReferenceRecord const& record)
{
    return record.offset.value_or(0);
}

std::uint32_t sampleSize(MediaReferenceRecord const& record)
{
    return record.size.value_or(0);
}

std::uint32_t sampleDuration(MediaReferenceRecord const& record)
{
    return record.duration.value_or(0);
}

std::int16_t sampleFlags(MediaReferenceRecord const& record)
{
    return record.flags.value_or(0);
}

std::uint32_t sampleCount(MediaReferenceRecord const& record)
{
    return record.count.value_or(0);
}

std::int32_t sampleWidth(MediaReferenceRecord const& record)
{
    return record.width.value_or(0);
}

std::int32_t sampleHeight(MediaReferenceRecord const& record)
{
    return record.height.value_or(0);
}

std::int32_t sampleTimescale(MediaReferenceRecord const& record)
{
    return record.timescale.value_or(0);
}

std::int32_t sampleTrackID(MediaReferenceRecord const& record)
{
    return record.track.value_or(0);
}

QuickTime::SampleDescriptionHandle sampleDescription(MediaReferenceRecord const& record)
{
    if (!record.description || record.description->empty())
        return nullptr;
    return reinterpret_cast<QuickTime::SampleDescriptionHandle>(QuickTime::NewHandleWithBytes(
        record.description->data(), static_cast<QuickTime::Size>(record.description->size())));
}

std::shared_ptr<QuickTime::QTDataReference> sampleDataReference(MediaReferenceRecord const& record)
{
    return record.datareference;
}

} // namespace MXFMediaSampleDescription

/*
 * Adds picture, sound and timecode samples straight to a QuickTime media and answers with records
 * that describe them. Picture and sound records are read back from the media, so they give the
 * place where the data landed; timecode records carry the sample's bytes themselves. Samples
 * belong between beginMediaEdits and endMediaEdits, and the latter puts the newly added stretch of
 * media into the track. How far the media has been inserted is remembered from one session to the
 * next. Access to the media goes through a getter that answers null once the storage is closed or
 * gone.
 */
#include "ConverterLibrary/MXFMedia.h"

#include "ConverterLibrary/EngineSupport.h"

#include "Foundation/Exception.h"

#include "QuickTime/Environment.h"
#include "QuickTime/Samples.h"

#include <exception>
#include <limits>

using namespace QuickTime;

namespace {

std::vector<std::uint8_t> handleBytes(Handle handle)
{
    if (handle == nullptr)
        return {};
    auto const* first = reinterpret_cast<std::uint8_t const*>(*handle);
    return std::vector<std::uint8_t>(first, first + GetHandleSize(handle));
}

bool fitsTimeValue(std::int64_t value)
{
    // TimeValue has 32 bits, which at a time scale of 48000 is about 12.4 hours.
    return value >= std::numeric_limits<TimeValue>::min() && value <= std::numeric_limits<TimeValue>::max();
}

} // namespace

void MXFMedia::check(long status, char const* step)
{
    // Turns a QuickTime status into an exception that names the failed step, so callers go on only
    // after noErr.
    if (status != noErr)
        Pald::throwMovieConversionException(status, step);
}

MXFMedia::MXFMedia(Media media, std::shared_ptr<MXFMovieStorage> const& storage, int sampleDuration)
    : media_(media), sampleDuration_(sampleDuration), storage_(storage)
{
}

Media MXFMedia::media() const
{
    if (media_ == nullptr)
        return nullptr;
    // QuickTime objects are handed out only while the storage exists and is open. The getters for
    // track, movie and handler build on this one and pass its null along.
    std::shared_ptr<MXFMovieStorage> const owner = storage();
    return owner && !owner->isClosed() ? media_ : nullptr;
}

QuickTime::Track MXFMedia::track() const
{
    Media const current = media();
    return current ? GetMediaTrack(current) : nullptr;
}

Movie MXFMedia::movie() const
{
    QuickTime::Track const current = track();
    return current ? GetTrackMovie(current) : nullptr;
}

MediaHandler MXFMedia::mediaHandler() const
{
    Media const current = media();
    return current ? GetMediaHandler(current) : nullptr;
}

void MXFMedia::beginMediaEdits()
{
    Media const current = media();
    if (current == nullptr)
        Pald::throwMovieConversionException(paramErr, "beginMediaEdits: _media is nil");
    // A session already open is left as it is, so repeated calls do not nest.
    if (editing_)
        return;
    check(BeginMediaEdits(current), "BeginMediaEdits");
    // Set after the call has succeeded, so a failure does not leave a session marked open.
    editing_ = true;
}

void MXFMedia::endMediaEdits()
{
    Media const current = media();
    if (current == nullptr)
        Pald::throwMovieConversionException(paramErr, "endMediaEdits: _media is nil");
    // Without an open session nothing is inserted into the track.
    if (!editing_)
        return;
    check(EndMediaEdits(current), "EndMediaEdits");
    std::int64_t const duration = GetMediaDecodeDuration(current);
    if (duration > 0) {
        // The media's duration covers all sessions, so just the part after insertTime_ is new.
        // With insertTime_ 300, duration 750 and corrections of 10 for the start and 5 for the
        // length, 435 units from 310 go in.
        std::int64_t const start = insertTime_ + insertTimeCorrection_;
        std::int64_t const length = duration - insertTime_ - insertTimeCorrection_ - durationCorrection_;
        if (length > 0) {
            // Edits count in 32 bits: a media beyond them cannot be put into
            // the track whole, and a part of it would be a wrong movie.
            if (!fitsTimeValue(start) || !fitsTimeValue(length))
                Pald::throwMovieConversionException(invalidDuration, "InsertMediaIntoTrack");
            // The -1 appends at the end of the track, and fixed1 plays the media at its normal
            // rate.
            check(InsertMediaIntoTrack(GetMediaTrack(current), -1, static_cast<TimeValue>(start),
                                       static_cast<TimeValue>(length), fixed1),
                  "InsertMediaIntoTrack");
        }
        // Moves on to the full duration, also when the corrections left nothing to insert, so the
        // next session starts behind everything seen here.
        insertTime_ = duration;
    }
    editing_ = false;
}

void MXFMedia::trimEmptyTracks()
{
    Media const current = media();
    // A media with any decode duration keeps its track.
    if (current == nullptr || GetMediaDecodeDuration(current) > 0)
        return;
    DisposeMovieTrack(GetMediaTrack(current));
    // The media goes with its track, so the pointer is dropped and later calls find no media.
    media_ = nullptr;
}

std::optional<MediaReferenceRecord> MXFMedia::appendPictureSample(PictureSample sample)
{
    // A picture without data or description is an error, whereas appendSoundSample skips such a
    // sample and answers nothing.
    if (sample.empty())
        Pald::throwMovieConversionException(paramErr, "No picture sample data");
    if (!sample.description)
        Pald::throwMovieConversionException(paramErr, "No picture sample description");
    SampleDescriptionHandle const description = sampleDescriptionOf(sample.description);
    // Sync samples are the unmarked case in QuickTime; just the others need a flag.
    MediaSampleFlags const flags = sample.sync ? 0 : mediaSampleNotSync;
    TimeValue64 time = 0;
    // QuickTime takes the sample as one block of memory, so its parts are needed in a single run.
    std::span<std::uint8_t const> const bytes = sample.contiguous();
    // One sample with a display offset of 0; time receives the decode time at which it was added
    // and serves to look it up below.
    check(AddMediaSample2(media(), bytes.data(), bytes.size(), sampleDuration(), 0, description, 1, flags, &time),
          "AddMediaSample2 (Video)");
    try {
        return mediaSampleReferenceDescriptionAtTime(time, description, 1);
    } catch (std::exception const&) {
        // The sample is already in the media here, so a failed lookup costs the record and not the
        // picture.
        Foundation::log("appendPictureSample: %lld", static_cast<long long>(time));
        return std::nullopt;
    }
}

std::optional<MediaReferenceRecord> MXFMedia::appendSoundSample(SoundSample sample)
{
    if (sample.empty() || sample.count == 0 || !sample.description)
        return std::nullopt;
    SampleDescriptionHandle const description = sampleDescriptionOf(sample.description);
    TimeValue64 time = 0;
    std::span<std::uint8_t const> const bytes = sample.contiguous();
    // Each sound sample lasts one unit of the media's time scale, so a count of 1024 lengthens the
    // media by 1024 units.
    check(AddMediaSample2(media(), bytes.data(), bytes.size(), 1, 0, description, sample.count, 0, &time),
          "AddMediaSample2 (Sound)");
    try {
        return mediaSampleReferenceDescriptionAtTime(time, description, static_cast<int>(sample.count));
    } catch (std::exception const&) {
        Foundation::log("appendSoundSample: %lld", static_cast<long long>(time));
        return std::nullopt;
    }
}

std::optional<MediaReferenceRecord> MXFMedia::appendTimecodeSample(TimecodeSample sample)
{
    SampleDescriptionHandle const description = sampleDescriptionOf(sample.description);
    Handle const timecode = sample.timecode.get();
    TimeValue time = 0;
    // An incomplete timecode sample is not added to the media, yet a record is still returned for
    // it.
    if (timecode != nullptr && description != nullptr && sample.duration)
        check(AddMediaSample(media(), timecode, 0, static_cast<unsigned long>(GetHandleSize(timecode)),
                             *sample.duration, description, 1, 0, &time),
              "AddMediaSample (Timecode)");
    return mediaSampleDescriptionAtTime(time, timecode, description, sample.duration);
}

namespace {

// The track's size in whole pixels, rounded.
void trackSize(QuickTime::Track track, MediaReferenceRecord& record)
{
    // Without a track both stay zero, and so does the recorded size.
    Fixed width = 0;
    Fixed height = 0;
    if (track != nullptr)
        GetTrackDimensions(track, &width, &height);
    record.width = static_cast<std::int32_t>(FixedToInt(width));
    record.height = static_cast<std::int32_t>(FixedToInt(height));
}

} // namespace

MediaReferenceRecord MXFMedia::mediaSampleReferenceDescriptionAtTime(std::int64_t time,
                                                                     SampleDescriptionHandle description, int count)
{
    Media const current = media();
    // GetMediaSampleReferences64 has 64-bit data offsets but takes a 32-bit time, so a later time
    // must be refused before the cast cuts it.
    if (!fitsTimeValue(time))
        Pald::throwMovieConversionException(invalidTime, "GetMediaSampleReferences64");
    SampleReference64Record reference;
    long entries = 0;
    TimeValue sampleTime = 0;
    // Room for one entry is enough, as samples added in one call share a description and duration.
    check(GetMediaSampleReferences64(current, static_cast<TimeValue>(time), &sampleTime, nullptr, nullptr, 1, &entries,
                                     &reference),
          "GetMediaSampleReferences64");
    MediaReferenceRecord record;
    record.offset = reference.dataOffset;
    record.size = reference.dataSize;
    record.duration = static_cast<std::uint32_t>(reference.durationPerSample);
    record.flags = reference.sampleFlags;
    // The count comes from the caller, who knows how many samples were added, and not from the
    // reference that was read.
    record.count = static_cast<std::uint32_t>(count);
    record.track = static_cast<std::int32_t>(GetTrackID(track()));
    record.timescale = GetMediaTimeScale(current);
    if (description != nullptr)
        record.description = handleBytes(reinterpret_cast<Handle>(description));
    // The storage is held by a shared pointer while its data reference is read.
    if (std::shared_ptr<MXFMovieStorage> const owner = storage())
        record.datareference = owner->dataReference();
    trackSize(track(), record);
    return record;
}

MediaReferenceRecord MXFMedia::mediaSampleDescriptionAtTime(std::int64_t, Handle sample,
                                                            SampleDescriptionHandle description,
                                                            std::optional<std::int32_t> duration)
{
    // Nothing is looked up in the media, so offset, size and data reference keep their defaults;
    // the time is not used.
    MediaReferenceRecord record;
    if (duration)
        record.duration = static_cast<std::uint32_t>(*duration);
    record.count = 1;
    QuickTime::Track const current = track();
    // A missing track or media gives 0 here instead of an exception.
    record.track = current ? static_cast<std::int32_t>(GetTrackID(current)) : 0;
    record.timescale = media() ? GetMediaTimeScale(media()) : 0;
    if (description != nullptr)
        record.description = handleBytes(reinterpret_cast<Handle>(description));
    // The timecode's bytes are copied, so the record does not depend on the handle afterwards.
    if (sample != nullptr)
        record.sample = handleBytes(sample);
    trackSize(current, record);
    return record;
}

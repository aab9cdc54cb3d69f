/*
 * Builds movies whose picture and sound samples are references into a proxy, with a background
 * track for the stretch where samples are still missing. builderWithReferences shapes a
 * LumoReferenceMovie from the first picture record, and appendProxyReferences then sends records
 * by type to that movie's append methods. Picture and sound end in appendSampleReferences, which
 * adds a record to the track's media and then inserts the new media into the track; timecode bytes
 * are stored through the in-memory data reference instead. Sound and timecode tracks come into
 * being with their first record, so the data reference given at creation is kept for later.
 */
#include "ConverterApplication/core/media/movies/LumoReferenceMovieBuilder.h"

#include "ConverterLibrary/LumoConverter.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/MediaSamples.h"
#include "QuickTime/Properties.h"
#include "QuickTime/Samples.h"

#include "Foundation/Exception.h"
#include "QuickTime/Environment.h"

#include <algorithm>
#include <limits>

namespace {

// Owns a description copied out of a record.
struct RecordDescription {
    // May be null when the record yields no description, so users test it before passing it on.
    // The destructor frees it on whichever return path the caller takes.
    QuickTime::SampleDescriptionHandle handle;
    explicit RecordDescription(MediaReferenceRecord const& record) : handle(MXFMediaSampleDescription::sampleDescription(record))
    {
    }
    ~RecordDescription()
    {
        if (handle != nullptr)
            QuickTime::DisposeHandle(reinterpret_cast<QuickTime::Handle>(handle));
    }
    // A copy would dispose the same handle twice.
    RecordDescription(RecordDescription const&) = delete;
    RecordDescription& operator=(RecordDescription const&) = delete;
};

// A Fixed keeps whole pixels in its upper 16 bits: 1280 becomes 0x05000000. The shift is done
// unsigned, and sizes from 32768 on no longer fit the signed result.
QuickTime::Fixed fixedPixels(int pixels)
{
    return static_cast<QuickTime::Fixed>(static_cast<std::uint32_t>(pixels) << 16);
}

} // namespace

QuickTime::OSErr appendSampleReferences(QuickTime::Track track, MediaReferenceRecord const& sample)
{
    std::uint32_t const count = MXFMediaSampleDescription::sampleCount(sample);
    if (count == 0)
        return QuickTime::paramErr;
    RecordDescription const description(sample);
    if (description.handle == nullptr)
        return QuickTime::paramErr;
    QuickTime::Media const media = QuickTime::GetTrackMedia(track);
    if (media == nullptr)
        return QuickTime::GetMoviesError();
    // One reference record stands for the whole run of samples, which therefore share one size,
    // duration and set of flags and lie back to back from the offset.
    QuickTime::SampleReference64Record reference{MXFMediaSampleDescription::sampleOffset(sample),
                                      MXFMediaSampleDescription::sampleSize(sample),
                                      static_cast<QuickTime::TimeValue>(MXFMediaSampleDescription::sampleDuration(sample)),
                                      count, MXFMediaSampleDescription::sampleFlags(sample)};
    // Receives where the new samples start in the media; the insertion below needs it to pick out
    // this run and not an earlier one.
    QuickTime::TimeValue mediaTime = 0;
    if (QuickTime::OSErr const status = QuickTime::AddMediaSampleReferences64(media, description.handle, 1, &reference, &mediaTime);
        status != QuickTime::noErr)
        return status;
    // Multiplied in 64 bits and checked before narrowing: 3,000,000 samples of 1001 units make
    // 3,003,000,000, more than the 2,147,483,647 a TimeValue holds.
    std::int64_t const length = std::int64_t{reference.durationPerSample} * count;
    if (length > std::numeric_limits<QuickTime::TimeValue>::max())
        return QuickTime::invalidDuration;
    // A track start of -1 means the end of the track, so the order of calls is the order of play.
    // The length is in the media's time scale, and fixed1 keeps the normal speed.
    return QuickTime::InsertMediaIntoTrack(track, -1, mediaTime, static_cast<QuickTime::TimeValue>(length), QuickTime::fixed1);
}

// ---- the placeholder ------------------------------------------------------------------

std::shared_ptr<LumoPlaceholderMovie> LumoPlaceholderMovie::placeholderMovie(QuickTime::TimeScale timeScale)
{
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    if (movie == nullptr)
        return nullptr;
    QuickTime::SetMovieTimeScale(movie, timeScale);
    // SetMovieTimeScale returns no status, so its failure is read from GetMoviesError. No QTMovie
    // owns the bare movie yet, which is why it is disposed by hand here.
    if (QuickTime::GetMoviesError() != QuickTime::noErr) {
        QuickTime::DisposeMovie(movie);
        return nullptr;
    }
    return std::make_shared<LumoPlaceholderMovie>(QuickTime::QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr));
}

std::shared_ptr<QuickTime::QTDataReference> const& LumoPlaceholderMovie::handleDataRef()
{
    // Made on first use and then shared, so the background track and the timecode track of one
    // movie go through the same data reference.
    if (!handleDataRef_)
        handleDataRef_ = Lumo::handleDataReference();
    return handleDataRef_;
}

QuickTime::OSErr LumoPlaceholderMovie::addQuartzTrackWithResourceName(std::string const& name, QuickTime::Fixed width, QuickTime::Fixed height,
                                                           QuickTime::TimeValue duration)
{
    // A different name, size or duration takes effect only after removeBackgroundTrack has cleared
    // the old track.
    if (backgroundTrack_ != nullptr)
        return QuickTime::noErr;
    try {
        // The new track is written straight into backgroundTrack_, which the early return above
        // and removeBackgroundTrack both go by.
        return Lumo::AddPlaceholderTrackToMovie(quickTimeMovie(), width, height, duration, name, *handleDataRef(),
                                                &backgroundTrack_);
    } catch (Foundation::Exception const& missing) {
        // Turned into a status because callers of this method check an OSErr; exceptions of other
        // types still pass through.
        Foundation::log("LumoPlaceholderMovie: %s", missing.what());
        return QuickTime::fnfErr;
    }
}

void LumoPlaceholderMovie::removeBackgroundTrack()
{
    if (backgroundTrack_ != nullptr)
        QuickTime::DisposeMovieTrack(backgroundTrack_);
    // Must be cleared along with the track: otherwise the next add would take the disposed track
    // for a present one and do nothing.
    backgroundTrack_ = nullptr;
}

// ---- the reference movie -------------------------------------------------------------

std::shared_ptr<LumoReferenceMovie> LumoReferenceMovie::movieReferringToDataReference(
    std::shared_ptr<QuickTime::QTDataReference> dataReference, int width, int height, QuickTime::TimeScale timeScale)
{
    // A size of 0 is accepted, a time scale of 0 is not. The data reference is checked here
    // because it is dereferenced below.
    if (!dataReference || width < 0 || height < 0 || timeScale <= 0)
        return nullptr;
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    if (movie == nullptr)
        return nullptr;
    QuickTime::SetMovieTimeScale(movie, timeScale);
    QuickTime::Track video = nullptr;
    // The track is given the same time scale as the movie, so a picture sample of 1001 units also
    // lasts 1001 movie units.
    if (Lumo::addTrackToMovie(movie, fixedPixels(width), fixedPixels(height), 0, timeScale, QuickTime::VideoMediaType, *dataReference,
                              &video) != QuickTime::noErr) {
        QuickTime::DisposeMovie(movie);
        return nullptr;
    }
    auto made = std::make_shared<LumoReferenceMovie>(QuickTime::QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr));
    // The movie owns the track; this is a plain handle that holds good as long as the movie does.
    // A movie made through the inherited constructor has neither this track nor the media data
    // reference.
    made->videoTrack_ = video;
    made->mediaDataRef_ = std::move(dataReference);
    return made;
}

QuickTime::OSErr LumoReferenceMovie::appendVideoSampleReference(MediaReferenceRecord const& sample)
{
    // Without a picture track the record is dropped and the call still reports noErr.
    return videoTrack_ == nullptr ? QuickTime::OSErr{QuickTime::noErr} : appendSampleReferences(videoTrack_, sample);
}

QuickTime::OSErr LumoReferenceMovie::appendAudioSampleReference(MediaReferenceRecord const& sample, int index)
{
    if (index < 0 || index >= static_cast<int>(audioTracks_.size()))
        return QuickTime::paramErr;
    // A reference to the slot, so that addTrackToMovie below stores the new track directly in the
    // array.
    QuickTime::Track& track = audioTracks_[static_cast<std::size_t>(index)];
    if (track == nullptr) {
        // The media counts in the sound record's own time scale, independent of the movie's: its
        // sample durations then need no conversion. Making the track also requires mediaDataRef_,
        // which movieReferringToDataReference sets.
        QuickTime::TimeScale const scale = MXFMediaSampleDescription::sampleTimescale(sample);
        if (QuickTime::OSErr const status = Lumo::addTrackToMovie(quickTimeMovie(), 0, 0, 0x100, scale, QuickTime::SoundMediaType,
                                                       *mediaDataRef_, &track);
            status != QuickTime::noErr) {
            // Leaves the slot empty, so the next record of this channel tries again to make the
            // track.
            track = nullptr;
            return status;
        }
    }
    return appendSampleReferences(track, sample);
}

QuickTime::OSErr LumoReferenceMovie::appendTimecodeSample(MediaReferenceRecord const& sample)
{
    // Checked before the track is made, so that a record without bytes does not leave an empty
    // timecode track behind.
    if (!sample.sample || sample.sample->empty())
        return QuickTime::paramErr;
    if (timecodeTrack_ == nullptr) {
        QuickTime::TimeScale const scale = MXFMediaSampleDescription::sampleTimescale(sample);
        // The bytes come with the record and have no place in the proxy file, hence the in-memory
        // data reference here instead of mediaDataRef_.
        if (QuickTime::OSErr const status = Lumo::addTrackToMovie(quickTimeMovie(), 0, 0, 0, scale, QuickTime::TimeCodeMediaType,
                                                       *handleDataRef(), &timecodeTrack_);
            status != QuickTime::noErr) {
            timecodeTrack_ = nullptr;
            return status;
        }
    }
    RecordDescription const description(sample);
    if (description.handle == nullptr)
        return QuickTime::paramErr;
    return Lumo::addSamplesToTrack(timecodeTrack_, sample.sample->data(), sample.sample->size(), description.handle,
                                   static_cast<QuickTime::TimeValue>(MXFMediaSampleDescription::sampleDuration(sample)), 1);
}

QuickTime::OSErr LumoReferenceMovie::addBackgroundTrack(std::string const& name, QuickTime::TimeValue duration)
{
    if (videoTrack_ == nullptr)
        return QuickTime::paramErr;
    QuickTime::Fixed width = 0;
    QuickTime::Fixed height = 0;
    // The dimensions come back as 16.16 values already, so they go on without fixedPixels.
    QuickTime::GetTrackDimensions(videoTrack_, &width, &height);
    QuickTime::OSErr const status = addQuartzTrackWithResourceName(name, width, height, duration);
    // QuickTime draws higher layer numbers further back: with the pictures on layer 0 the
    // background goes to layer 1, and pictures cover it as they arrive. An already present
    // background track also reports noErr and is layered again.
    if (status == QuickTime::noErr && backgroundTrack() != nullptr)
        QuickTime::SetTrackLayer(backgroundTrack(), static_cast<short>(QuickTime::GetTrackLayer(videoTrack_) + 1));
    return status;
}

QuickTime::OSErr LumoReferenceMovie::setVideoTrackApertureModeDimensionsUsingSampleDescription(
    QuickTime::SampleDescriptionHandle description)
{
    if (videoTrack_ == nullptr)
        return QuickTime::paramErr;
    return QuickTime::SetTrackApertureModeDimensionsUsingSampleDescription(videoTrack_, description);
}

QuickTime::OSErr LumoReferenceMovie::setMediaDataReference(QuickTime::QTDataReference const& dataReference)
{
    QuickTime::OSType const type = QuickTime::OSTypeFromString(dataReference.dataRefType());
    // Data reference indexes count from 1. If the picture track fails, the sound tracks keep their
    // old reference; the timecode track is left alone because its samples do not lie in the proxy.
    if (videoTrack_ != nullptr)
        if (QuickTime::OSErr const status = QuickTime::SetMediaDataRef(QuickTime::GetTrackMedia(videoTrack_), 1, dataReference.dataRef(), type);
            status != QuickTime::noErr)
            return status;
    QuickTime::OSErr status = QuickTime::noErr;
    for (QuickTime::Track const track : audioTracks_)
        if (track != nullptr)
            status = QuickTime::SetMediaDataRef(QuickTime::GetTrackMedia(track), 1, dataReference.dataRef(), type);
    return status;
}

// ---- the builder ------------------------------------------------------------------------

std::shared_ptr<LumoReferenceMovieBuilder> LumoReferenceMovieBuilder::builderWithReferences(
    std::vector<LumoMediaReference> const& references, std::int64_t duration)
{
    // The first picture record only lends its properties here. To have its samples in the movie,
    // the caller passes it to appendProxyReferences as well.
    auto const picture = std::find_if(references.begin(), references.end(),
                                      [](LumoMediaReference const& entry) { return entry.type == "picture"; });
    if (picture == references.end())
        return nullptr;
    MediaReferenceRecord const& sample = picture->reference;
    std::shared_ptr<LumoReferenceMovie> const movie = LumoReferenceMovie::movieReferringToDataReference(
        MXFMediaSampleDescription::sampleDataReference(sample), MXFMediaSampleDescription::sampleWidth(sample),
        MXFMediaSampleDescription::sampleHeight(sample), MXFMediaSampleDescription::sampleTimescale(sample));
    if (!movie)
        return nullptr;
    {
        RecordDescription const description(sample);
        // The status is not looked at: if this fails or there is no description, the track keeps
        // the plain width and height it was made with.
        if (description.handle != nullptr)
            movie->setVideoTrackApertureModeDimensionsUsingSampleDescription(description.handle);
    }
    movie->movie()->setApertureMode("production");
    if (duration > 0) {
        // The movie counts in the record's time scale, so frames times the sample duration give
        // movie units: 250 frames of 1001 units make 250250. Longer products are capped below at
        // the largest TimeValue. A background that cannot be added does not stop the builder from
        // being made.
        std::int64_t const length = duration * MXFMediaSampleDescription::sampleDuration(sample);
        movie->addBackgroundTrack("Loading", static_cast<QuickTime::TimeValue>(
                                                 std::min<std::int64_t>(length, std::numeric_limits<QuickTime::TimeValue>::max())));
    }
    auto builder = std::make_shared<LumoReferenceMovieBuilder>();
    builder->referenceMovie_ = movie;
    return builder;
}

void LumoReferenceMovieBuilder::appendProxyReferences(std::vector<LumoMediaReference> const& references)
{
    // A builder made directly, or one whose movie was set to null, ignores the records.
    if (!referenceMovie_)
        return;
    for (LumoMediaReference const& entry : references) {
        // A sound entry without an index goes to the first sound track, and entries of an unknown
        // type are passed over. Since samples are added at the end of their track, records of one
        // track must come in playing order.
        if (entry.type == "picture")
            referenceMovie_->appendVideoSampleReference(entry.reference);
        else if (entry.type == "sound")
            referenceMovie_->appendAudioSampleReference(entry.reference, entry.index.value_or(0));
        else if (entry.type == "timecode")
            referenceMovie_->appendTimecodeSample(entry.reference);
    }
}

// Movies shown for a clip that has no finished proxy. A placeholder movie is
// an empty movie of the clip's time scale that can carry a background track
// showing a composition of the application's resources ("NoMedia" while
// there is no proxy, "Loading" where samples are still missing). A
// reference movie is a placeholder with a picture track, up to eight sound
// tracks and a timecode track whose samples are references into the proxy
// file while the conversion writes it, so that the part written so far
// plays. The builder fills one from the references the converter reports.
#pragma once

#include "QuickTime/Kit.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LumoMediaReference;
struct MediaReferenceRecord;

// Adds the record's samples to the end of the track's media, as references
// to where they lie (offsets of 64 bits: a proxy may pass 4 GiB), and
// inserts them at the end of the track. paramErr for a record without
// samples or description; otherwise the first failing call's status.
QuickTime::OSErr appendSampleReferences(QuickTime::Track track, MediaReferenceRecord const& sample);

class LumoPlaceholderMovie {
public:
    // A new empty movie of the time scale; null when the movie layer fails.
    static std::shared_ptr<LumoPlaceholderMovie> placeholderMovie(QuickTime::TimeScale timeScale);
    explicit LumoPlaceholderMovie(std::shared_ptr<QuickTime::QTMovie> movie) : movie_(std::move(movie)) {}
    virtual ~LumoPlaceholderMovie() = default;
    LumoPlaceholderMovie(LumoPlaceholderMovie const&) = delete;
    LumoPlaceholderMovie& operator=(LumoPlaceholderMovie const&) = delete;

    // Owns the movie: it lives as long as whoever holds this wrapper.
    std::shared_ptr<QuickTime::QTMovie> const& movie() const { return movie_; }
    QuickTime::Movie quickTimeMovie() const { return movie_->quickTimeMovie(); }
    // The in-memory data reference the movie's own samples go through.
    std::shared_ptr<QuickTime::QTDataReference> const& handleDataRef();

    // Adds the background track once: the composition of the resources
    // named so, of the size (16.16) and duration; noErr without a change
    // when there is one. fnfErr (logged) when the resources lack it.
    QuickTime::OSErr addQuartzTrackWithResourceName(std::string const& name, QuickTime::Fixed width,
                                                    QuickTime::Fixed height, QuickTime::TimeValue duration);
    void removeBackgroundTrack();
    QuickTime::Track backgroundTrack() const { return backgroundTrack_; }

private:
    std::shared_ptr<QuickTime::QTMovie> movie_;
    QuickTime::Track backgroundTrack_ = nullptr;
    std::shared_ptr<QuickTime::QTDataReference> handleDataRef_;
};

class LumoReferenceMovie : public LumoPlaceholderMovie {
public:
    // A movie of the time scale with one picture track of the size whose
    // media refers to the data reference (kept for the sound tracks); null
    // when the movie layer fails.
    static std::shared_ptr<LumoReferenceMovie> movieReferringToDataReference(
        std::shared_ptr<QuickTime::QTDataReference> dataReference, int width, int height,
        QuickTime::TimeScale timeScale);
    using LumoPlaceholderMovie::LumoPlaceholderMovie;

    QuickTime::OSErr appendVideoSampleReference(MediaReferenceRecord const& sample);
    // paramErr for a channel index outside 0 to 7; the sound track of the
    // index is made on its first reference.
    QuickTime::OSErr appendAudioSampleReference(MediaReferenceRecord const& sample, int index);
    // The record's "sample" bytes as one sample of the timecode track (made
    // on first use, its samples kept in the movie itself).
    QuickTime::OSErr appendTimecodeSample(MediaReferenceRecord const& sample);
    // The background track behind the picture track, of its size.
    QuickTime::OSErr addBackgroundTrack(std::string const& name, QuickTime::TimeValue duration);
    QuickTime::OSErr setVideoTrackApertureModeDimensionsUsingSampleDescription(
        QuickTime::SampleDescriptionHandle description);
    // Points the picture and every sound track made so far at the data
    // reference (the finished proxy); the status of the last one changed.
    // Sound tracks made later still take the one given at creation.
    QuickTime::OSErr setMediaDataReference(QuickTime::QTDataReference const& dataReference);

    QuickTime::Track videoTrack() const { return videoTrack_; }
    QuickTime::Track timecodeTrack() const { return timecodeTrack_; }
    QuickTime::Track audioTrack(int index) const { return audioTracks_.at(static_cast<std::size_t>(index)); }

private:
    QuickTime::Track videoTrack_ = nullptr;
    QuickTime::Track timecodeTrack_ = nullptr;
    std::array<QuickTime::Track, 8> audioTracks_{};
    std::shared_ptr<QuickTime::QTDataReference> mediaDataRef_;
};

class LumoReferenceMovieBuilder {
public:
    // A reference movie shaped by the first picture reference (its data
    // reference, size and time scale), with the "Loading" background over
    // `duration` frames when that is above 0; no sample is added yet. Null
    // when the list has no picture reference or the movie cannot be made.
    static std::shared_ptr<LumoReferenceMovieBuilder> builderWithReferences(
        std::vector<LumoMediaReference> const& references, std::int64_t duration);

    // Each reference to its track, in order; failures are skipped.
    void appendProxyReferences(std::vector<LumoMediaReference> const& references);

    std::shared_ptr<LumoReferenceMovie> const& referenceMovie() const { return referenceMovie_; }
    void setReferenceMovie(std::shared_ptr<LumoReferenceMovie> movie) { referenceMovie_ = std::move(movie); }

private:
    std::shared_ptr<LumoReferenceMovie> referenceMovie_;
};

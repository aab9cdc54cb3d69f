// Utilities over the movie layer that the conversion engine, the import
// component and the application share: a movie file's duration, time scale
// and poster; empty editable movies in temporary files; re-pointing media;
// adding tracks, samples and a placeholder track; removing tracks by type;
// frame arithmetic; sound channel layouts, muting and metering; the
// timecode track's display; apertures; the movie-changed wired action.
// They keep no state: every call works on the movie or track it is given.
#pragma once

#include "QuickTime/DataHandlers.h"
#include "QuickTime/Kit.h"
#include "QuickTime/Movies.h"

#include "Foundation/Exception.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What getMovieProperties finds of a movie file; a field is missing when its
// value is not available. Stored or handed on as a dictionary, the fields go
// under the keys below.
struct MovieProperties {
    std::optional<std::int64_t> duration;
    std::optional<QuickTime::TimeScale> timescale;
    std::optional<QuickTime::Image> poster;
};
inline constexpr char const* kMovieDurationPropertyKey = "Duration";
inline constexpr char const* kMovieTimescalePropertyKey = "Timescale";
inline constexpr char const* kMoviePosterPropertyKey = "Poster";

// A request handed to the main thread: the path goes in, the properties
// come back (missing when there is no file).
struct MoviePropertiesRequest {
    std::string path;
    std::optional<MovieProperties> properties;
};

// Grabs a movie's poster picture as picture file data (a 512-byte header of
// zeros, then the picture). Made for a movie, it shows the movie in its
// production aperture from then on.
class LumoMovieUtilitiesPicGrabber {
public:
    explicit LumoMovieUtilitiesPicGrabber(QuickTime::Movie movie);
    // The poster at the movie's poster time; nothing without a movie or a
    // picture there.
    void grabPicData();
    std::optional<Foundation::Data> const& data() const { return data_; }

private:
    QuickTime::Movie movie_;
    std::optional<Foundation::Data> data_;
};

class LumoMovieUtilities {
public:
    // --- movie files -------------------------------------------------------

    // Nothing when no file is at the path; empty properties when it does not
    // open as a movie. The poster is decoded on the main thread; a caller on
    // another thread waits for it, so the main run loop must be running.
    // An open that fails for a missing file on another thread is tried once
    // more on the main thread.
    static std::optional<MovieProperties> getMovieProperties(std::string const& path);
    static void private_getMoviePropertiesMainThread(MoviePropertiesRequest& request);
    // The picture at the movie's poster time, taken on the main thread (the
    // caller waits) in the movie's production aperture, which the movie
    // keeps; nothing when there is none.
    static std::optional<QuickTime::Image> getMoviePoster(QuickTime::Movie movie);
    // Of properties: 0 or nothing when missing.
    static std::int64_t movieDuration(MovieProperties const& properties);
    static std::int64_t movieTimescale(MovieProperties const& properties);
    static std::optional<QuickTime::Image> moviePoster(MovieProperties const& properties);

    // --- making and pointing movies --------------------------------------

    // Runs the movie's movie-changed wired action; failures are logged.
    static void triggerMovieChangedWiredAction(QuickTime::Movie movie);
    // Points data reference 1 of the media of every track of the media type
    // (of every track for type 0), in track order, at the reference. The
    // samples keep their offsets, which then count in the new data.
    static void setMovie(QuickTime::Movie movie, QuickTime::QTDataReference const& dataReferences,
                         QuickTime::OSType forTrackType);
    // A new in-memory data reference: a handle holding a new empty handle,
    // of type "hndl". The empty handle lives as long as the reference.
    static std::shared_ptr<QuickTime::QTDataReference> handleDataReference();
    // A new empty movie stored in a new file of the temporary folder
    // ($TMPDIR, else /tmp) that only its owner may read and write. The data
    // handler goes to `outDataHandler` (closed at once when that is null),
    // the status to `outError`: -1 when no file could be made, else the
    // failing step's. Null on failure, when the file made is removed again.
    static QuickTime::Movie quicktimeMovieFromTempFile(QuickTime::DataHandler* outDataHandler,
                                                       QuickTime::OSErr* outError);
    // An empty, inactive, editable movie over a new temporary movie file;
    // null when it cannot be made.
    static std::shared_ptr<QuickTime::QTMovie> editableEmptyMovie();
    static std::shared_ptr<QuickTime::QTMovie> movieWithQuickTimeMovie(QuickTime::Movie movie, bool disposeWhenDone,
                                                                      bool active, Foundation::Error* error);

    // --- of a movie ---------------------------------------------------------

    static long countTracksOfType(QuickTime::QTMovie const& movie, QuickTime::OSType mediaType);
    // Volume metering of every sound track.
    static void enableTrackVolumeMonitoring(QuickTime::QTMovie const& movie);
    static void disableTrackVolumeMonitoring(QuickTime::QTMovie const& movie);
    // The channels of the sound output's layout; 0 when it cannot be read
    // (there is no sound output here).
    static unsigned deviceChannelCount(QuickTime::QTMovie const& movie);
    static bool active(QuickTime::QTMovie const& movie);
    static void setActive(QuickTime::QTMovie const& movie, bool active);
    // Mutes the track for a bitmap of 0; otherwise unmutes it and gives it a
    // layout of its channels: bit i set is left (even i) or right (odd i),
    // clear is no channel.
    static void setEnabledChannels(QuickTime::QTMovie const& movie, std::uint32_t bitmap,
                                   QuickTime::QTTrack const& track);
    // Every sound track takes the bitmap's low bits, one per channel: each
    // track's channels count from bit 0.
    static void setEnabledAudioChannels(QuickTime::QTMovie const& movie, std::uint32_t bitmap);
    // From the track's channel layout: its descriptions (tag 0), the bits of
    // its bitmap (tag 0x10000), else the tag's low 16 bits; 0 when it
    // cannot be read (logged).
    static unsigned countAudioChannelsOnTrack(QuickTime::QTMovie const& movie, QuickTime::QTTrack const& track);

    // The decode duration of the first video sample in the movie's time
    // scale (rounded); 100 without one, when it cannot be read, or when it
    // is 65536 or more of its media's units (logged).
    static QuickTime::TimeValue64 sampleDuration(QuickTime::QTMovie const& movie);
    // The movie's duration less sampleDuration.
    static QuickTime::TimeValue64 lastTimeValue(QuickTime::QTMovie const& movie);
    // The time's value over sampleDuration, truncated; a sample duration of
    // 0 or less counts as 100 (logged).
    static std::int64_t frameForTime(QuickTime::QTMovie const& movie, QuickTime::QTTime time);
    static std::int64_t currentFrame(QuickTime::QTMovie const& movie);
    // The samples of the first video track's media; 0 without.
    static long frameCount(QuickTime::QTMovie const& movie);

    // Shows the first timecode track below the picture, as wide as the
    // picture and one line of its 18-point font high, or hides it (the
    // track stays enabled). Nothing without a timecode track.
    static void setTimecodeTrackVisibility(QuickTime::QTMovie const& movie, bool visible);
    // The time lies in [start, end) of some video track.
    static bool timeWithinVideoTrackRange(QuickTime::QTMovie const& movie, QuickTime::QTTime time);
    // The frame image at the time; nothing when there is none or when a
    // side is 0 or less or above 2000 pixels.
    static std::optional<QuickTime::Image> frameImageAtTimeWithSizeCheck(QuickTime::QTMovie const& movie,
                                                                         QuickTime::QTTime time);
    // The mode is the wrapper's name of it ("production", "clean",
    // "classic", "encodedPixels"), whose first four characters are its code.
    static void setApertureDimensionsAndMode(QuickTime::QTMovie& movie, std::string const& mode);
    static void setPlayHints(QuickTime::QTMovie const& movie, long hints, long mask);
    static void removeTracksOfType(QuickTime::QTMovie const& movie, std::string const& mediaType);
    static void removeTimecodeTracks(QuickTime::QTMovie const& movie);
    // Every video track takes the aperture dimensions (production, clean,
    // classic, encoded) of the tallest video track, the first of equals;
    // nothing when every height is 0.
    static void conformVideoTrackDimensions(QuickTime::QTMovie const& movie);
    static void setTrackDimensions(QuickTime::QTMovie const& movie, double width, double height);

    // --- of a track ----------------------------------------------------------

    // The source track's property, set on the track; unchanged when the
    // source's cannot be read.
    static void copyTrackProperty(QuickTime::QTTrack const& track, QuickTime::QTPropertyID propertyID,
                                  QuickTime::QTPropertyClass propertyClass, QuickTime::QTTrack const& fromTrack);
};

// Plain calls with movie-layer statuses. A call that fails after making a
// track disposes of it again: the movie is left as it was.
namespace Lumo {

// A new track of the size (16.16) and volume with a new media of the type
// and time scale on the data reference; the track goes to `outTrack` (when
// given) on success. The first failing call's status.
QuickTime::OSErr addTrackToMovie(QuickTime::Movie movie, QuickTime::Fixed width, QuickTime::Fixed height,
                                 short volume, QuickTime::TimeScale mediaTimeScale, QuickTime::OSType mediaType,
                                 QuickTime::QTDataReference const& dataReference, QuickTime::Track* outTrack);
// Adds `count` samples of the bytes to the track's media in a media edit
// session and inserts what they cover (count x duration) at the track's
// end, at rate 1.0. The first failing call's status.
QuickTime::OSErr addSamplesToTrack(QuickTime::Track track, std::uint8_t const* data, QuickTime::ByteCount size,
                                   QuickTime::SampleDescriptionHandle description,
                                   QuickTime::TimeValue durationPerSample, long count);
std::shared_ptr<QuickTime::QTDataReference> handleDataReference();
// Disposes of the first track of the media type until none is left.
void RemoveTracksOfType(QuickTime::Movie movie, QuickTime::OSType mediaType);
// A track in layer 100 (behind the others) of the size (16.16) that shows
// the main bundle's composition "<compositionName>.qtz" for `duration`
// from the movie's start: a 'qtz ' media on the data reference whose one
// sample references the composition file through a further alias
// reference. Raises "Could not load composition '<name>'" (through
// throwString) when the bundle has no such composition; else the first
// failing step's status, and the track goes to `outTrack` on success.
QuickTime::OSErr AddPlaceholderTrackToMovie(QuickTime::Movie movie, QuickTime::Fixed width, QuickTime::Fixed height,
                                            QuickTime::TimeValue duration, std::string const& compositionName,
                                            QuickTime::QTDataReference const& dataReference,
                                            QuickTime::Track* outTrack);

} // namespace Lumo

// Movies, tracks, media, their data references and edit lists. Calls on
// different movies may run on different threads at once; one movie is used
// by one thread at a time. Every call sets the thread's movies error
// (GetMoviesError); a null handle gives the platform's status for it
// (invalidMovie, invalidTrack, invalidMedia) and changes nothing.
#pragma once

#include "QuickTime/Descriptions.h"
#include "QuickTime/Handles.h"
#include "QuickTime/Types.h"

#include <functional>

namespace QuickTime {

struct MovieRecord;
struct TrackRecord;
struct MediaRecord;
struct MediaHandlerRecord;
using Movie = MovieRecord*;
using Track = TrackRecord*;
using Media = MediaRecord*;
using MediaHandler = MediaHandlerRecord*;

struct TimeRecord {
    SInt64 value = 0;
    TimeScale scale = 0;
    void* base = nullptr;
};

// Movies.
Movie NewMovie(long flags);
void DisposeMovie(Movie movie);
TimeScale GetMovieTimeScale(Movie movie);
// Changing the time scale keeps every edit where it was in seconds.
void SetMovieTimeScale(Movie movie, TimeScale timeScale);
// The end of the longest track, in the movie's time scale.
TimeValue GetMovieDuration(Movie movie);
TimeValue GetMovieTime(Movie movie, TimeRecord* currentTime);
void SetMovieTimeValue(Movie movie, TimeValue newTime);
void GetMovieMatrix(Movie movie, MatrixRecord* matrix);
// Null sets the identity.
void SetMovieMatrix(Movie movie, MatrixRecord const* matrix);
// The box around every enabled track's dimensions through its matrix, then
// through the movie's.
void GetMovieNaturalBoundsRect(Movie movie, Rect* naturalBounds);
void SetMoviePlayHints(Movie movie, long flags, long flagsMask);
long GetMoviePlayHints(Movie movie);
Boolean GetMovieActive(Movie movie);
void SetMovieActive(Movie movie, Boolean active);
TimeValue GetMoviePosterTime(Movie movie);
void SetMoviePosterTime(Movie movie, TimeValue posterTime);
void GetMovieSelection(Movie movie, TimeValue* selectionTime, TimeValue* selectionDuration);
void SetMovieSelection(Movie movie, TimeValue selectionTime, TimeValue selectionDuration);
// Handing a movie from one thread to another. A movie keeps no state of the
// thread that uses it, so both only check the movie (invalidMovie for none);
// callers still use one movie on one thread at a time.
OSErr DetachMovieFromCurrentThread(Movie movie);
OSErr AttachMovieToCurrentThread(Movie movie);

// Observers of the movie-changed wired action (MovieExecuteWiredActions);
// a host subscribes to learn that an import added to the movie. They are
// called on the thread that runs the action. The answer identifies the
// observer for removing it.
long AddMovieChangedObserver(Movie movie, std::function<void(Movie)> observer);
void RemoveMovieChangedObserver(Movie movie, long observer);

// The balance of every sound track's media, from -1 (left) through 0 (the
// centre) to 1 (right); a value outside is clamped, one that is no number
// refused (paramErr). Get answers the first sound media's, 0 without one.
OSStatus SetMovieAudioBalance(Movie movie, Float32 leftRight, UInt32 flags);
OSStatus GetMovieAudioBalance(Movie movie, Float32* leftRight, UInt32 flags);

// Tracks. Indexes count from 1, in the order tracks were made.
Track NewMovieTrack(Movie movie, Fixed width, Fixed height, short trackVolume);
// Disposes the track and its media.
void DisposeMovieTrack(Track track);
long GetMovieTrackCount(Movie movie);
Track GetMovieIndTrack(Movie movie, long index);
// The n-th track whose media type (movieTrackMediaType) or characteristic
// (movieTrackCharacteristic: 'eyes' visual, 'ears' audible) is the type,
// counting only enabled tracks with movieTrackEnabledOnly.
Track GetMovieIndTrackType(Movie movie, long index, OSType trackType, long flags);
long GetTrackID(Track track);
short GetTrackLayer(Track track);
void SetTrackLayer(Track track, short layer);
Boolean GetTrackEnabled(Track track);
void SetTrackEnabled(Track track, Boolean isEnabled);
void GetTrackDimensions(Track track, Fixed* width, Fixed* height);
void SetTrackDimensions(Track track, Fixed width, Fixed height);
void GetTrackMatrix(Track track, MatrixRecord* matrix);
void SetTrackMatrix(Track track, MatrixRecord const* matrix);
// The empty stretch at the start of the track.
TimeValue GetTrackOffset(Track track);
void SetTrackOffset(Track track, TimeValue movieOffsetTime);
TimeValue GetTrackDuration(Track track);
Media GetTrackMedia(Track track);
// The media time (media time scale) that the track shows at a track time
// (movie time scale); -1 where the track shows no media (an empty edit, a
// time outside the track).
TimeValue TrackTimeToMediaTime(TimeValue value, Track track);
Movie GetTrackMovie(Track track);

// Media. The data reference may be left out ("add one later"); a handle
// reference ('hndl') keeps the sample bytes added through it in memory, an
// alias reference ('alis') to a file has them appended to that file.
Media NewTrackMedia(Track track, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType);
OSErr AddMediaDataRef(Media media, short* index, Handle dataRef, OSType dataRefType);
OSErr SetMediaDataRef(Media media, short index, Handle dataRef, OSType dataRefType);
OSErr GetMediaDataRefCount(Media media, short* count);
// A new handle with a copy of the reference's data; the attributes tell a
// self reference.
OSErr GetMediaDataRef(Media media, short index, Handle* dataRef, OSType* dataRefType, long* dataRefAttributes);
MediaHandler GetMediaHandler(Media media);
// The media type and, as a Pascal string of at most 255 bytes, the handler's
// name; either may be null.
void GetMediaHandlerDescription(Media media, OSType* mediaType, unsigned char* creatorName,
                                OSType* creatorManufacturer);
Track GetMediaTrack(Media media);
// The sum of the samples' decode durations; the 32-bit form sets
// invalidDuration and answers the largest value when the sum exceeds it.
TimeValue GetMediaDuration(Media media);
TimeValue64 GetMediaDecodeDuration(Media media);
// The stretch of media time the samples show in display order: from the
// earliest display start (decode time plus display offset) to the latest
// display end; 0 and 0 for a media without samples.
TimeValue64 GetMediaDisplayStartTime(Media media);
TimeValue64 GetMediaDisplayDuration(Media media);
TimeScale GetMediaTimeScale(Media media);
long GetMediaSampleCount(Media media);
long GetMediaSampleDescriptionCount(Media media);
// Copies description `index` (from 1) into the caller's handle, resizing it.
void GetMediaSampleDescription(Media media, long index, SampleDescriptionHandle description);
// A hint for interleaving; kept and not used by this layer.
OSErr SetMediaPreferredChunkSize(Media media, long maxChunkSize);
OSErr BeginMediaEdits(Media media);
OSErr EndMediaEdits(Media media);

// Edits. Inserts media time [mediaTime, mediaTime + mediaDuration) (media
// time scale) at track time `trackStart` (movie time scale; -1 for the end
// of the track). An insert past the end leaves an empty edit over the gap;
// one inside the track splits the edit there. An insert that continues the
// previous edit's media at the end of the track extends that edit, which
// then covers the rounded total of its media.
OSErr InsertMediaIntoTrack(Track track, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate);

} // namespace QuickTime

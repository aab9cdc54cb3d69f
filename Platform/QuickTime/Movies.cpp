/*
 * Implements the movie, track and media calls over an in-memory model: a movie owns its tracks,
 * and a track owns at most one media and an ordered list of edits. Public calls that take a record
 * check it for null first, then do their work and leave a status through setMoviesError. An edit
 * ties a span in the movie's time scale to a span in the media's, so a change to either scale or
 * span has to go through the shared conversion helpers. A track needs its media before media can
 * be inserted into it. Once a movie has a player, the current time lives there and not in the
 * record.
 */
#include "QuickTime/Movies.h"

#include "QuickTime/Alias.h"
#include "QuickTime/Environment.h"
#include "QuickTime/Model.h"
#include "QuickTime/Player.h"

#include "Foundation/Clock.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace QuickTime {

using detail::Bytes;
using detail::DataRefEntry;
using detail::Edit;
using detail::setMoviesError;

// ---- the model's own pieces -------------------------------------------------

std::uint64_t detail::macTimeNow()
{
    // Seconds from the Mac epoch at the start of 1904 to the Unix epoch at the start of 1970.
    constexpr std::int64_t macEpochOffset = 2082844800;
    auto const seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Foundation::now().time_since_epoch()).count();
    // A clock set before 1904 gives 0 here; without the floor the cast to unsigned would wrap to a
    // huge time.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, seconds + macEpochOffset));
}

// Returns string literals, so the caller has nothing to free. GetMediaHandlerDescription stores
// the length in one byte, so a name added here must stay within 255 characters.
char const* detail::handlerName(OSType mediaType)
{
    switch (mediaType) {
    case VideoMediaType:
        return "VideoHandler";
    case SoundMediaType:
        return "SoundHandler";
    case TimeCodeMediaType:
        return "TimeCodeHandler";
    default:
        return "DataHandler";
    }
}

// A full disk and an exhausted quota both report dskFulErr, a missing file reports fnfErr, and
// every other errno, 0 included, becomes ioErr. Call it only once an operation has failed.
OSErr detail::statusOfErrno(int error)
{
    return error == ENOSPC || error == EDQUOT ? dskFulErr : error == ENOENT ? fnfErr : ioErr;
}

// Computes value * to / from, rounded to nearest with halves going away from zero, and saturates
// at the 64-bit limits. For example, 300 from scale 600 to scale 1000 gives 500, while 1 from
// scale 2 to scale 1 gives 1 and -1 gives -1. A zero source scale yields 0 instead of a division
// by zero.
std::int64_t detail::rescale(std::int64_t value, std::int64_t to, std::int64_t from)
{
    if (from == 0)
        return 0;
    // The product of two 64-bit values can need up to 127 bits, so it is held in 128 bits until
    // the division has brought it down again.
    __int128 const product = static_cast<__int128>(value) * to;
    __int128 const half = (from < 0 ? -from : from) / 2;
    // Division truncates toward zero, so half the divisor is added in the direction that pushes
    // the quotient away from zero. The first branch handles results that are zero or positive, the
    // second negative ones.
    __int128 const rounded = (product >= 0) == (from > 0) ? (product + (from > 0 ? half : -half)) / from
                                                          : (product - (from > 0 ? half : -half)) / from;
    if (rounded > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (rounded < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// Takes over both file descriptors and leaves -1 in the source, so that the source's destructor
// doesn't close files this entry now uses.
DataRefEntry::DataRefEntry(DataRefEntry&& other) noexcept
    : type(other.type),
      data(std::move(other.data)),
      path(std::move(other.path)),
      memory(std::move(other.memory)),
      appendFile(std::exchange(other.appendFile, -1)),
      readFile(other.readFile.exchange(-1)),
      readFileLength(other.readFileLength.load()),
      inMovieFile(other.inMovieFile),
      unresolved(other.unresolved)
{
}

DataRefEntry& DataRefEntry::operator=(DataRefEntry&& other) noexcept
{
    // Moving an entry onto itself must do nothing, because the closes below would otherwise shut
    // the very files it is meant to keep.
    if (this != &other) {
        // The descriptors held so far have to be closed before they are overwritten, or they would
        // leak. SetMediaDataRef relies on this when it replaces an entry in place.
        closeAppendFile();
        closeReadFile();
        type = other.type;
        data = std::move(other.data);
        path = std::move(other.path);
        memory = std::move(other.memory);
        appendFile = std::exchange(other.appendFile, -1);
        readFile = other.readFile.exchange(-1);
        readFileLength = other.readFileLength.load();
        inMovieFile = other.inMovieFile;
        unresolved = other.unresolved;
    }
    return *this;
}

DataRefEntry::~DataRefEntry()
{
    closeAppendFile();
    closeReadFile();
}

void DataRefEntry::closeReadFile()
{
    // The descriptor is swapped for -1 before the close, so a repeated call finds nothing left to
    // close. Zero is a valid descriptor, hence the test for >= 0.
    if (int const file = readFile.exchange(-1); file >= 0)
        ::close(file);
    readFileLength = 0;
}

void DataRefEntry::closeAppendFile()
{
    if (appendFile >= 0)
        ::close(appendFile);
    appendFile = -1;
}

// Adds up the edits on each call, empty ones included, so gaps count toward the length. Nothing is
// cached, and code that changes edits has no total to keep in step.
std::int64_t TrackRecord::duration() const
{
    std::int64_t total = 0;
    for (Edit const& edit : edits)
        total += edit.trackDuration;
    return total;
}

// A movie lasts as long as its longest track, whether or not that track is enabled. With no tracks
// the result is 0.
std::int64_t MovieRecord::duration() const
{
    std::int64_t longest = 0;
    for (auto const& track : tracks)
        longest = std::max(longest, track->duration());
    return longest;
}

namespace {

// The null checks every call begins with: set the status and tell the
// caller to stop.
bool bad(void const* record, OSErr status)
{
    if (record != nullptr)
        return false;
    setMoviesError(status);
    return true;
}

// Narrows a 64-bit time for the calls that return a 32-bit one. On overflow it sets
// invalidDuration itself, so getters that return through it set noErr beforehand; setting it
// afterwards would wipe out the overflow status.
TimeValue clampTimeValue(std::int64_t value)
{
    if (value > std::numeric_limits<TimeValue>::max()) {
        setMoviesError(invalidDuration);
        return std::numeric_limits<TimeValue>::max();
    }
    return static_cast<TimeValue>(value);
}

// The track time that media time spans, in the movie's scale, at a rate.
std::int64_t trackSpan(TrackRecord const& track, std::int64_t mediaDuration, Fixed rate)
{
    // Needs a track with media, a positive media scale and a positive rate, since the last two
    // form the divisor. With a movie scale of 600 and a media scale of 30000, 3000 media units
    // span 60 track units at normal rate and 30 at double rate.
    __int128 const numerator = static_cast<__int128>(mediaDuration) * track.movie->timeScale * fixed1;
    __int128 const denominator = static_cast<__int128>(track.media->timeScale) * rate;
    __int128 const rounded = (numerator + denominator / 2) / denominator;
    return rounded > std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max()
                                                              : static_cast<std::int64_t>(rounded);
}

// The inverse of trackSpan: with scales 600 and 30000, 60 track units cover 3000 media units at
// normal rate and 6000 at double rate. Both directions round, so a round trip can miss by a
// little; the split in InsertMediaIntoTrack caps the result for that reason.
std::int64_t mediaSpan(TrackRecord const& track, std::int64_t trackDuration, Fixed rate)
{
    __int128 const numerator = static_cast<__int128>(trackDuration) * track.media->timeScale * rate;
    __int128 const denominator = static_cast<__int128>(track.movie->timeScale) * fixed1;
    return static_cast<std::int64_t>((numerator + denominator / 2) / denominator);
}

// Copies the handle's bytes into the entry, so the entry doesn't depend on the caller's handle
// afterwards. A null handle gives an entry with a type and no data. Only alias references that
// carry data get a path.
DataRefEntry makeDataRef(Handle dataRef, OSType type)
{
    DataRefEntry entry;
    entry.type = type;
    if (dataRef != nullptr) {
        auto const* bytes = reinterpret_cast<std::uint8_t const*>(*dataRef);
        entry.data.assign(bytes, bytes + GetHandleSize(dataRef));
    }
    if (type == AliasDataHandlerSubType && !entry.data.empty())
        entry.path = AliasRecordPath(entry.data);
    return entry;
}

bool isVisual(OSType mediaType)
{
    return mediaType == VideoMediaType || mediaType == kQTQuartzComposerMediaType;
}

} // namespace

// ---- movies ----------------------------------------------------------------

Movie NewMovie(long)
{
    // The nothrow form turns a failed allocation into a null result with memFullErr. The caller
    // releases the movie with DisposeMovie.
    auto* movie = new (std::nothrow) MovieRecord;
    if (movie == nullptr) {
        setMoviesError(memFullErr);
        return nullptr;
    }
    movie->created = movie->modified = detail::macTimeNow();
    setMoviesError(noErr);
    return movie;
}

// Deleting the record also destroys its tracks and their media, so Track, Media and MediaHandler
// values obtained from this movie must not be used afterwards.
void DisposeMovie(Movie movie)
{
    if (bad(movie, invalidMovie))
        return;
    delete movie;
    setMoviesError(noErr);
}

TimeScale GetMovieTimeScale(Movie movie)
{
    if (bad(movie, invalidMovie))
        return 0;
    setMoviesError(noErr);
    return movie->timeScale;
}

// Changes the scale and converts the times stored in it, so that the movie plays for the same real
// time as before. The scale must be positive because it later serves as a divisor.
void SetMovieTimeScale(Movie movie, TimeScale timeScale)
{
    if (bad(movie, invalidMovie))
        return;
    if (timeScale <= 0) {
        setMoviesError(paramErr);
        return;
    }
    // The old scale is saved for rescale, and the new one is stored before the loop because
    // trackSpan reads it from the movie.
    TimeScale const old = movie->timeScale;
    movie->timeScale = timeScale;
    for (auto& track : movie->tracks)
        for (Edit& edit : track->edits)
            edit.trackDuration = edit.mediaTime >= 0 && track->media
                                     ? trackSpan(*track, edit.mediaDuration, edit.rate)
                                     : detail::rescale(edit.trackDuration, timeScale, old);
    // These three fields are 32-bit and need clamping, while the current time below is 64-bit and
    // does not.
    auto const convert = [&](TimeValue value) { return clampTimeValue(detail::rescale(value, timeScale, old)); };
    movie->posterTime = convert(movie->posterTime);
    movie->selectionTime = convert(movie->selectionTime);
    movie->selectionDuration = convert(movie->selectionDuration);
    movie->currentTime = detail::rescale(movie->currentTime, timeScale, old);
    movie->touch();
    setMoviesError(noErr);
}

TimeValue GetMovieDuration(Movie movie)
{
    if (bad(movie, invalidMovie))
        return 0;
    setMoviesError(noErr);
    return clampTimeValue(movie->duration());
}

TimeValue GetMovieTime(Movie movie, TimeRecord* currentTime)
{
    if (bad(movie, invalidMovie))
        return 0;
    // A playing movie's time runs on its player's clock.
    MoviePlayer const* const player = detail::existingMoviePlayer(movie);
    // The TimeRecord receives the full 64-bit time, while the function result is clamped to 32
    // bits.
    std::int64_t const time = player ? player->currentTime() : movie->currentTime;
    if (currentTime != nullptr)
        *currentTime = TimeRecord{time, movie->timeScale, nullptr};
    setMoviesError(noErr);
    return clampTimeValue(time);
}

// Writes to the same place GetMovieTime reads from: the player if one exists, otherwise the
// record.
void SetMovieTimeValue(Movie movie, TimeValue newTime)
{
    if (bad(movie, invalidMovie))
        return;
    if (MoviePlayer* const player = detail::existingMoviePlayer(movie))
        player->setCurrentTime(newTime);
    else
        movie->currentTime = newTime;
    setMoviesError(noErr);
}

void GetMovieMatrix(Movie movie, MatrixRecord* matrix)
{
    if (bad(movie, invalidMovie))
        return;
    if (matrix != nullptr)
        *matrix = movie->matrix;
    setMoviesError(noErr);
}

// A null matrix resets the movie to the identity transform.
void SetMovieMatrix(Movie movie, MatrixRecord const* matrix)
{
    if (bad(movie, invalidMovie))
        return;
    if (matrix != nullptr)
        movie->matrix = *matrix;
    else
        SetIdentityMatrix(&movie->matrix);
    movie->touch();
    setMoviesError(noErr);
}

namespace {

// Coordinates stay in floating point so that passing a corner through two matrices in a row
// doesn't round in between.
struct Point2 {
    double x;
    double y;
};

// Multiplies the row vector (x, y, 1) by the matrix. The third column is in units of fract1 and
// the other two are Fixed, so they are converted differently. With a horizontal scale of 2, a
// shift of 10 and w equal to 1, x = 5 becomes 20.
Point2 transform(MatrixRecord const& m, Point2 p)
{
    double const w = m.matrix[0][2] / double{fract1} * p.x + m.matrix[1][2] / double{fract1} * p.y +
                     m.matrix[2][2] / double{fract1};
    double const x = FixedToDouble(m.matrix[0][0]) * p.x + FixedToDouble(m.matrix[1][0]) * p.y +
                     FixedToDouble(m.matrix[2][0]);
    double const y = FixedToDouble(m.matrix[0][1]) * p.x + FixedToDouble(m.matrix[1][1]) * p.y +
                     FixedToDouble(m.matrix[2][1]);
    // Dividing by w applies perspective. A point with w of 0 has no finite image, so its undivided
    // coordinates are returned to avoid a division by zero.
    return w != 0 ? Point2{x / w, y / w} : Point2{x, y};
}

// Rect fields are 16-bit, so values are rounded and then pinned to the range; 40000 becomes 32767
// and does not wrap to a negative number.
SInt16 toShort(double value)
{
    return static_cast<SInt16>(std::clamp(std::lround(value), long{INT16_MIN}, long{INT16_MAX}));
}

} // namespace

// Finds the smallest upright box around all enabled tracks that have an area. A 640 by 480 track
// shifted by (100, 50) under an identity movie matrix gives left 100, top 50, right 740 and bottom
// 530. With no such track the result is an all-zero Rect.
void GetMovieNaturalBoundsRect(Movie movie, Rect* naturalBounds)
{
    if (bad(movie, invalidMovie))
        return;
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (auto const& track : movie->tracks) {
        if (!track->enabled || track->width <= 0 || track->height <= 0)
            continue;
        double const w = FixedToDouble(track->width);
        double const h = FixedToDouble(track->height);
        // All four corners are needed, since a rotation or skew can make any of them the outermost
        // one.
        for (Point2 const corner : std::array<Point2, 4>{{{0, 0}, {w, 0}, {0, h}, {w, h}}}) {
            // The track matrix goes first, into movie space, and the movie matrix second; the
            // order matters because matrix products don't commute.
            Point2 const p = transform(movie->matrix, transform(track->matrix, corner));
            // The first corner seeds the box. Starting from the zeros instead would stretch it to
            // include the origin.
            if (!any) {
                left = right = p.x;
                top = bottom = p.y;
                any = true;
            }
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    // Rect lists its fields as top, left, bottom, right, not x before y.
    if (naturalBounds != nullptr)
        *naturalBounds = Rect{toShort(top), toShort(left), toShort(bottom), toShort(right)};
    setMoviesError(noErr);
}

void SetMoviePlayHints(Movie movie, long flags, long flagsMask)
{
    if (bad(movie, invalidMovie))
        return;
    // Only bits in the mask change. With hints 1100, flags 0101 and mask 0011 in binary, the
    // result is 1101.
    movie->playHints = (movie->playHints & ~flagsMask) | (flags & flagsMask);
    setMoviesError(noErr);
}

long GetMoviePlayHints(Movie movie)
{
    if (bad(movie, invalidMovie))
        return 0;
    setMoviesError(noErr);
    return movie->playHints;
}

Boolean GetMovieActive(Movie movie)
{
    if (bad(movie, invalidMovie))
        return false;
    setMoviesError(noErr);
    return movie->active;
}

void SetMovieActive(Movie movie, Boolean active)
{
    if (bad(movie, invalidMovie))
        return;
    movie->active = active != 0;
    setMoviesError(noErr);
}

TimeValue GetMoviePosterTime(Movie movie)
{
    if (bad(movie, invalidMovie))
        return 0;
    setMoviesError(noErr);
    return movie->posterTime;
}

void SetMoviePosterTime(Movie movie, TimeValue posterTime)
{
    if (bad(movie, invalidMovie))
        return;
    movie->posterTime = posterTime;
    movie->touch();
    setMoviesError(noErr);
}

void GetMovieSelection(Movie movie, TimeValue* selectionTime, TimeValue* selectionDuration)
{
    if (bad(movie, invalidMovie))
        return;
    if (selectionTime != nullptr)
        *selectionTime = movie->selectionTime;
    if (selectionDuration != nullptr)
        *selectionDuration = movie->selectionDuration;
    setMoviesError(noErr);
}

void SetMovieSelection(Movie movie, TimeValue selectionTime, TimeValue selectionDuration)
{
    if (bad(movie, invalidMovie))
        return;
    movie->selectionTime = selectionTime;
    movie->selectionDuration = selectionDuration;
    setMoviesError(noErr);
}

// Checks the movie and reports a status; the record itself is not changed. The same goes for
// AttachMovieToCurrentThread.
OSErr DetachMovieFromCurrentThread(Movie movie)
{
    return bad(movie, invalidMovie) ? OSErr{invalidMovie} : setMoviesError(noErr);
}

OSErr AttachMovieToCurrentThread(Movie movie)
{
    return bad(movie, invalidMovie) ? OSErr{invalidMovie} : setMoviesError(noErr);
}

// Returns the id that RemoveMovieChangedObserver needs to find this entry again, or 0 if the movie
// is null or the observer is empty. The lock covers both the id counter and the list.
long AddMovieChangedObserver(Movie movie, std::function<void(Movie)> observer)
{
    if (bad(movie, invalidMovie) || !observer)
        return 0;
    std::lock_guard<std::mutex> lock(movie->observersLock);
    long const id = movie->nextObserver++;
    movie->observers.emplace_back(id, std::move(observer));
    setMoviesError(noErr);
    return id;
}

void RemoveMovieChangedObserver(Movie movie, long observer)
{
    if (bad(movie, invalidMovie))
        return;
    std::lock_guard<std::mutex> lock(movie->observersLock);
    // An id that isn't in the list removes nothing and still counts as success.
    std::erase_if(movie->observers, [observer](auto const& entry) { return entry.first == observer; });
    setMoviesError(noErr);
}

// ---- tracks ----------------------------------------------------------------

Track NewMovieTrack(Movie movie, Fixed width, Fixed height, short trackVolume)
{
    if (bad(movie, invalidMovie))
        return nullptr;
    // Zero is allowed for either dimension, and such a track is left out of the natural bounds.
    if (width < 0 || height < 0) {
        setMoviesError(paramErr);
        return nullptr;
    }
    auto track = std::make_unique<TrackRecord>();
    track->movie = movie;
    // The counter only moves forward here, so a new track doesn't take over the ID of one disposed
    // earlier.
    track->id = movie->nextTrackID++;
    track->created = detail::macTimeNow();
    track->width = width;
    track->height = height;
    track->volume = trackVolume;
    movie->tracks.push_back(std::move(track));
    movie->touch();
    setMoviesError(noErr);
    // The movie keeps ownership and the caller gets a plain pointer. It stays valid when the list
    // grows, because the list holds pointers to the tracks and not the records themselves.
    return movie->tracks.back().get();
}

void DisposeMovieTrack(Track track)
{
    if (bad(track, invalidTrack))
        return;
    // The movie is read out first, because the erase destroys the track and its media, after which
    // the track can't be touched.
    MovieRecord* const movie = track->movie;
    std::erase_if(movie->tracks, [track](auto const& owned) { return owned.get() == track; });
    movie->touch();
    setMoviesError(noErr);
}

long GetMovieTrackCount(Movie movie)
{
    if (bad(movie, invalidMovie))
        return 0;
    setMoviesError(noErr);
    return static_cast<long>(movie->tracks.size());
}

Track GetMovieIndTrack(Movie movie, long index)
{
    if (bad(movie, invalidMovie))
        return nullptr;
    // Indexes start at 1, so 1 maps to the first element and the track count is the last valid
    // value.
    if (index < 1 || static_cast<std::size_t>(index) > movie->tracks.size()) {
        setMoviesError(badTrackIndex);
        return nullptr;
    }
    setMoviesError(noErr);
    return movie->tracks[static_cast<std::size_t>(index - 1)].get();
}

// The index counts matching tracks only, starting at 1. In a movie with video, sound and video
// tracks, index 2 for video finds the third track. If neither the media type flag nor the
// characteristic flag is set, nothing matches and the status is badTrackIndex.
Track GetMovieIndTrackType(Movie movie, long index, OSType trackType, long flags)
{
    if (bad(movie, invalidMovie))
        return nullptr;
    long found = 0;
    for (auto const& track : movie->tracks) {
        if ((flags & movieTrackEnabledOnly) && !track->enabled)
            continue;
        // Type 0 stands for a track without media; NewTrackMedia refuses 0 as a media type, so the
        // two can't be confused.
        OSType const mediaType = track->media ? track->media->type : 0;
        bool matches = false;
        if (flags & movieTrackMediaType)
            matches = mediaType == trackType;
        if (!matches && (flags & movieTrackCharacteristic))
            matches = (trackType == VisualMediaCharacteristic && isVisual(mediaType)) ||
                      (trackType == AudioMediaCharacteristic && mediaType == SoundMediaType);
        if (matches && ++found == index) {
            setMoviesError(noErr);
            return track.get();
        }
    }
    setMoviesError(badTrackIndex);
    return nullptr;
}

long GetTrackID(Track track)
{
    if (bad(track, invalidTrack))
        return 0;
    setMoviesError(noErr);
    return static_cast<long>(track->id);
}

OSStatus SetMovieAudioBalance(Movie movie, Float32 leftRight, UInt32)
{
    if (bad(movie, invalidMovie))
        return invalidMovie;
    // NaN has to be caught before the clamp, because its comparisons are all false and clamp would
    // pass it through.
    if (std::isnan(leftRight)) {
        setMoviesError(paramErr);
        return paramErr;
    }
    Float32 const balance = std::clamp(leftRight, -1.0f, 1.0f);
    // The balance is stored on the sound media that exist now; a sound track added later is not
    // affected by this call.
    for (auto const& track : movie->tracks)
        if (track->media && track->media->type == SoundMediaType)
            track->media->soundBalance = balance;
    movie->touch();
    setMoviesError(noErr);
    return noErr;
}

OSStatus GetMovieAudioBalance(Movie movie, Float32* leftRight, UInt32)
{
    if (bad(movie, invalidMovie))
        return invalidMovie;
    if (leftRight == nullptr) {
        setMoviesError(paramErr);
        return paramErr;
    }
    *leftRight = 0;
    // The first sound track answers for the whole movie; without one the balance reads as 0, the
    // centre.
    for (auto const& track : movie->tracks) {
        if (track->media && track->media->type == SoundMediaType) {
            *leftRight = track->media->soundBalance;
            break;
        }
    }
    setMoviesError(noErr);
    return noErr;
}

short GetTrackLayer(Track track)
{
    if (bad(track, invalidTrack))
        return 0;
    setMoviesError(noErr);
    return track->layer;
}

void SetTrackLayer(Track track, short layer)
{
    if (bad(track, invalidTrack))
        return;
    track->layer = layer;
    setMoviesError(noErr);
}

Boolean GetTrackEnabled(Track track)
{
    if (bad(track, invalidTrack))
        return false;
    setMoviesError(noErr);
    return track->enabled;
}

void SetTrackEnabled(Track track, Boolean isEnabled)
{
    if (bad(track, invalidTrack))
        return;
    track->enabled = isEnabled != 0;
    setMoviesError(noErr);
}

void GetTrackDimensions(Track track, Fixed* width, Fixed* height)
{
    if (bad(track, invalidTrack))
        return;
    if (width != nullptr)
        *width = track->width;
    if (height != nullptr)
        *height = track->height;
    setMoviesError(noErr);
}

void SetTrackDimensions(Track track, Fixed width, Fixed height)
{
    if (bad(track, invalidTrack))
        return;
    if (width < 0 || height < 0) {
        setMoviesError(paramErr);
        return;
    }
    track->width = width;
    track->height = height;
    setMoviesError(noErr);
}

void GetTrackMatrix(Track track, MatrixRecord* matrix)
{
    if (bad(track, invalidTrack))
        return;
    if (matrix != nullptr)
        *matrix = track->matrix;
    setMoviesError(noErr);
}

void SetTrackMatrix(Track track, MatrixRecord const* matrix)
{
    if (bad(track, invalidTrack))
        return;
    if (matrix != nullptr)
        track->matrix = *matrix;
    else
        SetIdentityMatrix(&track->matrix);
    setMoviesError(noErr);
}

// The offset isn't stored but is the combined length of the empty edits, marked by a negative
// media time, before the first media edit. Empty edits of 100 and 50 ahead of media give 150. A
// track with only empty edits reports its full length.
TimeValue GetTrackOffset(Track track)
{
    if (bad(track, invalidTrack))
        return 0;
    std::int64_t offset = 0;
    for (Edit const& edit : track->edits) {
        if (edit.mediaTime >= 0)
            break;
        offset += edit.trackDuration;
    }
    setMoviesError(noErr);
    return clampTimeValue(offset);
}

void SetTrackOffset(Track track, TimeValue movieOffsetTime)
{
    if (bad(track, invalidTrack))
        return;
    if (movieOffsetTime < 0) {
        setMoviesError(paramErr);
        return;
    }
    // All leading empty edits are replaced by at most one. With empties of 100 and 50 and a new
    // offset of 200, both go and a single 200 takes their place; an offset of 0 leaves none. If
    // the track has no media edit, the search stops at the end and the whole list is cleared.
    auto const firstMedia =
        std::find_if(track->edits.begin(), track->edits.end(), [](Edit const& e) { return e.mediaTime >= 0; });
    track->edits.erase(track->edits.begin(), firstMedia);
    if (movieOffsetTime > 0)
        track->edits.insert(track->edits.begin(), Edit{movieOffsetTime, -1, 0, fixed1});
    track->movie->touch();
    setMoviesError(noErr);
}

TimeValue GetTrackDuration(Track track)
{
    if (bad(track, invalidTrack))
        return 0;
    setMoviesError(noErr);
    return clampTimeValue(track->duration());
}

Media GetTrackMedia(Track track)
{
    if (bad(track, invalidTrack))
        return nullptr;
    setMoviesError(noErr);
    return track->media.get();
}

// Takes a time in the movie's scale and returns one in the media's. The result is -1 where no
// media plays: in an empty edit, before 0 or past the last edit.
TimeValue TrackTimeToMediaTime(TimeValue value, Track track)
{
    if (bad(track, invalidTrack) || track->media == nullptr)
        return -1;
    setMoviesError(noErr);
    MediaRecord const& media = *track->media;
    std::int64_t editStart = 0;
    for (Edit const& edit : track->edits) {
        // Each edit includes its start and excludes its end, so a time on a boundary belongs to
        // the later edit.
        if (value >= editStart && value - editStart < edit.trackDuration) {
            if (edit.mediaTime < 0)
                return -1;
            // Unlike trackSpan this truncates, so a time partway through a media unit maps to that
            // unit and not the next. With scales 600 and 30000 at normal rate, 60 units into an
            // edit that begins at media time 3000 gives 3000 + 3000 = 6000.
            __int128 const into = static_cast<__int128>(value - editStart) * media.timeScale * edit.rate /
                                  (static_cast<__int128>(track->movie->timeScale) * fixed1);
            return clampTimeValue(edit.mediaTime + static_cast<std::int64_t>(into));
        }
        editStart += edit.trackDuration;
    }
    return -1;
}

Movie GetTrackMovie(Track track)
{
    if (bad(track, invalidTrack))
        return nullptr;
    setMoviesError(noErr);
    return track->movie;
}

// ---- media -----------------------------------------------------------------

Media NewTrackMedia(Track track, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType)
{
    if (bad(track, invalidTrack))
        return nullptr;
    // A track takes one media only, and the scale must be positive because trackSpan divides by
    // it.
    if (track->media || timeScale <= 0 || mediaType == 0) {
        setMoviesError(paramErr);
        return nullptr;
    }
    auto media = std::make_unique<MediaRecord>();
    media->track = track;
    media->type = mediaType;
    media->timeScale = timeScale;
    media->created = detail::macTimeNow();
    // The handler points back to its media. The record lives on the heap, so this address still
    // holds after ownership moves to the track below.
    media->handler.media = media.get();
    if (dataRef != nullptr)
        media->dataRefs.push_back(makeDataRef(dataRef, dataRefType));
    track->media = std::move(media);
    track->movie->touch();
    setMoviesError(noErr);
    return track->media.get();
}

OSErr AddMediaDataRef(Media media, short* index, Handle dataRef, OSType dataRefType)
{
    if (bad(media, invalidMedia))
        return invalidMedia;
    // Indexes are handed out as a short, so the list may not grow past what one can hold.
    if (dataRef == nullptr || media->dataRefs.size() >= static_cast<std::size_t>(INT16_MAX))
        return setMoviesError(paramErr);
    media->dataRefs.push_back(makeDataRef(dataRef, dataRefType));
    // The size after the push is the 1-based index of the new entry.
    if (index != nullptr)
        *index = static_cast<short>(media->dataRefs.size());
    return setMoviesError(noErr);
}

OSErr SetMediaDataRef(Media media, short index, Handle dataRef, OSType dataRefType)
{
    if (bad(media, invalidMedia))
        return invalidMedia;
    if (index < 1 || static_cast<std::size_t>(index) > media->dataRefs.size())
        return setMoviesError(badDataRefIndex);
    if (dataRef == nullptr)
        return setMoviesError(paramErr);
    // The samples stay where they are; they now refer to the new data.
    media->dataRefs[static_cast<std::size_t>(index - 1)] = makeDataRef(dataRef, dataRefType);
    // The count goes up and the player is told only after the new entry is in place, so a player
    // that looks at the list from this call finds the new reference.
    ++media->dataRefChanges;
    if (media->track != nullptr)
        if (MoviePlayer* const player = detail::existingMoviePlayer(media->track->movie))
            player->dataReferencesChanged();
    return setMoviesError(noErr);
}

OSErr GetMediaDataRefCount(Media media, short* count)
{
    if (bad(media, invalidMedia))
        return invalidMedia;
    if (count != nullptr)
        *count = static_cast<short>(media->dataRefs.size());
    return setMoviesError(noErr);
}

// Builds a handle from the stored bytes instead of exposing the entry. If that fails, the call
// returns before the type and attributes are written, so the caller shouldn't read them after an
// error.
OSErr GetMediaDataRef(Media media, short index, Handle* dataRef, OSType* dataRefType, long* dataRefAttributes)
{
    if (bad(media, invalidMedia))
        return invalidMedia;
    if (index < 1 || static_cast<std::size_t>(index) > media->dataRefs.size())
        return setMoviesError(badDataRefIndex);
    DataRefEntry const& entry = media->dataRefs[static_cast<std::size_t>(index - 1)];
    if (dataRef != nullptr) {
        *dataRef = NewHandleWithBytes(entry.data.data(), static_cast<Size>(entry.data.size()));
        if (*dataRef == nullptr)
            return setMoviesError(memFullErr);
    }
    if (dataRefType != nullptr)
        *dataRefType = entry.type;
    if (dataRefAttributes != nullptr)
        *dataRefAttributes = (entry.isSelfReference() || entry.inMovieFile ? long{dataRefSelfReference} : 0L) |
                             (entry.unresolved ? long{dataRefWasNotResolved} : 0L);
    return setMoviesError(noErr);
}

MediaHandler GetMediaHandler(Media media)
{
    if (bad(media, invalidMedia))
        return nullptr;
    setMoviesError(noErr);
    return &media->handler;
}

void GetMediaHandlerDescription(Media media, OSType* mediaType, unsigned char* creatorName,
                                OSType* creatorManufacturer)
{
    if (bad(media, invalidMedia))
        return;
    if (mediaType != nullptr)
        *mediaType = media->type;
    // Writes a Pascal string: a length byte, then the characters with no terminator. The buffer
    // must have room for both; the longest name, TimeCodeHandler, takes 16 bytes.
    if (creatorName != nullptr) {
        char const* const name = detail::handlerName(media->type);
        creatorName[0] = static_cast<unsigned char>(std::strlen(name));
        std::memcpy(creatorName + 1, name, creatorName[0]);
    }
    if (creatorManufacturer != nullptr)
        *creatorManufacturer = 0;
    setMoviesError(noErr);
}

Track GetMediaTrack(Media media)
{
    if (bad(media, invalidMedia))
        return nullptr;
    setMoviesError(noErr);
    return media->track;
}

TimeValue GetMediaDuration(Media media)
{
    if (bad(media, invalidMedia))
        return 0;
    setMoviesError(noErr);
    // The same length as GetMediaDecodeDuration, but limited to 32 bits, with invalidDuration set
    // if it doesn't fit.
    return clampTimeValue(media->samples.decodeDuration());
}

TimeValue64 GetMediaDecodeDuration(Media media)
{
    if (bad(media, invalidMedia))
        return 0;
    setMoviesError(noErr);
    return media->samples.decodeDuration();
}

TimeValue64 GetMediaDisplayStartTime(Media media)
{
    if (bad(media, invalidMedia))
        return 0;
    setMoviesError(noErr);
    // An empty store has no earliest sample, so 0 is returned without asking for one.
    return media->samples.sampleCount() == 0 ? 0 : media->samples.minDisplayTime();
}

TimeValue64 GetMediaDisplayDuration(Media media)
{
    if (bad(media, invalidMedia))
        return 0;
    setMoviesError(noErr);
    detail::SampleStore const& samples = media->samples;
    // Measures from the earliest display time to the latest display end, so a late start isn't
    // counted: from 1001 to 31031 is 30030.
    return samples.sampleCount() == 0 ? 0 : samples.maxDisplayEnd() - samples.minDisplayTime();
}

TimeScale GetMediaTimeScale(Media media)
{
    if (bad(media, invalidMedia))
        return 0;
    setMoviesError(noErr);
    return media->timeScale;
}

long GetMediaSampleCount(Media media)
{
    if (bad(media, invalidMedia))
        return 0;
    std::uint64_t const count = media->samples.sampleCount();
    // A count too large for long is reported as the largest long together with invalidSampleNum.
    if (count > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) {
        setMoviesError(invalidSampleNum);
        return std::numeric_limits<long>::max();
    }
    setMoviesError(noErr);
    return static_cast<long>(count);
}

long GetMediaSampleDescriptionCount(Media media)
{
    if (bad(media, invalidMedia))
        return 0;
    setMoviesError(noErr);
    return static_cast<long>(media->descriptions.size());
}

void GetMediaSampleDescription(Media media, long index, SampleDescriptionHandle description)
{
    if (bad(media, invalidMedia))
        return;
    if (index < 1 || static_cast<std::size_t>(index) > media->descriptions.size()) {
        setMoviesError(invalidSampleDescIndex);
        return;
    }
    // A null handle turns the call into a check that the index is valid.
    if (description == nullptr) {
        setMoviesError(noErr);
        return;
    }
    Bytes const& bytes = media->descriptions[static_cast<std::size_t>(index - 1)];
    Handle const handle = reinterpret_cast<Handle>(description);
    // Resizing may move the block, so the handle is dereferenced only afterwards, in the copy.
    // MemError tells whether the resize worked; copying after a failure could write past the old
    // size.
    SetHandleSize(handle, static_cast<Size>(bytes.size()));
    if (MemError() != noErr) {
        setMoviesError(MemError());
        return;
    }
    std::memcpy(*handle, bytes.data(), bytes.size());
    setMoviesError(noErr);
}

OSErr SetMediaPreferredChunkSize(Media media, long maxChunkSize)
{
    if (bad(media, invalidMedia))
        return invalidMedia;
    media->preferredChunkSize = maxChunkSize;
    return setMoviesError(noErr);
}

OSErr BeginMediaEdits(Media media)
{
    if (bad(media, invalidMedia))
        return invalidMedia;
    media->editing = true;
    return setMoviesError(noErr);
}

OSErr EndMediaEdits(Media media)
{
    if (bad(media, invalidMedia))
        return invalidMedia;
    media->editing = false;
    // The touch comes once, when editing ends; BeginMediaEdits only raises the flag.
    media->track->movie->touch();
    return setMoviesError(noErr);
}

// ---- edits -----------------------------------------------------------------

OSErr InsertMediaIntoTrack(Track track, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate)
{
    // Inserts a span of media at a track time, pushing later edits back and overwriting nothing. A
    // trackStart of -1 appends, and a mediaTime of -1 inserts an empty edit. The start is in the
    // movie's scale, while the media time and duration are in the media's. All arguments are
    // checked before the edit list is touched.
    if (bad(track, invalidTrack))
        return invalidTrack;
    if (!track->media)
        return setMoviesError(invalidMedia);
    if (mediaDuration < 0)
        return setMoviesError(invalidDuration);
    if (mediaTime < -1 || trackStart < -1)
        return setMoviesError(invalidTime);
    if (mediaRate <= 0)
        return setMoviesError(paramErr);
    if (mediaDuration == 0)
        return setMoviesError(noErr);

    std::vector<Edit>& edits = track->edits;
    // The track length is worked out from the media duration even for an empty edit, which is why
    // that duration is cleared only afterwards. An empty insert of 3000 at scales 600 and 30000
    // becomes 60 track units with no media.
    Edit inserted{trackSpan(*track, mediaDuration, mediaRate), mediaTime, mediaDuration, mediaRate};
    if (mediaTime < 0)
        inserted.mediaDuration = 0;
    std::int64_t const end = track->duration();
    std::int64_t const at = trackStart < 0 ? end : trackStart;

    if (at >= end) {
        // Edits lie end to end with no start time of their own, so a gap must be an edit too.
        // Inserting at 500 in a track that ends at 300 first adds an empty edit of 200.
        if (at > end)
            edits.push_back(Edit{at - end, -1, 0, fixed1});
        Edit* const last = edits.empty() ? nullptr : &edits.back();
        // Media that continues exactly where the last edit stops, at the same rate and with no
        // gap, extends that edit, so appending sample by sample doesn't grow the list.
        if (at == end && last != nullptr && last->mediaTime >= 0 && mediaTime >= 0 && last->rate == mediaRate &&
            last->mediaTime + last->mediaDuration == mediaTime) {
            last->mediaDuration += mediaDuration;
            // Computed from the combined media length so that rounding doesn't pile up. At scales
            // 600 and 30000, thirty pieces of 1001 would each round to 20 and total 600, while the
            // joined 30030 gives 601.
            last->trackDuration = trackSpan(*track, last->mediaDuration, last->rate);
        } else {
            edits.push_back(inserted);
        }
    } else {
        // Find the edit that holds the insert point; split it there.
        std::int64_t editStart = 0;
        auto it = edits.begin();
        // The insert point lies before the track's end, so the loop stops inside the list. A point
        // on a boundary selects the edit that starts there, which then needs no split.
        while (editStart + it->trackDuration <= at) {
            editStart += it->trackDuration;
            ++it;
        }
        if (at > editStart) {
            Edit first = *it;
            Edit second = *it;
            // The second part gets what the first leaves, so the two add up to the old length
            // exactly. Splitting a 600-unit edit of 30000 media units at 200 gives 200 with 10000
            // and 400 with 20000, the latter starting 10000 further into the media.
            first.trackDuration = at - editStart;
            second.trackDuration = it->trackDuration - first.trackDuration;
            if (it->mediaTime >= 0) {
                // Rounding could ask for more media than the edit has; the cap keeps the second
                // part's duration from going negative.
                first.mediaDuration = std::min(it->mediaDuration, mediaSpan(*track, first.trackDuration, first.rate));
                second.mediaTime = it->mediaTime + first.mediaDuration;
                second.mediaDuration = it->mediaDuration - first.mediaDuration;
            }
            *it = first;
            // Inserting can invalidate iterators, so the returned one is used. It points at the
            // second part, and the new edit therefore lands between the two halves.
            it = edits.insert(it + 1, second);
        }
        edits.insert(it, inserted);
    }
    track->movie->touch();
    return setMoviesError(noErr);
}

} // namespace QuickTime

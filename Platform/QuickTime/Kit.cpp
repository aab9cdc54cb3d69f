/*
 * Implements the object layer over movie, track, media and data reference records. Wrappers hold
 * the record pointers: properties are read from the records, while playback goes through the
 * movie's player, which is told which wrapper to name in notifications. Pictures come from one
 * process-wide frame grabber, replaceable under a lock. Saving writes a neighbouring file, opens
 * it as a check and then renames it over the target. Appending a selection copies sample
 * references, not sample data, walking the source's edits and converting between source movie,
 * media and target movie time scales.
 */
#include "QuickTime/Kit.h"

#include "QuickTime/Alias.h"
#include "QuickTime/Environment.h"
#include "QuickTime/FrameGrabberDecoding.h"
#include "QuickTime/Model.h"
#include "QuickTime/MovieFile.h"
#include "QuickTime/Properties.h"
#include "QuickTime/Samples.h"

#include "Foundation/NotificationCenter.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>

namespace QuickTime {

namespace {

// Guards installedGrabber, which one thread may replace while another fetches it.
std::mutex grabberLock;
std::shared_ptr<FrameGrabber> installedGrabber;

// The status domain of the platform's error objects.
constexpr char const* statusDomain = "NSOSStatusErrorDomain";

// Callers may pass a null error when they do not want the details.
void report(Foundation::Error* error, long status)
{
    if (error != nullptr)
        *error = Foundation::Error{statusDomain, status, {}};
}

struct ModeName {
    OSType mode;
    char const* name;
};
// Read in both directions: mode to name by apertureMode, name to mode by setApertureMode.
constexpr std::array<ModeName, 4> modeNames{{{kQTApertureMode_Classic, "classic"},
                                             {kQTApertureMode_CleanAperture, "clean"},
                                             {kQTApertureMode_ProductionAperture, "production"},
                                             {kQTApertureMode_EncodedPixels, "encodedPixels"}}};

} // namespace

void SetFrameGrabber(std::shared_ptr<FrameGrabber> grabber)
{
    std::lock_guard<std::mutex> lock(grabberLock);
    installedGrabber = std::move(grabber);
}

// Falls back to the decoding grabber, built once on first use, while none is installed; setting a
// null grabber therefore restores the default. The returned pointer shares ownership, so a grabber
// replaced during a call stays alive until that call is done with it.
std::shared_ptr<FrameGrabber> GetFrameGrabber()
{
    static std::shared_ptr<FrameGrabber> const decoding = std::make_shared<detail::DecodingFrameGrabber>();
    std::lock_guard<std::mutex> lock(grabberLock);
    return installedGrabber ? installedGrabber : decoding;
}

// Packs the first four characters with the first in the highest byte, so "vide" gives 0x76696465.
// Going through unsigned char stops a character above 127 from spreading its sign over the other
// bytes. A shorter string gives 0 and further characters are ignored.
OSType OSTypeFromString(std::string const& type)
{
    if (type.size() < 4)
        return 0;
    return (OSType{static_cast<unsigned char>(type[0])} << 24) | (OSType{static_cast<unsigned char>(type[1])} << 16) |
           (OSType{static_cast<unsigned char>(type[2])} << 8) | OSType{static_cast<unsigned char>(type[3])};
}

std::string StringFromOSType(OSType type)
{
    return std::string{static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
                       static_cast<char>(type)};
}

// ---- data references -------------------------------------------------------

QTDataReference::QTDataReference(Handle dataRef, std::string type) : dataRef_(dataRef), type_(std::move(type)) {}

// The object owns its handle, so a handle given to the constructor must not be disposed of by
// anyone else.
QTDataReference::~QTDataReference()
{
    if (dataRef_ != nullptr)
        DisposeHandle(dataRef_);
}

std::shared_ptr<QTDataReference> QTDataReference::dataReferenceWithReferenceToFile(std::string const& path)
{
    std::vector<std::uint8_t> const record = NewAliasRecord(path);
    if (record.empty())
        return nullptr;
    Handle const handle = NewHandleWithBytes(record.data(), static_cast<Size>(record.size()));
    return handle ? std::make_shared<QTDataReference>(handle, QTDataReferenceTypeFile) : nullptr;
}

// The reference's bytes are the handle's own value, not the data it leads to. Only this holder is
// disposed of with the reference; the caller's handle must stay valid for as long as the reference
// is to be resolved.
std::shared_ptr<QTDataReference> QTDataReference::dataReferenceWithReferenceToHandle(Handle handle)
{
    Handle const holder = NewHandleWithBytes(&handle, sizeof handle);
    return holder ? std::make_shared<QTDataReference>(holder, QTDataReferenceTypeHandle) : nullptr;
}

// Takes a copy of the bytes, so the caller keeps ownership of the handle passed in.
std::shared_ptr<QTDataReference> QTDataReference::dataReferenceWithDataRef(Handle dataRef, std::string const& type)
{
    if (dataRef == nullptr || type.size() != 4)
        return nullptr;
    Handle const copy = NewHandleWithBytes(*dataRef, GetHandleSize(dataRef));
    return copy ? std::make_shared<QTDataReference>(copy, type) : nullptr;
}

std::optional<std::string> QTDataReference::referenceFile() const
{
    if (type_ != QTDataReferenceTypeFile || dataRef_ == nullptr)
        return std::nullopt;
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(*dataRef_);
    return AliasRecordPath(std::span<std::uint8_t const>(bytes, static_cast<std::size_t>(GetHandleSize(dataRef_))));
}

// ---- media and tracks ------------------------------------------------------

std::shared_ptr<QTMedia> QTMedia::mediaWithQuickTimeMedia(Media media, Foundation::Error* error)
{
    if (media == nullptr) {
        report(error, invalidMedia);
        return nullptr;
    }
    return std::make_shared<QTMedia>(media);
}

std::string QTMedia::mediaType() const
{
    return StringFromOSType(media_->type);
}

std::shared_ptr<QTTrack> QTTrack::trackWithQuickTimeTrack(Track track, Foundation::Error* error)
{
    if (track == nullptr) {
        report(error, invalidTrack);
        return nullptr;
    }
    return std::make_shared<QTTrack>(track);
}

// The media wrapper receives the same owner that this track wrapper was given.
std::shared_ptr<QTMedia> QTTrack::media() const
{
    Media const media = GetTrackMedia(track_);
    return media ? std::make_shared<QTMedia>(media, owner_) : nullptr;
}

bool QTTrack::isEnabled() const
{
    return GetTrackEnabled(track_) != 0;
}

void QTTrack::setEnabled(bool enabled)
{
    SetTrackEnabled(track_, enabled);
}

// ---- movies ----------------------------------------------------------------

std::shared_ptr<QTMovie> QTMovie::movieWithQuickTimeMovie(Movie movie, bool disposeWhenDone, bool active,
                                                          Foundation::Error* error)
{
    if (movie == nullptr) {
        report(error, invalidMovie);
        return nullptr;
    }
    SetMovieActive(movie, active);
    return std::make_shared<QTMovie>(movie, disposeWhenDone);
}

QTMovie::QTMovie(Movie movie, bool disposeWhenDone) : movie_(movie), disposeWhenDone_(disposeWhenDone) {}

// A wrapper that does not own its movie may outlive it, so the movie is not
// touched here: its player keeps naming this wrapper (by identity only)
// until another wrapper plays it.
QTMovie::~QTMovie()
{
    if (disposeWhenDone_)
        DisposeMovie(movie_);
}

// A time already in the movie's scale is passed through unchanged, without going through a
// conversion.
TimeValue64 QTMovie::movieTime(QTTime time) const
{
    return time.timeScale == movie_->timeScale ? time.timeValue
                                               : detail::rescale(time.timeValue, movie_->timeScale, time.timeScale);
}

QTTime QTMovie::duration() const
{
    return QTMakeTime(movie_->duration(), movie_->timeScale);
}

// Without a player the position is the one kept in the movie record; once there is one, the
// player's own position counts.
QTTime QTMovie::currentTime() const
{
    MoviePlayer const* const player = detail::existingMoviePlayer(movie_);
    return QTMakeTime(player ? player->currentTime() : movie_->currentTime, movie_->timeScale);
}

void QTMovie::setCurrentTime(QTTime time)
{
    player().setCurrentTime(movieTime(time));
}

// Every playback call comes through here, so the wrapper used last is the one the player's
// notifications name, even when several wrappers share a movie.
MoviePlayer& QTMovie::player() const
{
    MoviePlayer& player = detail::moviePlayer(movie_);
    player.setNotificationObject(this);
    return player;
}

float QTMovie::rate() const
{
    MoviePlayer const* const player = detail::existingMoviePlayer(movie_);
    return player ? static_cast<float>(player->rate()) : 0.0f;
}

void QTMovie::setRate(float rate)
{
    player().setRate(rate);
}

// A preferred rate of 0 would leave the movie standing still, so normal speed is used in its
// place.
void QTMovie::play()
{
    player().setRate(movie_->preferredRate != 0 ? FixedToDouble(movie_->preferredRate) : 1.0);
}

void QTMovie::stop()
{
    player().setRate(0);
}

void QTMovie::stepForward()
{
    player().step(1);
}

void QTMovie::stepBackward()
{
    player().step(-1);
}

// Unlike rate and currentTime, reading the volume goes through player() and so also makes this
// wrapper the notification object.
float QTMovie::volume() const
{
    return player().volume();
}

void QTMovie::setVolume(float volume)
{
    player().setVolume(volume);
}

bool QTMovie::isMuted() const
{
    return player().isMuted();
}

void QTMovie::setMuted(bool muted)
{
    player().setMuted(muted);
}

bool QTMovie::loops() const
{
    return player().loops();
}

void QTMovie::setLoops(bool loops)
{
    player().setLoops(loops);
}

bool QTMovie::playsSelectionOnly() const
{
    return player().playsSelectionOnly();
}

void QTMovie::setPlaysSelectionOnly(bool selectionOnly)
{
    player().setPlaysSelectionOnly(selectionOnly);
}

void QTMovie::setActionFilter(std::function<bool(short action)> filter)
{
    player().setActionFilter(std::move(filter));
}

long QTMovie::loadState() const
{
    return movie_->loadState;
}

// The size of the first enabled video track in track order, not the bounds of all tracks together;
// an empty size when there is no such track.
QTSize QTMovie::currentSize() const
{
    for (auto const& track : movie_->tracks)
        if (track->enabled && track->media && track->media->type == VideoMediaType)
            return QTSize{FixedToDouble(track->width), FixedToDouble(track->height)};
    return {};
}

QTTime QTMovie::posterTime() const
{
    return QTMakeTime(movie_->posterTime, movie_->timeScale);
}

QTTime QTMovie::selectionStart() const
{
    return QTMakeTime(movie_->selectionTime, movie_->timeScale);
}

QTTime QTMovie::selectionEnd() const
{
    // Widened to 64 bits before adding, since the sum of start and duration can exceed what either
    // field holds.
    return QTMakeTime(std::int64_t{movie_->selectionTime} + movie_->selectionDuration, movie_->timeScale);
}

QTTime QTMovie::selectionDuration() const
{
    return QTMakeTime(movie_->selectionDuration, movie_->timeScale);
}

// Start and duration are each converted to the movie's scale on their own. The notification is
// posted after the change, so observers that read the movie back see the result.
void QTMovie::setSelection(QTTimeRange selection)
{
    SetMovieSelection(movie_, static_cast<TimeValue>(movieTime(selection.time)),
                      static_cast<TimeValue>(movieTime(selection.duration)));
    Foundation::NotificationCenter::defaultCenter().post(QTMovieSelectionDidChangeNotification, this);
}

using detail::setMoviesError;

namespace {

// The pieces of a source media that its references need in a target media:
// each data reference and description added there once.
class MediaCopy {
public:
    MediaCopy(MediaRecord const& from, MediaRecord& to) : from_(from), to_(to) {}
    ~MediaCopy()
    {
        // The copies made by description() belong to this object and are valid only while it
        // lives. Entries kept for a failure are null, which DisposeHandle tolerates.
        for (auto& [index, handle] : descriptions_)
            DisposeHandle(reinterpret_cast<Handle>(handle));
    }
    MediaCopy(MediaCopy const&) = delete;
    MediaCopy& operator=(MediaCopy const&) = delete;

    // The description in the target's numbering of data references; null
    // when its samples cannot be referred to (they are held in memory, or
    // it names no data reference).
    SampleDescriptionHandle description(std::uint32_t index)
    {
        // Failures are remembered as null too, so a description that cannot be referred to is
        // worked out only once.
        if (auto const found = descriptions_.find(index); found != descriptions_.end())
            return found->second;
        SampleDescriptionHandle handle = nullptr;
        if (index >= 1 && index <= from_.descriptions.size()) {
            // A copy, because the data reference index inside it is about to be rewritten and the
            // source media must stay as it is.
            detail::Bytes bytes = from_.descriptions[index - 1];
            // The common head of a sample description is 16 bytes long, with the data reference
            // index in its last two, at offset 14. Anything shorter has no index to translate.
            if (bytes.size() >= 16) {
                // An index of zero or below is read as the first data reference.
                SInt16 const from = std::max<SInt16>(1, detail::loadNative<SInt16>(bytes.data() + 14));
                if (std::optional<SInt16> const to = dataRef(from)) {
                    detail::storeNative<SInt16>(bytes.data() + 14, *to);
                    handle = reinterpret_cast<SampleDescriptionHandle>(
                        NewHandleWithBytes(bytes.data(), static_cast<Size>(bytes.size())));
                }
            }
        }
        descriptions_[index] = handle;
        return handle;
    }

private:
    std::optional<SInt16> dataRef(SInt16 index)
    {
        if (static_cast<std::size_t>(index) > from_.dataRefs.size())
            return std::nullopt;
        detail::DataRefEntry const& entry = from_.dataRefs[static_cast<std::size_t>(index - 1)];
        if (entry.holdsMemory() || entry.data.empty())
            return std::nullopt;
        // An equal reference already in the target is reused, so appending repeatedly from one
        // file does not add it again each time. Indexes count from 1: a match at position 0
        // returns 1.
        for (std::size_t i = 0; i < to_.dataRefs.size(); ++i)
            if (to_.dataRefs[i].type == entry.type && to_.dataRefs[i].data == entry.data)
                return static_cast<SInt16>(i + 1);
        Handle const copy = NewHandleWithBytes(entry.data.data(), static_cast<Size>(entry.data.size()));
        SInt16 added = 0;
        OSErr const status = AddMediaDataRef(&to_, &added, copy, entry.type);
        DisposeHandle(copy);
        if (status != noErr)
            return std::nullopt;
        return added;
    }

    // Both media are held by reference and must outlive this object.
    MediaRecord const& from_;
    MediaRecord& to_;
    std::map<std::uint32_t, SampleDescriptionHandle> descriptions_;
};

// A track of the target movie made like the source track, with an empty
// media of the same type and time scale.
Track trackLike(Movie movie, TrackRecord const& source)
{
    Track const track = NewMovieTrack(movie, source.width, source.height, source.volume);
    if (track == nullptr)
        return nullptr;
    // When no media can be made the new track is removed again, so that the movie does not keep a
    // track without media.
    if (NewTrackMedia(track, source.media->type, source.media->timeScale, nullptr, 0) == nullptr) {
        DisposeMovieTrack(track);
        return nullptr;
    }
    // Only the track and media settings are copied here. Edits and sample descriptions follow as
    // ranges are appended.
    track->layer = source.layer;
    track->alternateGroup = source.alternateGroup;
    track->enabled = source.enabled;
    track->matrix = source.matrix;
    track->hasApertureDimensions = source.hasApertureDimensions;
    track->cleanDimensions = source.cleanDimensions;
    track->productionDimensions = source.productionDimensions;
    track->encodedDimensions = source.encodedDimensions;
    track->classicDimensions = source.classicDimensions;
    track->channelLayout = source.channelLayout;
    track->media->language = source.media->language;
    track->media->quality = source.media->quality;
    track->media->timeCodeDisplay = source.media->timeCodeDisplay;
    track->media->soundBalance = source.media->soundBalance;
    return track;
}

// Computes value * numerator / denominator, rounded to the nearest for values that are not
// negative: scaled(7, 600, 1000) is (4200 + 500) / 1000 = 4. The product is 128 bits wide because
// callers multiply a time by both a time scale and a fixed-point rate.
std::int64_t scaled(std::int64_t value, std::int64_t numerator, std::int64_t denominator)
{
    if (denominator == 0)
        return 0;
    __int128 const product = static_cast<__int128>(value) * numerator;
    return static_cast<std::int64_t>((product + denominator / 2) / denominator);
}

// References to the source media's samples over media time [from, to),
// added to the target media and inserted into the target track, the first
// at track time `at` (the track's end when it has reached that already).
OSErr appendMediaRange(TrackRecord& target, MediaCopy& copy, MediaRecord& source, std::int64_t from,
                       std::int64_t to, std::int64_t at, Fixed rate)
{
    constexpr long batch = 64;
    std::array<SampleReference64Record, batch> references{};
    std::int64_t time = from;
    // Each pass handles up to 64 references sharing one description. The second condition keeps
    // the casts of time to TimeValue below within range.
    while (time < to && time <= std::numeric_limits<TimeValue>::max()) {
        TimeValue first = 0;
        long description = 0;
        long count = 0;
        OSErr status = GetMediaSampleReferences64(&source, static_cast<TimeValue>(time), &first, nullptr,
                                                  &description, batch, &count, references.data());
        // Running past the end of the media is a normal finish, not an error; other failures are
        // passed on.
        if (status != noErr || count == 0)
            return status == timeNotInMedia ? OSErr{noErr} : status;
        // Only the samples that begin before the end of the range.
        std::int64_t end = first;
        long kept = 0;
        for (; kept < count && end < to; ++kept) {
            SampleReference64Record& reference = references[static_cast<std::size_t>(kept)];
            if (reference.durationPerSample > 0) {
                // Rounded up, so that a sample only partly inside the range is still referenced.
                // With 100 units left and 30 per sample, (100 + 29) / 30 = 4 samples are needed.
                std::int64_t const needed = (to - end + reference.durationPerSample - 1) / reference.durationPerSample;
                if (needed < reference.numberOfSamples) {
                    // The byte count must be cut before the sample count it is divided by is
                    // overwritten: 1000 bytes in 10 samples become 400 bytes for 4.
                    reference.dataSize = reference.dataSize / reference.numberOfSamples * static_cast<UInt32>(needed);
                    reference.numberOfSamples = static_cast<UInt32>(needed);
                }
            }
            end += std::int64_t{reference.durationPerSample} * reference.numberOfSamples;
        }
        // Without progress past time the next pass would ask for the same samples again, so the
        // loop ends here.
        if (end <= time)
            return noErr;
        // Counted from time rather than from first, and cut at the range's end: the references
        // hold whole samples, but the track shows only the part asked for.
        std::int64_t const covered = std::min(end, to) - time;
        if (SampleDescriptionHandle const handle = copy.description(static_cast<std::uint32_t>(description))) {
            TimeValue added = 0;
            status = AddMediaSampleReferences64(target.media.get(), handle, kept, references.data(), &added);
            if (status != noErr)
                return status;
            // A start beyond the track's present end leaves a gap before the new media. In other
            // cases -1 asks for insertion at the end of the track, so a start that rounding puts
            // slightly early does not land inside existing media.
            std::int64_t const start = at > target.duration() ? at : -1;
            // The references begin at first, which lies before time when the range starts inside a
            // sample, so that lead is skipped. With first 90, time 100 and added 500, the edit
            // starts at media time 510.
            status = InsertMediaIntoTrack(&target, static_cast<TimeValue>(std::min<std::int64_t>(
                                                       start, std::numeric_limits<TimeValue>::max())),
                                          static_cast<TimeValue>(added + (time - first)),
                                          static_cast<TimeValue>(covered), rate);
            if (status != noErr)
                return status;
        }
        // Later batches follow directly on the one before.
        at = -1;
        time += covered;
    }
    return noErr;
}

} // namespace

std::shared_ptr<QTMovie> QTMovie::movieWithFile(std::string const& path, Foundation::Error* error)
{
    std::shared_ptr<QTDataReference> const reference = QTDataReference::dataReferenceWithReferenceToFile(path);
    if (!reference) {
        report(error, fnfErr);
        return nullptr;
    }
    Movie movie = nullptr;
    OSErr const status =
        NewMovieFromDataRef(&movie, 0, nullptr, reference->dataRef(), OSTypeFromString(reference->dataRefType()));
    // Success without a movie is treated as a failure too, reported as invalidMovie.
    if (status != noErr || movie == nullptr) {
        report(error, status != noErr ? status : OSErr(invalidMovie));
        return nullptr;
    }
    // The new wrapper owns the movie and disposes of it in its destructor.
    return std::make_shared<QTMovie>(movie, true);
}

namespace {

// A failed file call: the status and the system's text with the path.
void reportFileFailure(Foundation::Error* error, int failure, std::string const& path)
{
    if (error == nullptr)
        return;
    *error = Foundation::Error{statusDomain, detail::statusOfErrno(failure), {}};
    error->userInfo["NSLocalizedDescription"] = Foundation::Value(path + ": " + std::strerror(failure));
}

// A new file beside the path that no one else uses: hidden, named after
// the target, the process and a count.
int createFileBeside(std::string const& path, std::string& made)
{
    // Shared by all threads, so two saves at once in one process take different names; the process
    // number keeps separate processes apart.
    static std::atomic<unsigned> count{0};
    std::filesystem::path const target(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Appended piece by piece: GCC 12 warns falsely of overlapping
        // copies in a chain of string additions that starts with a literal.
        std::string name = ".";
        name += target.filename().string();
        name += ".writing-";
        name += std::to_string(::getpid());
        name += "-";
        name += std::to_string(count++);
        // Staying in the target's directory lets the later rename replace the target in place,
        // since rename does not work across file systems.
        made = (target.parent_path() / name).string();
        // O_EXCL makes the call fail on an existing name instead of opening it. Only that failure
        // is worth another name; others, such as a missing directory, go straight back to the
        // caller.
        int const file = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
    // The caller reads errno after a negative result, so it is set again once all 100 names were
    // taken.
    errno = EEXIST;
    return -1;
}

} // namespace

// Works on a neighbouring file until the final rename, so a save that fails or is cancelled
// earlier leaves an existing file at the path untouched. The attributes are handed to each
// progress call, and the flatten choice is read from them once, before the first.
bool QTMovie::writeToFile(std::string const& path, Foundation::Dictionary& attributes,
                          QTMovieOperationProgress const& progress, Foundation::Error* error) const
{
    Foundation::Value const& flatten = Foundation::valueForKey(attributes, QTMovieFlatten);
    bool const flattened = flatten.is<bool>() && flatten.as<bool>();
    bool begun = false;
    // Records that progress has begun even if the callback then refuses, so that a cancelled save
    // still gets its end phase. Without a callback the answer is always to go on.
    auto const told = [&](QTMovieOperationPhase phase, double fraction) {
        begun = true;
        return !progress || progress(phase, fraction, attributes);
    };
    // A failure before the begin phase, such as a file that cannot be created, sends no end phase.
    auto const end = [&](bool written) {
        if (begun && progress)
            progress(QTMovieOperationEndPhase, written ? 1 : 0, attributes);
        return written;
    };

    std::string beside;
    int const file = createFileBeside(path, beside);
    if (file < 0) {
        reportFileFailure(error, errno, path);
        return false;
    }
    // The error is recorded first, then the neighbouring file removed, and the end phase is sent
    // last with fraction 0.
    auto const fail = [&](auto&& record) {
        record();
        ::unlink(beside.c_str());
        return end(false);
    };
    if (!told(QTMovieOperationBeginPhase, 0)) {
        ::close(file);
        return fail([&] { report(error, userCanceledErr); });
    }
    OSErr const status = WriteMovieFile(movie_, file, flattened, [&](double fraction) {
        return told(QTMovieOperationUpdatePercentPhase, fraction);
    });
    if (status != noErr) {
        ::close(file);
        return fail([&] { report(error, status); });
    }
    if (::fsync(file) != 0 || ::close(file) != 0) {
        int const failure = errno;
        return fail([&] { reportFileFailure(error, failure, path); });
    }
    // What was written must open as a movie before it takes the path.
    Foundation::Error opening;
    // The movie opened for the check is a temporary, disposed of before the rename. Its error
    // replaces the caller's when opening fails.
    if (!movieWithFile(beside, &opening))
        return fail([&] {
            if (error != nullptr)
                *error = opening;
        });
    // POSIX rename swaps the name in one step, so others opening the path find either the old file
    // or the complete new one.
    if (std::rename(beside.c_str(), path.c_str()) != 0) {
        // Saved at once because the unlink in fail can change errno before it would otherwise be
        // read.
        int const failure = errno;
        return fail([&] { reportFileFailure(error, failure, path); });
    }
    return end(true);
}

// Pairs tracks by media type and rank, then appends the part of each source edit that falls inside
// the source's selection. An empty selection succeeds and changes nothing.
OSErr QTMovie::appendSelectionFromMovie(QTMovie const& movie)
{
    Movie const source = movie.movie_;
    if (source == nullptr || movie_ == nullptr)
        return setMoviesError(invalidMovie);
    std::int64_t const selectionStart = source->selectionTime;
    std::int64_t const selectionEnd = selectionStart + std::int64_t{source->selectionDuration};
    if (selectionEnd <= selectionStart)
        return setMoviesError(noErr);
    // Every track of the selection starts where this movie ends now.
    std::int64_t const base = movie_->duration();

    // Collected before anything is added, because the source may be this same movie, whose track
    // list can grow below.
    std::vector<TrackRecord*> sourceTracks;
    for (auto const& track : source->tracks)
        if (track->media)
            sourceTracks.push_back(track.get());
    std::map<OSType, long> ranks;
    for (TrackRecord* const from : sourceTracks) {
        // The second sound track of the source goes to the second sound track here; one is made
        // like it when this movie has fewer.
        long const rank = ++ranks[from->media->type];
        Track target = GetMovieIndTrackType(movie_, rank, from->media->type, movieTrackMediaType);
        if (target == nullptr && (target = trackLike(movie_, *from)) == nullptr)
            return GetMoviesError();
        MediaCopy copy(*from->media, *target->media);
        // A copy, since appending a movie to itself adds edits to the very list being walked.
        std::vector<detail::Edit> const edits = from->edits;
        std::int64_t editStart = 0;
        for (detail::Edit const& edit : edits) {
            std::int64_t const editEnd = editStart + edit.trackDuration;
            // The edit is clipped to the selection. An edit from 0 to 600 with a selection from
            // 200 to 1000 leaves 200 to 600.
            std::int64_t const start = std::max(editStart, selectionStart);
            std::int64_t const end = std::min(editEnd, selectionEnd);
            // A negative media time marks an empty edit. It is not copied, but editStart still
            // moves past it, so the next stretch gets a later start and the gap is kept.
            if (edit.mediaTime >= 0 && start < end && edit.rate > 0) {
                // Media time of the stretch: its offsets into the edit at the
                // edit's rate, in the media's scale.
                std::int64_t const mediaScale = from->media->timeScale;
                // The rate is fixed-point, with fixed1 for 1.0, so the divisor carries fixed1 as
                // well. At movie scale 600, media scale 30000 and rate 1.0, an offset of 300 gives
                // 15000 media units.
                std::int64_t const trackScale = std::int64_t{source->timeScale} * fixed1;
                std::int64_t const mediaFrom =
                    edit.mediaTime + scaled(start - editStart, mediaScale * edit.rate, trackScale);
                // When the stretch reaches the edit's own end, the stored media duration is used,
                // so rounding cannot shift the last sample.
                std::int64_t const mediaTo =
                    end == editEnd ? edit.mediaTime + edit.mediaDuration
                                   : edit.mediaTime + scaled(end - editStart, mediaScale * edit.rate, trackScale);
                // Offsets are converted from the selection's start rather than added up stretch by
                // stretch, so rounding errors do not pile up. An offset of 300 at scale 600 is 500
                // at scale 1000.
                std::int64_t const at = base + scaled(start - selectionStart, movie_->timeScale, source->timeScale);
                if (OSErr const status =
                        appendMediaRange(*target, copy, *from->media, mediaFrom, mediaTo, at, edit.rate);
                    status != noErr)
                    return setMoviesError(status);
            }
            editStart = editEnd;
        }
    }
    movie_->touch();
    return setMoviesError(noErr);
}

// A mode outside the table is returned as its four characters. setApertureMode accepts only the
// table's names, so such a text cannot be set again through it.
std::string QTMovie::apertureMode() const
{
    for (ModeName const& entry : modeNames)
        if (entry.mode == movie_->apertureMode)
            return entry.name;
    return StringFromOSType(movie_->apertureMode);
}

bool QTMovie::setApertureMode(std::string const& mode)
{
    for (ModeName const& entry : modeNames)
        if (mode == entry.name)
            return QTSetMovieProperty(movie_, kQTPropertyClass_Visual, kQTVisualPropertyID_ApertureMode,
                                      sizeof entry.mode, &entry.mode) == noErr;
    return false;
}

// New wrappers are made on each call, so compare the underlying tracks rather than the wrapper
// pointers. shared_from_this needs this movie to be held by a shared_ptr already.
std::vector<std::shared_ptr<QTTrack>> QTMovie::tracks() const
{
    std::vector<std::shared_ptr<QTTrack>> result;
    for (auto const& track : movie_->tracks)
        result.push_back(std::make_shared<QTTrack>(track.get(), shared_from_this()));
    return result;
}

// Tracks without media are left out, having no type to compare.
std::vector<std::shared_ptr<QTTrack>> QTMovie::tracksOfMediaType(std::string const& type) const
{
    OSType const wanted = OSTypeFromString(type);
    std::vector<std::shared_ptr<QTTrack>> result;
    for (auto const& track : movie_->tracks)
        if (track->media && track->media->type == wanted)
            result.push_back(std::make_shared<QTTrack>(track.get(), shared_from_this()));
    return result;
}

std::optional<Image> QTMovie::frameImageAtTime(QTTime time) const
{
    // Holding the shared pointer keeps this grabber alive through the call even if another is
    // installed meanwhile.
    std::shared_ptr<FrameGrabber> const grabber = GetFrameGrabber();
    if (!grabber)
        return std::nullopt;
    return grabber->imageAtTime(movie_, movieTime(time));
}

std::optional<Image> QTMovie::posterImage() const
{
    std::shared_ptr<FrameGrabber> const grabber = GetFrameGrabber();
    if (!grabber)
        return std::nullopt;
    // The poster time is already in the movie's scale and needs no conversion.
    return grabber->imageAtTime(movie_, movie_->posterTime);
}

} // namespace QuickTime

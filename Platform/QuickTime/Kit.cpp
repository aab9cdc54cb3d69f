#include "QuickTime/Kit.h"

#include "QuickTime/Alias.h"
#include "QuickTime/FrameGrabberDecoding.h"
#include "QuickTime/Model.h"
#include "QuickTime/Properties.h"

#include "Foundation/NotificationCenter.h"

#include <array>
#include <cstring>
#include <mutex>

namespace QuickTime {

namespace {

std::mutex grabberLock;
std::shared_ptr<FrameGrabber> installedGrabber;

// The status domain of the platform's error objects.
constexpr char const* statusDomain = "NSOSStatusErrorDomain";

void report(Foundation::Error* error, long status)
{
    if (error != nullptr)
        *error = Foundation::Error{statusDomain, status, {}};
}

struct ModeName {
    OSType mode;
    char const* name;
};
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

std::shared_ptr<FrameGrabber> GetFrameGrabber()
{
    static std::shared_ptr<FrameGrabber> const decoding = std::make_shared<detail::DecodingFrameGrabber>();
    std::lock_guard<std::mutex> lock(grabberLock);
    return installedGrabber ? installedGrabber : decoding;
}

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

std::shared_ptr<QTDataReference> QTDataReference::dataReferenceWithReferenceToHandle(Handle handle)
{
    Handle const holder = NewHandleWithBytes(&handle, sizeof handle);
    return holder ? std::make_shared<QTDataReference>(holder, QTDataReferenceTypeHandle) : nullptr;
}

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

TimeValue64 QTMovie::movieTime(QTTime time) const
{
    return time.timeScale == movie_->timeScale ? time.timeValue
                                               : detail::rescale(time.timeValue, movie_->timeScale, time.timeScale);
}

QTTime QTMovie::duration() const
{
    return QTMakeTime(movie_->duration(), movie_->timeScale);
}

QTTime QTMovie::currentTime() const
{
    MoviePlayer const* const player = detail::existingMoviePlayer(movie_);
    return QTMakeTime(player ? player->currentTime() : movie_->currentTime, movie_->timeScale);
}

void QTMovie::setCurrentTime(QTTime time)
{
    player().setCurrentTime(movieTime(time));
}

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
    return QTMakeTime(std::int64_t{movie_->selectionTime} + movie_->selectionDuration, movie_->timeScale);
}

QTTime QTMovie::selectionDuration() const
{
    return QTMakeTime(movie_->selectionDuration, movie_->timeScale);
}

void QTMovie::setSelection(QTTimeRange selection)
{
    SetMovieSelection(movie_, static_cast<TimeValue>(movieTime(selection.time)),
                      static_cast<TimeValue>(movieTime(selection.duration)));
    Foundation::NotificationCenter::defaultCenter().post(QTMovieSelectionDidChangeNotification, this);
}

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

std::vector<std::shared_ptr<QTTrack>> QTMovie::tracks() const
{
    std::vector<std::shared_ptr<QTTrack>> result;
    for (auto const& track : movie_->tracks)
        result.push_back(std::make_shared<QTTrack>(track.get(), shared_from_this()));
    return result;
}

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
    return grabber->imageAtTime(movie_, movie_->posterTime);
}

} // namespace QuickTime

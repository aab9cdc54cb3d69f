// Thin object wrappers over the movie model, in the shape the application
// layers use them: movies, tracks and media as shared objects, times as
// value and scale, data references that own their handle. Frame images come
// through the frame grabber that a decoding layer installs.
#pragma once

#include "QuickTime/Movies.h"
#include "QuickTime/Player.h"

#include "Foundation/Exception.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QuickTime {

struct QTTime {
    std::int64_t timeValue = 0;
    std::int32_t timeScale = 0;
    std::int32_t flags = 0;

    friend bool operator==(QTTime const&, QTTime const&) = default;
};
inline constexpr std::int32_t kQTTimeIsIndefinite = 1 << 0;
inline QTTime QTMakeTime(std::int64_t timeValue, std::int32_t timeScale)
{
    return QTTime{timeValue, timeScale, 0};
}
inline constexpr QTTime QTZeroTime{0, 1, 0};

struct QTTimeRange {
    QTTime time;
    QTTime duration;
};

struct QTSize {
    double width = 0;
    double height = 0;
};

// A picture: width x height pixels, 8-bit RGBA, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Makes pictures of a movie at a movie time. This layer decodes pictures
// itself (FFmpeg's decoders) unless another grabber is installed; setting
// none goes back to its own.
class FrameGrabber {
public:
    virtual ~FrameGrabber() = default;
    virtual std::optional<Image> imageAtTime(Movie movie, TimeValue64 movieTime) = 0;
};
void SetFrameGrabber(std::shared_ptr<FrameGrabber> grabber);
std::shared_ptr<FrameGrabber> GetFrameGrabber();

// Data reference type strings.
inline constexpr char const* QTDataReferenceTypeFile = "alis";
inline constexpr char const* QTDataReferenceTypeHandle = "hndl";
inline constexpr char const* QTDataReferenceTypePointer = "ptr ";
inline constexpr char const* QTDataReferenceTypeResource = "rsrc";
inline constexpr char const* QTDataReferenceTypeURL = "url ";

// A data reference and its type; it owns its handle.
class QTDataReference {
public:
    // An alias record of the file's absolute path; null when none can be made.
    static std::shared_ptr<QTDataReference> dataReferenceWithReferenceToFile(std::string const& path);
    // A handle reference: a handle that holds the given handle (which stays
    // the caller's), type "hndl".
    static std::shared_ptr<QTDataReference> dataReferenceWithReferenceToHandle(Handle handle);
    // A copy of a reference's data with its type (four characters).
    static std::shared_ptr<QTDataReference> dataReferenceWithDataRef(Handle dataRef, std::string const& type);

    QTDataReference(Handle dataRef, std::string type);
    ~QTDataReference();
    QTDataReference(QTDataReference const&) = delete;
    QTDataReference& operator=(QTDataReference const&) = delete;

    Handle dataRef() const { return dataRef_; }
    std::string const& dataRefType() const { return type_; }
    // The absolute path of the file a file reference names; nothing for a
    // reference of another type or a damaged record.
    std::optional<std::string> referenceFile() const;

private:
    Handle dataRef_;
    std::string type_;
};

// The four-character code of a type string, and back.
OSType OSTypeFromString(std::string const& type);
std::string StringFromOSType(OSType type);

class QTMovie;

class QTMedia {
public:
    static std::shared_ptr<QTMedia> mediaWithQuickTimeMedia(Media media, Foundation::Error* error);
    explicit QTMedia(Media media, std::shared_ptr<QTMovie const> owner = nullptr)
        : media_(media), owner_(std::move(owner))
    {
    }
    Media quickTimeMedia() const { return media_; }
    std::string mediaType() const;

private:
    Media media_;
    std::shared_ptr<QTMovie const> owner_;
};

class QTTrack {
public:
    static std::shared_ptr<QTTrack> trackWithQuickTimeTrack(Track track, Foundation::Error* error);
    explicit QTTrack(Track track, std::shared_ptr<QTMovie const> owner = nullptr)
        : track_(track), owner_(std::move(owner))
    {
    }
    Track quickTimeTrack() const { return track_; }
    std::shared_ptr<QTMedia> media() const;
    bool isEnabled() const;
    void setEnabled(bool enabled);

private:
    Track track_;
    std::shared_ptr<QTMovie const> owner_;
};

// writeToFile's attribute for a self-contained movie (a true value).
inline constexpr char const* QTMovieFlatten = "flatten";
// The phases of a write as its progress hears them.
enum QTMovieOperationPhase : int {
    QTMovieOperationBeginPhase = 0,
    QTMovieOperationUpdatePercentPhase = 1,
    QTMovieOperationEndPhase = 2,
};
// Told the phase, the fraction done (0 to 1) and the write's attributes,
// which it may change; answering false stops the write.
using QTMovieOperationProgress =
    std::function<bool(QTMovieOperationPhase phase, double fraction, Foundation::Dictionary& attributes)>;

class QTMovie : public std::enable_shared_from_this<QTMovie> {
public:
    // A wrapper over the movie, made active or not; with disposeWhenDone the
    // wrapper disposes the movie when it goes. Null (and the error) for a
    // null movie.
    static std::shared_ptr<QTMovie> movieWithQuickTimeMovie(Movie movie, bool disposeWhenDone, bool active,
                                                            Foundation::Error* error);
    QTMovie(Movie movie, bool disposeWhenDone);
    ~QTMovie();
    QTMovie(QTMovie const&) = delete;
    QTMovie& operator=(QTMovie const&) = delete;

    Movie quickTimeMovie() const { return movie_; }
    QTTime duration() const;
    QTTime currentTime() const;
    void setCurrentTime(QTTime time);
    QTTime selectionStart() const;
    QTTime selectionEnd() const;
    QTTime selectionDuration() const;
    void setSelection(QTTimeRange selection);
    // Adds the movie's selection at the end of this movie: each of its
    // tracks goes to this movie's track of the same media type and rank
    // (the second sound track to the second sound track), made like it when
    // there is none. Only sample references are added, with the media's
    // data references and descriptions: the new edits point at the bytes
    // where the other movie's samples lie, nothing is read or copied.
    // Samples held in memory (handle references) have no place to point
    // at and are left out, leaving a gap. noErr for an empty selection;
    // otherwise the first failing call's status.
    OSErr appendSelectionFromMovie(QTMovie const& movie);

    // The movie of a file, disposed of with the wrapper; null and the
    // error (the reader's status) when it does not open.
    static std::shared_ptr<QTMovie> movieWithFile(std::string const& path, Foundation::Error* error);
    // Writes the movie into a file: with QTMovieFlatten a self-contained
    // movie with a copy of every sample, otherwise a movie that refers to
    // this movie's samples where they lie. It is written beside the path
    // (a new name in the same folder), synced and read back, and only then
    // renamed over the path: a write that fails or is stopped removes what
    // it wrote and leaves a file at the path as it was. The progress hears
    // the begin phase, the fractions done and, whatever the outcome, the
    // end phase (whose answer counts for nothing). False and the error
    // (the status, with the system's text in "NSLocalizedDescription" for
    // a file that could not be made, written or renamed) on failure;
    // userCanceledErr when the progress stopped it.
    bool writeToFile(std::string const& path, Foundation::Dictionary& attributes,
                     QTMovieOperationProgress const& progress = {}, Foundation::Error* error = nullptr) const;

    // Attributes.
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    // "classic", "clean", "production" or "encodedPixels"; setting another
    // value answers false and changes nothing.
    std::string apertureMode() const;
    bool setApertureMode(std::string const& mode);

    // Playback, through the movie's player (made on first use, see
    // SetMoviePlayerFactory). Notifications name this wrapper.
    float rate() const;
    void setRate(float rate);
    void play();
    void stop();
    void stepForward();
    void stepBackward();
    float volume() const;
    void setVolume(float volume);
    bool isMuted() const;
    void setMuted(bool muted);
    bool loops() const;
    void setLoops(bool loops);
    bool playsSelectionOnly() const;
    void setPlaysSelectionOnly(bool selectionOnly);
    // Called on the main thread with the action codes of Player.h; its
    // answer is not used (nothing here acts on an action by default).
    void setActionFilter(std::function<bool(short action)> filter);
    MoviePlayer& player() const;

    long loadState() const;
    // The first enabled video track's dimensions through the aperture mode.
    QTSize currentSize() const;
    QTTime posterTime() const;

    std::vector<std::shared_ptr<QTTrack>> tracks() const;
    std::vector<std::shared_ptr<QTTrack>> tracksOfMediaType(std::string const& type) const;

    // Through the installed frame grabber; none without one.
    std::optional<Image> frameImageAtTime(QTTime time) const;
    std::optional<Image> posterImage() const;

private:
    TimeValue64 movieTime(QTTime time) const;

    Movie movie_;
    bool disposeWhenDone_;
    bool editable_ = false;
};

} // namespace QuickTime

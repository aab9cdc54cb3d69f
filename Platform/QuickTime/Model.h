// The in-memory movie: what the opaque Movie, Track, Media and MediaHandler
// handles point at. The movie interface edits it, the writer turns it into a
// movie atom, and the file reader fills it; nothing in it is global, so
// movies on different threads never meet.
#pragma once

#include "QuickTime/Bytes.h"
#include "QuickTime/Descriptions.h"
#include "QuickTime/SampleStore.h"
#include "QuickTime/Types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace QuickTime {

struct MovieRecord;
struct TrackRecord;
struct MediaRecord;
struct MediaHandlerRecord;
struct UserDataRecord;
class MoviePlayer;

namespace detail {

// Seconds since 1904-01-01 (the file form's epoch) of the current time of
// the replaceable clock.
std::uint64_t macTimeNow();

// One data reference of a media, as the caller gave it, with what the
// layer made of it.
struct DataRefEntry {
    OSType type = 0;
    Bytes data;
    // For an alias record: the absolute path it names (none for a self
    // reference, which has no data).
    std::optional<std::string> path;
    // Sample bytes kept in memory: those of a handle reference. The writer
    // moves them into the file.
    Bytes memory;
    // The file appended to by AddMediaSample2 through an alias reference;
    // opened on the first append, closed with the entry.
    int appendFile = -1;
    // The file that samples are read from, opened on the first read and
    // closed with the entry, so that a read costs no open and close; and the
    // largest length it was seen to have. Readers of one movie on two
    // threads may both open it: one descriptor is kept.
    mutable std::atomic<int> readFile{-1};
    mutable std::atomic<std::uint64_t> readFileLength{0};
    // Read from a movie file: the reference was that file's own (its data
    // is then an alias record of the file), or an alias that named no file
    // that exists (no path then).
    bool inMovieFile = false;
    bool unresolved = false;

    DataRefEntry() = default;
    DataRefEntry(DataRefEntry&& other) noexcept;
    DataRefEntry& operator=(DataRefEntry&& other) noexcept;
    ~DataRefEntry();
    void closeAppendFile();
    void closeReadFile();

    bool isSelfReference() const { return type == AliasDataHandlerSubType && data.empty(); }
    bool holdsMemory() const { return type == HandleDataHandlerSubType || isSelfReference(); }
};

// One edit of a track: a stretch of track time that shows media from a
// media time at a rate, or nothing (media time -1). Media edits keep their
// exact media duration so that an edit extended many times keeps the
// rounded total of its media, not a sum of rounded pieces.
struct Edit {
    std::int64_t trackDuration = 0;
    std::int64_t mediaTime = -1;
    std::int64_t mediaDuration = 0;
    Fixed rate = fixed1;
};

// The timecode media's display options ('tcmi'), with the display flags
// (show the timecode) kept in the atom's flags.
struct TimeCodeDisplay {
    long flags = 0;
    SInt16 textFont = 0;
    SInt16 textFace = 0;
    SInt16 textSize = 12;
    RGBColor foreColor{0, 0, 0};
    RGBColor backColor{0xFFFF, 0xFFFF, 0xFFFF};
    std::string fontName;
};

struct UserDataText {
    SInt16 language = 0;
    Bytes text;
};

struct UserDataItem {
    OSType type = 0;
    // A text item holds entries per language; another item holds its bytes.
    bool isText = false;
    Bytes data;
    std::vector<UserDataText> texts;
};

struct MetaDataItem {
    std::uint32_t keyIndex = 0; // 1-based into the keys
    UInt32 dataType = 0;
    UInt32 locale = 0;
    Bytes value;
};

struct MetaDataStore {
    std::mutex lock;
    std::vector<Bytes> keys;
    std::vector<MetaDataItem> items;
};

} // namespace detail

struct UserDataRecord {
    std::vector<detail::UserDataItem> items;
};

struct MediaHandlerRecord {
    MediaRecord* media = nullptr;
};

struct MediaRecord {
    TrackRecord* track = nullptr;
    OSType type = 0;
    TimeScale timeScale = 0;
    UInt16 language = 0;
    UInt16 quality = 0;
    std::uint64_t created = 0;
    std::vector<detail::DataRefEntry> dataRefs;
    // Counts the data references replaced (SetMediaDataRef): a player that
    // gathered where the samples lie gathers it again.
    std::uint64_t dataRefChanges = 0;
    // Descriptions in their in-memory form, in index order.
    std::vector<detail::Bytes> descriptions;
    detail::SampleStore samples;
    long preferredChunkSize = 0;
    bool editing = false;
    MediaHandlerRecord handler;
    detail::TimeCodeDisplay timeCodeDisplay;
    // Sound media: -1 all left, 0 the centre, 1 all right (kept in 'smhd'
    // as a signed 8.8 number).
    Float32 soundBalance = 0;

    detail::DescriptionKind descriptionKind() const { return detail::descriptionKindForMediaType(type); }
};

struct TrackRecord {
    MovieRecord* movie = nullptr;
    std::uint32_t id = 0;
    std::uint64_t created = 0;
    Fixed width = 0;
    Fixed height = 0;
    SInt16 volume = 0;
    SInt16 layer = 0;
    SInt16 alternateGroup = 0;
    bool enabled = true;
    MatrixRecord matrix{{{fixed1, 0, 0}, {0, fixed1, 0}, {0, 0, fract1}}};
    std::vector<detail::Edit> edits;
    std::unique_ptr<MediaRecord> media;

    // Aperture mode dimensions: set by generation or by the properties.
    bool hasApertureDimensions = false;
    FixedPoint cleanDimensions;
    FixedPoint productionDimensions;
    FixedPoint encodedDimensions;
    FixedPoint classicDimensions;

    // Sound: a channel layout set on the track (native layout bytes), mute
    // and volume metering.
    std::optional<detail::Bytes> channelLayout;
    bool muted = false;
    bool metering = false;

    std::int64_t duration() const;
};

struct MovieRecord {
    TimeScale timeScale = 600;
    Fixed preferredRate = fixed1;
    SInt16 preferredVolume = 0x0100;
    MatrixRecord matrix{{{fixed1, 0, 0}, {0, fixed1, 0}, {0, 0, fract1}}};
    std::int64_t currentTime = 0;
    long playHints = 0;
    bool active = false;
    TimeValue posterTime = 0;
    TimeValue selectionTime = 0;
    TimeValue selectionDuration = 0;
    std::uint64_t created = 0;
    std::uint64_t modified = 0;
    std::uint32_t nextTrackID = 1;
    std::vector<std::unique_ptr<TrackRecord>> tracks;
    UserDataRecord userData;
    std::shared_ptr<detail::MetaDataStore> metaData = std::make_shared<detail::MetaDataStore>();
    OSType apertureMode = fourCC("clas");

    // Observers of the movie-changed wired action; notified on the thread
    // that runs the action.
    std::mutex observersLock;
    std::vector<std::pair<long, std::function<void(MovieRecord*)>>> observers;
    long nextObserver = 1;

    // kMovieLoadStateComplete unless an importing client says less.
    long loadState = 100000;
    // Made on the first playback call; last, so that it goes (and stops its
    // threads) before the tracks it reads.
    std::shared_ptr<MoviePlayer> player;

    std::int64_t duration() const;
    void touch() { modified = detail::macTimeNow(); }
};

namespace detail {

// The media handler's name for a media type, as movies name it.
char const* handlerName(OSType mediaType);

// The status of a failed file call.
OSErr statusOfErrno(int error);

// The bytes of `count` samples from `sample` (from 0), which must lie one
// after the other in one group: from memory for handle and self
// references, read from the file of an alias reference (never more than the
// file holds). couldNotResolveDataRef for an alias that names no file and
// for references of other kinds, readErr when the file does not hold them.
OSErr readSampleBytes(MediaRecord const& media, std::uint64_t sample, std::uint64_t count, Bytes& into);

// Rounds value x to / from to the nearest integer, halves away from zero;
// exact in 128-bit arithmetic.
std::int64_t rescale(std::int64_t value, std::int64_t to, std::int64_t from);
// The movie as a movie file holds it, not tied to any file: an 'mdat' atom
// of the samples kept in memory (then referred to by self references), when
// there are any, and the movie atom; other references stay as they are.
OSErr movieBytes(MovieRecord* movie, Bytes& out);

} // namespace detail

} // namespace QuickTime

// The movie atom from the model:
//   moov: mvhd, meta (hdlr 'mdta', keys, ilst), udta, trak...
//   trak: tkhd, tapt (clef, prof, enof) for video, edts/elst, mdia
//   mdia: mdhd, hdlr 'mhlr', minf
//   minf: vmhd, smhd or gmhd (gmin; tmcd/tcmi for timecode), hdlr 'dhlr',
//         dinf/dref, stbl
//   stbl: stsd, stts, ctts, cslg, stss, stps, sdtp, stsc, stsz, stco or co64
#include "QuickTime/MovieFile.h"

#include "QuickTime/Alias.h"
#include "QuickTime/AtomWriter.h"
#include "QuickTime/Environment.h"
#include "QuickTime/Model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace QuickTime {

using detail::appendBE;
using detail::Atom;
using detail::ByteSink;
using detail::Bytes;

namespace {

// Held in 64 bits, so the comparisons, roundings and minimums against it below are made without
// narrowing a size or count first.
constexpr std::uint64_t u32Max = std::numeric_limits<std::uint32_t>::max();

// A value that does not fit the field it goes to stops the writing.
struct DoesNotFit {
    // Becomes the result of the whole write: writeEndingWithMovieAtom catches the exception and
    // returns this status to its caller.
    OSErr status;
};

// Hands the value back unchanged when it fits an unsigned 32-bit field and otherwise ends the
// write with paramErr: 4294967295 passes, 4294967296 throws. Without the check the field would
// keep the low 32 bits and the atom would be wrong without any error.
std::uint64_t fitU32(std::uint64_t value)
{
    if (value > u32Max)
        throw DoesNotFit{paramErr};
    return value;
}

// The signed counterpart, used for display offsets and times. Callers cast the result to an
// unsigned type afterwards, which keeps the two's complement pattern: -1 goes out as FFFFFFFF.
std::int64_t fitS32(std::int64_t value)
{
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw DoesNotFit{paramErr};
    return value;
}

// The file the movie goes to.
struct Target {
    // The defaults describe a movie written to memory: movieBytes passes a Target with no file and
    // no path.
    int file = -1;
    // Set when the open file's absolute path could be found. planMedia needs it to express other
    // files' aliases relative to the movie; without it their stored data is written as it is.
    std::optional<std::string> path;
    // Device and inode together identify the file, whatever path leads to it.
    dev_t device = 0;
    ino_t inode = 0;
};

// Compares device and inode instead of path text, so a symbolic or hard link to the target counts
// as the target. A path that cannot be examined counts as another file, and its reference stays
// external.
bool isTargetFile(Target const& target, std::string const& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_dev == target.device && info.st_ino == target.inode;
}

// How one data reference is written, and where its samples lie in the file.
struct WrittenDataRef {
    OSType type = 0;
    // Flag 1 says that the samples lie in the same file as the movie atom; such an entry carries
    // no data of its own.
    std::uint32_t flags = 0;
    Bytes data;
    // Added to every sample offset of this reference.
    std::uint64_t base = 0;
    // For sample bytes held in memory: how many there are.
    std::optional<std::uint64_t> heldBytes;
};

// How one track's media goes into the file. planMedia fills it for an ordinary write,
// writeFlattenedMovie for a copy. The chunk offset table reads it while the movie atom is
// streamed, so a plan must stay in place and unchanged until that write is over.
struct MediaPlan {
    std::vector<WrittenDataRef> dataRefs;
    // A flattened movie's chunks lie where its copy put them: one offset a
    // chunk, in place of the media's own.
    std::vector<std::uint64_t> copiedChunkOffsets;
};

// Nine 32-bit values, row by row: 36 bytes, the size both the movie header and the track header
// set aside for a matrix.
Bytes matrixBytes(MatrixRecord const& matrix)
{
    Bytes out;
    for (auto const& row : matrix.matrix)
        for (Fixed const value : row)
            appendBE(out, static_cast<std::uint32_t>(value), 4);
    return out;
}

// The width must agree with the version already put in the atom's header (8 bytes for version 1, 4
// for version 0), because a reader takes the field widths from that version.
void appendTime(Bytes& out, std::uint64_t value, bool wide)
{
    appendBE(out, value, wide ? 8 : 4);
}

Atom movieHeader(MovieRecord const& movie)
{
    std::int64_t const duration = movie.duration();
    // The version governs the whole atom, so one value beyond 32 bits widens all three time
    // fields. The payload grows from 100 to 112 bytes, and every field after the times moves with
    // it.
    bool const wide = static_cast<std::uint64_t>(duration) > u32Max || movie.created > u32Max || movie.modified > u32Max;
    Bytes p = detail::fullPayload(wide ? 1 : 0, 0);
    appendTime(p, movie.created, wide);
    appendTime(p, movie.modified, wide);
    appendBE(p, static_cast<std::uint32_t>(movie.timeScale), 4);
    appendTime(p, static_cast<std::uint64_t>(duration), wide);
    appendBE(p, static_cast<std::uint32_t>(movie.preferredRate), 4);
    appendBE(p, static_cast<std::uint16_t>(movie.preferredVolume), 2);
    // Ten reserved bytes lie between the volume and the matrix.
    p.resize(p.size() + 10, 0);
    detail::appendBytes(p, matrixBytes(movie.matrix));
    appendBE(p, 0, 4); // preview time
    appendBE(p, 0, 4); // preview duration
    appendBE(p, static_cast<std::uint32_t>(movie.posterTime), 4);
    appendBE(p, static_cast<std::uint32_t>(movie.selectionTime), 4);
    appendBE(p, static_cast<std::uint32_t>(movie.selectionDuration), 4);
    // Limited here instead of being passed to fitU32, so a position outside the field cannot stop
    // the write: -5 is stored as 0, and anything beyond 4294967295 as that value.
    appendBE(p, static_cast<std::uint32_t>(std::clamp<std::int64_t>(movie.currentTime, 0, u32Max)), 4);
    appendBE(p, movie.nextTrackID, 4);
    return Atom(fourCC("mvhd"), std::move(p));
}

std::optional<Atom> metaData(MovieRecord const& movie)
{
    detail::MetaDataStore& store = *movie.metaData;
    // Held until the function returns. Keys and values are copied into the atoms' own payloads, so
    // the finished atom can be written after the lock is released.
    std::lock_guard<std::mutex> lock(store.lock);
    // Without items there is no 'meta' atom at all, even if the store still has keys.
    if (store.items.empty())
        return std::nullopt;
    Bytes handler = detail::fullPayload(0, 0);
    appendBE(handler, 0, 4);
    appendBE(handler, fourCC("mdta"), 4);
    handler.resize(handler.size() + 12, 0);
    handler.push_back(0); // empty name
    Bytes keys = detail::fullPayload(0, 0);
    appendBE(keys, fitU32(store.keys.size()), 4);
    for (Bytes const& key : store.keys) {
        // The entry size counts its own size and namespace fields, 8 bytes: a key of 20 bytes is
        // written with size 28.
        appendBE(keys, fitU32(key.size() + 8), 4);
        appendBE(keys, fourCC("mdta"), 4);
        detail::appendBytes(keys, key);
    }
    std::vector<Atom> items;
    for (detail::MetaDataItem const& item : store.items) {
        Bytes data;
        // The low 24 bits hold the data type. The top byte is masked to 0, which marks the type as
        // one of the well-known set.
        appendBE(data, item.dataType & 0xFFFFFF, 4);
        appendBE(data, item.locale, 4);
        detail::appendBytes(data, item.value);
        std::vector<Atom> entry;
        entry.emplace_back(fourCC("data"), std::move(data));
        // Inside 'ilst' a child's atom type is no four-character code but the number of its key in
        // 'keys', counted from 1. This is why the keys above go out complete and in store order:
        // leaving one out would shift the meaning of the later numbers.
        items.emplace_back(item.keyIndex, std::move(entry));
    }
    std::vector<Atom> children;
    children.emplace_back(fourCC("hdlr"), std::move(handler));
    children.emplace_back(fourCC("keys"), std::move(keys));
    children.emplace_back(fourCC("ilst"), std::move(items));
    return Atom(fourCC("meta"), std::move(children));
}

// One child atom per item, typed by the item itself; a record without items gives no 'udta' atom.
std::optional<Atom> userData(UserDataRecord const& userData)
{
    if (userData.items.empty())
        return std::nullopt;
    std::vector<Atom> items;
    for (detail::UserDataItem const& item : userData.items) {
        Bytes payload = item.data;
        // A text item is rebuilt from its texts, and the raw data copied above is dropped. Each
        // text gets a 2-byte length and a 2-byte language before its bytes, so texts of 5 and 7
        // bytes make a payload of 4 + 5 + 4 + 7 = 20 bytes.
        if (item.isText) {
            payload.clear();
            for (detail::UserDataText const& text : item.texts) {
                appendBE(payload, text.text.size(), 2);
                appendBE(payload, static_cast<std::uint16_t>(text.language), 2);
                detail::appendBytes(payload, text.text);
            }
        }
        items.emplace_back(item.type, std::move(payload));
    }
    return Atom(fourCC("udta"), std::move(items));
}

Atom trackHeader(TrackRecord const& track)
{
    std::int64_t const duration = track.duration();
    std::uint64_t const modified = track.movie->modified;
    // As in the movie header, one large value widens all the time fields of the atom. The
    // modification time is the movie's, since the track's header is given none of its own.
    bool const wide = static_cast<std::uint64_t>(duration) > u32Max || track.created > u32Max || modified > u32Max;
    // Bit 1 is the enabled state; 2 and 4 (used in the movie, used in the preview) are set for
    // every track.
    Bytes p = detail::fullPayload(wide ? 1 : 0, (track.enabled ? 1u : 0u) | 2u | 4u);
    appendTime(p, track.created, wide);
    appendTime(p, modified, wide);
    appendBE(p, track.id, 4);
    appendBE(p, 0, 4);
    appendTime(p, static_cast<std::uint64_t>(duration), wide);
    p.resize(p.size() + 8, 0);
    appendBE(p, static_cast<std::uint16_t>(track.layer), 2);
    appendBE(p, static_cast<std::uint16_t>(track.alternateGroup), 2);
    // A muted track keeps its volume as a negative value.
    SInt16 const volume = track.muted ? static_cast<SInt16>(-std::abs(track.volume)) : track.volume;
    appendBE(p, static_cast<std::uint16_t>(volume), 2);
    appendBE(p, 0, 2);
    detail::appendBytes(p, matrixBytes(track.matrix));
    appendBE(p, static_cast<std::uint32_t>(track.width), 4);
    appendBE(p, static_cast<std::uint32_t>(track.height), 4);
    return Atom(fourCC("tkhd"), std::move(p));
}

// Written for video tracks that have the three dimensions set. The media is tested before its type
// is read, so a track without media is skipped as well.
std::optional<Atom> apertureDimensions(TrackRecord const& track)
{
    if (!track.hasApertureDimensions || !track.media || track.media->type != VideoMediaType)
        return std::nullopt;
    auto const dimension = [](OSType type, FixedPoint size) {
        Bytes p = detail::fullPayload(0, 0);
        appendBE(p, static_cast<std::uint32_t>(size.x), 4);
        appendBE(p, static_cast<std::uint32_t>(size.y), 4);
        return Atom(type, std::move(p));
    };
    std::vector<Atom> children;
    children.push_back(dimension(fourCC("clef"), track.cleanDimensions));
    children.push_back(dimension(fourCC("prof"), track.productionDimensions));
    children.push_back(dimension(fourCC("enof"), track.encodedDimensions));
    return Atom(fourCC("tapt"), std::move(children));
}

// A track without edits gets no 'edts' atom, which the format reads as the whole media played from
// the track's start.
std::optional<Atom> editList(TrackRecord const& track)
{
    if (track.edits.empty())
        return std::nullopt;
    // The width has to be known before the first entry, as the version covers them all. The media
    // time is compared as a signed number, so the -1 that marks an empty edit does not widen the
    // list; it goes out as FFFFFFFF in 4 bytes, or as eight FF bytes in a wide list.
    bool wide = false;
    for (detail::Edit const& edit : track.edits)
        wide = wide || static_cast<std::uint64_t>(edit.trackDuration) > u32Max ||
               edit.mediaTime > std::numeric_limits<std::int32_t>::max();
    Bytes p = detail::fullPayload(wide ? 1 : 0, 0);
    appendBE(p, fitU32(track.edits.size()), 4);
    for (detail::Edit const& edit : track.edits) {
        appendTime(p, static_cast<std::uint64_t>(edit.trackDuration), wide);
        appendTime(p, static_cast<std::uint64_t>(edit.mediaTime), wide);
        appendBE(p, static_cast<std::uint32_t>(edit.rate), 4);
    }
    std::vector<Atom> children;
    children.emplace_back(fourCC("elst"), std::move(p));
    return Atom(fourCC("edts"), std::move(children));
}

// Serves both handlers of a media: 'mhlr' for the media type and 'dhlr' for where the data comes
// from. The name is a Pascal string, a length byte followed by the text without a terminator.
Atom handlerAtom(OSType componentType, OSType subtype, std::string_view name)
{
    Bytes p = detail::fullPayload(0, 0);
    appendBE(p, componentType, 4);
    appendBE(p, subtype, 4);
    appendBE(p, 0, 4); // manufacturer
    appendBE(p, 0, 4); // flags
    appendBE(p, 0, 4); // flags mask
    p.push_back(static_cast<std::uint8_t>(name.size()));
    detail::appendText(p, name);
    return Atom(fourCC("hdlr"), std::move(p));
}

Atom mediaHeader(MediaRecord const& media)
{
    // The sum of the decode durations, counted in the media's own time scale, which is written
    // just before it; the movie header counts in the movie's scale.
    auto const duration = static_cast<std::uint64_t>(media.samples.decodeDuration());
    std::uint64_t const modified = media.track->movie->modified;
    bool const wide = duration > u32Max || media.created > u32Max || modified > u32Max;
    Bytes p = detail::fullPayload(wide ? 1 : 0, 0);
    appendTime(p, media.created, wide);
    appendTime(p, modified, wide);
    appendBE(p, static_cast<std::uint32_t>(media.timeScale), 4);
    appendTime(p, duration, wide);
    appendBE(p, media.language, 2);
    appendBE(p, media.quality, 2);
    return Atom(fourCC("mdhd"), std::move(p));
}

// The body of 'gmin', which media other than video and sound carry in place of 'vmhd' or 'smhd'.
// The three 0x8000 words are the red, green and blue of the operation color, a mid gray.
Bytes baseMediaInfo()
{
    Bytes p = detail::fullPayload(0, 0);
    appendBE(p, 0x40, 2); // graphics mode: dither copy
    for (int i = 0; i < 3; ++i)
        appendBE(p, 0x8000, 2);
    appendBE(p, 0, 2); // balance
    appendBE(p, 0, 2);
    return p;
}

Atom mediaInformationHeader(MediaRecord const& media)
{
    if (media.type == VideoMediaType) {
        // The format wants flag 1 set in a 'vmhd' atom, unlike the other headers here, whose flags
        // stay 0.
        Bytes p = detail::fullPayload(0, 1);
        appendBE(p, 0x40, 2);
        for (int i = 0; i < 3; ++i)
            appendBE(p, 0x8000, 2);
        return Atom(fourCC("vmhd"), std::move(p));
    }
    if (media.type == SoundMediaType) {
        Bytes p = detail::fullPayload(0, 0);
        // The balance as a signed 8.8 number, then a reserved word.
        auto const balance = static_cast<std::int16_t>(std::lround(media.soundBalance * 256.0f));
        // A balance of -1.0 becomes -256 and is stored as FF00; 0.5 becomes 128, stored as 0080.
        appendBE(p, static_cast<std::uint16_t>(balance), 2);
        appendBE(p, 0, 2);
        return Atom(fourCC("smhd"), std::move(p));
    }
    // Every remaining media type gets a 'gmhd' with the general 'gmin'; time code media adds its
    // display settings in 'tmcd'.
    std::vector<Atom> children;
    children.emplace_back(fourCC("gmin"), baseMediaInfo());
    if (media.type == TimeCodeMediaType) {
        detail::TimeCodeDisplay const& display = media.timeCodeDisplay;
        Bytes p = detail::fullPayload(0, static_cast<std::uint32_t>(display.flags));
        appendBE(p, static_cast<std::uint16_t>(display.textFont), 2);
        appendBE(p, static_cast<std::uint16_t>(display.textFace), 2);
        appendBE(p, static_cast<std::uint16_t>(display.textSize), 2);
        appendBE(p, 0, 2);
        for (RGBColor const& color : {display.foreColor, display.backColor}) {
            appendBE(p, color.red, 2);
            appendBE(p, color.green, 2);
            appendBE(p, color.blue, 2);
        }
        std::string_view const name = display.fontName;
        // The length goes into a single byte. A name of 256 bytes would be stored with length 0
        // and its text taken for something else, so it ends the write with paramErr; 255 still
        // fits.
        if (name.size() > 255)
            throw DoesNotFit{paramErr};
        p.push_back(static_cast<std::uint8_t>(name.size()));
        detail::appendText(p, name);
        std::vector<Atom> tcmi;
        tcmi.emplace_back(fourCC("tcmi"), std::move(p));
        children.emplace_back(fourCC("tmcd"), std::move(tcmi));
    }
    return Atom(fourCC("gmhd"), std::move(children));
}

// Entries keep the order of the plan, because sample descriptions name their data reference by its
// position in this list, counted from 1.
Atom dataInformation(MediaPlan const& plan)
{
    Bytes p = detail::fullPayload(0, 0);
    appendBE(p, fitU32(plan.dataRefs.size()), 4);
    for (WrittenDataRef const& ref : plan.dataRefs) {
        // The size counts the entry's 12 bytes of size, type, and version with flags. A self
        // reference has no data and is written with size 12.
        appendBE(p, fitU32(ref.data.size() + 12), 4);
        appendBE(p, ref.type, 4);
        appendBE(p, ref.flags & 0xFFFFFF, 4);
        detail::appendBytes(p, ref.data);
    }
    std::vector<Atom> dref;
    dref.emplace_back(fourCC("dref"), std::move(p));
    return Atom(fourCC("dinf"), std::move(dref));
}

// ---- sample tables ---------------------------------------------------------

// A table of `count` fixed-size entries after a full-atom header and the
// entry count, written by `each(sink)` per entry in order.
Atom streamedTable(OSType type, std::uint8_t version, std::uint64_t count, std::size_t entrySize,
                   std::function<void(ByteSink&)> writeEntries, Bytes extraHeader = {})
{
    // Just the header and entry count are held in memory; the entries are produced when the atom
    // is written. The callback must therefore put exactly count * entrySize bytes, since the
    // atom's size is stated ahead of them, and whatever it refers to must live until then.
    Atom atom(type, detail::fullPayload(version, 0));
    detail::appendBytes(atom.payload, extraHeader);
    appendBE(atom.payload, fitU32(count), 4);
    atom.streamedSize = count * entrySize;
    atom.stream = std::move(writeEntries);
    return atom;
}

// The order matters: the 'stsc' entries pick a description by its position in this table, counted
// from 1. Each description goes through fileDescription before it is appended.
Atom sampleDescriptions(MediaRecord const& media)
{
    Bytes p = detail::fullPayload(0, 0);
    appendBE(p, fitU32(media.descriptions.size()), 4);
    // A channel layout set on a sound track goes with each of its
    // descriptions, in place of the one it came with.
    std::optional<Bytes> layout;
    // Built once and reused for every description below. The track's stored bytes are read in
    // place as an AudioChannelLayout, so they must hold a complete one.
    if (media.type == SoundMediaType && media.track->channelLayout)
        layout = detail::channelLayoutAtomPayload(
            *reinterpret_cast<AudioChannelLayout const*>(media.track->channelLayout->data()));
    for (Bytes const& description : media.descriptions)
        detail::appendBytes(p, detail::fileDescription(
                                   media.descriptionKind(),
                                   layout ? detail::withExtension(detail::DescriptionKind::Sound, description,
                                                                  fourCC("chan"), std::span<std::uint8_t const>(*layout))
                                          : description));
    return Atom(fourCC("stsd"), std::move(p));
}

Atom timeToSample(detail::SampleStore const& samples)
{
    // Runs longer than a 32-bit count are split.
    std::uint64_t count = 0;
    for (detail::DurationRun const& run : samples.durationRuns()) {
        // The field is an unsigned 32-bit number, so a negative duration ends the write just as
        // one too large does.
        if (run.duration < 0 || static_cast<std::uint64_t>(run.duration) > u32Max)
            throw DoesNotFit{paramErr};
        // Rounds up, so that the count matches the pieces the loop below puts. A run of 5000000000
        // samples gives 2 entries, 4294967295 and 705032705; an empty run gives none in both
        // places.
        count += (run.count + u32Max - 1) / u32Max;
    }
    return streamedTable(fourCC("stts"), 0, count, 8, [&samples](ByteSink& sink) {
        for (detail::DurationRun const& run : samples.durationRuns())
            for (std::uint64_t left = run.count; left > 0;) {
                std::uint64_t const piece = std::min(left, u32Max);
                sink.put(piece, 4);
                sink.put(static_cast<std::uint64_t>(run.duration), 4);
                left -= piece;
            }
    });
}

// Runs of equal values over the groups of samples, as (sample count, value).
template <class Value, class Visit>
void groupRuns(detail::SampleStore const& samples, Value value, Visit&& visit)
{
    // Works by group, so a long movie of like samples costs few steps. `value` is called several
    // times for one group and must give the same answer each time; the tables also run this twice,
    // once to count and once to write.
    std::uint64_t const groups = samples.groupCount();
    std::uint64_t g = 0;
    while (g < groups) {
        auto const v = value(g);
        std::uint64_t count = 0;
        // A run ends where the value changes or where the next group would push the count past 32
        // bits, so equal values can take two entries. Groups of 3, 2 and 4 samples with values 0,
        // 0 and 10 are visited as (5, 0) and (4, 10).
        while (g < groups && value(g) == v && count + samples.groupSampleCount(g) <= u32Max) {
            count += samples.groupSampleCount(g);
            ++g;
        }
        // A single group of more than u32Max samples cannot be taken at all. Without the throw, g
        // would not move and the loop would not end.
        if (count == 0)
            throw DoesNotFit{paramErr};
        visit(count, v);
    }
}

// Returns no atom when the samples are displayed as they are decoded, 'ctts' alone when no offset
// is negative, and 'ctts' with 'cslg' otherwise.
std::vector<Atom> compositionOffsets(detail::SampleStore const& samples)
{
    std::vector<Atom> atoms;
    if (!samples.hasDisplayOffsets())
        return atoms;
    auto const offset = [&samples](std::uint64_t g) { return fitS32(samples.groupDisplayOffset(g)); };
    std::uint64_t entries = 0;
    // This first pass yields the entry count that the table's header needs. It also calls fitS32
    // on the offsets while the atom is being built, before the movie atom starts to go out.
    groupRuns(samples, offset, [&](std::uint64_t, std::int64_t) { ++entries; });
    // Version 0 of 'ctts' has unsigned offsets; version 1 reads the same 4 bytes as signed, which
    // negative offsets need.
    bool const negative = samples.minDisplayOffset() < 0;
    atoms.push_back(streamedTable(fourCC("ctts"), negative ? 1 : 0, entries, 8, [&samples, offset](ByteSink& sink) {
        groupRuns(samples, offset, [&](std::uint64_t count, std::int64_t value) {
            sink.put(count, 4);
            sink.put(static_cast<std::uint32_t>(value), 4);
        });
    }));
    if (negative) {
        Bytes p = detail::fullPayload(0, 0);
        // The shift that brings the least offset up to 0: with a least offset of -1001 it is 1001.
        // After it come the least and greatest offset, then the start and end of the display
        // times.
        appendBE(p, static_cast<std::uint32_t>(fitS32(-samples.minDisplayOffset())), 4);
        appendBE(p, static_cast<std::uint32_t>(fitS32(samples.minDisplayOffset())), 4);
        appendBE(p, static_cast<std::uint32_t>(fitS32(samples.maxDisplayOffset())), 4);
        appendBE(p, static_cast<std::uint32_t>(fitS32(samples.minDisplayTime())), 4);
        appendBE(p, static_cast<std::uint32_t>(fitS32(samples.maxDisplayEnd())), 4);
        atoms.emplace_back(fourCC("cslg"), std::move(p));
    }
    return atoms;
}

// The numbers (from 1) of the samples whose groups have, or lack, a flag.
std::optional<Atom> sampleNumbers(detail::SampleStore const& samples, OSType type, MediaSampleFlags flag, bool wanted)
{
    // Walks the matching samples once to count them and once to write them; the table's callback
    // keeps its own copy of the walk. Samples are counted from 0 in the store and from 1 in the
    // file, so a group whose first sample is 30 begins with number 31.
    auto const visit = [&samples, flag, wanted](auto&& each) {
        for (std::uint64_t g = 0; g < samples.groupCount(); ++g)
            if (((samples.groupFlags(g) & flag) != 0) == wanted)
                for (std::uint64_t s = 0; s < samples.groupSampleCount(g); ++s)
                    each(samples.groupFirstSample(g) + s + 1);
    };
    std::uint64_t count = 0;
    visit([&count](std::uint64_t) { ++count; });
    return streamedTable(type, 0, count, 4, [visit](ByteSink& sink) {
        visit([&sink](std::uint64_t number) { sink.put(number, 4); });
    });
}

Atom sampleDependencies(detail::SampleStore const& samples)
{
    // 'sdtp' has one byte a sample and no entry count: a reader takes the number from the sample
    // size table. The size is therefore set directly instead of through streamedTable.
    Atom atom(fourCC("sdtp"), detail::fullPayload(0, 0));
    atom.streamedSize = samples.sampleCount();
    atom.stream = [&samples](ByteSink& sink) {
        for (std::uint64_t g = 0; g < samples.groupCount(); ++g) {
            // Droppable: no other sample depends on it.
            std::uint8_t const value = (samples.groupFlags(g) & mediaSampleDroppable) ? 0x08 : 0x00;
            for (std::uint64_t s = 0; s < samples.groupSampleCount(g); ++s)
                sink.put(value, 1);
        }
    };
    return atom;
}

// An entry is written where the samples per chunk or the description changes, and holds until the
// next one. Chunks of 10, 10 and 5 samples with description 1 give (1, 10, 1) and (3, 5, 1).
Atom sampleToChunk(detail::SampleStore const& samples)
{
    auto const visit = [&samples](auto&& each) {
        std::uint64_t const chunks = samples.chunkCount();
        std::uint64_t previousCount = 0;
        std::uint32_t previousDescription = 0;
        for (std::uint64_t c = 0; c < chunks; ++c) {
            std::uint64_t const count = fitU32(samples.chunkSampleCount(c));
            std::uint32_t const description = samples.descriptionIndexOf(samples.chunkFirstSample(c));
            // The first chunk gets an entry whatever it holds, as there is nothing before it to
            // continue.
            if (c == 0 || count != previousCount || description != previousDescription)
                each(c + 1, count, description);
            previousCount = count;
            previousDescription = description;
        }
    };
    std::uint64_t entries = 0;
    visit([&entries](std::uint64_t, std::uint64_t, std::uint32_t) { ++entries; });
    return streamedTable(fourCC("stsc"), 0, entries, 12, [visit](ByteSink& sink) {
        visit([&sink](std::uint64_t chunk, std::uint64_t count, std::uint32_t description) {
            sink.put(chunk, 4);
            sink.put(count, 4);
            sink.put(description, 4);
        });
    });
}

Atom sampleSizes(detail::SampleStore const& samples)
{
    std::uint64_t const count = fitU32(samples.sampleCount());
    Bytes p = detail::fullPayload(0, 0);
    // One size for all, unless that size is 0: a size field of 0 says that
    // a table of sizes follows.
    if (!samples.sizesDiffer() && (count == 0 || samples.groupSize(0) != 0)) {
        // The short form is 12 bytes in all, however many samples there are. A media without
        // samples takes it too, with size 0 and count 0, and groupSize is not asked for a group
        // that does not exist.
        appendBE(p, count > 0 ? fitU32(samples.groupSize(0)) : 0, 4);
        appendBE(p, count, 4);
        return Atom(fourCC("stsz"), std::move(p));
    }
    appendBE(p, 0, 4);
    appendBE(p, count, 4);
    Atom atom(fourCC("stsz"), std::move(p));
    // Room for one 4-byte size a sample; the callback repeats a group's size for each of its
    // samples to fill it.
    atom.streamedSize = count * 4;
    atom.stream = [&samples](ByteSink& sink) {
        for (std::uint64_t g = 0; g < samples.groupCount(); ++g)
            for (std::uint64_t s = 0; s < samples.groupSampleCount(g); ++s)
                sink.put(samples.groupSize(g), 4);
    };
    return atom;
}

Atom chunkOffsets(MediaRecord const& media, MediaPlan const& plan)
{
    detail::SampleStore const& samples = media.samples;
    // The data reference of each description.
    std::vector<WrittenDataRef const*> refOfDescription;
    // The data reference index sits 14 bytes into a description, after its size, format and 6
    // reserved bytes, and is read in the machine's own byte order. An index of 0 or less is taken
    // as 1; one past the last reference ends the write with badDataRefIndex.
    for (Bytes const& description : media.descriptions) {
        std::size_t const index =
            static_cast<std::size_t>(std::max<SInt16>(1, detail::loadNative<SInt16>(description.data() + 14)));
        if (index > plan.dataRefs.size())
            throw DoesNotFit{badDataRefIndex};
        refOfDescription.push_back(&plan.dataRefs[index - 1]);
    }
    bool const copied = !plan.copiedChunkOffsets.empty();
    // Gives a chunk's final place in the file that holds it. The table calls it after this
    // function has returned, so the list of references is captured by value, while the samples and
    // the plan are captured by reference and must outlive the atom.
    auto const offsetOf = [&samples, &plan, copied, refOfDescription](std::uint64_t c) {
        if (copied)
            return plan.copiedChunkOffsets[c];
        // Description numbers start at 1, hence the - 1. With held bytes placed at base 1008, a
        // chunk at 40 of those bytes lies at 1048; references to files have base 0 and keep their
        // offsets.
        std::uint32_t const description = samples.descriptionIndexOf(samples.chunkFirstSample(c));
        return samples.chunkOffset(c) + refOfDescription[description - 1]->base;
    };
    std::uint64_t const chunks = fitU32(samples.chunkCount());
    // The table has one entry width, so a single chunk that starts beyond 4294967295 turns it into
    // 'co64'. This is settled before any entry goes out, as it decides the atom's type and size.
    bool wide = false;
    for (std::uint64_t c = 0; c < chunks; ++c) {
        wide = wide || offsetOf(c) > u32Max;
        if (copied)
            continue;
        // Samples of bytes held in memory must lie within them: a reference
        // past them would point at other bytes of the file.
        WrittenDataRef const& ref = *refOfDescription[samples.descriptionIndexOf(samples.chunkFirstSample(c)) - 1];
        // Adds up the chunk's groups from its own offset. With 1000 bytes held, a chunk at 900
        // with two samples of 60 bytes ends at 1020 and stops the write with paramErr; an end of
        // exactly 1000 is allowed.
        if (ref.heldBytes) {
            std::uint64_t end = samples.chunkOffset(c);
            std::uint64_t const lastGroup = c + 1 < chunks ? samples.chunkFirstGroup(c + 1) : samples.groupCount();
            for (std::uint64_t g = samples.chunkFirstGroup(c); g < lastGroup; ++g)
                end += samples.groupSize(g) * samples.groupSampleCount(g);
            if (end > *ref.heldBytes)
                throw DoesNotFit{paramErr};
        }
    }
    return streamedTable(wide ? fourCC("co64") : fourCC("stco"), 0, chunks, wide ? 8 : 4,
                         [chunks, offsetOf, wide](ByteSink& sink) {
                             for (std::uint64_t c = 0; c < chunks; ++c)
                                 sink.put(offsetOf(c), wide ? 8 : 4);
                         });
}

Atom sampleTable(MediaRecord const& media, MediaPlan const& plan)
{
    detail::SampleStore const& samples = media.samples;
    // Checked ahead of the tables because the sample numbers in 'stss' and 'stps' and the size of
    // 'sdtp' are written without a check of their own.
    fitU32(samples.sampleCount());
    std::vector<Atom> children;
    children.push_back(sampleDescriptions(media));
    children.push_back(timeToSample(samples));
    for (Atom& atom : compositionOffsets(samples))
        children.push_back(std::move(atom));
    // A missing 'stss' means that every sample is a sync sample, so it is left out only when no
    // sample has the not-sync flag. When all have it, the table is written with no entries, which
    // says that none is.
    if (samples.anyFlag(mediaSampleNotSync))
        children.push_back(*sampleNumbers(samples, fourCC("stss"), mediaSampleNotSync, false));
    if (samples.anyFlag(mediaSamplePartialSync))
        children.push_back(*sampleNumbers(samples, fourCC("stps"), mediaSamplePartialSync, true));
    if (samples.anyFlag(mediaSampleDroppable))
        children.push_back(sampleDependencies(samples));
    children.push_back(sampleToChunk(samples));
    children.push_back(sampleSizes(samples));
    children.push_back(chunkOffsets(media, plan));
    return Atom(fourCC("stbl"), std::move(children));
}

Atom mediaAtom(MediaRecord const& media, MediaPlan const& plan)
{
    std::vector<Atom> information;
    information.push_back(mediaInformationHeader(media));
    // The header names one data handler for the media, so the first reference decides; a media
    // without references is given the alias handler.
    OSType const dataHandler = plan.dataRefs.empty() ? AliasDataHandlerSubType : plan.dataRefs.front().type;
    information.push_back(handlerAtom(fourCC("dhlr"), dataHandler, "DataHandler"));
    information.push_back(dataInformation(plan));
    information.push_back(sampleTable(media, plan));
    std::vector<Atom> children;
    children.push_back(mediaHeader(media));
    children.push_back(handlerAtom(fourCC("mhlr"), media.type, detail::handlerName(media.type)));
    children.emplace_back(fourCC("minf"), std::move(information));
    return Atom(fourCC("mdia"), std::move(children));
}

Atom trackAtom(TrackRecord const& track, MediaPlan const& plan)
{
    std::vector<Atom> children;
    children.push_back(trackHeader(track));
    if (auto tapt = apertureDimensions(track))
        children.push_back(std::move(*tapt));
    if (auto edts = editList(track))
        children.push_back(std::move(*edts));
    // The media is used without a test here: movieAtom calls this for tracks that have one.
    children.push_back(mediaAtom(*track.media, plan));
    return Atom(fourCC("trak"), std::move(children));
}

// Decides how each data reference is written; memory-held sample bytes get
// their place in the 'mdat' atom that starts at `dataStart`.
MediaPlan planMedia(MediaRecord const& media, Target const& target, std::uint64_t& dataStart,
                    std::vector<Bytes const*>& memoryInFile)
{
    MediaPlan plan;
    for (detail::DataRefEntry const& entry : media.dataRefs) {
        WrittenDataRef written;
        written.type = entry.type;
        written.data = entry.data;
        // Two cases become self references: bytes held in memory, which this write puts into the
        // file, and a path that already leads to the target. In the second case base stays 0,
        // since those offsets count from the start of that same file.
        bool const self = entry.holdsMemory() || (entry.path && isTargetFile(target, *entry.path));
        if (self) {
            written.type = AliasDataHandlerSubType;
            written.flags = 1;
            written.data.clear();
            if (entry.holdsMemory()) {
                written.base = dataStart;
                written.heldBytes = entry.memory.size();
                // Moves on for the next reference and, being the caller's variable, for the next
                // track. memoryInFile is filled in the same order, and writeMovie must put the
                // bytes in that order for the bases to be right.
                dataStart += entry.memory.size();
                memoryInFile.push_back(&entry.memory);
            }
        } else if (entry.path && target.path) {
            Bytes relative = AliasRecordRelativeTo(*entry.path, *target.path);
            // When no relative alias could be made, the reference keeps the data it came with.
            if (!relative.empty())
                written.data = std::move(relative);
        }
        plan.dataRefs.push_back(std::move(written));
    }
    return plan;
}

// The movie atom over the plans of its media, one a track with media.
Atom movieAtom(MovieRecord const& movie, std::vector<MediaPlan> const& plans)
{
    std::vector<Atom> children;
    children.push_back(movieHeader(movie));
    if (auto meta = metaData(movie))
        children.push_back(std::move(*meta));
    if (auto udta = userData(movie.userData))
        children.push_back(std::move(*udta));
    // Counts tracks with media, not all tracks, and must follow the order in which the writers
    // filled the plans. With a video track, a track without media and a sound track, the sound
    // track takes plan 1.
    std::size_t plan = 0;
    for (auto const& track : movie.tracks)
        if (track->media)
            children.push_back(trackAtom(*track, plans[plan++]));
    return Atom(fourCC("moov"), std::move(children));
}

// The header of an 'mdat' atom of `bytes` bytes: 8 or 16 (a 64-bit size)
// bytes long, none for 0.
void putDataHeader(ByteSink& sink, std::uint64_t header, std::uint64_t bytes)
{
    // A size of 1 announces that the real size follows the type as 64 bits. Either form counts its
    // own header: 100 bytes of samples are written with size 108 under the short one.
    if (header == 16) {
        sink.put(1, 4);
        sink.put(fourCC("mdat"), 4);
        sink.put(bytes + 16, 8);
    } else if (header == 8) {
        sink.put(bytes + 8, 4);
        sink.put(fourCC("mdat"), 4);
    }
}

// Runs a write that ends with the movie atom over the plans it fills (its
// tables read them while they go out): a value that does not fit its
// field, memory running out and the sink's failure become its status.
template <class Write>
OSErr writeEndingWithMovieAtom(ByteSink& sink, Write&& write)
{
    try {
        // Declared here and not inside `write`, because the returned atom's tables still read the
        // plans when it is written below.
        std::vector<MediaPlan> plans;
        std::optional<Atom> const moov = write(plans);
        if (!moov)
            return noErr;
        // Whatever `write` put into the sink is already ahead of it, so the movie atom follows the
        // sample data.
        moov->write(sink);
        sink.flush();
        // Asked after the flush, as bytes still waiting in the sink may fail only when they are
        // pushed out.
        if (sink.failure() != 0)
            return detail::statusOfErrno(sink.failure());
    } catch (DoesNotFit const& doesNotFit) {
        return doesNotFit.status;
    } catch (std::bad_alloc const&) {
        return memFullErr;
    } catch (OSErr const status) {
        // Statuses thrown on the way, such as a read error, a cancel or a size limit, arrive here.
        return status;
    }
    return noErr;
}

// Writes the movie (the 'mdat' of its memory-held samples, then its movie
// atom) through the sink as if it began at `offset` of the target.
OSErr writeMovie(MovieRecord const& movie, Target const& target, std::uint64_t offset, unsigned long maxSize,
                 ByteSink& sink)
{
    return writeEndingWithMovieAtom(sink, [&](std::vector<MediaPlan>& plans) -> std::optional<Atom> {
        // The memory-held samples go first, in an 'mdat' atom of their own.
        std::uint64_t memoryBytes = 0;
        // The total is needed before any plan: it decides the header's length, and that decides
        // where the first held byte lies.
        for (auto const& track : movie.tracks)
            if (track->media)
                for (detail::DataRefEntry const& entry : track->media->dataRefs)
                    if (entry.holdsMemory())
                        memoryBytes += entry.memory.size();
        std::uint64_t const dataHeader = memoryBytes == 0 ? 0 : memoryBytes + 8 > u32Max ? 16 : 8;
        // With offset 1000 and two held blocks of 300 and 200 bytes the header is 8 bytes long,
        // the blocks have bases 1008 and 1308, and the movie atom starts at 1508.
        std::uint64_t dataStart = offset + dataHeader;
        std::vector<Bytes const*> memoryInFile;
        // All plans are in the vector before movieAtom runs. The atoms refer to its elements, and
        // a later push_back could move them.
        for (auto const& track : movie.tracks)
            if (track->media)
                plans.push_back(planMedia(*track->media, target, dataStart, memoryInFile));
        Atom moov = movieAtom(movie, plans);

        // Compared before the first byte is put, so a movie that is too large leaves the target as
        // it was. A maxSize of 0 means no limit.
        std::uint64_t const total = dataHeader + memoryBytes + moov.size();
        if (maxSize != 0 && total > maxSize)
            throw OSErr(maxSizeToGrowTooSmall);
        putDataHeader(sink, dataHeader, memoryBytes);
        for (Bytes const* bytes : memoryInFile)
            sink.putBytes(*bytes);
        return moov;
    });
}

// One chunk of a media as a flattened movie copies it.
struct CopiedChunk {
    // The place in the list of media that writeFlattenedMovie gathers. Tracks without media are
    // not in that list, so this is no track number.
    std::size_t media;
    std::uint64_t chunk;
    // Where its first sample starts, in seconds: chunks go out in that
    // order across the tracks, so a player reading the file in order finds
    // the pictures and the sound of one moment side by side.
    long double start;
    std::uint64_t bytes;
};

// The group after the chunk's last.
std::uint64_t chunkEndGroup(detail::SampleStore const& samples, std::uint64_t chunk)
{
    return chunk + 1 < samples.chunkCount() ? samples.chunkFirstGroup(chunk + 1) : samples.groupCount();
}

// A group's size is that of one sample: a chunk with 3 samples of 400 bytes and 1 of 100 has 1300.
// The copy's layout rests on these sums, so they must equal what is later read.
std::uint64_t chunkBytes(detail::SampleStore const& samples, std::uint64_t chunk)
{
    std::uint64_t bytes = 0;
    for (std::uint64_t g = samples.chunkFirstGroup(chunk); g < chunkEndGroup(samples, chunk); ++g)
        bytes += samples.groupSize(g) * samples.groupSampleCount(g);
    return bytes;
}

// A self-contained copy of the movie from offset 0 of an empty file: an
// 'mdat' atom with every sample of every media, wherever it lies, then the
// movie atom with self references only.
OSErr writeFlattenedMovie(MovieRecord const& movie, Target const& target, MovieWriteProgress const& progress)
{
    detail::FileSink sink(target.file, 0);
    return writeEndingWithMovieAtom(sink, [&](std::vector<MediaPlan>& plans) -> std::optional<Atom> {
        std::vector<MediaRecord const*> media;
        for (auto const& track : movie.tracks)
            if (track->media)
                media.push_back(track->media.get());
        std::vector<CopiedChunk> chunks;
        std::uint64_t total = 0;
        for (std::size_t m = 0; m < media.size(); ++m) {
            detail::SampleStore const& samples = media[m]->samples;
            // A time scale of 0 or less counts as 1, which keeps the division below defined.
            long double const scale = media[m]->timeScale > 0 ? media[m]->timeScale : 1;
            for (std::uint64_t c = 0; c < samples.chunkCount(); ++c) {
                std::uint64_t const bytes = chunkBytes(samples, c);
                // Seconds make different time scales comparable: a video chunk at 30030 of 30000
                // starts at 1.001 and goes after a sound chunk at 44100 of 44100, which starts at
                // 1.0.
                chunks.push_back({m, c, samples.decodeTimeOf(samples.chunkFirstSample(c)) / scale, bytes});
                total += bytes;
            }
        }
        // Stable, so chunks that start together keep the order of their tracks, and within one
        // media that of their numbers.
        std::stable_sort(chunks.begin(), chunks.end(),
                         [](CopiedChunk const& a, CopiedChunk const& b) { return a.start < b.start; });
        // Unlike writeMovie, a movie without sample bytes still gets an 8-byte header here, an
        // empty 'mdat'.
        std::uint64_t const dataHeader = total + 8 > u32Max ? 16 : 8;

        // Every reference is the file's own; the chunks lie where the copy
        // puts them.
        plans.resize(media.size());
        for (std::size_t m = 0; m < media.size(); ++m) {
            // As many references as the media had, though all are alike: the index inside each
            // sample description goes out unchanged and must still find its entry.
            for (std::size_t r = 0; r < media[m]->dataRefs.size(); ++r) {
                WrittenDataRef self;
                self.type = AliasDataHandlerSubType;
                self.flags = 1;
                plans[m].dataRefs.push_back(std::move(self));
            }
            plans[m].copiedChunkOffsets.resize(media[m]->samples.chunkCount());
        }
        std::uint64_t offset = dataHeader;
        // Walks in copy order but stores by chunk number, which is how the offset table asks for
        // them. With the 8-byte header, chunks of 100, 50 and 70 bytes lie at 8, 108 and 158.
        for (CopiedChunk const& chunk : chunks) {
            plans[chunk.media].copiedChunkOffsets[chunk.chunk] = offset;
            offset += chunk.bytes;
        }
        // Built before any sample is copied, so a value that fails its check here ends the work
        // before a long copy begins.
        Atom moov = movieAtom(movie, plans);

        putDataHeader(sink, dataHeader, total);
        // Told at most every half percent: a caller may redraw each time.
        std::uint64_t copied = 0, told = 0;
        // For 1000000 bytes the step is 5000. The lower bound of 1 serves totals under 200 bytes,
        // where the division gives 0. Progress is looked at after each group, so a large group can
        // pass several steps in one report.
        std::uint64_t const step = std::max<std::uint64_t>(1, total / 200);
        Bytes bytes;
        for (CopiedChunk const& chunk : chunks) {
            detail::SampleStore const& samples = media[chunk.media]->samples;
            for (std::uint64_t g = samples.chunkFirstGroup(chunk.chunk); g < chunkEndGroup(samples, chunk.chunk); ++g) {
                std::uint64_t const wanted = samples.groupSize(g) * samples.groupSampleCount(g);
                if (wanted == 0)
                    continue;
                // Reads one whole group into the buffer, which is reused from group to group, so
                // the largest group sets the memory the copy needs.
                if (OSErr const read = detail::readSampleBytes(*media[chunk.media], samples.groupFirstSample(g),
                                                               samples.groupSampleCount(g), bytes);
                    read != noErr)
                    throw read;
                // The chunk offsets were fixed from the stated sizes. A read of any other length
                // would shift every later chunk away from its offset, so it ends the copy.
                if (bytes.size() != wanted)
                    throw OSErr(readErr);
                sink.putBytes(bytes);
                // Asked after each group, so a full disk ends the copy there and not after the
                // remaining samples have been read.
                if (sink.failure() != 0)
                    throw detail::statusOfErrno(sink.failure());
                copied += wanted;
                if (progress && copied - told >= step) {
                    told = copied;
                    // The share is of sample bytes alone; the movie atom is still to be written
                    // when it reaches 1. A false answer ends the copy with userCanceledErr, and
                    // the bytes already put are not taken back here.
                    if (!progress(static_cast<double>(copied) / static_cast<double>(total)))
                        throw OSErr(userCanceledErr);
                }
            }
        }
        return moov;
    });
}

} // namespace

OSErr WriteMovieFile(Movie movie, long fRefNum, bool flatten, MovieWriteProgress const& progress)
{
    using detail::setMoviesError;
    if (movie == nullptr)
        return setMoviesError(invalidMovie);
    if (!flatten) {
        if (progress && !progress(0))
            return setMoviesError(userCanceledErr);
        // From the start of the file and without a size limit. This way reports progress at 0 and
        // 1 alone, with nothing in between.
        OSErr const status = PutMovieIntoDataFork64(movie, fRefNum, 0, 0);
        if (status == noErr && progress && !progress(1))
            return setMoviesError(userCanceledErr);
        return setMoviesError(status);
    }
    Target target;
    target.file = static_cast<int>(fRefNum);
    struct stat info {};
    // Confirms that the number is an open descriptor. Device, inode and path stay unset, as a
    // flattened movie has self references only and does not go through planMedia.
    if (fRefNum < 0 || fRefNum > std::numeric_limits<int>::max() || ::fstat(target.file, &info) != 0)
        return setMoviesError(paramErr);
    if (progress && !progress(0))
        return setMoviesError(userCanceledErr);
    OSErr const status = writeFlattenedMovie(*movie, target, progress);
    // Asked after a successful write: a false answer still gives userCanceledErr, although the
    // file's bytes are written by then.
    if (status == noErr && progress && !progress(1))
        return setMoviesError(userCanceledErr);
    return setMoviesError(status);
}

OSErr PutMovieIntoDataFork64(Movie movie, long fRefNum, SInt64 offset, unsigned long maxSize)
{
    using detail::setMoviesError;
    if (movie == nullptr)
        return setMoviesError(invalidMovie);
    Target target;
    target.file = static_cast<int>(fRefNum);
    struct stat info {};
    // The range is tested before fstat, because the cast above could shorten a large number to a
    // descriptor that is open for something else.
    if (fRefNum < 0 || fRefNum > std::numeric_limits<int>::max() || offset < 0 || ::fstat(target.file, &info) != 0)
        return setMoviesError(paramErr);
    // Taken from the open file, so isTargetFile can recognize references to it even when its path
    // cannot be found.
    target.device = info.st_dev;
    target.inode = info.st_ino;
    // On Linux this link leads to the path of the open file, which a descriptor alone does not
    // tell.
    std::string const link = "/proc/self/fd/" + std::to_string(target.file);
    std::error_code error;
    std::string resolved = std::filesystem::read_symlink(link, error).string();
    // Descriptors that are no files, such as pipes, have link texts that do not begin with a
    // slash. The path then stays unset, and references to other files keep their stored data.
    if (!error && !resolved.empty() && resolved.front() == '/')
        target.path = resolved;
    detail::FileSink sink(target.file, static_cast<std::uint64_t>(offset));
    return setMoviesError(writeMovie(*movie, target, static_cast<std::uint64_t>(offset), maxSize, sink));
}

// The same bytes an ordinary write would put at offset 0, 'mdat' of held samples included, so the
// offsets of those samples count from the start of `out`. Errors are returned directly, without
// setMoviesError.
OSErr detail::movieBytes(Movie movie, Bytes& out)
{
    if (movie == nullptr)
        return invalidMovie;
    detail::MemorySink sink;
    OSErr const status = writeMovie(*movie, Target{}, 0, 0, sink);
    // `out` is replaced on success alone; after a failure it still has what the caller had in it.
    if (status == noErr)
        out = std::move(sink.bytes);
    return status;
}

} // namespace QuickTime

// The movie atom into the model, the inverse of the writer:
//   moov: mvhd, meta (hdlr, keys, ilst), udta, trak...
//   trak: tkhd, tapt (clef, prof, enof), edts/elst, mdia
//   mdia: mdhd, hdlr, minf
//   minf: vmhd | smhd | gmhd (gmin, tmcd/tcmi), hdlr, dinf/dref, stbl
//   stbl: stsd, stts, ctts, stss, stps, sdtp, stsc, stsz, stco | co64
// Files of other writers carry more ('ftyp', 'wide', 'free', the movie atom
// after or before 'mdat', 64-bit sizes, user data terminators); atoms this
// layer does not know are passed over, after their sizes were checked.
//
// The checks, all before any use: an atom's size lies within its parent
// (or the file), a 64-bit size too; size 0 ("to the end") only at the top
// level; nesting at most 32 deep; every entry count fits the atom that
// holds it; the tables agree on the number of samples; sample-to-chunk runs
// start at chunk 1, rise, and stay within the chunk table; sync sample
// numbers rise within the samples; descriptions fit their kind and name data
// references that exist. Samples are added in runs of equal size, duration,
// display offset and flags, so a table of constant runs costs a run, not a
// sample.
#include "QuickTime/MovieReader.h"

#include "QuickTime/Alias.h"
#include "QuickTime/Environment.h"
#include "QuickTime/MovieFile.h"
#include "QuickTime/Model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace QuickTime {

using detail::Bytes;
using detail::loadBE;
using detail::loadBE16;
using detail::loadBE32;

namespace detail {

bool MemorySource::read(std::uint64_t offset, std::size_t count, std::uint8_t* into) const
{
    if (offset > bytes_.size() || count > bytes_.size() - offset)
        return false;
    if (count > 0)
        std::memcpy(into, bytes_.data() + offset, count);
    return true;
}

bool FileSource::read(std::uint64_t offset, std::size_t count, std::uint8_t* into) const
{
    if (offset > size_ || count > size_ - offset)
        return false;
    std::size_t done = 0;
    while (done < count) {
        ssize_t const n = ::pread(file_, into + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace detail

namespace {

constexpr int maximumDepth = 32;
constexpr std::uint64_t int64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// A damaged movie atom: unwinds the reading to its status.
struct Damaged {
    OSErr status = badPublicMovieAtom;
};

[[noreturn]] void damaged()
{
    throw Damaged{};
}

void require(bool condition)
{
    if (!condition)
        damaged();
}

struct AtomNode {
    OSType type = 0;
    std::span<std::uint8_t const> payload;
    std::vector<AtomNode> children;
};

// Which atoms hold atoms (by their own type and their parent's). The items
// of a metadata list are named by key numbers and hold 'data' atoms.
bool holdsAtoms(OSType parent, OSType type)
{
    switch (type) {
    case fourCC("moov"):
    case fourCC("trak"):
    case fourCC("mdia"):
    case fourCC("minf"):
    case fourCC("stbl"):
    case fourCC("dinf"):
    case fourCC("edts"):
    case fourCC("tapt"):
    case fourCC("gmhd"):
    case fourCC("udta"):
    case fourCC("meta"):
    case fourCC("ilst"):
        return true;
    case fourCC("tmcd"):
        return parent == fourCC("gmhd");
    default:
        return parent == fourCC("ilst");
    }
}

std::vector<AtomNode> parseAtoms(std::span<std::uint8_t const> bytes, OSType parent, int depth)
{
    require(depth <= maximumDepth);
    std::vector<AtomNode> atoms;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t const left = bytes.size() - at;
        if (left < 8) {
            // User data may end with a 32-bit zero.
            require(parent == fourCC("udta") &&
                    std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                                [](std::uint8_t b) { return b == 0; }));
            break;
        }
        std::uint64_t size = loadBE32(bytes.data() + at);
        OSType const type = loadBE32(bytes.data() + at + 4);
        std::size_t header = 8;
        if (size == 1) {
            require(left >= 16);
            size = loadBE(bytes.data() + at + 8, 8);
            header = 16;
        }
        require(size >= header && size <= left);
        AtomNode node{type, bytes.subspan(at + header, static_cast<std::size_t>(size) - header), {}};
        if (holdsAtoms(parent, type)) {
            std::span<std::uint8_t const> inner = node.payload;
            // The metadata atom of the MPEG-4 form begins with a version and
            // flags; the QuickTime form does not.
            if (type == fourCC("meta") && inner.size() >= 12 && loadBE32(inner.data()) == 0)
                inner = inner.subspan(4);
            node.children = parseAtoms(inner, type, depth + 1);
        }
        atoms.push_back(std::move(node));
        at += static_cast<std::size_t>(size);
    }
    return atoms;
}

AtomNode const* childOf(AtomNode const* parent, OSType type)
{
    if (parent == nullptr)
        return nullptr;
    for (AtomNode const& child : parent->children)
        if (child.type == type)
            return &child;
    return nullptr;
}

// Big-endian fields of a payload, each checked against what is left.
class Fields {
public:
    explicit Fields(std::span<std::uint8_t const> bytes) : bytes_(bytes) {}
    explicit Fields(AtomNode const& atom) : bytes_(atom.payload) {}

    std::uint64_t unsignedField(std::size_t width)
    {
        require(left() >= width);
        std::uint64_t const value = loadBE(bytes_.data() + at_, width);
        at_ += width;
        return value;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(unsignedField(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(unsignedField(2)); }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(unsignedField(4)); }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64() { return unsignedField(8); }
    // A time field of 32 bits, or 64 bits in a version 1 atom.
    std::uint64_t time(bool wide) { return wide ? u64() : u32(); }
    void skip(std::size_t count)
    {
        require(left() >= count);
        at_ += count;
    }
    std::span<std::uint8_t const> take(std::size_t count)
    {
        require(left() >= count);
        auto const part = bytes_.subspan(at_, count);
        at_ += count;
        return part;
    }
    std::size_t left() const { return bytes_.size() - at_; }
    // The entry count of a table whose entries of `entrySize` bytes follow:
    // it must fit what is left.
    std::uint32_t count(std::size_t entrySize)
    {
        std::uint32_t const n = u32();
        require(n <= left() / entrySize);
        return n;
    }
    std::span<std::uint8_t const> rest() const { return bytes_.subspan(at_); }

private:
    std::span<std::uint8_t const> bytes_;
    std::size_t at_ = 0;
};

MatrixRecord readMatrix(Fields& f)
{
    MatrixRecord matrix{};
    for (auto& row : matrix.matrix)
        for (Fixed& value : row)
            value = f.s32();
    return matrix;
}

TimeScale readTimeScale(Fields& f)
{
    std::uint32_t const scale = f.u32();
    require(scale > 0 && scale <= static_cast<std::uint32_t>(std::numeric_limits<TimeScale>::max()));
    return static_cast<TimeScale>(scale);
}

// ---- user data and metadata ---------------------------------------------------

// International text items (types beginning with the copyright sign) hold
// entries of 16-bit length, 16-bit language and the text; others hold bytes.
detail::UserDataItem readUserDataItem(AtomNode const& atom)
{
    detail::UserDataItem item;
    item.type = atom.type;
    item.data.assign(atom.payload.begin(), atom.payload.end());
    if ((atom.type >> 24) != 0xA9)
        return item;
    std::vector<detail::UserDataText> texts;
    std::size_t at = 0;
    while (atom.payload.size() - at >= 4) {
        std::size_t const length = loadBE16(atom.payload.data() + at);
        auto const language = static_cast<SInt16>(loadBE16(atom.payload.data() + at + 2));
        if (length > atom.payload.size() - at - 4)
            return item;
        texts.push_back(detail::UserDataText{
            language, Bytes(atom.payload.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            atom.payload.begin() + static_cast<std::ptrdiff_t>(at + 4 + length))});
        at += 4 + length;
    }
    if (at != atom.payload.size() || texts.empty())
        return item;
    item.isText = true;
    item.data.clear();
    item.texts = std::move(texts);
    return item;
}

void readUserData(AtomNode const& udta, MovieRecord& movie)
{
    for (AtomNode const& atom : udta.children) {
        movie.userData.items.push_back(readUserDataItem(atom));
        // The aperture mode the movie was left in, as the converter records it.
        if (atom.type == fourCC("apmd") && atom.payload.size() == 4) {
            OSType const mode = loadBE32(atom.payload.data());
            if (mode == fourCC("clas") || mode == fourCC("clea") || mode == fourCC("prod") || mode == fourCC("enco"))
                movie.apertureMode = mode;
        }
    }
}

// 'mdta' keys and their items; keys of other kinds are passed over, with
// the items that name them.
void readMetaData(AtomNode const& meta, MovieRecord& movie)
{
    AtomNode const* const keys = childOf(&meta, fourCC("keys"));
    AtomNode const* const list = childOf(&meta, fourCC("ilst"));
    if (keys == nullptr || list == nullptr)
        return;
    detail::MetaDataStore& store = *movie.metaData;
    Fields f(*keys);
    f.skip(4);
    std::uint32_t const count = f.count(8);
    // Key number in the file -> number in the store (0: not kept).
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t const size = f.u32();
        require(size >= 8);
        OSType const space = f.u32();
        auto const key = f.take(size - 8);
        if (space != fourCC("mdta") || key.empty()) {
            numbers.push_back(0);
            continue;
        }
        store.keys.emplace_back(key.begin(), key.end());
        numbers.push_back(static_cast<std::uint32_t>(store.keys.size()));
    }
    for (AtomNode const& item : list->children) {
        if (item.type == 0 || item.type > numbers.size() || numbers[item.type - 1] == 0)
            continue;
        for (AtomNode const& data : item.children) {
            if (data.type != fourCC("data"))
                continue;
            Fields d(data);
            UInt32 const dataType = d.u32() & 0xFFFFFF;
            UInt32 const locale = d.u32();
            auto const value = d.rest();
            store.items.push_back(detail::MetaDataItem{numbers[item.type - 1], dataType, locale,
                                                       Bytes(value.begin(), value.end())});
        }
    }
}

// ---- media -------------------------------------------------------------------

// A balance outside -1 to 1 is clamped, as setting it would.
void readSoundBalance(AtomNode const* smhd, MediaRecord& media)
{
    if (smhd == nullptr)
        return;
    Fields f(*smhd);
    if (f.left() < 6)
        return;
    f.skip(4);
    media.soundBalance = std::clamp(static_cast<Float32>(f.s16()) / 256.0f, -1.0f, 1.0f);
}

void readTimeCodeDisplay(AtomNode const* gmhd, MediaRecord& media)
{
    AtomNode const* const tcmi = childOf(childOf(gmhd, fourCC("tmcd")), fourCC("tcmi"));
    if (tcmi == nullptr)
        return;
    Fields f(*tcmi);
    detail::TimeCodeDisplay& display = media.timeCodeDisplay;
    display.flags = static_cast<long>(f.u32() & 0xFFFFFF);
    display.textFont = f.s16();
    display.textFace = f.s16();
    display.textSize = f.s16();
    f.skip(2);
    for (RGBColor* color : {&display.foreColor, &display.backColor}) {
        color->red = f.u16();
        color->green = f.u16();
        color->blue = f.u16();
    }
    if (f.left() > 0) {
        std::size_t const length = f.u8();
        auto const name = f.take(std::min(length, f.left()));
        display.fontName.assign(name.begin(), name.end());
    }
}

void readDataReferences(AtomNode const* dinf, MediaRecord& media, std::string const& moviePath)
{
    AtomNode const* const dref = childOf(dinf, fourCC("dref"));
    if (dref == nullptr)
        return;
    Fields f(*dref);
    f.skip(4);
    std::uint32_t const count = f.count(12);
    // Made once: building it looks at every folder above the movie.
    std::optional<Bytes> selfAlias;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t const size = f.u32();
        OSType const type = f.u32();
        std::uint32_t const flags = f.u32() & 0xFFFFFF;
        require(size >= 12);
        auto const data = f.take(size - 12);
        detail::DataRefEntry entry;
        if (flags & 1) {
            // The movie file's own data: an alias to the file, so that the
            // movie written elsewhere still finds its samples.
            entry.type = AliasDataHandlerSubType;
            entry.inMovieFile = true;
            if (!moviePath.empty()) {
                if (!selfAlias)
                    selfAlias = NewAliasRecord(moviePath);
                entry.data = *selfAlias;
                entry.path = moviePath;
            }
        } else {
            entry.type = type;
            entry.data.assign(data.begin(), data.end());
            if (type == AliasDataHandlerSubType) {
                entry.path = ResolveAliasRecord(data, moviePath);
                entry.unresolved = !entry.path;
            }
        }
        media.dataRefs.push_back(std::move(entry));
    }
}

// A description as the model holds it: the record in native order, then
// the extension atoms up to the first damaged one (some writers end the
// list with a 32-bit zero); an image name longer than its field is cut.
Bytes readDescription(detail::DescriptionKind kind, std::span<std::uint8_t const> fileBytes)
{
    Bytes native = detail::nativeDescription(kind, fileBytes);
    require(!native.empty());
    if (kind == detail::DescriptionKind::Image && native[50] > 31)
        native[50] = 31;
    std::size_t at = detail::recordSize(kind, native);
    while (native.size() - at >= 8) {
        std::uint32_t const size = loadBE32(native.data() + at);
        if (size < 8 || size > native.size() - at)
            break;
        at += size;
    }
    native.resize(at);
    detail::storeNative<SInt32>(native.data(), static_cast<SInt32>(native.size()));
    require(detail::checkDescription(kind, native) == noErr);
    return native;
}

// A table of fixed-size entries after a full-atom header and the count.
struct Table {
    std::span<std::uint8_t const> entries;
    std::uint32_t count = 0;
    std::size_t entrySize = 0;
    bool present = false;

    std::uint64_t field(std::uint32_t entry, std::size_t offset, std::size_t width) const
    {
        return loadBE(entries.data() + std::size_t{entry} * entrySize + offset, width);
    }
};

Table readTable(AtomNode const* atom, std::size_t entrySize, std::size_t extraHeader = 0)
{
    Table table;
    if (atom == nullptr)
        return table;
    Fields f(*atom);
    f.skip(4 + extraHeader);
    table.count = f.count(entrySize);
    table.entries = f.take(std::size_t{table.count} * entrySize);
    table.entrySize = entrySize;
    table.present = true;
    return table;
}

// Walks a run-length table (count, value) sample by sample in runs.
class RunCursor {
public:
    RunCursor(Table const& table, bool signedValue) : table_(table), signed_(signedValue) { settle(); }
    bool exhausted() const { return entry_ >= table_.count; }
    std::uint64_t left() const { return left_; }
    std::int64_t value() const
    {
        std::uint64_t const raw = table_.field(entry_, 4, 4);
        return signed_ ? std::int64_t{static_cast<std::int32_t>(raw)} : static_cast<std::int64_t>(raw);
    }
    void advance(std::uint64_t samples)
    {
        left_ -= samples;
        if (left_ == 0) {
            ++entry_;
            settle();
        }
    }

private:
    // Passes over entries of no samples.
    void settle()
    {
        while (entry_ < table_.count && (left_ = table_.field(entry_, 0, 4)) == 0)
            ++entry_;
    }
    Table const& table_;
    bool signed_;
    std::uint32_t entry_ = 0;
    std::uint64_t left_ = 0;
};

// Walks a rising list of sample numbers (sync, partial sync).
class NumberCursor {
public:
    explicit NumberCursor(Table const& table) : table_(table) {}
    bool present() const { return table_.present; }
    // Whether the sample (from 0) is listed, and how many samples from it
    // on share that answer.
    std::pair<bool, std::uint64_t> runAt(std::uint64_t sample, std::uint64_t most)
    {
        while (index_ < table_.count && table_.field(index_, 0, 4) < sample + 1)
            ++index_;
        if (index_ >= table_.count)
            return {false, most};
        std::uint64_t const next = table_.field(index_, 0, 4) - 1;
        if (next > sample)
            return {false, std::min(most, next - sample)};
        std::uint64_t run = 1;
        while (run < most && index_ + run < table_.count && table_.field(index_ + static_cast<std::uint32_t>(run), 0, 4) ==
                                                                 sample + run + 1)
            ++run;
        return {true, run};
    }

private:
    Table const& table_;
    std::uint32_t index_ = 0;
};

void requireRisingNumbers(Table const& table, std::uint64_t sampleCount)
{
    std::uint64_t previous = 0;
    for (std::uint32_t i = 0; i < table.count; ++i) {
        std::uint64_t const number = table.field(i, 0, 4);
        require(number > previous && number <= sampleCount);
        previous = number;
    }
}

void readSampleTable(AtomNode const* stbl, MediaRecord& media)
{
    if (stbl == nullptr)
        return;
    detail::DescriptionKind const kind = media.descriptionKind();
    if (AtomNode const* const stsd = childOf(stbl, fourCC("stsd"))) {
        Fields f(*stsd);
        f.skip(4);
        std::uint32_t const count = f.count(16);
        for (std::uint32_t i = 0; i < count; ++i) {
            // The count fitted the atom before the first description, which
            // may have taken the rest of it.
            require(f.left() >= 16);
            std::uint32_t const size = static_cast<std::uint32_t>(loadBE32(f.rest().data()));
            require(size >= 16 && size <= f.left());
            media.descriptions.push_back(readDescription(kind, f.take(size)));
        }
    }

    AtomNode const* const stsz = childOf(stbl, fourCC("stsz"));
    std::uint64_t sampleCount = 0;
    std::uint32_t constantSize = 0;
    Table sizes;
    if (stsz != nullptr) {
        Fields f(*stsz);
        f.skip(4);
        constantSize = f.u32();
        if (constantSize != 0) {
            sampleCount = f.u32();
        } else {
            sizes.count = f.count(4);
            sizes.entries = f.take(std::size_t{sizes.count} * 4);
            sizes.entrySize = 4;
            sizes.present = true;
            sampleCount = sizes.count;
        }
    }
    if (sampleCount == 0)
        return;

    Table const timeToSample = readTable(childOf(stbl, fourCC("stts")), 8);
    Table const compositionOffsets = readTable(childOf(stbl, fourCC("ctts")), 8);
    Table const syncSamples = readTable(childOf(stbl, fourCC("stss")), 4);
    Table const partialSyncSamples = readTable(childOf(stbl, fourCC("stps")), 4);
    Table const sampleToChunk = readTable(childOf(stbl, fourCC("stsc")), 12);
    AtomNode const* const co64 = childOf(stbl, fourCC("co64"));
    Table const chunkOffsets = co64 ? readTable(co64, 8) : readTable(childOf(stbl, fourCC("stco")), 4);
    std::span<std::uint8_t const> dependencies;
    if (AtomNode const* const sdtp = childOf(stbl, fourCC("sdtp"))) {
        Fields f(*sdtp);
        f.skip(4);
        dependencies = f.rest();
    }

    // The tables agree on the samples.
    // Media times are 64-bit and signed: the durations' sum leaves room for
    // a 32-bit display offset on top.
    std::uint64_t timed = 0;
    std::uint64_t mediaDuration = 0;
    constexpr std::uint64_t mediaTimeLimit = int64Max - std::numeric_limits<std::int32_t>::max();
    for (std::uint32_t i = 0; i < timeToSample.count; ++i) {
        std::uint64_t const count = timeToSample.field(i, 0, 4);
        std::uint64_t const duration = timeToSample.field(i, 4, 4);
        timed += count;
        require(duration == 0 || count <= (mediaTimeLimit - mediaDuration) / duration);
        mediaDuration += count * duration;
    }
    require(timed == sampleCount);
    requireRisingNumbers(syncSamples, sampleCount);
    requireRisingNumbers(partialSyncSamples, sampleCount);
    std::uint64_t const chunks = chunkOffsets.count;
    require(sampleToChunk.count > 0 && chunks > 0 && sampleToChunk.field(0, 0, 4) == 1);
    std::uint64_t chunked = 0;
    for (std::uint32_t i = 0; i < sampleToChunk.count; ++i) {
        std::uint64_t const first = sampleToChunk.field(i, 0, 4);
        std::uint64_t const perChunk = sampleToChunk.field(i, 4, 4);
        std::uint64_t const description = sampleToChunk.field(i, 8, 4);
        std::uint64_t const end = i + 1 < sampleToChunk.count ? sampleToChunk.field(i + 1, 0, 4) : chunks + 1;
        require(first >= 1 && first <= chunks && end > first && end <= chunks + 1 && perChunk > 0 &&
                description >= 1 && description <= media.descriptions.size());
        chunked += (end - first) * perChunk;
        require(chunked <= sampleCount);
    }
    require(chunked == sampleCount);
    // Each description's samples lie in a data reference that exists.
    for (Bytes const& description : media.descriptions) {
        auto const index = std::max<SInt16>(1, detail::loadNative<SInt16>(description.data() + 14));
        require(static_cast<std::size_t>(index) <= media.dataRefs.size());
    }

    RunCursor durations(timeToSample, false);
    RunCursor offsets(compositionOffsets, true);
    NumberCursor sync(syncSamples);
    NumberCursor partialSync(partialSyncSamples);
    std::uint64_t sample = 0;
    std::uint32_t run = 0;
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
        if (run + 1 < sampleToChunk.count && sampleToChunk.field(run + 1, 0, 4) == chunk + 1)
            ++run;
        std::uint64_t left = sampleToChunk.field(run, 4, 4);
        auto const description = static_cast<std::uint32_t>(sampleToChunk.field(run, 8, 4));
        std::uint64_t offset = chunkOffsets.field(static_cast<std::uint32_t>(chunk), 0, chunkOffsets.entrySize);
        bool newChunk = true;
        while (left > 0) {
            std::uint64_t n = std::min(left, durations.left());
            std::int64_t displayOffset = 0;
            if (!offsets.exhausted()) {
                n = std::min(n, offsets.left());
                displayOffset = offsets.value();
            }
            std::uint64_t size = constantSize;
            if (sizes.present) {
                size = sizes.field(static_cast<std::uint32_t>(sample), 0, 4);
                std::uint64_t same = 1;
                while (same < n && sizes.field(static_cast<std::uint32_t>(sample + same), 0, 4) == size)
                    ++same;
                n = same;
            }
            MediaSampleFlags flags = 0;
            if (sync.present()) {
                auto const [listed, count] = sync.runAt(sample, n);
                n = count;
                if (!listed)
                    flags |= mediaSampleNotSync;
            }
            if (partialSync.present()) {
                auto const [listed, count] = partialSync.runAt(sample, n);
                n = count;
                if (listed)
                    flags |= mediaSamplePartialSync;
            }
            if (sample < dependencies.size()) {
                // Droppable: no other sample depends on it.
                auto const droppable = [&](std::uint64_t s) {
                    return s < dependencies.size() && (dependencies[s] & 0x0C) == 0x08;
                };
                bool const first = droppable(sample);
                std::uint64_t same = 1;
                // Past the table's end every sample counts as not droppable:
                // the run ends there rather than walking the rest one by one.
                while (same < n && sample + same < dependencies.size() && droppable(sample + same) == first)
                    ++same;
                n = same;
                if (first)
                    flags |= mediaSampleDroppable;
            }
            require(size == 0 || n <= (int64Max - std::min(offset, int64Max)) / size);
            require(offset <= int64Max);
            media.samples.append(offset, size, n, durations.value(), displayOffset, flags, description, newChunk);
            newChunk = false;
            offset += size * n;
            sample += n;
            left -= n;
            durations.advance(n);
            if (!offsets.exhausted())
                offsets.advance(n);
        }
    }
}

void readEdits(AtomNode const* edts, TrackRecord& track)
{
    MediaRecord const& media = *track.media;
    MovieRecord const& movie = *track.movie;
    AtomNode const* const elst = childOf(edts, fourCC("elst"));
    if (elst == nullptr)
        return;
    Fields f(*elst);
    bool const wide = f.u8() == 1;
    f.skip(3);
    std::uint32_t const count = f.count(wide ? 20 : 12);
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t const duration = f.time(wide);
        std::int64_t const mediaTime = wide ? static_cast<std::int64_t>(f.u64()) : f.s32();
        Fixed const rate = f.s32();
        require(duration <= int64Max - total && mediaTime >= -1 && (mediaTime < 0 || rate > 0));
        total += duration;
        detail::Edit edit{static_cast<std::int64_t>(duration), mediaTime, 0, rate};
        if (mediaTime >= 0) {
            // The media the edit shows, within what the media holds.
            __int128 const span = (static_cast<__int128>(duration) * media.timeScale * rate +
                                   static_cast<__int128>(movie.timeScale) * fixed1 / 2) /
                                  (static_cast<__int128>(movie.timeScale) * fixed1);
            // Every media time the edit shows stays a 64-bit time.
            require(span <= static_cast<__int128>(int64Max) - mediaTime);
            std::int64_t const available = std::max<std::int64_t>(0, media.samples.decodeDuration() - mediaTime);
            edit.mediaDuration = static_cast<std::int64_t>(std::min<__int128>(span, available));
        } else {
            edit.rate = fixed1;
        }
        track.edits.push_back(edit);
    }
}

void readApertureDimensions(AtomNode const* tapt, TrackRecord& track)
{
    if (tapt == nullptr)
        return;
    auto const dimensions = [&](OSType type, FixedPoint& into) {
        AtomNode const* const atom = childOf(tapt, type);
        if (atom == nullptr)
            return false;
        Fields f(*atom);
        f.skip(4);
        into.x = f.s32();
        into.y = f.s32();
        return true;
    };
    // Every one is read, whichever are present.
    bool const clean = dimensions(fourCC("clef"), track.cleanDimensions);
    bool const production = dimensions(fourCC("prof"), track.productionDimensions);
    bool const encoded = dimensions(fourCC("enof"), track.encodedDimensions);
    if (clean || production || encoded) {
        track.hasApertureDimensions = true;
        track.classicDimensions = FixedPoint{track.width, track.height};
    }
}

void readTrack(AtomNode const& trak, MovieRecord& movie, std::string const& moviePath)
{
    AtomNode const* const tkhd = childOf(&trak, fourCC("tkhd"));
    AtomNode const* const mdia = childOf(&trak, fourCC("mdia"));
    require(tkhd != nullptr);
    // A track without media shows nothing; the model has no such tracks.
    if (mdia == nullptr)
        return;
    auto track = std::make_unique<TrackRecord>();
    track->movie = &movie;
    Fields f(*tkhd);
    bool const wide = f.u8() == 1;
    std::uint32_t const flags = static_cast<std::uint32_t>(f.unsignedField(3));
    track->enabled = (flags & 1) != 0;
    track->created = f.time(wide);
    f.time(wide); // modified: the movie's
    track->id = f.u32();
    f.skip(4);
    std::uint64_t const headerDuration = f.time(wide);
    f.skip(8);
    track->layer = f.s16();
    track->alternateGroup = f.s16();
    SInt16 const volume = f.s16();
    // A muted track keeps its volume as a negative value.
    track->muted = volume < 0;
    track->volume = static_cast<SInt16>(volume < 0 ? -static_cast<int>(volume) : volume);
    f.skip(2);
    track->matrix = readMatrix(f);
    track->width = f.s32();
    track->height = f.s32();
    require(track->width >= 0 && track->height >= 0);

    AtomNode const* const mdhd = childOf(mdia, fourCC("mdhd"));
    AtomNode const* const hdlr = childOf(mdia, fourCC("hdlr"));
    require(mdhd != nullptr && hdlr != nullptr);
    auto media = std::make_unique<MediaRecord>();
    media->track = track.get();
    media->handler.media = media.get();
    Fields h(*hdlr);
    h.skip(8);
    media->type = h.u32();
    require(media->type != 0);
    Fields m(*mdhd);
    bool const mediaWide = m.u8() == 1;
    m.skip(3);
    media->created = m.time(mediaWide);
    m.time(mediaWide);
    media->timeScale = readTimeScale(m);
    m.time(mediaWide);
    media->language = m.u16();
    media->quality = m.u16();

    AtomNode const* const minf = childOf(mdia, fourCC("minf"));
    if (media->type == TimeCodeMediaType)
        readTimeCodeDisplay(childOf(minf, fourCC("gmhd")), *media);
    if (media->type == SoundMediaType)
        readSoundBalance(childOf(minf, fourCC("smhd")), *media);
    readDataReferences(childOf(minf, fourCC("dinf")), *media, moviePath);
    track->media = std::move(media);
    readSampleTable(childOf(minf, fourCC("stbl")), *track->media);

    if (AtomNode const* const edts = childOf(&trak, fourCC("edts"))) {
        readEdits(edts, *track);
    } else if (headerDuration > 0 && track->media->samples.decodeDuration() > 0) {
        // Without an edit list a track shows its whole media from the start.
        std::int64_t const mediaDuration = track->media->samples.decodeDuration();
        track->edits.push_back(detail::Edit{
            detail::rescale(mediaDuration, movie.timeScale, track->media->timeScale), 0, mediaDuration, fixed1});
    }
    if (track->media->type == VideoMediaType)
        readApertureDimensions(childOf(&trak, fourCC("tapt")), *track);
    movie.nextTrackID = std::max(movie.nextTrackID, track->id + 1);
    movie.tracks.push_back(std::move(track));
}

void readMovieAtom(AtomNode const& moov, MovieRecord& movie, std::string const& moviePath)
{
    if (childOf(&moov, fourCC("cmov")) != nullptr)
        throw Damaged{noMovieFound};
    AtomNode const* const mvhd = childOf(&moov, fourCC("mvhd"));
    require(mvhd != nullptr);
    Fields f(*mvhd);
    bool const wide = f.u8() == 1;
    f.skip(3);
    movie.created = f.time(wide);
    movie.modified = f.time(wide);
    movie.timeScale = readTimeScale(f);
    f.time(wide); // the duration: the tracks' own
    movie.preferredRate = f.s32();
    movie.preferredVolume = f.s16();
    f.skip(10);
    movie.matrix = readMatrix(f);
    f.skip(8);
    movie.posterTime = f.s32();
    movie.selectionTime = f.s32();
    movie.selectionDuration = f.s32();
    movie.currentTime = f.u32();
    movie.nextTrackID = std::max<std::uint32_t>(1, f.u32());

    for (AtomNode const& atom : moov.children) {
        if (atom.type == fourCC("trak"))
            readTrack(atom, movie, moviePath);
        else if (atom.type == fourCC("udta"))
            readUserData(atom, movie);
        else if (atom.type == fourCC("meta"))
            readMetaData(atom, movie);
    }
}

// The movie atom among the file's top-level atoms: where it lies and how
// large it is. Every top-level atom must lie within the file; the last one
// may run to its end (size 0).
std::pair<std::uint64_t, std::uint64_t> findMovieAtom(detail::ByteSource const& source)
{
    std::uint64_t const fileSize = source.size();
    std::optional<std::pair<std::uint64_t, std::uint64_t>> found;
    std::uint64_t at = 0;
    while (at < fileSize) {
        std::uint8_t header[16];
        require(fileSize - at >= 8 && source.read(at, 8, header));
        std::uint64_t size = loadBE32(header);
        OSType const type = loadBE32(header + 4);
        std::uint64_t headerSize = 8;
        if (size == 1) {
            require(fileSize - at >= 16 && source.read(at + 8, 8, header + 8));
            size = loadBE(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        require(size >= headerSize && size <= fileSize - at);
        if (type == fourCC("moov") && !found)
            found.emplace(at + headerSize, size - headerSize);
        at += size;
    }
    if (!found)
        throw Damaged{noMovieFound};
    return *found;
}

} // namespace

OSErr detail::readMovie(ByteSource const& source, std::string const& moviePath, Movie* movie)
{
    if (movie == nullptr)
        return paramErr;
    *movie = nullptr;
    try {
        auto const [offset, size] = findMovieAtom(source);
        require(size <= std::numeric_limits<std::size_t>::max());
        Bytes bytes(static_cast<std::size_t>(size));
        require(source.read(offset, bytes.size(), bytes.data()));
        AtomNode moov{fourCC("moov"), bytes, {}};
        moov.children = parseAtoms(bytes, fourCC("moov"), 1);
        auto record = std::make_unique<MovieRecord>();
        readMovieAtom(moov, *record, moviePath);
        *movie = record.release();
    } catch (Damaged const& failure) {
        return failure.status;
    } catch (std::bad_alloc const&) {
        return memFullErr;
    }
    return noErr;
}

OSErr NewMovieFromDataRef(Movie* theMovie, short flags, short* id, Handle dataRef, OSType dataRefType)
{
    using detail::setMoviesError;
    if (theMovie == nullptr)
        return setMoviesError(paramErr);
    *theMovie = nullptr;
    if (id != nullptr)
        *id = 0;
    if (dataRef == nullptr)
        return setMoviesError(paramErr);
    if (dataRefType != AliasDataHandlerSubType)
        return setMoviesError(invalidDataRef);
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(*dataRef);
    std::optional<std::string> const path =
        AliasRecordPath(std::span<std::uint8_t const>(bytes, static_cast<std::size_t>(GetHandleSize(dataRef))));
    if (!path)
        return setMoviesError(couldNotResolveDataRef);
    int const file = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return setMoviesError(detail::statusOfErrno(errno));
    struct stat info {};
    OSErr status = noMovieFound;
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode))
        status = detail::readMovie(detail::FileSource(file, static_cast<std::uint64_t>(info.st_size)), *path, theMovie);
    ::close(file);
    if (status == noErr && (flags & newMovieActive))
        (*theMovie)->active = true;
    return setMoviesError(status);
}

} // namespace QuickTime

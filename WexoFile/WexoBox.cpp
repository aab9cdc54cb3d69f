/*
 * Parses the box tree of a movie file into views that answer for its tables. WexoBox reads a
 * header, checks the size against the space around it, and hands the content to a view picked by
 * type; container views parse their children through ParseChild, which leads back into WexoBox.
 * All reads go through the stream's buffer, whose one read position is shared by the whole
 * recursion, so each box leaves it at its own end for the next sibling. Accessors read what Parse
 * stored and need a finished parse. Raw box pointers in the views are owned by them.
 */
#include "WexoFile/WexoBox.h"

#include <algorithm>
#include <limits>

namespace nsWexoFile {

using nsWexoException::AssertionCheck;
using nsWexoException::WexoException;

namespace {

// Structure goes with failures of layout: box sizes, types and order, or a table that must hold
// one entry. Consistency goes with counts and values that disagree with each other or with what is
// expected.
constexpr std::int32_t Structure = -303;
constexpr std::int32_t Consistency = -304;

// Where a stream buffer stands, and moving it, without the stream's flags.
std::uint64_t position(std::ifstream& stream)
{
    // A seek by 0 from the current place only reports the position; a failure reads as position 0.
    auto const at = stream.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

void seek(std::ifstream& stream, std::uint64_t to)
{
    stream.rdbuf()->pubseekpos(static_cast<std::streamoff>(to), std::ios_base::in);
}

std::uint64_t fileSize(std::ifstream& stream)
{
    auto* buffer = stream.rdbuf();
    // The place is noted first and restored after the seek to the end, so a caller can ask for the
    // size in the middle of a parse.
    auto const at = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    auto const end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    buffer->pubseekpos(at, std::ios_base::in);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

// Bytes from the stream buffer; the count read.
std::size_t readBytes(std::ifstream& stream, unsigned char* into, std::size_t count)
{
    auto const got = stream.rdbuf()->sgetn(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

// Reads the fields of a table box's content; what lies past the end reads
// as 0, as a short read of the file would.
class Cursor {
public:
    explicit Cursor(std::vector<unsigned char> const& bytes) : bytes_(bytes) {}
    std::uint32_t u32()
    {
        std::uint32_t value = 0;
        // With 1 to 3 bytes left the value is 0 and the cursor still moves to the end, so later
        // fields read as 0 too and never pick up a misaligned remnant.
        if (remaining() >= 4)
            value = BigEndian32(bytes_.data() + position_);
        position_ = std::min(position_ + 4, bytes_.size());
        return value;
    }
    std::uint16_t u16()
    {
        std::uint16_t value = 0;
        if (remaining() >= 2)
            value = BigEndian16(bytes_.data() + position_);
        position_ = std::min(position_ + 2, bytes_.size());
        return value;
    }
    std::size_t remaining() const { return bytes_.size() - position_; }
    std::size_t position() const { return position_; }
    unsigned char const* here() const { return bytes_.data() + position_; }
    void skip(std::size_t count) { position_ = std::min(position_ + count, bytes_.size()); }

    // A table of `count` entries of `entrySize` bytes must fit what is left.
    void checkCount(std::uint32_t count, std::size_t entrySize, char const* box) const
    {
        // The product is taken in 64 bits: a count of 0x20000000 with entries of 8 bytes would
        // wrap to 0 in 32 bits and pass.
        if (static_cast<std::uint64_t>(count) * entrySize > remaining())
            throw WexoException(std::string("Entry count of '") + box + "'", Consistency, "");
    }

private:
    // A reference, not a copy: the vector must outlive the cursor and keep its size while it is
    // read.
    std::vector<unsigned char> const& bytes_;
    std::size_t position_ = 0;
};

// A table box's content: version and flags, an entry count that must fit
// what follows, and the entries, each read by `entry`.
template <class Entry, class Read>
std::vector<Entry> readTable(std::vector<unsigned char> const& content, char const* box, std::size_t entrySize,
                             Read entry)
{
    Cursor in(content);
    // Version and flags are read only to step over them. Empty content gives a count of 0 and so
    // an empty table, not an error.
    in.u32();
    std::uint32_t const count = in.u32();
    // Must come before the reserve, so that the memory asked for is bounded by the bytes the box
    // really holds and not by a number in the file.
    in.checkCount(count, entrySize, box);
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        entries.push_back(entry(in));
    return entries;
}

std::unique_ptr<BoxSpecialisation> makeView(WexoBox const& box)
{
    // Adding a box type means adding a case here, else its content is not looked at.
    switch (box.Type()) {
    case FourCC("moov"):
        return std::make_unique<MovieBoxSpecialisation>(box);
    case FourCC("mvhd"):
        return std::make_unique<MovieHeaderBoxSpecialisation>(box);
    case FourCC("trak"):
        return std::make_unique<TrackBoxSpecialisation>(box);
    case FourCC("tkhd"):
        return std::make_unique<TrackHeaderBoxSpecialisation>(box);
    case FourCC("edts"):
        return std::make_unique<EditBoxSpecialisation>(box);
    case FourCC("elst"):
        return std::make_unique<EditListBoxSpecialisation>(box);
    case FourCC("mdia"):
        return std::make_unique<MediaBoxSpecialisation>(box);
    case FourCC("mdhd"):
        return std::make_unique<MediaHeaderBoxSpecialisation>(box);
    case FourCC("hdlr"):
        return std::make_unique<HandlerBoxSpecialisation>(box);
    case FourCC("minf"):
        return std::make_unique<MediaInfoBoxSpecialisation>(box);
    case FourCC("vmhd"):
        return std::make_unique<VideoMediaInfoHeaderBoxSpecialisation>(box);
    case FourCC("smhd"):
        return std::make_unique<SoundMediaInfoHeaderBoxSpecialisation>(box);
    case FourCC("stbl"):
        return std::make_unique<SampleTableBoxSpecialisation>(box);
    case FourCC("stsd"):
        return std::make_unique<SampleDescriptionsBoxSpecialisation>(box);
    case FourCC("stts"):
        return std::make_unique<TimeToSampleBoxSpecialisation>(box);
    case FourCC("ctts"):
        return std::make_unique<CompositionOffsetBoxSpecialisation>(box);
    case FourCC("stss"):
        return std::make_unique<SyncSampleBoxSpecialisation>(box);
    case FourCC("sdtp"):
        return std::make_unique<IndepAndDisposSamplesBoxSpecialisation>(box);
    case FourCC("stsc"):
        return std::make_unique<SampleToChunkBoxSpecialisation>(box);
    case FourCC("stsz"):
        return std::make_unique<SampleSizeBoxSpecialisation>(box);
    case FourCC("stco"):
        return std::make_unique<ChunkOffsetBoxSpecialisation>(box);
    case FourCC("meta"):
        return std::make_unique<MetadataBoxSpecialisation>(box);
    case FourCC("xml "):
        return std::make_unique<XMLBoxSpecialisation>(box);
    default:
        // Types without a case, such as "dinf", get the base view, whose Parse only moves past the
        // box.
        return std::make_unique<BoxSpecialisation>(box);
    }
}

} // namespace

std::string FourCCText(std::uint32_t type)
{
    // The high byte comes first, matching how types are read from the file: 0x6D6F6F76 gives
    // "moov".
    return std::string{static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
                       static_cast<char>(type)};
}

std::uint16_t BigEndian16(unsigned char const* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

std::uint32_t BigEndian32(unsigned char const* bytes)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::uint64_t BigEndian64(unsigned char const* bytes)
{
    return static_cast<std::uint64_t>(BigEndian32(bytes)) << 32 | BigEndian32(bytes + 4);
}

namespace nsDatatypesStreams {

namespace {
// Reads `width` bytes over the big-endian image of `value`: bytes not read
// keep what the value held.
template <class T>
std::streambuf& readBigEndian(std::streambuf& in, T& value, std::size_t width)
{
    using U = std::make_unsigned_t<T>;
    // Large enough for the widest caller, 8 bytes; a greater width would overrun it.
    unsigned char bytes[8];
    auto const old = static_cast<std::uint64_t>(static_cast<U>(value));
    // The old value is laid out first so that a short read replaces only the leading bytes:
    // 0x11223344 with just AA BB left in the stream becomes 0xAABB3344.
    for (std::size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<unsigned char>(old >> (8 * (width - 1 - i)));
    in.sgetn(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(width));
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < width; ++i)
        result = result << 8 | bytes[i];
    if constexpr (std::is_signed_v<T>) {
        // Sign-extend the width read into the target.
        auto const shift = 64 - 8 * width;
        // The value's top bit is moved to bit 63 and brought back by an arithmetic shift. For a
        // width of 4, FF FF FF FE becomes -2 even in a target of 8 bytes.
        value = static_cast<T>(static_cast<std::int64_t>(result << shift) >> shift);
    } else {
        value = static_cast<T>(result);
    }
    return in;
}
} // namespace

std::streambuf& operator>>(std::streambuf& in, unsigned int& value)
{
    return readBigEndian(in, value, 4);
}
std::streambuf& operator>>(std::streambuf& in, int& value)
{
    return readBigEndian(in, value, 4);
}
std::streambuf& operator>>(std::streambuf& in, long& value)
{
    // Four bytes whatever the size of long on the platform, since the width is that of the file's
    // field.
    return readBigEndian(in, value, 4);
}
std::streambuf& operator>>(std::streambuf& in, short& value)
{
    return readBigEndian(in, value, 2);
}
std::streambuf& operator>>(std::streambuf& in, unsigned long long& value)
{
    return readBigEndian(in, value, 8);
}

} // namespace nsDatatypesStreams

// The box.

WexoBox::WexoBox(bool readPayload) : readPayload_(readPayload) {}

WexoBox::~WexoBox() = default;

std::vector<unsigned char>& WexoBox::Payload()
{
    return payload_;
}

std::vector<unsigned char> const& WexoBox::Payload() const
{
    return payload_;
}

void WexoBox::Parse(std::ifstream& stream)
{
    // The limit is the end of the file, and a size field of 0 is accepted.
    parseWithin(stream, fileSize(stream), true);
}

void WexoBox::Parse(std::ifstream& stream, std::uint64_t end)
{
    // The caller gives the limit, normally the end of the parent; here a size field of 0 is an
    // error.
    parseWithin(stream, end, false);
}

void WexoBox::Reset()
{
    // Everything of an earlier parse goes, so one box object can be parsed repeatedly. The view is
    // destroyed as well: pointers and references obtained from it end here.
    type_ = 0;
    size_ = 0;
    start_ = 0;
    headerLength_ = 0;
    payload_.clear();
    payload_.shrink_to_fit();
    specialisation_.reset();
}

void WexoBox::ParseContents(std::ifstream& stream)
{
    // A box whose type reads as 0 has no view: it is only skipped.
    if (auto* view = getBoxSpecialisation())
        view->Parse(stream);
    else
        seek(stream, End());
}

void WexoBox::parseWithin(std::ifstream& stream, std::uint64_t end, bool topLevel)
{
    // Resetting first means that a box that is not found, or fails its size check, is left with
    // type 0 and therefore without a view.
    Reset();
    start_ = position(stream);
    // Guards the unsigned subtraction when the stream already stands at or past the limit.
    std::uint64_t const available = end > start_ ? end - start_ : 0;
    // Less than a header left reads as no box: the caller's check of the
    // type it expects reports it.
    if (available < 8)
        return;
    unsigned char header[16];
    readBytes(stream, header, 8);
    std::uint64_t size = BigEndian32(header);
    std::uint32_t const type = BigEndian32(header + 4);
    std::uint64_t headerLength = 8;
    // A size field of 1 says that the real size follows the type as 64 bits, making the header 16
    // bytes long. That size counts the whole header too.
    if (size == 1) {
        AssertionCheck(available >= 16, "Box size within its parent", Structure);
        readBytes(stream, header + 8, 8);
        size = BigEndian64(header + 8);
        headerLength = 16;
    } else if (size == 0) {
        // To the end of the file, and only there.
        AssertionCheck(topLevel, "Box size within its parent", Structure);
        size = available;
    }
    // The lower bound keeps the payload subtraction below from wrapping: a size of 4 under a
    // header of 8 fails here. The upper bound keeps End() within the parent, which the seeks of
    // all views rely on.
    AssertionCheck(size >= headerLength && size <= available, "Box size within its parent", Structure);
    // The members are set only once the size has passed, and before ParseContents, because the
    // view is chosen by type and works from ContentStart() and End().
    type_ = type;
    size_ = size;
    headerLength_ = headerLength;
    std::uint64_t const payloadLength = size - headerLength;
    if (payloadLength != 0 && readPayload_) {
        payload_.resize(payloadLength);
        // Cut to the bytes actually delivered, so the payload's size never promises more than was
        // read.
        payload_.resize(readBytes(stream, payload_.data(), payloadLength));
        // Reading the payload moved the stream to the box's end; container views expect it at the
        // first child. When no payload was read it already stands there, right after the header.
        seek(stream, ContentStart());
    }
    ParseContents(stream);
    // Whatever the view consumed, the next sibling starts here.
    seek(stream, End());
}

BoxSpecialisation* WexoBox::getBoxSpecialisation() const
{
    if (type_ == 0)
        return nullptr;
    // The view is made once and then kept. Later calls must get the same object, because the
    // tables read by its Parse live in it.
    if (!specialisation_)
        specialisation_ = makeView(*this);
    return specialisation_.get();
}

std::uint32_t PeekBoxType(std::ifstream& stream)
{
    // The reads here bypass the stream's flags, so this flag can only come from reads made through
    // the stream itself.
    if (stream.eof())
        return 0;
    return PeekBoxType(stream, fileSize(stream));
}

std::uint32_t PeekBoxType(std::ifstream& stream, std::uint64_t end)
{
    std::uint64_t const at = position(stream);
    // A remnant too short for a header gives 0, which is how container loops learn that they have
    // no further child.
    if (at >= end || end - at < 8)
        return 0;
    unsigned char header[8];
    std::size_t const got = readBytes(stream, header, 8);
    // The header is given back, so that the box can be parsed from its start or refused unread.
    seek(stream, at);
    return got == 8 ? BigEndian32(header + 4) : 0;
}

void EmptyVecWexoBoxPtr(std::vector<WexoBox*>& boxes)
{
    // The vector owns its boxes. Clearing it afterwards makes a second call harmless.
    for (WexoBox* box : boxes)
        delete box;
    boxes.clear();
}

// Views.

BoxSpecialisation::~BoxSpecialisation() = default;

void BoxSpecialisation::Parse(std::ifstream& stream)
{
    // Also the last step of the container and table views, which thereby skip whatever they did
    // not read.
    seek(stream, box_.End());
}

void BoxSpecialisation::ParseChild(WexoBox& child, std::ifstream& stream) const
{
    // The child is limited by this box's end, so a child claiming more than its parent holds fails
    // its size check.
    child.Parse(stream, box_.End());
}

void BoxSpecialisation::ParseChild(WexoBox& child, std::ifstream& stream, std::uint32_t type, char const* text) const
{
    // Checked before the child is parsed: a container in the place of what
    // is expected would otherwise be parsed as itself, and a chain of them
    // would nest as deep as the file is long.
    AssertionCheck(PeekChild(stream) == type, text, Structure);
    ParseChild(child, stream);
}

std::uint32_t BoxSpecialisation::PeekChild(std::ifstream& stream) const
{
    return PeekBoxType(stream, box_.End());
}

std::vector<unsigned char> BoxSpecialisation::ReadContent(std::ifstream& stream) const
{
    // The subtraction cannot wrap, since parsing accepted the size only when it covers the header.
    std::vector<unsigned char> bytes(box_.Size() - box_.HeaderLength());
    // Reads from the file itself, so it works for boxes that keep no payload. The stream is left
    // after the content, and a truncated file gives a shorter vector.
    seek(stream, box_.ContentStart());
    bytes.resize(readBytes(stream, bytes.data(), bytes.size()));
    return bytes;
}

// moov

MovieBoxSpecialisation::~MovieBoxSpecialisation()
{
    EmptyVecWexoBoxPtr(tracks_);
}

void MovieBoxSpecialisation::Parse(std::ifstream& stream)
{
    // The movie header has to be the first child; the loop below takes tracks in any number and
    // then at most one "meta".
    ParseChild(mvhd_, stream, FourCC("mvhd"), "Movie header type is 'mvhd'");
    for (;;) {
        std::uint32_t const type = PeekChild(stream);
        if (type == 0)
            break;
        if (type == FourCC("trak")) {
            // The box is stored before it is parsed, so the destructor frees it even if the parse
            // throws halfway.
            tracks_.push_back(new WexoBox(false));
            ParseChild(*tracks_.back(), stream);
        } else if (type == FourCC("meta")) {
            ParseChild(meta_, stream);
            // "meta" ends the loop: children after it are not examined but skipped by the base
            // Parse at the end.
            break;
        } else {
            // Unlike in boxes that skip strangers, any other child before "meta" refuses the whole
            // movie.
            throw WexoException("Recognised moov Box", Structure, "");
        }
    }
    AssertionCheck(!tracks_.empty(), "Movie contains track boxs'", Consistency);
    BoxSpecialisation::Parse(stream);
}

MovieHeaderBoxSpecialisation& MovieBoxSpecialisation::MovieHeader() const
{
    return mvhd_._specialisation_cast<MovieHeaderBoxSpecialisation>();
}

std::vector<TrackBoxSpecialisation*> MovieBoxSpecialisation::Tracks(unsigned long handlerType) const
{
    std::vector<TrackBoxSpecialisation*> tracks;
    for (WexoBox* box : tracks_) {
        // The tracks come in file order. The pointers lead to views owned by this movie's boxes
        // and last only as long as those do.
        auto& track = box->_specialisation_cast<TrackBoxSpecialisation>();
        if (track.track_type() == handlerType)
            tracks.push_back(&track);
    }
    return tracks;
}

MetadataBoxSpecialisation& MovieBoxSpecialisation::Metadata() const
{
    return meta_._specialisation_cast<MetadataBoxSpecialisation>();
}

std::uint32_t MovieHeaderBoxSpecialisation::TimeScale() const
{
    auto const* header = GetData();
    if (header == nullptr)
        return 0;
    // The version byte decides the layout. Version 1 has creation and modification times of 8
    // bytes, putting the time scale at 4 + 8 + 8 = 20; in version 0 they take 4 each, which gives
    // 12. The payload must reach 32, the end of the longer duration field.
    if (header->bytes[0] == 1)
        return box_.Payload().size() >= 32 ? BigEndian32(box_.Payload().data() + 20) : 0;
    return BigEndian32(header->bytes + 12);
}

std::uint64_t MovieHeaderBoxSpecialisation::Duration() const
{
    auto const* header = GetData();
    if (header == nullptr)
        return 0;
    // The duration directly follows the time scale: 8 bytes at 24 in version 1, 4 bytes at 16 in
    // version 0. It counts in units of TimeScale().
    if (header->bytes[0] == 1)
        return box_.Payload().size() >= 32 ? BigEndian64(box_.Payload().data() + 24) : 0;
    return BigEndian32(header->bytes + 16);
}

// trak

void TrackBoxSpecialisation::Parse(std::ifstream& stream)
{
    ParseChild(tkhd_, stream, FourCC("tkhd"), "Track header type is 'tkhd'");
    std::uint32_t type = 0;
    for (;;) {
        type = PeekChild(stream);
        if (type == FourCC("tref")) {
            // A "tref" goes into a throwaway box: it is checked for size and passed over, and
            // nothing of it is kept.
            WexoBox skipped(false);
            ParseChild(skipped, stream);
        } else if (type == FourCC("edts")) {
            // Edits are optional. If several "edts" come, each parse resets edts_ and the last one
            // stays.
            ParseChild(edts_, stream);
        } else {
            break;
        }
    }
    AssertionCheck(type == FourCC("mdia"), "Recognised trak Box", Structure);
    ParseChild(mdia_, stream);
    BoxSpecialisation::Parse(stream);
    // Flatten reads the parsed track header, so it must follow the children.
    Flatten();
}

std::uint32_t TrackBoxSpecialisation::track_type() const
{
    // The kind of a track is the subtype in its media handler, so this needs "mdia" to have been
    // parsed.
    return Media().Handler().ComponentSubtype();
}

void TrackBoxSpecialisation::Flatten()
{
    auto const& header = TrackHeader();
    auto const* record = header.GetData();
    AssertionCheck(record != nullptr, "Retreiving Track header payload", Consistency);
    // The four bytes hold the version above 24 bits of flags, so the comparison also demands
    // version 0. The fixed offsets of width and height below depend on that, as version 1 has
    // longer time fields.
    AssertionCheck(BigEndian32(record->bytes) == 0x000007, "Track header flags = 0x7", Consistency);
    width_ = header.Width();
    height_ = header.Height();
}

TrackHeaderBoxSpecialisation& TrackBoxSpecialisation::TrackHeader() const
{
    return tkhd_._specialisation_cast<TrackHeaderBoxSpecialisation>();
}

EditBoxSpecialisation* TrackBoxSpecialisation::Edits() const
{
    // Null for a track without edits: edts_ then has type 0 and no view, and the cast passes null
    // on.
    return dynamic_cast<EditBoxSpecialisation*>(edts_.getBoxSpecialisation());
}

MediaBoxSpecialisation& TrackBoxSpecialisation::Media() const
{
    return mdia_._specialisation_cast<MediaBoxSpecialisation>();
}

namespace {
// A 16.16 size rounded to the nearest whole pixel.
int wholePixels(std::uint32_t fixed)
{
    // Adding 0x8000, one half, rounds before the fraction is dropped: 0x00018000, which is 1.5,
    // becomes 0x00020000 and gives 2, while 0x07800000 gives 1920.
    return static_cast<std::int32_t>(fixed + 0x8000u) >> 16;
}
} // namespace

int TrackHeaderBoxSpecialisation::Width() const
{
    auto const* record = GetData();
    // In a version 0 track header, the matrix of 36 bytes starts at 40, so the width stands at 76
    // and the height at 80.
    return record == nullptr ? 0 : wholePixels(BigEndian32(record->bytes + 76));
}

int TrackHeaderBoxSpecialisation::Height() const
{
    auto const* record = GetData();
    return record == nullptr ? 0 : wholePixels(BigEndian32(record->bytes + 80));
}

// edts, elst

EditBoxSpecialisation::~EditBoxSpecialisation()
{
    EmptyVecWexoBoxPtr(lists_);
}

void EditBoxSpecialisation::Parse(std::ifstream& stream)
{
    // Stops at the first child that is not "elst"; that one and all after it are skipped without
    // error. An "edts" with no list is accepted.
    while (PeekChild(stream) == FourCC("elst")) {
        lists_.push_back(new WexoBox(false));
        ParseChild(*lists_.back(), stream);
    }
    BoxSpecialisation::Parse(stream);
}

EditListBoxSpecialisation* EditBoxSpecialisation::FirstEditlist() const
{
    if (lists_.empty())
        return nullptr;
    return &lists_.front()->_specialisation_cast<EditListBoxSpecialisation>();
}

void EditListBoxSpecialisation::Parse(std::ifstream& stream)
{
    entries_ = readTable<EditListType>(ReadContent(stream), "elst", 12, [](Cursor& in) {
        // Braces evaluate their items from left to right, which the cursor needs; the order would
        // be open in a function call's parentheses. The media time is signed: 0xFFFFFFFF becomes
        // -1, the mark of an empty edit.
        return EditListType{in.u32(), static_cast<std::int32_t>(in.u32()), in.u32()};
    });
    BoxSpecialisation::Parse(stream);
}

// mdia, mdhd, hdlr

void MediaBoxSpecialisation::Parse(std::ifstream& stream)
{
    // These three must come first and in this order; children after "minf" are skipped.
    ParseChild(mdhd_, stream, FourCC("mdhd"), "Media header type is 'mdhd'");
    ParseChild(hdlr_, stream, FourCC("hdlr"), "Media data handler type is 'hdlr'");
    ParseChild(minf_, stream, FourCC("minf"), "Media info type is 'minf'");
    BoxSpecialisation::Parse(stream);
}

MediaHeaderBoxSpecialisation& MediaBoxSpecialisation::MediaHeader() const
{
    return mdhd_._specialisation_cast<MediaHeaderBoxSpecialisation>();
}

HandlerBoxSpecialisation& MediaBoxSpecialisation::Handler() const
{
    return hdlr_._specialisation_cast<HandlerBoxSpecialisation>();
}

MediaInfoBoxSpecialisation& MediaBoxSpecialisation::MediaInfo() const
{
    return minf_._specialisation_cast<MediaInfoBoxSpecialisation>();
}

std::uint32_t MediaHeaderBoxSpecialisation::TimeScale() const
{
    auto const* record = GetData();
    // Offsets of the version 0 layout, as in the movie header: time scale at 12, duration at 16.
    return record == nullptr ? 0 : BigEndian32(record->bytes + 12);
}

std::uint32_t MediaHeaderBoxSpecialisation::Duration() const
{
    auto const* record = GetData();
    return record == nullptr ? 0 : BigEndian32(record->bytes + 16);
}

std::uint32_t HandlerBoxSpecialisation::ComponentSubtype() const
{
    auto const* record = GetData();
    return record == nullptr ? 0 : BigEndian32(record->bytes + 8);
}

// minf

void MediaInfoBoxSpecialisation::Parse(std::ifstream& stream)
{
    // The type is peeked, not fixed, because either header may stand here. Which one came tells
    // picture from sound in the two accessors below.
    std::uint32_t const header = PeekChild(stream);
    AssertionCheck(header == FourCC("vmhd") || header == FourCC("smhd"),
                   "Media info header type is either 'vmhd' or 'smhd'", Structure);
    ParseChild(header_, stream);
    ParseChild(dinf_, stream, FourCC("dinf"), "Media info data type is 'dinf'");
    ParseChild(stbl_, stream, FourCC("stbl"), "Media info sample table type is 'stbl'");
    BoxSpecialisation::Parse(stream);
}

DataBoxSpecialisation<VideoMediaInfoHeader>* MediaInfoBoxSpecialisation::VideoMediaInfoHeader() const
{
    // The type is checked first, so a sound track answers null here, and a video track does so in
    // the sound accessor.
    if (header_.Type() != FourCC("vmhd"))
        return nullptr;
    return dynamic_cast<VideoMediaInfoHeaderBoxSpecialisation*>(header_.getBoxSpecialisation());
}

DataBoxSpecialisation<SoundMediaInfoHeader>* MediaInfoBoxSpecialisation::SoundMediaInfoHeader() const
{
    if (header_.Type() != FourCC("smhd"))
        return nullptr;
    return dynamic_cast<SoundMediaInfoHeaderBoxSpecialisation*>(header_.getBoxSpecialisation());
}

SampleTableBoxSpecialisation& MediaInfoBoxSpecialisation::SampleTable() const
{
    return stbl_._specialisation_cast<SampleTableBoxSpecialisation>();
}

// stbl

void SampleTableBoxSpecialisation::Parse(std::ifstream& stream)
{
    ParseChild(stsd_, stream, FourCC("stsd"), "Sample descriptions type is 'stsd'");
    // The description must be parsed before anything else, because its format decides which tables
    // have to follow.
    std::uint32_t const format = SampleDescriptions().FirstType();
    bool const video = format == FourCC("mp4v");
    AssertionCheck(video || format == FourCC("twos"), "Sample description type is either 'mp4v' or 'twos'",
                   Structure);
    ParseChild(stts_, stream, FourCC("stts"), "Time-to-sample type is 'stts'");
    // Only a video track has these three tables, and there all of them are required, in this
    // order. In a sound track they would fail the check for "stsc".
    if (video) {
        ParseChild(ctts_, stream, FourCC("ctts"), "Composition offset type is 'ctts'");
        ParseChild(stss_, stream, FourCC("stss"), "Sync sample type is 'stss'");
        ParseChild(sdtp_, stream, FourCC("sdtp"), "Independent and Disposable Samples type is 'sdtp'");
    }
    ParseChild(stsc_, stream, FourCC("stsc"), "Sample-to-chunk type is 'stsc'");
    ParseChild(stsz_, stream, FourCC("stsz"), "Sample size type is 'stsz'");
    ParseChild(stco_, stream, FourCC("stco"), "Chunk offset type is 'stco'");
    if (video) {
        // One composition offset per sample. Without per-sample sizes the
        // dependency table, one octet a sample, bounds the count: the
        // file's size would let every track of a movie expand as much
        // as the whole file.
        auto const& sizes = SampleSizes();
        // This waits until "stsz" is parsed, since that is where the sample count comes from. With
        // per-sample sizes the count was already checked against the bytes of that table.
        std::uint64_t const samples = sizes.SampleCount();
        AssertionCheck(sizes.CommonSize() == 0 || samples <= DependencyFlags().Bytes().size(),
                       "Composition offsets for every sample", Consistency);
        // Needs "ctts" parsed as well. For 45 samples its runs must add up to exactly 45.
        CompositionOffsets().Expand(samples);
    }
    BoxSpecialisation::Parse(stream);
}

SampleDescriptionsBoxSpecialisation& SampleTableBoxSpecialisation::SampleDescriptions() const
{
    return stsd_._specialisation_cast<SampleDescriptionsBoxSpecialisation>();
}
TimeToSampleBoxSpecialisation& SampleTableBoxSpecialisation::TimeToSample() const
{
    return stts_._specialisation_cast<TimeToSampleBoxSpecialisation>();
}
CompositionOffsetBoxSpecialisation& SampleTableBoxSpecialisation::CompositionOffsets() const
{
    return ctts_._specialisation_cast<CompositionOffsetBoxSpecialisation>();
}
SyncSampleBoxSpecialisation& SampleTableBoxSpecialisation::SyncSamples() const
{
    return stss_._specialisation_cast<SyncSampleBoxSpecialisation>();
}
IndepAndDisposSamplesBoxSpecialisation& SampleTableBoxSpecialisation::DependencyFlags() const
{
    return sdtp_._specialisation_cast<IndepAndDisposSamplesBoxSpecialisation>();
}
SampleToChunkBoxSpecialisation& SampleTableBoxSpecialisation::SampleToChunks() const
{
    return stsc_._specialisation_cast<SampleToChunkBoxSpecialisation>();
}
SampleSizeBoxSpecialisation& SampleTableBoxSpecialisation::SampleSizes() const
{
    return stsz_._specialisation_cast<SampleSizeBoxSpecialisation>();
}
ChunkOffsetBoxSpecialisation& SampleTableBoxSpecialisation::ChunkOffsets() const
{
    return stco_._specialisation_cast<ChunkOffsetBoxSpecialisation>();
}

// stsd

void SampleDescriptionsBoxSpecialisation::Parse(std::ifstream& stream)
{
    // Taken from the stored payload, so the box must be set to keep it; an empty payload reads as
    // a count of 0 and fails the check.
    auto const& content = box_.Payload();
    Cursor in(content);
    in.u32();
    std::uint32_t const count = in.u32();
    AssertionCheck(count == 1, "single stsd entry", Structure);
    SampleDescriptionWexo entry;
    // 16 bytes are the entry's fixed fields: size 4, format 4, reserved 4 + 2 and data reference
    // index 2.
    AssertionCheck(in.remaining() >= 16, "Sample description size", Structure);
    entry.size = in.u32();
    // The size is already consumed, so 12 of the fixed bytes are still ahead. An entry of 86 needs
    // 70 beyond them, and with 82 left, 82 - 12 = 70 just fits. Testing for 16 first keeps the
    // subtraction from wrapping.
    AssertionCheck(entry.size >= 16 && entry.size - 16 <= in.remaining() - 12, "Sample description size",
                   Structure);
    entry.dataFormat = in.u32();
    entry.reserved1 = in.u32();
    entry.reserved2 = in.u16();
    entry.dataReferenceIndex = in.u16();
    // Offsets used on a descriptor elsewhere count from after these 16 bytes, not from the start
    // of the entry.
    entry.remainder.assign(in.here(), in.here() + (entry.size - 16));
    entries_.push_back(std::move(entry));
    BoxSpecialisation::Parse(stream);
}

std::uint32_t SampleDescriptionsBoxSpecialisation::FirstType() const
{
    return entries_.empty() ? 0 : entries_.front().dataFormat;
}

std::vector<unsigned char> const* SampleDescriptionsBoxSpecialisation::GetVideoDescriptor() const
{
    return FirstType() == FourCC("mp4v") ? &entries_.front().remainder : nullptr;
}

std::vector<unsigned char> const* SampleDescriptionsBoxSpecialisation::GetSoundDescriptor() const
{
    return FirstType() == FourCC("twos") ? &entries_.front().remainder : nullptr;
}

std::vector<unsigned char> const& SampleDescriptionsBoxSpecialisation::video() const
{
    auto const* descriptor = GetVideoDescriptor();
    // The dereference below relies on a failed check not returning. The sound() counterpart works
    // the same way for "twos".
    AssertionCheck(descriptor != nullptr, "Video Sample", -305);
    return *descriptor;
}

std::vector<unsigned char> const& SampleDescriptionsBoxSpecialisation::sound() const
{
    auto const* descriptor = GetSoundDescriptor();
    AssertionCheck(descriptor != nullptr, "Audio Sample", -305);
    return *descriptor;
}

std::uint16_t SampleDescriptionsBoxSpecialisation::Width() const
{
    return WexoFileESDescriptor(video()).Width();
}
std::uint16_t SampleDescriptionsBoxSpecialisation::Height() const
{
    return WexoFileESDescriptor(video()).Height();
}
std::uint32_t SampleDescriptionsBoxSpecialisation::MaxBitRate() const
{
    return WexoFileESDescriptor(video()).MaxBitRate();
}
int SampleDescriptionsBoxSpecialisation::VideoResolution() const
{
    return WexoFileESDescriptor(video()).VideoResolution();
}

namespace {
std::uint16_t field16(std::vector<unsigned char> const& bytes, std::size_t offset)
{
    // A field that does not lie wholly inside the bytes reads as 0, so short descriptors give
    // zeros instead of an error.
    return bytes.size() >= offset + 2 ? BigEndian16(bytes.data() + offset) : 0;
}
std::uint32_t field32(std::vector<unsigned char> const& bytes, std::size_t offset)
{
    return bytes.size() >= offset + 4 ? BigEndian32(bytes.data() + offset) : 0;
}
} // namespace

std::uint16_t SampleDescriptionsBoxSpecialisation::ChannelCount() const
{
    // Sound descriptor offsets: version, revision and vendor fill the first 8 bytes, then come
    // channel count at 8 and sample size at 10, with the rate at 16.
    return field16(sound(), 8);
}
std::uint16_t SampleDescriptionsBoxSpecialisation::SampleSize() const
{
    return field16(sound(), 10);
}
std::uint32_t SampleDescriptionsBoxSpecialisation::SampleRate() const
{
    // The field is passed on undivided. It is a 16.16 number, so 48000 Hz stands as 0xBB800000.
    return field32(sound(), 16);
}

std::uint16_t WexoFileESDescriptor::Width() const
{
    // The visual fields begin with 16 bytes of version, revision, vendor and qualities; width and
    // height follow as 16 bits each.
    return field16(bytes_, 16);
}

std::uint16_t WexoFileESDescriptor::Height() const
{
    return field16(bytes_, 18);
}

std::uint32_t WexoFileESDescriptor::MaxBitRate() const
{
    // The "esds" box after the visual sample entry's 70 bytes.
    constexpr std::size_t esds = 70;
    auto const fail = [] { throw WexoException("Elementary stream descriptor", Structure, ""); };
    // 12 bytes are the box's size, type, and version with flags. They must be there before any of
    // them is used.
    if (bytes_.size() < esds + 12 || field32(bytes_, esds + 4) != FourCC("esds"))
        fail();
    std::uint64_t const boxSize = field32(bytes_, esds);
    // The box's own size must cover those 12 bytes and stay inside the description; every later
    // limit derives from it.
    if (boxSize < 12 || boxSize > bytes_.size() - esds)
        fail();
    std::size_t const end = esds + static_cast<std::size_t>(boxSize);
    // One cursor shared with the lambda below, which leaves it at the start of a descriptor's body
    // and returns where that body ends.
    std::size_t at = esds + 12;
    // A descriptor's tag and its length of one to four bytes, seven bits
    // each; the end of its body, which must lie within `limit`.
    auto const descriptor = [&](std::size_t limit, unsigned& tag) {
        if (at >= limit)
            fail();
        tag = bytes_[at++];
        std::size_t length = 0;
        for (int i = 0;; ++i) {
            // A fifth length byte is refused, which keeps a length within 28 bits.
            if (i == 4 || at >= limit)
                fail();
            unsigned char const byte = bytes_[at++];
            // The top bit says that another byte follows. 81 05 gives 1 * 128 + 5 = 133, and 80 80
            // 80 22 gives 34, the same as a single 22.
            length = length << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                break;
        }
        // Since `at` never exceeds `limit` here, the subtraction cannot wrap; comparing this way
        // also avoids adding an unchecked length.
        if (length > limit - at)
            fail();
        return at + length;
    };
    unsigned tag = 0;
    // With one-byte lengths and no optional fields the walk goes: tag at 82, length at 83, body
    // from 84, flags at 86, inner tag at 87, its body from 89, and the bit rate at 94.
    std::size_t const esEnd = descriptor(end, tag);
    if (tag != 0x03 || esEnd - at < 3)
        fail();
    // The body opens with a stream ID of two bytes, then the flags, which announce optional fields
    // before the inner descriptors.
    unsigned char const flags = bytes_[at + 2];
    at += 3;
    // Each flag adds its field in this order: 0x80 two bytes, 0x40 a length byte with its string,
    // 0x20 two bytes. A step past the end is not checked at once; the loop condition below then
    // fails and the call ends in fail().
    if (flags & 0x80)
        at += 2;
    if (flags & 0x40) {
        if (at >= esEnd)
            fail();
        at += 1 + bytes_[at];
    }
    if (flags & 0x20)
        at += 2;
    while (at < esEnd) {
        std::size_t const next = descriptor(esEnd, tag);
        if (tag == 0x04) {
            // objectTypeIndication, streamType, bufferSizeDB (3), maxBitrate.
            if (next - at < 9)
                fail();
            return BigEndian32(bytes_.data() + at + 5);
        }
        // Other descriptors are passed over whole by their length, without looking into them.
        at = next;
    }
    // Reached when no descriptor with tag 0x04 was found. fail() throws, so the return after it
    // does not run.
    fail();
    return 0;
}

int WexoFileESDescriptor::VideoResolution() const
{
    // Only the frame size counts, not the scan or rate. Any other size, and a descriptor too short
    // to hold one, gives 0.
    auto const width = Width();
    auto const height = Height();
    if (width == 1440 && height == 1080)
        return 1;
    if (width == 1280 && height == 720)
        return 2;
    if (width == 1920 && height == 1080)
        return 3;
    return 0;
}

// stts, ctts, stss, sdtp, stsc, stsz, stco

void TimeToSampleBoxSpecialisation::Parse(std::ifstream& stream)
{
    entries_ = readTable<TimeToSampleNum>(ReadContent(stream), "stts", 8,
                                          [](Cursor& in) { return TimeToSampleNum{in.u32(), in.u32()}; });
    // Exactly one entry means that all samples last equally long, which lets SampleDuration()
    // answer for the whole track. An empty table fails too.
    AssertionCheck(entries_.size() == 1, "Single stts entry", Structure);
    BoxSpecialisation::Parse(stream);
}

std::uint32_t TimeToSampleBoxSpecialisation::SampleDuration() const
{
    return entries_.empty() ? 0 : entries_.front().sampleDuration;
}

void CompositionOffsetBoxSpecialisation::Parse(std::ifstream& stream)
{
    entries_ = readTable<CompositionOffsetEntry>(ReadContent(stream), "ctts", 8, [](Cursor& in) {
        // The offset is taken as signed, so a sample may also be shown before its decode time.
        return CompositionOffsetEntry{in.u32(), static_cast<std::int32_t>(in.u32())};
    });
    BoxSpecialisation::Parse(stream);
}

void CompositionOffsetBoxSpecialisation::Expand(std::uint64_t sampleCount)
{
    std::uint64_t total = 0;
    // Summed in 64 bits, where the 32-bit run lengths of a table cannot overflow the total.
    for (auto const& entry : entries_)
        total += entry.sampleCount;
    // Must precede the reserve: a run's length is just a number in the file, and eight bytes could
    // otherwise ask for billions of offsets.
    AssertionCheck(total == sampleCount, "Composition offsets for every sample", Consistency);
    offsets_.clear();
    offsets_.reserve(total);
    // Runs become one offset per sample in decode order: (3, 1001) and (1, 0) give 1001, 1001,
    // 1001, 0. A run of 0 adds nothing.
    for (auto const& entry : entries_)
        offsets_.insert(offsets_.end(), entry.sampleCount, entry.offset);
}

void SyncSampleBoxSpecialisation::Parse(std::ifstream& stream)
{
    // Sample numbers are kept as the file has them, where the first sample is 1, not 0.
    samples_ = readTable<std::int64_t>(ReadContent(stream), "stss", 4, [](Cursor& in) { return in.u32(); });
    BoxSpecialisation::Parse(stream);
}

void IndepAndDisposSamplesBoxSpecialisation::Parse(std::ifstream& stream)
{
    bytes_ = ReadContent(stream);
    // This table has no count: after version and flags comes one byte per sample, so content of 49
    // bytes describes 45. The minimum keeps the erase in range when fewer than 4 bytes came.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, bytes_.size())));
    BoxSpecialisation::Parse(stream);
}

void SampleToChunkBoxSpecialisation::Parse(std::ifstream& stream)
{
    entries_ = readTable<SampleToChunk>(ReadContent(stream), "stsc", 12,
                                        [](Cursor& in) { return SampleToChunk{in.u32(), in.u32(), in.u32()}; });
    BoxSpecialisation::Parse(stream);
}

void SampleSizeBoxSpecialisation::Parse(std::ifstream& stream)
{
    auto const content = ReadContent(stream);
    Cursor in(content);
    in.u32();
    commonSize_ = in.u32();
    sampleCount_ = in.u32();
    // A common size other than 0 applies to all samples and no table follows. sizes_ then stays
    // empty, so users must look at CommonSize() before indexing it.
    if (sampleCount_ != 0 && commonSize_ == 0) {
        // Checked before the resize, for the same reason as in readTable: the count alone must not
        // decide how much memory is taken.
        in.checkCount(sampleCount_, 4, "stsz");
        sizes_.resize(sampleCount_);
        for (auto& size : sizes_) {
            size = static_cast<std::int32_t>(in.u32());
            // Sizes are held as signed 32 bits, so a stored 0x80000000 or more would turn negative
            // and is refused.
            AssertionCheck(size >= 0, "Sample size not negative", Consistency);
        }
    }
    BoxSpecialisation::Parse(stream);
}

void ChunkOffsetBoxSpecialisation::Parse(std::ifstream& stream)
{
    // Unlike the tables above, this one comes from the stored payload; if the box does not keep
    // it, the table reads as empty without an error. The file's 32-bit offsets are widened to 64
    // bits.
    offsets_ = readTable<std::uint64_t>(box_.Payload(), "stco", 4, [](Cursor& in) { return in.u32(); });
    BoxSpecialisation::Parse(stream);
}

// meta, xml

void MetadataBoxSpecialisation::Parse(std::ifstream& stream)
{
    // The children begin right at the content's start: no version and flags are expected in front
    // of them.
    std::uint32_t type = PeekChild(stream);
    while (type == FourCC("hdlr")) {
        // Repeated handlers are tolerated: each parse resets hdlr_, so the last one before "xml "
        // is kept.
        ParseChild(hdlr_, stream);
        type = PeekChild(stream);
    }
    AssertionCheck(type == FourCC("xml "), "Recognised meta Box", Structure);
    ParseChild(xml_, stream);
    BoxSpecialisation::Parse(stream);
}

HandlerBoxSpecialisation& MetadataBoxSpecialisation::Handler() const
{
    return hdlr_._specialisation_cast<HandlerBoxSpecialisation>();
}

XMLBoxSpecialisation& MetadataBoxSpecialisation::XML() const
{
    return xml_._specialisation_cast<XMLBoxSpecialisation>();
}

std::string XMLBoxSpecialisation::GetXML() const
{
    auto const& payload = box_.Payload();
    // Version and flags take 4 bytes, and fewer than 4 after them count as no document. The text
    // returned then is this notice, so callers that must tell the cases apart need the overload
    // below.
    if (payload.size() < 8)
        return "No XML";
    return std::string(payload.begin() + 4, payload.end());
}

bool XMLBoxSpecialisation::GetXML(std::vector<unsigned char>& out) const
{
    auto const& payload = box_.Payload();
    if (payload.size() < 8)
        return false;
    // All bytes after version and flags are copied, including any padding behind the closing tag.
    // When the call returns false, `out` keeps its former content.
    out.assign(payload.begin() + 4, payload.end());
    return true;
}

} // namespace nsWexoFile

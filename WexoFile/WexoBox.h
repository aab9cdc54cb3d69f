// The box tree of a card clip: an ISO base media file (QuickTime flavour)
// with one MPEG-2 video track ("mp4v"), 16-bit PCM sound tracks ("twos") and
// the clip's metadata document in "moov"/"meta"/"xml ".
//
// A box is read with its header, and its content through a typed view
// chosen by its type. Container views read their children in the fixed
// order card clips use and refuse any other (-303); table views read their
// tables. The file is outside input: every box must fit its header and its
// parent (the file at the top level), every count must fit the bytes its box
// holds, and nothing is allocated or indexed before that is known, so no
// file makes the reader read outside it, loop or allocate more than the
// file's size. A loop over children ends at the end of their parent.
//
// All numbers in the file are big-endian.
#pragma once

#include "WexoFile/WexoException.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

namespace nsWexoFile {

// "moov" as the number 0x6D6F6F76.
constexpr std::uint32_t FourCC(char const (&code)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}
// The four characters of a type.
std::string FourCCText(std::uint32_t type);

namespace nsDatatypesStreams {
// Big-endian numbers straight from the stream buffer: 4 bytes for unsigned
// int, int and long, 2 for short, 8 for unsigned long long. A short read
// leaves the bytes not read as the target held them (callers set it to 0).
std::streambuf& operator>>(std::streambuf& in, unsigned int& value);
std::streambuf& operator>>(std::streambuf& in, int& value);
std::streambuf& operator>>(std::streambuf& in, long& value);
std::streambuf& operator>>(std::streambuf& in, short& value);
std::streambuf& operator>>(std::streambuf& in, unsigned long long& value);
} // namespace nsDatatypesStreams

// Big-endian fields of a byte run.
std::uint16_t BigEndian16(unsigned char const* bytes);
std::uint32_t BigEndian32(unsigned char const* bytes);
std::uint64_t BigEndian64(unsigned char const* bytes);

class BoxSpecialisation;

class WexoBox {
public:
    explicit WexoBox(bool readPayload);
    virtual ~WexoBox();
    WexoBox(WexoBox const&) = delete;
    WexoBox& operator=(WexoBox const&) = delete;

    virtual std::vector<unsigned char>& Payload();
    virtual std::vector<unsigned char> const& Payload() const;
    // One box at the stream's position, which must end by the end of the
    // file; a size of 0 runs to the end of the file. Leaves the stream after
    // the box.
    virtual void Parse(std::ifstream& stream);
    // Type, size and start to 0, payload emptied, the view deleted.
    virtual void Reset();
    // The view reads the content from just after the header.
    virtual void ParseContents(std::ifstream& stream);

    // One box inside a parent that ends at `end`: a box smaller than its
    // header, running past `end`, or of size 0 fails with -303.
    void Parse(std::ifstream& stream, std::uint64_t end);

    // The view, created by type on first use; null while no box was read.
    BoxSpecialisation* getBoxSpecialisation() const;
    // The view as class T; "box specialisation" (-302) when the box has none
    // or one of another class.
    template <class T>
    T& _specialisation_cast() const;

    std::uint32_t Type() const { return type_; }
    std::uint64_t Size() const { return size_; }
    std::uint64_t Start() const { return start_; }
    std::uint64_t HeaderLength() const { return headerLength_; }
    std::uint64_t ContentStart() const { return start_ + headerLength_; }
    std::uint64_t End() const { return start_ + size_; }

private:
    void parseWithin(std::ifstream& stream, std::uint64_t end, bool topLevel);

    std::uint32_t type_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t start_ = 0;
    std::uint64_t headerLength_ = 0;
    bool readPayload_;
    std::vector<unsigned char> payload_;
    mutable std::unique_ptr<BoxSpecialisation> specialisation_;
};

// The type of the box that starts at the stream's position, not consumed;
// 0 at the end of the file (and when less than a box header remains).
std::uint32_t PeekBoxType(std::ifstream& stream);
// The same within a parent that ends at `end`.
std::uint32_t PeekBoxType(std::ifstream& stream, std::uint64_t end);

// Deletes every box of the list and clears it.
void EmptyVecWexoBoxPtr(std::vector<WexoBox*>& boxes);

// The base of the typed views: its Parse moves the stream past the box.
class BoxSpecialisation {
public:
    explicit BoxSpecialisation(WexoBox const& owner) : box_(owner) {}
    virtual ~BoxSpecialisation();
    BoxSpecialisation(BoxSpecialisation const&) = delete;
    BoxSpecialisation& operator=(BoxSpecialisation const&) = delete;

    virtual void Parse(std::ifstream& stream);

    WexoBox const& Box() const { return box_; }

protected:
    // A child box at the stream's position, within this box.
    void ParseChild(WexoBox& child, std::ifstream& stream) const;
    // The next child, refused with `text` (-303) unless of `type`.
    void ParseChild(WexoBox& child, std::ifstream& stream, std::uint32_t type, char const* text) const;
    // The type of the next child, 0 at the end of this box.
    std::uint32_t PeekChild(std::ifstream& stream) const;
    // The box's content (after the header) read whole: it lies in the file,
    // so it is never more than the file holds.
    std::vector<unsigned char> ReadContent(std::ifstream& stream) const;

    WexoBox const& box_;
};

// A view over one fixed record at the start of the payload.
template <class T>
class DataBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    // The record, or null when the payload is shorter than it.
    T const* GetData() const
    {
        if (data_ == nullptr && box_.Payload().size() >= sizeof(T))
            data_ = reinterpret_cast<T const*>(box_.Payload().data());
        return data_;
    }

private:
    mutable T const* data_ = nullptr;
};

// Records, as they lie in the payload (big-endian).
struct MovieHeader {
    unsigned char bytes[100];
};
struct TrackHeader {
    unsigned char bytes[84];
};
struct MediaHeader {
    unsigned char bytes[24];
};
struct PublicHandlerInfo {
    unsigned char bytes[26];
};
struct VideoMediaInfoHeader {
    unsigned char bytes[12];
};
struct SoundMediaInfoHeader {
    unsigned char bytes[8];
};
// Version and flags, then the XML text to the end of the payload.
struct XMLData {
    unsigned char bytes[8];
};

struct EditListType {
    std::uint32_t trackDuration = 0;
    std::int32_t mediaTime = 0;
    std::uint32_t mediaRate = 0;
};
struct TimeToSampleNum {
    std::uint32_t sampleCount = 0;
    std::uint32_t sampleDuration = 0;
};
// One "ctts" entry as stored.
struct CompositionOffsetEntry {
    std::uint32_t sampleCount = 0;
    std::int32_t offset = 0;
};
struct SampleToChunk {
    // Counted from 1.
    std::uint32_t firstChunk = 0;
    std::uint32_t samplesPerChunk = 0;
    std::uint32_t sampleDescriptionId = 0;
};

// One sample description entry: the 16-byte common header and the
// format's own remainder.
struct SampleDescriptionWexo {
    // Including the common header.
    std::uint32_t size = 0;
    std::uint32_t dataFormat = 0;
    std::uint32_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint16_t dataReferenceIndex = 0;
    std::vector<unsigned char> remainder;
};

// The remainder of an "mp4v" description: the visual sample entry's fields,
// then the "esds" box whose descriptor chain is walked with its lengths of
// one to four bytes.
class WexoFileESDescriptor {
public:
    explicit WexoFileESDescriptor(std::vector<unsigned char> const& remainder) : bytes_(remainder) {}
    // 0 when the remainder is too short to hold them.
    std::uint16_t Width() const;
    std::uint16_t Height() const;
    // The decoder configuration's maxBitrate; "Elementary stream descriptor"
    // (-303) when the chain does not reach it within the "esds" box.
    std::uint32_t MaxBitRate() const;
    // 1 for 1440 x 1080, 2 for 1280 x 720, 3 for 1920 x 1080, 0 for others.
    int VideoResolution() const;

private:
    std::vector<unsigned char> const& bytes_;
};

class MovieHeaderBoxSpecialisation;
class TrackBoxSpecialisation;
class TrackHeaderBoxSpecialisation;
class EditBoxSpecialisation;
class EditListBoxSpecialisation;
class MediaBoxSpecialisation;
class MediaHeaderBoxSpecialisation;
class HandlerBoxSpecialisation;
class MediaInfoBoxSpecialisation;
class SampleTableBoxSpecialisation;
class MetadataBoxSpecialisation;
class XMLBoxSpecialisation;

// "moov": "mvhd", any number of "trak", then "meta" (or the end).
class MovieBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    ~MovieBoxSpecialisation() override;
    void Parse(std::ifstream& stream) override;

    MovieHeaderBoxSpecialisation& MovieHeader() const;
    // The tracks whose handler type is `handlerType` ("vide", "soun"), in
    // file order.
    std::vector<TrackBoxSpecialisation*> Tracks(unsigned long handlerType) const;
    MetadataBoxSpecialisation& Metadata() const;
    WexoBox const& MetaBox() const { return meta_; }

private:
    WexoBox mvhd_{true};
    std::vector<WexoBox*> tracks_;
    WexoBox meta_{false};
};

class MovieHeaderBoxSpecialisation : public DataBoxSpecialisation<MovieHeader> {
public:
    using DataBoxSpecialisation::DataBoxSpecialisation;
    // The movie's time scale and duration (version 0 or 1); 0 when the
    // record is missing.
    std::uint32_t TimeScale() const;
    std::uint64_t Duration() const;
};

// "trak": "tkhd", "tref" and "edts" in any number, then "mdia".
class TrackBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;

    // The handler's component subtype ("vide", "soun"); 0 when the handler
    // record is too short.
    std::uint32_t track_type() const;
    // The track header must be version 0 with flags 7 (-304); takes the
    // width and height from it.
    void Flatten();
    int Width() const { return width_; }
    int Height() const { return height_; }

    TrackHeaderBoxSpecialisation& TrackHeader() const;
    // Null when the track has no "edts".
    EditBoxSpecialisation* Edits() const;
    MediaBoxSpecialisation& Media() const;

private:
    WexoBox tkhd_{true};
    WexoBox edts_{false};
    WexoBox mdia_{false};
    int width_ = 0;
    int height_ = 0;
};

class TrackHeaderBoxSpecialisation : public DataBoxSpecialisation<TrackHeader> {
public:
    using DataBoxSpecialisation::DataBoxSpecialisation;
    // The 16.16 size rounded to whole pixels; 0 without the record.
    int Width() const;
    int Height() const;
};

class EditBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    ~EditBoxSpecialisation() override;
    void Parse(std::ifstream& stream) override;
    // Null when the box holds no "elst".
    EditListBoxSpecialisation* FirstEditlist() const;

private:
    std::vector<WexoBox*> lists_;
};

class EditListBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    std::vector<EditListType> const& Entries() const { return entries_; }

private:
    std::vector<EditListType> entries_;
};

// "mdia": "mdhd", "hdlr", "minf".
class MediaBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    MediaHeaderBoxSpecialisation& MediaHeader() const;
    HandlerBoxSpecialisation& Handler() const;
    MediaInfoBoxSpecialisation& MediaInfo() const;

private:
    WexoBox mdhd_{true};
    WexoBox hdlr_{true};
    WexoBox minf_{false};
};

class MediaHeaderBoxSpecialisation : public DataBoxSpecialisation<MediaHeader> {
public:
    using DataBoxSpecialisation::DataBoxSpecialisation;
    // 0 without the record.
    std::uint32_t TimeScale() const;
    std::uint32_t Duration() const;
};

class HandlerBoxSpecialisation : public DataBoxSpecialisation<PublicHandlerInfo> {
public:
    using DataBoxSpecialisation::DataBoxSpecialisation;
    // 0 without the record.
    std::uint32_t ComponentSubtype() const;
};

// "minf": "vmhd" or "smhd", "dinf", "stbl".
class MediaInfoBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    // The media header's view when it is of that kind, else null.
    DataBoxSpecialisation<nsWexoFile::VideoMediaInfoHeader>* VideoMediaInfoHeader() const;
    DataBoxSpecialisation<nsWexoFile::SoundMediaInfoHeader>* SoundMediaInfoHeader() const;
    SampleTableBoxSpecialisation& SampleTable() const;

private:
    WexoBox header_{true};
    WexoBox dinf_{true};
    WexoBox stbl_{false};
};

using VideoMediaInfoHeaderBoxSpecialisation = DataBoxSpecialisation<VideoMediaInfoHeader>;
using SoundMediaInfoHeaderBoxSpecialisation = DataBoxSpecialisation<SoundMediaInfoHeader>;

class SampleDescriptionsBoxSpecialisation;
class TimeToSampleBoxSpecialisation;
class CompositionOffsetBoxSpecialisation;
class SyncSampleBoxSpecialisation;
class IndepAndDisposSamplesBoxSpecialisation;
class SampleToChunkBoxSpecialisation;
class SampleSizeBoxSpecialisation;
class ChunkOffsetBoxSpecialisation;

// "stbl" in its fixed order: stsd, stts, then for video ctts, stss, sdtp,
// then stsc, stsz, stco. A video table's composition offsets must cover
// exactly its samples (-304).
class SampleTableBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;

    SampleDescriptionsBoxSpecialisation& SampleDescriptions() const;
    TimeToSampleBoxSpecialisation& TimeToSample() const;
    // These three exist only in a video table ("box specialisation", -302).
    CompositionOffsetBoxSpecialisation& CompositionOffsets() const;
    SyncSampleBoxSpecialisation& SyncSamples() const;
    IndepAndDisposSamplesBoxSpecialisation& DependencyFlags() const;
    SampleToChunkBoxSpecialisation& SampleToChunks() const;
    SampleSizeBoxSpecialisation& SampleSizes() const;
    ChunkOffsetBoxSpecialisation& ChunkOffsets() const;

private:
    WexoBox stsd_{true};
    WexoBox stts_{false};
    WexoBox ctts_{false};
    WexoBox stss_{false};
    WexoBox sdtp_{false};
    WexoBox stsc_{false};
    WexoBox stsz_{false};
    WexoBox stco_{true};
};

class SampleDescriptionsBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;

    std::vector<SampleDescriptionWexo> const& Entries() const { return entries_; }
    // The data format of the first entry (0 without one).
    std::uint32_t FirstType() const;
    // The first entry's remainder when its format is "mp4v" / "twos", else null.
    std::vector<unsigned char> const* GetVideoDescriptor() const;
    std::vector<unsigned char> const* GetSoundDescriptor() const;

    // Video accessors: "Video Sample" (-305) without an "mp4v" description.
    std::uint16_t Width() const;
    std::uint16_t Height() const;
    std::uint32_t MaxBitRate() const;
    int VideoResolution() const;
    // Sound accessors: "Audio Sample" (-305) without a "twos" description.
    std::uint16_t ChannelCount() const;
    // Bits.
    std::uint16_t SampleSize() const;
    // The raw 16.16 value: 48 kHz is 0xBB800000.
    std::uint32_t SampleRate() const;

private:
    std::vector<unsigned char> const& video() const;
    std::vector<unsigned char> const& sound() const;

    std::vector<SampleDescriptionWexo> entries_;
};

class TimeToSampleBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    std::vector<TimeToSampleNum> const& Entries() const { return entries_; }
    // Of the first entry; 0 without one.
    std::uint32_t SampleDuration() const;

private:
    std::vector<TimeToSampleNum> entries_;
};

class CompositionOffsetBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    // As stored, one per entry.
    std::vector<CompositionOffsetEntry> const& Entries() const { return entries_; }
    // One per sample in decode order, once the table knows its samples.
    std::vector<std::int32_t> const& Offsets() const { return offsets_; }
    // The entries must total `sampleCount` (-304); spreads them per sample.
    void Expand(std::uint64_t sampleCount);

private:
    std::vector<CompositionOffsetEntry> entries_;
    std::vector<std::int32_t> offsets_;
};

class SyncSampleBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    // Sample numbers counted from 1.
    std::vector<std::int64_t> const& Samples() const { return samples_; }

private:
    std::vector<std::int64_t> samples_;
};

// "sdtp": one dependency byte per sample, to the end of the box.
class IndepAndDisposSamplesBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    std::vector<unsigned char> const& Bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

class SampleToChunkBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    std::vector<SampleToChunk> const& Entries() const { return entries_; }

private:
    std::vector<SampleToChunk> entries_;
};

// "stsz": per-sample sizes follow only when the common size is 0. A
// negative size fails (-304).
class SampleSizeBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    std::uint32_t CommonSize() const { return commonSize_; }
    std::uint32_t SampleCount() const { return sampleCount_; }
    std::vector<std::int32_t> const& Sizes() const { return sizes_; }

private:
    std::uint32_t commonSize_ = 0;
    std::uint32_t sampleCount_ = 0;
    std::vector<std::int32_t> sizes_;
};

class ChunkOffsetBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    std::vector<std::uint64_t> const& Offsets() const { return offsets_; }

private:
    std::vector<std::uint64_t> offsets_;
};

// "meta": any number of "hdlr" (the last stays), then "xml ".
class MetadataBoxSpecialisation : public BoxSpecialisation {
public:
    using BoxSpecialisation::BoxSpecialisation;
    void Parse(std::ifstream& stream) override;
    HandlerBoxSpecialisation& Handler() const;
    XMLBoxSpecialisation& XML() const;
    WexoBox const& XMLBox() const { return xml_; }

private:
    WexoBox hdlr_{true};
    WexoBox xml_{true};
};

class XMLBoxSpecialisation : public DataBoxSpecialisation<XMLData> {
public:
    using DataBoxSpecialisation::DataBoxSpecialisation;
    // The payload after its version and flags; "No XML" when the payload is
    // shorter than 8 bytes.
    std::string GetXML() const;
    // The same bytes into `out`; false, leaving `out` alone, for a payload
    // shorter than 8 bytes.
    bool GetXML(std::vector<unsigned char>& out) const;
};

template <class T>
T& WexoBox::_specialisation_cast() const
{
    auto* view = dynamic_cast<T*>(getBoxSpecialisation());
    nsWexoException::AssertionCheck(view != nullptr, "box specialisation", -302);
    return *view;
}

} // namespace nsWexoFile

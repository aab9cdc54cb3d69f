/*
 * Builds a disc folder with a synthetic clip whose contents are known in advance. Planning turns a
 * spec and its source stream into a DiscClip holding sizes, offsets, UMIDs, timecodes and records,
 * and writes nothing; the writers then produce the files from that plan, so what a test expects
 * and what lies on disc come from the same numbers. Identifiers, samples and filler derive from
 * the spec's seed, which lets a clip be planned again later for an existing folder. The named
 * fixtures at the end use this: one function builds their folders, another only plans them.
 */
#include "ZentSDK/TestSupport/DiscClipFolder.h"

#include "FrontEnd/PaldMetadataCoder.h"
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "KLV/KLVWriter.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/MPEGVideoDescriptor.h"
#include "Model/MultipleDescriptor.h"
#include "Model/PictureDescriptors.h"
#include "Stream/MXFWriter.h"
#include "TestSupport/MPEG2Frames.h"
#include "Timecode/TimecodeCalculator.h"
#include "ZentSDK/Reader/ClipLabels.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/MemoryDevices.h"
#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/XML/DataTypes/AudioCodecType.h"
#include "ZentSDK/XML/DataTypes/FpsType.h"
#include "ZentSDK/XML/DataTypes/RtMetaKindType.h"
#include "ZentSDK/XML/DataTypes/VideoCodecType.h"
#include "ZentSDK/XML/DiscMetaManager.h"
#include "ZentSDK/XML/IndexFileManager.h"
#include "ZentSDK/XML/NonRealTimeMetaManager.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

using namespace ZENTCORE;
using namespace ZENTCORE::GDXML;

namespace {

// Files other than the picture pointer file are kept off multiples of this size; unaligned() plans
// the extra octets and the writers add them.
constexpr std::uint64_t Block = 65536;
constexpr std::uint64_t RecordSize = 6144;
// A 16-octet key and a four-octet length, the smallest space a KLV item can take. Gaps that are to
// hold a fill item must therefore be at least this large.
constexpr std::uint64_t ElementHeader = 20;
// Offset of the ANC data item in a record, behind the timecode at 12 and the 64-octet extended
// UMID at 24.
constexpr std::uint64_t S436MOffset = 96;
constexpr unsigned DVVideoBlocks = 135;
// What is left of an 80-octet DIF block after its three ID octets.
constexpr unsigned DVPayload = 77;
constexpr unsigned DVBlock = 80;

[[noreturn]] void refuse(std::string const& why)
{
    throw std::runtime_error("disc clip: " + why);
}

// --- deterministic numbers ----------------------------------------------

std::uint64_t mix(std::uint64_t x)
{
    // A SplitMix64 step. It relies on unsigned arithmetic wrapping at 64 bits, so the result is
    // the same on each platform; another constant would change the seeded content of the fixtures.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Octets of the clip's seed for one use, told apart by `role`.
void fillFromSeed(unsigned char* out, std::size_t count, std::uint64_t seed, std::uint64_t role)
{
    // Keeps the uses of one seed apart: seed 1 with role 2 starts from 1000005. Roles have to stay
    // below 1000003, or they would run into those of the next seed.
    std::uint64_t state = mix(seed * 1000003 + role);
    for (std::size_t i = 0; i < count; ++i) {
        // One state serves eight octets, lowest first, and is then mixed again. Sixteen octets
        // take two states, and a shorter request gives the beginning of a longer one.
        if (i % 8 == 0)
            state = mix(state);
        out[i] = static_cast<unsigned char>(state >> (8 * (i % 8)));
    }
}

MXFUID uidFromSeed(std::uint64_t seed, std::uint64_t role)
{
    MXFUID::Octets octets;
    fillFromSeed(octets.data(), octets.size(), seed, role);
    return MXFUID(octets);
}

// A basic UMID as a disc carries them: the SMPTE label, the material type,
// a UUID material number, instance 0.
UMID umidFromSeed(std::uint64_t seed, std::uint64_t role, unsigned char materialType)
{
    static constexpr unsigned char label[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};
    UMID umid(UMID::Basic);
    std::copy(std::begin(label), std::end(label), umid.data());
    umid[10] = materialType;
    umid[11] = 0x23;
    // The length octet of a basic UMID: 0x13 is 19 octets to follow, which makes 32 with the 13 up
    // to here.
    umid[12] = 0x13;
    // The material number fills octets 16 to 31 and is the part that differs between roles.
    fillFromSeed(umid.data() + 16, 16, seed, role);
    return umid;
}

// The octet at position `i` of a stretch nobody reads, so that a reader that
// reads the wrong octets sees something other than zeros.
unsigned char pattern(std::uint64_t where, std::uint64_t i)
{
    // Eight neighbouring octets come from one mixed word, and `where` selects the run of words, so
    // header and records show different data.
    return static_cast<unsigned char>(mix(where * 131 + i / 8) >> (8 * (i % 8)));
}

// Roles of the seed's uses.
enum Role : std::uint64_t {
    ClipUmid = 1,
    VideoUmid,
    SourcePackageUmid,
    ProductUID,
    PrefaceUID,
    GenerationUID,
    // Used by the index and the disc metadata alike, so the two documents made for one new disc
    // carry the same identifier.
    MidunId,
    // A base to which the set's number in the metadata model is added. The audio UMIDs start at
    // 200 plus the channel, so the model must have no more than 100 sets for the two ranges to
    // stay apart.
    SetUIDs = 100,
    AudioUmids = 200,
};

// --- reading sources ---------------------------------------------------------

// A source file mapped for reading.
class MappedFile {
public:
    explicit MappedFile(std::string const& path)
    {
        int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            refuse("cannot open " + path);
        // Empty files are turned away here because mmap does not accept a length of 0. The
        // descriptor is closed by hand on this path, as the destructor does not run for an object
        // whose constructor throws.
        struct stat status {};
        if (::fstat(fd, &status) != 0 || status.st_size <= 0) {
            ::close(fd);
            refuse("empty source " + path);
        }
        size_ = static_cast<std::size_t>(status.st_size);
        // A mapping outlives its descriptor, so the descriptor can be closed at once and the
        // object needs to keep only address and size.
        void* const mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED)
            refuse("cannot map " + path);
        data_ = static_cast<unsigned char const*>(mapped);
    }
    ~MappedFile() { ::munmap(const_cast<unsigned char*>(data_), size_); }
    // A copy would unmap the same pages a second time.
    MappedFile(MappedFile const&) = delete;
    MappedFile& operator=(MappedFile const&) = delete;

    unsigned char const* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    unsigned char const* data_ = nullptr;
    std::size_t size_ = 0;
};

// --- formats and rates -------------------------------------------------------

struct Format {
    VideoCodecType codec;
    FpsType fps;
    MXFRational editRate;
    bool dropFrame = false;
    // Timecode frames a second.
    unsigned base = 0;
    // 625/50 lines (the 50 family) for SD clips.
    bool family50 = false;
};

Format formatOf(DiscClipSpec const& spec)
{
    Format format;
    format.codec.fromString(spec.videoCodec);
    format.fps.fromString(spec.fps);
    auto const [numerator, denominator] = format.fps.getFrameRate();
    // The rate stays a fraction, for example 30000/1001, since the sample cadence and the header
    // metadata need it exactly.
    format.editRate = {static_cast<std::int32_t>(numerator), static_cast<std::int32_t>(denominator)};
    format.dropFrame = format.fps.isDropFrameRate();
    // Rounds up to whole timecode frames: 30000/1001 gives 30, 60000/1001 gives 60, and 25/1 stays
    // 25.
    format.base = (numerator + denominator - 1) / denominator;
    // Derived from the drop-frame flag alone, so it says something about the line standard only
    // for SD formats.
    format.family50 = !format.dropFrame;
    if (!format.codec.isMPEG2HD() && !format.codec.isMivo() && !format.codec.isDV())
        refuse("video codec " + util::narrow(spec.videoCodec));
    return format;
}

// Octets of a picture edit unit in an SD video file and of the D-10 picture
// data in it, by codec and line standard.
std::pair<std::uint64_t, std::uint64_t> sdSizes(Format const& format)
{
    // The first number is the whole edit unit with key, length and fill, the second the constant
    // picture data inside it, which is 0 for DV. In the last case, at 625 lines, 250000 octets and
    // a 20-octet header leave 1884 octets of fill in 251904.
    std::wstring const codec = format.codec.toString();
    bool const f50 = format.family50;
    if (format.codec.isDV())
        return {f50 ? 129024 : 108544, 0};
    if (codec == L"Mivo30")
        return {f50 ? 151552 : 126976, f50 ? 150000 : 125125};
    if (codec == L"Mivo40")
        return {f50 ? 200704 : 167936, f50 ? 200000 : 166833};
    return {f50 ? 251904 : 208896, f50 ? 250000 : 208541};
}

// Samples of each edit unit of the rate's cadence.
std::vector<std::uint32_t> cadence(MXFRational rate)
{
    // At 48 kHz an edit unit of this rate lasts 1601.6 samples, so whole numbers come out only
    // over five units: 1602 + 1601 + 1602 + 1601 + 1602 = 8008. At twice the rate the five add up
    // to 4004.
    if (rate.numerator == 30000 && rate.denominator == 1001)
        return {1602, 1601, 1602, 1601, 1602};
    if (rate.numerator == 60000 && rate.denominator == 1001)
        return {801, 801, 800, 801, 801};
    if (rate.numerator == 24000 && rate.denominator == 1001)
        return {2002};
    // Rates whose edit units hold a whole number of samples need a cadence of one entry: 48000 * 1
    // / 25 = 1920. Others that are not listed above are refused.
    std::int64_t const dividend = 48000LL * rate.denominator;
    if (dividend % rate.numerator != 0)
        refuse("edit rate without a sample cadence");
    return {static_cast<std::uint32_t>(dividend / rate.numerator)};
}

std::uint32_t sampleWidth(std::wstring const& codecText)
{
    AudioCodecType codec;
    codec.fromString(codecText);
    return codec.getBitsPerSample() / 8;
}

// --- timecode ----------------------------------------------------------------

unsigned char bcd(unsigned value)
{
    // Tens go into the high four bits and units into the low: 59 becomes 0x59. Values above 99 do
    // not fit.
    return static_cast<unsigned char>((value / 10) << 4 | value % 10);
}

// The SMPTE 12M octets of a tick count, with the drop-frame flag. Above 30
// frames a second the frame pair is counted, its second frame flagged in the
// hours octet's top bit.
std::array<unsigned char, 4> ltcOctets(TimecodeCalculator const& calculator, Format const& format, std::int64_t ticks)
{
    unsigned char hours = 0, minutes = 0, seconds = 0, frames = 0;
    // Taken modulo one day first, so a clip that runs over midnight goes on from the start of the
    // day.
    calculator.timecodeFrom(calculator.normalizeTicks(static_cast<int>(ticks % calculator.ticksPerDay())), hours,
                            minutes, seconds, frames, nullptr);
    bool const pairs = format.base > 30;
    // Frames come first and hours last. At a base of 50, frame 37 is stored as pair 18, and being
    // odd it also sets the top bit of the hours octet below.
    std::array<unsigned char, 4> octets{bcd(pairs ? frames / 2u : frames), bcd(seconds), bcd(minutes), bcd(hours)};
    if (format.dropFrame)
        octets[0] |= 0x40;
    if (pairs && frames % 2 != 0)
        octets[3] |= 0x80;
    return octets;
}

// --- the plan ------------------------------------------------------------------

std::string narrowPath(std::wstring const& path)
{
    return util::narrow(path);
}

std::wstring fileName(std::wstring const& path)
{
    // Without a slash rfind returns npos, which plus one is 0, so the whole text comes back.
    return path.substr(path.rfind(L'/') + 1);
}

void planPictures(DiscClip& clip, Format const& format)
{
    DiscClipSpec const& spec = clip.spec;
    MappedFile const source(spec.source);
    if (clip.dv) {
        // A DIF sequence is 150 blocks of 80 octets; 12 of them make 144000 octets and 10 make
        // 120000.
        std::uint32_t const frameSize = format.family50 ? 144000 : 120000;
        std::size_t const available = source.size() / frameSize;
        if (available == 0 || source.size() % frameSize != 0)
            refuse("DV source is no whole number of frames");
        unsigned const sequences = format.family50 ? 12 : 10;
        // The video area is followed by three VAUX payloads per sequence. For 12 sequences that is
        // 124928 + 3 * 77 * 12 = 127700 octets. pictureValue() lays the value out in the same way
        // and must agree with this size.
        std::uint32_t const value = static_cast<std::uint32_t>((format.family50 ? 124928 : 104448) + 3 * DVPayload * sequences);
        for (unsigned n = 0; n < spec.frames; ++n) {
            DiscPicture picture;
            // Starts again at the first source frame when the clip asks for more frames than the
            // source has.
            picture.sourceOffset = std::uint64_t{n % available} * frameSize;
            picture.sourceSize = frameSize;
            picture.valueSize = value;
            picture.displayIndex = n;
            clip.pictures.push_back(picture);
        }
        return;
    }

    // The extents are in coded order. D-10 repeats them up to spec.frames, while the HD branch
    // takes each one once and so gets its clip length from the source.
    std::vector<MPEG2FrameExtent> const frames = mpeg2FrameExtents(source.data(), source.size());
    if (frames.empty())
        refuse("no picture in " + spec.source);
    if (clip.d10) {
        for (unsigned n = 0; n < spec.frames; ++n) {
            MPEG2FrameExtent const& frame = frames[n % frames.size()];
            // Smaller pictures are allowed: their value keeps the constant size and zeros fill the
            // rest.
            if (frame.size > clip.d10PictureDataSize)
                refuse("D-10 picture larger than the picture size");
            DiscPicture picture;
            picture.sourceOffset = frame.offset;
            picture.sourceSize = static_cast<std::uint32_t>(frame.size);
            picture.valueSize = static_cast<std::uint32_t>(clip.d10PictureDataSize);
            MPEG2PictureHeader const header = mpeg2PictureHeader(source.data() + frame.offset, frame.size);
            picture.codingType = header.codingType;
            picture.temporalReference = header.temporalReference;
            picture.gopStart = header.gopHeader;
            picture.displayIndex = n;
            clip.pictures.push_back(picture);
        }
        return;
    }

    // MPEG HD: every picture, in coded order; display positions from the
    // temporal references, counted from the first picture of each GOP.
    std::uint32_t gopBase = 0;
    // Marks the display positions already taken. There are as many positions as pictures, so if
    // none is out of range and none is taken twice, each is filled, which writePictPtr() relies
    // on.
    std::vector<bool> shown(frames.size(), false);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        MPEG2PictureHeader const header = mpeg2PictureHeader(source.data() + frames[i].offset, frames[i].size);
        if (header.codingType < 1 || header.codingType > 3)
            refuse("picture of coding type " + std::to_string(header.codingType));
        // A picture pointer has 23 bits for the size, 40 to 62; a larger value would run into the
        // GOP flag in bit 63.
        if (frames[i].size >= (1u << 23))
            refuse("picture larger than a picture pointer can say");
        if (header.gopHeader)
            gopBase = static_cast<std::uint32_t>(i);
        DiscPicture picture;
        picture.sourceOffset = frames[i].offset;
        picture.sourceSize = static_cast<std::uint32_t>(frames[i].size);
        picture.valueSize = picture.sourceSize;
        picture.codingType = header.codingType;
        picture.temporalReference = header.temporalReference;
        picture.gopStart = header.gopHeader;
        // In a GOP whose first picture is number 12 in coded order, temporal reference 2 means
        // display position 14. This holds only while each GOP is complete, which the next test
        // enforces.
        picture.displayIndex = gopBase + header.temporalReference;
        if (picture.displayIndex >= frames.size() || shown[picture.displayIndex])
            refuse("source does not end with a whole GOP");
        shown[picture.displayIndex] = true;
        clip.pictures.push_back(picture);
    }
}

// The ANC elements and fill of one record's S436M data item.
std::vector<unsigned char> s436mItem(DiscClipSpec const& spec, std::uint64_t size, unsigned editUnit)
{
    std::vector<unsigned char> item;
    for (std::size_t k = 0; k < spec.ancPacketSizes.size(); ++k) {
        unsigned const total = spec.ancPacketSizes[k];
        // Each size covers the element's key and length too, hence at least 20, and the elements
        // together may not exceed the item.
        if (total < ElementHeader || item.size() + total > size)
            refuse("ANC packet sizes do not fit the data item");
        std::vector<unsigned char> element(total, 0);
        unsigned char* out = element.data();
        std::memcpy(out, ANCDataElementKey.data(), 16);
        // Written as four octets, the first of which is then replaced by 0x83, the BER mark for a
        // length in three octets.
        SetBigEndianValue(total - ElementHeader, 4, out + 16);
        out[16] = 0x83;
        unsigned const value = total - static_cast<unsigned>(ElementHeader);
        unsigned char* v = out + ElementHeader;
        // The VANC form needs 16 octets in front of its samples. An element of 136 octets has a
        // value of 116 and so a payload of 100; values below 16 are filled with pattern only.
        if (value >= 16) {
            // One line of one VANC packet of 8-bit samples.
            unsigned const payload = value - 16;
            SetBigEndianValue(1, 2, v);
            // Each further packet gets the next number, 9 for the first and 10 for the second, so
            // the packets of a record can be told apart.
            SetBigEndianValue(9 + k, 2, v + 2);
            v[4] = 0x01;
            v[5] = 0x04;
            SetBigEndianValue(payload, 2, v + 6);
            // The payload count appears twice, first as the sample count and then as the element
            // count of an array whose elements are one octet long.
            SetBigEndianValue(payload, 4, v + 8);
            SetBigEndianValue(1, 4, v + 12);
            // The first two payload octets are fixed; the rest vary with edit unit and packet, so
            // data taken from a neighbouring record is noticed.
            for (unsigned i = 0; i < payload; ++i)
                v[16 + i] = i == 0 ? 0x61 : i == 1 ? 0x01 : pattern(editUnit * 16 + k, i);
        } else {
            for (unsigned i = 0; i < value; ++i)
                v[i] = pattern(editUnit * 16 + k, i);
        }
        item.insert(item.end(), element.begin(), element.end());
    }
    // Packets of 136 and 64 octets use 200, and one fill item covers the remainder. A remainder
    // under 20 octets cannot hold a key and length and stays zero.
    std::uint64_t const rest = size - item.size();
    std::size_t const at = item.size();
    item.resize(size, 0);
    if (rest >= ElementHeader)
        MXF::addFiller(static_cast<long long>(at), item.data() + at, static_cast<long long>(size), 0);
    return item;
}

void planRecords(DiscClip& clip, Format const& format, TimecodeCalculator const& calculator, std::int64_t start)
{
    DiscClipSpec const& spec = clip.spec;
    clip.records.resize(clip.frames);
    for (unsigned n = 0; n < clip.frames; ++n) {
        DiscRecord& record = clip.records[n];
        // Record n belongs to the n-th picture of the video file, the ones before clipBegin
        // included, so the timecode here does not start at the clip's first visible frame.
        std::array<unsigned char, 4> const timecode = ltcOctets(calculator, format, start + n);
        std::copy(timecode.begin(), timecode.end(), record.ltc.begin());
        // The second half of the eight timecode octets holds the user bits, which are the same in
        // each record.
        std::copy(spec.binaryGroups.begin(), spec.binaryGroups.end(), record.ltc.begin() + 4);
        // The clip's UMID extended by a source pack of the edit unit.
        std::copy(clip.clipUmid.data(), clip.clipUmid.data() + 32, record.umid.begin());
        // The copied octets say 0x13, a basic UMID. With the source pack 51 octets follow, 0x33,
        // for 64 in all.
        record.umid[12] = 0x33;
        // The edit unit number in big-endian order is what makes the UMIDs of two records differ;
        // the 24 octets behind it are the same throughout the clip.
        SetBigEndianValue(n, 8, record.umid.data() + 32);
        fillFromSeed(record.umid.data() + 40, 12, spec.seed, 300);
        std::memcpy(record.umid.data() + 52, "VRNSKIFFTEST", 12);
        if (clip.s436mDataSize != 0)
            record.s436m = s436mItem(spec, clip.s436mDataSize, n);
    }
}

std::uint64_t unaligned(std::uint64_t size)
{
    // 131072 becomes 131092 and 131073 stays. OutputFile::finish() applies the same rule to the
    // real file, and the two have to change together or the planned sizes no longer match.
    return size % Block == 0 ? size + ElementHeader : size;
}

} // namespace

// --- DiscClip ---------------------------------------------------------------------

std::uint32_t DiscClip::bytesPerSample(unsigned channel) const
{
    return sampleWidth(spec.audioCodecs.at(channel));
}

std::uint64_t DiscClip::sampleOffset(unsigned editUnit) const
{
    // Whole cadence cycles are counted first and the remaining units added one by one. With the
    // 1602, 1601 cadence edit unit 7 starts at 8008 + 1602 + 1601 = 11211. The cadence runs from
    // the first edit unit of the file.
    std::uint64_t const perSequence = [&] {
        std::uint64_t sum = 0;
        for (std::uint32_t count : samplesPerEditUnit)
            sum += count;
        return sum;
    }();
    std::uint64_t offset = editUnit / samplesPerEditUnit.size() * perSequence;
    for (std::size_t i = 0; i < editUnit % samplesPerEditUnit.size(); ++i)
        offset += samplesPerEditUnit[i];
    return offset;
}

// A sample depends only on seed, channel and its number counted from the start of the file. Any
// stretch can therefore be computed by itself and matches what writeAudio() wrote in larger
// chunks. The factor 64 keeps up to 64 channels on separate inputs, and samples are stored lowest
// octet first.
std::vector<unsigned char> DiscClip::channelPCM(unsigned channel, std::uint64_t first, std::uint64_t count) const
{
    std::uint32_t const width = bytesPerSample(channel);
    std::vector<unsigned char> bytes(count * width);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Each channel its own signal; every octet of a sample varies.
        std::uint64_t const value = mix((first + i) * 64 + channel + spec.seed * 7919);
        for (std::uint32_t b = 0; b < width; ++b)
            bytes[i * width + b] = static_cast<unsigned char>(value >> (8 * b));
    }
    return bytes;
}

std::vector<unsigned char> DiscClip::pictureValue(std::size_t i) const
{
    DiscPicture const& picture = pictures.at(i);
    // Starts out as zeros, which serve as the padding behind a short D-10 picture and between the
    // DV video and VAUX areas.
    std::vector<unsigned char> value(picture.valueSize, 0);
    std::ifstream in(spec.source, std::ios::binary);
    std::vector<unsigned char> source(picture.sourceSize);
    in.seekg(static_cast<std::streamoff>(picture.sourceOffset));
    in.read(reinterpret_cast<char*>(source.data()), static_cast<std::streamsize>(source.size()));
    if (!in)
        refuse("cannot read the source of picture " + std::to_string(i));
    if (!dv) {
        std::copy(source.begin(), source.end(), value.begin());
        return value;
    }
    // The video payloads of every DIF sequence in DIF order, padded, then
    // the VAUX payloads of every sequence.
    unsigned const sequences = editRate.denominator == 1 ? 12 : 10;
    // The video payloads of 12 sequences take 135 * 77 * 12 = 124740 octets, so 188 zeros stand
    // between them and the VAUX area.
    std::size_t const vauxAt = editRate.denominator == 1 ? 124928 : 104448;
    std::size_t video = 0, vaux = vauxAt;
    for (unsigned s = 0; s < sequences; ++s) {
        for (unsigned b = 0; b < 150; ++b) {
            unsigned char const* block = source.data() + (s * 150 + b) * DVBlock;
            // The top three bits of a block's first octet are its section type. Type 4 goes to the
            // video area and type 2 to the VAUX area, while blocks of other types are left out of
            // the value.
            unsigned const type = block[0] >> 5;
            if (type == 4) {
                std::memcpy(value.data() + video, block + 3, DVPayload);
                video += DVPayload;
            } else if (type == 2) {
                std::memcpy(value.data() + vaux, block + 3, DVPayload);
                vaux += DVPayload;
            }
        }
        // Checked after each sequence, so a surplus in one cannot make up for a lack in the next.
        if (video != (s + 1) * DVVideoBlocks * DVPayload || vaux != vauxAt + (s + 1) * 3 * DVPayload)
            refuse("DIF sequence without 135 video and 3 VAUX blocks");
    }
    return value;
}

DiscClip DiscClip::copyTo(std::string const& target) const
{
    // Copies the files as they are now, with any patch or truncation made to them. The returned
    // plan is worked out afresh from the spec for the new paths and does not reflect such changes.
    std::filesystem::copy(disc, target, std::filesystem::copy_options::recursive);
    return planDiscClip(spec, target);
}

void DiscClip::truncate(std::string const& path, std::uint64_t size)
{
    // A size above the present one lengthens the file with zeros.
    std::filesystem::resize_file(path, size);
}

void DiscClip::patch(std::string const& path, std::uint64_t offset, std::vector<unsigned char> const& bytes)
{
    // Opened for reading as well, because opening for output alone would empty the file. In this
    // mode a file that does not exist is not created, and the check below refuses.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        refuse("cannot patch " + path);
}

void DiscClip::remove(std::string const& path)
{
    // Removing a file that is already gone is not an error.
    std::filesystem::remove(path);
}

// --- planning --------------------------------------------------------------------

DiscClip planDiscClip(DiscClipSpec const& spec, std::string const& disc)
{
    DiscClip clip;
    clip.spec = spec;
    clip.disc = disc;
    Format const format = formatOf(spec);
    clip.editRate = format.editRate;
    clip.hd = format.codec.isMPEG2HD();
    clip.d10 = format.codec.isMivo();
    clip.dv = format.codec.isDV();
    if (spec.audioCodecs.empty())
        refuse("no audio channel");
    // Checked before any path is formed, since the id becomes part of folder and file names.
    if (!PATH::isCanonical(spec.clipId) || !PATH::isClipId(spec.clipId))
        refuse("clip id " + util::narrow(spec.clipId));

    std::wstring const root = util::widen(disc);
    clip.clipFolder = narrowPath(PATH::DrelClipDirPath(root, spec.clipId));
    clip.indexPath = narrowPath(PATH::DrelIndexPath(root));
    clip.discMetaPath = narrowPath(PATH::DrelDiscMetaPath(root));
    clip.videoPath = narrowPath(PATH::DrelVideoPath(root, spec.clipId));
    clip.nrtMetaPath = narrowPath(PATH::DrelNRTMetaPath(root, spec.clipId));
    clip.rtMetaPath = narrowPath(PATH::DrelRTMetaPath(root, spec.clipId));
    if (clip.hd)
        clip.pictPtrPath = narrowPath(PATH::DrelPictPtrPath(root, spec.clipId));
    for (unsigned c = 0; c < spec.audioCodecs.size(); ++c)
        clip.audioPaths.push_back(narrowPath(PATH::DrelAudioPath(root, spec.clipId, c)));

    if (!clip.hd) {
        auto const [editUnit, pictureData] = sdSizes(format);
        clip.pictureEditUnitSize = editUnit;
        clip.d10PictureDataSize = pictureData;
        // Only HD clips can have pictures in front of the clip's first frame.
        if (spec.clipBegin != 0)
            refuse("clip begin of an SD clip");
    }
    RtMetaKindType rtmeta;
    rtmeta.fromString(spec.rtmetaType);
    clip.s436mDataSize = rtmeta.getS436MDataSize();

    planPictures(clip, format);
    // For HD this is the number of pictures in the source, whatever spec.frames says, so it is
    // known only after planPictures().
    clip.frames = static_cast<unsigned>(clip.pictures.size());
    // A clip begin equal to the number of pictures is accepted and gives a duration of 0.
    if (spec.clipBegin > clip.frames)
        refuse("clip begin beyond the pictures");
    clip.duration = clip.frames - spec.clipBegin;

    // Elements of the video file.
    std::uint64_t at = static_cast<std::uint64_t>(spec.videoHeader);
    for (DiscPicture& picture : clip.pictures) {
        picture.elementOffset = at;
        picture.elementSize = clip.hd ? static_cast<std::uint32_t>(
                                            MXF::getFilledSize(ElementHeader + picture.valueSize, 2048, 0))
                                      : static_cast<std::uint32_t>(clip.pictureEditUnitSize);
        // Room for two headers is needed: the picture element's own and that of the fill item
        // behind it. An edit unit that the picture would fill exactly is refused as well.
        if (!clip.hd && ElementHeader * 2 + picture.valueSize > picture.elementSize)
            refuse("picture does not fit its edit unit");
        at += picture.elementSize;
    }
    clip.videoSize = unaligned(at);

    clip.clipUmid = umidFromSeed(spec.seed, ClipUmid, UMID::MixedComponents);
    clip.videoUmid = umidFromSeed(spec.seed, VideoUmid, UMID::MixedComponents);
    for (unsigned c = 0; c < spec.audioCodecs.size(); ++c)
        clip.audioUmids.push_back(umidFromSeed(spec.seed, AudioUmids + c, UMID::MixedComponents));

    // Timecode: LTC of edit unit n is the start plus n.
    std::unique_ptr<TimecodeCalculator> const calculator =
        createTimecodeCalculator(static_cast<unsigned char>(format.base), format.dropFrame, false);
    DiscTimecode const& tc = spec.startTimecode;
    // The fields are compared before they are narrowed to one octet, as 256 hours would otherwise
    // turn into 0.
    if (tc.hours > 23 || tc.minutes > 59 || tc.seconds > 59 ||
        !calculator->isValidTimecode(static_cast<unsigned char>(tc.hours), static_cast<unsigned char>(tc.minutes),
                                     static_cast<unsigned char>(tc.seconds), static_cast<unsigned char>(tc.frames), 0))
        refuse("start timecode " + std::to_string(tc.hours) + ":" + std::to_string(tc.minutes) + ":" +
               std::to_string(tc.seconds) + ":" + std::to_string(tc.frames));
    std::int64_t const start = calculator->absoluteTicksFrom(
        static_cast<unsigned char>(tc.hours), static_cast<unsigned char>(tc.minutes),
        static_cast<unsigned char>(tc.seconds), static_cast<unsigned char>(tc.frames), 0);
    planRecords(clip, format, *calculator, start);

    DiscVideoIdentity& identity = clip.videoIdentity;
    identity.companyName = spec.companyName;
    identity.productName = spec.productName;
    identity.versionString = spec.versionString;
    identity.productUID = uidFromSeed(spec.seed, ProductUID);
    identity.prefaceInstanceUID = uidFromSeed(spec.seed, PrefaceUID);
    // The clip index names the same UMID for the video file, so index and header metadata refer to
    // one material.
    identity.materialPackageUID = clip.videoUmid;
    identity.sourcePackageUID = umidFromSeed(spec.seed, SourcePackageUmid, UMID::NotIdentified);
    // The material's first edit unit is the one after the GOP precharge.
    identity.startTimecode = (start + spec.clipBegin) % calculator->ticksPerDay();
    identity.dropFrame = format.dropFrame;
    // A fixed date keeps the written header the same from one run to the next.
    identity.modificationDate = MXFTimestamp{2008, 3, 14, 9, 26, 53, 0};

    // Has to come before sampleOffset() below, which divides by the length of this list.
    clip.samplesPerEditUnit = cadence(format.editRate);
    // The offset of the edit unit after the last one is the total number of samples.
    clip.samples = clip.sampleOffset(clip.frames);
    for (unsigned c = 0; c < spec.audioCodecs.size(); ++c)
        clip.audioSizes.push_back(
            unaligned(static_cast<std::uint64_t>(spec.audioHeader) + clip.samples * clip.bytesPerSample(c)));
    clip.rtMetaSize = unaligned(static_cast<std::uint64_t>(spec.rtmetaHeader) + clip.frames * RecordSize);
    // Eight octets of header and eight per picture, without the extra octets of the other files,
    // since writePictPtr() ends its file exactly there.
    if (clip.hd)
        clip.pictPtrSize = 8 + 8 * std::uint64_t{clip.frames};
    return clip;
}

// --- writing ---------------------------------------------------------------------

namespace {

class OutputFile {
public:
    explicit OutputFile(std::string const& path) : path_(path), out_(path, std::ios::binary | std::ios::trunc)
    {
        out_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        if (!out_)
            refuse("cannot write " + path);
    }

    void write(unsigned char const* bytes, std::uint64_t count)
    {
        // Errors are not looked at here. The stream keeps its failed state, and close() turns it
        // into an exception, so each writer has to end with finish() or close().
        out_.write(reinterpret_cast<char const*>(bytes), static_cast<std::streamsize>(count));
        written_ += count;
    }
    void write(std::vector<unsigned char> const& bytes) { write(bytes.data(), bytes.size()); }
    void zeros(std::uint64_t count)
    {
        static unsigned char const none[4096] = {};
        while (count > 0) {
            std::uint64_t const n = std::min<std::uint64_t>(count, sizeof none);
            write(none, n);
            count -= n;
        }
    }
    // One fill item that takes the file from where it is to `size`.
    void fillTo(std::uint64_t size)
    {
        // The target must not lie before the octets already written, because the difference is
        // unsigned. If the file is already there nothing is added; otherwise the gap has to hold
        // at least a 20-octet fill item.
        std::vector<unsigned char> fill(size - written_);
        if (!fill.empty())
            MXF::addFiller(static_cast<long long>(written_), fill.data(), 1, static_cast<long long>(size));
        write(fill);
    }
    // A file that would end on a block boundary gets 20 more octets.
    void finish(bool klv)
    {
        // KLV files end in an empty fill item of just a key and length, others in 20 zeros. Either
        // way the size is the one unaligned() gave to the plan.
        if (written_ % Block == 0) {
            std::vector<unsigned char> tail(ElementHeader, 0);
            if (klv)
                MXF::addFiller(0, tail.data(), static_cast<long long>(ElementHeader), static_cast<long long>(ElementHeader));
            write(tail);
        }
        close();
    }
    // Where the file ends.
    void close()
    {
        // Closing flushes what is still buffered, so only after it is it known whether all the
        // data reached the file.
        out_.close();
        if (!out_)
            refuse("cannot write " + path_);
    }
    std::uint64_t written() const { return written_; }

private:
    std::string path_;
    // Declared before the stream, so it is constructed first and still exists when the stream's
    // destructor flushes into it.
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
    std::ofstream out_;
    std::uint64_t written_ = 0;
};

std::vector<unsigned char> elementHeader(KLVKey const& key, std::uint64_t length)
{
    // A length of 250000, 0x03D090, is written as 83 03 D0 90. Only three octets carry it, so
    // values must stay below 16 MiB.
    std::vector<unsigned char> header(ElementHeader);
    std::memcpy(header.data(), key.data(), 16);
    SetBigEndianValue(static_cast<long long>(length), 4, header.data() + 16);
    header[16] = 0x83;
    return header;
}

// Gives every set of the model an instance UID of the seed, the Preface the
// clip's own; sets are met breadth first from the root.
void settleInstanceUIDs(std::shared_ptr<MetadataRoot> const& root, DiscClip const& clip)
{
    PaldMetadataFactory factory;
    std::vector<std::shared_ptr<MetadataRoot const>> queue{root};
    // The queue grows while it is walked, so it is indexed and not iterated. A set's UID follows
    // from its place in it, and the same model therefore gets the same UIDs each time.
    for (std::size_t k = 0; k < queue.size(); ++k) {
        auto const set = std::const_pointer_cast<MetadataRoot>(queue[k]);
        if (!factory.canHandleType(typeid(*set)))
            refuse("a set the toolkit cannot code");
        set->setInstanceUID(k == 0 ? clip.videoIdentity.prefaceInstanceUID : uidFromSeed(clip.spec.seed, SetUIDs + k));
        // The factory is asked only for the children here. The octets that reach the file are
        // coded later, when all UIDs are settled.
        for (auto const& child : factory.encodeObject(set).children)
            queue.push_back(child);
    }
}

// The model's getters return pointers to const. This lifts the const so that the dates and
// descriptors of a finished model can still be changed.
template <class T>
std::shared_ptr<T> mutableSet(std::shared_ptr<T const> const& set)
{
    return std::const_pointer_cast<T>(set);
}

void addPictureExtras(PictureDescriptor& picture, bool mpeg)
{
    // Most of these properties are set only where the model has none. Sampled and displayed size
    // default to the stored size, and offsets to 0.
    if (!picture.hasSignalStandard())
        picture.setSignalStandard(1);
    if (!picture.hasStoredF2Offset())
        picture.setStoredF2Offset(0);
    if (!picture.hasSampledWidth())
        picture.setSampledWidth(picture.storedWidth());
    if (!picture.hasSampledHeight())
        picture.setSampledHeight(picture.storedHeight());
    if (!picture.hasSampledXOffset())
        picture.setSampledXOffset(0);
    if (!picture.hasSampledYOffset())
        picture.setSampledYOffset(0);
    if (!picture.hasDisplayWidth())
        picture.setDisplayWidth(picture.storedWidth());
    if (!picture.hasDisplayHeight())
        picture.setDisplayHeight(picture.storedHeight());
    if (!picture.hasDisplayF2Offset())
        picture.setDisplayF2Offset(0);
    if (!picture.hasImageAlignmentOffset())
        picture.setImageAlignmentOffset(0);
    // Properties the synthesized file leaves out.
    picture.setActiveFormatDescriptor(0x4A);
    picture.setAlphaTransparency(0);
    if (auto* const cdci = dynamic_cast<CDCIPictureDescriptor*>(&picture)) {
        if (!cdci->hasColourRange())
            cdci->setColourRange(225);
        if (!cdci->hasBlackReferenceLevel())
            cdci->setBlackReferenceLevel(16);
        if (!cdci->hasWhiteReferenceLevel())
            cdci->setWhiteReferenceLevel(235);
    }
    // Only HD clips pass mpeg as true, so a D-10 descriptor is left as it is. Frame layout 0, full
    // frames, is marked as 1 for progressive, and the other layouts as 2 for interlaced.
    if (auto* const video = dynamic_cast<MPEGVideoDescriptor*>(&picture); video && mpeg) {
        if (!video->hasCodedContentType())
            video->setCodedContentType(picture.frameLayout() == 0 ? 1 : 2);
    }
}

// The video file's header metadata: the toolkit's model of the clip with the
// file's own identity, dates, UIDs and picture properties.
std::vector<unsigned char> videoHeaderMetadata(DiscClip const& clip, Format const& format)
{
    DiscClipSpec const& spec = clip.spec;
    auto record = std::make_shared<PaldDefaultMetadata>();
    record->productIdentification.companyName = spec.companyName;
    record->productIdentification.productName = spec.productName;
    record->productIdentification.versionString = spec.versionString;
    record->productIdentification.productVersion = ProductVersion{3, 10, 0, 0, 5};
    record->productIdentification.productUID = clip.videoIdentity.productUID;
    record->essenceFormat = clip.hd ? PaldEssenceFormat::MPEGHD : clip.dv ? PaldEssenceFormat::DV : PaldEssenceFormat::D10;
    record->materialPackageUID = clip.videoIdentity.materialPackageUID;
    record->sourcePackageUID = clip.videoIdentity.sourcePackageUID;
    record->editRate = format.editRate;
    record->bitRate = format.codec.getBitRate();
    record->progressive = format.fps.isProgressive();
    // Any text other than 4:3 counts as 16:9.
    record->aspectRatio = spec.aspectRatio == L"4:3" ? MXFRational{4, 3} : MXFRational{16, 9};
    if (clip.hd) {
        record->profileAndLevel = format.codec.getProfileAndLevel();
        std::uint16_t maxGop = 1, bCount = 0, run = 0;
        // Walks the pictures in coded order. The largest distance from a GOP start gives the GOP
        // length, and the longest run of coding type 3 the B-picture count: I P B B P B B gives 2.
        for (std::size_t i = 0, gopStart = 0; i < clip.pictures.size(); ++i) {
            if (clip.pictures[i].gopStart)
                gopStart = i;
            maxGop = std::max<std::uint16_t>(maxGop, static_cast<std::uint16_t>(i - gopStart + 1));
            run = clip.pictures[i].codingType == 3 ? run + 1 : 0;
            bCount = std::max(bCount, run);
        }
        record->maxGOP = maxGop;
        record->bPictureCount = bCount;
    } else if (clip.d10) {
        // The D-10 stream is described as made of one-picture GOPs, hence the length of 1 and the
        // fixed flags.
        record->singleSequence = record->constantBFrames = record->lowDelay = true;
        record->closedGOP = record->identicalGOP = true;
        record->maxGOP = 1;
    }
    // The models of the toolkit describe 4 or 8 D-10 channels, 4 DV and 2
    // or 4 MPEG HD channels; the video file names the nearest.
    std::uint32_t const channels = static_cast<std::uint32_t>(spec.audioCodecs.size());
    record->channelCount = clip.d10 ? (channels > 4 ? 8 : 4) : clip.dv ? 4 : (channels == 2 ? 2 : 4);
    // Taken from the first channel alone; channels of another width do not show in the video
    // file's header.
    record->quantizationBits = clip.bytesPerSample(0) == 3 ? 24 : 16;
    record->dropFrame = format.dropFrame;
    record->startTimecode = clip.videoIdentity.startTimecode;
    // The pictures before clipBegin are in the file but not in the clip: the origin skips them and
    // the duration leaves them out.
    record->origin = spec.clipBegin;
    record->duration = clip.duration;
    record->indexSID = 0;
    record->bodySID = 1;

    std::shared_ptr<Preface> const preface = createPaldMetadataModel(record);
    MXFTimestamp const date = clip.videoIdentity.modificationDate;
    preface->setLastModifiedDate(date);
    auto const identification = mutableSet(preface->getIdentification(0));
    identification->setModificationDate(date);
    identification->setThisGenerationUID(uidFromSeed(spec.seed, GenerationUID));
    auto const storage = preface->contentStorage();
    for (std::size_t i = 0; i < storage->countPackages(); ++i) {
        auto const package = mutableSet(storage->getPackage(i));
        package->setPackageCreationDate(date);
        package->setPackageModifiedDate(date);
        // Null for the material package, which has no descriptor to extend.
        auto const source = std::dynamic_pointer_cast<SourcePackage>(package);
        if (source && spec.pictureExtras) {
            // Relies on the model's source package having a MultipleDescriptor with the picture
            // descriptor as its first entry.
            auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor const>(source->descriptor());
            auto const picture = std::dynamic_pointer_cast<PictureDescriptor>(mutableSet(multiple->getSubDescriptor(0)));
            addPictureExtras(*picture, clip.hd);
        }
    }
    // Done when the model is complete and before it is coded, since sets refer to one another by
    // instance UID and the references must carry the final values.
    settleInstanceUIDs(preface, clip);

    std::vector<unsigned char> bytes;
    {
        // The inner scope ends the coder, writer and stream before the octets are returned.
        MemoryOutputStream out{MemorySink(bytes)};
        GenericKLVWriter writer(out);
        PaldMetadataFactory factory;
        PaldMetadataCoder coder(writer, factory);
        coder.startMetadata();
        coder.model({preface});
        coder.endMetadata();
    }
    return bytes;
}

void writeVideo(DiscClip const& clip, Format const& format)
{
    DiscClipSpec const& spec = clip.spec;
    std::vector<unsigned char> header;
    // The partition pack and a fill item share the first 512 octets, so the header metadata starts
    // at a fixed place whatever the pack's size.
    constexpr std::uint64_t PackRoom = 512;
    {
        MXFPartitionValue value;
        value.kagSize = 512;
        // Counts from the end of the pack's room to the first picture element, the fill item after
        // the metadata included.
        value.headerByteCount = static_cast<unsigned long long>(spec.videoHeader) - PackRoom;
        value.bodySID = 1;
        value.operationalPattern = OP1aMultiTrackLabel;
        int const codecNumber = static_cast<int>(format.codec.getValue());
        value.essenceContainers = clip.hd ? NS_ClipReader::hdEssenceContainers(0)
                                          : NS_ClipReader::sdEssenceContainers(codecNumber, format.editRate, 0);
        KLVKey const key = clip.hd ? NS_ClipReader::hdPartitionPackKey(0, 0) : NS_ClipReader::sdPartitionPackKey(0);
        MemoryOutputStream out{MemorySink(header)};
        GenericKLVWriter writer(out);
        writer.start(true);
        writePartitionPack(writer, key, value);
        writer.end();
    }
    // Leaves at least 20 octets behind the pack, as the fill item is written in any case. The
    // metadata further down is held to the same rule.
    if (header.size() + ElementHeader > PackRoom)
        refuse("partition pack larger than its room");
    std::size_t at = header.size();
    header.resize(PackRoom);
    MXF::addFiller(static_cast<long long>(at), header.data() + at, static_cast<long long>(PackRoom), 0);
    std::vector<unsigned char> const metadata = videoHeaderMetadata(clip, format);
    if (PackRoom + metadata.size() + ElementHeader > static_cast<std::uint64_t>(spec.videoHeader))
        refuse("video header of " + std::to_string(spec.videoHeader) + " octets cannot hold the header metadata");
    header.insert(header.end(), metadata.begin(), metadata.end());

    OutputFile file(clip.videoPath);
    file.write(header);
    // Brings the file to the offset at which the plan puts the first picture element.
    file.fillTo(static_cast<std::uint64_t>(spec.videoHeader));

    MappedFile const source(spec.source);
    KLVKey const key = clip.hd ? MPEGFrameWrappedPictureElementKey : clip.d10 ? D10PictureElementKey
                                                                              : DVFrameWrappedElementKey;
    for (std::size_t i = 0; i < clip.pictures.size(); ++i) {
        DiscPicture const& picture = clip.pictures[i];
        file.write(elementHeader(key, picture.valueSize));
        if (clip.dv) {
            // DV values are put together from the source blocks, so they cannot be copied straight
            // from the mapping as MPEG pictures are.
            file.write(clip.pictureValue(i));
        } else {
            file.write(source.data() + picture.sourceOffset, picture.sourceSize);
            file.zeros(picture.valueSize - picture.sourceSize);
        }
        // Ends the element where the plan says, with a fill item if there is a gap, so the next
        // element starts at its planned offset.
        file.fillTo(picture.elementOffset + picture.elementSize);
    }
    file.finish(true);
}

void writeAudio(DiscClip const& clip, unsigned channel)
{
    DiscClipSpec const& spec = clip.spec;
    std::uint32_t const width = clip.bytesPerSample(channel);
    std::uint64_t const length = clip.samples * width;
    // The header: a partition pack, one fill item, then the key and a
    // nine-octet length of one clip-wrapped element holding every sample.
    std::vector<unsigned char> pack;
    {
        MXFPartitionValue value;
        value.kagSize = 1;
        value.bodySID = 1;
        value.operationalPattern = OP1aMultiTrackLabel;
        value.essenceContainers = {AES3ClipWrappedContainerLabel};
        MemoryOutputStream out{MemorySink(pack)};
        GenericKLVWriter writer(out);
        writer.start(true);
        writePartitionPack(writer, NS_ClipReader::sdPartitionPackKey(0), value);
        writer.end();
    }
    // The key, one octet 0x88 announcing eight length octets, and those eight.
    std::uint64_t const elementKeyAndLength = 16 + 9;
    std::uint64_t const header = static_cast<std::uint64_t>(spec.audioHeader);
    // For a header that is too small this unsigned subtraction wraps; the first half of the test
    // below refuses that case. Otherwise the gap must be zero or large enough for a fill item.
    std::uint64_t const gap = header - elementKeyAndLength - pack.size();
    if (header < pack.size() + elementKeyAndLength || (gap != 0 && gap < ElementHeader))
        refuse("audio header of " + std::to_string(header) + " octets");
    OutputFile file(clip.audioPaths[channel]);
    file.write(pack);
    file.fillTo(header - elementKeyAndLength);
    KLVKey key = AES3ClipWrappedSoundElementMask.key;
    key[13] = 1;
    std::vector<unsigned char> element(key.data(), key.data() + 16);
    element.push_back(0x88);
    element.resize(element.size() + 8);
    // Offset 17 is behind the 16 key octets and the 0x88.
    SetBigEndianValue(static_cast<long long>(length), 8, element.data() + 17);
    file.write(element);
    // 262144 samples at a time, 786432 octets at 24 bits, so a long channel is never held in
    // memory whole. The last chunk is cut to the samples left.
    constexpr std::uint64_t Chunk = 1 << 18;
    for (std::uint64_t first = 0; first < clip.samples; first += Chunk)
        file.write(clip.channelPCM(channel, first, std::min(Chunk, clip.samples - first)));
    file.finish(true);
}

void writeRTMeta(DiscClip const& clip)
{
    DiscClipSpec const& spec = clip.spec;
    OutputFile file(clip.rtMetaPath);
    std::vector<unsigned char> header(static_cast<std::size_t>(spec.rtmetaHeader));
    for (std::size_t i = 0; i < header.size(); ++i)
        header[i] = pattern(0xB1, i);
    file.write(header);
    std::vector<unsigned char> record(RecordSize);
    for (unsigned n = 0; n < clip.frames; ++n) {
        DiscRecord const& values = clip.records[n];
        // The whole record is filled first and the known fields are laid over it, which also wipes
        // what the previous record left in the shared buffer.
        for (std::size_t i = 0; i < RecordSize; ++i)
            record[i] = pattern(0x10000 + n, i);
        std::copy(values.ltc.begin(), values.ltc.end(), record.begin() + 12);
        std::copy(values.umid.begin(), values.umid.end(), record.begin() + 24);
        // Copies nothing for a type without ANC data, and the pattern then stays there.
        std::copy(values.s436m.begin(), values.s436m.end(), record.begin() + S436MOffset);
        file.write(record);
    }
    // The file is not KLV-coded, so zeros and not a fill item take it off a block boundary.
    file.finish(false);
}

void writePictPtr(DiscClip const& clip)
{
    OutputFile file(clip.pictPtrPath);
    std::vector<unsigned char> header{'P', 'P', 'N', 0x01, 0, 0, 0, 0};
    // The count is big-endian, unlike the pointer words below, which are written lowest octet
    // first.
    SetBigEndianValue(clip.frames, 4, header.data() + 4);
    file.write(header);
    // The records go out in display order while the plan is in coded order. Each slot gets a
    // picture because planPictures() refuses positions that are missing or taken twice.
    std::vector<DiscPicture const*> display(clip.pictures.size());
    for (DiscPicture const& picture : clip.pictures)
        display[picture.displayIndex] = &picture;
    for (DiscPicture const* picture : display) {
        std::uint64_t const type = picture->codingType == 1 ? 0 : picture->codingType == 2 ? 2 : 3;
        std::uint64_t const word = (picture->elementOffset + ElementHeader) | type << 38 |
                                   std::uint64_t{picture->valueSize} << 40 |
                                   std::uint64_t{picture->gopStart && picture->codingType == 1} << 63;
        unsigned char octets[8];
        for (int i = 0; i < 8; ++i)
            octets[i] = static_cast<unsigned char>(word >> (8 * i));
        file.write(octets, 8);
    }
    // Whole records only, even on a block boundary: a tail would be a cut
    // record, which the reader refuses. The file is read whole, never in
    // blocks.
    file.close();
}

void writeDocument(std::string const& path, std::function<void(std::ostream&)> const& serialize)
{
    // Serialized into memory first, because the length decides whether anything is to be added.
    std::ostringstream text;
    serialize(text);
    std::string bytes = text.str();
    // Line breaks after the root element are allowed in XML, so the document stays well-formed
    // with 20 octets more.
    if (bytes.size() % Block == 0)
        bytes += std::string(20, '\n');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        refuse("cannot write " + path);
}

void writeNRTMeta(DiscClip const& clip, Format const& format)
{
    DiscClipSpec const& spec = clip.spec;
    NonRealTimeMetaManager manager;
    manager.createChildElements();
    auto const root = manager.getRoot();
    root->getTargetMaterial()->setUmidRef(clip.clipUmid);
    root->getDuration()->setValue(clip.duration);
    auto const table = root->getLtcChangeTable();
    table->setTcFps(static_cast<unsigned char>(format.base));
    table->setHalfStep(false);
    // The clip's timecode from its first frame after the GOP precharge on.
    auto const change = [&](unsigned frame, wchar_t const* status) {
        auto entry = std::make_shared<NS_NRTMETA::LtcChangeElement>();
        entry->setFrameCount(frame);
        // The frame counts from the clip's begin, but the records count from the file's first
        // picture, hence the shift.
        auto const& ltc = clip.records[spec.clipBegin + frame].ltc;
        entry->setValue(std::vector<unsigned char>(ltc.begin(), ltc.begin() + 4));
        entry->setStatus(std::wstring(status));
        table->push_backChange(entry);
    };
    // An empty clip gets no entry and a clip of one frame only the first; from two frames on the
    // last frame gets an entry of its own.
    if (clip.duration > 0)
        change(0, L"increment");
    if (clip.duration > 1)
        change(clip.duration - 1, L"end");
    _ZENT_TIMESTAMP const created{0, 2008, 3, 14, 9, 0, 0, 0};
    root->getCreationDate()->setValue(created);
    // A year of 0 means that the spec gives no update time: the attribute then repeats the
    // creation date and the LastUpdate element is left out.
    root->setLastUpdateAttribute(spec.lastUpdate.year != 0 ? spec.lastUpdate : created);
    if (spec.lastUpdate.year != 0) {
        auto lastUpdate = std::make_shared<NS_NRTMETA::LastUpdateElement>();
        lastUpdate->setValue(spec.lastUpdate);
        root->setLastUpdate(lastUpdate);
    }
    // Without packets the table is left out altogether and not written empty.
    if (!spec.klvPackets.empty()) {
        auto packets = std::make_shared<NS_NRTMETA::KlvPacketTableElement>();
        for (DiscKlvPacket const& packet : spec.klvPackets) {
            auto element = std::make_shared<NS_NRTMETA::KlvPacketElement>();
            if (!packet.key.empty())
                element->setKey(packet.key);
            element->setFrameCount(packet.frameCount);
            element->setLengthValue(packet.lengthValue);
            element->setStatus(packet.status);
            packets->push_backKlvPacket(element);
        }
        root->setKlvPacketTable(packets);
    }
    writeDocument(clip.nrtMetaPath, [&](std::ostream& out) { manager.serialize(out, nullptr); });
}

void writeIndex(DiscClip const& clip)
{
    DiscClipSpec const& spec = clip.spec;
    IndexFileManager manager;
    // An index that is already there is read and extended, so several clips can be made on one
    // disc one after the other. The disc's identifier then stays that of the first clip. The input
    // stream is closed again before the document is rewritten.
    if (std::filesystem::exists(clip.indexPath)) {
        std::ifstream in(clip.indexPath, std::ios::binary);
        manager.parse(in);
    } else {
        manager.createChildElements();
        std::vector<unsigned char> id(16);
        fillFromSeed(id.data(), id.size(), spec.seed, MidunId);
        manager.setMidunId(id);
        manager.setCLPRPath(L"/CLPR/");
        manager.setEDTRPath(L"/EDTR/");
    }
    std::wstring const& clipId = spec.clipId;
    std::wstring const root = util::widen(clip.disc);
    auto entry = std::make_shared<NS_INDEX::ClipElement>();
    entry->setId(clipId);
    entry->setUmid(clip.clipUmid);
    entry->setFile(clipId + L"C01.SMI");
    entry->setFps(spec.fps);
    entry->setDur(std::to_wstring(clip.duration));
    entry->setCh(std::to_wstring(spec.audioCodecs.size()));
    entry->setAspectRatio(spec.aspectRatio);

    auto video = std::make_shared<NS_INDEX::VideoElement>();
    video->setUmid(clip.videoUmid);
    // The index names files by their last path component, so the full path is formed only to be
    // cut.
    video->setFile(fileName(PATH::DrelVideoPath(root, clipId)));
    video->setType(spec.videoCodec);
    video->setHeader(std::to_wstring(spec.videoHeader));
    // SD clips carry no such attribute, as planning allows them no other begin than 0.
    if (clip.hd)
        video->setClipBegin(std::to_wstring(spec.clipBegin));
    entry->setVideo(video);
    for (unsigned c = 0; c < spec.audioCodecs.size(); ++c) {
        auto audio = std::make_shared<NS_INDEX::AudioElement>();
        audio->setUmid(clip.audioUmids[c]);
        audio->setFile(fileName(PATH::DrelAudioPath(root, clipId, c)));
        audio->setType(spec.audioCodecs[c]);
        audio->setHeader(std::to_wstring(spec.audioHeader));
        // Channels 0 to 7 go to tracks 1 to 8, and channel 8 would start at track 1 again.
        audio->setTrackDst(static_cast<int>(c % 8 + 1));
        entry->push_backAudio(audio);
    }
    auto meta = std::make_shared<NS_INDEX::MetaElement>();
    meta->setFile(fileName(PATH::DrelNRTMetaPath(root, clipId)));
    meta->setType(std::wstring(L"GD-Meta"));
    entry->push_backMeta(meta);
    if (clip.hd) {
        auto pointers = std::make_shared<NS_INDEX::MetaElement>();
        pointers->setFile(fileName(PATH::DrelPictPtrPath(root, clipId)));
        pointers->setType(std::wstring(L"GD-PP"));
        entry->push_backMeta(pointers);
    }
    auto rtmeta = std::make_shared<NS_INDEX::RtmetaElement>();
    rtmeta->setFile(fileName(PATH::DrelRTMetaPath(root, clipId)));
    rtmeta->setType(spec.rtmetaType);
    rtmeta->setHeader(std::to_wstring(spec.rtmetaHeader));
    entry->setRtmeta(rtmeta);
    manager.getRoot()->getClipTable()->push_backClip(entry);
    writeDocument(clip.indexPath, [&](std::ostream& out) { manager.serialize(out, nullptr); });
}

void writeDiscMeta(DiscClip const& clip)
{
    // Belongs to the disc and not to a clip, so the document of the first clip is kept when others
    // are added.
    if (std::filesystem::exists(clip.discMetaPath))
        return;
    DiscMetaManager manager;
    manager.createChildElements();
    std::vector<unsigned char> id(16);
    fillFromSeed(id.data(), id.size(), clip.spec.seed, MidunId);
    manager.setMidunIdRef(id);
    manager.setInitializedDate(_ZENT_TIMESTAMP{0, 2008, 3, 1, 8, 0, 0, 0});
    writeDocument(clip.discMetaPath, [&](std::ostream& out) { manager.serialize(out, nullptr); });
}

} // namespace

// Lets other code compute the octets of a given seed and role in the same way as the plan.
void discOctetsFromSeed(unsigned char* out, std::size_t count, std::uint64_t seed, std::uint64_t role)
{
    fillFromSeed(out, count, seed, role);
}

UMID discUmidFromSeed(std::uint64_t seed, std::uint64_t role, unsigned char materialType)
{
    return umidFromSeed(seed, role, materialType);
}

DiscClip makeDiscClip(DiscClipSpec const& spec, std::string const& disc)
{
    // Planning refuses a bad spec before a folder or file is created. A failure in one of the
    // writers below, however, leaves the files written so far.
    DiscClip clip = planDiscClip(spec, disc);
    Format const format = formatOf(spec);
    std::filesystem::create_directories(clip.clipFolder);
    writeVideo(clip, format);
    for (unsigned c = 0; c < spec.audioCodecs.size(); ++c)
        writeAudio(clip, c);
    writeRTMeta(clip);
    if (clip.hd)
        writePictPtr(clip);
    writeNRTMeta(clip, format);
    // Adds an entry to an index that already exists, so making the same clip twice in one folder
    // lists it twice.
    writeIndex(clip);
    writeDiscMeta(clip);
    return clip;
}

// --- the named family ----------------------------------------------------------------

std::vector<std::string> const& discClipFixtureNames()
{
    // makeDiscClipFixtures() builds these in turn, so each name needs a branch in
    // discClipFixtureSpec(), which refuses names it does not know.
    static std::vector<std::string> const names{"hd_25_4ch", "hd_25_8ch_anc", "hd_2997_2ch", "d10_50_625",
                                                "d10_30_525", "dv_625", "dv_525"};
    return names;
}

DiscClipSpec discClipFixtureSpec(std::string const& name, std::string const& sourceFolder)
{
    auto const repeated = [](std::size_t count, wchar_t const* codec) {
        return std::vector<std::wstring>(count, codec);
    };
    auto const key = [](unsigned char last) {
        std::vector<unsigned char> k{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                                     0x0E, 0x10, 0x01, 0x01, 0x02, 0x03, 0x04, last};
        return k;
    };
    // One length octet followed by the value: length 8 and first octet 0x40 give 08 40 41 up to
    // 47. A single octet is a valid BER length up to 127.
    auto const lengthValue = [](std::size_t length, unsigned char first) {
        std::vector<unsigned char> bytes{static_cast<unsigned char>(length)};
        for (std::size_t i = 0; i < length; ++i)
            bytes.push_back(static_cast<unsigned char>(first + i));
        return bytes;
    };
    DiscClipSpec spec;
    // The first chain picks the format and source by name, the second the clip's own settings. The
    // two 25p clips share a source and differ only in the second.
    if (name.starts_with("hd_25")) {
        spec.videoCodec = L"MPEG2HD50_1920_1080_422P@HL";
        spec.fps = L"25p";
        spec.source = sourceFolder + "/disc_hd422_1080_25.m2v";
    } else if (name == "hd_2997_2ch") {
        spec.videoCodec = L"MPEG2HD25_1440_1080_MP@HL";
        spec.fps = L"29.97p";
        spec.source = sourceFolder + "/disc_hd420_1440_2997.m2v";
    } else if (name == "d10_50_625") {
        spec.videoCodec = L"Mivo50";
        spec.fps = L"50i";
        spec.source = sourceFolder + "/disc_d10_50_625.m2v";
    } else if (name == "d10_30_525") {
        spec.videoCodec = L"Mivo30";
        spec.fps = L"59.94i";
        spec.source = sourceFolder + "/disc_d10_30_525.m2v";
    } else if (name == "dv_625") {
        spec.videoCodec = L"DV25DATA_420";
        spec.fps = L"50i";
        spec.source = sourceFolder + "/disc_dv_625.dv";
    } else if (name == "dv_525") {
        spec.videoCodec = L"DV25DATA_411";
        spec.fps = L"59.94i";
        spec.source = sourceFolder + "/disc_dv_525.dv";
    } else {
        refuse("no fixture clip named " + name);
    }

    if (name == "hd_25_4ch") {
        spec.clipId = L"C0001";
        spec.audioCodecs = repeated(4, L"LPCM24");
        spec.klvPackets = {{0, L"start", key(1), lengthValue(24, 0x10)},
                           {100, L"spot", key(2), lengthValue(8, 0x40)},
                           {150, L"none", {}, {}}};
        spec.seed = 1;
    } else if (name == "hd_25_8ch_anc") {
        spec.clipId = L"C0002";
        spec.audioCodecs = repeated(8, L"LPCM24");
        spec.rtmetaType = L"s436m_anc1024";
        // Both sizes include the 20-octet element header; the values are 116 and 44 octets, so
        // both take the VANC form.
        spec.ancPacketSizes = {136, 64};
        spec.audioHeader = 16384;
        spec.startTimecode = {1, 0, 0, 0};
        spec.klvPackets = {{0, L"start", key(1), lengthValue(24, 0x10)}};
        spec.seed = 2;
    } else if (name == "hd_2997_2ch") {
        spec.clipId = L"C0003";
        // Two pictures lie before the clip's first frame, so in this fixture offsets counted from
        // the file and from the clip differ.
        spec.clipBegin = 2;
        spec.audioCodecs = repeated(2, L"LPCM16");
        spec.audioHeader = 8192;
        spec.rtmetaHeader = 512;
        // The second minute starts at frame 2 of the clip: drop-frame numbering.
        spec.startTimecode = {0, 0, 59, 20};
        spec.klvPackets = {{0, L"start", key(3), lengthValue(40, 0x20)}};
        spec.seed = 3;
    } else if (name == "d10_50_625") {
        spec.clipId = L"C0004";
        spec.frames = 100;
        spec.aspectRatio = L"4:3";
        // The third channel has another codec than its neighbours, so audio has to be handled
        // channel by channel.
        spec.audioCodecs = {L"LPCM24", L"LPCM24", L"NonLPCM24", L"LPCM24"};
        spec.audioHeader = 16384;
        spec.rtmetaHeader = 512;
        spec.klvPackets = {{10, L"start", key(4), lengthValue(16, 0x30)}};
        spec.seed = 4;
    } else if (name == "d10_30_525") {
        spec.clipId = L"C0005";
        spec.frames = 100;
        spec.aspectRatio = L"4:3";
        spec.audioCodecs = repeated(8, L"LPCM16");
        spec.audioHeader = 16384;
        // Across midnight.
        spec.startTimecode = {23, 59, 59, 10};
        spec.seed = 5;
    } else if (name == "dv_625") {
        spec.clipId = L"C0006";
        spec.frames = 100;
        spec.aspectRatio = L"4:3";
        spec.audioCodecs = repeated(4, L"LPCM16");
        spec.audioHeader = 4096;
        spec.rtmetaHeader = 2048;
        spec.seed = 6;
    } else {
        // Only dv_525 can get here, as unknown names were refused in the first chain.
        spec.clipId = L"C0007";
        spec.frames = 100;
        spec.audioCodecs = repeated(4, L"LPCM16");
        spec.audioHeader = 4096;
        spec.rtmetaHeader = 512;
        // The tenth minute keeps its first frame numbers.
        spec.startTimecode = {0, 9, 59, 15};
        // Clears the date, so the year is 0 and writeNRTMeta() writes no LastUpdate element for
        // this clip.
        spec.lastUpdate = {};
        spec.seed = 7;
    }
    return spec;
}

void makeDiscClipFixtures(std::string const& folder)
{
    std::filesystem::create_directories(folder + "/disc");
    for (std::string const& name : discClipFixtureNames()) {
        std::string const target = folder + "/disc/" + name;
        // Built under another name and renamed when complete, so a build that fails leaves the
        // earlier folder in place and never a half-made one under the final name.
        std::string const aside = target + ".part";
        // Remains of an interrupted run have to go, because writeIndex() would add its entry to an
        // index left there.
        std::filesystem::remove_all(aside);
        makeDiscClip(discClipFixtureSpec(name, folder), aside);
        // A rename cannot replace a folder that has content, so the old one is removed first.
        std::filesystem::remove_all(target);
        std::filesystem::rename(aside, target);
    }
}

DiscClip const& discClipFixture(std::string const& name)
{
#ifdef DISC_FIXTURE_DIR
    static std::mutex mutex;
    // A std::map does not move its entries when others are added, so the references handed out
    // stay valid for the rest of the run. The lock covers lookup and insertion.
    static std::map<std::string, DiscClip> planned;
    std::lock_guard<std::mutex> const lock(mutex);
    auto found = planned.find(name);
    // Planned on first use and kept. Planning reads the source stream but not the folder on disc,
    // so the files there must have been made from the same spec. If planning throws, nothing is
    // stored and the next call tries again.
    if (found == planned.end())
        found = planned.emplace(name, planDiscClip(discClipFixtureSpec(name, DISC_FIXTURE_DIR),
                                                   std::string(DISC_FIXTURE_DIR) + "/disc/" + name))
                    .first;
    return found->second;
#else
    refuse("no fixture folder in this build: " + name);
#endif
}

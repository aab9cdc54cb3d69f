// Makes the fuzz targets' seeds at build time from small clips: each clip
// whole, cut after its header metadata, and with its essence elements cut to
// a few octets (all three also claiming MXF 1.2, so that the object
// interface goes past its support check), and the regions that the parsers
// of one region read alone. It also writes a disc-proxy clip with our own
// writer, since no other tool writes that system item, and a picture pointer
// file of an HD clip.
//
//   fuzz_seed_maker OUTPUT-FOLDER CLIP...
#include "API/PaldWriterImpl.h"
#include "FrontEnd/PaldMasterMetadata.h"
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "KLV/KLVWriter.h"
#include "Labels/CommonLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Stream/MXFWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// Essence elements of the cut copies keep this many octets.
constexpr std::size_t KeptEssence = 32;

struct Element {
    std::size_t at = 0;     // first key octet
    std::size_t value = 0;  // first value octet
    std::size_t end = 0;    // octet after the value
    unsigned char key(Bytes const& bytes, std::size_t i) const { return static_cast<unsigned char>(bytes[at + i]); }
};

// The top-level KLV elements, up to the first that does not fit.
std::vector<Element> elements(Bytes const& bytes)
{
    std::vector<Element> found;
    std::size_t at = 0;
    while (at + 17 <= bytes.size()) {
        auto const first = static_cast<unsigned char>(bytes[at + 16]);
        std::size_t value = at + 17;
        unsigned long long length = first;
        if (first >= 0x80) {
            unsigned const n = first - 0x80u;
            if (n == 0 || n > 8 || value + n > bytes.size())
                break;
            length = 0;
            for (unsigned i = 0; i < n; ++i)
                length = (length << 8) | static_cast<unsigned char>(bytes[value + i]);
            value += n;
        }
        if (length > bytes.size() - value)
            break;
        found.push_back({at, value, value + static_cast<std::size_t>(length)});
        at = found.back().end;
    }
    return found;
}

// Partition packs, the primer pack and the random index pack.
bool isStructureElement(Bytes const& bytes, Element const& e)
{
    return bytes.compare(e.at, 13, reinterpret_cast<char const*>(HeaderClosedCompletePartitionPackKey.data()), 13) ==
           0;
}

bool isPartitionPack(Bytes const& bytes, Element const& e)
{
    return isStructureElement(bytes, e) && e.key(bytes, 13) >= 0x02 && e.key(bytes, 13) <= 0x04 &&
           e.end - e.value >= 88;
}

// Generic-container system and essence elements.
bool isContainerElement(Bytes const& bytes, Element const& e)
{
    return e.key(bytes, 0) == 0x06 && e.key(bytes, 8) == 0x0D && e.key(bytes, 9) == 0x01 &&
           e.key(bytes, 10) == 0x03 && e.key(bytes, 11) == 0x01;
}

bool isEssence(Bytes const& bytes, Element const& e)
{
    return isContainerElement(bytes, e) && e.key(bytes, 4) == 0x01;
}

unsigned long long bigEndian(Bytes const& bytes, std::size_t at, unsigned octets)
{
    unsigned long long value = 0;
    for (unsigned i = 0; i < octets; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A partition's header-metadata and index regions, as its pack declares them.
struct Regions {
    std::size_t metadata, index, body;
};

Regions regionsOf(Bytes const& bytes, Element const& pack)
{
    unsigned long long const header = bigEndian(bytes, pack.value + 32, 8);
    unsigned long long const index = bigEndian(bytes, pack.value + 40, 8);
    std::size_t const metadata = pack.end;
    std::size_t const indexAt = static_cast<std::size_t>(std::min<unsigned long long>(metadata + header, bytes.size()));
    std::size_t const body = static_cast<std::size_t>(std::min<unsigned long long>(indexAt + index, bytes.size()));
    return {metadata, indexAt, body};
}

Bytes withShortEssence(Bytes const& bytes, std::vector<Element> const& all, std::size_t from, std::size_t to)
{
    Bytes out;
    for (Element const& e : all) {
        if (e.at < from || e.at >= to)
            continue;
        if (isEssence(bytes, e) && e.end - e.value > KeptEssence) {
            out.append(bytes, e.at, 16);
            out += "\x83";
            out += std::string{'\0', '\0', static_cast<char>(KeptEssence)};
            out.append(bytes, e.value, KeptEssence);
        } else {
            out.append(bytes, e.at, e.end - e.at);
        }
    }
    return out;
}

Bytes claimingVersion12(Bytes bytes)
{
    for (Element const& e : elements(bytes))
        if (isPartitionPack(bytes, e))
            bytes[e.value + 3] = 2;
    return bytes;
}

void write(fs::path const& folder, std::string const& target, std::string const& name, Bytes const& bytes)
{
    if (bytes.empty())
        return;
    fs::create_directories(folder / target);
    std::ofstream out(folder / target / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write seed " + (folder / target / name).string());
}

void seedsOf(fs::path const& folder, std::string const& name, Bytes const& clip)
{
    std::vector<Element> const all = elements(clip);
    Bytes metadata, index, body;
    std::size_t headerEnd = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!isPartitionPack(clip, all[i]))
            continue;
        Regions const r = regionsOf(clip, all[i]);
        if (headerEnd == 0)
            headerEnd = r.index;
        if (metadata.empty())
            metadata = clip.substr(r.metadata, r.index - r.metadata);
        index += clip.substr(r.index, r.body - r.index);
        // The body runs to the next partition pack or the random index pack.
        std::size_t next = clip.size();
        for (std::size_t j = i + 1; j < all.size(); ++j)
            if (all[j].at >= r.body && isStructureElement(clip, all[j])) {
                next = all[j].at;
                break;
            }
        body += withShortEssence(clip, all, r.body, next);
    }
    Bytes const shortened = withShortEssence(clip, all, 0, clip.size());
    Bytes const headerOnly = clip.substr(0, headerEnd);

    write(folder, "mxf_reader", name, clip);
    write(folder, "mxf_reader", name + ".short-essence", shortened);
    write(folder, "mxf_reader", name + ".header-only", headerOnly);
    write(folder, "mxf_object", name, claimingVersion12(clip));
    write(folder, "mxf_object", name + ".short-essence", claimingVersion12(shortened));
    write(folder, "mxf_object", name + ".header-only", claimingVersion12(headerOnly));
    write(folder, "header_metadata", name, metadata);
    write(folder, "video_header", name + ".header-only", headerOnly);
    write(folder, "index_table", name, index);
    write(folder, "system_items", name, body);
}

// Three content packages of a disc-proxy clip: the proxy system item with one
// to three frames and their timecodes, and a short picture element.
Bytes proxyClip()
{
    auto record = std::make_shared<PaldDefaultMetadata>();
    record->productIdentification.companyName = L"Skiffa";
    record->productIdentification.productName = L"Fuzz seeds";
    record->productIdentification.versionString = L"1";
    record->essenceFormat = PaldEssenceFormat::Proxy;
    record->editRate = {25, 1};
    record->bitRate = proxyBitRate();
    record->progressive = true;
    record->aspectRatio = {4, 3};
    // Proxy sound: four elements of two channels each.
    record->channelCount = 8;
    record->quantizationBits = 16;
    record->duration = 3;

    auto out = std::make_shared<std::ostringstream>();
    std::shared_ptr<PaldWriter> const writer = createPaldWriter(out);
    MXFStructureHandler& structure = writer->getStructureHandler();
    MXFGCStructureHandler& body = writer->getGCStructureHandler();
    MXFGCEssenceHandler& essence = writer->getGCEssenceHandler();
    MXFGDProxySystemHandler& proxy = writer->getGDProxySystemHandler();

    MXFPartitionValue value;
    value.kagSize = 512;
    value.operationalPattern = ProxyOperationalPattern;
    value.headerByteCount = 16384;
    structure.startStream();
    structure.startPartition(HeaderClosedCompletePartitionPackKey, value, 0);
    PaldMetadataHandler& metadata = writer->getMetadataHandler();
    metadata.startMetadata();
    metadata.model({createPaldMetadataModel(record)});
    metadata.endMetadata();
    structure.endPartition(HeaderClosedCompletePartitionPackKey);

    value.headerByteCount = 0;
    value.bodySID = 1;
    structure.startPartition(BodyClosedCompletePartitionPackKey, value, 0);
    body.start(0);
    std::vector<unsigned char> const picture(48, 0x5A);
    for (unsigned char package = 0; package < 3; ++package) {
        std::vector<MXFGDProxyTimecode> timecodes;
        for (unsigned char frame = 0; frame <= package; ++frame)
            timecodes.push_back({static_cast<unsigned char>(package * 3 + frame), 2, 3, 1, 0, 0, 0, 0});
        body.startContentPackage();
        body.startElement();
        proxy.proxyMetadata(package + 1u, timecodes);
        body.endElement();
        body.startElement();
        essence.pictureElement(MPEGFrameWrappedPictureElementKey, picture.data(), picture.size());
        body.endElement();
        body.endContentPackage();
    }
    body.end();
    structure.endPartition(BodyClosedCompletePartitionPackKey);

    value.bodySID = 0;
    structure.startPartition(FooterClosedCompletePartitionPackKey, value, 0);
    structure.endPartition(FooterClosedCompletePartitionPackKey);
    structure.endStream();
    return out->str();
}

// One little-endian picture pointer record: position, type (0 I, 1 and 3 B,
// 2 P), size, GOP start.
Bytes pictureRecord(unsigned long long position, unsigned long long type, unsigned long long size, bool gopStart)
{
    unsigned long long const word = position | type << 38 | size << 40 | (gopStart ? 1ULL << 63 : 0);
    Bytes record;
    for (int i = 0; i < 8; ++i)
        record.push_back(static_cast<char>(word >> (8 * i)));
    return record;
}

// A picture pointer file: its header, then one record per picture in display
// order, for two GOPs of I B B P B B P, each picture's element `apart` octets
// after the one before it ends.
Bytes picturePointers(unsigned long long apart = 0)
{
    Bytes file("PPN\x01\0\0\0\x0E", 8);
    unsigned long long position = 65536 + 20;
    for (int gop = 0; gop < 2; ++gop) {
        for (unsigned long long type : {0ULL, 3ULL, 3ULL, 2ULL, 3ULL, 3ULL, 2ULL}) {
            unsigned long long const size = 3000 + 100 * type;
            file += pictureRecord(position, type, size, type == 0);
            position += (size + 40 + 2047) / 2048 * 2048 + apart;
        }
    }
    return file;
}

// An I picture opening a GOP and `count` pictures of `type` after it, each
// 2048 octets: a GOP (P) or a run of B pictures (backward-only B, before
// their I in display order) longer than an index entry's signed octets
// reach.
Bytes longPictureRun(unsigned long long type, unsigned count)
{
    Bytes file("PPN\x01\0\0\0\0", 8);
    unsigned long long position = 65536 + 20;
    if (type != 1)
        file += pictureRecord(position, 0, 1000, true);
    for (unsigned n = 0; n < count; ++n)
        file += pictureRecord(position += 2048, type, 1000, type == 1 && n == 0);
    if (type == 1)
        file += pictureRecord(position += 2048, 0, 1000, false);
    return file;
}

// The header of a clip's sound file: a header partition pack naming
// `container`, a fill item, then the key and nine-octet length of one
// clip-wrapped AES3 element of `samples` 24-bit samples, which follow. The
// sound begins at the returned file's `header`.
Bytes soundFile(KLVKey const& container, unsigned samples, std::size_t& header)
{
    MXFPartitionValue value;
    value.kagSize = 1;
    value.bodySID = 1;
    value.operationalPattern = OP1aMultiTrackLabel;
    value.essenceContainers = {container};
    std::ostringstream out;
    GenericKLVWriter writer(out);
    writer.start(true);
    writePartitionPack(writer, HeaderClosedCompletePartitionPackKey, value);
    writer.end();
    Bytes file = out.str();
    Bytes const fill("\x06\x0E\x2B\x34\x01\x01\x01\x01\x03\x01\x02\x10\x01\x00\x00\x00\x83\x00\x00\x40", 20);
    file += fill + Bytes(64, '\0');
    Bytes key("\x06\x0E\x2B\x34\x01\x02\x01\x01\x0D\x01\x03\x01\x16\x01\x04\x01\x88", 17);
    unsigned long long const length = 3ULL * samples;
    for (int i = 7; i >= 0; --i)
        key.push_back(static_cast<char>(length >> (8 * i)));
    file += key;
    header = file.size();
    for (unsigned long long i = 0; i < length; ++i)
        file.push_back(static_cast<char>(i * 7));
    return file;
}

// An essence_files input: the file to check, where its essence begins and
// how many octets the clip takes.
Bytes essenceCheck(char kind, std::uint32_t header, std::uint32_t size, Bytes const& file)
{
    Bytes input(1, kind);
    for (std::uint32_t value : {header, size})
        for (int i = 0; i < 4; ++i)
            input.push_back(static_cast<char>(value >> (8 * i)));
    return input + file;
}

void writeEssenceFileSeeds(fs::path const& folder)
{
    std::size_t header = 0;
    Bytes const sound = soundFile(AES3ClipWrappedContainerLabel, 400, header);
    auto const at = static_cast<std::uint32_t>(header);
    write(folder, "essence_files", "sound", essenceCheck(0, at, 1200, sound));
    // Headers that would make the file's header samples, and a file that is
    // no sound file at all.
    write(folder, "essence_files", "sound-header-0", essenceCheck(0, 0, 1200, sound));
    write(folder, "essence_files", "sound-header-1", essenceCheck(0, 1, 1200, sound));
    write(folder, "essence_files", "sound-longer-than-its-element", essenceCheck(0, at, 1203, sound + Bytes(16, '\0')));
    std::size_t pictureHeader = 0;
    write(folder, "essence_files", "sound-a-video-file",
          essenceCheck(0, at, 1200, soundFile(MPEG2FrameWrappedContainerLabel, 400, pictureHeader)));
    write(folder, "essence_files", "sound-a-text", essenceCheck(0, 0, 1200, Bytes(2000, 'x')));
    // Real-time metadata: a header of 512 octets, two records with their
    // extended UMIDs at octet 24.
    Bytes rtmeta(512 + 2 * 6144, '\x5A');
    for (std::size_t record : {512u, 512u + 6144u})
        rtmeta.replace(record + 24, 4, "\x06\x0A\x2B\x34");
    write(folder, "essence_files", "rtmeta", essenceCheck(1, 512, 2 * 6144, rtmeta));
    write(folder, "essence_files", "rtmeta-header-0", essenceCheck(1, 0, 2 * 6144, rtmeta));
    write(folder, "essence_files", "rtmeta-cut", essenceCheck(1, 512, 3 * 6144, rtmeta));
    // SD video: a header of 1024 octets, then the key of a D-10 picture
    // element.
    Bytes video(1024, '\0');
    video += Bytes("\x06\x0E\x2B\x34\x01\x02\x01\x01\x0D\x01\x03\x01\x05\x01\x01\x00\x83\x00\x01\x00", 20);
    video += Bytes(256, '\x33');
    write(folder, "essence_files", "sd-video", essenceCheck(2, 1024, 276, video));
    write(folder, "essence_files", "sd-video-header-0", essenceCheck(2, 0, 276, video));
}

// An rtmeta record whose S436M data item holds one ANC element and a fill
// item, then a stored MPEG picture element of 100 value octets.
Bytes clipElements(char sizes, char picture)
{
    Bytes record(6144, '\0');
    for (int i = 12; i < 88; ++i)
        record[i] = static_cast<char>(i);
    Bytes const anc("\x06\x0E\x2B\x34\x01\x02\x01\x01\x0D\x01\x03\x01\x17\x01\x02\x01\x83\x00\x00\x74", 20);
    Bytes const fill("\x06\x0E\x2B\x34\x01\x01\x01\x01\x03\x01\x02\x10\x01\x00\x00\x00\x83\x00\x01\x64", 20);
    record.replace(96, 20, anc);
    record.replace(96 + 136, 20, fill);
    Bytes const key("\x06\x0E\x2B\x34\x01\x02\x01\x01\x0D\x01\x03\x01\x15\x01\x05\x00\x83\x00\x00\x64", 20);
    return Bytes{sizes, picture} + record + key + Bytes(100, '\x5A');
}

Bytes separateFilesSeed(bool sd)
{
    auto const le32 = [](std::uint32_t value) {
        return Bytes{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                     static_cast<char>(value >> 24)};
    };
    Bytes seed;
    seed += sd ? Bytes{2, static_cast<char>(2 | 8 | 16 | 7 << 5), 0, 4} : Bytes{1, 4, 0, 4};
    seed += le32(sd ? 150 : 0) + le32(65536) + le32(sd ? 16384 : 32768) + le32(1024);
    seed += le32(sd ? 65536 + 150 * 250368 + 100 : 65536 + 14 * 6144 + 100);
    seed += le32(sd ? 16384 + 150 * 3204 + 100 : 32768 + 14 * 5760 + 100);
    seed += le32(1024 + 150 * 6144 + 100);
    // Forward, backward, random and past the end.
    seed += Bytes{0, 0, 3, 0} + Bytes{3, 0, 4, 4} + Bytes{9, 0, 2, 1} + Bytes{13, 0, 5, 2};
    return seed;
}

Bytes readFile(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof())
        throw std::runtime_error("cannot read clip " + path.string());
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER CLIP...\n", argv[0]);
        return 2;
    }
    try {
        fs::path const folder(argv[1]);
        for (int i = 2; i < argc; ++i)
            seedsOf(folder, fs::path(argv[i]).filename().string(), readFile(argv[i]));
        seedsOf(folder, "proxy.mxf", proxyClip());
        write(folder, "picture_pointers", "two-gops.ppn", picturePointers());
        // Cut inside a record; offsets one picture past an index entry's
        // signed octets.
        write(folder, "picture_pointers", "partial-record.ppn", picturePointers() + Bytes("\x01\x02\x03", 3));
        write(folder, "picture_pointers", "gop-of-130.ppn", longPictureRun(2, 129));
        write(folder, "picture_pointers", "129-b-pictures.ppn", longPictureRun(1, 129));
        // 25/1, four channels; 29.97, eight channels with S436M data.
        write(folder, "clip_layout", "two-gops-25-4ch", Bytes("\x01\x03", 2) + picturePointers());
        write(folder, "clip_layout", "two-gops-2997-8ch-anc", Bytes("\x02\x0F", 2) + picturePointers());
        // 512 octets of S436M data, HD room 4096; 1024 octets, D-10 room.
        write(folder, "clip_elements", "anc-hd-picture", clipElements('\x01', '\x05'));
        write(folder, "clip_elements", "anc-d10-picture", clipElements('\x02', '\x81'));
        // The separate files of a 25/1 HD clip of two GOPs, four channels,
        // and of a 29.97 SD clip of 150 edit units, two channels of 16 bits:
        // settings, then runs, then (HD) the picture pointers.
        write(folder, "separate_files", "hd-25-4ch", separateFilesSeed(false) + picturePointers());
        write(folder, "separate_files", "sd-2997-2ch", separateFilesSeed(true));
        // The same HD clip with 4 MiB between its pictures in a video file of
        // 63 MiB: every run is read picture by picture.
        Bytes apart = separateFilesSeed(false);
        apart.replace(20, 4, "\x00\x00\xF0\x03");
        write(folder, "separate_files", "hd-25-4ch-pictures-apart", apart + picturePointers(4 << 20));
        writeEssenceFileSeeds(folder);
        // 25/1, four channels, segments of 5 edit units, 2 kept; reads from
        // the start, across the middle and to the end.
        write(folder, "body_cache", "two-gops-25-4ch",
              Bytes("\x01\x03\x04\x0D", 4) + Bytes("\x00\x00\x00\x00\x00\x00\x01\x00", 8) +
                  Bytes("\x00\x00\x00\x70\x00\x00\x20\x00", 8) + Bytes("\x00\x00\x00\xF0\xFF\xFF\x3F\x00", 8) +
                  picturePointers());
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}

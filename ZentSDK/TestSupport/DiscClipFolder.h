// Disc-like clip folders for the clip reader's tests and benchmarks: one call
// adds a clip, stored the way a disc stores it, to a disc folder (a new one or
// one that holds clips already), from a small essence source made by ffmpeg:
//
//   <disc>/MIDUN/INDEX.XML, DISCMETA.XML
//   <disc>/MIDUN/CLPR/<id>/<id>V01.MXF  header partition and header metadata,
//                                        then the pictures
//                          <id>A01.MXF  one file per channel: a header, then
//                          ...           the channel's PCM
//                          <id>R01.BIM  a header, then one 6144-octet record
//                                        per edit unit
//                          <id>M01.XML  the non-real-time metadata
//                          <id>I01.PPN  the picture pointers (MPEG HD)
//
// The XML documents are written by the library's own managers. What each file
// holds is recorded in the returned DiscClip from the source and the DiscClipSpec, so
// that tests compare what the reader makes with them, not with a reading of
// the files. Everything is deterministic: the same DiscClipSpec and source give the
// same bytes. No file that the reader reads in blocks ends on a 64 KiB
// boundary (the picture pointer file, read whole, holds whole records only).
#pragma once

#include "KLV/Identifiers.h"
#include "KLV/MXFTypes.h"
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A timecode as hours, minutes, seconds and frames (drop-frame numbering at
// the 29.97 and 59.94 rates).
struct DiscTimecode {
    unsigned hours = 0;
    unsigned minutes = 0;
    unsigned seconds = 0;
    unsigned frames = 0;
};

// One KLV packet of the non-real-time metadata's KlvPacketTable.
struct DiscKlvPacket {
    unsigned frameCount = 0;
    // "start", "spot", "none" or "over".
    std::wstring status = L"start";
    // 16 octets, or none (the key attribute is then left out).
    std::vector<unsigned char> key;
    // The packet's BER length and value as the document gives them.
    std::vector<unsigned char> lengthValue;
};

struct DiscClipSpec {
    std::wstring clipId = L"C0001";
    // The INDEX.XML texts: the video codec, the clip's fps, its aspect ratio,
    // one audio codec per channel and the rtmeta type.
    std::wstring videoCodec = L"MPEG2HD50_1920_1080_422P@HL";
    std::wstring fps = L"25p";
    std::wstring aspectRatio = L"16:9";
    std::vector<std::wstring> audioCodecs{L"LPCM24", L"LPCM24"};
    std::wstring rtmetaType = L"basic";

    // The essence: an MPEG-2 elementary stream (MPEG HD, D-10) or a raw DV
    // DIF stream. MPEG HD clips take every picture of the source; D-10 and DV
    // clips take `frames` pictures, from the source's start and over again
    // when it has fewer.
    std::string source;
    unsigned frames = 0;
    // The GOP precharge of an MPEG HD clip: edit units before the clip's
    // start (INDEX video clipBegin; the clip's dur is the rest).
    unsigned clipBegin = 0;

    // Header sizes of the separate files as INDEX.XML gives them.
    std::int64_t videoHeader = 65536;
    std::int64_t audioHeader = 32768;
    std::int64_t rtmetaHeader = 1024;

    // The LTC of edit unit 0; every later edit unit counts on from it.
    DiscTimecode startTimecode{10, 0, 0, 0};
    std::array<unsigned char, 4> binaryGroups{0x12, 0x34, 0x56, 0x78};

    // The total octets of each ANC element in the S436M data item of every
    // rtmeta record (rtmeta types "s436m_anc512" to "s436m_anc5632", whose
    // number is the item's size), 20 or more each; the rest of the item is
    // one fill item (or zero octets when fewer than 20 remain).
    std::vector<unsigned> ancPacketSizes{136};

    std::vector<DiscKlvPacket> klvPackets;
    // The LastUpdate of the non-real-time metadata; none when its year is 0.
    _ZENT_TIMESTAMP lastUpdate{0, 2009, 4, 1, 12, 34, 56, 0};

    // The video file's own identity.
    std::wstring companyName = L"Vorn Broadcast";
    std::wstring productName = L"TRX-Q9 Camcorder";
    std::wstring versionString = L"3.10";
    // Mixed into every UMID and UID the clip carries.
    std::uint64_t seed = 1;
    // Picture properties of the video file's descriptor that the generic
    // model leaves out and the format's fixed primer holds.
    bool pictureExtras = true;
};

// One picture of the video file, in stored (coded) order.
struct DiscPicture {
    // Where the picture lies in the source.
    std::uint64_t sourceOffset = 0;
    std::uint32_t sourceSize = 0;
    // Its element in the video file: key, four-octet length, value, fill.
    std::uint64_t elementOffset = 0;
    std::uint32_t elementSize = 0;
    // The element's value: the coded picture (MPEG HD), the picture and its
    // zero padding (D-10), the video and VAUX payloads of the DIF frame (DV).
    std::uint32_t valueSize = 0;
    // MPEG-2 coding type, 1 I, 2 P, 3 B (0 for DV), temporal reference, and
    // whether a GOP header comes with it.
    unsigned codingType = 0;
    unsigned temporalReference = 0;
    bool gopStart = false;
    // Its position in display order.
    std::uint32_t displayIndex = 0;
};

// The real-time metadata of one edit unit.
struct DiscRecord {
    // Four SMPTE 12M timecode octets (frames, seconds, minutes, hours in BCD
    // with their flags), then the four binary-group octets.
    std::array<unsigned char, 8> ltc{};
    std::array<unsigned char, 64> umid{};
    // The S436M data item (empty unless the rtmeta type carries one).
    std::vector<unsigned char> s436m;
};

// The identity of the video file's header metadata.
struct DiscVideoIdentity {
    std::wstring companyName;
    std::wstring productName;
    std::wstring versionString;
    MXFUID productUID{MXFUID::Octets{}};
    MXFUID prefaceInstanceUID{MXFUID::Octets{}};
    UMID materialPackageUID{UMID::Basic};
    UMID sourcePackageUID{UMID::Basic};
    // As a frame count, and its drop-frame flag.
    std::int64_t startTimecode = 0;
    bool dropFrame = false;
    MXFTimestamp modificationDate;
};

class DiscClip {
public:
    DiscClipSpec spec;
    std::string disc;
    std::string clipFolder;
    std::string indexPath, discMetaPath;
    std::string videoPath, pictPtrPath, nrtMetaPath, rtMetaPath;
    std::vector<std::string> audioPaths;

    MXFRational editRate;
    bool hd = false, d10 = false, dv = false;
    // Edit units in every separate file; the clip's dur (frames less the
    // clip begin).
    unsigned frames = 0;
    unsigned duration = 0;
    // Octets of a picture edit unit in an SD video file (0 for MPEG HD), and
    // of the D-10 picture data in it.
    std::uint64_t pictureEditUnitSize = 0;
    std::uint64_t d10PictureDataSize = 0;
    // The S436M data item of every record (0 when the rtmeta type has none).
    std::uint64_t s436mDataSize = 0;

    UMID clipUmid{UMID::Basic};
    UMID videoUmid{UMID::Basic};
    std::vector<UMID> audioUmids;
    DiscVideoIdentity videoIdentity;

    std::vector<DiscPicture> pictures;
    std::vector<DiscRecord> records;
    // Samples per edit unit by the rate's cadence, and in all.
    std::vector<std::uint32_t> samplesPerEditUnit;
    std::uint64_t samples = 0;

    // The size of each file, by its layout.
    std::uint64_t videoSize = 0, rtMetaSize = 0, pictPtrSize = 0;
    std::vector<std::uint64_t> audioSizes;

    std::uint32_t bytesPerSample(unsigned channel) const;
    // Channel `channel`'s PCM from sample `first` on, `count` samples, as its
    // audio file holds it (little-endian, 2 or 3 octets a sample).
    std::vector<unsigned char> channelPCM(unsigned channel, std::uint64_t first, std::uint64_t count) const;
    std::vector<unsigned char> channelPCM(unsigned channel) const { return channelPCM(channel, 0, samples); }
    // Picture i's element value as the video file stores it, built from the
    // source.
    std::vector<unsigned char> pictureValue(std::size_t i) const;
    // The first sample of edit unit n in every audio file.
    std::uint64_t sampleOffset(unsigned editUnit) const;

    // A copy of the whole disc folder at `disc` (which must not exist), for
    // tests that damage files; the copy's paths are those under `disc`.
    DiscClip copyTo(std::string const& disc) const;
    // Damage a file of the clip.
    static void truncate(std::string const& path, std::uint64_t size);
    static void patch(std::string const& path, std::uint64_t offset, std::vector<unsigned char> const& bytes);
    static void remove(std::string const& path);
};

// Deterministic octets and basic UMIDs from a seed, told apart by `role`
// (the clip's own roles are below 1000), for other test folders.
void discOctetsFromSeed(unsigned char* out, std::size_t count, std::uint64_t seed, std::uint64_t role);
UMID discUmidFromSeed(std::uint64_t seed, std::uint64_t role, unsigned char materialType);

// What makeDiscClip would write, without writing anything.
DiscClip planDiscClip(DiscClipSpec const& spec, std::string const& disc);
// Writes the clip's files and adds it to the disc's INDEX.XML (replacing an
// entry of the same id); writes DISCMETA.XML when the disc has none. Throws
// std::runtime_error when the source or the DiscClipSpec cannot make a clip.
DiscClip makeDiscClip(DiscClipSpec const& spec, std::string const& disc);

// The named clips every clip-reader test shares, one disc folder each:
// hd_25_4ch, hd_25_8ch_anc, hd_2997_2ch, d10_50_625, d10_30_525, dv_625,
// dv_525. Their specs take the sources from `sourceFolder`.
std::vector<std::string> const& discClipFixtureNames();
DiscClipSpec discClipFixtureSpec(std::string const& name, std::string const& sourceFolder);
// Makes every named clip under <folder>/disc/<name>, each in a folder of its
// own made aside and renamed into place; the sources are in `folder`.
void makeDiscClipFixtures(std::string const& folder);
// The named clip as the build made it under the fixture folder (planned once
// per process, never written here).
DiscClip const& discClipFixture(std::string const& name);

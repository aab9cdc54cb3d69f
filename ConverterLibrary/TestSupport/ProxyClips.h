// Disc-proxy clips for the tests: ffmpeg's MPEG-4 pictures and A-law sound
// packed as the disc packs them, held in memory as a file of edit units for
// the converter, and written as an MXF file by the toolkit's writing core
// for the index movie maker.
#pragma once

#include "FakeImporters.h"

#include "KLV/KLVKey.h"
#include "Stream/MXFIndexTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct ProxyRate {
    char const* name;
    int numerator;
    int denominator;
    // Picture slots of a packet, its size, packets of an edit unit.
    std::size_t pictureSlots;
    std::size_t packetSize;
    std::size_t packetsPerUnit;
    // Timecode frames a second.
    int timecodeRate;
};
void PrintTo(ProxyRate const& rate, std::ostream* out);

inline constexpr ProxyRate ProxyRates[] = {
    {"25", 25, 1, 10, 76800, 5, 25},
    {"30000_1001", 30000, 1001, 10, 64000, 6, 30},
    {"24000_1001", 24000, 1001, 12, 96000, 4, 24},
};

// The bytes of ffprobe's dump of a stream's extradata.
std::vector<std::uint8_t> extradataOf(std::string const& path);
// The sizes of a stream's packets as ffprobe reads them.
std::vector<long long> packetSizes(std::string const& path, std::string const& stream);

// One content package of a proxy clip: its picture element (whole packets),
// the frames its system item counts, its four A-law elements.
struct ProxyPackage {
    std::vector<std::uint8_t> picture;
    unsigned frames = 0;
    std::vector<std::vector<std::uint8_t>> sound;
    // The bytes of each sound element that its frames last; the rest runs
    // on past them.
    std::size_t soundKept = 0;
};

// A proxy clip made of ffmpeg's pictures and sound, as the disc stores it:
// every group of pictures in a packet of its own (every third group short of
// its last three pictures), the packets of an edit unit in its picture
// element, and four stereo A-law elements a little longer than the edit
// unit's pictures last.
struct ProxyClip {
    std::shared_ptr<FakeImporter> file = std::make_shared<FakeImporter>();
    // What each picture slot of the movie must hold: the raw stream's
    // packet size, or 0 for a made non-coded picture.
    std::vector<long long> pictureSlots;
    // ffmpeg's video object and video object layer headers.
    std::vector<std::uint8_t> decoderInfo;
    // Per element, the bytes each edit unit keeps.
    std::vector<std::vector<std::uint8_t>> sound{4};
    std::size_t units = 0;
    // The edit units as content packages of a file.
    std::vector<ProxyPackage> packages;
};
ProxyClip makeProxyClip(ProxyRate const& rate);

// A KLV item of a file: where it starts, its key, where its value starts
// and its length (BER lengths of up to 8 octets).
struct KLVAt {
    std::size_t offset;
    KLVKey key;
    std::size_t valueOffset;
    std::size_t length;
};
// Every KLV item of the bytes in order.
std::vector<KLVAt> klvItems(std::string const& bytes);

// How a proxy file is written besides its packages.
struct ProxyFileShape {
    MXFRational editRate{25, 1};
    // Timecode frames a second of the system items' timecodes, which count
    // the frames from 10:00:00:00.
    int timecodeRate = 25;
    // The picture descriptor's decoder configuration: the headers the
    // pictures were coded with; empty for the builder's own.
    std::vector<std::uint8_t> decoderInfo;
    // The picture descriptor's aspect ratio, which says whether a player
    // shows the pictures wide; {0, 0} for the one the builder knows the
    // edit rate's pictures by (wide at the film rate, else 4:3).
    MXFRational aspectRatio{0, 0};
};

// The bytes of a disc-proxy MXF file holding the packages: a header
// partition with the builder's proxy model and a constant-size index table
// segment (after the metadata, where a reader without a random index pack
// finds it), a body partition with one content package per package (system
// item, picture element, four A-law elements, their values after 8-octet
// lengths), a footer partition and a random index pack. Every package must
// have the sizes of the first.
std::string writeProxyClip(std::vector<ProxyPackage> const& packages, ProxyFileShape const& shape);

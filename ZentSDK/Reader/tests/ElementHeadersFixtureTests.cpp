// The element headers and labels of the synthesized clip file held against
// files that others read: ffmpeg's D-10 and DV files carry the same sound and
// DV element headers and the same system-item label; ffmpeg reads its D-10
// files unchanged when their fill items carry our fill key; and the sound
// elements and track numbers of clips that the toolkit's writing driver writes
// are the ones these functions give, and ffmpeg finds every channel's samples.
#include "KLV/KLVConstants.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/Packages.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/MPEG2Frames.h"
#include "TestSupport/SyntheticSource.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/Reader/ClipLabels.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace ZENTCORE::NS_ClipReader;

namespace {

using Bytes = std::vector<unsigned char>;

// One KLV item at the top level of a file.
struct Item {
    KLVKey key;
    std::size_t offset = 0;
    std::size_t headerSize = 0;
    std::uint64_t length = 0;

    unsigned char const* value(Bytes const& file) const { return file.data() + offset + headerSize; }
    Bytes header(Bytes const& file) const
    {
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + headerSize));
    }
};

// Every item of the file in order, read by its BER length; an item that
// runs past the end is a test failure and ends the walk.
std::vector<Item> topLevelItems(Bytes const& file)
{
    std::vector<Item> items;
    std::size_t offset = 0;
    while (offset < file.size()) {
        Item item;
        item.offset = offset;
        if (file.size() - offset < 17) {
            ADD_FAILURE() << "truncated key at " << offset;
            break;
        }
        item.key = KLVKey(file.data() + offset);
        unsigned char const form = file[offset + 16];
        std::size_t const octets = form < 0x80 ? 0 : form & 0x7F;
        if (octets > 8 || file.size() - offset - 17 < octets) {
            ADD_FAILURE() << "bad length at " << offset;
            break;
        }
        item.length = form < 0x80 ? form : 0;
        for (std::size_t i = 0; i < octets; ++i)
            item.length = item.length << 8 | file[offset + 17 + i];
        item.headerSize = 17 + octets;
        if (file.size() - offset - item.headerSize < item.length) {
            ADD_FAILURE() << "item at " << offset << " runs past the end";
            break;
        }
        items.push_back(item);
        offset += item.headerSize + item.length;
    }
    return items;
}

template <class Write>
Bytes headerOf(Write const& write)
{
    Bytes header(ElementHeaderSize);
    write(header.data());
    return header;
}

std::string quoted(std::string const& path)
{
    return "'" + path + "'";
}

struct D10Clip {
    char const* fixture;
    MXFRational editRate;
    int videoCodec;
    unsigned units;
    // Sound elements by their number of samples.
    std::map<std::uint32_t, unsigned> samples;
};

std::vector<D10Clip> const& d10Clips()
{
    static std::vector<D10Clip> const clips{
        {"d10_50_625.mxf", {25, 1}, 5, 25, {{1920, 25}}},
        {"d10_30_525.mxf", {30000, 1001}, 3, 30, {{1601, 12}, {1602, 18}}},
    };
    return clips;
}

} // namespace

// The sample count comes from the element's own AES3 header (octets 1 and 2
// of the value, least significant first), not from its length. The label of
// the system metadata pack stands in value octets 7 to 22.
TEST(FFmpegFiles, D10SoundElementsAndSystemItemsCarryOurHeadersAndLabel)
{
    for (D10Clip const& clip : d10Clips()) {
        SCOPED_TRACE(clip.fixture);
        Bytes const file = readFileBytes(fixturePath(clip.fixture));
        ASSERT_FALSE(file.empty());
        KLVKey const label = d10ContainerLabel(clip.editRate, clip.videoCodec);
        std::map<std::uint32_t, unsigned> samples;
        unsigned packs = 0;
        for (Item const& item : topLevelItems(file)) {
            if (item.key == D10SoundElementKey) {
                ASSERT_GE(item.length, 4u);
                std::uint32_t const count = item.value(file)[1] | static_cast<std::uint32_t>(item.value(file)[2]) << 8;
                ++samples[count];
                EXPECT_EQ(item.header(file),
                          headerOf([&](unsigned char* out) { writeD10SoundElementHeader(count, out); }))
                    << "at " << item.offset;
            } else if (item.key == CPSystemMetadataPackKey) {
                ASSERT_GE(item.length, 23u);
                ++packs;
                EXPECT_EQ(KLVKey(item.value(file) + 7), label) << "at " << item.offset;
            }
        }
        EXPECT_EQ(samples, clip.samples);
        EXPECT_EQ(packs, clip.units);
    }
}

TEST(FFmpegFiles, DVElementsCarryOurHeader)
{
    struct Case {
        char const* fixture;
        std::uint32_t frameSize;
        unsigned units;
    } const cases[] = {{"dv25_625.mxf", 144000, 25}, {"dv25_525.mxf", 120000, 30}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fixture);
        Bytes const file = readFileBytes(fixturePath(c.fixture));
        ASSERT_FALSE(file.empty());
        auto const header = dvElementHeader(c.frameSize);
        Bytes const expected(header.begin(), header.end());
        unsigned elements = 0;
        for (Item const& item : topLevelItems(file)) {
            // Generic-container picture (15) and compound (18) items.
            bool const essence = std::equal(item.key.data(), item.key.data() + 12, DVFrameWrappedElementKey.data());
            if (essence && (item.key[12] == 0x15 || item.key[12] == 0x18)) {
                ++elements;
                EXPECT_EQ(item.header(file), expected) << "at " << item.offset;
            }
        }
        EXPECT_EQ(elements, c.units);
    }
}

// ffmpeg writes fill items with version octet 02; keyed with ours (01) they
// are still fill to it: the same samples and pictures, the same packets.
TEST(FFmpegFiles, FillItemsKeyedWithOurFillKeyReadTheSame)
{
    TemporaryFolder folder;
    for (D10Clip const& clip : d10Clips()) {
        SCOPED_TRACE(clip.fixture);
        std::string const original = fixturePath(clip.fixture);
        Bytes file = readFileBytes(original);
        ASSERT_FALSE(file.empty());
        unsigned replaced = 0;
        for (Item const& item : topLevelItems(file)) {
            if (FillItemMask.matches(item.key) && !isFillItemKey(item.key)) {
                std::copy(FillItemKey.data(), FillItemKey.data() + KLVKey::size(), file.begin() + item.offset);
                ++replaced;
            }
        }
        // At least one behind every element of every edit unit.
        EXPECT_GE(replaced, 3 * clip.units);
        std::string const ours = folder.write(std::string("ours_") + clip.fixture, file);
        for (std::string const map : {"0:a", "0:v"}) {
            std::string const md5 = " -map " + map + " -f md5 -";
            CommandOutput const before = runCommand("ffmpeg -v error -i " + quoted(original) + md5);
            CommandOutput const after = runCommand("ffmpeg -v error -i " + quoted(ours) + md5);
            EXPECT_EQ(before.status, 0);
            EXPECT_EQ(after.status, 0);
            ASSERT_EQ(before.lines.size(), 1u) << map;
            EXPECT_EQ(after.lines, before.lines) << map;
        }
        std::string const count =
            "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of default=noprint_wrappers=1 ";
        CommandOutput const before = runCommand(count + quoted(original));
        EXPECT_EQ(before.lines, std::vector<std::string>(2, "nb_read_packets=" + std::to_string(clip.units)));
        EXPECT_EQ(runCommand(count + quoted(ours)).lines, before.lines);
    }
}

namespace {

constexpr std::uint64_t WrittenUnits = 25;
constexpr std::uint32_t SamplesPerUnit = 1920;

// Sample n of the clip on channel c: a ramp of its own per channel, in
// little-endian octets of the clip's depth.
Bytes ramp(unsigned channel, unsigned bits, std::uint64_t firstSample, std::uint64_t samples)
{
    Bytes pcm;
    for (std::uint64_t n = firstSample; n < firstSample + samples; ++n) {
        std::uint64_t const value = 0x1111u * channel + n * (2 * channel + 1);
        for (unsigned octet = 0; octet < bits / 8; ++octet)
            pcm.push_back(static_cast<unsigned char>(value >> (8 * octet)));
    }
    return pcm;
}

std::vector<Bytes> dvPictures()
{
    Bytes const file = readFileBytes(fixturePath("dv25_625.mxf"));
    std::vector<Bytes> pictures;
    for (Item const& item : topLevelItems(file))
        if (item.key == DVFrameWrappedElementKey)
            pictures.emplace_back(item.value(file), item.value(file) + item.length);
    return pictures;
}

std::vector<std::uint32_t> sourceSoundTrackNumbers(Preface const& preface)
{
    std::vector<std::uint32_t> numbers;
    auto const storage = preface.contentStorage();
    for (std::size_t p = 0; p < storage->countPackages(); ++p) {
        auto const package = std::dynamic_pointer_cast<SourcePackage const>(storage->getPackage(p));
        if (!package)
            continue;
        for (std::size_t t = 0; t < package->countTracks(); ++t) {
            auto const track = package->getTrack(t);
            if (track->segment()->dataDefinition() == DataDefinitionSound)
                numbers.push_back(track->trackNumber());
        }
    }
    return numbers;
}

} // namespace

// A DV clip with four channels of 16 bits and an MPEG HD clip with two of 24,
// each channel a ramp of its own, written by the toolkit's writing driver.
TEST(OurWriter, SoundElementsAndTracksAreKeyedPerChannelAndCarryEachChannelsSamples)
{
    using namespace PaldEssenceFormat;
    struct Case {
        char const* name;
        char const* file;
        Enum format;
        unsigned channels;
        unsigned bits;
        std::vector<Bytes> pictures;
        char const* pcm;
    } const cases[] = {
        {"DV", "dv.mxf", DV, 4, 16, dvPictures(), "s16le"},
        {"MPEG HD", "mpeghd.mxf", MPEGHD, 2, 24, splitMPEG2Frames(readFileBytes(fixturePath("mpeg2_422_1080.m2v"))),
         "s24le"},
    };
    TemporaryFolder folder;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.pictures.size(), WrittenUnits);
        auto record = driverRecord(c.format, WrittenUnits);
        record->channelCount = c.channels;
        record->quantizationBits = c.bits;
        auto source = std::make_shared<SyntheticSource>(record, WrittenUnits);
        source->picture = [&c](std::uint64_t unit) { return c.pictures[unit]; };
        source->channelSound = [&c](unsigned channel, std::uint64_t unit) {
            return ramp(channel, c.bits, unit * SamplesPerUnit, SamplesPerUnit);
        };
        std::string const written = driveToBytes(source);
        Bytes const file(written.begin(), written.end());

        // The sound elements of each edit unit, channel by channel.
        std::uint64_t const length = SamplesPerUnit * c.bits / 8;
        unsigned channel = 0;
        unsigned elements = 0;
        for (Item const& item : topLevelItems(file)) {
            if (item.key == SDTICPSystemMetadataPackKey)
                channel = 0;
            if (!AES3FrameWrappedSoundElementMask.matches(item.key))
                continue;
            ++elements;
            EXPECT_EQ(item.header(file), headerOf([&](unsigned char* out) {
                          writeAES3SoundElementHeader(channel, c.channels, length, out);
                      })) << "at " << item.offset;
            ++channel;
        }
        EXPECT_EQ(elements, WrittenUnits * c.channels);

        std::vector<std::uint32_t> numbers;
        for (unsigned i = 0; i < c.channels; ++i)
            numbers.push_back(elementTrackNumber(aes3SoundElementKey(i, c.channels)));
        MetadataRead const read = readMetadata(written);
        ASSERT_FALSE(read.models.empty());
        for (auto const& model : read.models)
            EXPECT_EQ(sourceSoundTrackNumbers(*model), numbers);

        std::string const path = folder.write(c.file, file);
        CommandOutput const packets =
            runCommand("ffprobe -v error -count_packets -select_streams a -show_entries "
                       "stream=codec_type,nb_read_packets -of csv=p=0 " + quoted(path));
        EXPECT_EQ(packets.lines, std::vector<std::string>(c.channels, "audio," + std::to_string(WrittenUnits)));
        for (unsigned i = 0; i < c.channels; ++i) {
            CommandOutput const pcm = runCommand("ffmpeg -v error -i " + quoted(path) + " -map 0:a:" +
                                                 std::to_string(i) + " -f " + c.pcm + " -");
            EXPECT_EQ(pcm.status, 0);
            Bytes const expected = ramp(i, c.bits, 0, WrittenUnits * SamplesPerUnit);
            EXPECT_TRUE(Bytes(pcm.text.begin(), pcm.text.end()) == expected)
                << "channel " << i << ": " << pcm.text.size() << " octets";
        }
    }
}

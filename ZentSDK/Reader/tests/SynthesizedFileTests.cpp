// The synthesized file of every disc clip, as the clip reader serves it and
// as tools that know nothing of the reader see it: ffprobe and ffmpeg
// (streams, packets, identity, essence hashes against what the clip folder
// holds), mediainfo (structure and alignment), and the toolkit's own
// validating and random readers.
#include "API/MXFRandomReader.h"
#include "ClipGathering.h"
#include "ClipReaderSupport.h"
#include "LayoutTestSupport.h"
#include "ReaderTestSupport.h"
#include "FrontEnd/PaldReader.h"
#include "KLV/DullKLVHandler.h"
#include "Stream/MXFIndexTable.h"
#include "TestSupport/AvutilTimecode.h"
#include "TestSupport/Command.h"
#include "TestSupport/KLVRecorder.h"
#include "TestSupport/Probes.h"
#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"
#include "ZentSDK/Reader/MetadataPreprocessor/ZentMetadataCoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace ZENTCORE::NS_ClipReader;

namespace {

using Bytes = std::vector<unsigned char>;

// Each clip's file as the clip reader serves it straight from the separate
// files (1 MiB reads on the direct path written out), once per test program.
std::string const& assembled(std::string const& name)
{
    static TemporaryFolder folder;
    static std::map<std::string, std::string> files;
    auto const found = files.find(name);
    if (found != files.end())
        return found->second;
    std::string const path = folder.path() + "/" + name + ".mxf";
    auto const reader = openClip(discClipFixture(name), 0, nullptr, ZENTCORE::ClipBodyReads::Direct);
    std::ofstream out(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    unsigned got = 0;
    do {
        reader->Read(buffer.data(), static_cast<unsigned>(buffer.size()), &got);
        out.write(buffer.data(), got);
    } while (got != 0);
    EXPECT_TRUE(out.good()) << path;
    return files[name] = path;
}

std::string quoted(std::string const& path)
{
    return "'" + path + "'";
}

// The PCM of channels interleaved sample by sample, silent channels up to
// `slots` included.
Bytes interleaved(DiscClip const& clip, unsigned channels, unsigned slots)
{
    unsigned const width = clip.bytesPerSample(0);
    std::vector<Bytes> pcm;
    for (unsigned c = 0; c < channels; ++c)
        pcm.push_back(clip.channelPCM(c));
    Bytes all;
    all.reserve(clip.samples * slots * width);
    for (std::uint64_t s = 0; s < clip.samples; ++s)
        for (unsigned c = 0; c < slots; ++c)
            for (unsigned k = 0; k < width; ++k)
                all.push_back(c < channels ? pcm[c][s * width + k] : 0);
    return all;
}

// The hashes of a framemd5 listing that `command` prints, in order.
std::vector<std::string> hashes(std::string const& command)
{
    std::vector<std::string> list;
    for (std::string const& line : runCommand(command).lines)
        if (!line.empty() && line[0] != '#')
            list.push_back(line.substr(line.rfind(',') + 1));
    return list;
}

class SynthesizedFileFixtures : public testing::TestWithParam<std::string> {
protected:
    DiscClip const& clip() const { return discClipFixture(GetParam()); }
    std::string const& file() const { return assembled(GetParam()); }
};

} // namespace

// One video stream with a packet per edit unit, the sound as the format
// carries it, the clip's timecode and UMID.
TEST_P(SynthesizedFileFixtures, StreamsPacketsAndIdentity)
{
    DiscClip const& c = clip();
    Gathered const g = gather(c, _ZENT_DATA_ITEM_MODE_ON);
    auto const values = ffprobeValues(file(), "-count_packets -show_streams -show_format");
    auto const value = [&](std::string const& key) {
        auto const found = values.find(key);
        return found == values.end() ? std::string("(none)") : found->second;
    };
    EXPECT_EQ(value("streams.stream.0.codec_type"), "video");
    EXPECT_EQ(value("streams.stream.0.codec_name"), c.dv ? "dvvideo" : "mpeg2video");
    EXPECT_EQ(value("streams.stream.0.nb_read_packets"), std::to_string(c.frames));
    unsigned const channels = g.facts->getNumberOfAudioChannels();
    std::string const pcm = c.bytesPerSample(0) == 3 ? "pcm_s24le" : "pcm_s16le";
    unsigned const soundStreams = c.d10 ? 1 : channels;
    for (unsigned s = 1; s <= soundStreams; ++s) {
        std::string const stream = "streams.stream." + std::to_string(s) + ".";
        EXPECT_EQ(value(stream + "codec_type"), "audio") << s;
        EXPECT_EQ(value(stream + "codec_name"), pcm) << s;
        EXPECT_EQ(value(stream + "channels"), c.d10 ? (channels > 4 ? "8" : "4") : "1") << s;
        EXPECT_EQ(value(stream + "nb_read_packets"), std::to_string(c.frames)) << s;
    }
    // Then the data track of the ANC element; the toolkit's DV model also
    // names the DV element on a data track of its own, which ffmpeg lists
    // without a descriptor.
    std::string const next = "streams.stream." + std::to_string(soundStreams + 1) + ".codec_type";
    EXPECT_EQ(value(next), g.facts->getS436MDataSize() != 0 || c.dv ? "data" : "(none)");

    std::string const timecode = value("format.tags.timecode");
    EXPECT_EQ(avutilTimecodeFrame(c.editRate.numerator, c.editRate.denominator, timecode),
              c.videoIdentity.startTimecode)
        << timecode;
    EXPECT_EQ(timecode.find(';') != std::string::npos, c.videoIdentity.dropFrame);
    EXPECT_EQ(value("format.tags.material_package_umid"), umidText(g.facts->getMpUmid()));
}

// Stored pictures copied unchanged (HD, D-10), each channel's samples (HD,
// DV) and, for D-10, the eight slots decoded into the channels' samples.
TEST_P(SynthesizedFileFixtures, PicturesAndSoundAreTheClipsEssence)
{
    DiscClip const& c = clip();
    if (!c.dv) {
        std::vector<PacketHash> const packets = framemd5Packets(file(), "", "0:v");
        ASSERT_EQ(packets.size(), c.frames);
        for (unsigned eu = 0; eu < c.frames; ++eu) {
            Bytes const value = c.pictureValue(eu);
            ASSERT_EQ(packets[eu].hash, md5Text(value.data(), value.size())) << "edit unit " << eu;
        }
    }
    unsigned const channels = static_cast<unsigned>(c.spec.audioCodecs.size());
    if (c.d10) {
        unsigned const slots = channels > 4 ? 8 : 4;
        std::string const format = c.bytesPerSample(0) == 3 ? "s24le" : "s16le";
        CommandOutput const decoded =
            runCommand("ffmpeg -v error -i " + quoted(file()) + " -map 0:a:0 -f " + format + " - | md5sum");
        Bytes const expected = interleaved(c, channels, slots);
        EXPECT_EQ(decoded.text.substr(0, 32), md5Text(expected.data(), expected.size()));
        return;
    }
    for (unsigned ch = 0; ch < channels; ++ch) {
        CommandOutput const copied = runCommand("ffmpeg -v error -i " + quoted(file()) + " -map 0:a:" +
                                                std::to_string(ch) + " -c copy -f md5 -");
        Bytes const pcm = c.channelPCM(ch);
        EXPECT_EQ(copied.text, "MD5=" + md5Text(pcm.data(), pcm.size()) + "\n") << "channel " << ch;
    }
}

// Every frame decodes as the source's frame decodes, and ffmpeg, seeking by
// the index to three times, decodes there the source's frame of that time.
TEST_P(SynthesizedFileFixtures, DecodedFramesAreTheSourcesFramesAlsoAfterASeek)
{
    DiscClip const& c = clip();
    std::vector<std::string> const ours =
        hashes("ffmpeg -v error -i " + quoted(file()) + " -map 0:v -pix_fmt yuv422p -f framemd5 -");
    std::vector<std::string> const source =
        hashes("ffmpeg -v error -i " + quoted(c.spec.source) + " -pix_fmt yuv422p -f framemd5 -");
    ASSERT_FALSE(source.empty());
    ASSERT_FALSE(ours.empty());
    // ffmpeg may start the file at its origin, after the precharge.
    std::size_t const skipped = c.frames - ours.size();
    EXPECT_TRUE(skipped == 0 || skipped == c.spec.clipBegin) << skipped;
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(ours[i], source[(i + skipped) % source.size()]) << "frame " << i;

    auto const shown = static_cast<unsigned>(ours.size());
    for (unsigned frame : {shown / 3, shown / 2 + 1, shown - 2}) {
        char time[32];
        std::snprintf(time, sizeof time, "%.6f",
                      (frame + 0.25) * c.editRate.denominator / static_cast<double>(c.editRate.numerator));
        std::vector<std::string> const seen = hashes("ffmpeg -v error -ss " + std::string(time) + " -i " +
                                                     quoted(file()) +
                                                     " -map 0:v -frames:v 1 -pix_fmt yuv422p -f framemd5 -");
        ASSERT_EQ(seen.size(), 1u) << time;
        EXPECT_EQ(seen[0], ours[frame]) << "frame " << frame << " at " << time;
    }
}

// The toolkit's validating reader reads the whole file, every handler set,
// and reports nothing, except for the data track of a clip with ancillary
// data, which the house profile does not know.
TEST_P(SynthesizedFileFixtures, ValidatingReaderFindsNothing)
{
    struct NullMetadata : PaldMetadataHandler {
        int models = 0;
        void startMetadata() override {}
        void endMetadata() override {}
        void model(std::vector<std::shared_ptr<MetadataRoot>> const&) override { ++models; }
        void xmlMetadata(unsigned char const*, unsigned long) override {}
    };
    struct NullIndex : MXFIndexHandler {
        int segments = 0;
        void startIndex() override {}
        void endIndex() override {}
        void handle(MXFIndexTableSegment const&) override { ++segments; }
    };
    struct NullSystem : MXFSDTICPSystemHandler {
        int packs = 0;
        void systemMetadata(MXFSDTICPSystemMetadata const&) override { ++packs; }
        void packageMetadata(MXFSystemLocalItems const&) override {}
        void pictureMetadata(MXFSystemLocalItems const&) override {}
        void soundMetadata(MXFSystemLocalItems const&) override {}
        void dataMetadata(MXFSystemLocalItems const&) override {}
        void controlData(unsigned int, std::vector<unsigned char> const&) override {}
    };
    struct NullEssence : MXFGCEssenceHandler {
        int pictures = 0;
        bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
        void pictureElement(KLVKey const&, unsigned char const*, unsigned long long) override { ++pictures; }
        void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override { ++pictures; }
        void lengthForm(unsigned char) override {}
    };
    auto stream = std::make_shared<std::ifstream>(file(), std::ios::binary);
    auto errors = std::make_shared<RecordingErrorHandler>();
    auto metadata = std::make_shared<NullMetadata>();
    auto index = std::make_shared<NullIndex>();
    auto system = std::make_shared<NullSystem>();
    auto essence = std::make_shared<NullEssence>();
    PaldReaderImpl reader(stream);
    reader.setMetadataFactory(std::make_shared<ZentMetadataFactory>());
    reader.setStructureHandler(std::make_shared<DullMXFStructureHandler>());
    reader.setMetadataHandler(metadata);
    reader.setIndexHandler(index);
    reader.setSDTICPSystemHandler(system);
    reader.setGCEssenceHandler(essence);
    reader.setErrorHandler(errors);
    reader.read();
    // Validation held nothing back.
    EXPECT_EQ(metadata->models, 1);
    EXPECT_GE(index->segments, 1);
    EXPECT_EQ(system->packs, static_cast<int>(clip().frames));
    EXPECT_EQ(essence->pictures, static_cast<int>(clip().frames));
    std::vector<std::string> findings;
    for (std::string const& event : errors->events)
        if (event != "start" && event != "end" && event != "setLocator")
            findings.push_back(event);
    std::vector<std::string> expected;
    if (GetParam() == "hd_25_8ch_anc")
        expected = {"warning(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unexpected GenericPackage.tracks count)",
                     "warning(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unexpected GenericPackage.tracks count)",
                     "warning(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unexpected MultipleDescriptor.subDescriptors count)"};
    EXPECT_EQ(findings, expected);
}

// mediainfo: a closed and complete OP-1a file of the clip's frames and
// duration; every partition pack, the header metadata, every index segment,
// system item and essence element it lists on the 512-byte grid (the ANC
// elements after an edit unit's first follow each other as the rtmeta record
// holds them), no fill item too short to be one, and a random index pack
// whose entries are where the layout put the partition packs.
TEST_P(SynthesizedFileFixtures, MediainfoSeesAClosedCompleteAlignedFile)
{
    DiscClip const& c = clip();
    Gathered const g = gather(c, _ZENT_DATA_ITEM_MODE_ON);
    auto const layout = createFileStructureDatabase(g.facts);
    CommandOutput const general = runCommand(
        "mediainfo --Inform='General;%Format%|%Format_Profile%|%FrameCount%|%Format_Settings%|%Duration%' " +
        quoted(file()));
    // The duration is from the origin, after the precharge.
    long long const duration = (2000LL * (c.frames - c.spec.clipBegin) * c.editRate.denominator + c.editRate.numerator) /
                               (2LL * c.editRate.numerator);
    EXPECT_EQ(general.text, "MXF|OP-1a|" + std::to_string(c.frames) + "|Closed / Complete|" +
                                std::to_string(duration) + "\n");

    std::set<long long> partitions{0, layout->getFooterExtent().start};
    for (unsigned k = 0; k < layout->getNumberOfBodyPartitions(); ++k)
        partitions.insert(layout->getBodyPartitionExtent(k).start);
    std::size_t packs = 0, elements = 0, fills = 0;
    std::vector<long long> randomIndex;
    bool inRandomIndex = false, afterAnc = false;
    for (MediainfoLine const& line : mediainfoDetails(file())) {
        if (inRandomIndex && line.text.starts_with("ByteOffset:"))
            randomIndex.push_back(std::stoll(line.text.substr(line.text.find(':') + 1)));
        if (line.depth != 0)
            continue;
        inRandomIndex = line.name == "Random Index Pack";
        bool const aligned = line.offset % 512 == 0;
        std::string const& name = line.name;
        bool const anc = name == "ANC";
        if (name.find("Partition Pack") != std::string::npos) {
            ++packs;
            EXPECT_EQ(partitions.count(line.offset), 1u) << line.text;
        } else if (name == "Filler") {
            ++fills;
            EXPECT_GE(line.size, 20) << line.text;
        } else if (name == "Primer" || name.starts_with("Index Table") || name.starts_with("SDTI System") ||
                   name.starts_with("MPEG stream") || name.starts_with("D-10") || name == "DV" || name == "PCM" ||
                   (anc && !afterAnc)) {
            ++elements;
            EXPECT_TRUE(aligned) << line.text;
        }
        afterAnc = anc;
    }
    EXPECT_EQ(packs, c.hd ? 4u : 2u); // mediainfo lists the first body partitions only
    EXPECT_GT(elements, 10u);
    EXPECT_GT(fills, 0u);
    if (c.hd) {
        EXPECT_EQ(std::set<long long>(randomIndex.begin(), randomIndex.end()), partitions);
        EXPECT_EQ(randomIndex.size(), partitions.size());
    }
}

// The toolkit's random reader finds pictures by the index: edit unit 0, the
// first of a later body partition, a B picture and the last.
TEST_P(SynthesizedFileFixtures, RandomReaderFindsPicturesByTheIndex)
{
    struct Pictures : DullKLVHandler {
        std::vector<Bytes> values;
        bool picture = false;
        bool startIndividualItem(KLVKey const& key, unsigned long long) override
        {
            picture = key[12] == 0x15 || key[12] == 0x05 || key[12] == 0x18;
            if (picture)
                values.emplace_back();
            return picture;
        }
        void value(unsigned char const* bytes, unsigned long long count) override
        {
            if (picture)
                values.back().insert(values.back().end(), bytes, bytes + count);
        }
    };
    DiscClip const& c = clip();
    Gathered const g = gather(c, _ZENT_DATA_ITEM_MODE_ON);
    auto const layout = createFileStructureDatabase(g.facts);
    std::vector<unsigned> editUnits{0, c.frames - 1};
    if (layout->getNumberOfBodyPartitions() > 1)
        editUnits.push_back(layout->getEditUnitExtentFromPartition(2).start);
    for (unsigned eu = 0; eu < c.frames && c.hd; ++eu)
        if (c.pictures[eu].codingType == 3) {
            editUnits.push_back(eu);
            break;
        }
    std::ifstream in(file(), std::ios::binary);
    MXFRandomReader reader;
    Pictures pictures;
    reader.setEssenceHandler(pictures);
    reader.open(in);
    unsigned const bodySID = static_cast<unsigned>(decodePack(*layout->getPartitionPack(c.hd ? 1 : 0)).bodySID);
    for (unsigned eu : editUnits) {
        pictures.values.clear();
        reader.readEssence(bodySID, eu);
        ASSERT_EQ(pictures.values.size(), 1u) << "edit unit " << eu;
        if (c.dv)
            EXPECT_EQ(pictures.values[0].size(), c.editRate.denominator == 1 ? 144000u : 120000u);
        else
            EXPECT_EQ(pictures.values[0], c.pictureValue(eu)) << "edit unit " << eu;
    }
}

INSTANTIATE_TEST_SUITE_P(Family, SynthesizedFileFixtures, testing::ValuesIn(discClipFixtureNames()),
                         [](testing::TestParamInfo<std::string> const& info) { return info.param; });

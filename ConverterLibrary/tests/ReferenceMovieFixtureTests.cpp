// Reference movies over the clips that ffmpeg made, built by the index
// movie maker, written beside the clip, one folder below it and in a
// sibling folder, and held against ffprobe's and ffmpeg's reading of both
// files (references followed with -enable_drefs 1): the streams, where
// every picture lies, the pictures and sound byte for byte, the timecode.
// Disc-proxy clips that the toolkit's writing core writes as the disc does
// are read the same way, and decode as the converter's movies of the same
// packets.
#include "FakeImporters.h"
#include "IndexTables.h"
#include "ProxyClips.h"
#include "WriterTestSupport.h"

#include "ConverterLibrary/GDProxyConverters.h"
#include "ConverterLibrary/IndexMovieMaker.h"
#include "ConverterLibrary/LumoConverter.h"
#include "ConverterLibrary/LumoConverterFactory.h"
#include "ConverterLibrary/LumoTimecode.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"

#include "FrontEnd/PaldReader.h"
#include "IO/PaldFileStream.h"
#include "Labels/FrontEndLabels.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "QuickTime/MovieReader.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVRecorder.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct ReferenceCase {
    char const* fixture;
    int soundTracks;
    // AES3 sound in one '8Aes' track, pictures as whole KLV items.
    bool d10;
    bool longGOP;
};

ReferenceCase const References[] = {
    {"conv_d10_50_4ch.mxf", 1, true, false},      {"conv_d10_30_525.mxf", 1, true, false},
    {"conv_dv25_625.mxf", 4, false, false},       {"conv_dv25_525.mxf", 4, false, false},
    {"conv_hdv_1440_25i.mxf", 4, false, true},    {"conv_hd422_1920_25i.mxf", 2, false, true},
};

void PrintTo(ReferenceCase const& c, std::ostream* out)
{
    *out << c.fixture;
}

// A file the toolkit's support check would refuse: ffmpeg wraps DV and
// MPEG-2 clips' sound as WAVE, not AES3 as cameras do. Everything else the
// maker does with it is as with any file.
class TrustedFile : public FileHelper {
public:
    using FileHelper::FileHelper;
    bool supported() override { return true; }
};

// A reference movie over the clip, written as a movie atom alone at the
// path; the maker stays for its sample table.
std::shared_ptr<IndexMovieMaker> writeReferenceMovie(std::string const& clip, std::string const& path)
{
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    std::shared_ptr<IndexMovieMaker> maker =
        IndexMovieMaker::supportedFile(clip) ? IndexMovieMaker::withFilePath(clip, movie)
                                             : std::make_shared<IndexMovieMaker>(std::make_shared<TrustedFile>(clip), movie);
    EXPECT_EQ(maker->prepare(), 0);
    EXPECT_EQ(maker->squirtMXFIntoMovie(), 0);
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_EQ(writeMovieOnly(movie, path), QuickTime::noErr);
    QuickTime::DisposeMovie(movie);
    return maker;
}

std::string run(std::string const& command)
{
    CommandOutput const output = runCommand(command);
    EXPECT_EQ(output.status, 0) << command << "\n" << output.text;
    return output.text;
}

// Positions and sizes of a stream's packets as ffprobe reads them.
std::vector<std::pair<long long, long long>> packetPlaces(std::string const& path, std::string const& stream)
{
    std::vector<std::pair<long long, long long>> places;
    std::string const text = run("ffprobe -v error -enable_drefs 1 -select_streams " + stream +
                                 " -show_entries packet=pos,size -of csv=p=0 '" + path + "'");
    for (std::string const& line : splitText(text, '\n')) {
        std::vector<std::string> const fields = splitText(line, ',');
        if (fields.size() >= 2)
            places.emplace_back(std::stoll(fields[1]), std::stoll(fields[0]));
    }
    return places;
}

// What a read with every validator on reports of the file's bytes.
std::vector<std::string> findingsOfValidatingRead(std::string const& bytes)
{
    struct : PaldMetadataHandler {
        void startMetadata() override {}
        void endMetadata() override {}
        void model(MetadataModel const&) override {}
        void xmlMetadata(unsigned char const*, unsigned long) override {}
    } metadata;
    struct : MXFIndexHandler {
        void startIndex() override {}
        void endIndex() override {}
        void handle(MXFIndexTableSegment const&) override {}
    } index;
    auto const findings = std::make_shared<RecordingErrorHandler>();
    PaldReaderImpl reader(std::make_shared<std::istringstream>(bytes));
    reader.setStructureHandler(std::make_shared<DullMXFStructureHandler>());
    reader.setMetadataHandler(std::shared_ptr<PaldMetadataHandler>(&metadata, [](PaldMetadataHandler*) {}));
    reader.setIndexHandler(std::shared_ptr<MXFIndexHandler>(&index, [](MXFIndexHandler*) {}));
    reader.setErrorHandler(findings);
    reader.read();
    std::vector<std::string> reported;
    std::copy_if(findings->events.begin(), findings->events.end(), std::back_inserter(reported),
                 [](std::string const& event) { return event.find('(') != std::string::npos; });
    return reported;
}

class ReferenceMovie : public testing::TestWithParam<ReferenceCase> {
protected:
    TemporaryFolder folder_;
};

} // namespace

TEST_P(ReferenceMovie, StreamsSamplesAndEssence)
{
    ReferenceCase const& c = GetParam();
    std::string const media = folder_.path() + "/media";
    fs::create_directories(media);
    std::string const clip = media + "/clip.mxf";
    copyAsHouseFile(c.fixture, clip);
    EXPECT_EQ(IndexMovieMaker::supportedFile(clip), c.d10);
    std::string const beside = media + "/ref.mov";
    std::shared_ptr<IndexMovieMaker> const maker = writeReferenceMovie(clip, beside);
    ASSERT_TRUE(maker->sampleTable());
    LumoSampleTable& table = *maker->sampleTable();
    std::int64_t const duration = table.indexCount();

    // The streams: pictures, the sound tracks, the timecode.
    std::map<std::string, std::string> const streams =
        ffprobeValues(beside, "-enable_drefs 1 -show_entries stream=codec_type,codec_tag_string:stream_tags=timecode");
    std::vector<std::string> types;
    for (int i = 0; streams.count("streams.stream." + std::to_string(i) + ".codec_type"); ++i)
        types.push_back(streams.at("streams.stream." + std::to_string(i) + ".codec_type"));
    EXPECT_EQ(std::count(types.begin(), types.end(), "video"), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), "audio"), c.soundTracks);
    EXPECT_EQ(std::count(types.begin(), types.end(), "data"), 1);
    if (c.d10) {
        EXPECT_EQ(streams.at("streams.stream.2.codec_tag_string"), "8Aes");
    }
    EXPECT_EQ(ffprobeTag(beside, "stream", "timecode"), ffprobeTag(clip, "format", "timecode"));

    // Every picture and sound sample where the table says, in the clip.
    std::vector<std::pair<long long, long long>> const pictures = packetPlaces(beside, "v:0");
    ASSERT_EQ(static_cast<std::int64_t>(pictures.size()), duration);
    for (std::uint32_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].first, static_cast<long long>(table.pictureOffsetForIndex(i))) << i;
        EXPECT_EQ(pictures[i].second, static_cast<long long>(table.pictureSizeForIndex(i))) << i;
    }
    std::vector<std::pair<long long, long long>> const sound = packetPlaces(beside, "a:0");
    ASSERT_FALSE(sound.empty());
    EXPECT_EQ(sound.front().first, static_cast<long long>(table.soundOffsetForIndex(0, 0)));

    // The pictures: each reference starts with the clip's own picture (the
    // whole KLV item for D-10, as the self-contained movie has it) and
    // runs on over the fill that follows it to the next element, as the
    // index counts it. ffmpeg reads exactly the bytes the table names.
    std::string expected = clip;
    if (c.d10) {
        expected = folder_.path() + "/converted.mov";
        std::shared_ptr<LumoConverter> const converter =
            LumoConverterFactory::createWithImporters({PaldObjCAPI::createWithFile(clip)});
        ASSERT_EQ(converter->convertToFile(expected), 0);
    }
    std::vector<unsigned char> const bytes = readFileBytes(clip);
    auto const hashAt = [&](std::uint64_t offset, long long size) {
        return offset + static_cast<std::uint64_t>(size) <= bytes.size()
                   ? md5Text(bytes.data() + offset, static_cast<std::size_t>(size))
                   : std::string("past the end");
    };
    std::vector<PacketHash> const mine = framemd5Packets(beside, "-enable_drefs 1", "0:v");
    std::vector<PacketHash> const theirs = framemd5Packets(expected, "", "0:v");
    ASSERT_EQ(mine.size(), theirs.size());
    for (std::uint32_t i = 0; i < mine.size(); ++i) {
        std::uint64_t const offset = table.pictureOffsetForIndex(i);
        EXPECT_EQ(mine[i].hash, hashAt(offset, mine[i].size)) << i;
        EXPECT_EQ(theirs[i].hash, hashAt(offset, theirs[i].size)) << i;
    }
    // Presentation order: the pictures come out in the clip's order (the
    // display offsets of long GOPs).
    auto const order = [](std::vector<PacketHash> const& packets) {
        std::vector<std::size_t> ranks(packets.size());
        std::iota(ranks.begin(), ranks.end(), 0);
        std::stable_sort(ranks.begin(), ranks.end(),
                         [&](std::size_t a, std::size_t b) { return packets[a].pts < packets[b].pts; });
        return ranks;
    };
    EXPECT_EQ(order(mine), order(theirs));

    if (c.d10) {
        // The sound track is the edit units' AES3 elements without their
        // 4-byte headers, one after the other.
        auto file = PaldObjCAPI::createWithFile(clip);
        struct Collect : PaldMXFReaderDelegate {
            std::vector<std::uint8_t> bytes;
            bool editUnitDidEnd(Foundation::Dictionary const& essence) override
            {
                auto const& aes = PaldMXFEssenceAccessors::soundChannelElements(essence)->front().as<Foundation::Data>();
                bytes.insert(bytes.end(), aes.begin() + 4, aes.end());
                return true;
            }
        } collect;
        auto reader = file->createSequentialReader();
        reader->setDelegate(&collect);
        reader->startReading();
        EXPECT_EQ(run("ffmpeg -v error -enable_drefs 1 -i '" + beside + "' -map 0:a -c copy -f md5 -"),
                  "MD5=" + md5Text(collect.bytes.data(), collect.bytes.size()) + "\n");
    } else {
        for (int k = 0; k < c.soundTracks; ++k) {
            std::string const map = " -map 0:a:" + std::to_string(k) + " -c:a pcm_s32le -f md5 -";
            EXPECT_EQ(run("ffmpeg -v error -enable_drefs 1 -i '" + beside + "'" + map),
                      run("ffmpeg -v error -i '" + clip + "'" + map))
                << "channel " << k;
        }
    }
    if (c.longGOP) {
        // Precharge pictures stay in the media, outside the track.
        std::vector<std::string> const decoded =
            splitText(run("ffmpeg -v error -enable_drefs 1 -i '" + beside + "' -map 0:v -f framemd5 -"), '\n');
        EXPECT_EQ(std::count_if(decoded.begin(), decoded.end(),
                                [](std::string const& line) { return !line.empty() && line[0] != '#'; }),
                  duration);
    }

    // Written elsewhere, the movie still finds the clip.
    for (std::string const& elsewhere : {media + "/below/ref.mov", folder_.path() + "/other/ref.mov"}) {
        writeReferenceMovie(clip, elsewhere);
        EXPECT_EQ(packetPlaces(elsewhere, "v:0"), pictures) << elsewhere;
        std::vector<PacketHash> const there = framemd5Packets(elsewhere, "-enable_drefs 1", "0:v");
        ASSERT_EQ(there.size(), mine.size());
        for (std::size_t i = 0; i < there.size(); ++i)
            EXPECT_EQ(there[i].hash, mine[i].hash) << elsewhere << " " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ReferenceMovie, testing::ValuesIn(References),
                         [](testing::TestParamInfo<ReferenceCase> const& info) {
                             std::string name = info.param.fixture;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '_', 'x');
                             return name;
                         });

TEST(ReferenceMovieSources, VirtualClipsAndTheToolkitBinding)
{
    TemporaryFolder const folder;
    std::string const clip = folder.path() + "/clip.mxf";
    copyAsHouseFile("conv_d10_50_4ch.mxf", clip);
    std::string const virtualPath = "/Clip/C0001.MXF";

    // A virtual clip through a factory of the test's: read as the file is.
    std::vector<std::string> asked;
    IndexMovieMaker::setVirtualClipStreamFactory([&](std::string const& path) {
        asked.push_back(path);
        return PaldFileStreamFactory::streamWithFile(clip);
    });
    {
        QuickTime::Movie const movie = QuickTime::NewMovie(0);
        std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withVirtualPath(virtualPath, movie);
        EXPECT_EQ(maker->prepare(), 0);
        EXPECT_EQ(maker->squirtMXFIntoMovie(), 0);
        EXPECT_EQ(asked, std::vector<std::string>{virtualPath});
        EXPECT_EQ(maker->sampleTable()->indexCount(), 60);
        // The movie's media refer to the clip by its virtual path.
        QuickTime::Handle reference = nullptr;
        QuickTime::OSType type = 0;
        ASSERT_EQ(QuickTime::GetMediaDataRef(QuickTime::GetTrackMedia(maker->videoTrack()), 1, &reference, &type,
                                             nullptr),
                  QuickTime::noErr);
        EXPECT_EQ(type, QuickTime::VirtualClipDataHandlerSubType);
        EXPECT_EQ(QuickTime::GetHandleSize(reference), static_cast<long>(2 * virtualPath.size()));
        QuickTime::DisposeHandle(reference);
        // Stopping kills the clip's stream.
        maker->stop();
        char byte = 0;
        EXPECT_THROW(maker->file()->mxf()->stream()->read(&byte, 1), std::ios_base::failure);
        QuickTime::DisposeMovie(movie);
    }
    // The disc library's factory again: a path that names no disc folder
    // gives a stream that reads nothing, and the maker fails with a status.
    IndexMovieMaker::setVirtualClipStreamFactory({});
    {
        QuickTime::Movie const movie = QuickTime::NewMovie(0);
        EXPECT_NE(IndexMovieMaker::withVirtualPath(folder.path() + "/Clip/C0001.MXF", movie)->prepare(), 0);
        QuickTime::DisposeMovie(movie);
    }

    // Without the toolkit no file is supported.
    EXPECT_TRUE(IndexMovieMaker::supportedFile(clip));
    IndexMovieMaker::setToolkitClass(nullptr);
    EXPECT_FALSE(IndexMovieMaker::supportedFile(clip));
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withFilePath(clip, movie);
    EXPECT_EQ(maker->prepare(), -50);
    Raised const raised = raisedBy([&] { IndexMovieMaker::withFilePath(clip, movie)->loadFile(); });
    EXPECT_EQ(raised.reason, "Not a supported MXF file.");
    IndexMovieMaker::restoreToolkitClass();
    EXPECT_EQ(IndexMovieMaker::withFilePath(clip, movie)->prepare(), 0);
    QuickTime::DisposeMovie(movie);
}

TEST(ProxyReferenceMovie, FramesAndSoundWhereTheClipHoldsThem)
{
    // Packets of 10 coded frames, then one of 8 that the parser completes;
    // four sound elements of 10 frames.
    std::vector<ProxyPackage> packages(3);
    for (std::size_t p = 0; p < packages.size(); ++p) {
        std::vector<std::vector<std::uint8_t>> vops;
        for (unsigned i = 0; i < (p == 1 ? 8u : 10u); ++i)
            vops.push_back(proxyVOP(i == 0 ? 0 : 1, 0, (10 * p + i) % 25, 5, 30 + 3 * i));
        packages[p].picture = proxyPacket(vops, 76800);
        packages[p].frames = 10;
        for (std::size_t e = 0; e < 4; ++e) {
            std::vector<std::uint8_t> sound(6400);
            for (std::size_t i = 0; i < sound.size(); ++i)
                sound[i] = static_cast<std::uint8_t>(p * 31 + e * 7 + i);
            packages[p].sound.push_back(std::move(sound));
        }
    }
    std::string const clipBytes = writeProxyClip(packages, {});
    EXPECT_EQ(findingsOfValidatingRead(clipBytes), std::vector<std::string>{});

    TemporaryFolder const folder;
    std::string const clip = folder.path() + "/proxy.mxf";
    std::ofstream(clip, std::ios::binary).write(clipBytes.data(), static_cast<std::streamsize>(clipBytes.size()));
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    ASSERT_TRUE(IndexMovieMaker::supportedFile(clip));
    std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withFilePath(clip, movie);
    ASSERT_EQ(maker->prepare(), 0);
    LumoSampleTable& table = *maker->sampleTable();
    ASSERT_EQ(table.indexCount(), 30);
    std::vector<KLVAt> const written = klvItems(clipBytes);
    // Element values of the second pass: the first pass's plus the index.
    std::vector<std::size_t> pictureValues;
    std::vector<std::vector<std::size_t>> soundValues(4);
    for (KLVAt const& item : written) {
        if (item.key == MPEGFrameWrappedPictureElementKey)
            pictureValues.push_back(item.valueOffset);
        else if (item.key.octets()[12] == 0x16)
            soundValues[item.key.octets()[15] - 1u].push_back(item.valueOffset);
    }
    ASSERT_EQ(pictureValues.size(), 3u);
    std::vector<int> counts;
    for (std::uint32_t p = 0; p < 3; ++p) {
        std::size_t at = pictureValues[p];
        for (std::uint32_t i = 0; i < 10; ++i) {
            std::uint32_t const frame = 10 * p + i;
            counts.push_back(table.pictureFrameCountForIndex(frame));
            for (std::uint16_t e = 0; e < 4; ++e)
                EXPECT_EQ(table.soundOffsetForIndex(frame, e), soundValues[e][p] + 640 * i) << frame;
            if (table.pictureFrameCountForIndex(frame) == 0)
                continue;
            EXPECT_EQ(table.pictureOffsetForIndex(frame), at) << frame;
            EXPECT_EQ(table.sampleFlagsForIndex(frame), i == 0 ? 0u : 1u) << frame;
            at += table.pictureSizeForIndex(frame);
        }
    }
    EXPECT_EQ(std::vector<int>(counts.begin() + 17, counts.begin() + 20), (std::vector<int>{3, 0, 0}));
    EXPECT_EQ(maker->squirtMXFIntoMovie(), 0);
    EXPECT_EQ(maker->totalVideoFrames(), 30);
    // ffmpeg reads each picture sample where the table says: 28 samples,
    // the made-up frames have none.
    std::string const beside = folder.path() + "/proxy.mov";
    ASSERT_EQ(writeMovieOnly(movie, beside), QuickTime::noErr);
    std::vector<std::pair<long long, long long>> expected;
    for (std::uint32_t i = 0; i < 30; ++i)
        if (table.pictureFrameCountForIndex(i) != 0)
            expected.emplace_back(table.pictureOffsetForIndex(i), table.pictureSizeForIndex(i));
    EXPECT_EQ(packetPlaces(beside, "v:0"), expected);
    QuickTime::DisposeMovie(movie);
}

namespace {

class ProxyReferenceDecoding : public testing::TestWithParam<ProxyRate> {
protected:
    TemporaryFolder folder_;
};

} // namespace

// A proxy clip of ffmpeg's pictures and sound, written by the toolkit's
// writing core: its reference movie shows, frame by frame, what the movie
// the converter makes of the same packets shows, and holds the same sound.
TEST_P(ProxyReferenceDecoding, ShowsAndSoundsAsTheConvertedMovie)
{
    ProxyRate const& rate = GetParam();
    ProxyClip const clip = makeProxyClip(rate);
    // The file's index is of constant size: the whole edit units go in (at
    // the film rate the short last one stays out).
    std::vector<ProxyPackage> packages;
    for (ProxyPackage const& package : clip.packages)
        if (package.picture.size() == clip.packages.front().picture.size())
            packages.push_back(package);
    ASSERT_GE(packages.size(), 2u);
    unsigned frames = 0;
    for (ProxyPackage const& package : packages)
        frames += package.frames;
    std::string const bytes = writeProxyClip(
        packages, {{static_cast<std::int32_t>(rate.numerator), static_cast<std::int32_t>(rate.denominator)},
                   rate.timecodeRate,
                   clip.decoderInfo});
    std::string const mxf = folder_.path() + "/proxy.mxf";
    std::ofstream(mxf, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file as the disc writes it.
    EXPECT_EQ(findingsOfValidatingRead(bytes), std::vector<std::string>{});

    // The converter's movie of every packet: a stereo track an element.
    std::string const converted = folder_.path() + "/converted.mov";
    MXFGDProxyConverter converter(LumoConverter::Importers{clip.file});
    ASSERT_EQ(converter.convertToFile(converted), 0);

    ASSERT_TRUE(IndexMovieMaker::supportedFile(mxf));
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withFilePath(mxf, movie);
    ASSERT_EQ(maker->prepare(), 0);
    ASSERT_EQ(maker->squirtMXFIntoMovie(), 0);
    EXPECT_EQ(maker->totalVideoFrames(), static_cast<std::int64_t>(frames));
    std::string const reference = folder_.path() + "/reference.mov";
    ASSERT_EQ(writeMovieOnly(movie, reference), QuickTime::noErr);
    QuickTime::DisposeMovie(movie);

    // The pictures: each coded one at its time, shown until the next (the
    // parser's made-up frames show the one before), as in the converter's
    // movie over the written frames. (ffmpeg's time base is the frame rate
    // in both; the pictures' aspect differs, as the file's descriptor
    // knows a 288-line proxy at 25 frames only.)
    auto const shown = [](std::vector<PacketHash> const& pictures) {
        std::vector<std::string> lines;
        for (PacketHash const& picture : pictures)
            lines.push_back(std::to_string(picture.pts) + " " + std::to_string(picture.size) + " " + picture.hash);
        return lines;
    };
    std::vector<std::string> const mine =
        shown(decodedPictures(reference, "-fps_mode passthrough", "-enable_drefs 1"));
    std::vector<std::string> const theirs = shown(decodedPictures(converted, "-fps_mode passthrough"));
    auto const coded = static_cast<std::size_t>(
        std::count_if(clip.pictureSlots.begin(), clip.pictureSlots.begin() + frames, [](long long size) { return size != 0; }));
    ASSERT_EQ(mine.size(), coded);
    ASSERT_GE(theirs.size(), coded);
    EXPECT_EQ(mine, std::vector<std::string>(theirs.begin(), theirs.begin() + static_cast<long>(coded)));
    // The movie lasts the written frames, to within half of one.
    std::map<std::string, std::string> const stream =
        ffprobeValues(reference, "-enable_drefs 1 -select_streams v:0 -show_entries stream=duration");
    double const frame = static_cast<double>(rate.denominator) / rate.numerator;
    EXPECT_NEAR(std::stod(stream.at("streams.stream.0.duration")), frames * frame, frame / 2);

    // The sound: each element's bytes for the frames written, as the
    // converter's movie keeps them.
    for (int k = 0; k < 4; ++k) {
        std::size_t kept = 0;
        for (ProxyPackage const& package : packages)
            kept += package.soundKept;
        std::vector<std::uint8_t> const& sound = clip.sound[static_cast<std::size_t>(k)];
        ASSERT_LE(kept, sound.size());
        EXPECT_EQ(run("ffmpeg -v error -enable_drefs 1 -i '" + reference + "' -map 0:a:" + std::to_string(k) +
                      " -c copy -f md5 -"),
                  "MD5=" + md5Text(sound.data(), kept) + "\n")
            << "element " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ProxyReferenceDecoding, testing::ValuesIn(ProxyRates),
                         [](testing::TestParamInfo<ProxyRate> const& info) { return std::string("at_") + info.param.name; });

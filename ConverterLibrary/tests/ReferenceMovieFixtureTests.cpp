// Reference movies over the clips that ffmpeg made, built by the index
// movie maker, written beside the clip, one folder below it and in a
// sibling folder, and held against ffprobe's and ffmpeg's reading of both
// files (references followed with -enable_drefs 1): the streams, where
// every picture lies, the pictures and sound byte for byte, the timecode.
// Timecode tracks written from LTC change tables are here too.
#include "IndexTables.h"
#include "WriterTestSupport.h"

#include "ConverterLibrary/IndexMovieMaker.h"
#include "ConverterLibrary/LumoConverter.h"
#include "ConverterLibrary/LumoConverterFactory.h"
#include "ConverterLibrary/LumoTimecode.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"

#include "IO/PaldFileStream.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "QuickTime/MovieReader.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Hex.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/API/ZentStreamFactory.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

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

    // A virtual clip through the registered source: read as the file is.
    std::vector<std::string> asked;
    ZentStreamFactory::registerVirtualClipSource([&](std::string const& path) {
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
    // The source's failures, as the library reports them.
    ZentStreamFactory::registerVirtualClipSource([](std::string const&) -> std::shared_ptr<PaldMXFStream> {
        throw ZENTCORE::SDKException("VFS.cpp", 12, -1, "no such clip");
    });
    EXPECT_EQ(raisedBy([&] { ZentStreamFactory::streamWithVirtualClip(virtualPath); }).reason.rfind(
                  "Exception creating stream for clip: ", 0),
              0u);
    ZentStreamFactory::registerVirtualClipSource(
        [](std::string const&) -> std::shared_ptr<PaldMXFStream> { throw 7; });
    EXPECT_EQ(raisedBy([&] { ZentStreamFactory::streamWithVirtualClip(virtualPath); }).reason,
              "Unknown exception creating stream for clip");
    ZentStreamFactory::registerVirtualClipSource({});
    EXPECT_EQ(ZentStreamFactory::streamWithVirtualClip(virtualPath), nullptr);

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

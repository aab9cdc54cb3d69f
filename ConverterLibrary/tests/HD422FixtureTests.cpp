// MPEG-2 4:2:2 Profile at High Level clips of every size, scan and rate the
// engine's 4:2:2 table holds (ffmpeg's essence with the cameras' label), as
// the conversion, the export and a second conversion of the export take
// them, held against ffprobe's and mediainfo's reading of each file; and a
// 4:2:2 clip of a size the table does not hold, refused in words.
#include "FakeImporters.h"
#include "WriterTestSupport.h"

#include "ConverterLibrary/LumoConverterFactory.h"

#include "ObjectAPI/PaldObjCAPI.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/HeaderMetadata.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

struct HD422Case {
    char const* fixture;
    // The movie's codec type.
    char const* codec;
    int width;
    int height;
    // As ffprobe reads the movie.
    char const* fieldOrder;
    // The exported clip's descriptor: stored height (a field's, for an
    // interlaced picture).
    int storedHeight;
};

HD422Case const Cases[] = {
    {"hd422_1920x1080i_25.mxf", "xd5c", 1920, 1080, "tb", 544},
    {"hd422_1920x1080i_30000_1001.mxf", "xd5b", 1920, 1080, "tb", 544},
    {"hd422_1920x1080p_24000_1001.mxf", "xd5d", 1920, 1080, "progressive", 1088},
    {"hd422_1920x1080p_25.mxf", "xd5e", 1920, 1080, "progressive", 1088},
    {"hd422_1920x1080p_30000_1001.mxf", "xd5f", 1920, 1080, "progressive", 1088},
    {"hd422_1280x720p_24000_1001.mxf", "xd54", 1280, 720, "progressive", 720},
    {"hd422_1280x720p_25.mxf", "xd55", 1280, 720, "progressive", 720},
    {"hd422_1280x720p_30000_1001.mxf", "xd51", 1280, 720, "progressive", 720},
    {"hd422_1280x720p_50.mxf", "xd5a", 1280, 720, "progressive", 720},
    {"hd422_1280x720p_60000_1001.mxf", "xd59", 1280, 720, "progressive", 720},
};

void PrintTo(HD422Case const& c, std::ostream* out)
{
    *out << c.fixture;
}

// Converts the file through the factory as the import task does; the
// status, and what the conversion logged.
struct Conversion {
    int status = -1;
    std::string reason;
    std::vector<std::string> log;
};

Conversion convertClip(std::string const& clip, std::string const& movie)
{
    Conversion made;
    std::shared_ptr<LumoConverter> const converter =
        LumoConverterFactory::createWithImporters({PaldObjCAPI::createWithFile(clip)});
    if (!converter) {
        ADD_FAILURE() << "no converter for " << clip;
        return made;
    }
    testing::internal::CaptureStderr();
    made.status = converter->convertToFile(movie);
    made.log = splitText(testing::internal::GetCapturedStderr(), '\n');
    made.reason = converter->exception() ? converter->exception()->reason() : "";
    return made;
}

std::string mediainfoVideo(std::string const& path, std::string const& fields)
{
    CommandOutput const run = runCommand("mediainfo --Inform='Video;" + fields + "' '" + path + "'");
    EXPECT_EQ(run.status, 0) << run.text;
    std::string text = run.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The packets of the pictures, in decode order: size and hash. ffmpeg's
// complaints about the exported metadata are not wanted among the lines.
std::vector<std::string> pictureHashes(std::string const& path)
{
    std::vector<std::string> hashes;
    for (PacketHash const& packet : framemd5Packets(path, "-v fatal", "0:v"))
        hashes.push_back(std::to_string(packet.size) + " " + packet.hash);
    return hashes;
}

bool contains(std::vector<std::uint8_t> const& bytes, std::vector<std::uint8_t> const& wanted)
{
    return std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()) != bytes.end();
}

// MPEG-2 4:2:2 Profile at High Level, long GOP.
std::vector<std::uint8_t> const LongGOP422HighLevel{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                                    0x04, 0x01, 0x02, 0x02, 0x01, 0x04, 0x03, 0x00};

class HD422Clip : public testing::TestWithParam<HD422Case> {
protected:
    TemporaryFolder folder_;
};

} // namespace

TEST_P(HD422Clip, BecomesAMovieAndAnExportOfItsOwnFormat)
{
    HD422Case const& c = GetParam();
    // ffmpeg's sound is WAVE-wrapped, which the support check refuses:
    // the clip is opened as the converter tests open it, and the export,
    // our own writer's, goes through the check.
    std::string const clip = fixturePath(c.fixture);
    std::vector<std::string> const source = pictureHashes(clip);
    ASSERT_FALSE(source.empty());

    // The movie: its codec type, square pixels, the whole picture, and not
    // a word in the log.
    std::string const movie = folder_.path() + "/movie.mov";
    Conversion const converted = convertClip(clip, movie);
    ASSERT_EQ(converted.status, 0) << converted.reason;
    EXPECT_EQ(converted.log, std::vector<std::string>{});
    std::map<std::string, std::string> const probe = ffprobeValues(movie, "-select_streams v -show_streams");
    auto const value = [&](std::string const& key) {
        auto const found = probe.find("streams.stream.0." + key);
        return found == probe.end() ? std::string("(none)") : found->second;
    };
    EXPECT_EQ(value("codec_tag_string"), c.codec);
    EXPECT_EQ(value("width"), std::to_string(c.width));
    EXPECT_EQ(value("height"), std::to_string(c.height));
    EXPECT_EQ(value("sample_aspect_ratio"), "1:1");
    EXPECT_EQ(value("display_aspect_ratio"), "16:9");
    EXPECT_EQ(value("pix_fmt"), "yuv422p");
    EXPECT_EQ(value("field_order"), c.fieldOrder);
    std::vector<WrittenTrack> const tracks = writtenTracks(movie);
    ASSERT_FALSE(tracks.empty());
    EXPECT_EQ(cleanApertureOf(tracks.front().firstDescription), (std::array<int, 4>{c.width, 1, c.height, 1}));
    EXPECT_EQ(mediainfoVideo(movie, "%CodecID%|%Format_Profile%|%ChromaSubsampling%|%PixelAspectRatio%|%DisplayAspectRatio%"),
              std::string(c.codec) + "|4:2:2@High|4:2:2|1.000|1.778");
    EXPECT_EQ(pictureHashes(movie), source);

    std::string const exported = folder_.path() + "/exported.mxf";
    CommandOutput const run = runCommand(std::string(OUTPOST_EXPORT) + " '" + movie + "' '" + exported + "'", true);
    ASSERT_EQ(run.status, 0) << run.text;

    // The export: the house profile's validators find nothing; the 4:2:2
    // long-GOP label, its stored size and sampling, and the pictures as
    // they were.
    EXPECT_EQ(validatingReaderFindings(exported), std::set<std::string>{});
    EXPECT_TRUE(contains(readFileBytes(exported), LongGOP422HighLevel));
    std::shared_ptr<PaldMXF> const reread = PaldObjCAPI::createWithFile(exported);
    ASSERT_TRUE(reread->userMetadata());
    Foundation::Dictionary const& metadata = *reread->userMetadata();
    EXPECT_EQ(Foundation::valueForKey(metadata, "ProfileAndLevel").integerValue(), 0x82);
    EXPECT_EQ(Foundation::valueForKey(metadata, "BitRate").integerValue(), 50000000);
    Foundation::Dictionary const& picture = Foundation::valueForKey(metadata, "PictureDescriptor").as<Foundation::Dictionary>();
    EXPECT_EQ(Foundation::valueForKey(picture, "StoredWidth").integerValue(), c.width);
    EXPECT_EQ(Foundation::valueForKey(picture, "StoredHeight").integerValue(), c.storedHeight);
    // The descriptor's sampling, 4:2:2, as mediainfo lists the fields.
    std::set<std::string> sampling;
    for (MediainfoLine const& line : mediainfoDetails(exported))
        if (line.text.find("colour subsampling") != std::string::npos)
            sampling.insert(line.text.substr(0, line.text.find(" (")));
    EXPECT_EQ(sampling, (std::set<std::string>{"Horizontal colour subsampling - 2", "Vertical colour subsampling - 1"}));
    EXPECT_EQ(mediainfoVideo(exported, "%Format_Commercial_IfAny%|%Format_Profile%|%ChromaSubsampling%|%Width%x%Height%"),
              "XDCAM HD422|4:2:2@High|4:2:2|" + std::to_string(c.width) + "x" + std::to_string(c.height));
    std::map<std::string, std::string> const exportProbe =
        ffprobeValues(exported, "-v fatal -select_streams v -show_streams");
    EXPECT_EQ(exportProbe.at("streams.stream.0.display_aspect_ratio"), "16:9");
    EXPECT_EQ(exportProbe.at("streams.stream.0.pix_fmt"), "yuv422p");
    EXPECT_EQ(pictureHashes(exported), source);
    // Its sound and start timecode are the movie's.
    for (int channel = 0; channel < 2; ++channel) {
        std::string const selection = " -map 0:a:" + std::to_string(channel) + " -c:a pcm_s32le -f md5 -";
        CommandOutput const ours = runCommand("ffmpeg -v fatal -i '" + exported + "'" + selection);
        CommandOutput const movies = runCommand("ffmpeg -v error -i '" + movie + "'" + selection);
        EXPECT_EQ(ours.text, movies.text) << channel;
        EXPECT_NE(ours.text.find("MD5="), std::string::npos) << ours.text;
    }
    EXPECT_EQ(ffprobeValues(exported, "-v fatal -show_format").at("format.tags.timecode"),
              ffprobeTag(clip, "format", "timecode"));

    // A second conversion takes the export as it took the clip.
    EXPECT_EQ(LumoConverterFactory::refusalOfFile(exported), std::nullopt);
    std::string const again = folder_.path() + "/again.mov";
    Conversion const second = convertClip(exported, again);
    ASSERT_EQ(second.status, 0) << second.reason;
    EXPECT_EQ(second.log, std::vector<std::string>{});
    EXPECT_EQ(ffprobeValues(again, "-select_streams v -show_streams").at("streams.stream.0.codec_tag_string"), c.codec);
    EXPECT_EQ(pictureHashes(again), source);
}

INSTANTIATE_TEST_SUITE_P(Formats, HD422Clip, testing::ValuesIn(Cases),
                         [](testing::TestParamInfo<HD422Case> const& info) {
                             return fs::path(info.param.fixture).stem().string();
                         });

// A 4:2:2 High Level clip 1440 wide, a size the table does not hold: its
// metadata is refused in the support check's words, the conversion refuses
// it in the same words and leaves no movie, and the clip has no codec.
TEST(HD422Clips, ASizeTheTableDoesNotHoldIsRefusedInWords)
{
    TemporaryFolder folder;
    std::string const clip = fixturePath("hd422_1440x1080i_25.mxf");
    std::string const words =
        "Unsupported MPEG HD format: 4:2:2 Profile at High Level, 1440x1080 interlaced at 25 pictures a second, "
        "50000000 b/s";
    std::shared_ptr<PaldMXF> const opened = PaldObjCAPI::createWithFile(clip);
    EXPECT_EQ(LumoConverterFactory::refusalOfMetadata(opened->userMetadata()), words);
    std::string const movie = folder.path() + "/movie.mov";
    Conversion const converted = convertClip(clip, movie);
    EXPECT_EQ(converted.status, -50);
    EXPECT_EQ(converted.reason, words);
    EXPECT_FALSE(fs::exists(movie));
    // The clip's codec, as the application's clip list asks for it: none.
    std::shared_ptr<LumoConverter> const converter = LumoConverterFactory::createWithImporters({opened});
    ASSERT_TRUE(converter);
    EXPECT_EQ(converter->getMovieCodec(), 0u);
}

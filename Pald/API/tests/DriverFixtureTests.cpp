// Clips rewrapped through the driver and the writer from the ffmpeg-made
// fixtures, read by our own sequential reader: ffprobe, mediainfo and ffmpeg
// read them without complaint and find the source's pictures, and our
// validating reader finds nothing to report.
#include "DriverTestSupport.h"
#include "TestSupport/ReadingSource.h"

#include "FrontEnd/PaldStructureValidator.h"
#include "FrontEnd/PaldValidationReports.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/HeaderMetadata.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

using namespace PaldEssenceFormat;

struct Clip {
    char const* name;
    char const* fixture;
    Enum format;
    SoundLayout sound;
    std::uint32_t bits;
    // -1: the source does not know its length.
    std::int64_t duration;
    // What ffprobe lists: codec and type of each stream (DV clips have a data
    // track, which it cannot name).
    std::vector<std::string> streams;
    // What our validating reader reports, each kind once.
    std::vector<std::string> findings;
};

std::string warning(ErrorId const& id, std::string const& text)
{
    return "warning(" + toString(id) + ", " + text + ")";
}

std::vector<Clip> const& clips()
{
    std::vector<std::string> const dvStreams{"dvvideo,video",   "pcm_s16le,audio", "pcm_s16le,audio",
                                             "pcm_s16le,audio", "pcm_s16le,audio", "unknown,data"};
    static std::vector<Clip> const all{
        {"d10", "d10_50_625.mxf", D10, {true, 0, 0, 4}, 24, 25, {"mpeg2video,video", "pcm_s24le,audio"}, {}},
        {"dv", "dv25_625.mxf", DV, {false, 2, 2, 4}, 16, 25, dvStreams, {}},
        {"mpeghd", "mpeg2_422_1080.mxf", MPEGHD, {false, 2, 3, 2}, 24, 25,
         {"mpeg2video,video", "pcm_s24le,audio", "pcm_s24le,audio"}, {}},
        {"mpeghd-mono", "mpeg2_422_1080_mono.mxf", MPEGHD, {false, 1, 3, 4}, 24, 25,
         {"mpeg2video,video", "pcm_s24le,audio", "pcm_s24le,audio", "pcm_s24le,audio", "pcm_s24le,audio"}, {}},
        // The duration is known only at the end: the footer carries the
        // header metadata again with it, which the house profile does not
        // expect, and the file being seekable, the header gets it too.
        {"dv-unknown-length", "dv25_625.mxf", DV, {false, 2, 2, 4}, 16, -1, dvStreams,
         {warning(PaldHeaderByteCountErrorId, "non-zero headerByteCount value")}},
    };
    return all;
}

class RewrappedClips : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        directory_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                               ("pald_driver_" + std::to_string(getpid())));
        std::filesystem::create_directories(*directory_);
        for (Clip const& clip : clips()) {
            auto source = std::make_shared<ReadingSource>(
                fixturePath(clip.fixture),
                rewrapMetadata(clip.format, clip.sound.channels, clip.bits, clip.duration), clip.sound);
            auto out = std::make_shared<std::ofstream>(path(clip), std::ios::binary);
            createPaldDriver(source)->drive(createPaldWriter(out));
            out->close();
            ASSERT_EQ(source->units(), 25u) << clip.name;
        }
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*directory_);
        delete directory_;
    }
    static std::string path(Clip const& clip) { return (*directory_ / (std::string(clip.name) + ".mxf")).string(); }

    static std::filesystem::path* directory_;
};

std::filesystem::path* RewrappedClips::directory_ = nullptr;

TEST_F(RewrappedClips, FFprobeReadsThemWithoutErrors)
{
    for (Clip const& clip : clips()) {
        SCOPED_TRACE(clip.name);
        CommandOutput const probe = runCommand(
            "ffprobe -v error -show_entries stream=codec_name,codec_type -of flat '" + path(clip) + "'", true);
        EXPECT_EQ(probe.status, 0);
        // streams.stream.0.codec_name="dvvideo", then its codec_type; any
        // other line is a complaint and stays as it is.
        std::vector<std::string> streams;
        for (std::string const& line : probe.lines) {
            auto const quote = line.find('"');
            std::string const value =
                quote == std::string::npos ? line : line.substr(quote + 1, line.size() - quote - 2);
            if (line.find(".codec_name=") != std::string::npos)
                streams.push_back(value);
            else if (line.find(".codec_type=") != std::string::npos && !streams.empty())
                streams.back() += "," + value;
            else
                streams.push_back(line);
        }
        EXPECT_EQ(streams, clip.streams);
        CommandOutput const frames = runCommand("ffprobe -v error -count_packets -select_streams v -show_entries "
                                                "stream=nb_read_packets:format=duration -of "
                                                "default=noprint_wrappers=1 '" + path(clip) + "'",
                                                true);
        EXPECT_EQ(frames.lines, (std::vector<std::string>{"nb_read_packets=25", "duration=1.000000"}));
    }
}

TEST_F(RewrappedClips, MediainfoReadsThem)
{
    for (Clip const& clip : clips()) {
        SCOPED_TRACE(clip.name);
        CommandOutput const info = runCommand(
            "mediainfo --Inform='General;%Format%,%Format_Profile%,%VideoCount%,%AudioCount%' '" + path(clip) + "'",
            true);
        EXPECT_EQ(info.status, 0);
        // D-10 carries its channels in one sound track.
        unsigned const tracks = clip.format == D10 ? 1 : clip.sound.channels;
        EXPECT_EQ(info.lines, std::vector<std::string>{"MXF,OP-1a,1," + std::to_string(tracks)});
        CommandOutput const video = runCommand("mediainfo --Inform='Video;%FrameCount%' '" + path(clip) + "'", true);
        EXPECT_EQ(video.lines, std::vector<std::string>{"25"});
    }
}

TEST_F(RewrappedClips, VideoPacketsAreTheSourcePictures)
{
    for (Clip const& clip : clips()) {
        SCOPED_TRACE(clip.name);
        std::vector<std::string> const written = videoPacketHashes(path(clip));
        EXPECT_EQ(written.size(), 25u);
        EXPECT_EQ(written, videoPacketHashes(fixturePath(clip.fixture)));
    }
}

// The md5 of every channel of a file's sound, in the order of its streams
// and their channels, each decoded to 32-bit samples; then that of
// `silent` channels of silence as long as the first.
std::vector<std::string> channelHashes(std::string const& path, std::size_t silent = 0)
{
    auto const streams = ffprobeValues(path, "-select_streams a -show_entries stream=channels");
    std::string graph;
    std::string maps;
    std::size_t outputs = 0;
    auto const output = [&](std::string const& from, std::string const& pan) {
        std::string const name = "[o" + std::to_string(outputs++) + "]";
        graph += from + "pan=mono|c0=" + pan + name + ";";
        maps += " -map '" + name + "'";
    };
    for (std::size_t s = 0;; ++s) {
        auto const found = streams.find("streams.stream." + std::to_string(s) + ".channels");
        if (found == streams.end())
            break;
        std::size_t const channels = std::stoul(found->second);
        std::size_t const silence = s == 0 ? silent : 0;
        std::string const prefix = "[s" + std::to_string(s) + "_";
        graph += "[0:a:" + std::to_string(s) + "]asplit=" + std::to_string(channels + silence);
        for (std::size_t c = 0; c < channels + silence; ++c)
            graph += prefix + std::to_string(c) + "]";
        graph += ";";
        for (std::size_t c = 0; c < channels + silence; ++c)
            output(prefix + std::to_string(c) + "]", c < channels ? "c" + std::to_string(c) : "0*c0");
    }
    if (outputs == 0)
        return {};
    graph.pop_back();
    CommandOutput const run = runCommand("ffmpeg -v error -i '" + path + "' -filter_complex '" + graph + "'" + maps +
                                         " -c:a pcm_s32le -f streamhash -hash md5 -");
    EXPECT_EQ(run.status, 0) << graph;
    std::vector<std::string> hashes;
    for (std::string const& line : run.lines)
        hashes.push_back(line.substr(line.find('=') + 1));
    return hashes;
}

// Each channel of the clip holds the samples of the source's channel in
// its place, those beyond the source's silent: no element of one edit unit
// lands in another, and each sound element of a package is taken.
TEST_F(RewrappedClips, SoundIsTheSourceChannelByChannel)
{
    for (Clip const& clip : clips()) {
        if (clip.format == D10)
            continue;
        SCOPED_TRACE(clip.name);
        std::vector<std::string> expected = channelHashes(fixturePath(clip.fixture));
        ASSERT_FALSE(expected.empty());
        if (expected.size() < clip.sound.channels)
            expected = channelHashes(fixturePath(clip.fixture), clip.sound.channels - expected.size());
        expected.resize(clip.sound.channels);
        EXPECT_EQ(channelHashes(path(clip)), expected);
    }
}

TEST_F(RewrappedClips, OurValidatingReaderFindsNothingToReport)
{
    for (Clip const& clip : clips()) {
        SCOPED_TRACE(clip.name);
        EXPECT_EQ(validatingReaderFindings(path(clip)), std::set<std::string>(clip.findings.begin(), clip.findings.end()));
    }
}

} // namespace

// An OP1a file written by hand from the frames of an ffmpeg-made MPEG-2
// elementary stream and a tone, read by ffprobe, mediainfo and ffmpeg and by
// our own reader.
#include "WritingTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string const FixtureDir = FIXTURE_DIR;

struct Output {
    int status = -1;
    std::vector<std::string> lines;
};

// Runs a command, its standard error joined to its output.
Output run(std::string const& command)
{
    Output result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buffer;
    std::string line;
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        line += buffer.data();
        if (line.back() != '\n')
            continue;
        line.pop_back();
        result.lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        result.lines.push_back(line);
    result.status = pclose(pipe);
    return result;
}

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The size and hash of every video packet, in order.
std::vector<std::string> videoPacketHashes(std::string const& path)
{
    Output const framemd5 = run("ffmpeg -v error -i '" + path + "' -map 0:v -c copy -f framemd5 -");
    EXPECT_EQ(framemd5.status, 0);
    std::vector<std::string> hashes;
    for (std::string const& line : framemd5.lines) {
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash
        std::istringstream fields(line);
        std::string field;
        std::vector<std::string> columns;
        while (std::getline(fields, field, ','))
            columns.push_back(field.substr(field.find_first_not_of(' ')));
        // Packet side data, if any, follows in further columns.
        if (columns.size() >= 6)
            hashes.push_back(columns[4] + " " + columns[5]);
        else
            ADD_FAILURE() << "unexpected framemd5 line: " << line;
    }
    return hashes;
}

class HandDrivenOP1a : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string const source = readFile(FixtureDir + "/mpeg2_422_1080.m2v");
        clip_ = new LongGOPClip;
        clip_->pictures = splitMPEG2Frames(Bytes(source.begin(), source.end()));
        clip_->channels = 2;
        path_ = new std::string((std::filesystem::temp_directory_path() /
                                 ("hand_driven_op1a_" + std::to_string(getpid()) + ".mxf"))
                                    .string());
        std::ostringstream output;
        writeLongGOPClip(output, *clip_);
        file_ = new std::string(output.str());
        std::ofstream(*path_, std::ios::binary) << *file_;
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove(*path_);
        delete clip_;
        delete path_;
        delete file_;
    }

    static LongGOPClip* clip_;
    static std::string* path_;
    static std::string* file_;
};

LongGOPClip* HandDrivenOP1a::clip_ = nullptr;
std::string* HandDrivenOP1a::path_ = nullptr;
std::string* HandDrivenOP1a::file_ = nullptr;

TEST_F(HandDrivenOP1a, OurReaderFindsNoErrorAndEveryEntryPointsAtItsFrame)
{
    ASSERT_EQ(clip_->pictures.size(), 25u);
    ClipRead const read = readClip(*file_);
    EXPECT_EQ(read.findings, std::vector<std::string>{});
    std::size_t bodies = 0;
    for (PartitionRead const& partition : read.partitions)
        bodies += isBodyPartitionKey(partition.key) ? 1 : 0;
    EXPECT_GE(bodies, 3u);
    expectEntriesMatchBytes(*file_, read, *clip_);
}

TEST_F(HandDrivenOP1a, FFprobeReadsItWithoutErrors)
{
    Output const probe = run("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,sample_rate "
                             "-of flat '" + *path_ + "'");
    EXPECT_EQ(probe.status, 0);
    EXPECT_EQ(probe.lines, (std::vector<std::string>{
                               "streams.stream.0.codec_name=\"mpeg2video\"", "streams.stream.0.codec_type=\"video\"",
                               "streams.stream.0.width=1920", "streams.stream.0.height=1080",
                               "streams.stream.1.codec_name=\"pcm_s24le\"", "streams.stream.1.codec_type=\"audio\"",
                               "streams.stream.1.sample_rate=\"48000\"", "streams.stream.2.codec_name=\"pcm_s24le\"",
                               "streams.stream.2.codec_type=\"audio\"", "streams.stream.2.sample_rate=\"48000\""}));
}

TEST_F(HandDrivenOP1a, MediainfoReadsIt)
{
    Output const info = run("mediainfo --Inform='General;%Format%,%Format_Profile%,%VideoCount%,%AudioCount%' '" +
                         *path_ + "'");
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.lines, std::vector<std::string>{"MXF,OP-1a,1,2"});
    Output const video = run("mediainfo --Inform='Video;%Format%,%FrameCount%,%Width%,%Height%' '" + *path_ + "'");
    EXPECT_EQ(video.lines, std::vector<std::string>{"MPEG Video,25,1920,1080"});
}

TEST_F(HandDrivenOP1a, VideoPacketsAreTheSourceFrames)
{
    std::vector<std::string> const written = videoPacketHashes(*path_);
    EXPECT_EQ(written.size(), 25u);
    EXPECT_EQ(written, videoPacketHashes(FixtureDir + "/mpeg2_422_1080.m2v"));
}

// ffprobe lists the pictures in display order; the entry at a display
// position, moved by its temporal offset, is the stored picture shown there,
// whose flags tell its kind.
TEST_F(HandDrivenOP1a, IndexEntriesAgreeWithThePictureTypes)
{
    ClipRead const read = readClip(*file_);
    std::vector<MXFIndexEntry> entries;
    for (MXFIndexTableSegment const& segment : read.segments)
        entries.insert(entries.end(), segment.indexEntryArray.begin(), segment.indexEntryArray.end());

    // frames.frame.0.pict_type="I"
    Output const frames =
        run("ffprobe -v error -select_streams v -show_entries frame=pict_type -of flat '" + *path_ + "'");
    EXPECT_EQ(frames.status, 0);
    std::string fromFFprobe, fromIndex;
    for (std::string const& line : frames.lines)
        fromFFprobe += line.ends_with("\"") && line.size() >= 3 ? line.substr(line.size() - 2, 1) : "?" + line;
    ASSERT_EQ(fromFFprobe.size(), entries.size()) << fromFFprobe;
    for (std::size_t shown = 0; shown < entries.size(); ++shown) {
        std::int64_t const stored = static_cast<std::int64_t>(shown) + entries[shown].temporalOffset;
        ASSERT_GE(stored, 0);
        ASSERT_LT(stored, static_cast<std::int64_t>(entries.size()));
        std::uint8_t const flags = entries[static_cast<std::size_t>(stored)].flags;
        fromIndex += (flags & 0x10) != 0 ? 'B' : (flags & 0x20) != 0 ? 'P' : 'I';
    }
    EXPECT_EQ(fromIndex, fromFFprobe);
}

} // namespace

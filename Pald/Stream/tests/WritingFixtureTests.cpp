// An OP1a file written by hand from the frames of an ffmpeg-made MPEG-2
// elementary stream and a tone, read by ffprobe, mediainfo and ffmpeg and by
// our own reader.
#include "WritingTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The tests share one file, written once to memory and to a temporary path and only read from then
// on: outside programs are given the path, our own reader the string.
class HandDrivenOP1a : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string const source = readFileText(fixturePath("mpeg2_422_1080.m2v"));
        clip_ = new LongGOPClip;
        clip_->pictures = splitMPEG2Frames(Bytes(source.begin(), source.end()));
        clip_->channels = 2;
        // The process id keeps test processes running at the same time from writing over each
        // other's file.
        path_ = new std::string((std::filesystem::temp_directory_path() /
                                 ("hand_driven_op1a_" + std::to_string(getpid()) + ".mxf"))
                                    .string());
        std::ostringstream output;
        writeLongGOPClip(output, *clip_);
        file_ = new std::string(output.str());
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before another program opens it.
        std::ofstream(*path_, std::ios::binary) << *file_;
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove(*path_);
        delete clip_;
        delete path_;
        delete file_;
    }

    // Static because the suite-wide set-up runs without a fixture object to store into; the
    // tear-down deletes what these point at.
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
    // Error output is joined to the text, so a complaint from ffprobe becomes an extra line and
    // fails the comparison below.
    CommandOutput const probe = runCommand("ffprobe -v error -show_entries "
                                           "stream=codec_type,codec_name,width,height,sample_rate -of flat '" +
                                           *path_ + "'", true);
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
    CommandOutput const info = runCommand(
        "mediainfo --Inform='General;%Format%,%Format_Profile%,%VideoCount%,%AudioCount%' '" + *path_ + "'", true);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.lines, std::vector<std::string>{"MXF,OP-1a,1,2"});
    CommandOutput const video =
        runCommand("mediainfo --Inform='Video;%Format%,%FrameCount%,%Width%,%Height%' '" + *path_ + "'", true);
    EXPECT_EQ(video.lines, std::vector<std::string>{"MPEG Video,25,1920,1080"});
}

TEST_F(HandDrivenOP1a, VideoPacketsAreTheSourceFrames)
{
    std::vector<std::string> const written = videoPacketHashes(*path_);
    // The count keeps two empty lists, which are equal to each other, from passing as a match.
    EXPECT_EQ(written.size(), 25u);
    EXPECT_EQ(written, videoPacketHashes(fixturePath("mpeg2_422_1080.m2v")));
}

// ffprobe lists the pictures in display order; the entry at a display
// position, moved by its temporal offset, is the stored picture shown there,
// whose flags tell its kind.
TEST_F(HandDrivenOP1a, IndexEntriesAgreeWithThePictureTypes)
{
    ClipRead const read = readClip(*file_);
    // A segment covers the edit units of one body partition; joined in file order, the segments
    // should give one entry per picture.
    std::vector<MXFIndexEntry> entries;
    for (MXFIndexTableSegment const& segment : read.segments)
        entries.insert(entries.end(), segment.indexEntryArray.begin(), segment.indexEntryArray.end());

    // frames.frame.0.pict_type="I"
    CommandOutput const frames = runCommand(
        "ffprobe -v error -select_streams v -show_entries frame=pict_type -of flat '" + *path_ + "'", true);
    EXPECT_EQ(frames.status, 0);
    std::string fromFFprobe, fromIndex;
    // Takes the letter before the closing quote, so pict_type="I" gives I. A line of another shape
    // is added whole after a question mark, which upsets the length check that follows.
    for (std::string const& line : frames.lines)
        fromFFprobe += line.ends_with("\"") && line.size() >= 3 ? line.substr(line.size() - 2, 1) : "?" + line;
    ASSERT_EQ(fromFFprobe.size(), entries.size()) << fromFFprobe;
    for (std::size_t shown = 0; shown < entries.size(); ++shown) {
        // With an offset of 2 at display position 1, the picture shown second is the one stored at
        // position 3.
        std::int64_t const stored = static_cast<std::int64_t>(shown) + entries[shown].temporalOffset;
        ASSERT_GE(stored, 0);
        ASSERT_LT(stored, static_cast<std::int64_t>(entries.size()));
        std::uint8_t const flags = entries[static_cast<std::size_t>(stored)].flags;
        // The 0x10 bit is tested first, because a picture with both bits set, 0x30, has to count
        // as B and not as P.
        fromIndex += (flags & 0x10) != 0 ? 'B' : (flags & 0x20) != 0 ? 'P' : 'I';
    }
    EXPECT_EQ(fromIndex, fromFFprobe);
}

} // namespace

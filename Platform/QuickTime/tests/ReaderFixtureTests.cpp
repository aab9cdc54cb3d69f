// Movies that ffmpeg wrote, read by this layer and held against what
// ffprobe reads of them: tracks, time scales, sample counts, durations and
// timecodes.
#include "QuickTime/Model.h"
#include "QuickTime/Samples.h"
#include "QuickTime/TimeCode.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace QuickTime;

namespace {

// Gives the name ffprobe prints as codec_type for a track's media type. A timecode track falls to
// the default, because ffprobe lists such a track as a data stream.
std::string mediaKind(OSType type)
{
    switch (type) {
    case VideoMediaType:
        return "video";
    case SoundMediaType:
        return "audio";
    default:
        return "data";
    }
}

// The top bit of the minutes byte is the sign flag of a QuickTime timecode, so it is masked off
// before printing. The semicolon before the frames marks drop-frame counting, as in ffprobe's own
// labels, which lets the two be compared as plain text.
std::string labelText(TimeCodeRecord const& record, TimeCodeDef const& def)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", record.t.hours, record.t.minutes & 0x7F,
                  record.t.seconds, (def.flags & tcDropFrame) ? ';' : ':', record.t.frames);
    return text;
}

// The timecode at the movie time of the frame-th frame after the start, and
// the timecode ffprobe gives plus those frames, counted as a deck counts.
std::pair<std::string, std::string> timecodeAfterFrames(Movie movie, std::string const& start, int frames)
{
    Track const track = GetMovieIndTrackType(movie, 1, TimeCodeMediaType, movieTrackMediaType);
    // Without a timecode track both strings come back empty and compare equal in the caller, so
    // this expectation is what reports the failure.
    EXPECT_NE(track, nullptr);
    if (track == nullptr)
        return {};
    MediaHandler const handler = GetMediaHandler(GetTrackMedia(track));
    TimeCodeDef def{};
    TimeCodeRecord record{};
    // Time 0 has to give the start label itself. The call also fills def, whose frame duration,
    // scale and drop flag the rest of the function works with.
    EXPECT_EQ(TCGetTimeCodeAtTime(handler, 0, nullptr, &def, &record, nullptr), noErr);
    EXPECT_EQ(labelText(record, def), start);
    // The first movie time that lies in the frame.
    std::int64_t const numerator = std::int64_t{frames} * def.frameDuration * GetMovieTimeScale(movie);
    // Rounds up, since rounding down could land in the frame before. With frames of 1001 at 30000
    // and a movie scale of 600, frame 1 starts at 20.02, so the time asked for is 21. The product
    // is taken in 64 bits: 24 * 1001 * 90000 would already overflow 32.
    auto const time = static_cast<TimeValue>((numerator + def.fTimeScale - 1) / def.fTimeScale);
    EXPECT_EQ(TCGetTimeCodeAtTime(handler, time, nullptr, &def, &record, nullptr), noErr);
    std::string const read = labelText(record, def);
    // The expected label: the start label moved on by counting.
    int h = 0, m = 0, s = 0, f = 0;
    // The separator before the frames may be a colon or a semicolon; %*c skips either.
    std::sscanf(start.c_str(), "%d:%d:%d%*c%d", &h, &m, &s, &f);
    // Labels skipped at a minute's start: 2 when counting 30 frames a second, 4 when counting 60,
    // none without the drop flag.
    int const drop = (def.flags & tcDropFrame) ? def.numFrames / 15 : 0;
    for (int i = 0; i < frames; ++i)
        if (++f == def.numFrames) {
            f = 0;
            if (++s == 60) {
                s = 0;
                if (++m == 60) {
                    m = 0;
                    ++h;
                }
                // Drop-frame counting skips labels at each new minute except every tenth. From
                // 00:59:59;28 two frames on is 01:00:00;00, as minute 0 drops nothing, while the
                // frame after 00:01:59;29 would be 00:02:00;02.
                if (m % 10 != 0)
                    f = drop;
            }
        }
    char expected[32];
    std::snprintf(expected, sizeof expected, "%02d:%02d:%02d%c%02d", h, m, s, drop ? ';' : ':', f);
    return {read, expected};
}

} // namespace

TEST(ReaderFixtures, FfmpegMoviesReadAsFfprobeReadsThem)
{
    struct Case {
        std::string fixture;
        std::string timecode;
    };
    // An empty timecode marks a movie whose timecode is not checked.
    for (Case const& c : {Case{"qt_ff_d10_50_625.mov", "00:00:00:00"}, Case{"qt_ff_dv25_625.mov", "00:00:00:00"},
                          Case{"qt_ff_dv25_525.mov", "00:00:00:00"}, Case{"qt_ff_mpeg2_422_1080.mov", "00:00:00:00"},
                          Case{"qt_ff_long_gop.mov", ""}, Case{"qt_ff_faststart.mov", ""},
                          Case{"qt_ff_timecode_2997.mov", "00:59:59;28"}, Case{"qt_ff_timecode_25.mov", "10:00:00:00"}}) {
        SCOPED_TRACE(c.fixture);
        std::string const path = fixturePath(c.fixture);
        Movie const movie = readMovieFile(path);
        ASSERT_NE(movie, nullptr);
        auto const probe = ffprobeValues(path, "-count_packets -show_streams -show_format");
        double const duration = std::stod(probe.at("format.duration"));
        // Allows one unit of the movie's time scale for rounding, and a little more because
        // ffprobe prints seconds with six decimals.
        EXPECT_NEAR(static_cast<double>(GetMovieDuration(movie)) / GetMovieTimeScale(movie), duration,
                    1.0 / GetMovieTimeScale(movie) + 1e-6);
        // Fatal on a mismatch, because the loop below looks up one ffprobe stream for each track.
        ASSERT_EQ(std::to_string(GetMovieTrackCount(movie)), probe.at("format.nb_streams"));
        for (long i = 1; i <= GetMovieTrackCount(movie); ++i) {
            // Tracks count from 1 and ffprobe's streams from 0, so track 1 is held against stream
            // 0.
            std::string const stream = "streams.stream." + std::to_string(i - 1) + ".";
            Media const media = GetTrackMedia(GetMovieIndTrack(movie, i));
            OSType type = 0;
            GetMediaHandlerDescription(media, &type, nullptr, nullptr);
            EXPECT_EQ(mediaKind(type), probe.at(stream + "codec_type")) << i;
            EXPECT_EQ("1/" + std::to_string(GetMediaTimeScale(media)), probe.at(stream + "time_base")) << i;
            EXPECT_EQ(std::to_string(GetMediaSampleCount(media)), probe.at(stream + "nb_frames")) << i;
            // Packets are compared for pictures only, where one packet is one sample; a packet of
            // sound can hold many samples.
            if (type == VideoMediaType) {
                EXPECT_EQ(std::to_string(GetMediaSampleCount(media)), probe.at(stream + "nb_read_packets"));
            }
        }
        // The first picture's duration.
        Media const video = GetTrackMedia(GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType));
        TimeValue64 firstDuration = 0;
        // No buffer is passed: only the duration of the sample at time 0 is wanted.
        ASSERT_EQ(GetMediaSample2(video, nullptr, 0, nullptr, 0, nullptr, &firstDuration, nullptr, nullptr, nullptr, 1,
                                  nullptr, nullptr),
                  noErr);
        // Reads a single packet of the first video stream. Its duration is in units of the
        // stream's time base, which the loop above compared with the media's time scale, so the
        // numbers can be compared directly.
        CommandOutput const packet = runCommand("ffprobe -v error -select_streams v:0 -show_entries packet=duration "
                                                "-read_intervals %+#1 -of csv=p=0 '" + path + "'");
        ASSERT_FALSE(packet.lines.empty());
        EXPECT_EQ(std::to_string(firstDuration), packet.lines.front());
        if (!c.timecode.empty()) {
            // The timecode track is expected to be the last one in the file.
            EXPECT_EQ(probe.at("streams.stream." + std::to_string(GetMovieTrackCount(movie) - 1) + ".tags.timecode"),
                      c.timecode);
            // From 00:59:59;28 these counts fall before and after the turn of the hour; at 25
            // frames a second, 24 reaches the last frame of the first second.
            for (int frames : {1, 2, 5, 24}) {
                auto const [read, expected] = timecodeAfterFrames(movie, c.timecode, frames);
                EXPECT_EQ(read, expected) << frames << " frames on";
            }
        }
        DisposeMovie(movie);
    }
}

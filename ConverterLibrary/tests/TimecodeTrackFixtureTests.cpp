// Timecode tracks built from LTC change tables and from a start timecode,
// written into movie files and read by ffprobe and by the movie layer's
// reader; and the timecode texts of a movie that ffmpeg made.
#include "ConverterLibrary/LumoTimecode.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"

#include "Foundation/Exception.h"
#include "QuickTime/Movies.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

Foundation::Dictionary change(long long frame, char const* value, char const* status)
{
    return {{"frameCount", Foundation::Value(frame)}, {"value", Foundation::Value(value)},
            {"status", Foundation::Value(status)}};
}

// The timecode track's packets as ffprobe reads them: "pts+duration".
std::vector<std::string> timecodePackets(std::string const& path)
{
    CommandOutput const run = runCommand("ffprobe -v error -select_streams d:0 -show_entries packet=pts,duration "
                                         "-of csv=p=0 '" + path + "'");
    EXPECT_EQ(run.status, 0) << run.text;
    std::vector<std::string> packets;
    for (std::string const& line : splitText(run.text, '\n'))
        if (!line.empty())
            packets.push_back(line.substr(0, line.find(',')) + "+" + line.substr(line.find(',') + 1));
    return packets;
}

// The text the movie layer's reader gives at each movie time.
std::vector<std::string> textsAt(std::string const& path, std::vector<QuickTime::TimeValue> const& times)
{
    QuickTime::Movie const movie = readMovieFile(path);
    std::vector<std::string> texts;
    for (QuickTime::TimeValue time : times)
        texts.push_back(LumoTimecodeUtilities::timecodeDisplayString(movie, time));
    QuickTime::DisposeMovie(movie);
    return texts;
}

} // namespace

TEST(TimecodeTrackFixture, TracksFromChangeTables)
{
    TemporaryFolder const folder;
    struct Case {
        char const* what;
        Foundation::Array table;
        char const* first;
        std::vector<std::string> packets;
        std::vector<QuickTime::TimeValue> times;
        std::vector<std::string> texts;
    } const cases[] = {
        {"increment then end", {change(0, "00000001", "increment"), change(100, "00040001", "end")}, "01:00:00:00",
         {"0+10000", "10000+100"}, {0, 5000, 9900, 10000}, {"01:00:00:00", "01:00:02:00", "01:00:03:24", "01:00:04:00"}},
        {"still", {change(0, "00100000", "still"), change(3, "03100000", "increment"), change(10, "10100000", "end")},
         "00:00:10:00", {"0+100", "100+100", "200+100", "300+700", "1000+100"}, {0, 200, 300, 500, 1000},
         {"00:00:10:00", "00:00:10:00", "00:00:10:03", "00:00:10:05", "00:00:10:10"}},
        {"decrease", {change(0, "05100000", "decrease"), change(3, "00000000", "over")}, "00:00:10:05",
         {"0+100", "100+100", "200+100"}, {0, 100, 200}, {"00:00:10:05", "00:00:10:04", "00:00:10:03"}},
        {"increase ignored", {change(0, "00000002", "increment"), change(4, "00000003", "increase"),
                              change(8, "08000002", "end")},
         "02:00:00:00", {"0+800", "800+100"}, {0, 700, 800}, {"02:00:00:00", "02:00:00:07", "02:00:00:08"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const path = folder.path() + "/timecode.mov";
        createMovieDataFile(path);
        QuickTime::Movie const movie = QuickTime::NewMovie(0);
        QuickTime::SetMovieTimeScale(movie, 2500);
        LumoTimecodeTrackBuilder builder(c.table, 25, 1);
        builder.setTimeScale(2500);
        builder.setSampleDuration(100);
        builder.setMovieFormat(2);
        builder.setReelName(std::string("REEL 7"));
        builder.addTimecodeTrackToQuickTimeMovie(movie);
        ASSERT_EQ(finishMovieDataFile(movie, path), QuickTime::noErr);
        QuickTime::DisposeMovie(movie);

        EXPECT_EQ(ffprobeTag(path, "stream", "timecode"), c.first);
        EXPECT_EQ(ffprobeTag(path, "stream", "reel_name"), "REEL 7");
        EXPECT_EQ(timecodePackets(path), c.packets);
        EXPECT_EQ(textsAt(path, c.times), c.texts);
    }
}

TEST(TimecodeTrackFixture, ContinuousTrackAndFFmpegMovies)
{
    TemporaryFolder const folder;
    std::string const path = folder.path() + "/continuous.mov";
    createMovieDataFile(path);
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    QuickTime::SetMovieTimeScale(movie, 2997);
    AddTimecodeTrackToMovieAssumingContinuousTimecode(movie, 107892, true, 1800, 30000, 1001);
    // None for no duration or a rate that is no movie format.
    AddTimecodeTrackToMovieAssumingContinuousTimecode(movie, 0, false, 0, 25, 1);
    AddTimecodeTrackToMovieAssumingContinuousTimecode(movie, 0, false, 10, 30, 1);
    // A duration (from the clip's file) past a movie's times is refused
    // before any of its track is made.
    EXPECT_THROW(AddTimecodeTrackToMovieAssumingContinuousTimecode(movie, 0, false, 1LL << 40, 25, 1),
                 Foundation::Exception);
    EXPECT_EQ(QuickTime::GetMovieTrackCount(movie), 1);
    ASSERT_EQ(finishMovieDataFile(movie, path), QuickTime::noErr);
    QuickTime::DisposeMovie(movie);
    EXPECT_EQ(ffprobeTag(path, "stream", "timecode"), "01:00:00;00");
    // 29.97 frames a second count 100 units a picture at 2997.
    EXPECT_EQ(timecodePackets(path), std::vector<std::string>{"0+180000"});
    EXPECT_EQ(textsAt(path, {0, 100 * 1799}), (std::vector<std::string>{"01:00:00:00", "01:00:59:29"}));

    // Movies that ffmpeg wrote: the label at their start and a few frames
    // on, as ffprobe and counting on from it give them.
    struct Case {
        char const* fixture;
        // Seconds a frame.
        long long numerator;
        long long denominator;
        std::vector<std::string> texts;
    } const cases[] = {
        {"qt_ff_timecode_2997.mov", 1001, 30000, {"00:59:59:28", "00:59:59:29", "01:00:00:00"}},
        {"qt_ff_timecode_25.mov", 1, 25, {"10:00:00:00", "10:00:00:01", "10:00:00:02"}},
    };
    for (Case const& c : cases) {
        std::string const fixture = fixturePath(c.fixture);
        std::string label = ffprobeTag(fixture, "stream", "timecode");
        std::replace(label.begin(), label.end(), ';', ':');
        QuickTime::Movie const made = readMovieFile(fixture);
        long long const scale = QuickTime::GetMovieTimeScale(made);
        std::vector<std::string> texts;
        // A time just inside each frame.
        for (long long i = 0; i < 3; ++i)
            texts.push_back(LumoTimecodeUtilities::timecodeDisplayString(
                made, static_cast<QuickTime::TimeValue>((i * c.numerator * scale + c.denominator - 1) / c.denominator)));
        EXPECT_EQ(texts.front(), label) << c.fixture;
        EXPECT_EQ(texts, c.texts) << c.fixture;
        QuickTime::DisposeMovie(made);
    }
}

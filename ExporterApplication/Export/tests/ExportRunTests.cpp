// The export run: the user's message for each way a run fails, the
// delegate's messages, and whole movies exported by the command and checked
// by ffprobe.
#include "Export/QTMXFExport.h"

#include "ExportMovies.h"
#include "Foundation/Exception.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/MovieMaking.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <streambuf>

using QuickTime::fourCC;

namespace {

struct RecordingDelegate : QTMXFExportDelegate {
    void exportDidStartWithID(long id) override { events.push_back("start " + std::to_string(id)); }
    void exportDidProgressWithID(long, float percentage) override { percentages.push_back(percentage); }
    void exportDidEndWithID(long id) override { events.push_back("end " + std::to_string(id)); }
    std::vector<std::string> events;
    std::vector<float> percentages;
};

// A stream that takes the first megabyte and then fails, as a full disk does.
class FailingBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(char const*, std::streamsize n) override
    {
        if (written_ + n > (1 << 20))
            return 0;
        written_ += n;
        return n;
    }
    int_type overflow(int_type c) override
    {
        char const one = static_cast<char>(c);
        return traits_type::eq_int_type(c, traits_type::eof()) || xsputn(&one, 1) == 1 ? traits_type::not_eof(c)
                                                                                        : traits_type::eof();
    }

private:
    std::streamsize written_ = 0;
};

struct FailingStream : std::ostream {
    FailingBuffer buffer;
    FailingStream() : std::ostream(nullptr) { rdbuf(&buffer); }
};

std::string runMessage(QTMXFExport& run, std::string const& movie, std::string const& mxf, RecordingDelegate& delegate)
{
    try {
        run.exportMovie(movie, 7, mxf, MovieSource::AnamorphicNotGiven, &delegate);
    } catch (Foundation::Exception const& failure) {
        EXPECT_EQ(failure.name(), "Export Failed");
        return failure.reason();
    }
    return "";
}

} // namespace

TEST(ExportRun, EachFailureGivesItsMessage)
{
    std::string const folder = scratchFolder("export-run-messages");
    std::string const good = folder + "/good.mov";
    makeExportMovie({}, good);
    ExportMovieSpec avc1;
    avc1.codec = fourCC("avc1");
    makeExportMovie(avc1, folder + "/avc1.mov");
    std::ofstream(folder + "/text.mov") << "this is no movie\n";
    std::ofstream(folder + "/empty.mov");
    std::ofstream(folder + "/exists.mxf") << "keep me";

    struct Case {
        char const* name;
        std::string movie;
        std::string mxf;
        bool failingStream;
        char const* message;
    };
    Case const cases[] = {
        {"unwritable folder", good, folder + "/missing/out.mxf", false, "Error opening MXF file"},
        {"existing file", good, folder + "/exists.mxf", false, "Error opening MXF file"},
        {"unsupported codec", folder + "/avc1.mov", folder + "/avc1.mxf", false, "Error opening movie"},
        {"empty file", folder + "/empty.mov", folder + "/empty.mxf", false, "QuickTime error opening movie (-2048)"},
        // Text read as atoms: its first "size" runs past the file.
        {"text file", folder + "/text.mov", folder + "/text.mxf", false, "QuickTime error opening movie (-2002)"},
        {"stream fails", good, folder + "/failing.mxf", true, "Error writing MXF file"},
        {"written", good, folder + "/good.mxf", false, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        QTMXFExport run;
        if (c.failingStream)
            run.streamFactory = [](int descriptor) {
                ::close(descriptor);
                return std::make_shared<FailingStream>();
            };
        RecordingDelegate delegate;
        EXPECT_EQ(runMessage(run, c.movie, c.mxf, delegate), c.message);
        // The end is told whatever happened; the start only once the movie is open.
        ASSERT_FALSE(delegate.events.empty());
        EXPECT_EQ(delegate.events.back(), "end 7");
        if (std::string(c.message).empty()) {
            ASSERT_FALSE(delegate.percentages.empty());
            EXPECT_FLOAT_EQ(delegate.percentages.back(), 1.0f);
            EXPECT_TRUE(std::is_sorted(delegate.percentages.begin(), delegate.percentages.end()));
        }
    }
    // The file that was there stays as it was.
    std::ifstream kept(folder + "/exists.mxf");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

TEST(ExportRun, ProgressWithoutATotalIsIgnored)
{
    QTMXFExport run;
    RecordingDelegate delegate;
    std::string const folder = scratchFolder("export-run-progress");
    // Tell the run its delegate through a run that fails at once.
    runMessage(run, folder + "/none.mov", folder + "/missing/out.mxf", delegate);
    run.progress(5, 0);
    run.progress(-1, 50);
    EXPECT_TRUE(delegate.percentages.empty());
    run.progress(25, 50);
    EXPECT_EQ(delegate.percentages, std::vector<float>{0.5f});
}

// The command over a D-10 movie with four 24-bit tracks and timecode
// 10:00:00:00; ffprobe reads what it wrote.
TEST(ExportRun, CommandWritesAD10ClipThatFfprobeReads)
{
    std::string const folder = scratchFolder("export-run-command");
    ExportMovieSpec spec;
    spec.timecodeStart = 900000;
    spec.picture = d10FixtureSample;
    makeExportMovie(spec, folder + "/movie.mov");
    std::string const exportCommand =
        std::string(OUTPOST_EXPORT) + " '" + folder + "/movie.mov' '" + folder + "/clip.mxf'";
    CommandOutput const result = runCommand(exportCommand);
    EXPECT_EQ(result.status, 0) << result.text;
    EXPECT_NE(result.text.find("Starting\n"), std::string::npos) << result.text;
    EXPECT_NE(result.text.find("100%\nComplete\n"), std::string::npos) << result.text;

    CommandOutput const probe = runCommand("ffprobe -v error -show_entries "
                                           "stream=codec_name,channels:format_tags=timecode:stream_tags=timecode "
                                           "-of default=nw=1 '" + folder + "/clip.mxf'");
    EXPECT_NE(probe.text.find("codec_name=mpeg2video"), std::string::npos) << probe.text;
    EXPECT_NE(probe.text.find("channels=4"), std::string::npos) << probe.text;
    EXPECT_NE(probe.text.find("timecode=10:00:00:00"), std::string::npos) << probe.text;

    // An existing output is refused.
    CommandOutput const again = runCommand(exportCommand);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.text.find("Error opening MXF file"), std::string::npos) << again.text;
}

// A D-10 movie that ffmpeg wrote itself: ffprobe counts its frames in the
// clip, with the codec, the channels and the timecode; mediainfo names the
// format and the timecode.
TEST(ExportRun, FfmpegMadeD10MovieExports)
{
    std::string const folder = scratchFolder("export-run-ffmpeg");
    std::string const clip = folder + "/clip.mxf";
    QTMXFExport run;
    RecordingDelegate delegate;
    EXPECT_EQ(runMessage(run, fixturePath("export_ffmpeg_d10.mov"), clip, delegate), "");
    CommandOutput const probe = runCommand("ffprobe -v error -count_frames -show_entries "
                                           "stream=codec_name,channels,nb_read_frames:format_tags=timecode "
                                           "-of default=nw=1 '" + clip + "'");
    for (char const* line : {"codec_name=mpeg2video\nnb_read_frames=50", "channels=4", "timecode=10:00:00:00"})
        EXPECT_NE(probe.text.find(line), std::string::npos) << line << "\n" << probe.text;
    CommandOutput const info = runCommand("mediainfo '" + clip + "'");
    EXPECT_NE(info.text.find("IMX 50"), std::string::npos) << info.text;
    EXPECT_NE(info.text.find("10:00:00:00"), std::string::npos) << info.text;
}

// The export run: the user's message for each way a run fails, the
// delegate's messages, and whole movies exported by the command and checked
// by ffprobe.
#include "Export/QTMXFExport.h"

#include "ExportMovies.h"
#include "Foundation/Exception.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/HeaderMetadata.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <regex>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <streambuf>

using QuickTime::fourCC;

namespace {

struct RecordingDelegate : QTMXFExportDelegate {
    void exportDidStartWithID(long id) override
    {
        events.push_back("start " + std::to_string(id));
        if (started)
            started();
    }
    void exportDidProgressWithID(long, float percentage) override { percentages.push_back(percentage); }
    void exportDidEndWithID(long id) override { events.push_back("end " + std::to_string(id)); }
    std::vector<std::string> events;
    std::vector<float> percentages;
    // Called once the movie is open.
    std::function<void()> started;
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

std::string runMessage(QTMXFExport& run, std::string const& movie, std::string const& mxf, RecordingDelegate& delegate,
                       int anamorphic = MovieSource::AnamorphicNotGiven)
{
    try {
        run.exportMovie(movie, 7, mxf, anamorphic, &delegate);
    } catch (Foundation::Exception const& failure) {
        EXPECT_EQ(failure.name(), "Export Failed");
        return failure.reason();
    }
    return "";
}

// Keeps every edit unit the sequential reader hands over.
struct CollectingUnits : PaldMXFReaderDelegate {
    bool editUnitDidEnd(Foundation::Dictionary const& essence) override
    {
        units.push_back(essence);
        return true;
    }
    std::vector<Foundation::Dictionary> units;
};

std::vector<Foundation::Dictionary> readUnits(PaldMXF& mxf)
{
    CollectingUnits collected;
    auto const reader = mxf.createSequentialReader();
    reader->setDelegate(&collected);
    reader->startReading();
    return collected.units;
}

// The movie of a spec exported by one run; the clip's path ("" when the run failed).
std::string exportedClip(ExportMovieSpec const& spec, std::string const& name)
{
    std::string const folder = scratchFolder(name);
    makeExportMovie(spec, folder + "/movie.mov");
    QTMXFExport run;
    RecordingDelegate delegate;
    std::string const message = runMessage(run, folder + "/movie.mov", folder + "/clip.mxf", delegate);
    EXPECT_EQ(message, "");
    return message.empty() ? folder + "/clip.mxf" : "";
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
    std::string const cut = folder + "/cut.mov";
    makeExportMovie({}, cut);
    std::string const notAMovie =
        "The file is not a movie this system reads: it exports QuickTime movies of D-10, DV or MPEG HD pictures";

    struct Case {
        char const* name;
        std::string movie;
        std::string mxf;
        bool failingStream;
        std::string message;
        // Cut to half its length once it is open: its later samples are gone.
        bool cutAfterOpen = false;
    };
    Case const cases[] = {
        // The output as the user named it, and what the export writes.
        {"missing folder", good, folder + "/missing/out.mxf", false,
         "The folder '" + folder + "/missing' does not exist: the export writes its clip into an existing folder"},
        {"existing file", good, folder + "/exists.mxf", false,
         "A file named 'exists.mxf' is in '" + folder +
             "' already: the export writes a new clip file and never replaces one"},
        {"unsupported codec", folder + "/avc1.mov", folder + "/avc1.mxf", false,
         "The movie's pictures are not D-10, DV or MPEG HD, the kinds of picture this system exports"},
        {"empty file", folder + "/empty.mov", folder + "/empty.mxf", false, notAMovie},
        // Text read as atoms: its first "size" runs past the file.
        {"text file", folder + "/text.mov", folder + "/text.mxf", false, notAMovie},
        {"stream fails", good, folder + "/failing.mxf", true, "Error writing MXF file"},
        // The read of a sample past the new end fails (readErr): the movie,
        // not the volume, and no status.
        {"cut after open", cut, folder + "/cut.mxf", false,
         "The movie could not be read to its end: a picture or sound sample it lists is missing or cut short, as "
         "when the file is changed or cut while it is exported",
         true},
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
        if (c.cutAfterOpen)
            delegate.started = [&] {
                std::filesystem::resize_file(c.movie, std::filesystem::file_size(c.movie) / 2);
            };
        EXPECT_EQ(runMessage(run, c.movie, c.mxf, delegate), c.message);
        // A failed run leaves nothing at the clip's name, however far it got.
        if (!c.message.empty() && c.mxf != folder + "/exists.mxf")
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(c.mxf)));
        // The end is told whatever happened; the start only once the movie is open.
        ASSERT_FALSE(delegate.events.empty());
        EXPECT_EQ(delegate.events.back(), "end 7");
        if (c.message.empty()) {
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
    // No temporary file is left, and the names of the failed runs are free
    // for the next: the same clip tried again is written.
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    QTMXFExport again;
    RecordingDelegate delegate;
    EXPECT_EQ(runMessage(again, good, folder + "/failing.mxf", delegate), "");
    EXPECT_GT(std::filesystem::file_size(folder + "/failing.mxf"), 16896u);
}

// The clip's name is given only to a complete file: a link planted at the
// name or a folder that is a link never takes the clip elsewhere, and a file
// that appears at the name while the clip is written is kept, the clip not.
TEST(ExportRun, TheClipIsNamedOnlyWhenCompleteAndNeverThroughALink)
{
    std::string const folder = scratchFolder("export-run-partial");
    std::string const good = folder + "/good.mov";
    makeExportMovie({}, good);
    std::filesystem::create_directories(folder + "/elsewhere");
    std::filesystem::create_directories(folder + "/out");
    std::filesystem::create_symlink(folder + "/elsewhere/planted.mxf", folder + "/out/planted.mxf");
    std::filesystem::create_directory_symlink(folder + "/elsewhere", folder + "/linked");

    struct Case {
        char const* what;
        std::string mxf;
        std::string message;
    } const cases[] = {
        {"a dangling link at the name", folder + "/out/planted.mxf",
         "A file named 'planted.mxf' is in '" + folder +
             "/out' already: the export writes a new clip file and never replaces one"},
        {"a folder that is a link", folder + "/linked/clip.mxf",
         "'" + folder + "/linked' is not a folder the export can write into: it writes its clip into a folder "
                        "itself, never through a link"},
    };
    for (Case const& c : cases) {
        QTMXFExport run;
        RecordingDelegate delegate;
        EXPECT_EQ(runMessage(run, good, c.mxf, delegate), c.message) << c.what;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/elsewhere"));

    // While it is written the clip is a hidden partial file; a file that
    // takes the name meanwhile is left alone and the clip is not kept.
    QTMXFExport run;
    RecordingDelegate delegate;
    std::vector<std::string> seen;
    delegate.started = [&] {
        for (auto const& entry : std::filesystem::directory_iterator(folder + "/out"))
            seen.push_back(entry.path().filename().string());
        std::ofstream(folder + "/out/clip.mxf") << "theirs";
    };
    EXPECT_EQ(runMessage(run, good, folder + "/out/clip.mxf", delegate),
              "A file of the clip's name appeared while it was written");
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{".clip.mxf.partial", "planted.mxf"}));
    std::ifstream theirs(folder + "/out/clip.mxf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
    EXPECT_FALSE(std::filesystem::exists(folder + "/out/.clip.mxf.partial"));
}

// Eight channels of 24 bits would make a clip the house profile refuses (it
// takes eight of 16 bits only): the movie is refused at its check, in words,
// and nothing is written.
TEST(ExportRun, AD10MovieOfEight24BitTracksIsRefusedBeforeAnythingIsWritten)
{
    std::string const folder = scratchFolder("export-run-eight-24");
    ExportMovieSpec spec;
    spec.soundTracks = 8;
    spec.bytesPerSample = 3;
    spec.picture = d10FixtureSample;
    makeExportMovie(spec, folder + "/movie.mov");
    QTMXFExport run;
    RecordingDelegate delegate;
    EXPECT_EQ(runMessage(run, folder + "/movie.mov", folder + "/clip.mxf", delegate),
              "A D-10 movie with more than four sound tracks of 24 bits is not a movie this system exports: D-10 "
              "clips carry four sound channels of up to 24 bits or eight of 16 bits");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

// The command over every movie the check refuses and over files that are
// no movie: each says in words what the file is and what is exported
// instead, on its output and its errors alike, and writes nothing; no text
// of a check, no status and no word of the volume reaches the terminal.
TEST(ExportRun, RefusedMoviesSayWhatTheyAreThroughTheCommand)
{
    std::string const folder = scratchFolder("export-run-refusals");
    struct Case {
        std::string name;
        std::string movie;
        std::string sentence;
    };
    std::vector<Case> cases;
    for (RefusedExportMovie const& refused : refusedExportMovies()) {
        ExportMovieSpec spec;
        refused.change(spec);
        std::string const movie = folder + "/" + refused.name + ".mov";
        makeExportMovie(spec, movie);
        cases.push_back({refused.name, movie, refused.sentence});
    }
    std::ofstream(folder + "/text.mov") << "this is no movie\n";
    cases.push_back({"text", folder + "/text.mov",
                     "The file is not a movie this system reads: it exports QuickTime movies of D-10, DV or MPEG HD "
                     "pictures"});
    cases.push_back({"missing", folder + "/missing.mov", "The movie file cannot be found"});
    static std::regex const status("\\(-?[0-9]+\\)");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const clip = folder + "/out/" + c.name + ".mxf";
        std::filesystem::create_directories(folder + "/out");
        CommandOutput const run =
            runCommand(std::string(OUTPOST_EXPORT) + " --log '" + c.movie + "' '" + clip + "'", true);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.text.find(c.sentence + "\n"), std::string::npos) << run.text;
        EXPECT_EQ(run.text.find("assertion failure"), std::string::npos) << run.text;
        EXPECT_EQ(run.text.find("valid"), std::string::npos) << run.text;
        EXPECT_EQ(run.text.find("succeeded"), std::string::npos) << run.text;
        EXPECT_EQ(run.text.find("volume"), std::string::npos) << run.text;
        EXPECT_FALSE(std::regex_search(run.text, status)) << run.text;
        EXPECT_TRUE(std::filesystem::is_empty(folder + "/out"));
    }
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
    EXPECT_NE(again.text.find("A file named 'clip.mxf' is in '" + folder + "' already"), std::string::npos)
        << again.text;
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
    // Its four 16-bit tracks make a clip of four 24-bit channels, the form
    // D-10 clips take, which the validating reader passes.
    EXPECT_EQ(validatingReaderFindings(clip), std::set<std::string>{});
}

// ffmpeg's D-10 movie without the element header in its samples is a D-10
// movie too: its clip holds the same pictures as the one of the movie with
// the header.
TEST(ExportRun, AD10MovieOfPlainFramesExportsTheSamePictures)
{
    std::string const folder = scratchFolder("export-run-plain-d10");
    std::vector<std::vector<Foundation::Data>> pictures;
    for (char const* name : {"export_ffmpeg_d10.mov", "export_ffmpeg_d10_plain.mov"}) {
        SCOPED_TRACE(name);
        std::string const clip = folder + "/" + name + ".mxf";
        QTMXFExport run;
        RecordingDelegate delegate;
        ASSERT_EQ(runMessage(run, fixturePath(name), clip, delegate), "");
        std::shared_ptr<PaldMXF> const mxf = PaldObjCAPI::createWithFile(clip);
        std::vector<Foundation::Data> frames;
        for (Foundation::Dictionary const& unit : readUnits(*mxf))
            if (Foundation::Data const* picture = PaldMXFEssenceAccessors::pictureElement(unit))
                frames.push_back(*picture);
        EXPECT_EQ(frames.size(), 50u);
        pictures.push_back(std::move(frames));
    }
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the pictures differ";
}

// The written clip read back by our validating reader: the house profile's
// validators find nothing (four channels of 24 bits, eight of 16), the
// identification is the export's, each picture element is the movie's
// sample without its 20-byte header and each sound channel the movie's PCM.
TEST(ExportRun, WrittenD10ClipReadsBackAsTheMovie)
{
    // A movie of fewer tracks than the clip's four (or eight) channels: the
    // rest are silent, and the element's flags name the movie's tracks.
    struct Case {
        int tracks;
        unsigned bytes;
        int carried;
        std::set<std::string> findings;
    };
    Case const cases[] = {
        {4, 3, 4, {}},
        {8, 2, 8, {}},
        {2, 3, 4, {}},
        {1, 3, 4, {}},
        {0, 3, 4, {}},
        {6, 2, 8, {}},
        // Sixteen-bit tracks of four or fewer are carried in 24-bit words.
        {4, 2, 4, {}},
        {2, 2, 4, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.tracks) + " x " + std::to_string(c.bytes * 8));
        ExportMovieSpec spec;
        spec.timecodeStart = 900000;
        spec.soundTracks = c.tracks;
        spec.bytesPerSample = c.bytes;
        spec.picture = d10FixtureSample;
        std::string const clip = exportedClip(
            spec, "export-run-readback-" + std::to_string(c.tracks) + "x" + std::to_string(c.bytes * 8));
        ASSERT_NE(clip, "");
        EXPECT_EQ(validatingReaderFindings(clip), c.findings);

        // ffmpeg decodes the sound element into the movie's samples, channel
        // after channel, each widened to 24 bits.
        std::string const pcm = clip + ".s24";
        ASSERT_EQ(runCommand("ffmpeg -v fatal -y -i '" + clip + "' -map 0:a -f s24le '" + pcm + "'").status, 0);
        std::vector<unsigned char> const decoded = readFileBytes(pcm);
        ASSERT_EQ(decoded.size(), 50u * 1920 * 3 * static_cast<std::size_t>(c.carried));
        bool sameSound = true;
        for (std::size_t at = 0; at < decoded.size(); at += 3) {
            std::size_t const frame = at / 3;
            int const track = static_cast<int>(frame % static_cast<std::size_t>(c.carried));
            long const index = static_cast<long>(frame / static_cast<std::size_t>(c.carried));
            std::uint32_t const value = decoded[at] | (decoded[at + 1] << 8) | (decoded[at + 2] << 16);
            std::uint32_t const expected =
                track < c.tracks ? exportSoundSample(track, index, c.bytes) << (c.bytes == 3 ? 0 : 8) : 0;
            sameSound = sameSound && value == expected;
        }
        EXPECT_TRUE(sameSound);

        std::shared_ptr<PaldMXF> const mxf = PaldObjCAPI::createWithFile(clip);
        ASSERT_TRUE(mxf->userMetadata().has_value());
        Foundation::Dictionary const& metadata = *mxf->userMetadata();
        using namespace PaldMXFUserMetadataAccessors;
        EXPECT_EQ(companyName(metadata), Foundation::Value("VORN"));
        EXPECT_EQ(productName(metadata), Foundation::Value("Skiffa"));
        // Named, never a property of no length; the platform is this one.
        EXPECT_EQ(versionString(metadata), Foundation::Value(std::string(SKIFFA_PROJECT_VERSION)));
        Foundation::Value const& product = valueForKey(metadata, "ProductIdentification");
        ASSERT_TRUE(product.is<Foundation::Dictionary>());
        Foundation::Value const& uid = valueForKey(product.as<Foundation::Dictionary>(), "ProductUID");
        ASSERT_TRUE(uid.is<Foundation::Data>());
        Foundation::Data const& uidBytes = uid.as<Foundation::Data>();
        EXPECT_EQ(std::vector<unsigned char>(uidBytes.data(), uidBytes.data() + uidBytes.size()),
                  (std::vector<unsigned char>{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x0E, 0x06, 0x01, 0x20,
                                              0x02, 0x41, 0x02, 0x00}));
        EXPECT_EQ(startTimecode(metadata).integerValue(), 900000);
        EXPECT_EQ(channelCount(metadata).integerValue(), c.carried);
        EXPECT_EQ(quantizationBits(metadata).integerValue(), c.carried == 4 ? 24 : 16);

        std::vector<Foundation::Dictionary> const units = readUnits(*mxf);
        ASSERT_EQ(units.size(), 50u);
        long first = 0;
        for (std::size_t u = 0; u < units.size(); ++u) {
            SCOPED_TRACE(u);
            Foundation::Data const* picture = PaldMXFEssenceAccessors::pictureElement(units[u]);
            Foundation::Array const* sound = PaldMXFEssenceAccessors::soundChannelElements(units[u]);
            ASSERT_TRUE(picture != nullptr && sound != nullptr);
            std::vector<std::uint8_t> const sample = d10FixtureSample(static_cast<int>(u));
            ASSERT_EQ(picture->size() + 20, sample.size());
            EXPECT_TRUE(std::equal(picture->data(), picture->data() + picture->size(), sample.begin() + 20));
            // One D-10 sound element: 4 bytes of header, then 8 channels of
            // 32-bit words, each its channel number in bits 0-2 and its
            // 24-bit sample from bit 4; two-byte samples are the upper 16.
            ASSERT_EQ(sound->size(), 1u);
            ASSERT_TRUE((*sound)[0].is<Foundation::Data>());
            Foundation::Data const& element = (*sound)[0].as<Foundation::Data>();
            ASSERT_EQ(element.size(), 4u + 32 * 1920);
            EXPECT_EQ(element[3], 0xFF >> (8 - c.tracks)) << "the valid channels";
            bool same = true;
            for (std::size_t i = 0; i < 1920; ++i)
                for (unsigned ch = 0; ch < 8; ++ch) {
                    unsigned char const* w = element.data() + 4 + (i * 8 + ch) * 4;
                    std::uint32_t const word = w[0] | (w[1] << 8) | (w[2] << 16) | (std::uint32_t{w[3]} << 24);
                    int const track = static_cast<int>(ch);
                    std::uint32_t const expected =
                        track < c.tracks
                            ? exportSoundSample(track, first + static_cast<long>(i), c.bytes) << (c.bytes == 3 ? 0 : 8)
                            : 0;
                    same = same && (word & 0x7) == ch && ((word >> 4) & 0xFFFFFF) == expected;
                }
            EXPECT_TRUE(same);
            first += 1920;
        }
    }
}

// At 30000/1001 the sound of an edit unit is 1602, 1601, 1602, 1601, 1602
// samples in turn, as ffprobe's packet sizes show (ffmpeg hands a D-10
// element over decoded, 4 channels of 3 bytes; a DV clip has one 2-byte
// channel a stream); our reader finds the D-10 elements' sequence numbers 1
// to 5. Drop-frame timecode 01:00:00;00 is frame 107892.
TEST(ExportRun, At2997TheSoundFollowsTheFiveFrameSequence)
{
    // A 525-line DV frame: ten DIF sequences, each starting with its header block.
    auto const dvFrame = [](int) {
        std::vector<std::uint8_t> dif(120000, 0);
        for (std::size_t sequence = 0; sequence < 10; ++sequence) {
            dif[sequence * 12000] = 0x1F;
            dif[sequence * 12000 + 1] = static_cast<std::uint8_t>(sequence << 4 | 0x07);
        }
        return dif;
    };
    struct Case {
        char const* name;
        QuickTime::OSType codec;
        int height;
        unsigned bytes;
        std::function<std::vector<std::uint8_t>(int)> picture;
        // ffprobe's packet size of a sample.
        std::size_t packetBytesPerSample;
        // Of our reader's elements: how many, their header, bytes per sample.
        std::size_t elements;
        std::size_t header;
        std::size_t elementBytesPerSample;
    };
    Case const cases[] = {
        {"d10", fourCC("mx5n"), 512, 3, nullptr, 4 * 3, 1, 4, 32},
        {"dv", fourCC("dvc "), 480, 2, dvFrame, 2, 4, 0, 2},
    };
    long const sequence[] = {1602, 1601, 1602, 1601, 1602};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExportMovieSpec spec;
        spec.codec = c.codec;
        spec.height = c.height;
        spec.timeScale = 2997;
        spec.sampleDuration = 100;
        spec.frames = 61;
        spec.bytesPerSample = c.bytes;
        spec.picture = c.picture;
        spec.timecodeStart = 107892;
        spec.dropFrame = true;
        std::string const clip = exportedClip(spec, std::string("export-run-2997-") + c.name);
        ASSERT_NE(clip, "");

        // The pictures here are no real ones: ffmpeg's complaints of them are not heard.
        CommandOutput const packets = runCommand("ffprobe -v error -select_streams a:0 -show_entries packet=size "
                                                 "-of csv=p=0 '" + clip + "' 2>/dev/null");
        ASSERT_EQ(packets.lines.size(), 61u) << packets.text;
        for (std::size_t u = 0; u < packets.lines.size(); ++u)
            EXPECT_EQ(packets.lines[u], std::to_string(c.packetBytesPerSample * sequence[u % 5])) << u;
        CommandOutput const timecode = runCommand("ffprobe -v error -show_entries format_tags=timecode "
                                                  "-of default=nw=1 '" + clip + "' 2>/dev/null");
        EXPECT_EQ(timecode.lines, std::vector<std::string>{"TAG:timecode=01:00:00;00"});

        std::shared_ptr<PaldMXF> const mxf = PaldObjCAPI::createWithFile(clip);
        ASSERT_TRUE(mxf->userMetadata().has_value());
        EXPECT_EQ(PaldMXFUserMetadataAccessors::startTimecode(*mxf->userMetadata()).integerValue(), 107892);
        EXPECT_TRUE(PaldMXFUserMetadataAccessors::dropFrame(*mxf->userMetadata()));
        std::vector<Foundation::Dictionary> const units = readUnits(*mxf);
        ASSERT_EQ(units.size(), 61u);
        for (std::size_t u = 0; u < units.size(); ++u) {
            SCOPED_TRACE(u);
            Foundation::Array const* sound = PaldMXFEssenceAccessors::soundChannelElements(units[u]);
            ASSERT_TRUE(sound != nullptr);
            ASSERT_EQ(sound->size(), c.elements);
            for (Foundation::Value const& value : *sound) {
                ASSERT_TRUE(value.is<Foundation::Data>());
                Foundation::Data const& element = value.as<Foundation::Data>();
                std::size_t const samples = static_cast<std::size_t>(sequence[u % 5]);
                ASSERT_EQ(element.size(), c.header + c.elementBytesPerSample * samples);
                if (c.header != 0) {
                    EXPECT_EQ(std::size_t{element[0]}, u % 5 + 1);
                }
            }
        }
    }
}

// MPEG HD movies that ffmpeg made (long GOP of 12 and of 15 pictures with B
// pictures, mono tracks of 16 and of 24 bits, timecode): the clip passes
// the validating reader, its metadata is the codec row's (its origin 0), each edit unit
// carries one AES3 element per channel of the unit's samples, its picture
// elements are the movie's samples and ffmpeg decodes the same pictures
// from the clip as from the movie. ffmpeg gives the 1440x1080 track its
// stored width (its pixel aspect apart), so that movie is 16:9 only as the
// export request's anamorphic one.
TEST(ExportRun, FfmpegMadeMPEGHDMoviesKeepTheirPictures)
{
    struct Case {
        char const* fixture;
        std::int64_t maxGOP;
        std::int64_t profileAndLevel;
        std::int64_t bitRate;
        std::int64_t channels;
        std::int64_t bits;
        std::size_t frames;
        char const* timecode;
        int anamorphic;
    };
    Case const cases[] = {
        {"export_ffmpeg_hdv3.mov", 12, 0x46, 25000000, 2, 16, 50, "01:00:00:00", MovieSource::AnamorphicYes},
        {"export_ffmpeg_xdv2.mov", 15, 0x44, 35000000, 4, 24, 63, "01:00:00;00", MovieSource::AnamorphicNotGiven},
    };
    long const ntsc[] = {1602, 1601, 1602, 1601, 1602};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string const movie = fixturePath(c.fixture);
        std::string const clip = scratchFolder(std::string("export-run-hd-") + c.fixture) + "/clip.mxf";
        QTMXFExport run;
        RecordingDelegate delegate;
        ASSERT_EQ(runMessage(run, movie, clip, delegate, c.anamorphic), "");
        EXPECT_EQ(validatingReaderFindings(clip), std::set<std::string>{});

        std::shared_ptr<PaldMXF> const mxf = PaldObjCAPI::createWithFile(clip);
        ASSERT_TRUE(mxf->userMetadata().has_value());
        Foundation::Dictionary const& metadata = *mxf->userMetadata();
        using namespace PaldMXFUserMetadataAccessors;
        EXPECT_EQ(essenceFormat(metadata).integerValue(), PaldEssenceFormat::MPEGHD);
        EXPECT_EQ(maxGOP(metadata).integerValue(), c.maxGOP);
        EXPECT_EQ(profileAndLevel(metadata).integerValue(), c.profileAndLevel);
        EXPECT_EQ(bitRate(metadata).integerValue(), c.bitRate);
        EXPECT_EQ(channelCount(metadata).integerValue(), c.channels);
        EXPECT_EQ(quantizationBits(metadata).integerValue(), c.bits);
        EXPECT_FALSE(progressive(metadata));
        EXPECT_EQ(aspectRatioNumerator(metadata).integerValue(), 16);
        EXPECT_EQ(aspectRatioDenominator(metadata).integerValue(), 9);
        EXPECT_EQ(duration(metadata).integerValue(), static_cast<std::int64_t>(c.frames));
        // ffmpeg shows each picture a frame after its decode time and starts
        // the track there: no picture comes before the first one shown.
        EXPECT_EQ(origin(metadata).integerValue(), 0);

        std::vector<Foundation::Dictionary> const units = readUnits(*mxf);
        ASSERT_EQ(units.size(), c.frames);
        bool const at2997 = c.frames == 63;
        for (std::size_t u = 0; u < units.size(); ++u) {
            SCOPED_TRACE(u);
            Foundation::Array const* sound = PaldMXFEssenceAccessors::soundChannelElements(units[u]);
            ASSERT_TRUE(sound != nullptr);
            ASSERT_EQ(sound->size(), static_cast<std::size_t>(c.channels));
            std::size_t const samples = at2997 ? static_cast<std::size_t>(ntsc[u % 5]) : 1920;
            for (Foundation::Value const& element : *sound) {
                ASSERT_TRUE(element.is<Foundation::Data>());
                EXPECT_EQ(element.as<Foundation::Data>().size(), samples * static_cast<std::size_t>(c.bits / 8));
            }
        }

        std::vector<std::string> const moviePictures = decodedPictureHashes(movie);
        EXPECT_EQ(moviePictures.size(), c.frames);
        // ffmpeg complains of the clip's empty version string (the command
        // has no bundle version to name): only fatal errors are heard.
        EXPECT_EQ(decodedPictureHashes(clip, "", "-v fatal"), moviePictures);
        // Each picture element is the movie's sample, byte for byte.
        std::vector<std::string> elements;
        for (PacketHash const& packet : framemd5Packets(clip, "-v fatal", "0:v"))
            elements.push_back(std::to_string(packet.size) + " " + packet.hash);
        EXPECT_EQ(elements, videoPacketHashes(movie));
        CommandOutput const probe = runCommand("ffprobe -v error -show_entries format_tags=timecode "
                                               "-of default=nw=1 '" + clip + "'");
        EXPECT_EQ(probe.lines, std::vector<std::string>{std::string("TAG:timecode=") + c.timecode});
    }
}

// A DV clip carries four sound channels: a movie of two tracks, or of none,
// is exported with the others silent, and the clip passes the validating
// reader.
TEST(ExportRun, ADVMovieOfFewerTracksCarriesFourChannelsTheRestSilent)
{
    struct Case {
        int tracks;
        char const* drop;
    } const cases[] = {
        {2, "-map -0:a:2 -map -0:a:3"},
        {0, "-map -0:a"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.tracks);
        std::string const folder = scratchFolder("export-run-dv-tracks-" + std::to_string(c.tracks));
        std::string const movie = folder + "/fewer.mov", clip = folder + "/clip.mxf";
        ASSERT_EQ(runCommand("ffmpeg -v error -y -i '" + fixturePath("export_ffmpeg_dv625.mov") + "' -map 0 " +
                             c.drop + " -c copy -video_track_timescale 25 -movie_timescale 25 '" + movie + "'")
                      .status,
                  0);
        QTMXFExport run;
        RecordingDelegate delegate;
        ASSERT_EQ(runMessage(run, movie, clip, delegate), "");
        EXPECT_EQ(validatingReaderFindings(clip), std::set<std::string>{});
        CommandOutput const probe = runCommand("ffprobe -v error -select_streams a -show_entries stream=index "
                                               "-of csv=p=0 '" + clip + "'");
        EXPECT_EQ(probe.lines.size(), 4u) << probe.text;
        // The movie's channels sound; the others are silence.
        for (int channel = 0; channel < 4; ++channel) {
            CommandOutput const level = runCommand("ffmpeg -hide_banner -i '" + clip + "' -map 0:a:" +
                                                   std::to_string(channel) + " -af volumedetect -f null - 2>&1");
            EXPECT_EQ(level.text.find("max_volume: -91.0 dB") != std::string::npos, channel >= c.tracks)
                << channel << "\n" << level.text;
        }
    }
}

// DV movies that ffmpeg made, 625 'dvcp' and 525 'dvc ', with four mono
// 16-bit tracks: exported as anamorphic their clips show 16:9 to ffprobe,
// otherwise 4:3; the clips pass the validating reader, and their frames are
// the movie's but for the display mode.
TEST(ExportRun, FfmpegMadeDVMoviesTakeTheirAspectRatio)
{
    struct Case {
        char const* fixture;
        int anamorphic;
        char const* aspect;
        // Of every DIF sequence: broadcast system x 10 + display mode.
        std::set<int> modes;
    };
    // ffmpeg writes broadcast system 0 in both line standards.
    Case const cases[] = {
        {"export_ffmpeg_dv625.mov", MovieSource::AnamorphicYes, "16:9", {2}},
        {"export_ffmpeg_dv625.mov", MovieSource::AnamorphicNo, "4:3", {0}},
        {"export_ffmpeg_dv525.mov", MovieSource::AnamorphicYes, "16:9", {2}},
        {"export_ffmpeg_dv525.mov", MovieSource::AnamorphicNo, "4:3", {0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.aspect);
        std::string const movie = fixturePath(c.fixture);
        std::string const clip = scratchFolder(std::string("export-run-dv-") + c.fixture + "-" +
                                               std::to_string(c.anamorphic)) + "/clip.mxf";
        QTMXFExport run;
        RecordingDelegate delegate;
        try {
            run.exportMovie(movie, 3, clip, c.anamorphic, &delegate);
        } catch (Foundation::Exception const& failure) {
            ADD_FAILURE() << failure.reason();
            continue;
        }
        CommandOutput const probe = runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                               "stream=codec_name,display_aspect_ratio -of default=nw=1 '" + clip + "'");
        EXPECT_EQ(probe.lines, (std::vector<std::string>{"codec_name=dvvideo",
                                                         std::string("display_aspect_ratio=") + c.aspect}));
        EXPECT_EQ(validatingReaderFindings(clip), std::set<std::string>{});

        // Byte for byte the movie's frames (as ffmpeg copies them out), but
        // for the display mode of the source control pack that each DIF
        // sequence's number points at.
        std::string const frames = clip + ".dv";
        ASSERT_EQ(runCommand("ffmpeg -v error -y -i '" + movie + "' -map 0:v -c copy -f rawvideo '" + frames + "'").status, 0);
        std::vector<unsigned char> const dif = readFileBytes(frames);
        std::shared_ptr<PaldMXF> const mxf = PaldObjCAPI::createWithFile(clip);
        std::vector<Foundation::Dictionary> const units = readUnits(*mxf);
        ASSERT_FALSE(units.empty());
        std::size_t at = 0;
        std::set<int> modes;
        bool same = true;
        for (Foundation::Dictionary const& unit : units) {
            Foundation::Data const* picture = PaldMXFEssenceAccessors::pictureElement(unit);
            ASSERT_TRUE(picture != nullptr);
            ASSERT_LE(at + picture->size(), dif.size());
            for (std::size_t sequence = 0; sequence < picture->size(); sequence += 12000) {
                unsigned char const* const written = picture->data() + sequence;
                std::size_t const pack = 2 + ((written[1] & 0x10) != 0 ? 248 : 453);
                unsigned const system = written[pack + 1] & 0x03;
                modes.insert(static_cast<int>((system * 10) + (written[pack] & 0x07)));
                unsigned char const* const read = dif.data() + at + sequence;
                same = same && std::memcmp(written, read, pack) == 0 && ((written[pack] ^ read[pack]) & 0xF8) == 0 &&
                       std::memcmp(written + pack + 1, read + pack + 1, 12000 - pack - 1) == 0;
            }
            at += picture->size();
        }
        EXPECT_EQ(at, dif.size());
        EXPECT_TRUE(same);
        EXPECT_EQ(modes, c.modes);
    }
}

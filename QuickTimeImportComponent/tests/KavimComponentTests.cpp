// The MXF import component as clients meet it: loaded from its folder of
// the build tree through the registry, its selectors and flags; qtimport
// turning the converter's D-10 clips and camera-like DV and MPEG-2 clips
// into reference movies at once and over idles, held against the movies the
// index movie maker makes at once and against the clips, and cut copies of
// them into movies of the edit units they hold whole; the module's one
// exported function.
#include "WriterTestSupport.h"

#include "ConverterLibrary/IndexMovieMaker.h"
#include "ConverterLibrary/LumoConverterFactory.h"

#include "Foundation/InstallLayout.h"
#include "ObjectAPI/PaldObjCAPI.h"

#include "QuickTime/MovieImport.h"
#include "QuickTime/QuickTime.h"
#include "TestSupport/Command.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

using namespace QuickTime;

namespace {

Component kavim()
{
    static Component const component = [] {
        RegisterComponentsInFolder(Foundation::InstallLayout::componentsFolder());
        ComponentDescription looking{MovieImportType, fourCC("MXFf"), fourCC("Vorn"), 0, 0};
        return FindNextComponent(nullptr, &looking);
    }();
    return component;
}

struct Instance {
    ComponentInstance ci = nullptr;
    Instance() { EXPECT_EQ(OpenAComponent(kavim(), &ci), noErr); }
    ~Instance() { CloseComponent(ci); }
};

struct AliasHandle {
    Handle handle;
    explicit AliasHandle(std::string const& path)
    {
        std::vector<std::uint8_t> const alias = NewAliasRecord(path);
        handle = NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));
    }
    ~AliasHandle() { DisposeHandle(handle); }
};

struct MovieOwner {
    Movie movie = NewMovie(0);
    ~MovieOwner() { DisposeMovie(movie); }
};

std::string run(std::string const& command)
{
    CommandOutput const output = runCommand(command);
    EXPECT_EQ(output.status, 0) << command << "\n" << output.text;
    return output.text;
}

} // namespace

TEST(KavimComponent, RegistersAndAnswersItsSelectors)
{
    ASSERT_NE(kavim(), nullptr);
    ComponentDescription description{};
    Handle const name = NewHandle(0);
    ASSERT_EQ(GetComponentInfo(kavim(), &description, name, nullptr, nullptr), noErr);
    EXPECT_EQ(std::string(*name + 1, static_cast<std::size_t>(static_cast<unsigned char>((*name)[0]))), "Kavim");
    DisposeHandle(name);

    Instance instance;
    struct Selector {
        SInt16 selector;
        ComponentResult canDo;
    } const selectors[] = {{-4, 1}, {-3, 1}, {-2, 1}, {-1, 1}, {9, 1},  {14, 1}, {16, 1}, {23, 1},
                           {25, 1}, {26, 1}, {30, 1}, {2, 0},  {24, 0}, {3, 0},  {100, 0}};
    for (Selector const& s : selectors)
        EXPECT_EQ(CallComponentCanDo(instance.ci, s.selector), s.canDo) << s.selector;
    EXPECT_EQ(CallComponentVersion(instance.ci), 0x00010001);
    EXPECT_EQ(detail::callComponentWith(instance.ci, kMovieImportValidateDataRefSelect, nullptr, nullptr, nullptr),
              static_cast<ComponentResult>(badComponentSelector));
    EXPECT_EQ(MovieImportSetAuxiliaryData(instance.ci, nullptr, 0), noErr);

    // Without an idling import.
    long flags = 0;
    EXPECT_EQ(MovieImportIdle(instance.ci, 0, &flags), paramErr);
    EXPECT_EQ(MovieImportGetLoadState(instance.ci, nullptr), paramErr);
    EXPECT_EQ(MovieImportGetMaxLoadedTime(instance.ci, nullptr), paramErr);
    long state = -5;
    EXPECT_EQ(MovieImportGetLoadState(instance.ci, &state), noErr);
    EXPECT_EQ(state, 0);
}

TEST(KavimComponent, ImportFlagsAndRefusals)
{
    TemporaryFolder folder;
    std::string const clip = folder.path() + "/clip.mxf";
    copyAsHouseFile("conv_d10_50_4ch.mxf", clip);
    std::string const text = folder.path() + "/notes.mxf";
    std::ofstream(text) << "not a clip\n";
    Instance instance;
    MovieOwner target;
    AliasHandle const reference(clip);

    // Into a caller's track: refused, nothing touched.
    long flags = 0x1;
    TimeValue added = 77;
    EXPECT_EQ(MovieImportDataRef(instance.ci, reference.handle, AliasDataHandlerSubType, target.movie, nullptr,
                                 nullptr, 0, &added, movieImportMustUseTrack, &flags),
              invalidTrack);
    EXPECT_EQ(flags, 0x1);
    EXPECT_EQ(added, 77);
    // A reference type the importer does not take: only the entry's bit.
    flags = 0x1;
    EXPECT_EQ(MovieImportDataRef(instance.ci, reference.handle, fourCC("url "), target.movie, nullptr, nullptr, 0,
                                 &added, 0, &flags),
              paramErr);
    EXPECT_EQ(flags, 0x1 | movieImportResultUsedMultipleTracks);
    // At once: complete, several tracks, nothing added to the caller's time.
    flags = 0x1;
    added = 77;
    EXPECT_EQ(MovieImportDataRef(instance.ci, reference.handle, AliasDataHandlerSubType, target.movie, nullptr,
                                 nullptr, 0, &added, 0, &flags),
              noErr);
    EXPECT_EQ(flags, 0x1 | movieImportResultUsedMultipleTracks | movieImportResultComplete);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(GetMovieTrackCount(target.movie), 3);

    // MovieImportFile is still served.
    MovieOwner other;
    FSSpec const spec{clip};
    flags = 0;
    EXPECT_EQ(MovieImportFile(instance.ci, &spec, other.movie, nullptr, nullptr, 0, nullptr, 0, &flags), noErr);
    EXPECT_EQ(flags, movieImportResultUsedMultipleTracks | movieImportResultComplete);
    EXPECT_EQ(GetMovieDuration(other.movie), GetMovieDuration(target.movie));

    // Validate: the clip, not a text file, not a missing file.
    struct Case {
        std::string path;
        ComponentResult status;
        bool valid;
    } const cases[] = {{clip, noErr, true}, {text, noErr, false}, {folder.path() + "/none.mxf", paramErr, false}};
    for (Case const& c : cases) {
        FSSpec const file{c.path};
        Boolean valid = !c.valid;
        EXPECT_EQ(MovieImportValidate(instance.ci, &file, nullptr, &valid), c.status) << c.path;
        EXPECT_EQ(valid != 0, c.valid) << c.path;
    }
}

// Validate applies the engine's one support check and logs why a file is
// not taken: ffmpeg's clip (WAVE sound) by the toolkit's words, a 4:2:2
// clip of a size the table does not hold, even where the toolkit trusts
// every file, by the format's.
TEST(KavimComponent, ValidateLogsWhyTheEngineRefusesAFile)
{
    PaldToolkitClass const trusting{&PaldObjCAPI::createWithFile, [](std::string const& path) {
                                        std::shared_ptr<PaldMXF> const opened = PaldObjCAPI::createWithFile(path);
                                        return LumoConverterFactory::refusalOfMetadata(opened->userMetadata());
                                    }};
    struct Case {
        char const* fixture;
        PaldToolkitClass const* toolkit;
        std::string reason;
    } const cases[] = {
        {"conv_hd422_1920_25i.mxf", nullptr,
         "The file 'conv_hd422_1920_25i.mxf' is an MXF file of version 1.3, which is not a clip this system reads: it "
         "reads clips of MXF version 1.2, as the camcorders write them"},
        {"hd422_1440x1080i_25.mxf", &trusting,
         "Unsupported MPEG HD format: 4:2:2 Profile at High Level, 1440x1080 interlaced at 25 pictures a second, "
         "50000000 b/s"},
    };
    Instance instance;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fixture);
        if (c.toolkit != nullptr)
            IndexMovieMaker::setToolkitClass(c.toolkit);
        std::string const path = fixturePath(c.fixture);
        FSSpec const file{path};
        Boolean valid = true;
        testing::internal::CaptureStderr();
        EXPECT_EQ(MovieImportValidate(instance.ci, &file, nullptr, &valid), noErr);
        std::string const logged = testing::internal::GetCapturedStderr();
        IndexMovieMaker::restoreToolkitClass();
        EXPECT_FALSE(valid);
        EXPECT_EQ(logged, "Kavim: " + path + " is not taken: " + c.reason + "\n");
    }
}

// qtimport over the fixtures' clips that the importer refuses: each says in
// words what the file is (ffmpeg's clips are refused at their partition
// packs' version before anything else is read), and no text of an internal
// check appears.
TEST(KavimComponent, RefusedClipsSayWhatTheyAreThroughQtimport)
{
    struct Case {
        char const* fixture;
        std::string reason;
    } const cases[] = {
        {"dv25_625.mxf", "'dv25_625.mxf' is an MXF file of version 1.3, which is not a clip this system reads"},
        {"dv25_525.mxf", "'dv25_525.mxf' is an MXF file of version 1.3, which is not a clip this system reads"},
        {"mpeg2_422_1080.mxf",
         "'mpeg2_422_1080.mxf' is an MXF file of version 1.3, which is not a clip this system reads"},
    };
    TemporaryFolder const folder;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fixture);
        CommandOutput const output = runCommand(std::string(QTIMPORT_PROGRAM) + " '" + fixturePath(c.fixture) + "' '" +
                                                    folder.path() + "/out.mov'",
                                                true);
        EXPECT_NE(output.status, 0);
        EXPECT_NE(output.text.find(c.reason), std::string::npos) << output.text;
        EXPECT_NE(output.text.find("does not read the file"), std::string::npos) << output.text;
        EXPECT_NE(output.text.find("is not a file any registered movie importer reads"), std::string::npos)
            << output.text;
        EXPECT_EQ(output.text.find("assertion failure"), std::string::npos) << output.text;
        EXPECT_EQ(output.text.find("not valid"), std::string::npos) << output.text;
    }
}

TEST(KavimComponent, ExportsOnlyItsEntry)
{
    std::string const symbols = run(std::string("nm -D --defined-only '") + KAVIM_MODULE + "'");
    std::vector<std::string> functions;
    for (std::string const& line : splitText(symbols, '\n')) {
        std::vector<std::string> const fields = splitText(line, ' ');
        if (fields.size() >= 3 && (fields[1] == "T" || fields[1] == "W" || fields[1] == "i"))
            functions.push_back(fields[2]);
    }
    EXPECT_EQ(functions, (std::vector<std::string>{"ImportDispatcher"})) << symbols;
}

namespace {

struct ImportCase {
    char const* fixture;
    // ffmpeg decodes the clip's sound as the movie's tracks hold it, a
    // channel a track (not so D-10's AES3 element, a track of '8Aes').
    bool soundAsTheClips = false;
};

void PrintTo(ImportCase const& c, std::ostream* out)
{
    *out << c.fixture;
}

class QtimportOverClips : public testing::TestWithParam<ImportCase> {
protected:
    TemporaryFolder folder_;
};

// A movie's tracks as ffprobe lists them, references followed: kind, codec,
// samples, length, picture and sound format, handler.
std::string trackList(std::string const& movie)
{
    return run("ffprobe -v error -enable_drefs 1 -show_entries stream=codec_type,codec_tag_string,nb_frames,"
               "duration_ts,width,height,sample_rate,channels:stream_tags=handler_name -of compact '" +
               movie + "'");
}

// What ffmpeg makes of a movie with references followed: the hash of
// every picture and sound packet in decode order, and of every decoded
// picture in display order (ffmpeg has no decoder of the AES3 sound).
std::string packetsAndPictures(std::string const& movie)
{
    std::string const input = "ffmpeg -v error -enable_drefs 1 -i '" + movie + "' ";
    return run(input + "-map 0:v -map 0:a -c copy -f framemd5 -") + run(input + "-map 0:v -f framemd5 -");
}

// The maker's own movie over the clip, made at once: what an import
// through the component must give.
void writeMakersMovie(std::string const& clip, std::string const& path)
{
    MovieOwner movie;
    std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withFilePath(clip, movie.movie);
    ASSERT_EQ(maker->prepare(), 0);
    ASSERT_EQ(maker->squirtMXFIntoMovie(), 0);
    ASSERT_EQ(writeMovieOnly(movie.movie, path), noErr);
}

} // namespace

TEST_P(QtimportOverClips, MakesTheMovieTheMakerMakesAtOnce)
{
    std::string const clip = folder_.path() + "/clip.mxf";
    copyAsHouseFile(GetParam().fixture, clip);

    std::string const expected = folder_.path() + "/expected.mov";
    ASSERT_NO_FATAL_FAILURE(writeMakersMovie(clip, expected));
    std::string const atOnce = folder_.path() + "/at-once.mov";
    std::string const idled = folder_.path() + "/idled.mov";
    std::string const program = std::string(QTIMPORT_PROGRAM) + " ";
    // qtimport registers the components of the layout it belongs to.
    std::string const components;
    std::string const atOnceLog = run(program + components + "'" + clip + "' '" + atOnce + "'");
    EXPECT_NE(atOnceLog.find("import: status 0, flags 0x48, load state 0"), std::string::npos) << atOnceLog;
    std::string const idledLog = run(program + "--idle " + components + "'" + clip + "' '" + idled + "'");

    // Idled: loading at the import, complete at the end; no two movie
    // changes less than a second apart (a short clip completes within one).
    // The index is read on a thread of its own, which may or may not have
    // finished by the time the import returns: loading (1000) or playable
    // (2000), never complete yet.
    EXPECT_TRUE(idledLog.find("import: status 0, flags 0x28, load state 1000\n") != std::string::npos ||
                idledLog.find("import: status 0, flags 0x28, load state 2000\n") != std::string::npos)
        << idledLog;
    EXPECT_NE(idledLog.find("complete: load state 100000"), std::string::npos) << idledLog;
    // "idle N at T us: status S, flags 0xF, load state L"
    std::vector<long> states;
    for (std::string const& line : splitText(idledLog, '\n')) {
        if (!line.starts_with("idle "))
            continue;
        EXPECT_NE(line.find(": status 0, flags 0x"), std::string::npos) << line;
        std::string::size_type const state = line.find(", load state ");
        ASSERT_NE(state, std::string::npos) << line;
        states.push_back(std::stol(line.substr(state + 13)));
    }
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 100000);
    for (std::size_t i = 0; i + 1 < states.size(); ++i)
        EXPECT_TRUE(states[i] == 1000 || states[i] == 2000) << states[i];

    // The same streams, packets, pictures and sound as the maker's movie at
    // once, and the same tracks: the placeholder shown while the movie loads
    // is gone from the idled one.
    std::string const mine = packetsAndPictures(expected);
    EXPECT_EQ(packetsAndPictures(atOnce), mine);
    EXPECT_EQ(packetsAndPictures(idled), mine);
    EXPECT_EQ(ffprobeTag(atOnce, "stream", "timecode"), ffprobeTag(clip, "format", "timecode"));
    EXPECT_EQ(ffprobeTag(idled, "stream", "timecode"), ffprobeTag(clip, "format", "timecode"));
    std::string const tracks = trackList(expected);
    EXPECT_EQ(trackList(atOnce), tracks);
    EXPECT_EQ(trackList(idled), tracks);

    // And they are the clip's: every picture decodes as ffmpeg decodes the
    // clip's, in the order shown, and each channel's sound.
    std::vector<std::string> const pictures = decodedPictureHashes(clip);
    EXPECT_EQ(std::to_string(pictures.size()),
              ffprobeValues(clip, "-select_streams v:0 -count_packets -show_entries stream=nb_read_packets")
                  .at("streams.stream.0.nb_read_packets"));
    EXPECT_EQ(decodedPictureHashes(atOnce, "", "-enable_drefs 1"), pictures);
    // The player shows the same pictures in the same order, from the
    // written reference movie and from the clip imported for playing.
    for (std::string const& played :
         {"'" + atOnce + "'", "--components '" + Foundation::InstallLayout::componentsFolder() + "' '" + clip + "'"}) {
        std::vector<std::string> shown;
        std::string const printed = run(std::string(QTPLAY_PROGRAM) + " " + played + " --md5 --until-end");
        for (std::string const& line : splitText(printed, '\n'))
            shown.push_back(line.substr(line.rfind('\t') + 1));
        EXPECT_EQ(shown, pictures) << played;
    }
    if (GetParam().soundAsTheClips) {
        std::string const listed = trackList(atOnce);
        long channels = 0;
        for (std::size_t at = listed.find("codec_type=audio"); at != std::string::npos;
             at = listed.find("codec_type=audio", at + 1))
            ++channels;
        EXPECT_GE(channels, 2);
        for (long k = 0; k < channels; ++k) {
            std::string const map = " -map 0:a:" + std::to_string(k) + " -c:a pcm_s32le -f md5 -";
            EXPECT_EQ(run("ffmpeg -v error -enable_drefs 1 -i '" + atOnce + "'" + map),
                      run("ffmpeg -v error -i '" + clip + "'" + map))
                << "channel " << k;
        }
    }
}

// The clips whose sound is AES3 as the cameras write it: the toolkit's
// support check takes them.
INSTANTIATE_TEST_SUITE_P(D10, QtimportOverClips,
                         testing::Values(ImportCase{"conv_d10_50_4ch.mxf"}, ImportCase{"conv_d10_30_525.mxf"},
                                         ImportCase{"conv_d10_50_8ch24_wide.mxf"}));
// DV and MPEG-2 long GOP as cameras write them: ffmpeg's essence rewrapped
// by our own writer, sound AES3 a channel an element.
INSTANTIATE_TEST_SUITE_P(DVAndLongGOP, QtimportOverClips,
                         testing::Values(ImportCase{"house_dv25_625.mxf", true},
                                         ImportCase{"house_mpeg2_422_1080.mxf", true}));

namespace {

// One picture or sound packet of a movie, references followed, as ffprobe
// reads it: where in the clip it lies and how many bytes it got.
struct MoviePacket {
    bool picture = false;
    int stream = 0;
    double time = 0;
    long long position = 0;
    long long size = 0;
    // The edit unit it belongs to.
    long long unit = 0;
    friend bool operator==(MoviePacket const&, MoviePacket const&) = default;
};

void PrintTo(MoviePacket const& p, std::ostream* out)
{
    *out << "stream " << p.stream << " at " << p.time << " s: " << p.size << " bytes at " << p.position;
}

// The time between the first two pictures, in seconds.
double frameLength(std::vector<MoviePacket> const& packets)
{
    std::vector<double> pictures;
    for (MoviePacket const& p : packets)
        if (p.picture && pictures.size() < 2)
            pictures.push_back(p.time);
    EXPECT_EQ(pictures.size(), 2u);
    return pictures.size() == 2 ? pictures[1] - pictures[0] : 1;
}

std::vector<MoviePacket> moviePackets(std::string const& movie)
{
    std::vector<MoviePacket> packets;
    std::string const text = run("ffprobe -v error -enable_drefs 1 -show_entries "
                                 "packet=codec_type,stream_index,pts_time,size,pos -of csv=p=0 '" +
                                 movie + "'");
    for (std::string const& line : splitText(text, '\n')) {
        std::vector<std::string> const fields = splitText(line, ',');
        if (fields.size() < 5 || (fields[0] != "video" && fields[0] != "audio"))
            continue;
        packets.push_back({fields[0] == "video", std::stoi(fields[1]), std::stod(fields[2]), std::stoll(fields[4]),
                           std::stoll(fields[3])});
    }
    // An edit unit's sound lies after its picture and before the next one.
    std::vector<long long> pictures;
    for (MoviePacket const& p : packets)
        if (p.picture)
            pictures.push_back(p.position);
    std::sort(pictures.begin(), pictures.end());
    for (MoviePacket& p : packets)
        p.unit = std::upper_bound(pictures.begin(), pictures.end(), p.position) - pictures.begin() - 1;
    return packets;
}

struct CutClip {
    char const* fixture;
    // Whether the index lies in the header partition, which a cut copy
    // keeps; the MPEG-2 clip's is in its footer, and no cut copy of it
    // opens.
    bool indexInHeader;
};

void PrintTo(CutClip const& c, std::ostream* out)
{
    *out << c.fixture;
}

class QtimportOverCutClips : public testing::TestWithParam<CutClip> {
protected:
    TemporaryFolder folder_;
};

} // namespace

TEST_P(QtimportOverCutClips, TakesTheEditUnitsTheFileHoldsWhole)
{
    std::string const clip = folder_.path() + "/clip.mxf";
    copyAsHouseFile(GetParam().fixture, clip);
    std::vector<unsigned char> const bytes = readFileBytes(clip);
    std::string const program = std::string(QTIMPORT_PROGRAM) + " ";
    std::string const components = "--components '" + Foundation::InstallLayout::componentsFolder() + "' ";
    std::string const whole = folder_.path() + "/whole.mov";
    run(program + components + "'" + clip + "' '" + whole + "'");
    std::vector<MoviePacket> const packets = moviePackets(whole);
    ASSERT_FALSE(packets.empty());
    long long const units = packets.back().unit + 1;
    long long lastByte = 0;
    for (MoviePacket const& p : packets)
        lastByte = std::max(lastByte, p.position + p.size);

    auto const size = static_cast<long long>(bytes.size());
    struct Cut {
        char const* where;
        long long size;
    } const cuts[] = {
        {"1 %", size / 100},
        {"50 %", size / 2},
        {"99 %", size * 99 / 100},
        {"after the last edit unit's last byte", lastByte},
        {"inside the last edit unit", lastByte - 1},
    };
    for (Cut const& cut : cuts) {
        SCOPED_TRACE(cut.where);
        // The edit units before the first one with a byte past the cut.
        long long expected = 0;
        while (expected < units && std::none_of(packets.begin(), packets.end(), [&](MoviePacket const& p) {
                   return p.unit == expected && p.position + p.size > cut.size;
               }))
            ++expected;
        if (!GetParam().indexInHeader)
            expected = 0;
        std::string const cutClip = folder_.path() + "/cut.mxf";
        std::ofstream(cutClip, std::ios::binary)
            .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(cut.size));
        std::string const atOnce = folder_.path() + "/at-once.mov";
        std::string const idled = folder_.path() + "/idled.mov";
        std::filesystem::remove(atOnce);
        std::filesystem::remove(idled);
        CommandOutput const once = runCommand(program + components + "'" + cutClip + "' '" + atOnce + "'");
        CommandOutput const idle = runCommand(program + "--idle " + components + "'" + cutClip + "' '" + idled + "'");
        if (expected == 0) {
            // Nothing whole to show: the import fails, as a conversion does.
            EXPECT_NE(once.status, 0) << once.text;
            EXPECT_NE(idle.status, 0) << idle.text;
            EXPECT_FALSE(std::filesystem::exists(atOnce));
            EXPECT_FALSE(std::filesystem::exists(idled));
            continue;
        }
        ASSERT_EQ(once.status, 0) << once.text;
        ASSERT_EQ(idle.status, 0) << idle.text;
        // What ffprobe reads of the movie is the whole clip's movie up to the
        // last edit unit the cut holds whole, every packet with all its
        // bytes.
        std::vector<MoviePacket> held;
        std::copy_if(packets.begin(), packets.end(), std::back_inserter(held),
                     [&](MoviePacket const& p) { return p.unit < expected; });
        EXPECT_EQ(moviePackets(atOnce), held);
        EXPECT_EQ(moviePackets(idled), held);
        EXPECT_EQ(trackList(idled), trackList(atOnce));
        // The importer reports the shortened duration, which the timecode
        // track does not exceed.
        long duration = 0;
        long scale = 0;
        std::string::size_type const reported = once.text.find("complete: load state 0, duration ");
        ASSERT_NE(reported, std::string::npos) << once.text;
        ASSERT_EQ(std::sscanf(once.text.c_str() + reported, "complete: load state 0, duration %ld of %ld", &duration,
                              &scale),
                  2)
            << once.text;
        EXPECT_NEAR(static_cast<double>(duration) / static_cast<double>(scale), expected * frameLength(packets), 1e-3)
            << once.text;
        EXPECT_NE(idle.text.find("complete: load state 100000, duration " + std::to_string(duration) + " of "),
                  std::string::npos)
            << idle.text;
    }
}

// A D-10 clip (AES3 sound, 29.97 edit units a second and their sound
// cadence), the camera-like DV clip and the long-GOP MPEG-2 clip.
INSTANTIATE_TEST_SUITE_P(Clips, QtimportOverCutClips,
                         testing::Values(CutClip{"conv_d10_30_525.mxf", true}, CutClip{"house_dv25_625.mxf", true},
                                         CutClip{"house_mpeg2_422_1080.mxf", false}));

namespace {

// The toolkit's support check refuses ffmpeg's DV and MPEG-2 clips (their
// sound is WAVE, not the cameras' AES3); these rows let the component take
// every file, and the component is otherwise as it is.
PaldToolkitClass const trustingToolkit{&PaldObjCAPI::createWithFile,
                                       [](std::string const&) -> std::optional<std::string> { return std::nullopt; }};

class ComponentOverClips : public testing::TestWithParam<ImportCase> {
protected:
    void SetUp() override { IndexMovieMaker::setToolkitClass(&trustingToolkit); }
    void TearDown() override { IndexMovieMaker::restoreToolkitClass(); }
    TemporaryFolder folder_;
};

// Imports through a component instance, idling it as often as it asks
// until it is complete; the movie written as a movie atom alone.
void importThroughComponent(std::string const& clip, std::string const& path, bool idle)
{
    Instance instance;
    MovieOwner movie;
    AliasHandle const reference(clip);
    IdleManager const manager = QTIdleManagerOpen();
    long flags = 0;
    if (idle) {
        EXPECT_EQ(MovieImportSetIdleManager(instance.ci, manager), noErr);
    }
    ASSERT_EQ(MovieImportDataRef(instance.ci, reference.handle, AliasDataHandlerSubType, movie.movie, nullptr, nullptr,
                                 0, nullptr, idle ? static_cast<long>(movieImportWithIdle) : 0L, &flags),
              noErr);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(flags & movieImportResultComplete) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        flags = 0;
        ASSERT_EQ(MovieImportIdle(instance.ci, 0, &flags), noErr);
    }
    long state = 0;
    EXPECT_EQ(MovieImportGetLoadState(instance.ci, &state), noErr);
    EXPECT_EQ(state, idle ? 100000 : 0);
    ASSERT_EQ(writeMovieOnly(movie.movie, path), noErr);
    QTIdleManagerClose(manager);
}

} // namespace

TEST_P(ComponentOverClips, MakesTheMovieTheMakerMakesAtOnce)
{
    std::string const clip = folder_.path() + "/clip.mxf";
    copyAsHouseFile(GetParam().fixture, clip);
    std::string const expected = folder_.path() + "/expected.mov";
    ASSERT_NO_FATAL_FAILURE(writeMakersMovie(clip, expected));
    std::string const atOnce = folder_.path() + "/at-once.mov";
    std::string const idled = folder_.path() + "/idled.mov";
    importThroughComponent(clip, atOnce, false);
    importThroughComponent(clip, idled, true);
    std::string const mine = packetsAndPictures(expected);
    EXPECT_EQ(packetsAndPictures(atOnce), mine);
    EXPECT_EQ(packetsAndPictures(idled), mine);
    EXPECT_EQ(ffprobeTag(idled, "stream", "timecode"), ffprobeTag(clip, "format", "timecode"));
}

// The D-10 clips go through qtimport above.
INSTANTIATE_TEST_SUITE_P(Clips, ComponentOverClips,
                         testing::Values(ImportCase{"conv_dv25_625.mxf"}, ImportCase{"conv_dv25_525.mxf"},
                                         ImportCase{"conv_hdv_1440_25i.mxf"},
                                         ImportCase{"conv_hd422_1920_25i.mxf"}));

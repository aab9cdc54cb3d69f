// The card movie import component as clients meet it: loaded from its
// folder of the build tree through the registry, its selectors, flags and
// refusals; qtimport turning card clips into reference movies that ffmpeg
// follows to the clip's own pictures and sound; the maker's cycles; the
// codec chosen against ffmpeg's own.
#include "QuickTimeImportComponent/Dovin/LumoKlobMovieMaker.h"

#include "QuickTime/MovieImport.h"
#include "QuickTime/QuickTime.h"
#include "WexoFile/TestSupport/CardClip.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include "Foundation/Exception.h"
#include "Foundation/InstallLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

using namespace QuickTime;

namespace {

Component dovin()
{
    static Component const component = [] {
        RegisterComponentsInFolder(Foundation::InstallLayout::componentsFolder());
        ComponentDescription looking{MovieImportType, fourCC("qwFl"), fourCC("Vorn"), 0, 0};
        return FindNextComponent(nullptr, &looking);
    }();
    return component;
}

struct Instance {
    ComponentInstance ci = nullptr;
    Instance() { EXPECT_EQ(OpenAComponent(dovin(), &ci), noErr); }
    ~Instance() { CloseComponent(ci); }
};

struct HandleHolder {
    Handle handle;
    explicit HandleHolder(std::vector<std::uint8_t> const& bytes)
        : handle(NewHandleWithBytes(bytes.data(), static_cast<Size>(bytes.size())))
    {
    }
    ~HandleHolder() { DisposeHandle(handle); }
};

std::string run(std::string const& command)
{
    CommandOutput const output = runCommand(command);
    EXPECT_EQ(output.status, 0) << command << "\n" << output.text;
    return output.text;
}

// Camera documents close their LTC change table with an "end" entry at
// the clip's last frame, which the timecode track needs: the document the
// clip maker writes, with that entry (the start is 01:00:00:00).
CardClipSpec withLtcEnd(CardClipSpec spec)
{
    if (!spec.startLtc || spec.document)
        return spec;
    std::vector<unsigned char> const written = cardMetadataDocument(spec, UMID(UMID::Basic), spec.frames);
    std::string text(written.begin(), written.end());
    if (text.find("status=\"end\"") != std::string::npos)
        return spec;
    std::string const increment = "status=\"increment\"/>";
    std::size_t const at = text.find(increment);
    if (at == std::string::npos)
        throw std::runtime_error("no LTC change in the document");
    unsigned const last = spec.frames - 1;
    char value[32];
    std::snprintf(value, sizeof value, "%02u%02u0001", last % spec.tcFps, last / spec.tcFps);
    text.insert(at + increment.size(), "<LtcChange frameCount=\"" + std::to_string(last) + "\" value=\"" + value +
                                           "\" status=\"end\"/>");
    spec.document = text;
    return spec;
}

// Clips made once per test program, in the build tree's fixture folder.
CardClip const& cardClip(std::string const& name, CardClipSpec const& spec)
{
    static std::map<std::string, CardClip> made;
    auto found = made.find(name);
    if (found == made.end())
        found = made.emplace(name, makeCardClip(withLtcEnd(spec), fixturePath("card_" + name + ".mp4"))).first;
    return found->second;
}

CardClipSpec spec(unsigned width, unsigned height, unsigned numerator, unsigned denominator, bool interlaced,
                  unsigned megabits = 35)
{
    CardClipSpec s;
    s.width = width;
    s.height = height;
    s.rateNumerator = numerator;
    s.rateDenominator = denominator;
    s.interlaced = interlaced;
    s.megabitsPerSecond = megabits;
    s.frames = 30;
    s.formatFps = interlaced ? L"59.94i" : L"59.94p";
    return s;
}

// The clips the component and the maker are held to.
CardClip const& hd1080i()
{
    return cardClip("1080i2997", spec(1920, 1080, 30000, 1001, true));
}
CardClip const& hd720pMono()
{
    CardClipSpec s = spec(1280, 720, 60000, 1001, false);
    s.sound = {CardSoundTrack{1, 48000}};
    return cardClip("720p5994_mono", s);
}
CardClip const& hdv1440TwoTracks()
{
    CardClipSpec s = spec(1440, 1080, 25, 1, true, 25);
    s.formatFps = L"50i";
    s.tcFps = 25;
    s.sound = {CardSoundTrack{2, 48000}, CardSoundTrack{2, 48000}};
    return cardClip("1440i25_two", s);
}
CardClip const& sound44k()
{
    CardClipSpec s = spec(1920, 1080, 30000, 1001, true);
    s.sound = {CardSoundTrack{2, 44100}};
    return cardClip("1080i2997_44k", s);
}
// I pictures only: composition offsets all 0.
CardClip const& hd1080iIntra()
{
    CardClipSpec s = spec(1920, 1080, 30000, 1001, true);
    s.gop = 1;
    return cardClip("1080i2997_intra", s);
}
CardClip const& withoutLtc()
{
    CardClipSpec s = spec(1920, 1080, 30000, 1001, true);
    s.startLtc.reset();
    return cardClip("1080i2997_noltc", s);
}

std::string timecodeOf(std::array<unsigned char, 4> const& ltc)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x%c%02x", ltc[3] & 0x3F, ltc[2] & 0x7F, ltc[1] & 0x7F,
                  (ltc[0] & 0x40) ? ';' : ':', ltc[0] & 0x3F);
    return text;
}

std::vector<std::string> streamKinds(std::string const& movie)
{
    std::vector<std::string> kinds = splitText(
        run("ffprobe -v error -enable_drefs 1 -show_entries stream=codec_type -of csv=p=0 '" + movie + "'"), '\n');
    for (std::string& kind : kinds)
        kind = kind.substr(0, kind.find(','));
    std::erase(kinds, std::string());
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

// Size and hash of each packet, in decode order and in display order.
std::vector<std::string> inDecodeOrder(std::vector<PacketHash> const& packets)
{
    std::vector<std::string> out;
    for (PacketHash const& p : packets)
        out.push_back(std::to_string(p.size) + " " + p.hash);
    return out;
}
std::vector<std::string> inDisplayOrder(std::vector<PacketHash> packets)
{
    std::stable_sort(packets.begin(), packets.end(),
                     [](PacketHash const& a, PacketHash const& b) { return a.pts < b.pts; });
    return inDecodeOrder(packets);
}

} // namespace

TEST(DovinComponent, RegistersAndAnswersItsSelectors)
{
    ASSERT_NE(dovin(), nullptr);
    ComponentDescription description{};
    Handle const name = NewHandle(0);
    ASSERT_EQ(GetComponentInfo(dovin(), &description, name, nullptr, nullptr), noErr);
    EXPECT_EQ(std::string(*name + 1, static_cast<std::size_t>(static_cast<unsigned char>((*name)[0]))), "Dovin");
    DisposeHandle(name);
    Foundation::Dictionary const* const info = GetComponentInfoDictionary(dovin());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Foundation::valueForKey(*info, "ComponentFileExtensions").as<Foundation::Array>().at(0).as<std::string>(),
              "mp4");

    Instance instance;
    EXPECT_EQ(CallComponentVersion(instance.ci), 0x00010001);
    for (SInt16 selector : {kMovieImportValidateSelect, kMovieImportDataRefSelect, kMovieImportIdleSelect})
        EXPECT_EQ(CallComponentCanDo(instance.ci, selector), 1);

    // Any file is valid until it is imported; no flag to set is -50.
    TemporaryFolder folder;
    std::string const text = folder.path() + "/clip.mp4";
    std::ofstream(text) << "not a clip\n";
    FSSpec const textFile{text};
    Boolean valid = false;
    EXPECT_EQ(MovieImportValidate(instance.ci, &textFile, nullptr, &valid), noErr);
    EXPECT_TRUE(valid);
    EXPECT_EQ(MovieImportValidate(instance.ci, &textFile, nullptr, nullptr), paramErr);

    // No idling: every question about it is -50, an idle manager is taken.
    long flags = 0;
    long state = 0;
    TimeValue loaded = 0;
    EXPECT_EQ(MovieImportIdle(instance.ci, 0, &flags), paramErr);
    EXPECT_EQ(MovieImportGetLoadState(instance.ci, &state), paramErr);
    EXPECT_EQ(MovieImportGetMaxLoadedTime(instance.ci, &loaded), paramErr);
    IdleManager const manager = QTIdleManagerOpen();
    EXPECT_EQ(MovieImportSetIdleManager(instance.ci, manager), noErr);
    QTIdleManagerClose(manager);

    // Refusals: into a caller's track (the entry), a reference that is not
    // to a file.
    OwnedMovie target;
    HandleHolder const alias(NewAliasRecord(hd1080i().path));
    flags = 0;
    EXPECT_EQ(MovieImportDataRef(instance.ci, alias.handle, AliasDataHandlerSubType, target.movie, nullptr, nullptr, 0,
                                 nullptr, movieImportMustUseTrack, &flags),
              invalidTrack);
    Handle const inner = NewHandle(0);
    HandleHolder const memory(std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t const*>(&inner),
                                                        reinterpret_cast<std::uint8_t const*>(&inner + 1)));
    EXPECT_EQ(MovieImportDataRef(instance.ci, memory.handle, HandleDataHandlerSubType, target.movie, nullptr, nullptr,
                                 0, nullptr, 0, &flags),
              paramErr);
    DisposeHandle(inner);
    EXPECT_EQ(GetMovieTrackCount(target.movie), 0);

    // A text file named as a clip: one log line and -50.
    HandleHolder const textAlias(NewAliasRecord(text));
    testing::internal::CaptureStderr();
    EXPECT_EQ(MovieImportDataRef(instance.ci, textAlias.handle, AliasDataHandlerSubType, target.movie, nullptr,
                                 nullptr, 0, nullptr, 0, &flags),
              paramErr);
    std::vector<std::string> const log = splitText(testing::internal::GetCapturedStderr(), '\n');
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("Exception in Doviner.component: Exception opening Ombra Wexo file (")) << log[0];
    EXPECT_EQ(GetMovieTrackCount(target.movie), 0);
}

TEST(DovinComponent, ExportsOnlyItsEntry)
{
    std::string const symbols = run(std::string("nm -D --defined-only '") + DOVIN_MODULE + "'");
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
    char const* name;
    CardClip const& (*clip)();
    std::vector<std::string> kinds;
};

void PrintTo(ImportCase const& c, std::ostream* out)
{
    *out << c.name;
}

class QtimportOverCardClips : public testing::TestWithParam<ImportCase> {
protected:
    TemporaryFolder folder_;
};

} // namespace

// The movie points at the clip's own pictures (places, sizes, bytes, decode
// and display order) and first sound track (at its own speed), with the
// document's first LTC value as its timecode.
TEST_P(QtimportOverCardClips, ReferencesTheClipsOwnEssence)
{
    CardClip const& clip = GetParam().clip();
    std::string const movie = folder_.path() + "/out.mov";
    std::string const log = run(std::string(QTIMPORT_PROGRAM) + " '" + clip.path + "' '" + movie + "'");
    EXPECT_NE(log.find("import: status 0, flags 0x48"), std::string::npos) << log;
    EXPECT_EQ(streamKinds(movie), GetParam().kinds);

    std::map<std::string, std::string> const packets =
        ffprobeValues(movie, "-enable_drefs 1 -select_streams v:0 -show_entries packet=pos,size");
    for (std::size_t i = 0; i < clip.pictures.size(); ++i) {
        std::string const key = "packets.packet." + std::to_string(i) + ".";
        EXPECT_EQ(packets.count(key + "pos") ? packets.at(key + "pos") : "", std::to_string(clip.pictures[i].offset))
            << i;
        EXPECT_EQ(packets.count(key + "size") ? packets.at(key + "size") : "", std::to_string(clip.pictures[i].size))
            << i;
    }
    EXPECT_EQ(packets.count("packets.packet." + std::to_string(clip.pictures.size()) + ".pos"), 0u);
    std::vector<PacketHash> const mine = framemd5Packets(movie, "-enable_drefs 1", "0:v");
    std::vector<PacketHash> const theirs = framemd5Packets(clip.path, "", "0:v");
    EXPECT_EQ(inDecodeOrder(mine), inDecodeOrder(theirs));
    EXPECT_EQ(inDisplayOrder(mine), inDisplayOrder(theirs));

    if (clip.spec.sound.front().sampleRate == 48000) {
        std::string const decoded = folder_.path() + "/sound.raw";
        run("ffmpeg -v error -enable_drefs 1 -i '" + movie + "' -map 0:a -f s16be -y '" + decoded + "'");
        EXPECT_TRUE(readFileBytes(decoded) == clip.pcm.front()) << "sound of the first track";
    }
    if (clip.spec.startLtc) {
        EXPECT_EQ(ffprobeTag(movie, "stream", "timecode"), timecodeOf(*clip.spec.startLtc));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dovin, QtimportOverCardClips,
    testing::Values(ImportCase{"1080i2997", hd1080i, {"audio", "data", "video"}},
                    ImportCase{"720p5994_mono", hd720pMono, {"audio", "data", "video"}},
                    ImportCase{"1440i25_two", hdv1440TwoTracks, {"audio", "data", "video"}},
                    ImportCase{"1080i2997_44k", sound44k, {"data", "video"}},
                    ImportCase{"1080i2997_intra", hd1080iIntra, {"audio", "data", "video"}},
                    ImportCase{"1080i2997_noltc", withoutLtc, {"audio", "video"}}),
    [](testing::TestParamInfo<ImportCase> const& info) { return std::string(info.param.name); });

// make builds once; referenceMovie hands each movie over and the next one
// is built afresh; a caller's movie is filled and left to the caller.
TEST(KlobMaker, MakeOnceAndHandEachMovieOver)
{
    std::shared_ptr<LumoKlobMovieMaker> const maker = LumoKlobMovieMakerFactory::movieMakerWithPath(hd1080i().path);
    maker->make();
    Movie const made = maker->movie();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GetMovieTrackCount(made), 3);
    maker->make();
    EXPECT_EQ(maker->movie(), made);
    EXPECT_EQ(GetMovieTrackCount(made), 3);
    std::shared_ptr<QTMovie> const first = maker->referenceMovie();
    std::shared_ptr<QTMovie> const second = maker->referenceMovie();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->quickTimeMovie(), made);
    EXPECT_NE(second->quickTimeMovie(), made);
    EXPECT_EQ(GetMovieTrackCount(second->quickTimeMovie()), 3);
    EXPECT_EQ(maker->movie(), nullptr);

    OwnedMovie target;
    {
        std::shared_ptr<LumoKlobMovieMaker> const filling =
            LumoKlobMovieMakerFactory::movieMakerWithPath(hd1080i().path, target.movie);
        filling->make();
    }
    EXPECT_EQ(GetMovieTrackCount(target.movie), 3);
    EXPECT_EQ(GetMovieDuration(target.movie), 30 * 100);

    // A maker that made its movie and never handed it over disposes of it.
    LumoKlobMovieMakerFactory::movieMakerWithPath(hd1080i().path)->make();
}

// The codec through make, against the code ffmpeg itself gives the clip's
// pictures when it copies them into a movie. They agree where ffmpeg has a
// code; ffmpeg (5.1) counts 29.97 and 59.94 frames a second as 29 and 59,
// for which it has none, and takes copied pictures for progressive ones.
TEST(KlobMaker, CodecAgreesWithFfmpegsOwnChoice)
{
    struct Case {
        char const* name;
        CardClipSpec spec;
        char const* codec;
        // ffmpeg's tag where it differs from ours.
        char const* ffmpegs;
    };
    CardClipSpec longLengths = spec(1920, 1080, 30000, 1001, true);
    longLengths.longDescriptorLengths = true;
    CardClipSpec p25 = spec(1920, 1080, 25, 1, false);
    p25.formatFps = L"25p";
    p25.tcFps = 25;
    CardClipSpec p50 = spec(1280, 720, 50, 1, false);
    p50.formatFps = L"50p";
    p50.tcFps = 25;
    Case const cases[] = {
        {"1080p25", p25, "xdve", nullptr},
        {"720p50", p50, "xdva", nullptr},
        {"1080i2997", spec(1920, 1080, 30000, 1001, true), "xdvb", "m2v1"},
        {"1080i2997_esds4", longLengths, "xdvb", "m2v1"},
        {"720p5994_mono", hd720pMono().spec, "xdv9", "m2v1"},
        // The 1440-wide pictures are named by ffmpeg after the 35 Mb/s
        // disc family's progressive ones.
        {"1440i25_two", hdv1440TwoTracks().spec, "hdv3", "xdv7"},
        {"1440i2997", spec(1440, 1080, 30000, 1001, true, 25), "hdv2", "m2v1"},
    };
    TemporaryFolder folder;
    for (Case const& c : cases) {
        CardClip const& clip = cardClip(c.name, c.spec);
        OwnedMovie target;
        LumoKlobMovieMakerFactory::movieMakerWithPath(clip.path, target.movie)->make();
        Media const media = GetTrackMedia(GetMovieIndTrackType(target.movie, 1, VideoMediaType, movieTrackMediaType));
        Handle const description = NewHandle(0);
        GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
        EXPECT_EQ(StringFromOSType((*reinterpret_cast<ImageDescriptionHandle>(description))->cType), c.codec)
            << c.name;
        DisposeHandle(description);
        std::string const copy = folder.path() + "/" + c.name + ".mov";
        run("ffmpeg -v error -i '" + clip.path + "' -map 0:v -c copy -f mov -y '" + copy + "'");
        EXPECT_EQ(ffprobeValues(copy, "-select_streams v:0 -show_entries stream=codec_tag_string")
                      ["streams.stream.0.codec_tag_string"],
                  c.ffmpegs != nullptr ? c.ffmpegs : c.codec)
            << c.name;
    }

    // 720 lines must be progressive.
    CardClip const& interlaced720 = cardClip("720i5994", spec(1280, 720, 60000, 1001, true));
    try {
        LumoKlobMovieMakerFactory::movieMakerWithPath(interlaced720.path)->make();
        ADD_FAILURE() << "an interlaced 720-line clip made a movie";
    } catch (Foundation::Exception const& failure) {
        EXPECT_EQ(failure.reason(), "Exception reading Ombra Wexo clip: imageSampleDescription - unknown codec");
    }
}

// Pictures of movies decoded by the layer's frame grabber, held pixel for
// pixel against what ffmpeg decodes of the same movie: DV, D-10 and long-GOP
// MPEG-2, self-contained and by reference, at the first picture, a
// picture in the middle (a B picture of the long GOP) and the last; scaled
// to the track's dimensions; nothing for missing or damaged samples.
#include "QuickTime/Components.h"
#include "QuickTime/FrameGrabberDecoding.h"
#include "QuickTime/QuickDraw.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/PictureMovies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

std::optional<Image> grab(Movie movie, long displayIndex)
{
    return GetFrameGrabber()->imageAtTime(movie, displayIndex * pictureDuration);
}

// Display indexes to look at: the first, one in the middle (a B picture
// where there are any) and the last.
std::vector<long> displayIndexes(PictureTrack const& pictures)
{
    long middle = static_cast<long>(pictures.frames.size() / 2);
    for (std::size_t i = pictures.frames.size() / 3; i < pictures.frames.size(); ++i)
        if (pictures.frames[i].type == 'B' && pictures.mpeg) {
            middle = pictures.frames[i].displayIndex;
            break;
        }
    return {0, middle, static_cast<long>(pictures.frames.size()) - 1};
}

} // namespace

TEST(FrameGrabber, PicturesAreWhatFfmpegDecodes)
{
    struct Case {
        std::string name;
        std::string fixture;
        PictureTrack pictures;
        bool reference;
        int width = 0;
        int height = 0;
    };
    std::vector<Case> const cases{
        {"DV", "qt_dv_625.dv", dvTrack(), false},
        {"DV by reference", "qt_dv_625.dv", dvTrack(), true},
        {"DV scaled to its production aperture", "qt_dv_625.dv", dvTrack(), false, 768, 576},
        {"D-10", "qt_d10_625.m2v", mpeg2Track("qt_d10_625.m2v", fourCC("mx5p"), 720, 608), false},
        {"long GOP", "qt_mpeg2_open.m2v", mpeg2Track("qt_mpeg2_open.m2v"), false},
        {"long GOP by reference", "qt_mpeg2_open.m2v", mpeg2Track("qt_mpeg2_open.m2v"), true},
        {"closed long GOP", "qt_mpeg2_closed.m2v", mpeg2Track("qt_mpeg2_closed.m2v"), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const folder = scratchFolder("grabber");
        std::string path = folder + "/movie.mov";
        if (c.reference)
            referencePictureMovie(path, c.pictures, fixturePath(c.fixture));
        else
            path = selfContainedPictureMovie(folder, c.pictures, readFileBytes(fixturePath(c.fixture)));
        Movie const movie = readMovieFile(path);
        ASSERT_NE(movie, nullptr);
        int const width = c.width ? c.width : c.pictures.width;
        int const height = c.height ? c.height : c.pictures.height;
        if (c.width != 0)
            SetTrackDimensions(GetMovieIndTrack(movie, 1), IntToFixed(width), IntToFixed(height));
        for (long const index : displayIndexes(c.pictures)) {
            std::optional<Image> const image = grab(movie, index);
            ASSERT_TRUE(image) << index;
            EXPECT_EQ(image->width, width);
            EXPECT_EQ(image->height, height);
            EXPECT_LE(largestDifference(*image, ffmpegPicture(path, c.reference ? "-enable_drefs 1" : "", index, width, height)),
                      2)
                << index;
        }
        DisposeMovie(movie);
    }
}

// MPEG-4 visual pictures whose decoder configuration only the description's
// elementary stream descriptor holds, or only the stream (the descriptor's
// is empty, which is no configuration). ffmpeg refuses the latter, so the
// pictures it decodes of the movie with both stand for them.
TEST(FrameGrabber, DecoderConfigurationComesFromTheDescription)
{
    std::string const both = mpeg4PictureMovie(scratchFolder("grabber-mpeg4"), Mpeg4Configuration::StreamAndDescription);
    for (auto const& [where, name] : {std::pair{Mpeg4Configuration::DescriptionOnly, "description"},
                                     std::pair{Mpeg4Configuration::StreamOnly, "stream"}}) {
        SCOPED_TRACE(name);
        std::string const path = mpeg4PictureMovie(scratchFolder(std::string("grabber-mpeg4-") + name), where);
        Movie const movie = readMovieFile(path);
        ASSERT_NE(movie, nullptr);
        for (long const index : {0L, 5L, 9L}) {
            std::optional<Image> const image = grab(movie, index);
            ASSERT_TRUE(image) << index;
            EXPECT_LE(largestDifference(*image, ffmpegPicture(both, "", index, 176, 144)), 2) << index;
        }
        DisposeMovie(movie);
    }
}

// Posters and the movie wrapper's frame images are the grabber's pictures.
TEST(FrameGrabber, PostersAndFrameImages)
{
    std::string const folder = scratchFolder("grabber-poster");
    PictureTrack const pictures = mpeg2Track("qt_mpeg2_open.m2v");
    std::string const path =
        selfContainedPictureMovie(folder, pictures, readFileBytes(fixturePath("qt_mpeg2_open.m2v")));
    Movie const movie = readMovieFile(path);
    ASSERT_NE(movie, nullptr);
    SetMoviePosterTime(movie, 700);
    std::optional<Image> const expected = grab(movie, 7);
    ASSERT_TRUE(expected);
    PicHandle const poster = GetMoviePosterPict(movie);
    ASSERT_NE(poster, nullptr);
    std::optional<Image> const fromPicture = ImageOfPicture(poster);
    ASSERT_TRUE(fromPicture);
    EXPECT_EQ(fromPicture->width, expected->width);
    // The picture holds the colours; its alpha is opaque.
    EXPECT_EQ(largestDifference(*fromPicture, expected->rgba), 0);
    KillPicture(poster);

    std::shared_ptr<QTMovie> const wrapper = QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr);
    std::optional<Image> const frame = wrapper->frameImageAtTime(QTMakeTime(7 * 4, 100));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->rgba, expected->rgba);
    EXPECT_EQ(wrapper->posterImage()->rgba, expected->rgba);
    // Past the end there is no picture.
    EXPECT_FALSE(wrapper->frameImageAtTime(QTMakeTime(100, 1)));
}

// A reference that names no file, a file that no longer holds the samples,
// samples that do not decode: no picture, and nothing worse.
TEST(FrameGrabber, MissingOrDamagedSamplesGiveNoPicture)
{
    auto const noise = [](std::string const& essence) {
        std::string bytes(fs::file_size(essence), ' ');
        std::uint32_t state = 12345;
        for (char& byte : bytes)
            byte = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
        std::ofstream(essence, std::ios::binary | std::ios::trunc) << bytes;
    };
    struct Case {
        std::string name;
        std::string fixture;
        PictureTrack pictures;
        std::function<void(std::string const&)> damage;
        // The picture before the damage still decodes.
        bool firstStays = false;
    };
    for (Case const& c :
         {Case{"missing", "qt_dv_625.dv", dvTrack(), [](std::string const& essence) { fs::remove(essence); }},
          Case{"cut short", "qt_dv_625.dv", dvTrack(),
               [](std::string const& essence) { fs::resize_file(essence, fs::file_size(essence) / 2); }, true},
          Case{"DV noise", "qt_dv_625.dv", dvTrack(), noise},
          Case{"MPEG-2 noise", "qt_mpeg2_open.m2v", mpeg2Track("qt_mpeg2_open.m2v"), noise}}) {
        SCOPED_TRACE(c.name);
        std::string const folder = scratchFolder("grabber-damaged");
        std::string const essence = folder + "/essence";
        fs::copy_file(fixturePath(c.fixture), essence);
        std::string const path = folder + "/movie.mov";
        referencePictureMovie(path, c.pictures, essence);
        c.damage(essence);
        Movie const movie = readMovieFile(path);
        ASSERT_NE(movie, nullptr);
        long const last = static_cast<long>(c.pictures.frames.size()) - 1;
        EXPECT_EQ(grab(movie, 0).has_value(), c.firstStays);
        EXPECT_FALSE(grab(movie, last));
        SetMoviePosterTime(movie, static_cast<TimeValue>(last * pictureDuration));
        PicHandle const poster = GetMoviePosterPict(movie);
        EXPECT_EQ(poster, nullptr);
        KillPicture(poster);
        DisposeMovie(movie);
    }
}

namespace {

bool ffmpegDecodersLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libavcodec.so") != std::string::npos)
            return true;
    return false;
}

} // namespace

// The decompressors are the grabber's formats whose decoder this FFmpeg has:
// what `ffmpeg -decoders` lists, named as it names them. Nothing loads
// FFmpeg until a search names decompressors.
TEST(FrameGrabber, DecompressorsAreTheFormatsFfmpegDecodes)
{
    if (ffmpegDecodersLoaded())
        GTEST_SKIP() << "an earlier test in this process decoded pictures";
    ComponentDescription any{0, 0, 0, 0, 0};
    long const before = CountComponents(&any);
    EXPECT_FALSE(ffmpegDecodersLoaded());

    CommandOutput const listed = runCommand("ffmpeg -hide_banner -decoders");
    ASSERT_EQ(listed.status, 0);
    auto const lists = [&](std::string const& decoder) -> std::optional<std::string> {
        // " V....D dvvideo              DV (Digital Video)"
        for (std::string const& line : listed.lines) {
            std::istringstream words(line);
            std::string flags, name;
            if (words >> flags >> name && name == decoder && flags.size() == 6) {
                std::string longName;
                std::getline(words >> std::ws, longName);
                return longName;
            }
        }
        return std::nullopt;
    };
    long available = 0;
    for (detail::DecodedFormat const& entry : detail::decodedFormats) {
        std::string const code{char(entry.format >> 24), char(entry.format >> 16), char(entry.format >> 8),
                               char(entry.format)};
        SCOPED_TRACE(code);
        ComponentDescription looking{decompressorComponentType, entry.format, 0, 0, 0};
        std::optional<std::string> const longName = lists(detail::ffmpegDecoderName(entry.codec));
        ASSERT_EQ(CountComponents(&looking), longName ? 1 : 0);
        if (!longName)
            continue;
        ++available;
        Component const found = FindNextComponent(nullptr, &looking);
        Handle const name = NewHandle(0);
        ComponentDescription description{};
        ASSERT_EQ(GetComponentInfo(found, &description, name, nullptr, nullptr), noErr);
        EXPECT_EQ(std::string(*name + 1, static_cast<std::size_t>(static_cast<unsigned char>(**name))), *longName);
        EXPECT_EQ(description.componentType, decompressorComponentType);
        DisposeHandle(name);
        ComponentInstance instance = nullptr;
        ASSERT_EQ(OpenADefaultComponent(decompressorComponentType, entry.format, &instance), noErr);
        EXPECT_EQ(CallComponentCanDo(instance, kComponentVersionSelect), 1);
        EXPECT_EQ(CloseComponent(instance), noErr);
    }
    EXPECT_TRUE(ffmpegDecodersLoaded());
    EXPECT_EQ(CountComponents(&any), before + available);
    ComponentDescription unknown{decompressorComponentType, fourCC("zzzz"), 0, 0, 0};
    EXPECT_EQ(CountComponents(&unknown), 0);
}

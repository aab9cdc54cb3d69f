// The properties of movie files, ours and ffmpeg's, held against ffprobe
// (duration and time scale) and ffmpeg's decode of the poster-time picture
// in the production aperture; asked from the main thread and from another.
#include "ConverterLibrary/ImageExtensions.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "WrittenMovies.h"

#include "Foundation/RunLoop.h"
#include "QuickTime/Descriptions.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/PictureMovies.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

// Our DV movie of the converter's layout, described as a 625-line 4:3 DV
// converter describes it, its poster at the sixth picture.
std::string ourDVMovie(std::string const& folder)
{
    std::string const path = folder + "/dv.mov";
    writeDVMovie(
        path,
        [](ImageDescriptionHandle description) {
            for (auto const& [id, data] :
                 {std::pair{kICMImageDescriptionPropertyID_PixelAspectRatio,
                            Pald::extensionData(Pald::ImageExtensions::DV_625.pixelAspectRatio4x3)},
                  std::pair{kICMImageDescriptionPropertyID_CleanAperture,
                            Pald::extensionData(Pald::ImageExtensions::DV_625.cleanAperture)}})
                ASSERT_EQ(ICMImageDescriptionSetProperty(description, kQTPropertyClass_ImageDescription, id,
                                                         data.size(), data.data()),
                          noErr);
        },
        [](Movie movie) { SetMoviePosterTime(movie, 5 * 100); });
    return path;
}

// Our reference movie over a long-GOP stream, its poster at a B picture.
std::string ourLongGOPMovie(std::string const& folder)
{
    std::string const essence =
        selfContainedPictureMovie(folder, mpeg2Track("qt_mpeg2_open.m2v"), readFileBytes(fixturePath("qt_mpeg2_open.m2v")));
    Movie const movie = readMovieFile(essence);
    SetMoviePosterTime(movie, 7 * pictureDuration);
    std::string const path = folder + "/reference.mov";
    EXPECT_EQ(writeMovieOnly(movie, path), noErr);
    DisposeMovie(movie);
    return path;
}

// A copy of an ffmpeg fixture, so that what is decoded of it lands in the
// test's own folder.
std::string copyOfFixture(std::string const& folder, std::string const& name)
{
    std::string const path = folder + "/" + name;
    fs::copy_file(fixturePath(name), path);
    return path;
}

// The picture's size in the production aperture: its width through the
// pixel aspect ratio ffprobe reads.
std::pair<int, int> productionSize(std::string const& path)
{
    auto const values = ffprobeValues(path, "-select_streams v:0 -show_entries stream=width,height,sample_aspect_ratio");
    int const width = std::stoi(values.at("streams.stream.0.width"));
    int const height = std::stoi(values.at("streams.stream.0.height"));
    // "N/A" when the movie gives none: square pixels.
    std::string const aspect = values.count("streams.stream.0.sample_aspect_ratio")
                                   ? values.at("streams.stream.0.sample_aspect_ratio")
                                   : "N/A";
    std::size_t const colon = aspect.find(':');
    if (colon == std::string::npos)
        return {width, height};
    double const h = std::stod(aspect.substr(0, colon));
    double const v = std::stod(aspect.substr(colon + 1));
    return {h > 0 && v > 0 ? static_cast<int>(std::lround(width * h / v)) : width, height};
}

double ffprobeDuration(std::string const& path)
{
    return std::stod(ffprobeValues(path, "-show_entries format=duration").at("format.duration"));
}

// Runs `work` on another thread while this (the main) thread runs its loop.
void onAnotherThread(std::function<void()> const& work)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        work();
        done = true;
        Foundation::RunLoop::main().wakeUp();
    });
    EXPECT_TRUE(Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::minutes(2),
                                                     [&] { return done.load(); }));
    thread.join();
}

} // namespace

TEST(MovieProperties, OfOurMoviesAndFfmpegs)
{
    struct Case {
        char const* name;
        std::function<std::string(std::string const&)> make;
        long posterIndex;
        char const* inputOptions;
    } const cases[] = {
        {"our DV movie", ourDVMovie, 5, ""},
        {"our reference movie of a long GOP", ourLongGOPMovie, 7, "-enable_drefs 1"},
        {"ffmpeg's DV movie", [](std::string const& f) { return copyOfFixture(f, "qt_ff_dv25_625.mov"); }, 0, ""},
        {"ffmpeg's long-GOP movie", [](std::string const& f) { return copyOfFixture(f, "qt_ff_long_gop.mov"); }, 0,
         ""},
        {"ffmpeg's movie, atom first", [](std::string const& f) { return copyOfFixture(f, "qt_ff_faststart.mov"); },
         0, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        std::string const path = c.make(folder.path());
        std::optional<MovieProperties> const properties = LumoMovieUtilities::getMovieProperties(path);
        ASSERT_TRUE(properties);
        ASSERT_TRUE(properties->duration);
        ASSERT_TRUE(properties->timescale);
        EXPECT_NEAR(static_cast<double>(LumoMovieUtilities::movieDuration(*properties)) /
                        static_cast<double>(LumoMovieUtilities::movieTimescale(*properties)),
                    ffprobeDuration(path), 0.0000005);

        std::optional<Image> const poster = LumoMovieUtilities::moviePoster(*properties);
        ASSERT_TRUE(poster);
        auto const [width, height] = productionSize(path);
        EXPECT_EQ(poster->width, width);
        EXPECT_EQ(poster->height, height);
        EXPECT_LE(largestDifference(*poster, ffmpegPicture(path, c.inputOptions, c.posterIndex, width, height)), 2);
    }
}

// Nothing where there is no file; nothing known of a file that is no movie.
TEST(MovieProperties, NoFileAndNoMovie)
{
    TemporaryFolder folder;
    EXPECT_EQ(LumoMovieUtilities::getMovieProperties(folder.path() + "/missing.mov"), std::nullopt);
    for (std::string const& path : {copyOfFixture(folder.path(), "qt_dv_625.dv"), folder.path()}) {
        std::optional<MovieProperties> const properties = LumoMovieUtilities::getMovieProperties(path);
        ASSERT_TRUE(properties) << path;
        EXPECT_FALSE(properties->duration);
        EXPECT_FALSE(properties->timescale);
        EXPECT_FALSE(properties->poster);
        EXPECT_EQ(LumoMovieUtilities::movieDuration(*properties), 0);
        EXPECT_EQ(LumoMovieUtilities::movieTimescale(*properties), 0);
    }
}

// Asked from another thread, the poster is still decoded on the main
// thread, which the asking thread waits for.
TEST(MovieProperties, PostersAreDecodedOnTheMainThread)
{
    struct Watching : FrameGrabber {
        std::shared_ptr<FrameGrabber> decoding = GetFrameGrabber();
        std::atomic<int> onMain{0};
        std::atomic<int> elsewhere{0};
        std::optional<Image> imageAtTime(Movie movie, TimeValue64 time) override
        {
            ++(Foundation::RunLoop::isMainThread() ? onMain : elsewhere);
            return decoding->imageAtTime(movie, time);
        }
    };
    auto const watching = std::make_shared<Watching>();
    SetFrameGrabber(watching);
    TemporaryFolder folder;
    std::string const path = ourDVMovie(folder.path());
    std::optional<MovieProperties> properties;
    onAnotherThread([&] { properties = LumoMovieUtilities::getMovieProperties(path); });
    SetFrameGrabber(nullptr);
    ASSERT_TRUE(properties);
    ASSERT_TRUE(properties->poster);
    EXPECT_EQ(watching->onMain, 1);
    EXPECT_EQ(watching->elsewhere, 0);
    EXPECT_EQ(properties->duration, 1000);
    EXPECT_EQ(properties->timescale, 2500);
}

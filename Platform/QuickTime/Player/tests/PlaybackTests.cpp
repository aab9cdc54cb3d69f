// Pictures as the decoding player shows them, held against ffmpeg's: every
// frame in order through qtplay, seeks into open groups, backwards play,
// scrubbing that never queues, hostile movies that show nothing and stop
// nothing; and the movie view's letterbox under the offscreen platform.
#include "QuickTime/Player/DecodingPlayer.h"
#include "QuickTime/Player/DataHandlerSampleSource.h"
#include "QTMovieView.h"

#include "QuickTime/Model.h"
#include "QuickTime/QuickTime.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/PictureMovies.h"

#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace QuickTime;

namespace {

// What `ffmpeg -f framemd5` prints per picture: its md5, in order.
std::vector<std::string> ffmpegDigests(std::string const& movie)
{
    return decodedPictureHashes(movie, "", "-enable_drefs 1");
}

struct Shown {
    long long frame;
    std::string md5;
};

std::vector<Shown> qtplay(std::string const& arguments)
{
    CommandOutput const out = runCommand(std::string(QTPLAY_PROGRAM) + " " + arguments);
    EXPECT_EQ(out.status, 0) << arguments;
    std::vector<Shown> shown;
    for (std::string const& line : out.lines) {
        std::vector<std::string> const fields = splitText(line, '\t');
        if (fields.size() == 3)
            shown.push_back({std::stoll(fields[0]), fields[2]});
    }
    return shown;
}

// The movies the player must show as ffmpeg decodes them.
struct Played {
    char const* name;
    std::string path;
};

std::vector<Played> playedMovies()
{
    std::string const folder = scratchFolder("playback");
    std::string const dvReference = folder + "/dv_reference.mov";
    referencePictureMovie(dvReference, dvTrack(), fixturePath("qt_dv_625.dv"));
    std::string const longGopReference = folder + "/long_gop_reference.mov";
    referencePictureMovie(longGopReference, mpeg2Track("qt_mpeg2_open.m2v"), fixturePath("qt_mpeg2_open.m2v"));
    return {
        {"D-10", fixturePath("qt_ff_d10_50_625.mov")},
        {"MPEG HD, long GOP with B pictures", fixturePath("qt_ff_mpeg2_422_1080.mov")},
        {"DV by reference", dvReference},
        {"open long GOP by reference", longGopReference},
        {"MPEG-4 visual", mpeg4PictureMovie(folder, Mpeg4Configuration::StreamAndDescription)},
    };
}

} // namespace

TEST(Playback, EveryFrameInOrderAsFfmpegDecodesIt)
{
    for (Played const& movie : playedMovies()) {
        SCOPED_TRACE(movie.name);
        std::vector<std::string> const expected = ffmpegDigests(movie.path);
        ASSERT_FALSE(expected.empty());
        std::vector<Shown> const forwards = qtplay("'" + movie.path + "' --md5 --until-end");
        ASSERT_EQ(forwards.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(forwards[i].frame, static_cast<long long>(i));
            EXPECT_EQ(forwards[i].md5, expected[i]) << "frame " << i;
        }
        // Backwards from the end: every frame once, in reverse.
        std::vector<Shown> const backwards = qtplay("'" + movie.path + "' --md5 --until-end --rate -1");
        ASSERT_EQ(backwards.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            std::size_t const frame = expected.size() - 1 - i;
            EXPECT_EQ(backwards[i].frame, static_cast<long long>(frame));
            EXPECT_EQ(backwards[i].md5, expected[frame]) << "frame " << frame;
        }
    }
}

TEST(Playback, SeeksShowTheFrameSought)
{
    // Twenty frames in a random order, the leading pictures of the open
    // groups (shown before the random access point they follow) among them.
    std::string const movie = fixturePath("qt_ff_mpeg2_422_1080.mov");
    std::vector<std::string> const expected = ffmpegDigests(movie);
    ASSERT_EQ(expected.size(), 25u);
    std::vector<long long> frames{10, 11, 22, 23};
    std::mt19937 random(84);
    while (frames.size() < 20)
        frames.push_back(static_cast<long long>(random() % expected.size()));
    std::shuffle(frames.begin(), frames.end(), random);
    std::string arguments = "'" + movie + "' --md5";
    for (long long const frame : frames)
        arguments += " --seek " + std::to_string(frame);
    arguments += " --steps 3";
    std::vector<Shown> const shown = qtplay(arguments);
    ASSERT_EQ(shown.size(), frames.size() + 3);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // The steps go on from the last frame sought, and stay at the last.
        long long const frame =
            i < frames.size() ? frames[i] : std::min<long long>(24, frames.back() + 1 + (i - frames.size()));
        EXPECT_EQ(shown[i].frame, frame) << "seek " << i;
        EXPECT_EQ(shown[i].md5, expected[static_cast<std::size_t>(frame)]) << "frame " << frame;
    }
}

namespace {

class CountingSource : public FileSampleSource {
public:
    OSErr read(SampleLocation const& where, std::uint64_t offset, std::uint64_t size,
               std::vector<std::uint8_t>& into) override
    {
        ++reads;
        return FileSampleSource::read(where, offset, size, into);
    }
    std::atomic<int> reads{0};
};

struct PlayerOf {
    Movie movie;
    std::shared_ptr<ManualPlayerClock> clock = std::make_shared<ManualPlayerClock>();
    std::shared_ptr<ManualPlayerScheduler> scheduler = std::make_shared<ManualPlayerScheduler>();
    std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
    std::shared_ptr<DecodingPlayer> player;

    explicit PlayerOf(Movie movie, bool convert = false) : movie(movie)
    {
        DecodingPlayer::Options options;
        options.source = source;
        options.digests = true;
        options.convert = convert;
        player = std::make_shared<DecodingPlayer>(movie, clock, scheduler, options);
    }
};

} // namespace

TEST(Playback, ScrubbingEndsAtTheLastTimeWithoutQueueing)
{
    std::string const path = fixturePath("qt_ff_mpeg2_422_1080.mov");
    std::vector<std::string> const expected = ffmpegDigests(path);
    Movie const movie = readMovieFile(path);
    ASSERT_NE(movie, nullptr);
    {
        PlayerOf played(movie);
        std::mt19937 random(200);
        long long last = 0;
        // What 200 whole decodes would read: each target from its random
        // access point (12-picture groups, leading pictures from the one
        // before).
        long long wholeDecodes = 0;
        for (int i = 0; i < 200; ++i) {
            last = static_cast<long long>(random() % 25);
            int const before = played.source->reads;
            played.player->setCurrentTime(*played.player->timeOfFrame(last));
            wholeDecodes += 1 + last % 12 + (last >= 12 ? 2 : 0);
            // Each seek gets its decoding started before the next comes.
            for (int wait = 0; wait < 1000 && played.source->reads == before; ++wait)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_TRUE(played.player->waitUntilCaughtUp(std::chrono::seconds(30)));
        ASSERT_TRUE(played.player->picture());
        EXPECT_EQ(played.player->picture()->frame, last);
        EXPECT_EQ(played.player->picture()->md5, expected[static_cast<std::size_t>(last)]);
        // A cancelled decode stops at the next sample: a few reads a seek.
        EXPECT_LT(played.source->reads.load() * 3, wholeDecodes) << played.source->reads.load();
    }
    DisposeMovie(movie);
}

// Pictures converted for display into the memory of pictures shown before
// them are what a player converts into fresh memory: nothing of an earlier
// picture stays. Every frame in turn on one player, against the first
// picture of a new player for a few of them.
TEST(Playback, PicturesInReusedMemoryAreThoseInFreshMemory)
{
    std::string const path = fixturePath("qt_ff_mpeg2_422_1080.mov");
    Movie const movie = readMovieFile(path);
    ASSERT_NE(movie, nullptr);
    auto shownAt = [&](PlayerOf& played, long long frame) {
        played.player->setCurrentTime(*played.player->timeOfFrame(frame));
        EXPECT_TRUE(played.player->waitUntilCaughtUp(std::chrono::seconds(30)));
        std::shared_ptr<PlayerPicture const> const picture = played.player->picture();
        EXPECT_TRUE(picture && picture->frame == frame && !picture->rgba.empty()) << frame;
        if (!picture)
            return std::size_t{0};
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<char const*>(picture->rgba.data()), picture->rgba.size()));
    };
    std::vector<std::size_t> inTurn;
    {
        PlayerOf played(movie, true);
        for (long long frame = 0; frame < 25; ++frame)
            inTurn.push_back(shownAt(played, frame));
    }
    for (long long const frame : {3LL, 12LL, 24LL}) {
        PlayerOf fresh(movie, true);
        EXPECT_EQ(shownAt(fresh, frame), inTurn[static_cast<std::size_t>(frame)]) << "frame " << frame;
    }
    EXPECT_NE(inTurn[3], inTurn[12]) << "the pictures differ from frame to frame";
    DisposeMovie(movie);
}

// A movie an import is still filling in: samples added while it plays are
// shown once the time reaches them, as ffmpeg decodes them.
TEST(Playback, AMovieThatGrowsShowsTheFramesAdded)
{
    std::string const essence = fixturePath("qt_dv_625.dv");
    std::vector<std::string> const expected = decodedPictureHashes(essence);
    PictureTrack const all = dvTrack();
    ASSERT_GE(all.frames.size(), 4u);
    ASSERT_EQ(expected.size(), all.frames.size());
    PictureTrack first = all;
    first.frames.resize(all.frames.size() / 2);
    PictureTrack rest = all;
    rest.frames.erase(rest.frames.begin(), rest.frames.begin() + static_cast<std::ptrdiff_t>(first.frames.size()));
    MovieOwner owner;
    Track const track = newVideoTrack(owner.movie, all);
    Media const media = NewTrackMedia(track, VideoMediaType, pictureScale, nullptr, 0);
    HandleOwner const alias = fileDataReference(essence);
    short index = 0;
    ASSERT_EQ(AddMediaDataRef(media, &index, alias.handle(), AliasDataHandlerSubType), noErr);
    ImageDescriptionOwner const description = imageDescription(all.codec, all.width, all.height);
    referencePictures(media, first, description, index);
    insertWhole(track);

    PlayerOf played(owner.movie);
    auto const half = static_cast<TimeValue>(first.frames.size()) * pictureDuration;
    played.player->setCurrentTime(half - pictureDuration);
    ASSERT_TRUE(played.player->waitUntilCaughtUp(std::chrono::seconds(10)));
    ASSERT_TRUE(played.player->picture());
    EXPECT_EQ(played.player->picture()->frame, static_cast<std::int64_t>(first.frames.size()) - 1);

    referencePictures(media, rest, description, index);
    ASSERT_EQ(InsertMediaIntoTrack(track, half, half, static_cast<TimeValue>(rest.frames.size()) * pictureDuration,
                                   fixed1),
              noErr);
    std::int64_t const last = static_cast<std::int64_t>(all.frames.size()) - 1;
    played.player->setCurrentTime(last * pictureDuration);
    ASSERT_TRUE(played.player->waitUntilCaughtUp(std::chrono::seconds(10)));
    ASSERT_TRUE(played.player->picture());
    EXPECT_EQ(played.player->picture()->frame, last);
    EXPECT_EQ(played.player->picture()->md5, expected.back());
}

// A movie whose data reference is replaced (a proxy still being written
// under a name of its own, then moved into place) is read from the new
// place, and the picture of the time now shows without a seek: before, the
// player kept reading where the data had been.
TEST(Playback, AMovieWhoseDataMovesIsReadWhereItIsNow)
{
    TemporaryFolder const folder;
    std::string const essence = fixturePath("qt_dv_625.dv");
    std::vector<std::string> const expected = decodedPictureHashes(essence);
    PictureTrack const all = dvTrack();
    ASSERT_GE(expected.size(), 2u);
    std::string const writing = folder.path() + "/InProgress-proxy.dv";
    std::string const stored = folder.path() + "/proxy.dv";
    std::filesystem::copy_file(essence, writing);
    MovieOwner owner;
    Media const media = referencedPictureTrack(owner.movie, all, writing);

    PlayerOf played(owner.movie);
    owner.movie->player = played.player;
    std::filesystem::rename(writing, stored);
    played.player->setCurrentTime(pictureDuration);
    played.player->waitUntilCaughtUp(std::chrono::seconds(10));
    EXPECT_FALSE(played.player->picture()) << "the data is no longer where the movie says";

    HandleOwner const after = fileDataReference(stored);
    ASSERT_EQ(SetMediaDataRef(media, 1, after.handle(), AliasDataHandlerSubType), noErr);
    ASSERT_TRUE(played.player->waitUntilCaughtUp(std::chrono::seconds(10)));
    ASSERT_TRUE(played.player->picture());
    EXPECT_EQ(played.player->picture()->frame, 1);
    EXPECT_EQ(played.player->picture()->md5, expected[1]);
    owner.movie->player.reset();
}

TEST(Playback, AnEmptyEditShowsNothing)
{
    // The track starts a second into the movie: nothing before, its first
    // picture then, and nothing again once a picture was shown.
    std::string const path = fixturePath("qt_ff_d10_50_625.mov");
    std::vector<std::string> const expected = ffmpegDigests(path);
    Movie const movie = readMovieFile(path);
    ASSERT_NE(movie, nullptr);
    TimeScale const scale = GetMovieTimeScale(movie);
    SetTrackOffset(GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType), scale);
    {
        PlayerOf played(movie);
        for (auto const& [time, frame] : {std::pair{TimeValue64{scale}, 0}, {scale / 2, -1}, {scale * 3 / 2, 12}}) {
            played.player->setCurrentTime(time);
            ASSERT_TRUE(played.player->waitUntilCaughtUp(std::chrono::seconds(10)));
            std::shared_ptr<PlayerPicture const> const picture = played.player->picture();
            if (frame < 0) {
                EXPECT_FALSE(picture) << time;
            } else {
                ASSERT_TRUE(picture) << time;
                EXPECT_EQ(picture->frame, frame);
                EXPECT_EQ(picture->md5, expected[static_cast<std::size_t>(frame)]);
            }
        }
    }
    DisposeMovie(movie);
}

namespace {

// An in-memory movie of three "pictures" whose description or table is
// hostile.
enum class Hostility { noCodec, sampleLargerThanItsFile, noRandomAccessPoint };

struct HostileMovie {
    OwnedMovie owner;
    HandleOwner memory = handleDataReference();
    std::optional<HandleOwner> file;

    explicit HostileMovie(Hostility hostility)
    {
        SetMovieTimeScale(owner.movie, 25);
        Track const track = NewMovieTrack(owner.movie, 352 << 16, 288 << 16, 0);
        std::vector<UInt8> const bytes = readFileBytes(fixturePath("qt_mpeg2_open.m2v"));
        Media media = nullptr;
        if (hostility == Hostility::sampleLargerThanItsFile) {
            std::string const path = scratchFolder("hostile") + "/short.m2v";
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), 100);
            file.emplace(fileDataReference(path));
            media = NewTrackMedia(track, VideoMediaType, 25, file->handle(), AliasDataHandlerSubType);
        } else {
            media = NewTrackMedia(track, VideoMediaType, 25, memory.handle(), HandleDataHandlerSubType);
        }
        ImageDescriptionOwner const description =
            imageDescription(hostility == Hostility::noCodec ? fourCC("zzzz") : fourCC("mp2v"), 352, 288);
        MediaSampleFlags const flags = hostility == Hostility::noRandomAccessPoint ? mediaSampleNotSync : 0;
        for (int i = 0; i < 3; ++i) {
            if (hostility == Hostility::sampleLargerThanItsFile)
                EXPECT_EQ(AddMediaSampleReference(media, 0, 1 << 20, 1, description.description(), 1,
                                                  static_cast<short>(flags), nullptr),
                          noErr);
            else
                EXPECT_EQ(AddMediaSample2(media, bytes.data(), 4096, 1, 0, description.description(), 1, flags,
                                          nullptr),
                          noErr);
        }
        EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 3, fixed1), noErr);
    }
};

} // namespace

TEST(Playback, HostileMoviesShowNothingAndTheClockRuns)
{
    for (Hostility const hostility :
         {Hostility::noCodec, Hostility::sampleLargerThanItsFile, Hostility::noRandomAccessPoint}) {
        SCOPED_TRACE(static_cast<int>(hostility));
        HostileMovie made(hostility);
        PlayerOf played(made.owner.movie, true);
        played.player->setCurrentTime(1);
        EXPECT_TRUE(played.player->waitUntilCaughtUp(std::chrono::seconds(10)));
        played.player->setRate(1);
        played.scheduler->runUntil(*played.clock, 1000000);
        EXPECT_TRUE(played.player->waitUntilCaughtUp(std::chrono::seconds(10)));
        EXPECT_FALSE(played.player->picture());
        EXPECT_EQ(played.player->currentTime(), 3);
        EXPECT_EQ(played.player->rate(), 0);
    }
}

namespace {

// A data handler registered by the test: it serves the bytes "0123456789"
// for every reference it takes, and counts its instances. Of alias
// references it takes only those naming a file called "preferred", with
// more use flags than the layer's file handler answers.
struct ScriptedHandlerCounts {
    int opens = 0;
    int closes = 0;
};
ScriptedHandlerCounts scriptedHandlerCounts;
constexpr char scriptedHandlerBytes[] = "0123456789";

ComponentResult scriptedDataHandler(ComponentParameters* params, Handle)
{
    auto const word = [&](int i) { return params->params[i]; };
    switch (params->what) {
    case kComponentOpenSelect:
        ++scriptedHandlerCounts.opens;
        return noErr;
    case kComponentCloseSelect:
        ++scriptedHandlerCounts.closes;
        return noErr;
    case kDataHCanUseDataRefSelect: {
        Handle const reference = reinterpret_cast<Handle>(word(0));
        std::string const bytes(*reference, static_cast<std::size_t>(GetHandleSize(reference)));
        *reinterpret_cast<long*>(word(1)) = bytes.find("preferred") != std::string::npos ? 0xff : 0;
        return noErr;
    }
    case kDataHSetDataRefSelect:
    case kDataHOpenForReadSelect:
    case kDataHCloseForReadSelect:
        return noErr;
    case kDataHGetFileSize64Select:
        *reinterpret_cast<wide*>(word(0)) = 10;
        return noErr;
    case kDataHScheduleData64Select: {
        wide const offset = *reinterpret_cast<wide const*>(word(1));
        long const size = static_cast<long>(word(2));
        std::memcpy(reinterpret_cast<char*>(word(0)), scriptedHandlerBytes + offset, static_cast<std::size_t>(size));
        return noErr;
    }
    default:
        return badComponentSelector;
    }
}

void registerScriptedDataHandlers()
{
    static bool const registered = [] {
        for (OSType const type : {fourCC("tStS"), AliasDataHandlerSubType}) {
            ComponentDescription description{DataHandlerType, type, fourCC("Test"), 0, 0};
            RegisterComponent(&description, scriptedDataHandler, 0, nullptr, nullptr, nullptr);
        }
        return true;
    }();
    (void)registered;
}

SampleLocation aliasLocation(std::string const& path)
{
    std::shared_ptr<QTDataReference> const reference = QTDataReference::dataReferenceWithReferenceToFile(path);
    SampleLocation where;
    where.type = AliasDataHandlerSubType;
    where.data.assign(*reference->dataRef(), *reference->dataRef() + GetHandleSize(reference->dataRef()));
    where.path = path;
    return where;
}

} // namespace

// Each reference is read through the data handler of its type; an alias
// through the handler answering the highest use flags (the layer's own file
// handler unless another prefers the file). One handler per reference,
// opened once and closed with the source; a read past the data's end is
// refused before anything is allocated.
TEST(Playback, SamplesReadThroughTheReferencesDataHandler)
{
    registerScriptedDataHandlers();
    TemporaryFolder const folder;
    std::string const plain = folder.path() + "/plain.bin";
    std::string const preferred = folder.path() + "/preferred.bin";
    std::ofstream(plain, std::ios::binary) << "abcdefghij";
    std::ofstream(preferred, std::ios::binary) << "ABCDEFGHIJ";
    SampleLocation scripted;
    scripted.type = fourCC("tStS");
    scripted.data = {'c', 'l', 'i', 'p'};
    SampleLocation unknown;
    unknown.type = fourCC("nOne");
    SampleLocation memory;
    memory.type = HandleDataHandlerSubType;
    memory.memory = std::make_shared<std::vector<std::uint8_t> const>(std::vector<std::uint8_t>{'m', 'e', 'm'});

    struct Case {
        char const* name;
        SampleLocation where;
        std::uint64_t offset, size;
        OSErr status;
        std::string bytes;
    } const cases[] = {
        {"a type of its own", scripted, 2, 4, noErr, "2345"},
        {"to the end", scripted, 6, 4, noErr, "6789"},
        {"past the end", scripted, 8, 4, eofErr, ""},
        {"far past the end", scripted, 1ull << 40, 1ull << 40, eofErr, ""},
        {"no handler of the type", unknown, 0, 1, cantFindHandler, ""},
        {"a file the layer's handler reads", aliasLocation(plain), 1, 3, noErr, "bcd"},
        {"a file another handler prefers", aliasLocation(preferred), 1, 3, noErr, "123"},
        {"memory", memory, 1, 2, noErr, "em"},
    };
    scriptedHandlerCounts = {};
    {
        DataHandlerSampleSource source;
        for (Case const& c : cases) {
            std::vector<std::uint8_t> into;
            EXPECT_EQ(source.read(c.where, c.offset, c.size, into), c.status) << c.name;
            EXPECT_EQ(std::string(into.begin(), into.end()), c.bytes) << c.name;
        }
        // The scripted type's, the plain file's (the layer's handler) and
        // the preferred file's.
        EXPECT_EQ(source.openHandlerCount(), 3u);
        // Asked of every alias; kept for the scripted type and the
        // preferred file only.
        EXPECT_EQ(scriptedHandlerCounts.opens - scriptedHandlerCounts.closes, 2);
    }
    EXPECT_EQ(scriptedHandlerCounts.opens, scriptedHandlerCounts.closes);
}

// A reference whose data does not open yet (a file a movie being written
// refers to before it is there) is tried again at the next read, not
// refused for good.
TEST(Playback, AReferenceThatDoesNotOpenYetIsTriedAgain)
{
    TemporaryFolder const folder;
    std::string const path = folder.path() + "/later.bin";
    std::ofstream(path, std::ios::binary) << "abcdefghij";
    SampleLocation const where = aliasLocation(path);
    std::filesystem::remove(path);
    DataHandlerSampleSource source;
    std::vector<std::uint8_t> into;
    EXPECT_NE(source.read(where, 0, 3, into), noErr);
    EXPECT_EQ(source.openHandlerCount(), 0u);
    std::ofstream(path, std::ios::binary) << "abcdefghij";
    ASSERT_EQ(source.read(where, 2, 3, into), noErr);
    EXPECT_EQ(std::string(into.begin(), into.end()), "cde");
    EXPECT_EQ(source.openHandlerCount(), 1u);
}

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "PlaybackTests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

} // namespace

TEST(MovieView, KeepsTheAspectRatioInALetterbox)
{
    application();
    std::string const path = fixturePath("qt_ff_bars_169.mov");
    Movie const movie = readMovieFile(path);
    ASSERT_NE(movie, nullptr);
    auto const qtMovie = std::make_shared<QTMovie>(movie, true);
    auto const clock = std::make_shared<ManualPlayerClock>();
    auto const scheduler = std::make_shared<ManualPlayerScheduler>();
    auto const player = std::make_shared<DecodingPlayer>(movie, clock, scheduler, DecodingPlayer::Options{});
    SetMoviePlayerFactory([player](Movie) { return player; });
    {
        QTMovieView view;
        view.resize(400, 400);
        view.setFillColor(QColor(10, 200, 30));
        view.setMovie(qtMovie);
        EXPECT_TRUE(GetMovieActive(movie));
        ASSERT_TRUE(player->waitUntilCaughtUp(std::chrono::seconds(10)));
        ASSERT_TRUE(player->picture());
        EXPECT_EQ(view.movieBounds(), QRect(0, 88, 400, 225));
        EXPECT_TRUE(view.movieControllerBounds().isEmpty());
        EXPECT_FALSE(view.isEditable());

        QImage const shown = view.grab().toImage().convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(shown.size(), QSize(400, 400));
        for (int y : {0, 40, 87, 314, 360, 399})
            for (int x : {0, 200, 399})
                EXPECT_EQ(shown.pixelColor(x, y), QColor(10, 200, 30)) << x << "," << y;
        // Inside, the picture as ffmpeg converts it, where the bars are even.
        std::vector<unsigned char> const expected = ffmpegPicture(path, "", 0, 320, 180);
        ASSERT_EQ(expected.size(), 320u * 180 * 4);
        int compared = 0;
        for (int y = 92; y < 310; y += 9)
            for (int x = 4; x < 396; x += 9) {
                int const sx = x * 320 / 400;
                int const sy = (y - 88) * 180 / 225;
                auto const at = [&](int px, int py, int channel) {
                    px = std::clamp(px, 0, 319);
                    py = std::clamp(py, 0, 179);
                    return int{expected[(static_cast<std::size_t>(py) * 320 + static_cast<std::size_t>(px)) * 4 +
                                        static_cast<std::size_t>(channel)]};
                };
                bool even = true;
                for (int channel = 0; channel < 3; ++channel)
                    for (auto [dx, dy] : {std::pair{-3, 0}, {3, 0}, {0, -3}, {0, 3}})
                        even = even && std::abs(at(sx + dx, sy + dy, channel) - at(sx, sy, channel)) <= 2;
                if (!even)
                    continue;
                QColor const pixel = shown.pixelColor(x, y);
                EXPECT_NEAR(pixel.red(), at(sx, sy, 0), 6) << x << "," << y;
                EXPECT_NEAR(pixel.green(), at(sx, sy, 1), 6) << x << "," << y;
                EXPECT_NEAR(pixel.blue(), at(sx, sy, 2), 6) << x << "," << y;
                ++compared;
            }
        EXPECT_GT(compared, 200);

        // A wheel notch down or right steps forwards, up or left back; half
        // a notch waits for the other half. Down and right come with
        // negative deltas, as X11's scroll buttons reach Qt.
        auto const wheel = [&view](QPoint angle) {
            QWheelEvent event(QPointF(200, 200), QPointF(200, 200), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &event);
        };
        TimeValue64 const frame = player->sampleDuration();
        wheel(QPoint(0, -120));
        EXPECT_EQ(qtMovie->currentTime().timeValue, frame);
        wheel(QPoint(-120, 0));
        EXPECT_EQ(qtMovie->currentTime().timeValue, 2 * frame);
        wheel(QPoint(0, 60));
        EXPECT_EQ(qtMovie->currentTime().timeValue, 2 * frame);
        wheel(QPoint(60, 0));
        EXPECT_EQ(qtMovie->currentTime().timeValue, frame);
        wheel(QPoint(120, 0));
        EXPECT_EQ(qtMovie->currentTime().timeValue, 0);

        // Without the aspect ratio kept the picture fills the view.
        view.setPreservesAspectRatio(false);
        EXPECT_EQ(view.movieBounds(), QRect(0, 0, 400, 400));
        view.setMovie(nullptr);
        EXPECT_FALSE(GetMovieActive(movie));
    }
    SetMoviePlayerFactory(nullptr);
}

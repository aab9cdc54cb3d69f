// qtplay: plays or seeks a movie headless and prints each picture shown.
//
//   qtplay [--components DIR]... MOVIE [--seek FRAME]... [--steps N] [--play SECONDS] [--rate R] [--md5]
//          [--until-end] [--sound]
//
// Opens the movie file (or, with component folders, imports another file
// through the first movie importer that takes it, as qtimport does, its
// messages on standard error; the folders' data handlers read the
// references of their kinds either way) and shows, in this order: the picture of each
// --seek frame (frames count the first enabled video track's samples in
// display order, from 0); then N steps forwards; then plays at R (default
// 1; backwards from the end when nothing was sought), for SECONDS on the
// steady clock (pictures that decoding cannot keep up with are skipped, as
// on screen), or with --until-end until it stops at
// an end, every picture shown in turn, as fast as they decode. Each shown
// picture prints "frame<TAB>movie time", with --md5 a third column: the md5
// of the decoded picture in the decoder's own pixel format, packed without
// padding, which is what `ffmpeg -f framemd5` prints. Pictures are converted
// as for display either way. Played for SECONDS at rate 1 the sound tracks
// play too, on the sound device with --sound (on a stand-in that plays
// nothing where no device opens, or without --sound), and the pictures
// follow the sound heard; coded sound (D-10's AES3) plays through the audio
// decoder components of the layout's components folder and of the folders
// given; with --sound a last line "heard<TAB>movie seconds<TAB>seconds heard"
// tells how far the movie's time and the sound heard got. Exits 1 on bad
// usage, 2 when the movie does not open.
#include "QuickTime/AudioCodec.h"
#include "QuickTime/QuickTime.h"
#include "QuickTime/Player/DecodingPlayer.h"
#include "tools/ImportClient.h"

#include "Foundation/InstallLayout.h"
#include "Foundation/RunLoop.h"
#include "PulseAudioSink.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace QuickTime;

namespace {

struct Arguments {
    std::vector<std::string> componentFolders;
    std::string movie;
    std::vector<std::int64_t> seeks;
    int steps = 0;
    std::optional<double> playSeconds;
    double rate = 1;
    bool md5 = false;
    bool untilEnd = false;
    bool sound = false;
};

std::optional<Arguments> parse(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string const argument = argv[i];
        bool const hasValue = i + 1 < argc;
        char* end = nullptr;
        if (argument == "--components" && hasValue) {
            arguments.componentFolders.push_back(argv[++i]);
        } else if (argument == "--seek" && hasValue) {
            arguments.seeks.push_back(std::strtoll(argv[++i], &end, 10));
        } else if (argument == "--steps" && hasValue) {
            arguments.steps = static_cast<int>(std::strtol(argv[++i], &end, 10));
        } else if (argument == "--play" && hasValue) {
            arguments.playSeconds = std::strtod(argv[++i], &end);
        } else if (argument == "--rate" && hasValue) {
            arguments.rate = std::strtod(argv[++i], &end);
        } else if (argument == "--md5") {
            arguments.md5 = true;
        } else if (argument == "--sound") {
            arguments.sound = true;
        } else if (argument == "--until-end") {
            arguments.untilEnd = true;
        } else if (argument.starts_with("--") || !arguments.movie.empty()) {
            return std::nullopt;
        } else {
            arguments.movie = argument;
        }
        if (end != nullptr && *end != '\0')
            return std::nullopt;
    }
    if (arguments.movie.empty())
        return std::nullopt;
    return arguments;
}

class Printer {
public:
    Printer(DecodingPlayer& player, bool md5) : player_(player), md5_(md5) {}
    // Prints the picture shown, unless it is the one printed last and
    // `always` is off.
    void print(bool always)
    {
        std::shared_ptr<PlayerPicture const> const picture = player_.picture();
        if (!picture || (!always && picture == last_))
            return;
        last_ = picture;
        std::printf("%lld\t%lld", static_cast<long long>(picture->frame),
                    static_cast<long long>(player_.currentTime()));
        if (md5_)
            std::printf("\t%s", picture->md5.c_str());
        std::printf("\n");
    }

private:
    DecodingPlayer& player_;
    bool md5_;
    std::shared_ptr<PlayerPicture const> last_;
};

constexpr std::chrono::seconds decodeWait(30);

// The file imported into a new movie through the first importer that takes
// it, idled until complete; null when none takes it or the import fails.
Movie importMovie(std::string const& path, Handle dataRef)
{
    ComponentInstance const importer = chooseImporter(path, stderr);
    if (importer == nullptr)
        return nullptr;
    Movie movie = NewMovie(0);
    long flags = 0;
    TimeValue added = 0;
    ComponentResult status =
        MovieImportDataRef(importer, dataRef, AliasDataHandlerSubType, movie, nullptr, nullptr, 0, &added, 0, &flags);
    while (status == noErr && (flags & movieImportResultNeedIdles) && !(flags & movieImportResultComplete)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        status = MovieImportIdle(importer, 0, &flags);
    }
    CloseComponent(importer);
    if (status != noErr || !(flags & movieImportResultComplete)) {
        std::fprintf(stderr, "qtplay: importing %s failed with status %d\n", path.c_str(), static_cast<int>(status));
        DisposeMovie(movie);
        return nullptr;
    }
    return movie;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Arguments> const arguments = parse(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: qtplay [--components DIR]... MOVIE [--seek FRAME]... [--steps N] "
                             "[--play SECONDS] [--rate R] [--md5] [--until-end] [--sound]\n");
        return 1;
    }
    // The data handlers of the folders given read the references of their
    // kinds (a virtual clip's) while the movie plays.
    for (std::string const& folder : arguments->componentFolders)
        RegisterComponentsInFolder(folder, DataHandlerType);
    std::vector<std::uint8_t> const alias = NewAliasRecord(arguments->movie);
    Handle const dataRef = alias.empty() ? nullptr : NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));
    Movie movie = nullptr;
    OSErr status = dataRef ? NewMovieFromDataRef(&movie, 0, nullptr, dataRef, AliasDataHandlerSubType) : OSErr{fnfErr};
    if (status != noErr && dataRef != nullptr && !arguments->componentFolders.empty()) {
        for (std::string const& folder : arguments->componentFolders)
            RegisterComponentsInFolder(folder);
        movie = importMovie(arguments->movie, dataRef);
        if (movie != nullptr)
            status = noErr;
    }
    if (dataRef != nullptr)
        DisposeHandle(dataRef);
    if (status != noErr || movie == nullptr) {
        std::fprintf(stderr, "qtplay: %s does not open as a movie (%d)\n", arguments->movie.c_str(), status);
        return 2;
    }

    // Played on the steady clock, or, to show every picture, on a clock that
    // moves on to the next tick as soon as the picture is shown.
    bool const realTime = arguments->playSeconds.has_value();
    auto const manualClock = std::make_shared<ManualPlayerClock>();
    auto const manualScheduler = std::make_shared<ManualPlayerScheduler>();
    DecodingPlayer::Options options;
    options.digests = arguments->md5;
    std::shared_ptr<DecodingPlayer> player;
    // Played in real time the sound plays too: aloud with --sound, else on
    // the null sink, the pictures on the sound clock either way.
    if (realTime) {
        options.sound = true;
        // Only the decoders' modules load: the others are of no use here.
        RegisterComponentsInFolder(Foundation::InstallLayout::componentsFolder(), kAudioDecoderComponentType);
        for (std::string const& folder : arguments->componentFolders)
            RegisterComponentsInFolder(folder, kAudioDecoderComponentType);
        if (arguments->sound)
            installDeviceAudioSink();
        auto const clock = std::make_shared<SoundClock>(std::make_shared<SteadyPlayerClock>());
        player = std::make_shared<DecodingPlayer>(movie, clock, std::make_shared<RunLoopPlayerScheduler>(clock),
                                                  options);
    } else {
        player = std::make_shared<DecodingPlayer>(movie, manualClock, manualScheduler, options);
    }
    SetMoviePlayerFactory([player](Movie) { return player; });
    detail::moviePlayer(movie);
    Printer printer(*player, arguments->md5);

    for (std::int64_t const frame : arguments->seeks) {
        std::optional<TimeValue64> const time = player->timeOfFrame(frame);
        if (!time) {
            std::fprintf(stderr, "qtplay: the movie has no frame %lld\n", static_cast<long long>(frame));
            continue;
        }
        player->setCurrentTime(*time);
        player->waitUntilCaughtUp(decodeWait);
        printer.print(true);
    }
    for (int i = 0; i < arguments->steps; ++i) {
        player->step(1);
        player->waitUntilCaughtUp(decodeWait);
        printer.print(true);
    }
    if (arguments->seeks.empty() && arguments->steps == 0 && !realTime && !arguments->untilEnd) {
        player->preparePicture();
        player->waitUntilCaughtUp(decodeWait);
        printer.print(true);
    }
    // Backwards play with nowhere to start from starts at the end.
    if (arguments->rate < 0 && arguments->seeks.empty() && arguments->steps == 0)
        player->setCurrentTime(GetMovieDuration(movie));
    if (realTime) {
        // The first picture is up before the clock starts, as in a view.
        if (arguments->seeks.empty() && arguments->steps == 0) {
            player->preparePicture();
            player->waitUntilCaughtUp(decodeWait);
            printer.print(true);
        }
        player->setPictureObserver([&printer] { printer.print(false); });
        player->setRate(arguments->rate);
        auto const deadline = std::chrono::steady_clock::now() +
                              std::chrono::microseconds(static_cast<std::int64_t>(*arguments->playSeconds * 1e6));
        Foundation::RunLoop::main().runUntil(deadline, [&] { return player->rate() == 0; });
        player->setPictureObserver(nullptr);
        SoundPlayback* const sound = player->sound();
        if (arguments->sound && sound != nullptr && sound->sink() != nullptr && sound->sinkRate() != 0)
            std::printf("heard\t%.4f\t%.4f\n",
                        static_cast<double>(player->currentTime()) / GetMovieTimeScale(movie),
                        static_cast<double>(sound->sink()->framesPlayed()) / sound->sinkRate());
    } else if (arguments->untilEnd) {
        player->setRate(arguments->rate);
        for (;;) {
            player->waitUntilCaughtUp(decodeWait);
            printer.print(false);
            std::optional<std::int64_t> const due = manualScheduler->due();
            if (player->rate() == 0 || !due)
                break;
            manualClock->set(std::max(manualClock->now(), *due));
            manualScheduler->fire();
        }
    }
    std::fflush(stdout);
    SetMoviePlayerFactory(nullptr);
    player.reset();
    SetAudioSinkFactory(nullptr);
    DisposeMovie(movie);
    return 0;
}

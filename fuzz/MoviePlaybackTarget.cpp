// Movie playback over a movie file's bytes: the movie read from the file is
// played by the decoding player on a manual clock, 50 ticks at each of the
// rates 1, -1 and 8 with a seek before each, pictures decoded and nothing
// shown. The clock must run and playback end whatever the samples hold.
#include "QuickTime/MovieReader.h"
#include "QuickTime/QuickTime.h"
#include "QuickTime/Player/DecodingPlayer.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace QuickTime;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // Written to a file of its own, so that the movie's self references
    // read the samples from it.
    std::string const path = "/tmp/skiffa-fuzz-movie_playback-" + std::to_string(::getpid()) + ".mov";
    // Removed however the input ends, also when it is no movie.
    struct RemovedAtEnd {
        std::string const& path;
        ~RemovedAtEnd() { ::unlink(path.c_str()); }
    } const removed{path};
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    bool const written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return 0;
    Movie movie = nullptr;
    if (detail::readMovie(detail::MemorySource({data, size}), path, &movie) != noErr)
        return 0;
    {
        auto const clock = std::make_shared<ManualPlayerClock>();
        auto const scheduler = std::make_shared<ManualPlayerScheduler>();
        DecodingPlayer::Options options;
        options.convert = false;
        options.decoderThreads = 1;
        DecodingPlayer player(movie, clock, scheduler, options);
        TimeValue64 const duration = GetMovieDuration(movie);
        TimeValue64 const seeks[] = {duration / 3, duration - 1, 0};
        double const rates[] = {1, -1, 8};
        for (int round = 0; round < 3; ++round) {
            player.setCurrentTime(seeks[round]);
            player.waitUntilCaughtUp(std::chrono::milliseconds(200));
            player.setRate(rates[round]);
            for (int tick = 0; tick < 50 && scheduler->due(); ++tick) {
                clock->set(std::max(clock->now(), *scheduler->due()));
                scheduler->fire();
            }
            player.waitUntilCaughtUp(std::chrono::milliseconds(200));
            player.setRate(0);
        }
    }
    DisposeMovie(movie);
    return 0;
}

// Seek-and-show latency of the decoding player against a baseline in the
// same process and the same rounds: the frame grabber, which opens a decoder
// per picture and decodes from the picture's random access point, as a
// demuxer's backward seek and decode up to the frame do. Per target frame
// (random, seeded) the player's time from setCurrentTime until the frame is
// shown, and the grabber's time for the same picture; medians and 95th
// percentiles, and their ratios.
//
//   playback_seek MOVIE [TARGETS]     (100 targets unless told)
#include "QuickTime/QuickTime.h"
#include "QuickTime/Player/DecodingPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace QuickTime;

namespace {

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    auto const at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: playback_seek MOVIE [TARGETS]\n");
        return 1;
    }
    int const targets = argc > 2 ? std::atoi(argv[2]) : 100;
    std::vector<std::uint8_t> const alias = NewAliasRecord(argv[1]);
    Handle const dataRef = NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));
    Movie movie = nullptr;
    if (NewMovieFromDataRef(&movie, 0, nullptr, dataRef, AliasDataHandlerSubType) != noErr) {
        std::fprintf(stderr, "playback_seek: %s does not open\n", argv[1]);
        return 2;
    }
    DisposeHandle(dataRef);
    auto const clock = std::make_shared<ManualPlayerClock>();
    auto const player = std::make_shared<DecodingPlayer>(movie, clock, std::make_shared<ManualPlayerScheduler>(),
                                                         DecodingPlayer::Options{});
    QTMovie const wrapper(movie, false);
    std::int64_t const frames = player->frameCount();
    std::mt19937 random(100);
    using Clock = std::chrono::steady_clock;
    std::vector<double> played;
    std::vector<double> grabbed;
    // One picture each first, so that neither pays for loading FFmpeg.
    player->setCurrentTime(0);
    player->waitUntilCaughtUp(std::chrono::seconds(30));
    wrapper.frameImageAtTime(QTMakeTime(0, GetMovieTimeScale(movie)));
    for (int i = 0; i < targets; ++i) {
        std::int64_t const frame = static_cast<std::int64_t>(random() % static_cast<unsigned>(frames));
        TimeValue64 const time = *player->timeOfFrame(frame);
        Clock::time_point const start = Clock::now();
        player->setCurrentTime(time);
        if (!player->waitUntilCaughtUp(std::chrono::seconds(30)) || !player->picture() ||
            player->picture()->frame != frame) {
            std::fprintf(stderr, "playback_seek: frame %lld was not shown\n", static_cast<long long>(frame));
            return 3;
        }
        Clock::time_point const shown = Clock::now();
        if (!wrapper.frameImageAtTime(QTMakeTime(time, GetMovieTimeScale(movie)))) {
            std::fprintf(stderr, "playback_seek: frame %lld was not grabbed\n", static_cast<long long>(frame));
            return 3;
        }
        Clock::time_point const grabbedAt = Clock::now();
        played.push_back(std::chrono::duration<double, std::milli>(shown - start).count());
        grabbed.push_back(std::chrono::duration<double, std::milli>(grabbedAt - shown).count());
    }
    double const playedMedian = percentile(played, 0.5), playedP95 = percentile(played, 0.95);
    double const grabbedMedian = percentile(grabbed, 0.5), grabbedP95 = percentile(grabbed, 0.95);
    std::printf("seek and show of %d frames: player median %.1f ms, p95 %.1f ms; grabber median %.1f ms, p95 %.1f ms; "
                "ratio median %.2f, p95 %.2f\n",
                targets, playedMedian, playedP95, grabbedMedian, grabbedP95, playedMedian / grabbedMedian,
                playedP95 / grabbedP95);
    player->setPictureObserver(nullptr);
    SetMoviePlayerFactory(nullptr);
    return 0;
}

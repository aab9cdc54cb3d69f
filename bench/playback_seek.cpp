// Seek-and-show latency of the decoding player against a baseline in the
// same process and the same rounds: the frame grabber, which opens a decoder
// per picture and decodes from the picture's random access point, as a
// demuxer's backward seek and decode up to the frame do. Per target frame
// (random, seeded) the player's time from setCurrentTime until the frame is
// shown, and the grabber's time for the same picture; medians and 95th
// percentiles, and their ratios.
//
//   playback_seek MOVIE [TARGETS]     (100 targets unless told)
//   playback_seek MOVIE --scrub       (a drag across the trackbar)
//
// The drag: 10 s of pointer events at 60 a second from the bar's left end
// to its right end, throttled as the full-screen controller throttles it:
// every 0.25 s the movie goes to the latest pointer position, and once more
// to the release point. Each of those seeks is measured (90th and 99th
// percentiles beside the median); the goal is the 99th within the period
// and at most 1.5 times the grabber's.
#include "QuickTime/QuickTime.h"
#include "QuickTime/Player/DecodingPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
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
    bool const scrub = argc > 2 && std::string(argv[2]) == "--scrub";
    int const targets = argc > 2 && !scrub ? std::atoi(argv[2]) : 100;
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
    std::vector<std::int64_t> sought;
    if (scrub) {
        // The pointer's x as a share of the bar at each period, then the
        // release at its right end.
        int const events = 10 * 60;
        for (int period = 1; period * 15 <= events; ++period) {
            double const share = static_cast<double>(period * 15) / events;
            sought.push_back(std::min<std::int64_t>(static_cast<std::int64_t>(share * static_cast<double>(frames - 1)),
                                                    frames - 1));
        }
        sought.push_back(frames - 1);
    } else {
        for (int i = 0; i < targets; ++i)
            sought.push_back(static_cast<std::int64_t>(random() % static_cast<unsigned>(frames)));
    }
    for (std::int64_t const frame : sought) {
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
    if (scrub) {
        double const p50 = percentile(played, 0.5), p90 = percentile(played, 0.9), p99 = percentile(played, 0.99);
        double const g50 = percentile(grabbed, 0.5), g90 = percentile(grabbed, 0.9), g99 = percentile(grabbed, 0.99);
        std::printf("scrub of %zu periodic seeks and the release: player median %.1f ms, p90 %.1f ms, p99 %.1f ms "
                    "(period 250 ms); grabber median %.1f ms, p90 %.1f ms, p99 %.1f ms; ratio median %.2f, p99 %.2f; "
                    "release frame %lld shown\n",
                    sought.size(), p50, p90, p99, g50, g90, g99, p50 / g50, p99 / g99,
                    static_cast<long long>(player->picture()->frame));
        player->setPictureObserver(nullptr);
        SetMoviePlayerFactory(nullptr);
        return 0;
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

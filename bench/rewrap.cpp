// Rewraps an ffmpeg-made MXF file through our own pipeline: the sequential
// reader feeds a source (on a thread of its own), the writing driver pulls
// edit units from it and the writer puts out a new file. Reports the
// throughput of the best of a few runs, counted in octets of the input.
//
//   rewrap d10|dv|dv525|dv-mono|mpeghd|mpeghd-mono|mpeghd-mono-interlaced IN OUT [repetitions [duration [frames [start]]]]
//
// Without a duration (or with -1) the clip's length is found out on the way
// and the footer carries it. With a frame count only that many edit units
// are taken from the start of IN; the start is the clip's start timecode as
// a frame count.
#include "TestSupport/ReadingSource.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s d10|dv|dv525|dv-mono|mpeghd|mpeghd-mono|mpeghd-mono-interlaced IN OUT "
                     "[repetitions [duration [frames [start]]]]\n",
                     argv[0]);
        return 2;
    }
    RewrapFormat const* const format = rewrapFormatNamed(argv[1]);
    if (format == nullptr) {
        std::fprintf(stderr, "unknown format %s\n", argv[1]);
        return 2;
    }
    char const* const in = argv[2];
    char const* const out = argv[3];
    int const repetitions = argc > 4 ? std::atoi(argv[4]) : 3;
    RewrapOptions options;
    options.duration = argc > 5 ? std::atoll(argv[5]) : -1;
    if (argc > 6 && std::atoll(argv[6]) > 0)
        options.frames = static_cast<std::size_t>(std::atoll(argv[6]));
    options.startTimecode = argc > 7 ? std::atoll(argv[7]) : 0;
    auto const size = std::filesystem::file_size(in);

    double best = 1e30;
    std::size_t units = 0;
    try {
        for (int i = 0; i < repetitions; ++i) {
            auto const begin = std::chrono::steady_clock::now();
            units = rewrapFile(*format, in, out, options).units;
            double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            best = std::min(best, seconds);
        }
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "rewrap failed: %s\n", failure.what());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rewrap %s: %zu edit units, %.1f MB in %.3f s: %.0f MB/s, peak resident %.1f MiB\n", format->name,
                units, size / 1e6, best, size / 1e6 / best, static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

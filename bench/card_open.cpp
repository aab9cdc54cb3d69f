// Opening a one-hour card clip at 60000/1001 (215784 frames): the box tree,
// the metadata and the frame table (Open and InitialiseEssence), beside
// ffprobe's count of the same file's frames from its tables.
//
//   card_open FILE [RUNS]
//
// Makes FILE once (the box writer's tables for an hour over a short mdat of
// one 12-frame 1280 x 720 group and a stereo track, repeated), then prints
// the best of RUNS opens, the heap the open clip holds per frame and the
// peak resident size, and the best of RUNS runs of
// `ffprobe -show_entries stream=nb_frames`.
#include "WexoFile/TestSupport/CardClip.h"
#include "WexoFile/WexoFileClip.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

double secondsOf(auto&& work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's peak resident size so far, in MiB.
double peakResident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
        return 2;
    }
    std::string const path = argv[1];
    int const runs = argc > 2 ? std::atoi(argv[2]) : 5;
    unsigned const frames = 215784;
    if (!std::filesystem::exists(path)) {
        CardClipSpec spec;
        spec.width = 1280;
        spec.height = 720;
        spec.rateNumerator = 60000;
        spec.interlaced = false;
        spec.formatFps = L"59.94p";
        spec.frames = 12;
        spec.gop = 12;
        spec.tableFrames = frames;
        makeCardClip(spec, path + ".part");
        std::filesystem::rename(path + ".part", path);
    }
    std::wstring const widePath(path.begin(), path.end());
    // Making the file above is not what is measured: it runs in the first
    // call only; the figures of a later call are the open's own.
    double const residentBefore = peakResident();

    double best = 1e9;
    std::size_t heldPerFrame = 0;
    std::size_t counted = 0;
    for (int r = 0; r < runs; ++r) {
        std::size_t const before = mallinfo2().uordblks;
        nsWexoFile::WexoFileClip clip(widePath, L"");
        best = std::min(best, secondsOf([&] {
                            clip.Open();
                            clip.InitialiseEssence();
                        }));
        heldPerFrame = (mallinfo2().uordblks - before) / clip.NumberOfFrames();
        counted = clip.NumberOfFrames();
    }
    double const residentAfter = peakResident();

    double ffprobe = 1e9;
    std::string const command =
        "ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 '" + path + "' > /dev/null";
    for (int r = 0; r < runs; ++r)
        ffprobe = std::min(ffprobe, secondsOf([&] {
                               if (std::system(command.c_str()) != 0)
                                   std::fprintf(stderr, "ffprobe failed\n");
                           }));

    std::printf("card clip, %zu frames, %.1f MB: Open+InitialiseEssence %.3f s, ffprobe nb_frames %.3f s (%.2fx); "
                "held %zu bytes a frame, peak resident %.1f MiB (%.1f MiB before opening)\n",
                counted, static_cast<double>(std::filesystem::file_size(path)) / 1e6, best, ffprobe, best / ffprobe,
                heldPerFrame, residentAfter, residentBefore);
    return counted == frames ? 0 : 1;
}

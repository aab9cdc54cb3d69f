// Makes the card clip importer's seeds: small long-GOP card clips whose
// pictures are stored out of display order (B pictures), one with two sound
// tracks, one interlaced at 25 frames a second.
#include "WexoFile/TestSupport/CardClip.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::path const folder = std::filesystem::path(argv[1]) / "card_importer";
    std::filesystem::create_directories(folder);
    try {
        CardClipSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.megabitsPerSecond = 1;
        spec.rateNumerator = 60000;
        spec.interlaced = false;
        spec.formatFps = L"59.94p";
        spec.frames = 9;
        spec.gop = 9;
        spec.sound = {{1, 48000}, {1, 48000}};
        makeCardClip(spec, (folder / "long_gop_5994p.mp4").string());
        spec.rateNumerator = 25;
        spec.rateDenominator = 1;
        spec.interlaced = true;
        spec.formatFps = L"50i";
        spec.tcFps = 25;
        spec.frames = 6;
        spec.gop = 6;
        spec.sound = {{2, 48000}};
        makeCardClip(spec, (folder / "long_gop_50i.mp4").string());
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "card importer seeds: %s\n", failure.what());
        return 1;
    }
    return 0;
}

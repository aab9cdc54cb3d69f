// Makes the card clip reader's seeds: small card clips (one short picture
// whose chunk the tables repeat, and little sound), of the kinds the reader
// meets: long and short descriptor lengths, mdat before moov, one and two
// sound tracks.
#include "WexoFile/TestSupport/CardClip.h"
#include "WexoFile/WexoFileClip.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

// A seed is only worth its bytes when the reader reads it whole.
void make(CardClipSpec const& spec, std::filesystem::path const& path)
{
    makeCardClip(spec, path.string());
    std::string const name = path.string();
    nsWexoFile::WexoFileClip clip(std::wstring(name.begin(), name.end()), L"");
    clip.Open();
    clip.InitialiseEssence();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::path const folder = std::filesystem::path(argv[1]) / "card_clip";
    std::filesystem::create_directories(folder);
    try {
        CardClipSpec small;
        small.width = 64;
        small.height = 48;
        small.megabitsPerSecond = 1;
        small.frames = 1;
        small.gop = 1;
        small.tableFrames = 4;
        small.sound = {{1, 48000}};
        make(small, folder / "mono_2997.mp4");

        CardClipSpec other = small;
        other.rateNumerator = 25;
        other.rateDenominator = 1;
        other.interlaced = false;
        other.formatFps = L"50p";
        other.tcFps = 25;
        other.sound = {{1, 48000}, {1, 44100}};
        other.mdatFirst = true;
        other.longDescriptorLengths = true;
        make(other, folder / "two_tracks_25.mp4");
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "card seeds: %s\n", failure.what());
        return 1;
    }
    return 0;
}

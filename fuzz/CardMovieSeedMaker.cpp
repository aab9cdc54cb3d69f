// Makes the card movie target's own seed: a small card clip that the maker
// turns into a whole movie (a 720-line 35 Mb/s description, one short
// group of pictures whose chunk the tables repeat, mono sound, an LTC
// change table that runs to an end).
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
    std::filesystem::path const folder = std::filesystem::path(argv[1]) / "card_movie";
    std::filesystem::create_directories(folder);
    try {
        CardClipSpec spec;
        spec.width = 1280;
        spec.height = 720;
        spec.rateNumerator = 60000;
        spec.rateDenominator = 1001;
        spec.interlaced = false;
        spec.formatFps = L"59.94p";
        spec.frames = 3;
        spec.gop = 3;
        spec.tableFrames = 6;
        spec.sound = {{1, 48000}};
        std::vector<unsigned char> const written = cardMetadataDocument(spec, UMID(UMID::Basic), spec.tableFrames);
        std::string document(written.begin(), written.end());
        std::string const increment = "status=\"increment\"/>";
        std::size_t const at = document.find(increment);
        if (at != std::string::npos && document.find("status=\"end\"") == std::string::npos)
            document.insert(at + increment.size(), "<LtcChange frameCount=\"5\" value=\"05000001\" status=\"end\"/>");
        spec.document = document;
        makeCardClip(spec, (folder / "movie_720p5994.mp4").string());
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "card movie seeds: %s\n", failure.what());
        return 1;
    }
    return 0;
}

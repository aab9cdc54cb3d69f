// The card clip importer over a clip's bytes, as a conversion asks it: its
// user metadata, the display and decode orders (the inverse composition
// table, precharge and overrun of every frame), the file operations it
// refuses, and every frame's essence. The clip's and the importer's own
// failures end a run normally; a standard library failure inside one of
// them is a finding (FuzzSupport.h).
#include "FuzzSupport.h"

#include "ConverterApplication/core/media/movies/LumoKlobImporter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = fuzz::inputFile("card-importer", ".mp4", data, size);
    if (path.empty())
        return 0;
    auto const importer =
        std::dynamic_pointer_cast<LumoKlobImporterImpl>(LumoKlobImporterFactory::importerWithPath(path));
    fuzz::tolerating([&] { (void)importer->userMetadata(); });
    fuzz::tolerating([&] { (void)importer->duration(); });
    fuzz::tolerating([&] { importer->countOfEditUnit(); });
    fuzz::tolerating([&] {
        std::vector<std::int32_t> const& inverse = importer->inverseOffsetTable();
        // Every frame of a small clip; the ends and the middle of a large one.
        long long const frames = static_cast<long long>(inverse.size());
        for (long long n = -1; n <= frames; n += frames > 64 ? frames / 8 + 1 : 1) {
            fuzz::tolerating([&] { (void)importer->prechargeDecodeIndexForDisplayIndex(n); });
            fuzz::tolerating([&] { (void)importer->overrunDecodeIndexForDisplayIndex(n); });
        }
    });
    fuzz::tolerating([&] {
        for (long long n = -1; n < 256; ++n) {
            std::optional<Foundation::Dictionary> const essence = importer->frameEssenceAtIndex(n);
            if (!essence && n >= 0)
                break;
            if (!essence)
                continue;
            if (Foundation::Value const& picture = Foundation::valueForKey(*essence, "Picture"); picture.is<Foundation::Data>())
                fuzz::touch(picture.as<Foundation::Data>().data(), picture.as<Foundation::Data>().size());
        }
    });
    std::remove(path.c_str());
    return 0;
}

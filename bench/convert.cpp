// One conversion as the application's import task makes it: the clip's
// files opened through the toolkit, the converter chosen by the factory,
// convertToFile into the movie.
//
//   convert CLIP... MOVIE
//
// Prints the status, the seconds the conversion took and the peak resident
// memory of the process (the kernel's high-water mark, which covers the
// toolkit, the movie's sample tables and the chunk buffers alike). A clip
// that the engine's support check refuses (as the import component and the
// application refuse it) is not converted: its reason is printed and the
// program exits 1.
#include "ConverterLibrary/LumoConverterFactory.h"

#include "Foundation/Exception.h"
#include "ObjectAPI/PaldObjCAPI.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: convert CLIP... MOVIE\n");
        return 2;
    }
    auto const start = std::chrono::steady_clock::now();
    int status = 0;
    try {
        LumoConverter::Importers importers;
        for (int i = 1; i + 1 < argc; ++i) {
            if (std::optional<std::string> const refusal = LumoConverterFactory::refusalOfFile(argv[i])) {
                std::fprintf(stderr, "refused %s: %s\n", argv[i], refusal->c_str());
                return 1;
            }
            importers.push_back(PaldObjCAPI::createWithFile(argv[i]));
        }
        std::shared_ptr<LumoConverter> const converter = LumoConverterFactory::createWithImporters(importers);
        if (!converter) {
            std::fprintf(stderr, "no converter for the clip\n");
            return 1;
        }
        status = converter->convertToFile(argv[argc - 1]);
        if (status != 0 && converter->exception())
            std::fprintf(stderr, "%s: %s\n", converter->exception()->name().c_str(),
                         converter->exception()->reason().c_str());
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("status %d seconds %.3f maxrss_mb %.1f\n", status, took.count(),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return status == 0 ? 0 : 1;
}

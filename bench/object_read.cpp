// Reads one MXF file the ways a client of the toolkit does and reports the
// time of each, best of a few runs from the page cache:
//
//   validate    the validating sequential reader with every handler set and
//               the essence handler wanting every element, over the file
//               stream that the object interface reads through;
//   sequential  the object interface's sequential reader (createWithFile,
//               then startReading) with a delegate that only counts;
//   random      opening (createWithFile), then the object interface's random
//               reader: the first request (which sets up the random index,
//               partitions and index table), then single edit units spread
//               over the clip, each timed on its own, and last the index
//               table object; `random1` opens and makes the first request
//               only, so that `strace -c` can count what one later request
//               costs by difference with `random`;
//   open        opening (createWithFile) on its own, and then the metadata
//               read that a client asks of the opened file's sequential
//               reader, each timed on its own (medians).
//
//   object_read validate|sequential|random|random1|open FILE [repetitions [requests]]
//
// Peak resident size is the process's, printed at the end.
#include "FrontEnd/PaldReader.h"
#include "IO/PaldFileStream.h"
#include "IO/StreamAdapter.h"
#include "ObjectAPI/PaldObjCAPI.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point begin)
{
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Every handler of the validating reader, doing nothing but counting.
class Everything : public DullMXFStructureHandler,
                   public PaldMetadataHandler,
                   public MXFIndexHandler,
                   public DullMXFGCStructureHandler,
                   public MXFGCEssenceHandler,
                   public MXFSDTICPSystemHandler,
                   public MXFGDProxySystemHandler,
                   public ErrorHandler {
public:
    unsigned long long packages = 0;
    unsigned long long octets = 0;

    void startMetadata() override {}
    void endMetadata() override {}
    void model(MetadataModel const&) override {}
    void xmlMetadata(unsigned char const*, unsigned long) override {}
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override {}
    void endContentPackage() override { ++packages; }
    bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
    void pictureElement(KLVKey const&, unsigned char const*, unsigned long long length) override { octets += length; }
    void soundElement(KLVKey const&, unsigned char const*, unsigned long long length) override { octets += length; }
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long length) override { octets += length; }
    void compoundElement(KLVKey const&, unsigned char const*, unsigned long long length) override
    {
        octets += length;
    }
    void lengthForm(unsigned char) override {}
    void systemMetadata(MXFSDTICPSystemMetadata const&) override {}
    void packageMetadata(MXFSystemLocalItems const&) override {}
    void pictureMetadata(MXFSystemLocalItems const&) override {}
    void soundMetadata(MXFSystemLocalItems const&) override {}
    void dataMetadata(MXFSystemLocalItems const&) override {}
    void controlData(unsigned int, std::vector<unsigned char> const&) override {}
    void proxyMetadata(unsigned int, std::vector<MXFGDProxyTimecode> const&) override {}
    void warning(ErrorId const&, std::string const&) override {}
    void error(ErrorId const&, std::string const&) override {}
    void fatalError(ErrorId const&, std::string const&) override {}
};

class CountingDelegate : public PaldMXFReaderDelegate {
public:
    unsigned long long units = 0;
    bool editUnitDidEnd(Foundation::Dictionary const&) override { return ++units, true; }
};

// Edit units `requests` apart over the clip, from its middle outwards so
// that no two neighbours follow each other.
std::vector<unsigned long long> spread(long long duration, int requests)
{
    std::vector<unsigned long long> indexes;
    for (int i = 0; i < requests; ++i)
        indexes.push_back(static_cast<unsigned long long>((duration * ((i * 7) % requests)) / requests));
    return indexes;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s validate|sequential|random|random1|open FILE [repetitions [requests]]\n",
                     argv[0]);
        return 2;
    }
    std::string const mode = argv[1];
    std::string const path = argv[2];
    int const repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    int const requests = argc > 4 ? std::max(1, std::atoi(argv[4])) : 16;
    double const megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;

    try {
        if (mode == "validate") {
            double best = 1e30;
            Everything counts;
            for (int i = 0; i < repetitions; ++i) {
                auto const begin = Clock::now();
                counts = Everything();
                auto handlers = std::make_shared<Everything>();
                PaldReaderImpl reader(paldstream::createInputStream(PaldFileStreamFactory::streamWithFile(path)));
                reader.setStructureHandler(handlers);
                reader.setMetadataHandler(handlers);
                reader.setIndexHandler(handlers);
                reader.setGCStructureHandler(handlers);
                reader.setSDTICPSystemHandler(handlers);
                reader.setGDProxySystemHandler(handlers);
                reader.setGCEssenceHandler(handlers);
                reader.setErrorHandler(handlers);
                reader.read();
                best = std::min(best, since(begin));
                counts = *handlers;
            }
            std::printf("validate: %llu edit units, %.1f MB in %.3f s: %.0f MB/s\n", counts.packages, megabytes, best,
                        megabytes / best);
        } else if (mode == "sequential") {
            double best = 1e30;
            unsigned long long units = 0;
            for (int i = 0; i < repetitions; ++i) {
                auto const begin = Clock::now();
                auto const mxf = PaldObjCAPI::createWithFile(path);
                CountingDelegate delegate;
                auto const reader = mxf->createSequentialReader();
                reader->setDelegate(&delegate);
                reader->startReading();
                best = std::min(best, since(begin));
                units = delegate.units;
            }
            std::printf("sequential: %llu edit units, %.1f MB in %.3f s: %.0f MB/s\n", units, megabytes, best,
                        megabytes / best);
        } else if (mode == "random" || mode == "random1") {
            std::vector<double> opens;
            std::vector<double> tables;
            std::vector<double> firsts;
            std::vector<double> others;
            unsigned long long octets = 0;
            for (int i = 0; i < repetitions; ++i) {
                auto begin = Clock::now();
                auto const mxf = PaldObjCAPI::createWithFile(path);
                opens.push_back(since(begin));
                auto const reader = mxf->createRandomReader();
                std::vector<unsigned long long> const indexes = spread(mxf->duration(), requests);
                for (std::size_t r = 0; r < (mode == "random1" ? 1 : indexes.size()); ++r) {
                    begin = Clock::now();
                    std::optional<Foundation::Dictionary> const unit = reader->getEssenceAtIndex(indexes[r]);
                    (r == 0 ? firsts : others).push_back(since(begin));
                    if (!unit)
                        throw std::runtime_error("no edit unit at " + std::to_string(indexes[r]));
                    if (Foundation::Data const* picture = PaldMXFEssenceAccessors::pictureElement(*unit))
                        octets += picture->size();
                }
                if (mode == "random") {
                    begin = Clock::now();
                    mxf->indexTable();
                    tables.push_back(since(begin));
                }
            }
            std::printf("random: opening %.2f ms, first request %.2f ms, then %.3f ms per edit unit, index table "
                        "%.2f ms (medians, %d requests x %d), %.0f picture octets a request\n",
                        median(opens) * 1e3, median(firsts) * 1e3, median(others) * 1e3, median(tables) * 1e3,
                        requests, repetitions,
                        static_cast<double>(octets) / static_cast<double>(firsts.size() + others.size()));
        } else if (mode == "open") {
            std::vector<double> opens;
            std::vector<double> metadata;
            for (int i = 0; i < repetitions; ++i) {
                auto begin = Clock::now();
                auto const mxf = PaldObjCAPI::createWithFile(path);
                opens.push_back(since(begin));
                begin = Clock::now();
                if (!mxf->createSequentialReader()->readMetadata().user)
                    throw std::runtime_error("no user metadata");
                metadata.push_back(since(begin));
            }
            std::printf("open: createWithFile %.3f ms, then readMetadata of its sequential reader %.3f ms (medians of "
                        "%d)\n",
                        median(opens) * 1e3, median(metadata) * 1e3, repetitions);
        } else {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            return 2;
        }
    } catch (Foundation::Exception const& failure) {
        std::fprintf(stderr, "%s: %s\n", failure.name().c_str(), failure.reason().c_str());
        return 1;
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "failed: %s\n", failure.what());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak resident %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

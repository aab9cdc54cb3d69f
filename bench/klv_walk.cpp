// Walks an MXF file with the KLV reader, declining every value, and reports
// the throughput. Declined values are skipped by seeking, so only keys and
// lengths are read.
#include "KLV/DullKLVHandler.h"
#include "KLV/KLVReader.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {
// The three callbacks share one count: the comma operator adds one, then the result is false,
// which declines the element, so a set or pack counts once whatever it holds.
class Counter : public DullKLVHandler {
public:
    unsigned long long elements = 0;
    bool startIndividualItem(KLVKey const&, unsigned long long) override { return ++elements, false; }
    bool startLocalSet(KLVKey const&, unsigned long long, KLVTagType, KLVLengthType) override
    {
        return ++elements, false;
    }
    bool startFixedLengthPack(KLVKey const&, unsigned long long) override { return ++elements, false; }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [repetitions]\n", argv[0]);
        return 2;
    }
    int const repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    auto const size = std::filesystem::file_size(argv[1]);
    double best = 1e30;
    unsigned long long elements = 0;
    for (int i = 0; i < repetitions; ++i) {
        // The clock starts before the file is opened, so opening it and building the reader are
        // part of the time.
        auto const begin = std::chrono::steady_clock::now();
        std::ifstream file(argv[1], std::ios::binary);
        // A new counter for each repetition keeps the total that of one pass, not the sum of them.
        Counter counter;
        GenericKLVReader reader(counter);
        reader.parse(file);
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        best = std::min(best, seconds);
        elements = counter.elements;
    }
    // The rate takes the whole file's size, skipped values included: 50,000,000 octets in 0.0200 s
    // print as 50.0 MB and 2500 MB/s.
    std::printf("klv_walk: %llu top-level elements, %.1f MB in %.4f s: %.0f MB/s\n", elements, size / 1e6, best,
                size / 1e6 / best);
    return 0;
}

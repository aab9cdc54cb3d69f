// The realtime reader of a clip's separate files over fuzzed layouts: rates,
// channels, header sizes, SD lengths and strides, the sizes of the files and
// an MPEG HD clip's picture pointer file, read in fuzzed runs and modes. The
// files are in memory, their bytes unread; what counts is that every plan,
// read, cache and copy stays inside what the runs and annuli ask for.
//
// Octets: 0 the edit rate; 1 the channel count (bits 0-2, 0 to 7), SD (bit
// 3), 16-bit audio (bit 4), the SD stride (bits 5-7); 2 the clip begin; 3 the
// number of runs (low four bits); 4-7 the SD length; 8-11, 12-15 and 16-19
// the video, audio and real-time metadata header sizes; 20-23, 24-27 and
// 28-31 the sizes of the video, audio and real-time metadata files (low 26
// bits; all little-endian); then four octets a run (first edit unit, 16
// bits; length, 0 to 16; mode); the rest is the picture pointer file of an
// HD clip.
#include "FuzzSupport.h"
#include "ScratchReads.h"
#include "TableClip.h"

#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"

#include <memory>
#include <sstream>
#include <string>

using namespace ZENTCORE::NS_ClipReader;

namespace {

std::uint32_t le32(std::uint8_t const* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 32)
        return 0;
    static constexpr MXFRational rates[] = {{24000, 1001}, {25, 1},    {30000, 1001}, {50, 1},
                                            {60000, 1001}, {60, 1},    {24, 1},       {30, 1}};
    static constexpr std::uint64_t strides[] = {108544, 129024, 126976, 151552, 208896, 251904, 120320, 250368};
    unsigned const channels = data[1] & 7;
    bool const sd = (data[1] & 8) != 0;
    std::size_t const runCount = data[3] & 15;
    std::size_t const runsEnd = 32 + 4 * runCount;
    if (size < runsEnd)
        return 0;
    fuzz::tolerating([&] {
        std::shared_ptr<PicturePointerProcessor> table;
        if (!sd)
            table = PicturePointerProcessor::create(std::make_shared<std::istringstream>(
                std::string(reinterpret_cast<char const*>(data) + runsEnd, size - runsEnd)));
        auto const facts = std::make_shared<fuzz::TableClip>(table, rates[data[0] & 7], channels, 0);
        facts->clipBegin = data[2];
        facts->sampleSize = (data[1] & 16) != 0 ? 2 : 3;
        facts->sdFrames = le32(data + 4);
        facts->pictureEditUnitSize = sd ? strides[data[1] >> 5] : 0;
        facts->videoHeader = le32(data + 8);
        facts->audioHeader = le32(data + 12);
        facts->rtmetaHeader = le32(data + 16);
        // Files of up to 64 MiB: a run reads at most what its file holds, so
        // the run, the buffer and the caches stay far below the allocation
        // limit.
        auto const files = std::make_shared<fuzz::ScratchReads>(std::make_shared<fuzz::MemoryFiles>(
            le32(data + 20) & 0x3FFFFFF, le32(data + 24) & 0x3FFFFFF, le32(data + 28) & 0x3FFFFFF));
        auto const reader = RealtimeFileReader::create(facts, files);
        unsigned const frames = facts->getNumberOfFrames();
        for (std::size_t i = 0; i < runCount; ++i) {
            std::uint8_t const* run = data + 32 + 4 * i;
            unsigned const start = (run[0] | run[1] << 8) % (frames + 2);
            unsigned const length = run[2] % 17;
            static constexpr std::uint32_t modes[] = {1, 2, 4};
            reader->setOperationMode({modes[run[3] % 3], (run[3] & 4) != 0 ? -1.0 : 1.0});
            fuzz::tolerating([&] {
                auto const bundles = reader->getOptimulEditUnits({{start, length}});
                long long sum = 0;
                for (auto const& bundle : *bundles) {
                    sum += static_cast<long long>(bundle->rtmetaData.size() + bundle->videoData.size());
                    for (auto const& audio : bundle->audioData)
                        sum += static_cast<long long>(audio.size());
                }
                volatile long long sink = sum;
                (void)sink;
            });
        }
    });
    return 0;
}

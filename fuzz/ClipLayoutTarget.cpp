// The byte layout of a synthesized MPEG HD clip over the picture table of a
// picture pointer file: body partition boundaries, index table segments and
// their sizes, packs and the maps between bytes and edit units. The first
// octet picks the edit rate, the second the channel count (low three bits
// plus one) and S436M data (bit 3); the rest is the picture pointer file.
#include "FuzzSupport.h"
#include "TableClip.h"

#include "ZentSDK/Reader/FileStructureDatabase/HDFileStructureDatabase.h"

#include <memory>
#include <sstream>
#include <string>

using namespace ZENTCORE::NS_ClipReader;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static constexpr MXFRational rates[] = {{24000, 1001}, {25, 1}, {30000, 1001}, {50, 1}, {60000, 1001}, {60, 1}};
    MXFRational const rate = rates[data[0] % 6];
    unsigned const channels = 1 + (data[1] & 7);
    std::uint64_t const s436m = (data[1] & 8) != 0 ? 1024 : 0;
    auto input = std::make_shared<std::istringstream>(std::string(reinterpret_cast<char const*>(data) + 2, size - 2));
    fuzz::tolerating([&] {
        auto const facts =
            std::make_shared<fuzz::TableClip>(PicturePointerProcessor::create(input), rate, channels, s436m);
        auto const layout = HDFileStructureDatabase::create(facts);
        long long sum = layout->getFileSize();
        unsigned const partitions = layout->getNumberOfPartitions();
        for (unsigned p = 0; p < partitions; ++p)
            sum += static_cast<long long>(layout->getPartitionPack(p)->size());
        for (unsigned i = 0; i + 2 < partitions; ++i)
            sum += static_cast<long long>(layout->getIndexTableSegment(i).size());
        for (long long offset = 0; offset < layout->getFileSize(); offset += 1 + layout->getFileSize() / 64) {
            sum += layout->getEditUnitFromByteOffset(offset) + layout->getPartitionFromByteOffset(offset);
            EditUnitExtent const units = layout->getEditUnitExtentFromExtent({offset, 100000});
            sum += layout->getExtentFromEditUnitExtent(units).size;
        }
        volatile long long sink = sum;
        (void)sink;
    });
    return 0;
}

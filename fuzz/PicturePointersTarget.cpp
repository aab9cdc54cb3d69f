// The picture pointer file of an HD clip read into the picture table, and
// every entry of the table read back.
#include "FuzzSupport.h"

#include "ZentSDK/Reader/MetadataPreprocessor/PicturePointerProcessor.h"

#include <memory>
#include <sstream>
#include <string>

using namespace ZENTCORE::NS_ClipReader;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto input = std::make_shared<std::istringstream>(std::string(reinterpret_cast<char const*>(data), size));
    fuzz::tolerating([&] {
        auto const table = PicturePointerProcessor::create(input);
        long long sum = table->getMaxGop() + table->getBPictureCount();
        for (unsigned i = 0; i < table->getNumberOfFrames(); ++i) {
            PictureTableElement const& entry = table->getPictureTable(i);
            sum += entry.streamOffset + entry.elementSize + entry.temporalOffset + entry.keyFrameOffset + entry.flags;
        }
        volatile long long sink = sum;
        (void)sink;
    });
    return 0;
}

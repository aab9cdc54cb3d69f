// The object interface over a stream in memory: the support check, opening
// with the user metadata, a sequential read, the index table and random
// reads at the start, the middle and the end and of a run.
#include "FuzzSupport.h"

#include "ObjectAPI/PaldObjCAPI.h"
#include "ObjectAPI/tests/MemoryStream.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct Delegate : PaldMXFReaderDelegate {
    bool editUnitDidEnd(Foundation::Dictionary const&) override { return true; }
};

// Edit units worth asking about when a file has `count` of them.
std::vector<long long> probes(long long count)
{
    if (count <= 0)
        return {0};
    return {0, count / 2, count - 1, count};
}

void askIndexTable(PaldMXFIndexTable& table, long long duration)
{
    long long const count = table.countOfEditUnit();
    int const elements = std::clamp<int>(table.countOfElementPerEditUnit(), 0, 4);
    for (long long unit : probes(count < 0 ? duration : count)) {
        fuzz::tolerating([&] {
            for (int element = 0; element < elements; ++element) {
                table.fileOffsetForEditUnit(unit, static_cast<std::int8_t>(element));
                table.byteCountForEditUnit(unit, static_cast<std::int8_t>(element));
            }
        });
        fuzz::tolerating([&] { table.flagsForEditUnit(unit); });
        fuzz::tolerating([&] { table.displayOffsetForEditUnit(unit); });
        fuzz::tolerating([&] { table.prechargeDecodeIndexForDisplayIndex(unit); });
        fuzz::tolerating([&] { table.overrunDecodeIndexForDisplayIndex(unit); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::vector<std::uint8_t> const bytes(data, data + size);
    PaldObjCAPI::checkSupportedStream(std::make_shared<MemoryStream>(bytes));
    fuzz::tolerating([&] {
        std::shared_ptr<PaldMXF> const file = PaldObjCAPI::createWithStream(std::make_shared<MemoryStream>(bytes));
        long long const duration = file->duration();
        Delegate delegate;
        fuzz::tolerating([&] {
            auto const sequential = file->createSequentialReader();
            sequential->setDelegate(&delegate);
            sequential->readMetadata();
            sequential->startReading();
        });
        fuzz::tolerating([&] { askIndexTable(*file->indexTable(), duration); });
        auto const random = file->createRandomReader();
        random->setDelegate(&delegate);
        for (long long unit : probes(duration))
            fuzz::tolerating([&] { random->getEssenceAtIndex(static_cast<unsigned long long>(unit)); });
        fuzz::tolerating([&] { random->getEssenceStartingAtIndex(1, 3); });
    });
    return 0;
}

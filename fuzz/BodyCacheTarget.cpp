// The caches that serve a synthesized MPEG HD clip file's reads, over the
// layout of a fuzzed picture pointer file, with fuzzed segment lengths,
// cached segment counts and reads: every read gets exactly its bytes, each
// edit unit's where its layout puts it, rendered from the run that holds it.
// The edit units are rendered as a pattern of their file offsets, so a byte
// copied from the wrong place shows; the separate files are zeros in memory.
//
// Octets: 0 the edit rate; 1 the channel count (bits 0-2, plus one) and
// S436M data (bit 3); 2 the segment length (1 to 80); 3 the cached segments
// (bits 0-1, plus one) and the number of reads (bits 2-5); then eight
// octets a read (start: a 32-bit fraction of the file; size: 22 bits, both
// little-endian); the rest is the picture pointer file.
#include "FuzzSupport.h"
#include "MemoryFiles.h"
#include "TableClip.h"

#include "ZentSDK/Reader/FileStructureDatabase/HDFileStructureDatabase.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/BodyCache.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HeaderFooterCache.h"
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"
#include "ZentSDK/TestSupport/EditUnitRendererDouble.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace ZENTCORE::NS_ClipReader;

namespace {

std::uint32_t le32(std::uint8_t const* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

unsigned char pattern(long long offset)
{
    return static_cast<unsigned char>((static_cast<unsigned long long>(offset) * 2654435761u) >> 13);
}

// Edit units as the pattern of their file offsets, each from a bundle that
// holds it.
class PatternRenderer : public EditUnitRendererDouble {
public:
    PatternRenderer(std::shared_ptr<MetadataPreprocessor> const& facts, std::shared_ptr<FileStructureDatabase> layout)
        : EditUnitRendererDouble(facts, std::move(layout))
    {
    }
    long long getSize(unsigned int editUnit) const override { return reservedSize(editUnit); }
    long long render(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle,
                     unsigned char* destination) const override
    {
        EditUnitExtent const run = bundle.editUnitExtent;
        if (editUnit < run.start || editUnit - run.start >= run.size)
            fuzz::finding("edit unit rendered from a bundle that does not hold it");
        ByteExtent const at = layout_->getExtentFromEditUnit(editUnit);
        for (long long i = 0; i < at.size; ++i)
            destination[i] = pattern(at.start + i);
        return at.size;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 4)
        return 0;
    static constexpr MXFRational rates[] = {{24000, 1001}, {25, 1}, {30000, 1001}, {50, 1}, {60000, 1001}, {60, 1}};
    unsigned const segmentLength = 1 + data[2] % 80;
    unsigned const cachedSegments = 1 + (data[3] & 3);
    std::size_t const reads = (data[3] >> 2) & 15;
    std::size_t const readsEnd = 4 + 8 * reads;
    if (size < readsEnd)
        return 0;
    auto input = std::make_shared<std::istringstream>(
        std::string(reinterpret_cast<char const*>(data) + readsEnd, size - readsEnd));
    fuzz::tolerating([&] {
        auto const facts = std::make_shared<fuzz::TableClip>(PicturePointerProcessor::create(input),
                                                             rates[data[0] % 6], 1 + (data[1] & 7),
                                                             (data[1] & 8) != 0 ? 1024 : 0);
        std::shared_ptr<FileStructureDatabase> const layout = HDFileStructureDatabase::create(facts);
        // Files of 64 MiB: runs beyond them are refused before they are read.
        auto const files = std::make_shared<fuzz::MemoryFiles>(1 << 26, 1 << 26, 1 << 26);
        auto const reader = RealtimeFileReader::create(facts, files);
        auto const header = HDHeaderCache::create(layout);
        auto const footer = HDFooterCache::create(layout);
        auto const body = HDBodyCache::create(facts, layout, reader, cachedSegments, segmentLength, L"",
                                              std::make_shared<PatternRenderer>(facts, layout));
        long long const fileSize = layout->getFileSize();
        ByteExtent const bodyExtent = layout->getBodyExtent();
        std::vector<unsigned char> buffer;
        for (std::size_t i = 0; i < reads; ++i) {
            std::uint8_t const* read = data + 4 + 8 * i;
            long long const start = static_cast<long long>((static_cast<unsigned long long>(le32(read)) *
                                                            static_cast<unsigned long long>(fileSize)) >> 32);
            long long const count = std::min<long long>(le32(read + 4) & 0x3FFFFF, fileSize - start);
            if (count <= 0)
                continue;
            ByteExtent const extent{start, count};
            buffer.assign(static_cast<std::size_t>(count), 0);
            fuzz::tolerating([&] {
                ByteExtent const inBody = ZENTCORE::ZentExtent::trim(extent, bodyExtent);
                long long got = header->getData(extent, buffer.data());
                got += body->getData(inBody, buffer.data() + (inBody.start - start));
                ByteExtent const inFooter = ZENTCORE::ZentExtent::trim(extent, footer->getExtent());
                got += footer->getData(extent, buffer.data() + (inFooter.start - start));
                if (got != count)
                    fuzz::finding("a read got " + std::to_string(got) + " of " + std::to_string(count) + " bytes");
                EditUnitExtent const units = layout->getEditUnitExtentFromExtent(inBody);
                for (unsigned eu = units.start; eu < units.sup(); ++eu) {
                    ByteExtent const part = ZENTCORE::ZentExtent::trim(layout->getExtentFromEditUnit(eu), extent);
                    for (long long at = part.start; at < part.sup(); ++at)
                        if (buffer[static_cast<std::size_t>(at - start)] != pattern(at))
                            fuzz::finding("edit unit " + std::to_string(eu) + " byte at " + std::to_string(at));
                }
            });
        }
    });
    return 0;
}

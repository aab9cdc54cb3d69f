// The caches that serve a synthesized MPEG HD clip file's reads, over the
// layout of a fuzzed picture pointer file, with fuzzed segment lengths,
// cached segment counts and reads: every read gets exactly its bytes, each
// edit unit's where its layout puts it, rendered from the run that holds it.
// The edit units are rendered as a pattern of their file offsets, so a byte
// copied from the wrong place shows; the separate files are in memory, and
// their bytes go unread.
//
// Octets: 0 the edit rate; 1 the channel count (bits 0-2, plus one) and
// S436M data (bit 3); 2 the segment length (1 to 80); 3 the cached segments
// (bits 0-1, plus one) and the number of reads (bits 2-5); then eight
// octets a read (start: a 32-bit fraction of the file; size: 22 bits, both
// little-endian); the rest is the picture pointer file.
#include "FuzzSupport.h"
#include "ScratchReads.h"
#include "TableClip.h"

#include "ZentSDK/Reader/FileStructureDatabase/HDFileStructureDatabase.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/BodyCache.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HeaderFooterCache.h"
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"
#include "ZentSDK/TestSupport/EditUnitRendererDouble.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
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

// The pattern's octet at an offset depends only on the offset's low 21 bits,
// so it repeats every 2 MiB: one period, made once, serves every render and
// check by block copies and comparisons instead of a loop per octet (most of
// an execution's time otherwise).
constexpr long long PatternPeriod = 1 << 21;

std::vector<unsigned char> const& patternPeriod()
{
    static std::vector<unsigned char> const period = [] {
        std::vector<unsigned char> octets(PatternPeriod);
        for (long long i = 0; i < PatternPeriod; ++i)
            octets[static_cast<std::size_t>(i)] = pattern(i);
        return octets;
    }();
    return period;
}

// Calls `block(at, pattern, size)` for the pieces of [start, start + size)
// that lie within one period each.
template <class Block>
void forEachPeriodPiece(long long start, long long size, Block&& block)
{
    unsigned char const* const period = patternPeriod().data();
    for (long long done = 0; done < size;) {
        long long const phase =
            static_cast<long long>(static_cast<unsigned long long>(start + done) % PatternPeriod);
        long long const piece = std::min(size - done, PatternPeriod - phase);
        block(done, period + phase, piece);
        done += piece;
    }
}

void renderPattern(long long start, long long size, unsigned char* destination)
{
    forEachPeriodPiece(start, size, [&](long long done, unsigned char const* octets, long long piece) {
        std::memcpy(destination + done, octets, static_cast<std::size_t>(piece));
    });
}

// The offset of the first octet of `octets` (standing for [start, start +
// size)) that is not the pattern's, or -1.
long long patternMismatch(unsigned char const* octets, long long start, long long size)
{
    long long first = -1;
    forEachPeriodPiece(start, size, [&](long long done, unsigned char const* expected, long long piece) {
        if (first >= 0 || std::memcmp(octets + done, expected, static_cast<std::size_t>(piece)) == 0)
            return;
        for (long long i = 0; first < 0; ++i)
            if (octets[done + i] != expected[i])
                first = start + done + i;
    });
    return first;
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
        renderPattern(at.start, at.size, destination);
        return at.size;
    }
};

// Reads are up to 4 MiB: one buffer serves every read of the process, since
// fresh memory for each cost more in page faults than the read itself. The
// octets past a read's end are poisoned, so that a write beyond them is a
// finding as it would be past a buffer of the read's size.
constexpr std::size_t MaximumRead = 1 << 22;

unsigned char* readBuffer(std::size_t size)
{
    static std::vector<unsigned char> octets(MaximumRead);
    // Only the octets between the last read's end and this one's change
    // state: poisoning the whole tail each time cost as much as the read.
    static std::size_t open = MaximumRead;
    if (size < open)
        ASAN_POISON_MEMORY_REGION(octets.data() + size, open - size);
    else
        ASAN_UNPOISON_MEMORY_REGION(octets.data() + open, size - open);
    open = size;
    std::memset(octets.data(), 0, size);
    return octets.data();
}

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
        auto const files =
            std::make_shared<fuzz::ScratchReads>(std::make_shared<fuzz::MemoryFiles>(1 << 26, 1 << 26, 1 << 26));
        auto const reader = RealtimeFileReader::create(facts, files);
        auto const header = HDHeaderCache::create(layout);
        auto const footer = HDFooterCache::create(layout);
        auto const body = HDBodyCache::create(facts, layout, reader, cachedSegments, segmentLength, L"",
                                              std::make_shared<PatternRenderer>(facts, layout));
        long long const fileSize = layout->getFileSize();
        ByteExtent const bodyExtent = layout->getBodyExtent();
        for (std::size_t i = 0; i < reads; ++i) {
            std::uint8_t const* read = data + 4 + 8 * i;
            long long const start = static_cast<long long>((static_cast<unsigned long long>(le32(read)) *
                                                            static_cast<unsigned long long>(fileSize)) >> 32);
            long long const count = std::min<long long>(le32(read + 4) & (MaximumRead - 1), fileSize - start);
            if (count <= 0)
                continue;
            ByteExtent const extent{start, count};
            unsigned char* const buffer = readBuffer(static_cast<std::size_t>(count));
            fuzz::tolerating([&] {
                ByteExtent const inBody = ZENTCORE::ZentExtent::trim(extent, bodyExtent);
                long long got = header->getData(extent, buffer);
                got += body->getData(inBody, buffer + (inBody.start - start));
                ByteExtent const inFooter = ZENTCORE::ZentExtent::trim(extent, footer->getExtent());
                got += footer->getData(extent, buffer + (inFooter.start - start));
                if (got != count)
                    fuzz::finding("a read got " + std::to_string(got) + " of " + std::to_string(count) + " bytes");
                EditUnitExtent const units = layout->getEditUnitExtentFromExtent(inBody);
                for (unsigned eu = units.start; eu < units.sup(); ++eu) {
                    ByteExtent const part = ZENTCORE::ZentExtent::trim(layout->getExtentFromEditUnit(eu), extent);
                    if (part.size <= 0)
                        continue;
                    long long const at = patternMismatch(buffer + (part.start - start), part.start, part.size);
                    if (at >= 0)
                        fuzz::finding("edit unit " + std::to_string(eu) + " byte at " + std::to_string(at));
                }
            });
        }
    });
    return 0;
}

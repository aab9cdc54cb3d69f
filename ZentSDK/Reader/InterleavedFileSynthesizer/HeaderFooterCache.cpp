/*
 * Joins blocks of bytes from the file layout into one run that stands for a fixed range of the
 * clip file, and serves reads of that range by copying. Each create lists the blocks of its family
 * in file order, and the shared constructor joins and checks them. Reads then need only the joined
 * bytes and their extent, not the layout.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HeaderFooterCache.h"

#include "ZentSDK/SDKCommon/CopyBytes.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <cstring>
#include <string>

namespace ZENTCORE::NS_ClipReader {

HeaderFooterCache::HeaderFooterCache(ByteExtent const& extent,
                                     std::vector<std::vector<unsigned char> const*> const& parts)
    : extent_(extent)
{
    for (auto const* part : parts)
        bytes_.insert(bytes_.end(), part->begin(), part->end());
    // getData turns a file offset into an index by subtracting the extent's start, so a size
    // mismatch would let it read past the vector.
    assertionCheck(__FILE__, __LINE__, static_cast<long long>(bytes_.size()) == extent_.size, SDKError::Internal,
                   "cached bytes = " + std::to_string(bytes_.size()) + "/" + std::to_string(extent_.size));
}

HeaderFooterCache::~HeaderFooterCache() = default;

long long HeaderFooterCache::getData(ByteExtent const& extent, unsigned char* buffer) const
{
    ByteExtent const part = ZentExtent::trim(extent, extent_);
    if (part.size == 0)
        return 0;
    // For a cache of 500 bytes at offset 1000, a request for 1000 bytes at 1200 trims to 300
    // bytes, copied from index 200.
    copyBytes(buffer, bytes_.data() + (part.start - extent_.start), static_cast<std::size_t>(part.size));
    return part.size;
}

std::shared_ptr<HDHeaderCache> HDHeaderCache::create(std::shared_ptr<FileStructureDatabase> const& layout)
{
    // The local keeps the pack alive while the constructor copies through the raw pointer.
    auto const pack = layout->getPartitionPack(0);
    return std::shared_ptr<HDHeaderCache>(
        new HDHeaderCache(layout->getHeaderExtent(), {pack.get(), &layout->getHeaderMetadata()}));
}

std::shared_ptr<HDFooterCache> HDFooterCache::create(std::shared_ptr<FileStructureDatabase> const& layout)
{
    // Packs are numbered over all partitions but index table segments over body partitions, so
    // each takes the last index of its own count.
    auto const pack = layout->getPartitionPack(layout->getNumberOfPartitions() - 1);
    return std::shared_ptr<HDFooterCache>(new HDFooterCache(
        layout->getFooterExtent(), {pack.get(), &layout->getIndexTableSegment(layout->getNumberOfBodyPartitions() - 1),
                                    &layout->getRandomIndexPack()}));
}

std::shared_ptr<SDHeaderCache> SDHeaderCache::create(std::shared_ptr<FileStructureDatabase> const& layout)
{
    auto const pack = layout->getPartitionPack(0);
    return std::shared_ptr<SDHeaderCache>(new SDHeaderCache(
        layout->getHeaderExtent(), {pack.get(), &layout->getHeaderMetadata(), &layout->getIndexTableSegment(0)}));
}

std::shared_ptr<SDFooterCache> SDFooterCache::create(std::shared_ptr<FileStructureDatabase> const& layout)
{
    auto const pack = layout->getPartitionPack(layout->getNumberOfPartitions() - 1);
    return std::shared_ptr<SDFooterCache>(new SDFooterCache(layout->getFooterExtent(), {pack.get()}));
}

} // namespace ZENTCORE::NS_ClipReader

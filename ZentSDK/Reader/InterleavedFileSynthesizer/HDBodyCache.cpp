/*
 * Serves byte ranges of the file's body by splitting a request at the borders of the body
 * partitions. Within a partition, the metadata at its head is rendered on demand and the rest is
 * left to BodyCache::getData. The public getData delivers both kinds, getMetadata the partition
 * metadata alone. Throughout, `destination` corresponds to the first octet of the extent passed
 * with it, so each trimming step moves the pointer by as much as it moves the start.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/BodyCache.h"

#include "ZentSDK/Reader/InterleavedFileSynthesizer/BodyPartitionMetadataRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/FamilyEditUnitRenderer.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <cstring>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

std::shared_ptr<HDBodyCache> HDBodyCache::create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                 std::shared_ptr<FileStructureDatabase> const& layout,
                                                 std::shared_ptr<RealtimeFileReader> const& reader,
                                                 unsigned int maxCachedSegments, unsigned int segmentLength,
                                                 std::wstring const& name, std::shared_ptr<EditUnitRenderer> renderer)
{
    // A caller may hand in another family's renderer; without one the cache renders HD edit units.
    if (!renderer)
        renderer = HDEditUnitRenderer::create(facts, layout, reader);
    std::shared_ptr<HDBodyCache> cache(
        new HDBodyCache(facts, layout, reader, std::move(renderer), maxCachedSegments, segmentLength, name));
    // Set after construction, so the cache must not be used before this line:
    // getMetadataWithinPartition dereferences the pointer unchecked.
    cache->metadataRenderer_ = BodyPartitionMetadataRenderer::create(layout);
    return cache;
}

namespace {

// The body partitions (from 0) that the body's part of `extent` touches.
EditUnitExtent bodyPartitionsOf(FileStructureDatabase const& layout, ByteExtent const& body)
{
    // An empty extent has no last octet to look up, so it ends here; a size of 0 makes the
    // callers' loops run zero times.
    if (body.size == 0)
        return {0, 0};
    unsigned int const first = layout.getPartitionFromByteOffset(body.start);
    // sup() is the first offset behind the extent. Without the - 1, a request ending exactly on a
    // border would also count the next partition.
    unsigned int const last = layout.getPartitionFromByteOffset(body.sup() - 1);
    assertionCheck(__FILE__, __LINE__, first > 0, SDKError::Internal, "firstPartition > 0");
    assertionCheck(__FILE__, __LINE__, last > 0, SDKError::Internal, "lastPartition > 0");
    assertionCheck(__FILE__, __LINE__, first <= last, SDKError::Internal, "firstPartition <= lastPartition");
    // The layout's partition 0 lies before the body, so its numbers are one higher than the
    // body's. First 2 and last 4 become start 1 and size 3, and the loops visit 1, 2 and 3.
    return {first - 1, last - first + 1};
}

} // namespace

// The extent trimmed to the body only selects the partitions. The loop passes the untrimmed one
// on, because positions in `destination` are counted from its start. Octets of a request outside
// the body are not written and not counted in the result.
long long HDBodyCache::getData(ByteExtent const& extent, unsigned char* destination)
{
    EditUnitExtent const partitions = bodyPartitionsOf(*layout_, ZentExtent::trim(extent, bodyExtent_));
    long long total = 0;
    for (unsigned int k = partitions.start; k < partitions.sup(); ++k)
        total += getDataWithinPartition(k, extent, destination);
    return total;
}

// Octets of the request that are essence stay as they were in `destination` and are missing from
// the returned count.
long long HDBodyCache::getMetadata(ByteExtent const& extent, unsigned char* destination)
{
    EditUnitExtent const partitions = bodyPartitionsOf(*layout_, ZentExtent::trim(extent, bodyExtent_));
    long long total = 0;
    for (unsigned int k = partitions.start; k < partitions.sup(); ++k) {
        ByteExtent const part = ZentExtent::trim(extent, layout_->getBodyPartitionExtent(k));
        if (part.size != 0)
            total += getMetadataWithinPartition(k, part, destination + (part.start - extent.start));
    }
    return total;
}

long long HDBodyCache::getDataWithinPartition(unsigned int k, ByteExtent const& extent, unsigned char* destination)
{
    ByteExtent const part = ZentExtent::trim(extent, layout_->getBodyPartitionExtent(k));
    if (part.size == 0)
        return 0;
    assertionCheck(__FILE__, __LINE__, part.start >= extent.start, SDKError::Internal, "trimmedExtent.offset >= extent_.offset");
    // With a request from offset 1000 and a partition from 1500, the partition's first octet goes
    // to destination + 500.
    unsigned char* const output = destination + (part.start - extent.start);
    // Both calls get the same part and the same pointer. Their counts are added, so they must
    // cover separate octets for the sum to be right.
    return getMetadataWithinPartition(k, part, output) + BodyCache::getData(part, output);
}

long long HDBodyCache::getMetadataWithinPartition(unsigned int k, ByteExtent const& extent,
                                                  unsigned char* destination)
{
    // The metadata takes the first getNonEssenceDataSize(k) octets of the partition; a request
    // that begins behind them returns 0 below.
    ByteExtent const metadata{layout_->getBodyPartitionExtent(k).start, layout_->getNonEssenceDataSize(k)};
    ByteExtent const part = ZentExtent::trim(extent, metadata);
    if (part.size == 0)
        return 0;
    assertionCheck(__FILE__, __LINE__, part.start >= extent.start, SDKError::Internal,
                   "trimmedMetaExtent.offset >= extent_.offset");
    unsigned char* const output = destination + (part.start - extent.start);
    // The renderer writes exactly what the layout reserved.
    assertionCheck(__FILE__, __LINE__, metadataRenderer_->getSize(k) == metadata.size, SDKError::Internal,
                   "body partition metadata size = " + std::to_string(metadata.size));
    // The renderer can only write a partition's metadata as a whole. If all of it is wanted it
    // goes straight to the caller's buffer; otherwise it would overrun that buffer, so it is
    // rendered aside and the wanted piece copied.
    if (part.size == metadata.size) {
        assertionCheck(__FILE__, __LINE__, metadata.start == part.start, SDKError::Internal,
                       "metaExtent.offset == trimmedMetaExtent.offset");
        metadataRenderer_->render(k, output);
    } else {
        assertionCheck(__FILE__, __LINE__, metadata.start <= part.start, SDKError::Internal,
                       "metaExtent.offset <= trimmedMetaExtent.offset");
        assertionCheck(__FILE__, __LINE__, metadata.sup() >= part.sup(), SDKError::Internal,
                       "metaExtent.sup() >= trimmedMetaExtent.sup()");
        std::vector<unsigned char> whole(static_cast<std::size_t>(metadata.size));
        metadataRenderer_->render(k, whole.data());
        // With metadata of 1024 octets at offset 5000, a request for 5100 to 5200 copies 100
        // octets from whole.data() + 100.
        std::memcpy(output, whole.data() + (part.start - metadata.start), static_cast<std::size_t>(part.size));
    }
    return part.size;
}

} // namespace ZENTCORE::NS_ClipReader

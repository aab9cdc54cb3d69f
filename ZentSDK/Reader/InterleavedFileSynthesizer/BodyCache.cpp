/*
 * Serves byte ranges of a clip's body from a bounded set of rendered segments. getData trims the
 * request to the body, walks the segments it touches and has each copy its share; segmentForRead
 * finds or makes the segment and marks it as the one read last. The map of segments and the order
 * list hold the same segment numbers and have to change together. Looking up a segment through
 * getSegment or holds leaves the order as it is.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/BodyCache.h"

#include "ZentSDK/Reader/InterleavedFileSynthesizer/FamilyEditUnitRenderer.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>

namespace ZENTCORE::NS_ClipReader {

BodyCache::BodyCache(std::shared_ptr<MetadataPreprocessor> const& facts, std::shared_ptr<FileStructureDatabase> layout,
                     std::shared_ptr<RealtimeFileReader> reader, std::shared_ptr<EditUnitRenderer> renderer,
                     unsigned int maxCachedSegments, unsigned int segmentLength, std::wstring name)
    : layout_(std::move(layout)), reader_(std::move(reader)), renderer_(std::move(renderer)),
      maxCachedSegments_(maxCachedSegments), segmentLength_(segmentLength),
      numberOfEditUnits_(facts->getNumberOfFrames()), name_(std::move(name))
{
    // Both limits are needed later: the segment length is a divisor in getSegmentNumber and holds,
    // and with a limit of 0 the eviction loop would ask an empty list for its last entry.
    assertionCheck(__FILE__, __LINE__, segmentLength_ != 0, SDKError::Internal, "segment length = 0");
    assertionCheck(__FILE__, __LINE__, maxCachedSegments_ != 0, SDKError::Internal, "cached segments = 0");
    bodyExtent_ = layout_->getBodyExtent();
}

BodyCache::~BodyCache() = default;

EditUnitExtent BodyCache::getSegmentEditUnitExtent(unsigned int segment) const
{
    // Widened before multiplying, so that a large segment number can't wrap round to a valid edit
    // unit. With 100 edit units and a length of 30, segment 3 gives start 90 and size 10, and
    // segment 4 gives the empty extent at 100.
    unsigned long long const start = static_cast<unsigned long long>(segment) * segmentLength_;
    if (start >= numberOfEditUnits_)
        return {numberOfEditUnits_, 0};
    unsigned long long const size = std::min<unsigned long long>(segmentLength_, numberOfEditUnits_ - start);
    return {static_cast<unsigned int>(start), static_cast<unsigned int>(size)};
}

ByteExtent BodyCache::getSegmentExtent(unsigned int segment) const
{
    return layout_->getExtentFromEditUnitExtent(getSegmentEditUnitExtent(segment));
}

unsigned int BodyCache::getSegmentNumber(long long offset) const
{
    return layout_->getEditUnitFromByteOffset(offset) / segmentLength_;
}

std::shared_ptr<EditUnitCacheSegment> BodyCache::getSegment(unsigned int segment) const
{
    auto const found = segments_.find(segment);
    return found == segments_.end() ? nullptr : found->second;
}

bool BodyCache::holds(unsigned int editUnit) const
{
    // A cached segment may have only some of its edit units rendered, so finding the segment is
    // not enough.
    auto const found = segments_.find(editUnit / segmentLength_);
    return found != segments_.end() && found->second->isRendered(editUnit);
}

// The base body counts no bytes as metadata, so nothing is written; HDBodyCache overrides this.
long long BodyCache::getMetadata(ByteExtent const&, unsigned char*)
{
    return 0;
}

// Returns a reference to the map's own entry, which a later call may erase; a caller that goes on
// using the segment has to copy the pointer, as getData does.
std::shared_ptr<EditUnitCacheSegment> const& BodyCache::segmentForRead(unsigned int segment)
{
    auto found = segments_.find(segment);
    if (found == segments_.end()) {
        // Room is made first, so that the new segment takes over the buffer
        // of the one dropped and no more buffers than segments are ever held.
        while (cacheOrder_.size() >= maxCachedSegments_) {
            // The back of the list is the segment read longest ago. A use count of 1 means that
            // only the map still owns it.
            auto const dropped = segments_.find(cacheOrder_.back());
            // Reused unless a read in progress still holds the segment.
            if (dropped->second.use_count() == 1)
                spare_ = dropped->second->takeBuffer();
            segments_.erase(dropped);
            cacheOrder_.pop_back();
        }
        // Made before either container takes the number, so that if this throws, neither lists a
        // segment that doesn't exist.
        auto const made = EditUnitCacheSegment::create(layout_, reader_, renderer_, getSegmentEditUnitExtent(segment),
                                                       name_, std::move(spare_));
        cacheOrder_.push_front(segment);
        return segments_.emplace(segment, made).first->second;
    }
    auto const it = std::find(cacheOrder_.begin(), cacheOrder_.end(), segment);
    assertionCheck(__FILE__, __LINE__, it != cacheOrder_.end(), SDKError::Internal, "cacheOrder.end() != it");
    // Splicing moves the existing list node to the front without allocating or copying.
    if (it != cacheOrder_.begin())
        cacheOrder_.splice(cacheOrder_.begin(), cacheOrder_, it);
    return found->second;
}

long long BodyCache::getData(ByteExtent const& extent, unsigned char* destination)
{
    ByteExtent const body = ZentExtent::trim(extent, bodyExtent_);
    if (body.size == 0)
        return 0;
    unsigned int const first = getSegmentNumber(body.start);
    // sup() is one past the last byte. Without the - 1, a read ending exactly on a segment
    // boundary would also fetch the next segment.
    unsigned int const last = getSegmentNumber(body.sup() - 1);
    long long position = body.start;
    // Bytes in front of the body keep their place in the destination but are not written: for an
    // extent starting at 100 and a body starting at 512, output begins 412 octets in.
    unsigned char* output = destination + (body.start - extent.start);
    long long total = 0;
    for (unsigned int s = first; s <= last; ++s) {
        // Every chunk but the last runs to its segment's end, so the next one starts where the
        // following segment does; the last stops where the request or the body ends.
        long long const chunkEnd = s == last ? body.sup() : getSegmentExtent(s).sup();
        ByteExtent const chunk{position, chunkEnd - position};
        // Held here: a later segment of this read may evict it.
        std::shared_ptr<EditUnitCacheSegment> const segment = segmentForRead(s);
        total += segment->getData(chunk, output);
        // By the chunk, not the count: HD partition metadata inside it is
        // the HD cache's to write.
        position += chunk.size;
        output += chunk.size;
    }
    return total;
}

std::shared_ptr<DVBodyCache> DVBodyCache::create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                 std::shared_ptr<FileStructureDatabase> const& layout,
                                                 std::shared_ptr<RealtimeFileReader> const& reader,
                                                 unsigned int maxCachedSegments, unsigned int segmentLength,
                                                 std::wstring const& name, std::shared_ptr<EditUnitRenderer> renderer)
{
    // The constructor isn't public, so std::make_shared could not call it. A renderer passed in
    // takes the place of the family's own.
    return std::shared_ptr<DVBodyCache>(
        new DVBodyCache(facts, layout, reader, renderer ? renderer : DVEditUnitRenderer::create(facts, layout, reader),
                        maxCachedSegments, segmentLength, name));
}

std::shared_ptr<D10BodyCache> D10BodyCache::create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                   std::shared_ptr<FileStructureDatabase> const& layout,
                                                   std::shared_ptr<RealtimeFileReader> const& reader,
                                                   unsigned int maxCachedSegments, unsigned int segmentLength,
                                                   std::wstring const& name, std::shared_ptr<EditUnitRenderer> renderer)
{
    return std::shared_ptr<D10BodyCache>(new D10BodyCache(
        facts, layout, reader, renderer ? renderer : D10EditUnitRenderer::create(facts, layout, reader),
        maxCachedSegments, segmentLength, name));
}

} // namespace ZENTCORE::NS_ClipReader

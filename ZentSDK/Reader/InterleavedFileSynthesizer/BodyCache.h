// The body of a synthesized clip file (its edit units, and for HD the body
// partitions around them) served from segments of rendered edit units. A
// read finds the segments it touches, has their missing edit units rendered
// and copies its bytes; a small number of segments stays cached, the least
// recently read dropped first.
#pragma once

#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/EditUnitCacheSegment.h"

#include <list>
#include <map>
#include <memory>
#include <string>

namespace ZENTCORE::NS_ClipReader {

class BodyPartitionMetadataRenderer;
class EditUnitRenderer;
class MetadataPreprocessor;
class RealtimeFileReader;

class BodyCache {
public:
    virtual ~BodyCache();

    // Copies the bytes of `extent` that lie in the body to `destination`,
    // whose first byte receives the extent's first byte, and returns their
    // number: 0 for an extent wholly in the header or the footer. Failures of
    // reading and rendering propagate (EditUnitCacheSegment::getData).
    virtual long long getData(ByteExtent const& extent, unsigned char* destination);
    // Of the bytes of `extent` that lie in the body, those that are no edit
    // unit's (HD: the partition packs and index segments that open the body
    // partitions), written the same way; returns their number.
    virtual long long getMetadata(ByteExtent const& extent, unsigned char* destination);
    // True when the edit unit is rendered in a cached segment.
    bool holds(unsigned int editUnit) const;

    // Segment s holds edit units s × L to s × L + L - 1, the last one fewer.
    EditUnitExtent getSegmentEditUnitExtent(unsigned int segment) const;
    // Its bytes in the file (HD: partition metadata between them included).
    ByteExtent getSegmentExtent(unsigned int segment) const;
    unsigned int getSegmentNumber(long long offset) const;

    // The cached segments, most recently read first, and one of them (null
    // when it is not cached).
    std::list<unsigned int> const& getCacheOrder() const { return cacheOrder_; }
    std::shared_ptr<EditUnitCacheSegment> getSegment(unsigned int segment) const;

protected:
    BodyCache(std::shared_ptr<MetadataPreprocessor> const& facts, std::shared_ptr<FileStructureDatabase> layout,
              std::shared_ptr<RealtimeFileReader> reader, std::shared_ptr<EditUnitRenderer> renderer,
              unsigned int maxCachedSegments, unsigned int segmentLength, std::wstring name);

    std::shared_ptr<FileStructureDatabase> layout_;
    ByteExtent bodyExtent_{0, 0};

private:
    std::shared_ptr<EditUnitCacheSegment> const& segmentForRead(unsigned int segment);

    std::shared_ptr<RealtimeFileReader> reader_;
    std::shared_ptr<EditUnitRenderer> renderer_;
    unsigned int maxCachedSegments_;
    unsigned int segmentLength_;
    unsigned int numberOfEditUnits_;
    std::wstring name_;
    std::map<unsigned int, std::shared_ptr<EditUnitCacheSegment>> segments_;
    std::list<unsigned int> cacheOrder_;
    // The buffer of the segment dropped last, for the next one made.
    std::unique_ptr<SegmentBuffer> spare_;
};

// The body caches of the three families. Each makes its family's edit-unit
// renderer unless one is given (tests wrap the renderer to count its work);
// the HD one also the body partition metadata renderer. `segmentLength` 0
// fails SDKException -1 "segment length = 0", `maxCachedSegments` 0 "cached
// segments = 0".
class HDBodyCache : public BodyCache {
public:
    static std::shared_ptr<HDBodyCache> create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                               std::shared_ptr<FileStructureDatabase> const& layout,
                                               std::shared_ptr<RealtimeFileReader> const& reader,
                                               unsigned int maxCachedSegments, unsigned int segmentLength,
                                               std::wstring const& name,
                                               std::shared_ptr<EditUnitRenderer> renderer = nullptr);

    // Body partition by body partition: its pack and index segment from the
    // metadata renderer, its edit units from the segments.
    long long getData(ByteExtent const& extent, unsigned char* destination) override;
    long long getMetadata(ByteExtent const& extent, unsigned char* destination) override;

    // The part of `extent` in body partition k (from 0), written at
    // `destination` + (its start - extent.start).
    long long getDataWithinPartition(unsigned int k, ByteExtent const& extent, unsigned char* destination);
    // The part of `extent` in body partition k's pack and index segment, the
    // same way.
    long long getMetadataWithinPartition(unsigned int k, ByteExtent const& extent, unsigned char* destination);

private:
    using BodyCache::BodyCache;

    std::shared_ptr<BodyPartitionMetadataRenderer> metadataRenderer_;
};

class DVBodyCache : public BodyCache {
public:
    static std::shared_ptr<DVBodyCache> create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                               std::shared_ptr<FileStructureDatabase> const& layout,
                                               std::shared_ptr<RealtimeFileReader> const& reader,
                                               unsigned int maxCachedSegments, unsigned int segmentLength,
                                               std::wstring const& name,
                                               std::shared_ptr<EditUnitRenderer> renderer = nullptr);

private:
    using BodyCache::BodyCache;
};

class D10BodyCache : public BodyCache {
public:
    static std::shared_ptr<D10BodyCache> create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                                std::shared_ptr<FileStructureDatabase> const& layout,
                                                std::shared_ptr<RealtimeFileReader> const& reader,
                                                unsigned int maxCachedSegments, unsigned int segmentLength,
                                                std::wstring const& name,
                                                std::shared_ptr<EditUnitRenderer> renderer = nullptr);

private:
    using BodyCache::BodyCache;
};

} // namespace ZENTCORE::NS_ClipReader

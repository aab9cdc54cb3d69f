// The rendered bytes of one segment of a synthesized file's body: up to 60
// consecutive edit units, each rendered from the clip's separate files the
// first time a read touches it and then served from memory. For an HD file
// the segment's edit units can fall into two body partitions; each part
// (sub-segment) keeps its own byte extent of the file, and the partition
// metadata between them is not the segment's.
#pragma once

#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class EditUnitRenderer;
class RealtimeFileReader;

// The bytes of a segment: never filled before they are rendered, and of
// a whole number of 2 MiB pages the system may back with huge pages, so that
// rendering into fresh memory costs few page faults. A buffer outlives its
// segment when the body cache hands it on to the next one.
class SegmentBuffer {
public:
    explicit SegmentBuffer(long long size);
    ~SegmentBuffer();
    SegmentBuffer(SegmentBuffer const&) = delete;
    SegmentBuffer& operator=(SegmentBuffer const&) = delete;

    unsigned char* data() const { return data_; }
    long long capacity() const { return capacity_; }

private:
    unsigned char* data_ = nullptr;
    long long capacity_ = 0;
    bool mapped_ = false;
};

class EditUnitCacheSegment {
public:
    // The edit units of one body partition inside the segment: their bytes
    // in the file and where the first of them lies in the segment's buffer.
    struct SubSegment {
        ByteExtent extent{0, 0};
        long long bufferOffset = 0;
    };

    // Nothing is rendered yet. An empty edit-unit extent fails SDKException
    // -1 "edit unit extent size = 0". The name has no other use. `spare`,
    // a buffer an evicted segment left, serves when it is large enough.
    static std::shared_ptr<EditUnitCacheSegment> create(std::shared_ptr<FileStructureDatabase> const& layout,
                                                        std::shared_ptr<RealtimeFileReader> const& reader,
                                                        std::shared_ptr<EditUnitRenderer> const& renderer,
                                                        EditUnitExtent const& editUnits, std::wstring const& name,
                                                        std::unique_ptr<SegmentBuffer> spare = nullptr);
    virtual ~EditUnitCacheSegment();

    // Copies the bytes of `extent` that lie in the segment's sub-segments to
    // `destination` + (their offset - extent.start), rendering first the edit
    // units they touch that are not rendered yet (all missing runs in one
    // call to the realtime reader), and returns how many it copied. Bytes
    // outside every sub-segment are neither written nor counted. A failed
    // read or render propagates; the edit units rendered before it stay
    // rendered, the failed one is rendered again by the next read.
    virtual long long getData(ByteExtent const& extent, unsigned char* destination);

    EditUnitExtent const& getEditUnits() const { return editUnits_; }
    std::vector<SubSegment> const& getSubSegments() const { return subSegments_; }
    bool isRendered(unsigned int editUnit) const;
    // The buffer, taken from a segment being dropped.
    std::unique_ptr<SegmentBuffer> takeBuffer() { return std::move(buffer_); }

private:
    EditUnitCacheSegment(std::shared_ptr<FileStructureDatabase> layout, std::shared_ptr<RealtimeFileReader> reader,
                         std::shared_ptr<EditUnitRenderer> renderer, EditUnitExtent const& editUnits);

    long long getDataFromSubSegment(SubSegment const& sub, ByteExtent const& extent, unsigned char* destination);

    std::shared_ptr<FileStructureDatabase> layout_;
    std::shared_ptr<RealtimeFileReader> reader_;
    std::shared_ptr<EditUnitRenderer> renderer_;
    EditUnitExtent editUnits_{0, 0};
    std::vector<SubSegment> subSegments_;
    std::vector<bool> rendered_;
    // Every byte is rendered before it is copied out, so the buffer starts
    // unfilled.
    std::unique_ptr<SegmentBuffer> buffer_;
    long long bufferSize_ = 0;
};

} // namespace ZENTCORE::NS_ClipReader

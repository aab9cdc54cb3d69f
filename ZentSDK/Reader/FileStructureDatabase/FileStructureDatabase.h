// The byte layout of one synthesized interleaved clip file, computed once
// from the clip's facts before its first byte is read: its size, where the
// header, every body partition and the footer lie, which edit unit covers
// which bytes, and the bytes of every partition pack, the filled header
// metadata, every index table segment and the random index pack. Nothing
// changes after create; no essence byte is read for any of it.
#pragma once

#include "KLV/Identifiers.h"
#include "KLV/MXFTypes.h"
#include "Stream/MXFIndexTable.h"
#include "ZentSDK/SDKCommon/Extent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class MetadataPreprocessor;

using ByteExtent = ZentExtent::Extent<long long>;
using EditUnitExtent = ZentExtent::Extent<unsigned int>;

// One body partition: where it lies, its pack and carried index segment, its
// edit units and where each lies inside it.
struct BodyPartitionInformation {
    ByteExtent partitionExtent{0, 0};
    std::uint32_t partitionPackSize = 512;
    std::uint32_t indexSegmentSize = 0;
    EditUnitExtent editUnitExtent{0, 0};
    // Edit-unit bytes of all earlier body partitions.
    long long bodyOffset = 0;
    // Per edit unit: offset from the partition's start, and size.
    std::vector<EditUnitExtent> editUnitByteExtents;
};

// Partition numbers run 0 (header), 1..N (body), N + 1 (footer); body
// partition indexes 0..N-1.
class FileStructureDatabase {
public:
    // The synthesized files' partition packs and system items fill 512 bytes.
    static constexpr std::uint32_t PackSize = 512;
    static constexpr std::uint32_t SystemItemSize = 512;

    virtual ~FileStructureDatabase() = default;

    virtual long long getFileSize() const { return fileSize_; }
    virtual unsigned int getNumberOfPartitions() const = 0;
    virtual unsigned int getNumberOfBodyPartitions() const = 0;
    virtual ByteExtent const& getHeaderExtent() const { return headerExtent_; }
    virtual ByteExtent const& getFooterExtent() const { return footerExtent_; }
    virtual ByteExtent const& getBodyExtent() const { return bodyExtent_; }
    // The fixed size of a picture element; 0 when pictures vary.
    virtual long long getPictureElementSize() const = 0;
    virtual ByteExtent getBodyPartitionExtent(unsigned int index) const = 0;
    virtual EditUnitExtent getEditUnitExtentFromEditUnit(unsigned int editUnit) const = 0;
    // The edit units a byte range touches: {0, 0} for a range inside the
    // header, {frames, 0} for one starting in the footer.
    virtual EditUnitExtent getEditUnitExtentFromExtent(ByteExtent const& bytes) const = 0;
    virtual EditUnitExtent getEditUnitExtentFromPartition(unsigned int partition) const = 0;
    virtual long long getNonEssenceDataSize(unsigned int index) const = 0;
    // N + 1 for an edit unit at or past the end.
    virtual unsigned int getPartitionFromEditUnit(unsigned int editUnit) const = 0;
    virtual unsigned int getPartitionFromByteOffset(long long offset) const = 0;
    // A byte of a partition pack or carried index segment maps to its
    // partition's first edit unit; the header to 0, the footer to frames.
    virtual unsigned int getEditUnitFromByteOffset(long long offset) const = 0;
    // {footer start, 0} for an edit unit at or past the end.
    virtual ByteExtent getExtentFromEditUnit(unsigned int editUnit) const = 0;
    // From the first byte of the first edit unit to the last of the last,
    // packs and segments between them included.
    virtual ByteExtent getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const = 0;
    // A new 512-byte pack of partition n.
    virtual std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int partition) const = 0;
    virtual std::vector<unsigned char> const& getHeaderMetadata() const = 0;
    virtual std::vector<unsigned char> const& getIndexTableSegment(unsigned int index) const = 0;
    virtual std::vector<unsigned char> const& getRandomIndexPack() const = 0;

protected:
    FileStructureDatabase() = default;

    long long fileSize_ = 0;
    ByteExtent headerExtent_{0, 0};
    ByteExtent footerExtent_{0, 0};
    ByteExtent bodyExtent_{0, 0};
};

// The HD layout for MPEG HD clips, the SD one for D-10 and DV.
std::shared_ptr<FileStructureDatabase> createFileStructureDatabase(std::shared_ptr<MetadataPreprocessor> const& facts);

// The header metadata completed by one fill item to `filledSize` bytes, or
// with 0 to its grid of 512 (none when already on it). A size one fill item
// cannot reach: SDKException -1 "incorrect header metadata filler
// calculation".
std::vector<unsigned char> filledHeaderMetadata(std::vector<unsigned char> const& header, long long filledSize = 0);

// A partition pack of exactly 512 bytes: the pack and one fill item.
std::vector<unsigned char> partitionPackBytes(KLVKey const& key, MXFPartitionValue const& value);

// One index table segment coded with the given instance UID and completed
// by one fill item: to exactly `length` bytes when it is not 0, else to the
// grid of 512. A segment the length cannot hold fails the toolkit's
// "achievable padded length".
std::vector<unsigned char> indexSegmentBytes(MXFIndexTableSegment const& segment, MXFUID const& instanceUID,
                                             std::uint32_t length);

// The random index pack of the given partitions: key, four-octet length,
// the entries and the overall length.
std::vector<unsigned char> randomIndexPackBytes(std::vector<MXFRandomIndexEntry> const& partitions);

} // namespace ZENTCORE::NS_ClipReader

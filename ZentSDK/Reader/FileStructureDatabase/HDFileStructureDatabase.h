// The layout of a synthesized MPEG HD clip file: a 512-byte header partition
// pack and the filled header metadata; body partitions of about ten seconds,
// each but the first opening on an I picture and carrying the index table
// segment of the partition before it; the footer with the last segment and
// the random index pack. An edit unit is a 512-byte system item, the picture
// element of its picture table entry, one AES3 element per channel and, in
// data-item mode, the S436M data element.
#pragma once

#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"

#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

// The picture table entry's flags name an I picture.
bool isIPicture(unsigned char flags);
// Edit units per body partition and index table segment bytes by the edit
// rate's numerator: 60 or 60000 give 600 and 9728, 30 or 30000 300 and 5120,
// 50 480 and 7680, any other 240 and 4096.
unsigned int getNominalPartitionSize(MXFRational editRate);
unsigned int getIndexTableSegmentSize(MXFRational editRate);

class HDFileStructureDatabase : public FileStructureDatabase {
public:
    // Failures are SDKException -1: "number of frames = 0"; "partition size
    // = N" for a partition of 4 GiB or more. An index table segment too long
    // for its nominal size grows the clip's segment size to the smallest
    // multiple of 512 that holds the longest segment and a fill item.
    static std::shared_ptr<HDFileStructureDatabase> create(std::shared_ptr<MetadataPreprocessor> const& facts);

    unsigned int getNumberOfPartitions() const override;
    unsigned int getNumberOfBodyPartitions() const override;
    long long getPictureElementSize() const override { return 0; }
    ByteExtent getBodyPartitionExtent(unsigned int index) const override;
    EditUnitExtent getEditUnitExtentFromEditUnit(unsigned int editUnit) const override;
    EditUnitExtent getEditUnitExtentFromExtent(ByteExtent const& bytes) const override;
    EditUnitExtent getEditUnitExtentFromPartition(unsigned int partition) const override;
    long long getNonEssenceDataSize(unsigned int index) const override;
    unsigned int getPartitionFromEditUnit(unsigned int editUnit) const override;
    unsigned int getPartitionFromByteOffset(long long offset) const override;
    unsigned int getEditUnitFromByteOffset(long long offset) const override;
    ByteExtent getExtentFromEditUnit(unsigned int editUnit) const override;
    ByteExtent getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const override;
    std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int partition) const override;
    std::vector<unsigned char> const& getHeaderMetadata() const override { return headerMetadata_; }
    std::vector<unsigned char> const& getIndexTableSegment(unsigned int index) const override;
    std::vector<unsigned char> const& getRandomIndexPack() const override { return randomIndexPack_; }

    // The index table segment size of this clip.
    unsigned int getIndexSegmentSize() const { return segmentSize_; }
    std::vector<BodyPartitionInformation> const& getBodyPartitions() const { return partitions_; }

private:
    HDFileStructureDatabase() = default;

    void initialize(MetadataPreprocessor const& facts);
    void determineBodyPartitionBoundaries(MetadataPreprocessor const& facts);
    void generateIndexTableSegments(MetadataPreprocessor const& facts);
    void calculateBodyPartitions(MetadataPreprocessor const& facts);
    void generateRandomIndexpack();
    std::uint32_t editUnitSize(MetadataPreprocessor const& facts, unsigned int editUnit) const;
    // Index of the body partition holding the byte (within the body).
    std::size_t partitionIndexOfByte(long long offset) const;

    std::uint32_t frames_ = 0;
    std::uint32_t channels_ = 0;
    std::uint32_t audioElementSize_ = 0;
    long long s436mDataSize_ = 0;
    std::uint32_t segmentSize_ = 0;
    std::vector<BodyPartitionInformation> partitions_;
    std::vector<unsigned char> headerMetadata_;
    std::vector<std::vector<unsigned char>> indexSegments_;
    std::vector<unsigned char> randomIndexPack_;
};

} // namespace ZENTCORE::NS_ClipReader

// The layout of a synthesized D-10 or DV clip file: every edit unit has the
// same size, so the file is the header partition (pack, header metadata, one
// constant-rate index table segment of 512 bytes, all edit units) and a
// footer pack; no body partitions and no random index pack. The header
// metadata's fill grows so that the file is a multiple of 2048 bytes.
#pragma once

#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"

namespace ZENTCORE::NS_ClipReader {

class SDFileStructureDatabase : public FileStructureDatabase {
public:
    // Failures are SDKException -1: "video codec = N" for a clip neither
    // D-10 nor DV; "edit rate = n/d" for a rate other than 25/1 and
    // 30000/1001, which no SD container label names.
    static std::shared_ptr<SDFileStructureDatabase> create(std::shared_ptr<MetadataPreprocessor> const& facts);

    unsigned int getNumberOfPartitions() const override { return 2; }
    unsigned int getNumberOfBodyPartitions() const override { return 0; }
    long long getPictureElementSize() const override { return pictureSize_; }
    ByteExtent getBodyPartitionExtent(unsigned int) const override { return {0, 0}; }
    EditUnitExtent getEditUnitExtentFromEditUnit(unsigned int editUnit) const override { return {editUnit, 1}; }
    EditUnitExtent getEditUnitExtentFromExtent(ByteExtent const& bytes) const override;
    EditUnitExtent getEditUnitExtentFromPartition(unsigned int partition) const override;
    long long getNonEssenceDataSize(unsigned int) const override { return 0; }
    unsigned int getPartitionFromEditUnit(unsigned int) const override { return 0; }
    unsigned int getPartitionFromByteOffset(long long offset) const override;
    unsigned int getEditUnitFromByteOffset(long long offset) const override;
    ByteExtent getExtentFromEditUnit(unsigned int editUnit) const override;
    ByteExtent getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const override;
    // Partition 0 is the header pack, any other number the footer pack.
    std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int partition) const override;
    std::vector<unsigned char> const& getHeaderMetadata() const override { return headerMetadata_; }
    std::vector<unsigned char> const& getIndexTableSegment(unsigned int) const override { return indexSegment_; }
    std::vector<unsigned char> const& getRandomIndexPack() const override { return randomIndexPack_; }

    std::uint32_t getEditUnitSize() const { return editUnitSize_; }
    std::uint32_t getAudioElementSize() const { return audioSize_; }

private:
    SDFileStructureDatabase() = default;

    void initialize(MetadataPreprocessor const& facts);
    long long setExtents(MetadataPreprocessor const& facts, long long fill);

    std::uint32_t frames_ = 0;
    std::uint32_t channels_ = 0;
    long long s436mDataSize_ = 0;
    std::uint32_t pictureSize_ = 0;
    std::uint32_t audioSize_ = 0;
    std::uint32_t editUnitSize_ = 0;
    std::vector<unsigned char> headerMetadata_;
    std::vector<unsigned char> indexSegment_;
    std::vector<unsigned char> randomIndexPack_;
    MXFPartitionValue partitionValue_;
};

} // namespace ZENTCORE::NS_ClipReader

// The bytes at the start of each body partition of an HD clip's synthesized
// file that are not essence: its partition pack and, from the second body
// partition on, the index table segment of the partition before it.
#pragma once

#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"

#include <memory>

namespace ZENTCORE::NS_ClipReader {

class BodyPartitionMetadataRenderer {
public:
    static std::shared_ptr<BodyPartitionMetadataRenderer> create(std::shared_ptr<FileStructureDatabase> const& layout);
    virtual ~BodyPartitionMetadataRenderer();

    // Body partitions count from 0; one at or past the last fails
    // SDKException -1 "body partition number = k/count".
    virtual long long getSize(unsigned int bodyPartition) const;
    // Writes getSize octets: the pack (512 octets), then for k > 0 the
    // segment of partition k - 1.
    virtual void render(unsigned int bodyPartition, unsigned char* destination) const;

private:
    explicit BodyPartitionMetadataRenderer(std::shared_ptr<FileStructureDatabase> layout) : layout_(std::move(layout))
    {
    }

    std::shared_ptr<FileStructureDatabase> layout_;
};

} // namespace ZENTCORE::NS_ClipReader

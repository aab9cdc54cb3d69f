/*
 * Writes the non-essence bytes that open a body partition, taking both pieces ready-made from the
 * file layout. getSize and render accept the same partition numbers, and a caller needs room for
 * getSize octets before it calls render.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/BodyPartitionMetadataRenderer.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

constexpr long long PackSize = 512;

std::string partitionNumber(unsigned int bodyPartition, unsigned int count)
{
    return "body partition number = " + std::to_string(bodyPartition) + "/" + std::to_string(count);
}

} // namespace

std::shared_ptr<BodyPartitionMetadataRenderer>
BodyPartitionMetadataRenderer::create(std::shared_ptr<FileStructureDatabase> const& layout)
{
    return std::shared_ptr<BodyPartitionMetadataRenderer>(new BodyPartitionMetadataRenderer(layout));
}

BodyPartitionMetadataRenderer::~BodyPartitionMetadataRenderer() = default;

long long BodyPartitionMetadataRenderer::getSize(unsigned int bodyPartition) const
{
    unsigned int const count = layout_->getNumberOfBodyPartitions();
    assertionCheck(__FILE__, __LINE__, bodyPartition < count, SDKError::Internal, partitionNumber(bodyPartition, count));
    return layout_->getNonEssenceDataSize(bodyPartition);
}

void BodyPartitionMetadataRenderer::render(unsigned int bodyPartition, unsigned char* destination) const
{
    unsigned int const count = layout_->getNumberOfBodyPartitions();
    // Checked before anything is copied, so a bad number leaves the destination untouched.
    assertionCheck(__FILE__, __LINE__, bodyPartition < count, SDKError::Internal, partitionNumber(bodyPartition, count));
    // The layout numbers the header partition 0.
    std::shared_ptr<std::vector<unsigned char>> const pack = layout_->getPartitionPack(bodyPartition + 1);
    std::copy(pack->begin(), pack->end(), destination);
    if (bodyPartition > 0) {
        // The two lookups count differently: body partition 2 takes pack 3 and index segment 1.
        // Body partition 0 has no body partition before it, hence no segment.
        std::vector<unsigned char> const& segment = layout_->getIndexTableSegment(bodyPartition - 1);
        // Placed at a fixed offset, not behind the pack's actual end, so the pack has to be
        // exactly PackSize octets long.
        std::copy(segment.begin(), segment.end(), destination + PackSize);
    }
}

} // namespace ZENTCORE::NS_ClipReader

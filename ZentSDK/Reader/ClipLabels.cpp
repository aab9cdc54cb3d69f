#include "ZentSDK/Reader/ClipLabels.h"

#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

// The values of the clip documents' video codec type that name SD codecs.
constexpr int DV25DATA_411 = 1;
constexpr int DV25DATA_420 = 2;
constexpr int Mivo30 = 3;
constexpr int Mivo40 = 4;
constexpr int Mivo50 = 5;

// True for 25/1, false for 30000/1001; any other rate throws. The fraction is
// compared as written: 50/2 is refused like 30/1, since the renderers that
// follow know only these two.
bool isLines625(MXFRational const& editRate)
{
    bool const lines625 = editRate.numerator == 25 && editRate.denominator == 1;
    bool const lines525 = editRate.numerator == 30000 && editRate.denominator == 1001;
    assertionCheck(__FILE__, __LINE__, lines625 || lines525, SDKError::Internal,
                   "edit rate = " + std::to_string(editRate.numerator) + "/" + std::to_string(editRate.denominator));
    return lines625;
}

[[noreturn]] void refuseCodec(int videoCodec)
{
    throw SDKException(__FILE__, __LINE__, SDKError::Internal, "video codec = " + std::to_string(videoCodec));
}

} // namespace

KLVKey hdPartitionPackKey(unsigned partition, unsigned bodyPartitions)
{
    if (partition == 0)
        return HeaderPartitionClosedCompleteKey;
    if (partition == bodyPartitions + 1)
        return FooterPartitionClosedCompleteKey;
    return BodyPartitionClosedCompleteKey;
}

std::vector<KLVKey> hdEssenceContainers(std::uint64_t s436mDataSize)
{
    std::vector<KLVKey> containers{MPEGESVideo0FrameWrappedLabel, AES3FrameWrappedContainerLabel};
    if (s436mDataSize != 0)
        containers.push_back(ANCDataContainerLabel);
    return containers;
}

KLVKey sdPartitionPackKey(unsigned partition)
{
    return partition == 0 ? HeaderPartitionClosedCompleteKey : FooterPartitionClosedCompleteKey;
}

KLVKey d10ContainerLabel(MXFRational editRate, int videoCodec)
{
    bool const lines625 = isLines625(editRate);
    switch (videoCodec) {
    case Mivo50:
        return lines625 ? D10Defined50Mbps625Label : D10Defined50Mbps525Label;
    case Mivo40:
        return lines625 ? D10Defined40Mbps625Label : D10Defined40Mbps525Label;
    case Mivo30:
        return lines625 ? D10Defined30Mbps625Label : D10Defined30Mbps525Label;
    default:
        refuseCodec(videoCodec);
    }
}

std::vector<KLVKey> sdEssenceContainers(int videoCodec, MXFRational editRate, std::uint64_t s436mDataSize)
{
    std::vector<KLVKey> containers;
    switch (videoCodec) {
    case Mivo30:
    case Mivo40:
    case Mivo50:
        containers.push_back(d10ContainerLabel(editRate, videoCodec));
        break;
    case DV25DATA_411:
    case DV25DATA_420:
        // Both DV codecs are named by line standard alone, as the Preface
        // names them; partition packs and header metadata must agree.
        containers.push_back(isLines625(editRate) ? IECDV625FrameWrappedLabel : IECDV525FrameWrappedLabel);
        containers.push_back(AES3FrameWrappedContainerLabel);
        break;
    default:
        refuseCodec(videoCodec);
    }
    if (s436mDataSize != 0)
        containers.push_back(ANCDataContainerLabel);
    return containers;
}

} // namespace ZENTCORE::NS_ClipReader

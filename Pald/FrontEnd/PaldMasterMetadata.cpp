/*
 * Gives a new record its package identifiers and answers channel-status queries, with a default
 * block past the stored ones.
 */
#include "FrontEnd/PaldMasterMetadata.h"

PaldDefaultMetadata::PaldDefaultMetadata()
    : materialPackageUID(UMID::MixedComponents, UMID::Basic), sourcePackageUID(UMID::MixedComponents, UMID::Basic)
{
}

AES3ChannelStatusData PaldDefaultMetadata::getFixedChannelStatusData(unsigned int channel) const
{
    return channel < fixedChannelStatusData.size() ? fixedChannelStatusData[channel] : AES3ChannelStatusData();
}

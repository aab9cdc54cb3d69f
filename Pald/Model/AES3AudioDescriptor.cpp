/*
 * Supplies the class description of the AES3 audio descriptor: its name, its set key and a table
 * that ties a label and a local tag to each member the class adds to WaveAudioDescriptor. Outside
 * code gets an instance through create(), because the constructor is protected.
 */
#include "Model/AES3AudioDescriptor.h"

#include "Labels/DescriptorLabels.h"

std::shared_ptr<AES3AudioDescriptor> AES3AudioDescriptor::create()
{
    // std::make_shared could not reach the protected constructor, so new is written out here.
    return std::shared_ptr<AES3AudioDescriptor>(new AES3AudioDescriptor());
}

char const* const ClassInfo<AES3AudioDescriptor>::name = "AES3AudioDescriptor";

KLVKey const& ClassInfo<AES3AudioDescriptor>::setKey()
{
    return AES3AudioDescriptorKey;
}

std::vector<PropertySpec<AES3AudioDescriptor>> ClassInfo<AES3AudioDescriptor>::properties()
{
    using X = AES3AudioDescriptor;
    // ClassInfo is a friend of the class, which lets the table take pointers to members that are
    // not public.
    return {
        valueProperty("AES3AudioDescriptor.emphasis", AES3AudioDescriptorEmphasis, 0x3D0D, &X::emphasis_),
        valueProperty("AES3AudioDescriptor.blockStartOffset", AES3AudioDescriptorBlockStartOffset, 0x3D0F,
                      &X::blockStartOffset_),
        valueProperty("AES3AudioDescriptor.auxiliaryBitsMode", AES3AudioDescriptorAuxiliaryBitsMode, 0x3D08,
                      &X::auxiliaryBitsMode_),
        valueProperty("AES3AudioDescriptor.channelStatusDataMode", AES3AudioDescriptorChannelStatusDataMode, 0x3D10,
                      &X::channelStatusDataMode_),
        valueProperty("AES3AudioDescriptor.fixedChannelStatusData", AES3AudioDescriptorFixedChannelStatusData,
                      0x3D11, &X::fixedChannelStatusData_),
    };
}

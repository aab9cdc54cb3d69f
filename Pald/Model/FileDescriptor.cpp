/*
 * Ties the descriptor's members to labels and static local tags, so that the generic class factory
 * can decode and encode them by walking one list. A plain member becomes a required property and a
 * std::optional one an optional property, through overload resolution of valueProperty.
 */
#include "Model/FileDescriptor.h"

#include "Labels/CommonLabels.h"

char const* const ClassInfo<FileDescriptor>::name = "FileDescriptor";

KLVKey const& ClassInfo<FileDescriptor>::setKey()
{
    return FileDescriptorKey;
}

std::vector<PropertySpec<FileDescriptor>> ClassInfo<FileDescriptor>::properties()
{
    using X = FileDescriptor;
    // The list order is the decoding order, and so the order in which missing or invalid values
    // are reported.
    return {
        valueProperty("FileDescriptor.linkedTrackID", FileDescriptorLinkedTrackID, 0x3006, &X::linkedTrackID_),
        valueProperty("FileDescriptor.sampleRate", FileDescriptorSampleRate, 0x3001, &X::sampleRate_),
        valueProperty("FileDescriptor.containerDuration", FileDescriptorContainerDuration, 0x3002,
                      &X::containerDuration_),
        valueProperty("FileDescriptor.essenceContainer", FileDescriptorEssenceContainer, 0x3004,
                      &X::essenceContainer_),
        valueProperty("FileDescriptor.codec", FileDescriptorCodec, 0x3005, &X::codec_),
    };
}

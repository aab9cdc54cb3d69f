/*
 * Describes the MPEG-2 additions to the CDCI descriptor as a property list that the class factory
 * walks in both directions. On decoding, these properties are handled before those of the base
 * classes; on encoding, after them. A property absent from the set leaves its member as the
 * constructor made it.
 */
#include "Model/MPEGVideoDescriptor.h"

#include "Labels/DescriptorLabels.h"

// Because these four flags start with a value, they are written on encoding even if nobody set
// them. A set read without lowDelay, for example, keeps false and gains that property when written
// back.
MPEGVideoDescriptor::MPEGVideoDescriptor()
    : constantBFrames_(false), lowDelay_(false), closedGOP_(false), identicalGOP_(false)
{
}

std::shared_ptr<MPEGVideoDescriptor> MPEGVideoDescriptor::create()
{
    return std::shared_ptr<MPEGVideoDescriptor>(new MPEGVideoDescriptor());
}

char const* const ClassInfo<MPEGVideoDescriptor>::name = "MPEGVideoDescriptor";

KLVKey const& ClassInfo<MPEGVideoDescriptor>::setKey()
{
    return MPEGVideoDescriptorKey;
}

// The standard gives these properties no static local tags; the class uses
// fixed ones from 0x8000 up. Bit rate comes before profile and level, although
// its label sorts after.
std::vector<PropertySpec<MPEGVideoDescriptor>> ClassInfo<MPEGVideoDescriptor>::properties()
{
    using X = MPEGVideoDescriptor;
    // The labels are added to a copy of the base class's table with emplace, so a label already
    // present there would keep its inherited tag.
    return {
        valueProperty("MPEGVideoDescriptor.singleSequence", MPEGVideoDescriptorSingleSequence, 0x8000,
                      &X::singleSequence_),
        valueProperty("MPEGVideoDescriptor.constantBFrames", MPEGVideoDescriptorConstantBFrames, 0x8001,
                      &X::constantBFrames_),
        valueProperty("MPEGVideoDescriptor.codedContentType", MPEGVideoDescriptorCodedContentType, 0x8002,
                      &X::codedContentType_),
        valueProperty("MPEGVideoDescriptor.lowDelay", MPEGVideoDescriptorLowDelay, 0x8003, &X::lowDelay_),
        valueProperty("MPEGVideoDescriptor.closedGOP", MPEGVideoDescriptorClosedGOP, 0x8004, &X::closedGOP_),
        valueProperty("MPEGVideoDescriptor.identicalGOP", MPEGVideoDescriptorIdenticalGOP, 0x8005,
                      &X::identicalGOP_),
        valueProperty("MPEGVideoDescriptor.maxGOP", MPEGVideoDescriptorMaxGOP, 0x8006, &X::maxGOP_),
        valueProperty("MPEGVideoDescriptor.bPictureCount", MPEGVideoDescriptorBPictureCount, 0x8007,
                      &X::bPictureCount_),
        valueProperty("MPEGVideoDescriptor.bitRate", MPEGVideoDescriptorBitRate, 0x8008, &X::bitRate_),
        valueProperty("MPEGVideoDescriptor.profileAndLevel", MPEGVideoDescriptorProfileAndLevel, 0x8009,
                      &X::profileAndLevel_),
    };
}

// The picture descriptor of MPEG-2 video essence: a CDCI descriptor with the
// structure of the coded stream (sequences, GOPs, bit rate, profile and level).
#pragma once

#include "Model/PictureDescriptors.h"

#include <cstdint>

PALD_CLASS_INFO(MPEGVideoDescriptor)

// constantBFrames, lowDelay, closedGOP and identicalGOP are present and false
// from construction on; the other six properties start absent.
class MPEGVideoDescriptor : public CDCIPictureDescriptor {
    friend struct ClassInfo<MPEGVideoDescriptor>;

public:
    static std::shared_ptr<MPEGVideoDescriptor> create();

    PALD_OPTIONAL(MPEGVideoDescriptor, bool, singleSequence, SingleSequence)
    PALD_OPTIONAL(MPEGVideoDescriptor, bool, constantBFrames, ConstantBFrames)
    PALD_OPTIONAL(MPEGVideoDescriptor, std::uint8_t, codedContentType, CodedContentType)
    PALD_OPTIONAL(MPEGVideoDescriptor, bool, lowDelay, LowDelay)
    PALD_OPTIONAL(MPEGVideoDescriptor, bool, closedGOP, ClosedGOP)
    PALD_OPTIONAL(MPEGVideoDescriptor, bool, identicalGOP, IdenticalGOP)
    PALD_OPTIONAL(MPEGVideoDescriptor, std::uint16_t, maxGOP, MaxGOP)
    PALD_OPTIONAL(MPEGVideoDescriptor, std::uint16_t, bPictureCount, BPictureCount)
    PALD_OPTIONAL(MPEGVideoDescriptor, std::uint32_t, bitRate, BitRate)
    PALD_OPTIONAL(MPEGVideoDescriptor, std::uint8_t, profileAndLevel, ProfileAndLevel)

protected:
    MPEGVideoDescriptor();
};

class MPEGVideoDescriptorFactory : public ClassFactory<MPEGVideoDescriptor, CDCIPictureDescriptorFactory> {};

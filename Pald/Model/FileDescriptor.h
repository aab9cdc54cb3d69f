// What every file descriptor says about the essence of one track: the track
// it describes, its sample rate and duration, its essence container and codec.
#pragma once

#include "KLV/MXFTypes.h"
#include "Model/GenericDescriptor.h"

#include <cstdint>

PALD_CLASS_INFO(FileDescriptor)

class FileDescriptor : public GenericDescriptor {
    friend struct ClassInfo<FileDescriptor>;

public:
    PALD_OPTIONAL(FileDescriptor, std::uint32_t, linkedTrackID, LinkedTrackID)
    PALD_REQUIRED(FileDescriptor, MXFRational, sampleRate, SampleRate)
    PALD_OPTIONAL(FileDescriptor, std::int64_t, containerDuration, ContainerDuration)
    PALD_REQUIRED(FileDescriptor, KLVKey, essenceContainer, EssenceContainer)
    // Any 16 octets; files carry it as a label or as a UUID.
    PALD_OPTIONAL(FileDescriptor, MXFUID, codec, Codec)

protected:
    FileDescriptor() = default;
};

class FileDescriptorFactory : public AbstractClassFactory<FileDescriptor, GenericDescriptorFactory> {};

// The AES3 audio descriptor: a wave audio descriptor with the AES3 framing
// fields and the channel-status data of each sound channel.
#pragma once

#include "KLV/Identifiers.h"
#include "Model/SoundDescriptors.h"

#include <cstdint>
#include <vector>

PALD_CLASS_INFO(AES3AudioDescriptor)

// Every property is optional and absent on construction. Nothing relates the
// lengths of the two per-channel vectors to each other or to the channel
// count. The user-data items of a file are not properties of the class: they
// stay dark and are written back as they came.
class AES3AudioDescriptor : public WaveAudioDescriptor {
    friend struct ClassInfo<AES3AudioDescriptor>;

public:
    static std::shared_ptr<AES3AudioDescriptor> create();

    PALD_OPTIONAL(AES3AudioDescriptor, std::uint8_t, emphasis, Emphasis)
    PALD_OPTIONAL(AES3AudioDescriptor, std::uint16_t, blockStartOffset, BlockStartOffset)
    PALD_OPTIONAL(AES3AudioDescriptor, std::uint8_t, auxiliaryBitsMode, AuxiliaryBitsMode)
    PALD_OPTIONAL(AES3AudioDescriptor, std::vector<std::uint8_t>, channelStatusDataMode, ChannelStatusDataMode)
    PALD_OPTIONAL(AES3AudioDescriptor, std::vector<AES3ChannelStatusData>, fixedChannelStatusData,
                  FixedChannelStatusData)

protected:
    AES3AudioDescriptor() = default;
};

class AES3AudioDescriptorFactory : public ClassFactory<AES3AudioDescriptor, WaveAudioDescriptorFactory> {};

// The DIF sequences of one DIF channel of a frame, each of 150 blocks:
// header, two subcode, three VAUX, then nine audio blocks spread among the
// 135 video blocks (one before every fifteen video blocks).
#pragma once

#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/DIFSequence.h"

#include <memory>

namespace tolk {

class CDIFChannelSequence {
public:
    CDIFChannelSequence(DVCHANNEL channel, std::int64_t frameNumber, std::array<unsigned char, 4> const& binaryGroup,
                        MXFRational aspectRatio, bool flag, DVLINESYSTEM lineSystem);
    virtual ~CDIFChannelSequence();

    // Sequence `sequence` into the 12000 octets at `out`: `timecodePack` the
    // four time-code octets, `video` the sequence's 135 video payloads,
    // `vaux` the frame's VAUX payloads.
    void build(unsigned int sequence, unsigned char const* timecodePack, unsigned char const* video,
               unsigned char const* vaux, unsigned char* out);

private:
    MXFRational aspectRatio_;
    std::unique_ptr<CDIFSequence> sequence_;
};

} // namespace tolk

// Rebuilds whole DV-DIF frames (25 Mb/s, one DIF channel) from the video and
// VAUX payloads that a disc clip's video file keeps of each frame, with the
// edit unit's time code and binary groups in the subcode and silent audio
// blocks.
#pragma once

#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/DIFConstants.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/OutputBuffer.h"

#include "KLV/MXFTypes.h"

#include <array>
#include <cstdint>

namespace tolk {

class BareFullDVFrame {
public:
    // Only the one-channel form is built: DV_TWO_CHANNELS is refused
    // ("one DIF channel").
    BareFullDVFrame(DVLINESYSTEM lineSystem, DVBITRATE bitRate, bool dropFrame, MXFRational aspectRatio, bool flag);
    virtual ~BareFullDVFrame();

    // Frame `frame` (the edit unit number, which sets the absolute track
    // numbers) into `out`, which must hold frameSize octets: `timecodePack`
    // the four time-code octets, `binaryGroup` the four binary-group octets,
    // `source` the stored edit unit (see DIFConstants.h).
    void build(std::int64_t frame, unsigned char const* timecodePack, unsigned char const* binaryGroup,
               unsigned char const* source, OutputBuffer* out);
    // The same with the time code given as its fields (the drop-frame flag
    // set at 525 lines when the builder counts drop frames) and the binary
    // groups of the last build.
    void build(std::int64_t frame, std::int8_t hours, std::int8_t minutes, std::int8_t seconds, std::int8_t frames,
               unsigned char const* source, OutputBuffer* out);

    DVLINESYSTEM lineSystem() const { return lineSystem_; }
    std::size_t frameSize() const { return tolk::frameSize(lineSystem_); }

private:
    DVBITRATE bitRate_;
    DVLINESYSTEM lineSystem_;
    bool dropFrame_;
    MXFRational aspectRatio_;
    bool flag_;
    std::array<unsigned char, 4> binaryGroup_{};
};

} // namespace tolk

/*
 * Lays out a DV frame sequence by sequence from the stored payloads, through one channel object
 * that lives for a single frame. The binary group of the latest build is kept in the object, so
 * the overload taking time-code fields can reuse it; this makes the order of builds matter.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/BareFullDVFrame.h"

#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/DIFChannelSequence.h"

#include "KLV/Assertion.h"

#include <algorithm>

namespace tolk {

namespace {

unsigned char bcd(std::int8_t value)
{
    // Clamping keeps each digit within its nibble: 45 becomes 0x45 and -1 becomes 0.
    auto const v = static_cast<unsigned>(std::clamp<int>(value, 0, 99));
    return static_cast<unsigned char>((v / 10) << 4 | v % 10);
}

} // namespace

BareFullDVFrame::BareFullDVFrame(DVLINESYSTEM lineSystem, DVBITRATE bitRate, bool dropFrame, MXFRational aspectRatio,
                                 bool flag)
    : bitRate_(bitRate), lineSystem_(lineSystem), dropFrame_(dropFrame), aspectRatio_(aspectRatio), flag_(flag)
{
    util::assertion_check(bitRate == DV_ONE_CHANNEL, "one DIF channel");
}

BareFullDVFrame::~BareFullDVFrame() = default;

void BareFullDVFrame::build(std::int64_t frame, unsigned char const* timecodePack, unsigned char const* binaryGroup,
                            unsigned char const* source, OutputBuffer* out)
{
    util::assertion_check(timecodePack != nullptr, "timecode pack is valid");
    util::assertion_check(source != nullptr, "interleaved video buffer is valid");
    util::assertion_check(out != nullptr && out->data() != nullptr && out->size() >= frameSize(),
                          "output buffer is valid");
    util::assertion_check(binaryGroup != nullptr, "Binary group specified is valid");
    // Stored before the channel is constructed from binaryGroup_, and kept for later builds.
    std::copy_n(binaryGroup, 4, binaryGroup_.begin());
    std::size_t const sequences = sequencesPerFrame(lineSystem_);
    unsigned char const* video = source + StoredHeaderSize;
    // Skips the padding too: at 625 lines the payloads take 12 x 10395 = 124740 octets, but VAUX
    // starts at 124928.
    unsigned char const* vaux = video + storedVideoSize(lineSystem_);
    CDIFChannelSequence channel(DV_CHANNEL_0, frame, binaryGroup_, aspectRatio_, flag_, lineSystem_);
    // Video advances by 10395 octets and output by 12000 per sequence, while `vaux` stays at the
    // frame's start. The channel counts sequences itself, so they must run in ascending order.
    for (std::size_t s = 0; s < sequences; ++s)
        channel.build(static_cast<unsigned int>(s), timecodePack, video + s * VideoPayloadsPerSequence, vaux,
                      out->data() + s * DIFSequenceSize);
    out->finish();
}

void BareFullDVFrame::build(std::int64_t frame, std::int8_t hours, std::int8_t minutes, std::int8_t seconds,
                            std::int8_t frames, unsigned char const* source, OutputBuffer* out)
{
    // Frames come first and hours last, the order of the pack's octets.
    unsigned char timecode[4] = {bcd(frames), bcd(seconds), bcd(minutes), bcd(hours)};
    // The flag sits above the frame digits: frame 29 turns from 0x29 into 0x69.
    if (lineSystem_ == DV_525_60 && dropFrame_)
        timecode[0] |= 0x40;
    // A copy, because the other build writes into binaryGroup_ and would otherwise copy the array
    // onto itself. Before any build it holds zeros.
    std::array<unsigned char, 4> const binaryGroup = binaryGroup_;
    build(frame, timecode, binaryGroup.data(), source, out);
}

} // namespace tolk

// The SMPTE 331M decoder: D-10's AES3 sound ('8Aes', 48 kHz, 32-byte
// packets of one frame) into interleaved little-endian signed PCM of 4 or
// 8 channels and 16 or 24 bits.
#pragma once

#include "AudioDecoder/SMPTE331MAudioCodec.h"

namespace AudioDecoder {

class SMPTE331MAudioDecoder : public SMPTE331MAudioCodec {
public:
    SMPTE331MAudioDecoder();

    void GetPropertyInfo(QuickTime::AudioCodecPropertyID property, QuickTime::UInt32& outSize,
                         bool& outWritable) override;
    void GetProperty(QuickTime::AudioCodecPropertyID property, QuickTime::UInt32& ioSize, void* outData) override;
    // Any '8Aes' description, stored as given; '!stt' once initialised.
    void SetCurrentInputFormat(QuickTime::AudioStreamBasicDescription const& format) override;
    // 'lpcm', flags exactly 4 (signed, little-endian), 16 or 24 bits, 4 or
    // 8 channels, one frame per packet and bytes per frame and per packet
    // of channels x bits / 8; '!stt' once initialised.
    void SetCurrentOutputFormat(QuickTime::AudioStreamBasicDescription const& format) override;
    QuickTime::UInt32 ProduceOutputPackets(void* out, QuickTime::UInt32& ioByteSize, QuickTime::UInt32& ioPackets,
                                           QuickTime::AudioStreamPacketDescription* packetDescription) override;
    QuickTime::UInt32 GetVersion() const override { return 0x10000; }

protected:
    void FixFormats() override;
};

} // namespace AudioDecoder

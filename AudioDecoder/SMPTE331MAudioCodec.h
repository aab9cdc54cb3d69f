// What the SMPTE 331M decoder shares with a codec of its format: the input
// buffer of 1000 packets, the properties of its packets and the check of
// the format pair at initialisation.
#pragma once

#include "QuickTime/AudioCodec.h"

namespace AudioDecoder {

class SMPTE331MAudioCodec : public QuickTime::ACSimpleCodec {
public:
    SMPTE331MAudioCodec();

    // Sets the formats given, fixes the input's packet fields, then refuses
    // ('!dat') a pair whose rates or channel counts differ, or whose input
    // has other than 4 or 8 channels.
    void Initialize(QuickTime::AudioStreamBasicDescription const* inputFormat,
                    QuickTime::AudioStreamBasicDescription const* outputFormat, void const* magicCookie,
                    QuickTime::UInt32 magicCookieByteSize) override;
    void GetPropertyInfo(QuickTime::AudioCodecPropertyID property, QuickTime::UInt32& outSize,
                         bool& outWritable) override;
    // Each of the codec's own properties needs its exact size, else '!siz'.
    void GetProperty(QuickTime::AudioCodecPropertyID property, QuickTime::UInt32& ioSize, void* outData) override;

protected:
    virtual void FixFormats() {}
};

// A static text answered as a string property: a pointer, in a room of
// exactly a pointer's size.
void answerText(char const* text, QuickTime::UInt32& ioSize, void* outData);

} // namespace AudioDecoder

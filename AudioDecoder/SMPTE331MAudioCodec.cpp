/*
 * Holds the parts of the codec that do not depend on the output it makes: the input buffer's size,
 * the fixed packet properties and the agreement of the two formats. Initialize passes the formats
 * to the virtual setters, lets FixFormats correct the input, checks the pair and then hands over
 * to ACSimpleCodec. Property calls are answered here first and go on to ACSimpleCodec when the
 * property is not one of these.
 */
#include "AudioDecoder/SMPTE331MAudioCodec.h"

#include "AudioDecoder/Decode331M.h"

#include <cstring>

namespace AudioDecoder {

using namespace QuickTime;

namespace {

constexpr UInt32 inputBufferPackets = 1000;

// Answers false and leaves `value` alone for a property it does not know, so GetPropertyInfo can
// use it as a plain test of membership.
bool codecNumber(AudioCodecPropertyID property, UInt32& value)
{
    switch (property) {
    case kAudioCodecPropertyMaximumPacketByteSize:
        value = aes3PacketBytes;
        return true;
    case kAudioCodecPropertyRequiresPacketDescription:
    case kAudioCodecPropertyHasVariablePacketByteSizes:
        value = 0;
        return true;
    case kAudioCodecPropertyPacketFrameSize:
        value = 1;
        return true;
    default:
        return false;
    }
}

} // namespace

void answerText(char const* text, UInt32& ioSize, void* outData)
{
    if (ioSize != sizeof(char const*))
        ThrowAudioCodec(kAudioCodecBadPropertySizeError);
    // Copies the pointer and not the characters, so the text must outlive the caller's use of it;
    // the string literals passed here do.
    std::memcpy(outData, &text, sizeof text);
}

SMPTE331MAudioCodec::SMPTE331MAudioCodec() : ACSimpleCodec(inputBufferPackets * aes3PacketBytes) {}

void SMPTE331MAudioCodec::Initialize(AudioStreamBasicDescription const* inputFormat,
                                     AudioStreamBasicDescription const* outputFormat, void const* magicCookie,
                                     UInt32 magicCookieByteSize)
{
    // A null format keeps the current one, which is then checked against the other like a new one.
    if (inputFormat != nullptr)
        SetCurrentInputFormat(*inputFormat);
    if (outputFormat != nullptr)
        SetCurrentOutputFormat(*outputFormat);
    FixFormats();
    UInt32 const channels = mInputFormat.mChannelsPerFrame;
    if (mInputFormat.mSampleRate != mOutputFormat.mSampleRate || channels != mOutputFormat.mChannelsPerFrame ||
        (channels != 4 && channels != 8))
        ThrowAudioCodec(kAudioCodecUnsupportedFormatError);
    // The formats are already stored and corrected, so the base gets null for both; passing the
    // caller's again would put the uncorrected packet fields forward.
    ACSimpleCodec::Initialize(nullptr, nullptr, magicCookie, magicCookieByteSize);
}

void SMPTE331MAudioCodec::GetPropertyInfo(AudioCodecPropertyID property, UInt32& outSize, bool& outWritable)
{
    UInt32 unused = 0;
    if (codecNumber(property, unused)) {
        outSize = sizeof(UInt32);
        outWritable = false;
    } else if (property == kAudioCodecPropertyFormatCFString) {
        outSize = sizeof(char const*);
        outWritable = false;
    } else {
        ACSimpleCodec::GetPropertyInfo(property, outSize, outWritable);
    }
}

void SMPTE331MAudioCodec::GetProperty(AudioCodecPropertyID property, UInt32& ioSize, void* outData)
{
    UInt32 value = 0;
    if (codecNumber(property, value)) {
        if (ioSize != sizeof(UInt32))
            ThrowAudioCodec(kAudioCodecBadPropertySizeError);
        std::memcpy(outData, &value, sizeof value);
    } else if (property == kAudioCodecPropertyFormatCFString) {
        answerText("SMPTE 331M Audio", ioSize, outData);
    } else {
        ACSimpleCodec::GetProperty(property, ioSize, outData);
    }
}

} // namespace AudioDecoder

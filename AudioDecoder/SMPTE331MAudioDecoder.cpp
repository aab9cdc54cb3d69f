/*
 * Decodes '8Aes' input to packed PCM on top of the shared codec. The constructor registers the
 * formats and sets current ones, the setters check one format at a time while the codec is
 * uninitialised, and Initialize in the base class compares the two. ProduceOutputPackets then
 * takes whole packets from the input buffer, runs them through decode331M and consumes them. It
 * relies on the setters having let through just the layouts that decode331M can write.
 */
#include "AudioDecoder/SMPTE331MAudioDecoder.h"

#include "AudioDecoder/Decode331M.h"

#include <cstdio>

namespace AudioDecoder {

using namespace QuickTime;

namespace {

constexpr UInt32 aes3Format = fourCC("8Aes");
constexpr double aes3Rate = 48000;

CAStreamBasicDescription pcmFormat(UInt32 channels, UInt32 bits)
{
    // Packed frames, one to a packet: 8 channels of 24 bits give 24 bytes for both the frame and
    // the packet.
    UInt32 const bytes = channels * bits / 8;
    return {aes3Rate, kAudioFormatLinearPCM, bytes, 1, bytes, channels, bits, kAudioFormatFlagIsSignedInteger};
}

void refuseFormat(char const* text)
{
    // The text goes to stderr because the thrown code is the same for each refused format and does
    // not tell which rule was broken.
    std::fputs(text, stderr);
    ThrowAudioCodec(kAudioCodecUnsupportedFormatError);
}

} // namespace

SMPTE331MAudioDecoder::SMPTE331MAudioDecoder()
{
    CAStreamBasicDescription const input{aes3Rate, aes3Format, aes3PacketBytes, 1, aes3PacketBytes, 8, 24, 0};
    AddInputFormat(input);
    // The order counts: the first entry, 8 channels of 16 bits, becomes the current output format
    // below.
    for (CAStreamBasicDescription const& output : {pcmFormat(8, 16), pcmFormat(4, 24), pcmFormat(4, 16), pcmFormat(8, 24)})
        AddOutputFormat(output);
    mInputFormat = input;
    mOutputFormat = OutputFormats().front();
}

void SMPTE331MAudioDecoder::GetPropertyInfo(AudioCodecPropertyID property, UInt32& outSize, bool& outWritable)
{
    // The name belongs to this class; the base class has no answer of its own for it.
    if (property == kAudioCodecPropertyNameCFString) {
        outSize = sizeof(char const*);
        outWritable = false;
        return;
    }
    SMPTE331MAudioCodec::GetPropertyInfo(property, outSize, outWritable);
}

void SMPTE331MAudioDecoder::GetProperty(AudioCodecPropertyID property, UInt32& ioSize, void* outData)
{
    if (property == kAudioCodecPropertyNameCFString)
        return answerText("SMPTE 331M Audio decoder", ioSize, outData);
    SMPTE331MAudioCodec::GetProperty(property, ioSize, outData);
}

void SMPTE331MAudioDecoder::SetCurrentInputFormat(AudioStreamBasicDescription const& format)
{
    if (mIsInitialized)
        ThrowAudioCodec(kAudioCodecStateError);
    // Just the format ID is checked here. FixFormats overwrites the packet fields, and the rate
    // and channel count wait for Initialize, which has both formats at hand.
    if (format.mFormatID != aes3Format)
        refuseFormat("SMPTE331MAudioDecoder::SetFormats: only supports '8Aes' for input\n");
    mInputFormat = format;
}

void SMPTE331MAudioDecoder::SetCurrentOutputFormat(AudioStreamBasicDescription const& format)
{
    if (mIsInitialized)
        ThrowAudioCodec(kAudioCodecStateError);
    // The flags must match exactly, so signed with the packed bit added (12) is refused even when
    // the layout is the same.
    if (format.mFormatID != kAudioFormatLinearPCM || format.mFormatFlags != kAudioFormatFlagIsSignedInteger ||
        (format.mBitsPerChannel != 16 && format.mBitsPerChannel != 24))
        refuseFormat("SMPTE331MAudioDecoder::SetFormats: only supports either 16 or 24 bit little endian signed integer "
               "for output");
    // Production writes channels x bits / 8 bytes a frame and sizes the
    // caller's buffer by the bytes per frame, so the two must agree.
    UInt32 const bytes = format.mChannelsPerFrame * (format.mBitsPerChannel / 8);
    if ((format.mChannelsPerFrame != 4 && format.mChannelsPerFrame != 8) || format.mFramesPerPacket != 1 ||
        format.mBytesPerFrame != bytes || format.mBytesPerPacket != bytes)
        refuseFormat("SMPTE331MAudioDecoder::SetFormats: only supports 4 or 8 packed channels, one frame a packet, "
               "for output\n");
    mOutputFormat = format;
}

void SMPTE331MAudioDecoder::FixFormats()
{
    // A packet has 32 bytes whatever the channel count, as the words of unused channels are still
    // there.
    mInputFormat.mBytesPerPacket = aes3PacketBytes;
    mInputFormat.mFramesPerPacket = 1;
    mInputFormat.mBytesPerFrame = aes3PacketBytes;
}

UInt32 SMPTE331MAudioDecoder::ProduceOutputPackets(void* out, UInt32& ioByteSize, UInt32& ioPackets,
                                                   AudioStreamPacketDescription*)
{
    if (!mIsInitialized)
        ThrowAudioCodec(kAudioCodecStateError);
    // Rounds down to whole packets: 100 buffered bytes give 3, and the last 4 stay until more
    // input completes them.
    UInt32 const available = GetUsedInputBufferByteSize() / aes3PacketBytes;
    UInt32 result = kAudioCodecProduceOutputPacketSuccess;
    if (available < ioPackets) {
        ioPackets = available;
        result = kAudioCodecProduceOutputPacketNeedsMoreInputData;
    }
    // Returns before the room is checked, so asking for nothing succeeds even with no room and
    // with input waiting.
    if (ioPackets == 0) {
        ioByteSize = 0;
        return result;
    }
    // Worked out in 64 bits so that the product cannot wrap and slip past the comparison with the
    // room.
    std::uint64_t const needed = std::uint64_t{ioPackets} * mOutputFormat.mBytesPerFrame;
    // Thrown before anything is written or consumed, so the caller can try again with a larger
    // buffer and lose no input.
    if (needed > ioByteSize)
        ThrowAudioCodec(kAudioCodecNotEnoughBufferSpaceError);
    ioByteSize = static_cast<UInt32>(needed);
    decode331M(GetBytes(), ioPackets, mOutputFormat.mChannelsPerFrame, mOutputFormat.mBitsPerChannel,
               static_cast<std::uint8_t*>(out));
    // Consumed after decoding, since GetBytes points into the buffer this call releases.
    ConsumeInputData(ioPackets * aes3PacketBytes);
    // More is reported when at least one whole packet remains; a shorter rest cannot be decoded
    // yet.
    if (result == kAudioCodecProduceOutputPacketSuccess && GetUsedInputBufferByteSize() >= aes3PacketBytes)
        result = kAudioCodecProduceOutputPacketSuccessHasMore;
    return result;
}

} // namespace AudioDecoder

/*
 * Fills in a stream description for linear PCM and has QuickTime turn it into a sound description.
 * Both public functions go through one helper and differ only in the format flags they pass.
 */
#include "ConverterLibrary/SoundDescriptions.h"

namespace {

using namespace QuickTime;

OSStatus linearPCMDescription(UInt32 formatFlags, double sampleRate, UInt32 bytesPerFrame, UInt32 channels,
    UInt32 bitsPerChannel, SoundDescriptionHandle* description)
{
    // The check comes first because the next step writes through the pointer. Clearing the handle
    // before the call keeps a caller from taking a stale handle for a result.
    if (description == nullptr)
        return -1;
    *description = nullptr;
    AudioStreamBasicDescription format;
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = formatFlags;
    // A packet holds a single frame, so both byte counts are the same number: two interleaved
    // channels of 16 bits make 4 bytes for each.
    format.mBytesPerPacket = bytesPerFrame;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = bytesPerFrame;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = bitsPerChannel;
    return QTSoundDescriptionCreate(
        &format, nullptr, 0, nullptr, 0, kQTSoundDescriptionKind_Movie_Version2, description);
}

} // namespace

namespace Pald::HDV {

OSStatus GetFullAudioDescription(double sampleRate, UInt32 bytesPerFrame, UInt32 channels, UInt32 bitsPerChannel,
    SoundDescriptionHandle* description)
{
    return linearPCMDescription(kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, sampleRate, bytesPerFrame,
        channels, bitsPerChannel, description);
}

} // namespace Pald::HDV

namespace Klob {

OSStatus GetFullAudioDescription(double sampleRate, UInt32 bytesPerFrame, UInt32 channels, UInt32 bitsPerChannel,
    SoundDescriptionHandle* description)
{
    return linearPCMDescription(kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsBigEndian, sampleRate,
        bytesPerFrame, channels, bitsPerChannel, description);
}

} // namespace Klob

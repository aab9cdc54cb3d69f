// The audio format records that sound descriptions are made from: the
// stream description and the channel layout, in the platform's in-memory
// layout (native byte order), and the one format query the callers make.
#pragma once

#include "QuickTime/Types.h"

namespace QuickTime {

struct AudioStreamBasicDescription {
    Float64 mSampleRate = 0;
    UInt32 mFormatID = 0;
    UInt32 mFormatFlags = 0;
    UInt32 mBytesPerPacket = 0;
    UInt32 mFramesPerPacket = 0;
    UInt32 mBytesPerFrame = 0;
    UInt32 mChannelsPerFrame = 0;
    UInt32 mBitsPerChannel = 0;
    UInt32 mReserved = 0;
};

inline constexpr UInt32 kAudioFormatLinearPCM = fourCC("lpcm");
inline constexpr UInt32 kAudioFormatALaw = fourCC("alaw");

enum : UInt32 {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagsAreAllClear = 1u << 31,
};

// 20 bytes.
struct AudioChannelDescription {
    UInt32 mChannelLabel = 0;
    UInt32 mChannelFlags = 0;
    Float32 mCoordinates[3] = {0, 0, 0};
};
static_assert(sizeof(AudioChannelDescription) == 20);

// A variable-length record: 12 bytes, then mNumberChannelDescriptions
// descriptions (the declared one is the first of them).
struct AudioChannelLayout {
    UInt32 mChannelLayoutTag = 0;
    UInt32 mChannelBitmap = 0;
    UInt32 mNumberChannelDescriptions = 0;
    AudioChannelDescription mChannelDescriptions[1];
};
inline constexpr ByteCount AudioChannelLayoutHeaderSize = 12;
constexpr ByteCount AudioChannelLayoutSize(UInt32 descriptions)
{
    return AudioChannelLayoutHeaderSize + ByteCount{descriptions} * sizeof(AudioChannelDescription);
}

enum : UInt32 {
    kAudioChannelLayoutTag_UseChannelDescriptions = 0,
    kAudioChannelLayoutTag_UseChannelBitmap = 1u << 16,
    kAudioChannelLayoutTag_Mono = (100u << 16) | 1,
    kAudioChannelLayoutTag_Stereo = (101u << 16) | 2,
    kAudioChannelLayoutTag_Unknown = 0xFFFF0000u,
};

enum : UInt32 {
    kAudioChannelLabel_Unused = 0,
    kAudioChannelLabel_Left = 1,
    kAudioChannelLabel_Right = 2,
};

using AudioFormatPropertyID = UInt32;
inline constexpr AudioFormatPropertyID kAudioFormatProperty_TagForChannelLayout = fourCC("cmpt");

// Format queries. The only one asked, the tag that matches a channel
// layout, finds none here, so a layout keeps tag 0 (its descriptions).
OSStatus AudioFormatGetProperty(AudioFormatPropertyID property, UInt32 specifierSize, void const* specifier,
                                UInt32* ioPropertyDataSize, void* outPropertyData);

} // namespace QuickTime

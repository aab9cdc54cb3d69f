// Sample descriptions. Callers build and read them as records in native
// byte order inside handles; extensions (clean aperture, pixel aspect ratio,
// colour, field information, elementary stream descriptor, channel layout,
// a timecode's source reference) follow the record in the same handle as
// atoms in file byte order, so that a copy of the handle's bytes carries
// everything. The writer turns the record big-endian and copies the atoms.
#pragma once

#include "QuickTime/CoreAudio.h"
#include "QuickTime/Handles.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace QuickTime {

#pragma pack(push, 2)

// 16 bytes: what every description starts with.
struct SampleDescription {
    SInt32 descSize;
    OSType dataFormat;
    SInt32 resvd1;
    SInt16 resvd2;
    SInt16 dataRefIndex;
};

// 86 bytes.
struct ImageDescription {
    SInt32 idSize;
    OSType cType;
    SInt32 resvd1;
    SInt16 resvd2;
    SInt16 dataRefIndex;
    SInt16 version;
    SInt16 revisionLevel;
    OSType vendor;
    UInt32 temporalQuality;
    UInt32 spatialQuality;
    SInt16 width;
    SInt16 height;
    Fixed hRes;
    Fixed vRes;
    SInt32 dataSize;
    SInt16 frameCount;
    // A Mac Roman string of at most 31 bytes, its length first.
    UInt8 name[32];
    SInt16 depth;
    SInt16 clutID;
};

// 36 bytes: version 0.
struct SoundDescription {
    SInt32 descSize;
    OSType dataFormat;
    SInt32 resvd1;
    SInt16 resvd2;
    SInt16 dataRefIndex;
    SInt16 version;
    SInt16 revlevel;
    SInt32 vendor;
    SInt16 numChannels;
    SInt16 sampleSize;
    SInt16 compressionID;
    SInt16 packetSize;
    UnsignedFixed sampleRate;
};

// 52 bytes: version 1.
struct SoundDescriptionV1 {
    SoundDescription desc;
    UInt32 samplesPerPacket;
    UInt32 bytesPerPacket;
    UInt32 bytesPerFrame;
    UInt32 bytesPerSample;
};

// 72 bytes: version 2.
struct SoundDescriptionV2 {
    SInt32 descSize;
    OSType dataFormat;
    SInt32 resvd1;
    SInt16 resvd2;
    SInt16 dataRefIndex;
    SInt16 version;
    SInt16 revlevel;
    SInt32 vendor;
    SInt16 always3;
    SInt16 always16;
    SInt16 alwaysMinus2;
    SInt16 always0;
    UInt32 always65536;
    UInt32 sizeOfStructOnly;
    Float64 audioSampleRate;
    UInt32 numAudioChannels;
    SInt32 always7F000000;
    UInt32 constBitsPerChannel;
    UInt32 formatSpecificFlags;
    UInt32 constBytesPerAudioPacket;
    UInt32 constLPCMFramesPerAudioPacket;
};

// 14 bytes.
struct TimeCodeDef {
    SInt32 flags;
    TimeScale fTimeScale;
    TimeValue frameDuration;
    UInt8 numFrames;
    UInt8 padding;
};

// 38 bytes; the source reference (a 'name' atom) follows when one is set.
struct TimeCodeDescription {
    SInt32 descSize;
    OSType dataFormat;
    SInt32 resvd1;
    SInt16 resvd2;
    SInt16 dataRefIndex;
    SInt32 flags;
    TimeCodeDef timeCodeDef;
    SInt32 srcRef[1];
};

// Image description extensions as the property calls take them.
struct CleanApertureImageDescriptionExtension {
    SInt32 cleanApertureWidthN;
    SInt32 cleanApertureWidthD;
    SInt32 cleanApertureHeightN;
    SInt32 cleanApertureHeightD;
    SInt32 horizOffN;
    SInt32 horizOffD;
    SInt32 vertOffN;
    SInt32 vertOffD;
};

struct PixelAspectRatioImageDescriptionExtension {
    SInt32 hSpacing;
    SInt32 vSpacing;
};

struct NCLCColorInfoImageDescriptionExtension {
    OSType colorParamType;
    UInt16 primaries;
    UInt16 transferFunction;
    UInt16 matrix;
};

struct FieldInfoImageDescriptionExtension2 {
    UInt8 fields;
    UInt8 detail;
};

#pragma pack(pop)

static_assert(sizeof(SampleDescription) == 16);
static_assert(sizeof(ImageDescription) == 86);
static_assert(sizeof(SoundDescription) == 36);
static_assert(sizeof(SoundDescriptionV1) == 52);
static_assert(sizeof(SoundDescriptionV2) == 72);
static_assert(sizeof(TimeCodeDef) == 14);
static_assert(sizeof(TimeCodeDescription) == 38);
static_assert(sizeof(CleanApertureImageDescriptionExtension) == 32);
static_assert(sizeof(PixelAspectRatioImageDescriptionExtension) == 8);
static_assert(sizeof(NCLCColorInfoImageDescriptionExtension) == 10);
static_assert(sizeof(FieldInfoImageDescriptionExtension2) == 2);

using SampleDescriptionPtr = SampleDescription*;
using SampleDescriptionHandle = SampleDescription**;
using ImageDescriptionHandle = ImageDescription**;
using SoundDescriptionHandle = SoundDescription**;
using SoundDescriptionV1Handle = SoundDescriptionV1**;
using SoundDescriptionV2Handle = SoundDescriptionV2**;
using TimeCodeDescriptionHandle = TimeCodeDescription**;

// Timecode definition flags.
enum : SInt32 {
    tcDropFrame = 1 << 0,
    tc24HourMax = 1 << 1,
    tcNegTimesOK = 1 << 2,
    tcCounter = 1 << 3,
};

inline constexpr QTPropertyClass kQTPropertyClass_ImageDescription = fourCC("idsc");
inline constexpr QTPropertyID kICMImageDescriptionPropertyID_CleanAperture = fourCC("clap");
inline constexpr QTPropertyID kICMImageDescriptionPropertyID_PixelAspectRatio = fourCC("pasp");
inline constexpr QTPropertyID kICMImageDescriptionPropertyID_NCLCColorInfo = fourCC("nclc");
inline constexpr QTPropertyID kICMImageDescriptionPropertyID_FieldInfo = fourCC("fiel");
inline constexpr QTPropertyID kICMImageDescriptionPropertyID_EncodedWidth = fourCC("encw");
inline constexpr QTPropertyID kICMImageDescriptionPropertyID_EncodedHeight = fourCC("ench");
// The elementary stream descriptor of MPEG-4 visual pictures: its bytes as
// they go into the 'esds' atom (version and flags first).
inline constexpr QTPropertyID kICMImageDescriptionPropertyID_ESDS = fourCC("esds");

// Sets or replaces one property of an image description: 'clap' (32 bytes),
// 'pasp' (8), 'nclc' (10; a 'colr' atom of type 'nclc' in the file), 'fiel'
// (2), 'esds' (any size), 'encw' and 'ench' (4; the description's own width
// and height stand for them, so they need no atom). paramErr for a null
// handle or a damaged description, kQTPropertyBadValueSizeErr for a value of
// the wrong size, kQTPropertyNotSupportedErr for other properties.
OSStatus ICMImageDescriptionSetProperty(ImageDescriptionHandle description, QTPropertyClass propertyClass,
                                        QTPropertyID propertyID, ByteCount size, ConstQTPropertyValuePtr value);
// Reads one back; kQTPropertyNotSupportedErr when the description has none.
OSStatus ICMImageDescriptionGetProperty(ImageDescriptionHandle description, QTPropertyClass propertyClass,
                                        QTPropertyID propertyID, ByteCount size, QTPropertyValuePtr value,
                                        ByteCount* sizeUsed);

inline constexpr QTPropertyValueType kQTSoundDescriptionKind_Movie_Version2 = fourCC("mvv2");

// A version 2 sound description of the stream description, with the
// channel layout (when given) as a 'chan' extension. Only the version 2 kind
// is made, and no magic cookie is taken: paramErr otherwise, and for a
// layout shorter than its own description count says.
OSStatus QTSoundDescriptionCreate(AudioStreamBasicDescription const* format, AudioChannelLayout const* layout,
                                  ByteCount layoutSize, void const* magicCookie, ByteCount magicCookieSize,
                                  QTPropertyValueType descriptionKind, SoundDescriptionHandle* outDescription);

// The payload of a sound description's extension atom of this type (for
// 'wave': the atoms inside it, as the file holds them, big-endian) in a new
// handle the caller disposes of. paramErr for a null or damaged
// description, kQTPropertyNotSupportedErr when it has no such extension.
OSErr GetSoundDescriptionExtension(SoundDescriptionHandle description, Handle* extension, OSType idType);

// What the movie layer and its writer know of a description's bytes.
namespace detail {

enum class DescriptionKind { Generic, Image, Sound, TimeCode };
DescriptionKind descriptionKindForMediaType(OSType mediaType);

// Checks a description as it enters a media: its size field against its
// kind and version (a sound description smaller than its version's record is
// refused), and the extension atoms after the record. paramErr when wrong.
OSErr checkDescription(DescriptionKind kind, std::span<std::uint8_t const> bytes);

// The bytes of a description handle up to its size field; empty when the
// handle is null or its size field does not fit the handle.
std::vector<std::uint8_t> descriptionBytes(SampleDescriptionHandle description);

// The size of the record before the extension atoms.
std::size_t recordSize(DescriptionKind kind, std::span<std::uint8_t const> bytes);

// The description as it goes into a file: the record big-endian (a timecode
// description without its 4-byte source reference placeholder, a data
// reference index of 0 as 1), then the extension atoms as they are.
std::vector<std::uint8_t> fileDescription(DescriptionKind kind, std::span<std::uint8_t const> bytes);

// The inverse: a description read from a file in the native layout; empty
// when the bytes are too short for their kind. (The file reader fills the
// model with these.)
std::vector<std::uint8_t> nativeDescription(DescriptionKind kind, std::span<std::uint8_t const> fileBytes);

// Bytes per audio frame of a sound description; 0 when it does not say.
std::uint32_t soundBytesPerFrame(std::span<std::uint8_t const> bytes);
std::uint32_t soundChannelCount(std::span<std::uint8_t const> bytes);

// The payload of the extension atom of this type, if present.
std::optional<std::vector<std::uint8_t>> extension(DescriptionKind kind, std::span<std::uint8_t const> bytes,
                                                   OSType type);
// The description with the extension atom of this type set (payload given)
// or removed (no payload), the size field updated.
std::vector<std::uint8_t> withExtension(DescriptionKind kind, std::span<std::uint8_t const> bytes, OSType type,
                                        std::optional<std::span<std::uint8_t const>> payload);

// A channel layout as the payload of a 'chan' atom (version and flags
// first), and back; the latter answers nothing for damaged bytes.
std::vector<std::uint8_t> channelLayoutAtomPayload(AudioChannelLayout const& layout);
std::optional<std::vector<std::uint8_t>> channelLayoutFromAtomPayload(std::span<std::uint8_t const> payload);

} // namespace detail

} // namespace QuickTime

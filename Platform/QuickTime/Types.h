// The scalar types, status codes and small records of the movie layer. The
// conversion engine, the components and the application are written against
// the original platform's movie interface, so its names, argument orders and
// status values are kept; the declarations themselves are ours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QuickTime {

using UInt8 = std::uint8_t;
using SInt8 = std::int8_t;
using UInt16 = std::uint16_t;
using SInt16 = std::int16_t;
using UInt32 = std::uint32_t;
using SInt32 = std::int32_t;
using UInt64 = std::uint64_t;
using SInt64 = std::int64_t;
using Float32 = float;
using Float64 = double;
using Boolean = std::uint8_t;
using Size = long;
using ByteCount = std::size_t;
using ItemCount = std::size_t;

// Four-character codes are 32-bit integers, first character in the most
// significant byte.
using OSType = std::uint32_t;
using FourCharCode = std::uint32_t;
constexpr OSType fourCC(char const (&code)[5])
{
    return (static_cast<OSType>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<OSType>(static_cast<unsigned char>(code[3]));
}

// Statuses: the Movie Toolbox answers 16-bit codes, the newer calls 32-bit
// ones; the values are the platform's.
using OSErr = std::int16_t;
using OSStatus = std::int32_t;
using ComponentResult = std::int32_t;

enum : OSErr {
    noErr = 0,
    readErr = -19,
    dskFulErr = -34,
    ioErr = -36,
    eofErr = -39,
    fnfErr = -43,
    dupFNErr = -48,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    userCanceledErr = -128,
    couldNotResolveDataRef = -2000,
    badImageDescription = -2001,
    badPublicMovieAtom = -2002,
    cantFindHandler = -2003,
    noMediaHandler = -2006,
    invalidMedia = -2008,
    invalidTrack = -2009,
    invalidMovie = -2010,
    invalidDataRef = -2012,
    invalidDuration = -2014,
    invalidTime = -2015,
    cantPutPublicMovieAtom = -2016,
    badEditList = -2017,
    userDataItemNotFound = -2026,
    maxSizeToGrowTooSmall = -2027,
    badTrackIndex = -2028,
    timeNotInMedia = -2032,
    invalidSampleNum = -2037,
    invalidSampleDescIndex = -2039,
    invalidSampleDescription = -2041,
    dataNotOpenForWrite = -2043,
    dataNoDataRef = -2047,
    badDataRefIndex = -2050,
    noMovieFound = -2048,
    featureUnsupported = -2053,
    invalidHandler = -2013,
    cantCreateSingleForkFile = -2022,
    gestaltUndefSelectorErr = -5551,
};

enum : OSStatus {
    kQTPropertyBadValueSizeErr = -2184,
    kQTPropertyReadOnlyErr = -2191,
    kQTPropertyNotSupportedErr = -2195,
    kQTPropertyAskLaterErr = -2200,
    kQTMetaDataInvalidMetaDataErr = -2175,
    kAudioFormatUnsupportedPropertyError = 0x70726F70, // 'prop'
    badComponentSelector = static_cast<OSStatus>(0x80008002u),
};

// Fixed point: 16.16 for sizes and rates, 2.30 for the last column of a
// matrix.
using Fixed = std::int32_t;
using Fract = std::int32_t;
using UnsignedFixed = std::uint32_t;
using ShortFixed = std::int16_t;
constexpr Fixed fixed1 = 0x00010000;
constexpr Fract fract1 = 0x40000000;
constexpr Fixed IntToFixed(long value)
{
    return static_cast<Fixed>(static_cast<std::uint32_t>(value) << 16);
}
constexpr long FixedToInt(Fixed value)
{
    return static_cast<long>((static_cast<std::int64_t>(value) + 0x8000) >> 16);
}
inline double FixedToDouble(Fixed value)
{
    return value / 65536.0;
}
Fixed DoubleToFixed(double value);

using TimeValue = std::int32_t;
using TimeScale = std::int32_t;
using TimeValue64 = std::int64_t;
using MediaSampleFlags = std::uint32_t;

struct MatrixRecord {
    Fixed matrix[3][3];
};
void SetIdentityMatrix(MatrixRecord* matrix);

struct Rect {
    SInt16 top = 0;
    SInt16 left = 0;
    SInt16 bottom = 0;
    SInt16 right = 0;
};

struct FixedPoint {
    Fixed x = 0;
    Fixed y = 0;
};

struct RGBColor {
    UInt16 red = 0;
    UInt16 green = 0;
    UInt16 blue = 0;
};

// Properties: a class and an identifier name one; values travel as bytes.
using QTPropertyClass = OSType;
using QTPropertyID = OSType;
using QTPropertyValueType = OSType;
using QTPropertyValuePtr = void*;
using ConstQTPropertyValuePtr = void const*;

// Media types, data reference types and other codes the callers name.
inline constexpr OSType VideoMediaType = fourCC("vide");
inline constexpr OSType SoundMediaType = fourCC("soun");
inline constexpr OSType TimeCodeMediaType = fourCC("tmcd");
inline constexpr OSType kQTQuartzComposerMediaType = fourCC("qtz ");
inline constexpr OSType VisualMediaCharacteristic = fourCC("eyes");
inline constexpr OSType AudioMediaCharacteristic = fourCC("ears");

inline constexpr OSType AliasDataHandlerSubType = fourCC("alis");
inline constexpr OSType HandleDataHandlerSubType = fourCC("hndl");
inline constexpr OSType PointerDataHandlerSubType = fourCC("ptr ");
inline constexpr OSType ResourceDataHandlerSubType = fourCC("rsrc");
inline constexpr OSType URLDataHandlerSubType = fourCC("url ");
// The virtual clip reference: the clip's path as UTF-16 code units.
inline constexpr OSType VirtualClipDataHandlerSubType = fourCC("zENT");

// Sample flags.
inline constexpr MediaSampleFlags mediaSampleNotSync = 1u << 0;
inline constexpr MediaSampleFlags mediaSampleShadowSync = 1u << 1;
inline constexpr MediaSampleFlags mediaSamplePartialSync = 1u << 16;
inline constexpr MediaSampleFlags mediaSampleHasRedundantCoding = 1u << 24;
inline constexpr MediaSampleFlags mediaSampleHasNoRedundantCoding = 1u << 25;
inline constexpr MediaSampleFlags mediaSampleIsDependedOnByOthers = 1u << 26;
inline constexpr MediaSampleFlags mediaSampleIsNotDependedOnByOthers = 1u << 27;
inline constexpr MediaSampleFlags mediaSampleDependsOnOthers = 1u << 28;
inline constexpr MediaSampleFlags mediaSampleDoesNotDependOnOthers = 1u << 29;
inline constexpr MediaSampleFlags mediaSampleEarlierDisplayTimesAllowed = 1u << 30;
inline constexpr MediaSampleFlags mediaSampleDroppable = mediaSampleIsNotDependedOnByOthers;

// GetMovieIndTrackType flags.
enum : long {
    movieTrackMediaType = 1 << 0,
    movieTrackCharacteristic = 1 << 1,
    movieTrackEnabledOnly = 1 << 2,
};

// NewMovie and NewMovieFromDataRef flags. Only the active flag changes
// anything: data references are never resolved by asking anyone.
enum : long {
    newMovieActive = 1 << 0,
    newMovieDontResolveDataRefs = 1 << 1,
    newMovieDontAskUnresolvedDataRefs = 1 << 2,
};

// Data reference attributes of GetMediaDataRef.
enum : long {
    dataRefSelfReference = 1 << 0,
    dataRefWasNotResolved = 1 << 1,
};

} // namespace QuickTime

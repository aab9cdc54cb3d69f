// Movie and track properties: the aperture modes of visual tracks and the
// channel layout, mute and metering of sound tracks.
#pragma once

#include "QuickTime/Movies.h"

namespace QuickTime {

inline constexpr QTPropertyClass kQTPropertyClass_Visual = fourCC("visu");
inline constexpr QTPropertyClass kQTPropertyClass_Audio = fourCC("audi");

// Movie, 'visu': the aperture mode (an OSType below). Setting it gives every
// video track with aperture mode dimensions the dimensions of that mode.
inline constexpr QTPropertyID kQTVisualPropertyID_ApertureMode = fourCC("apmd");
inline constexpr OSType kQTApertureMode_Classic = fourCC("clas");
inline constexpr OSType kQTApertureMode_CleanAperture = fourCC("clea");
inline constexpr OSType kQTApertureMode_ProductionAperture = fourCC("prod");
inline constexpr OSType kQTApertureMode_EncodedPixels = fourCC("enco");

// Track, 'visu': whether the track has aperture mode dimensions (Boolean),
// and those dimensions (FixedPoint each). Setting any dimensions gives the
// track aperture mode dimensions.
inline constexpr QTPropertyID kQTVisualPropertyID_HasApertureModeDimensions = fourCC("hamd");
inline constexpr QTPropertyID kQTVisualPropertyID_ProductionApertureDimensions = fourCC("prdi");
inline constexpr QTPropertyID kQTVisualPropertyID_CleanApertureDimensions = fourCC("cadi");
inline constexpr QTPropertyID kQTVisualPropertyID_ClassicApertureDimensions = fourCC("cldi");
inline constexpr QTPropertyID kQTVisualPropertyID_EncodedPixelsDimensions = fourCC("endi");

// Track, 'audi': the channel layout (AudioChannelLayout of any size; read
// from the first sound description when none was set), mute and volume
// metering (Boolean each). Movie, 'audi': the output device's channel
// layout, which cannot be read here (there is no audio device).
inline constexpr QTPropertyID kQTAudioPropertyID_ChannelLayout = fourCC("tlay");
inline constexpr QTPropertyID kQTAudioPropertyID_DeviceChannelLayout = fourCC("dcly");
inline constexpr QTPropertyID kQTAudioPropertyID_Mute = fourCC("mute");
inline constexpr QTPropertyID kQTAudioPropertyID_VolumeMeteringEnabled = fourCC("vmen");

inline constexpr QTPropertyValueType kQTPropertyType_Boolean = fourCC("bool");
inline constexpr QTPropertyValueType kQTPropertyType_FixedPoint = fourCC("fixp");
inline constexpr QTPropertyValueType kQTPropertyType_OSType = fourCC("ostp");
inline constexpr QTPropertyValueType kQTPropertyType_ChannelLayout = fourCC("clay");

enum : UInt32 {
    kComponentPropertyFlagCanSetLater = 1u << 0,
    kComponentPropertyFlagCanSetNow = 1u << 1,
    kComponentPropertyFlagCanGetLater = 1u << 2,
    kComponentPropertyFlagCanGetNow = 1u << 3,
};

OSStatus QTGetMovieProperty(Movie movie, QTPropertyClass propertyClass, QTPropertyID propertyID,
                            ByteCount propertyValueSize, QTPropertyValuePtr propertyValue, ByteCount* sizeUsed);
OSStatus QTSetMovieProperty(Movie movie, QTPropertyClass propertyClass, QTPropertyID propertyID,
                            ByteCount propertyValueSize, ConstQTPropertyValuePtr propertyValue);
OSStatus QTGetTrackPropertyInfo(Track track, QTPropertyClass propertyClass, QTPropertyID propertyID,
                                QTPropertyValueType* propertyType, ByteCount* propertyValueSize,
                                UInt32* propertyFlags);
OSStatus QTGetTrackProperty(Track track, QTPropertyClass propertyClass, QTPropertyID propertyID,
                            ByteCount propertyValueSize, QTPropertyValuePtr propertyValue, ByteCount* sizeUsed);
OSStatus QTSetTrackProperty(Track track, QTPropertyClass propertyClass, QTPropertyID propertyID,
                            ByteCount propertyValueSize, ConstQTPropertyValuePtr propertyValue);

// Generates a video track's aperture mode dimensions from an image
// description (null: the media's first): clean = the clean aperture's size
// with the width through the pixel aspect ratio, production = the width
// through the pixel aspect ratio by the height, encoded = the width by the
// height, classic = the track's dimensions. The track then takes the
// dimensions of the movie's aperture mode.
OSErr SetTrackApertureModeDimensionsUsingSampleDescription(Track track, SampleDescriptionHandle sampleDescription);

} // namespace QuickTime

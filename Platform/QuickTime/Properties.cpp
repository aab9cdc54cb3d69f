/*
 * Serves movie and track properties addressed by a class, an ID and an untyped buffer with its
 * size. The track calls first match the class against the track's media type, so a visual property
 * of a sound track ends as unsupported. Values leave through answer and mostly come in through
 * read, which hold the size rules. The four aperture dimension properties share one table, which
 * ties each ID to a field of the track and to a movie mode. Whenever the mode or the dimensions
 * change, applyMode copies the field of the movie's mode into the track's width and height.
 */
#include "QuickTime/Properties.h"

#include "QuickTime/Environment.h"
#include "QuickTime/Model.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace QuickTime {

using detail::Bytes;

namespace {

// Accepts a buffer larger than the value and reports the bytes written: a one-byte value in a
// four-byte buffer writes one byte and reports 1. When the buffer is null or too small, neither
// output is touched.
OSStatus answer(Bytes const& value, ByteCount size, QTPropertyValuePtr out, ByteCount* sizeUsed)
{
    if (out == nullptr || size < value.size())
        return kQTPropertyBadValueSizeErr;
    std::memcpy(out, value.data(), value.size());
    if (sizeUsed != nullptr)
        *sizeUsed = value.size();
    return noErr;
}

// Takes the object's memory as it stands, in native byte order, so T must be a plain type that can
// be copied byte by byte.
template <class T>
Bytes bytesOf(T const& value)
{
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Demands the exact size, unlike answer, which tolerates a larger buffer. On failure the output
// keeps its old value, and copying bytes spares the caller any alignment rule.
template <class T>
bool read(ByteCount size, ConstQTPropertyValuePtr value, T& out)
{
    if (value == nullptr || size != sizeof out)
        return false;
    std::memcpy(&out, value, sizeof out);
    return true;
}

// The track dimension properties and where the track keeps them.
struct DimensionProperty {
    QTPropertyID id;
    // A pointer to member lets the getter, the setter and applyMode reach the right field without
    // a switch over the IDs.
    FixedPoint TrackRecord::*field;
    // The movie mode under which the track's width and height come from this field.
    OSType mode;
};

// This is also the list of valid aperture modes: QTSetMovieProperty refuses a mode that has no row
// here. A new mode therefore needs a row, and each ID and mode may stand in one row only.
constexpr std::array<DimensionProperty, 4> dimensionProperties{{
    {kQTVisualPropertyID_CleanApertureDimensions, &TrackRecord::cleanDimensions, kQTApertureMode_CleanAperture},
    {kQTVisualPropertyID_ProductionApertureDimensions, &TrackRecord::productionDimensions,
     kQTApertureMode_ProductionAperture},
    {kQTVisualPropertyID_EncodedPixelsDimensions, &TrackRecord::encodedDimensions, kQTApertureMode_EncodedPixels},
    {kQTVisualPropertyID_ClassicApertureDimensions, &TrackRecord::classicDimensions, kQTApertureMode_Classic},
}};

// Null means the ID is not a dimension property, which callers use as a test. The result points
// into the constant table, so it stays valid.
DimensionProperty const* dimensionProperty(QTPropertyID id)
{
    for (DimensionProperty const& property : dimensionProperties)
        if (property.id == id)
            return &property;
    return nullptr;
}

// A track without media is neither video nor sound, so its properties are reported as unsupported.
// Callers also rely on this test before they follow the media pointer.
bool isVideo(TrackRecord const& track)
{
    return track.media && track.media->type == VideoMediaType;
}

bool isSound(TrackRecord const& track)
{
    return track.media && track.media->type == SoundMediaType;
}

// The track takes the dimensions of the movie's mode.
void applyMode(TrackRecord& track)
{
    // Without aperture dimensions the track keeps its own width and height, whatever the four
    // fields hold.
    if (!track.hasApertureDimensions)
        return;
    for (DimensionProperty const& property : dimensionProperties)
        if (property.mode == track.movie->apertureMode) {
            FixedPoint const dimensions = track.*property.field;
            track.width = dimensions.x;
            track.height = dimensions.y;
        }
}

// The channel layout of the first sound description: its 'chan' extension,
// else a layout naming the channel count.
Bytes descriptionLayout(TrackRecord const& track)
{
    // With no description the result is empty, which QTGetTrackProperty turns into an "ask later"
    // answer.
    if (!track.media->descriptions.empty()) {
        Bytes const& description = track.media->descriptions.front();
        // An extension that cannot be converted does not end the search; the channel count below
        // is used instead.
        if (auto const chan = detail::extension(detail::DescriptionKind::Sound, description, fourCC("chan")))
            if (auto layout = detail::channelLayoutFromAtomPayload(*chan))
                return *layout;
        std::uint32_t const channels = detail::soundChannelCount(description);
        AudioChannelLayout layout{};
        // Core Audio layout tags carry the channel count in their low 16 bits, so six channels
        // become the unknown tag with 6 in those bits.
        layout.mChannelLayoutTag = channels == 1   ? kAudioChannelLayoutTag_Mono
                                   : channels == 2 ? kAudioChannelLayoutTag_Stereo
                                                   : kAudioChannelLayoutTag_Unknown | (channels & 0xFFFF);
        // Only the header is copied. The layout was zeroed, so it announces no channel
        // descriptions and nothing may follow the header.
        return Bytes(reinterpret_cast<std::uint8_t const*>(&layout),
                     reinterpret_cast<std::uint8_t const*>(&layout) + AudioChannelLayoutHeaderSize);
    }
    return {};
}

// A layout set by the caller wins over the description. Both the size query and the read come
// through here, so they agree on the length. The track must have media, since descriptionLayout
// follows that pointer unchecked.
Bytes trackLayout(TrackRecord const& track)
{
    return track.channelLayout ? *track.channelLayout : descriptionLayout(track);
}

} // namespace

OSStatus QTGetMovieProperty(Movie movie, QTPropertyClass propertyClass, QTPropertyID propertyID,
                            ByteCount propertyValueSize, QTPropertyValuePtr propertyValue, ByteCount* sizeUsed)
{
    if (movie == nullptr)
        return invalidMovie;
    if (propertyClass == kQTPropertyClass_Visual && propertyID == kQTVisualPropertyID_ApertureMode)
        return answer(bytesOf(movie->apertureMode), propertyValueSize, propertyValue, sizeUsed);
    return kQTPropertyNotSupportedErr;
}

OSStatus QTSetMovieProperty(Movie movie, QTPropertyClass propertyClass, QTPropertyID propertyID,
                            ByteCount propertyValueSize, ConstQTPropertyValuePtr propertyValue)
{
    if (movie == nullptr)
        return invalidMovie;
    // Setting the device channel layout is told apart from unknown properties by a read-only
    // error; reading it through QTGetMovieProperty gives the plain unsupported error.
    if (propertyClass != kQTPropertyClass_Visual || propertyID != kQTVisualPropertyID_ApertureMode)
        return propertyClass == kQTPropertyClass_Audio && propertyID == kQTAudioPropertyID_DeviceChannelLayout
                   ? kQTPropertyReadOnlyErr
                   : kQTPropertyNotSupportedErr;
    OSType mode = 0;
    // Size and mode are both checked before anything is stored, so a refused call leaves the movie
    // and its tracks as they were.
    if (!read(propertyValueSize, propertyValue, mode))
        return kQTPropertyBadValueSizeErr;
    if (dimensionProperties.end() == std::find_if(dimensionProperties.begin(), dimensionProperties.end(),
                                                  [mode](DimensionProperty const& p) { return p.mode == mode; }))
        return paramErr;
    // The mode has to be stored before the loop, because applyMode reads it back through each
    // track's movie pointer.
    movie->apertureMode = mode;
    for (auto& track : movie->tracks)
        if (isVideo(*track))
            applyMode(*track);
    movie->touch();
    return noErr;
}

// Lets a caller learn the size before allocating a buffer, which matters for the channel layout,
// whose length varies. Each of the three outputs may be null.
OSStatus QTGetTrackPropertyInfo(Track track, QTPropertyClass propertyClass, QTPropertyID propertyID,
                                QTPropertyValueType* propertyType, ByteCount* propertyValueSize,
                                UInt32* propertyFlags)
{
    if (track == nullptr)
        return invalidTrack;
    // A type still at zero after the branches means that no property matched.
    QTPropertyValueType type = 0;
    ByteCount size = 0;
    if (propertyClass == kQTPropertyClass_Visual && isVideo(*track)) {
        if (propertyID == kQTVisualPropertyID_HasApertureModeDimensions) {
            type = kQTPropertyType_Boolean;
            size = sizeof(Boolean);
        } else if (dimensionProperty(propertyID) != nullptr) {
            type = kQTPropertyType_FixedPoint;
            size = sizeof(FixedPoint);
        }
    } else if (propertyClass == kQTPropertyClass_Audio && isSound(*track)) {
        if (propertyID == kQTAudioPropertyID_ChannelLayout) {
            type = kQTPropertyType_ChannelLayout;
            // The layout is built just to be measured. With no layout set and no description the
            // size is 0 and the call still succeeds.
            size = trackLayout(*track).size();
        } else if (propertyID == kQTAudioPropertyID_Mute || propertyID == kQTAudioPropertyID_VolumeMeteringEnabled) {
            type = kQTPropertyType_Boolean;
            size = sizeof(Boolean);
        }
    }
    if (type == 0)
        return kQTPropertyNotSupportedErr;
    if (propertyType != nullptr)
        *propertyType = type;
    if (propertyValueSize != nullptr)
        *propertyValueSize = size;
    if (propertyFlags != nullptr)
        *propertyFlags = kComponentPropertyFlagCanGetNow | kComponentPropertyFlagCanSetNow;
    return noErr;
}

OSStatus QTGetTrackProperty(Track track, QTPropertyClass propertyClass, QTPropertyID propertyID,
                            ByteCount propertyValueSize, QTPropertyValuePtr propertyValue, ByteCount* sizeUsed)
{
    if (track == nullptr)
        return invalidTrack;
    if (propertyClass == kQTPropertyClass_Visual && isVideo(*track)) {
        // This is answered with or without dimensions, so a caller can ask it before reading them.
        if (propertyID == kQTVisualPropertyID_HasApertureModeDimensions)
            return answer(bytesOf(Boolean{track->hasApertureDimensions}), propertyValueSize, propertyValue,
                          sizeUsed);
        if (DimensionProperty const* const property = dimensionProperty(propertyID)) {
            // The property is known but has no value yet, hence "ask later" and not "unsupported".
            // Setting any dimension or generating them from a description makes it readable.
            if (!track->hasApertureDimensions)
                return kQTPropertyAskLaterErr;
            return answer(bytesOf(track->*property->field), propertyValueSize, propertyValue, sizeUsed);
        }
    } else if (propertyClass == kQTPropertyClass_Audio && isSound(*track)) {
        if (propertyID == kQTAudioPropertyID_ChannelLayout) {
            Bytes const layout = trackLayout(*track);
            if (layout.empty())
                return kQTPropertyAskLaterErr;
            return answer(layout, propertyValueSize, propertyValue, sizeUsed);
        }
        if (propertyID == kQTAudioPropertyID_Mute)
            return answer(bytesOf(Boolean{track->muted}), propertyValueSize, propertyValue, sizeUsed);
        if (propertyID == kQTAudioPropertyID_VolumeMeteringEnabled)
            return answer(bytesOf(Boolean{track->metering}), propertyValueSize, propertyValue, sizeUsed);
    }
    return kQTPropertyNotSupportedErr;
}

OSStatus QTSetTrackProperty(Track track, QTPropertyClass propertyClass, QTPropertyID propertyID,
                            ByteCount propertyValueSize, ConstQTPropertyValuePtr propertyValue)
{
    if (track == nullptr)
        return invalidTrack;
    if (propertyClass == kQTPropertyClass_Visual && isVideo(*track)) {
        if (propertyID == kQTVisualPropertyID_HasApertureModeDimensions) {
            Boolean has = 0;
            if (!read(propertyValueSize, propertyValue, has))
                return kQTPropertyBadValueSizeErr;
            if (has)
                return paramErr; // dimensions come by generation or by setting them
            // Only the flag is dropped. The track's width and height stay as the last mode left
            // them, and the four fields are refilled when a dimension is next set.
            track->hasApertureDimensions = false;
            return noErr;
        }
        if (DimensionProperty const* const property = dimensionProperty(propertyID)) {
            FixedPoint dimensions;
            if (!read(propertyValueSize, propertyValue, dimensions))
                return kQTPropertyBadValueSizeErr;
            // The first dimension set fills all four fields with the present size, so the other
            // modes have something sensible to show. On a 640 by 480 track, setting production to
            // 720 by 480 leaves clean, encoded and classic at 640 by 480, and the track itself
            // only widens if the movie is in production mode.
            if (!track->hasApertureDimensions) {
                FixedPoint const current{track->width, track->height};
                track->cleanDimensions = track->productionDimensions = track->encodedDimensions =
                    track->classicDimensions = current;
                track->hasApertureDimensions = true;
            }
            track->*property->field = dimensions;
            // This copies the field of the movie's current mode, which need not be the one just
            // set.
            applyMode(*track);
            return noErr;
        }
    } else if (propertyClass == kQTPropertyClass_Audio && isSound(*track)) {
        if (propertyID == kQTAudioPropertyID_ChannelLayout) {
            // The order of these tests matters: the description count lies inside the header, so
            // it may be read only once the buffer is known to hold a header.
            if (propertyValue == nullptr || propertyValueSize < AudioChannelLayoutHeaderSize ||
                propertyValueSize < AudioChannelLayoutSize(
                                        static_cast<AudioChannelLayout const*>(propertyValue)->mNumberChannelDescriptions))
                return kQTPropertyBadValueSizeErr;
            auto const* bytes = static_cast<std::uint8_t const*>(propertyValue);
            auto const count = static_cast<AudioChannelLayout const*>(propertyValue)->mNumberChannelDescriptions;
            // The length comes from the count, not from the caller's size, so extra bytes after
            // the last description are accepted but not kept.
            track->channelLayout = Bytes(bytes, bytes + AudioChannelLayoutSize(count));
            return noErr;
        }
        Boolean flag = 0;
        if (propertyID == kQTAudioPropertyID_Mute || propertyID == kQTAudioPropertyID_VolumeMeteringEnabled) {
            // Any nonzero byte counts as true and is stored as a bool, so a flag set as 5 reads
            // back as 1.
            if (!read(propertyValueSize, propertyValue, flag))
                return kQTPropertyBadValueSizeErr;
            (propertyID == kQTAudioPropertyID_Mute ? track->muted : track->metering) = flag != 0;
            return noErr;
        }
    }
    return kQTPropertyNotSupportedErr;
}

// Every return goes through setMoviesError, unlike the property calls above, which only return
// their status.
OSErr SetTrackApertureModeDimensionsUsingSampleDescription(Track track, SampleDescriptionHandle sampleDescription)
{
    using detail::setMoviesError;
    if (track == nullptr)
        return setMoviesError(invalidTrack);
    // This also ensures that the media exists before its descriptions are looked at below.
    if (!isVideo(*track))
        return setMoviesError(paramErr);
    Bytes const bytes = sampleDescription != nullptr ? detail::descriptionBytes(sampleDescription)
                        : track->media->descriptions.empty() ? Bytes{}
                                                             : track->media->descriptions.front();
    // The description is checked before the fixed offsets below are read. No handle together with
    // a media without descriptions ends here too.
    if (bytes.empty() || detail::checkDescription(detail::DescriptionKind::Image, bytes) != noErr)
        return setMoviesError(invalidSampleDescription);
    // The fields of the description are in native byte order, while its extensions, read further
    // down, are big-endian.
    auto const width = static_cast<double>(detail::loadNative<SInt16>(bytes.data() + 32));
    auto const height = static_cast<double>(detail::loadNative<SInt16>(bytes.data() + 34));
    double aspect = 1.0;
    if (auto const pasp = detail::extension(detail::DescriptionKind::Image, bytes, fourCC("pasp"));
        pasp && pasp->size() == 8) {
        // Horizontal spacing comes first, then vertical. Unless both are positive the ratio stays
        // 1, which also avoids dividing by zero.
        auto const h = static_cast<std::int32_t>(detail::loadBE32(pasp->data()));
        auto const v = static_cast<std::int32_t>(detail::loadBE32(pasp->data() + 4));
        if (h > 0 && v > 0)
            aspect = static_cast<double>(h) / v;
    }
    double cleanWidth = width;
    double cleanHeight = height;
    if (auto const clap = detail::extension(detail::DescriptionKind::Image, bytes, fourCC("clap"));
        clap && clap->size() == 32) {
        // The extension is a row of 32-bit numbers, of which the first four are the width and the
        // height as fractions. The rest place the aperture and do not affect its size.
        auto const field = [&](std::size_t i) { return static_cast<std::int32_t>(detail::loadBE32(clap->data() + 4 * i)); };
        if (field(1) > 0 && field(3) > 0) {
            cleanWidth = static_cast<double>(field(0)) / field(1);
            cleanHeight = static_cast<double>(field(2)) / field(3);
        }
    }
    // For 720 by 480 pixels with a 704 by 480 clean aperture and a 10:11 pixel ratio, clean
    // becomes 640 by 480, production about 654.5 by 480, and encoded stays 720 by 480.
    track->cleanDimensions = {DoubleToFixed(cleanWidth * aspect), DoubleToFixed(cleanHeight)};
    track->productionDimensions = {DoubleToFixed(width * aspect), DoubleToFixed(height)};
    track->encodedDimensions = {DoubleToFixed(width), DoubleToFixed(height)};
    // The track's size must be saved here, before applyMode overwrites it.
    track->classicDimensions = {track->width, track->height};
    track->hasApertureDimensions = true;
    applyMode(*track);
    track->movie->touch();
    return setMoviesError(noErr);
}

} // namespace QuickTime

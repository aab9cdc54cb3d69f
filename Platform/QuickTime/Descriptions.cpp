#include "QuickTime/Descriptions.h"

#include "QuickTime/Bytes.h"
#include "QuickTime/Handles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace QuickTime {

using detail::Bytes;

namespace {

// The numeric fields of each record: where they lie and how wide they are.
// Everything not listed (names, padding) is copied as it is.
struct Field {
    std::uint8_t offset;
    std::uint8_t width;
};

constexpr std::array<Field, 5> sampleDescriptionFields{{{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}}};

constexpr std::array<Field, 18> imageFields{{{0, 4},
                                             {4, 4},
                                             {8, 4},
                                             {12, 2},
                                             {14, 2},
                                             {16, 2},
                                             {18, 2},
                                             {20, 4},
                                             {24, 4},
                                             {28, 4},
                                             {32, 2},
                                             {34, 2},
                                             {36, 4},
                                             {40, 4},
                                             {44, 4},
                                             {48, 2},
                                             {82, 2},
                                             {84, 2}}};

constexpr std::array<Field, 17> soundV1Fields{{{0, 4},
                                               {4, 4},
                                               {8, 4},
                                               {12, 2},
                                               {14, 2},
                                               {16, 2},
                                               {18, 2},
                                               {20, 4},
                                               {24, 2},
                                               {26, 2},
                                               {28, 2},
                                               {30, 2},
                                               {32, 4},
                                               {36, 4},
                                               {40, 4},
                                               {44, 4},
                                               {48, 4}}};

constexpr std::array<Field, 21> soundV2Fields{{{0, 4},  {4, 4},  {8, 4},  {12, 2}, {14, 2}, {16, 2}, {18, 2},
                                               {20, 4}, {24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 4}, {36, 4},
                                               {40, 8}, {48, 4}, {52, 4}, {56, 4}, {60, 4}, {64, 4}, {68, 4}}};

constexpr std::array<Field, 9> timeCodeFields{
    {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 4}}};

// The timecode record in memory keeps 4 bytes for its source reference
// that the file form does not have.
constexpr std::size_t timeCodeFileRecordSize = 34;

std::span<Field const> fieldsOf(detail::DescriptionKind kind, int soundVersion)
{
    using detail::DescriptionKind;
    switch (kind) {
    case DescriptionKind::Image:
        return imageFields;
    case DescriptionKind::Sound:
        if (soundVersion == 2)
            return soundV2Fields;
        return std::span<Field const>(soundV1Fields).first(soundVersion == 1 ? 17 : 13);
    case DescriptionKind::TimeCode:
        return timeCodeFields;
    case DescriptionKind::Generic:
        break;
    }
    return sampleDescriptionFields;
}

void swapFields(std::uint8_t* record, std::span<Field const> fields)
{
    for (Field const field : fields)
        detail::swapField(record + field.offset, field.width);
}

int soundVersion(std::span<std::uint8_t const> bytes)
{
    return bytes.size() >= 18 ? detail::loadNative<SInt16>(bytes.data() + 16) : -1;
}

// The record size of the in-memory form by kind and, for sound, version;
// 0 for a sound version that is not known.
std::size_t nativeRecordSize(detail::DescriptionKind kind, int version)
{
    using detail::DescriptionKind;
    switch (kind) {
    case DescriptionKind::Image:
        return sizeof(ImageDescription);
    case DescriptionKind::Sound:
        return version == 0 ? sizeof(SoundDescription)
               : version == 1 ? sizeof(SoundDescriptionV1)
               : version == 2 ? sizeof(SoundDescriptionV2)
                              : 0;
    case DescriptionKind::TimeCode:
        return sizeof(TimeCodeDescription);
    case DescriptionKind::Generic:
        break;
    }
    return sizeof(SampleDescription);
}

// Walks the extension atoms of [begin, end): each must have a size of at
// least 8 that stays inside. Calls `visit(type, payload, atomStart, atomEnd)`
// until it answers false. Answers whether the atoms were well formed.
template <class Visit>
bool walkAtoms(std::span<std::uint8_t const> bytes, std::size_t begin, Visit&& visit)
{
    std::size_t at = begin;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            return false;
        std::uint32_t const size = detail::loadBE32(bytes.data() + at);
        if (size < 8 || size > bytes.size() - at)
            return false;
        OSType const type = detail::loadBE32(bytes.data() + at + 4);
        if (!visit(type, bytes.subspan(at + 8, size - 8), at, at + size))
            return true;
        at += size;
    }
    return true;
}

// The type of the file atom that holds a property.
OSType atomTypeOfProperty(QTPropertyID property)
{
    return property == kICMImageDescriptionPropertyID_NCLCColorInfo ? fourCC("colr") : property;
}

struct ImageProperty {
    QTPropertyID id;
    // Size of the value the caller passes; 0 for any size.
    ByteCount size;
    // The 32-, 16- or 8-bit fields of the value, swapped to go into the atom.
    std::uint8_t fieldWidth;
};

constexpr std::array<ImageProperty, 5> imageProperties{{
    {kICMImageDescriptionPropertyID_CleanAperture, 32, 4},
    {kICMImageDescriptionPropertyID_PixelAspectRatio, 8, 4},
    {kICMImageDescriptionPropertyID_NCLCColorInfo, 10, 0},
    {kICMImageDescriptionPropertyID_FieldInfo, 2, 1},
    {kICMImageDescriptionPropertyID_ESDS, 0, 1},
}};

ImageProperty const* findImageProperty(QTPropertyID id)
{
    auto const found = std::find_if(imageProperties.begin(), imageProperties.end(),
                                    [id](ImageProperty const& property) { return property.id == id; });
    return found == imageProperties.end() ? nullptr : &*found;
}

// Native value to atom payload and back: the same swap either way.
Bytes swapPropertyValue(ImageProperty const& property, std::span<std::uint8_t const> value)
{
    Bytes out(value.begin(), value.end());
    if (property.id == kICMImageDescriptionPropertyID_NCLCColorInfo) {
        detail::swapField(out.data(), 4);
        for (std::size_t at = 4; at + 2 <= out.size(); at += 2)
            detail::swapField(out.data() + at, 2);
    } else if (property.fieldWidth > 1) {
        for (std::size_t at = 0; at + property.fieldWidth <= out.size(); at += property.fieldWidth)
            detail::swapField(out.data() + at, property.fieldWidth);
    }
    return out;
}

// Replaces the handle's bytes.
OSStatus storeIntoHandle(Handle handle, Bytes const& bytes)
{
    SetHandleSize(handle, static_cast<Size>(bytes.size()));
    if (MemError() != noErr)
        return MemError();
    std::memcpy(*handle, bytes.data(), bytes.size());
    return noErr;
}

} // namespace

namespace detail {

DescriptionKind descriptionKindForMediaType(OSType mediaType)
{
    switch (mediaType) {
    case VideoMediaType:
        return DescriptionKind::Image;
    case SoundMediaType:
        return DescriptionKind::Sound;
    case TimeCodeMediaType:
        return DescriptionKind::TimeCode;
    default:
        return DescriptionKind::Generic;
    }
}

std::vector<std::uint8_t> descriptionBytes(SampleDescriptionHandle description)
{
    Handle const handle = reinterpret_cast<Handle>(description);
    if (handle == nullptr)
        return {};
    Size const handleSize = GetHandleSize(handle);
    if (handleSize < static_cast<Size>(sizeof(SampleDescription)))
        return {};
    SInt32 const declared = (**description).descSize;
    if (declared < static_cast<SInt32>(sizeof(SampleDescription)) || declared > handleSize)
        return {};
    auto const* begin = reinterpret_cast<std::uint8_t const*>(*handle);
    return Bytes(begin, begin + declared);
}

std::size_t recordSize(DescriptionKind kind, std::span<std::uint8_t const> bytes)
{
    std::size_t const size = nativeRecordSize(kind, soundVersion(bytes));
    return std::min(size, bytes.size());
}

OSErr checkDescription(DescriptionKind kind, std::span<std::uint8_t const> bytes)
{
    if (bytes.size() < sizeof(SampleDescription) ||
        loadNative<SInt32>(bytes.data()) != static_cast<SInt32>(bytes.size()))
        return paramErr;
    std::size_t record = nativeRecordSize(kind, soundVersion(bytes));
    // A timecode description may stop before its source reference
    // placeholder.
    if (kind == DescriptionKind::TimeCode && bytes.size() >= timeCodeFileRecordSize && bytes.size() < record)
        record = bytes.size();
    if (record == 0 || bytes.size() < record)
        return paramErr;
    // An image description's name holds at most 31 bytes after its length.
    if (kind == DescriptionKind::Image && bytes[50] > 31)
        return paramErr;
    return walkAtoms(bytes, record, [](OSType, auto, std::size_t, std::size_t) { return true; }) ? noErr : paramErr;
}

std::vector<std::uint8_t> fileDescription(DescriptionKind kind, std::span<std::uint8_t const> bytes)
{
    int const version = soundVersion(bytes);
    std::size_t const record = recordSize(kind, bytes);
    Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(record));
    out.resize(std::max(record, nativeRecordSize(kind, version)));
    if (loadNative<SInt16>(out.data() + 14) == 0)
        storeNative<SInt16>(out.data() + 14, 1);
    std::size_t fileRecord = record;
    if (kind == DescriptionKind::TimeCode)
        fileRecord = timeCodeFileRecordSize;
    storeNative<SInt32>(out.data(), static_cast<SInt32>(fileRecord + (bytes.size() - record)));
    swapFields(out.data(), fieldsOf(kind, version));
    out.resize(fileRecord);
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(record), bytes.end());
    return out;
}

std::vector<std::uint8_t> nativeDescription(DescriptionKind kind, std::span<std::uint8_t const> fileBytes)
{
    if (fileBytes.size() < sizeof(SampleDescription))
        return {};
    int const version = kind == DescriptionKind::Sound && fileBytes.size() >= 18
                            ? static_cast<SInt16>(loadBE16(fileBytes.data() + 16))
                            : 0;
    std::size_t fileRecord = nativeRecordSize(kind, version);
    std::size_t record = fileRecord;
    if (kind == DescriptionKind::TimeCode)
        fileRecord = timeCodeFileRecordSize;
    if (record == 0 || fileBytes.size() < fileRecord)
        return {};
    Bytes out(fileBytes.begin(), fileBytes.begin() + static_cast<std::ptrdiff_t>(fileRecord));
    out.resize(record);
    swapFields(out.data(), fieldsOf(kind, version));
    out.insert(out.end(), fileBytes.begin() + static_cast<std::ptrdiff_t>(fileRecord), fileBytes.end());
    storeNative<SInt32>(out.data(), static_cast<SInt32>(out.size()));
    return out;
}

std::uint32_t soundBytesPerFrame(std::span<std::uint8_t const> bytes)
{
    switch (soundVersion(bytes)) {
    case 0:
        if (bytes.size() >= sizeof(SoundDescription)) {
            auto const channels = loadNative<SInt16>(bytes.data() + 24);
            auto const bits = loadNative<SInt16>(bytes.data() + 26);
            if (channels > 0 && bits > 0)
                return static_cast<std::uint32_t>(channels) * static_cast<std::uint32_t>((bits + 7) / 8);
        }
        return 0;
    case 1:
        return bytes.size() >= sizeof(SoundDescriptionV1) ? loadNative<UInt32>(bytes.data() + 44) : 0;
    case 2:
        if (bytes.size() >= sizeof(SoundDescriptionV2)) {
            auto const bytesPerPacket = loadNative<UInt32>(bytes.data() + 64);
            auto const framesPerPacket = loadNative<UInt32>(bytes.data() + 68);
            if (framesPerPacket > 0 && bytesPerPacket % framesPerPacket == 0)
                return bytesPerPacket / framesPerPacket;
        }
        return 0;
    default:
        return 0;
    }
}

std::uint32_t soundChannelCount(std::span<std::uint8_t const> bytes)
{
    switch (soundVersion(bytes)) {
    case 0:
    case 1:
        return bytes.size() >= sizeof(SoundDescription)
                   ? static_cast<std::uint32_t>(std::max<SInt16>(0, loadNative<SInt16>(bytes.data() + 24)))
                   : 0;
    case 2:
        return bytes.size() >= sizeof(SoundDescriptionV2) ? loadNative<UInt32>(bytes.data() + 48) : 0;
    default:
        return 0;
    }
}

std::optional<std::vector<std::uint8_t>> extension(DescriptionKind kind, std::span<std::uint8_t const> bytes,
                                                   OSType type)
{
    std::optional<Bytes> found;
    walkAtoms(bytes, recordSize(kind, bytes), [&](OSType atomType, std::span<std::uint8_t const> payload, auto, auto) {
        if (atomType != type)
            return true;
        found.emplace(payload.begin(), payload.end());
        return false;
    });
    return found;
}

std::vector<std::uint8_t> withExtension(DescriptionKind kind, std::span<std::uint8_t const> bytes, OSType type,
                                        std::optional<std::span<std::uint8_t const>> payload)
{
    std::size_t const record = recordSize(kind, bytes);
    Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(record));
    bool placed = false;
    auto const place = [&] {
        if (payload && !placed) {
            appendBE(out, payload->size() + 8, 4);
            appendBE(out, type, 4);
            appendBytes(out, *payload);
        }
        placed = true;
    };
    // Keeps the other atoms in their order; the new one takes the place of
    // the old, or goes last.
    walkAtoms(bytes, record, [&](OSType atomType, auto, std::size_t begin, std::size_t end) {
        if (atomType == type)
            place();
        else
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
        return true;
    });
    place();
    storeNative<SInt32>(out.data(), static_cast<SInt32>(out.size()));
    return out;
}

std::vector<std::uint8_t> channelLayoutAtomPayload(AudioChannelLayout const& layout)
{
    Bytes out;
    appendBE(out, 0, 4);
    appendBE(out, layout.mChannelLayoutTag, 4);
    appendBE(out, layout.mChannelBitmap, 4);
    appendBE(out, layout.mNumberChannelDescriptions, 4);
    for (UInt32 i = 0; i < layout.mNumberChannelDescriptions; ++i) {
        AudioChannelDescription const& channel = layout.mChannelDescriptions[i];
        appendBE(out, channel.mChannelLabel, 4);
        appendBE(out, channel.mChannelFlags, 4);
        for (Float32 const coordinate : channel.mCoordinates)
            appendBE(out, std::bit_cast<std::uint32_t>(coordinate), 4);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> channelLayoutFromAtomPayload(std::span<std::uint8_t const> payload)
{
    if (payload.size() < 16)
        return std::nullopt;
    std::uint32_t const count = loadBE32(payload.data() + 12);
    if (count > (payload.size() - 16) / sizeof(AudioChannelDescription))
        return std::nullopt;
    Bytes out(AudioChannelLayoutSize(count));
    for (std::size_t word = 0; word < out.size() / 4; ++word)
        storeNative<std::uint32_t>(out.data() + word * 4, loadBE32(payload.data() + 4 + word * 4));
    return out;
}

} // namespace detail

OSStatus ICMImageDescriptionSetProperty(ImageDescriptionHandle description, QTPropertyClass propertyClass,
                                        QTPropertyID propertyID, ByteCount size, ConstQTPropertyValuePtr value)
{
    using detail::DescriptionKind;
    Bytes const bytes = detail::descriptionBytes(reinterpret_cast<SampleDescriptionHandle>(description));
    if (bytes.empty() || detail::checkDescription(DescriptionKind::Image, bytes) != noErr || value == nullptr)
        return paramErr;
    if (propertyClass != kQTPropertyClass_ImageDescription)
        return kQTPropertyNotSupportedErr;
    if (propertyID == kICMImageDescriptionPropertyID_EncodedWidth ||
        propertyID == kICMImageDescriptionPropertyID_EncodedHeight)
        return size == sizeof(SInt32) ? OSStatus{noErr} : OSStatus{kQTPropertyBadValueSizeErr};
    ImageProperty const* const property = findImageProperty(propertyID);
    if (property == nullptr)
        return kQTPropertyNotSupportedErr;
    if ((property->size != 0 && size != property->size) || size > 0xFFFF)
        return kQTPropertyBadValueSizeErr;
    auto const* valueBytes = static_cast<std::uint8_t const*>(value);
    Bytes const payload = swapPropertyValue(*property, {valueBytes, size});
    Bytes const updated = detail::withExtension(DescriptionKind::Image, bytes, atomTypeOfProperty(propertyID),
                                                std::span<std::uint8_t const>(payload));
    return storeIntoHandle(reinterpret_cast<Handle>(description), updated);
}

OSStatus ICMImageDescriptionGetProperty(ImageDescriptionHandle description, QTPropertyClass propertyClass,
                                        QTPropertyID propertyID, ByteCount size, QTPropertyValuePtr value,
                                        ByteCount* sizeUsed)
{
    using detail::DescriptionKind;
    Bytes const bytes = detail::descriptionBytes(reinterpret_cast<SampleDescriptionHandle>(description));
    if (bytes.empty() || detail::checkDescription(DescriptionKind::Image, bytes) != noErr || value == nullptr)
        return paramErr;
    if (propertyClass != kQTPropertyClass_ImageDescription)
        return kQTPropertyNotSupportedErr;
    Bytes result;
    if (propertyID == kICMImageDescriptionPropertyID_EncodedWidth ||
        propertyID == kICMImageDescriptionPropertyID_EncodedHeight) {
        SInt32 const dimension = propertyID == kICMImageDescriptionPropertyID_EncodedWidth ? (**description).width
                                                                                            : (**description).height;
        result.resize(sizeof dimension);
        detail::storeNative(result.data(), dimension);
    } else {
        ImageProperty const* const property = findImageProperty(propertyID);
        if (property == nullptr)
            return kQTPropertyNotSupportedErr;
        auto const payload = detail::extension(DescriptionKind::Image, bytes, atomTypeOfProperty(propertyID));
        if (!payload || (property->size != 0 && payload->size() != property->size) ||
            (propertyID == kICMImageDescriptionPropertyID_NCLCColorInfo &&
             detail::loadBE32(payload->data()) != fourCC("nclc")))
            return kQTPropertyNotSupportedErr;
        result = swapPropertyValue(*property, *payload);
    }
    if (size < result.size())
        return kQTPropertyBadValueSizeErr;
    // An extension atom may be empty: its value is then no octets.
    if (!result.empty())
        std::memcpy(value, result.data(), result.size());
    if (sizeUsed != nullptr)
        *sizeUsed = result.size();
    return noErr;
}

OSErr GetSoundDescriptionExtension(SoundDescriptionHandle description, Handle* extension, OSType idType)
{
    if (extension == nullptr)
        return paramErr;
    *extension = nullptr;
    Bytes const bytes = detail::descriptionBytes(reinterpret_cast<SampleDescriptionHandle>(description));
    if (bytes.empty())
        return paramErr;
    std::optional<Bytes> const payload = detail::extension(detail::DescriptionKind::Sound, bytes, idType);
    if (!payload)
        return kQTPropertyNotSupportedErr;
    *extension = NewHandleWithBytes(payload->data(), static_cast<Size>(payload->size()));
    return *extension == nullptr ? memFullErr : noErr;
}

OSStatus QTSoundDescriptionCreate(AudioStreamBasicDescription const* format, AudioChannelLayout const* layout,
                                  ByteCount layoutSize, void const* magicCookie, ByteCount magicCookieSize,
                                  QTPropertyValueType descriptionKind, SoundDescriptionHandle* outDescription)
{
    if (outDescription != nullptr)
        *outDescription = nullptr;
    if (format == nullptr || outDescription == nullptr ||
        descriptionKind != kQTSoundDescriptionKind_Movie_Version2 || (magicCookie != nullptr && magicCookieSize > 0))
        return paramErr;
    if (layout != nullptr && (layoutSize < AudioChannelLayoutHeaderSize ||
                              layoutSize < AudioChannelLayoutSize(layout->mNumberChannelDescriptions)))
        return paramErr;
    if (format->mChannelsPerFrame == 0 || !(format->mSampleRate > 0) ||
        format->mSampleRate > std::numeric_limits<UInt32>::max())
        return paramErr;

    Bytes bytes(sizeof(SoundDescriptionV2), 0);
    SoundDescriptionV2 record{};
    record.descSize = sizeof(SoundDescriptionV2);
    record.dataFormat = format->mFormatID;
    record.version = 2;
    record.always3 = 3;
    record.always16 = 16;
    record.alwaysMinus2 = -2;
    record.always0 = 0;
    record.always65536 = 65536;
    record.sizeOfStructOnly = sizeof(SoundDescriptionV2);
    record.audioSampleRate = format->mSampleRate;
    record.numAudioChannels = format->mChannelsPerFrame;
    record.always7F000000 = 0x7F000000;
    record.constBitsPerChannel = format->mBitsPerChannel;
    record.formatSpecificFlags = format->mFormatFlags;
    record.constBytesPerAudioPacket = format->mBytesPerPacket;
    record.constLPCMFramesPerAudioPacket = format->mFramesPerPacket;
    std::memcpy(bytes.data(), &record, sizeof record);
    if (layout != nullptr) {
        Bytes const payload = detail::channelLayoutAtomPayload(*layout);
        bytes = detail::withExtension(detail::DescriptionKind::Sound, bytes, fourCC("chan"),
                                      std::span<std::uint8_t const>(payload));
    }
    Handle const handle = NewHandleWithBytes(bytes.data(), static_cast<Size>(bytes.size()));
    if (handle == nullptr)
        return memFullErr;
    *outDescription = reinterpret_cast<SoundDescriptionHandle>(handle);
    return noErr;
}

OSStatus AudioFormatGetProperty(AudioFormatPropertyID, UInt32, void const*, UInt32*, void*)
{
    return kAudioFormatUnsupportedPropertyError;
}

} // namespace QuickTime

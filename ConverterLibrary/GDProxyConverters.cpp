/*
 * Turns one edit unit of proxy essence at a time into QuickTime picture, sound and timecode
 * samples. The movie format selects a ProxyConfig, which drives the packet parser, the length of
 * the sound and the mapping from display pictures to edit units. Picture conversion must run first
 * for an edit unit, because it sets pictureFrameCount_ and the sound and timecode conversions trim
 * their output to that count. A second counter starts at the metadata's duration and falls with
 * each picture, which keeps padding at the end out of the samples. The derived class replaces just
 * the sound side.
 */
#include "ConverterLibrary/GDProxyConverters.h"

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/EssenceBytes.h"
#include "ConverterLibrary/ImageExtensions.h"
#include "ConverterLibrary/MovieFormats.h"

#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "QuickTime/CoreAudio.h"
#include "QuickTime/Descriptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace QuickTime;
namespace Accessors = PaldMXFUserMetadataAccessors;

namespace {

// The groups of an edit unit fill up to this many bytes.
constexpr float EditUnitPictureBytes = 382976;
// Stereo elements of the eight-channel track.
constexpr std::size_t ProxySoundElements = 4;

// Clamps the duration before narrowing it: a negative one becomes 0, and one above UINT32_MAX
// stays at that maximum instead of wrapping. Missing metadata also gives 0, and parse() then
// returns no frames, so no pictures are made.
std::uint32_t remainingAtCreation(std::optional<Foundation::Dictionary> const& metadata)
{
    if (!metadata)
        return 0;
    std::int64_t const duration = Accessors::duration(*metadata).integerValue();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(duration, 0, UINT32_MAX));
}

} // namespace

MXFGDProxyConverter::MXFGDProxyConverter(Importers importers) : StandardDefinitionConverter(std::move(importers))
{
    totalPictureFramesRemaining_ = remainingAtCreation(userMetadata());
}

MXFGDProxyConverter::MXFGDProxyConverter(Foundation::Dictionary metadata)
    : StandardDefinitionConverter(std::move(metadata))
{
    totalPictureFramesRemaining_ = remainingAtCreation(userMetadata());
}

// Picture conversion, sound length and range mapping all call this, so a format outside the three
// cases stops each of them with the exception.
MXFGDProxyConverter::ProxyConfig MXFGDProxyConverter::proxyConfig()
{
    switch (getMovieFormat()) {
    case Pald::MovieFormat23_976:
        return {24000, 1001, 12, 96000};
    case Pald::MovieFormat25:
        return {25, 1, 10, 76800};
    case Pald::MovieFormat29_97:
        return {30000, 1001, 10, 64000};
    default: {
        char reason[96];
        std::snprintf(reason, sizeof reason, "Don't understand a edit rate of %.2f",
                      static_cast<double>(getMovieEditRate()));
        throw Foundation::Exception("Unknown Proxy Edit Rate", reason);
    }
    }
}

// Rounds up, so a last group that the edit unit cuts short still counts in full; the parser
// likewise accepts a short last packet. At 29.97, 382976 / 64000 is 5.98, which gives 6 groups of
// 10, or 60 pictures; 23.976 gives 48 and 25 gives 50.
std::uint32_t MXFGDProxyConverter::picturesPerEditUnit(ProxyConfig const& config)
{
    return config.picturesPerGroup *
           static_cast<std::uint32_t>(std::ceil(EditUnitPictureBytes / static_cast<float>(config.bytesPerGroup)));
}

int MXFGDProxyConverter::getMovieWidth()
{
    std::optional<Foundation::Dictionary> const& metadata = userMetadata();
    return metadata ? movieDimension(Accessors::storedWidth(*metadata).integerValue(), "Picture width out of range")
                    : 0;
}

int MXFGDProxyConverter::getMovieHeight()
{
    std::optional<Foundation::Dictionary> const& metadata = userMetadata();
    return metadata ? movieDimension(Accessors::storedHeight(*metadata).integerValue(), "Picture height out of range")
                    : 0;
}

int MXFGDProxyConverter::getMovieSoundChannelCount()
{
    int const channels = static_cast<int>(metadataInteger("ChannelCount"));
    // The flag limits the message to one per converter, since the sound conversion asks again for
    // each edit unit. An unexpected count is still returned, and that conversion compares it with
    // the elements it finds.
    if (channels != 8 && !channelCountLogged_) {
        Foundation::log("Proxy importer: expected number of sound channels to be 8");
        channelCountLogged_ = true;
    }
    return channels;
}

Pald::StandardDefinitionExtensions const& MXFGDProxyConverter::extensionRecords()
{
    return getMovieFormat() == Pald::MovieFormat25 ? Pald::ImageExtensions::GDProxy_625
                                                   : Pald::ImageExtensions::GDProxy_525;
}

std::optional<std::vector<std::uint8_t>> MXFGDProxyConverter::buildESDS()
{
    Foundation::Value const& info = metadataValue("DecoderSpecificInfo");
    if (!info.is<Foundation::Data>())
        return std::nullopt;
    Foundation::Data const& stream = info.as<Foundation::Data>();
    // The visual object sequence and visual object headers of the format,
    // then the stream's own headers.
    std::vector<std::uint8_t> decoderInfo{0x00, 0x00, 0x01, 0xB0, 0x94, 0x00, 0x00, 0x01, 0xB5};
    switch (getMovieFormat()) {
    case Pald::MovieFormat23_976:
        decoderInfo.insert(decoderInfo.end(), {0x0E, 0x8F});
        break;
    case Pald::MovieFormat25:
        decoderInfo.insert(decoderInfo.end(), {0x0C, 0x8F});
        break;
    default:
        decoderInfo.insert(decoderInfo.end(), {0x0D, 0x0F});
        break;
    }
    decoderInfo.insert(decoderInfo.end(), stream.begin(), stream.end());
    // Every descriptor length is one byte here.
    std::size_t const n = decoderInfo.size();
    if (n > 232)
        Pald::throwMovieConversionException(paramErr, "The proxy's decoder specific information is too long");
    auto const byte = [](std::size_t value) { return static_cast<std::uint8_t>(value); };
    // The two outer lengths include the descriptors nested in them. A 20-byte stream at 25 frames
    // a second gives n = 9 + 2 + 20 = 31. The decoder configuration then counts 13 bytes of its
    // own fields, 2 for the inner tag and length and 31 of data, so 46; the outer descriptor
    // counts 3 + 2 + 46 + 3 = 54, and the whole payload has 60 bytes.
    std::vector<std::uint8_t> esds{
        0, 0, 0, 0,                 // version and flags
        0x03, byte(n + 23),         // elementary stream descriptor
        0, 0, 0,                    // stream identifier, flags
        0x04, byte(n + 15),         // decoder configuration descriptor: all that follows up to the SL descriptor
        0x20, 0x11,                 // MPEG-4 visual, visual stream
        0x25, 0x80, 0x00,           // buffer size
        0x00, 0x02, 0x58, 0x00,     // maximum bit rate
        0x00, 0x02, 0x58, 0x00,     // average bit rate
        0x05, byte(n),              // decoder specific information
    };
    esds.insert(esds.end(), decoderInfo.begin(), decoderInfo.end());
    esds.insert(esds.end(), {0x06, 0x01, 0x02}); // synchronisation layer, predefined 2
    return esds;
}

UniqueHandle<ImageDescription> MXFGDProxyConverter::getPictureSampleDescription(Foundation::Dictionary const* essence)
{
    // The first call builds the description from its essence and keeps the bytes. Later calls
    // ignore their argument and fill a new handle from that copy, so each sample owns a separate
    // handle and a later change of metadata would not show in it.
    if (pictureDescription_.empty()) {
        UniqueHandle<ImageDescription> description = LumoConverter::getPictureSampleDescription(essence);
        if (std::optional<std::vector<std::uint8_t>> const esds = buildESDS())
            ICMImageDescriptionSetProperty(description.get(), kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_ESDS, esds->size(), esds->data());
        pictureDescription_ = EssenceBytes::ofHandle(reinterpret_cast<Handle>(description.get()));
        return description;
    }
    Handle const handle = NewHandleWithBytes(pictureDescription_.data(), static_cast<Size>(pictureDescription_.size()));
    if (handle == nullptr)
        Pald::ThrowOOMConverterPictureEssence();
    return UniqueHandle<ImageDescription>(reinterpret_cast<ImageDescriptionHandle>(handle));
}

UniqueHandle<SoundDescription> MXFGDProxyConverter::getSoundSampleDescription(Foundation::Dictionary const*)
{
    // Version 0: the 36-byte record that readers take for what it is.
    UniqueHandle<SoundDescription> description =
        EssenceBytes::clearedHandle<SoundDescription>(sizeof(SoundDescription), Pald::ThrowOOMConverterSoundEssence);
    SoundDescription& record = **description;
    record.descSize = sizeof(SoundDescription);
    record.dataFormat = fourCC("alaw");
    record.dataRefIndex = 1;
    record.numChannels = 2;
    record.sampleSize = 8;
    record.sampleRate = static_cast<UnsignedFixed>(IntToFixed(8000));
    return description;
}

std::vector<PictureSample> MXFGDProxyConverter::convertEssenceToPictureSamplesAndDescriptions(Essence const& essence)
{
    // Cleared before anything can throw, so a failed edit unit doesn't leave the previous count
    // for the sound and timecodes to use.
    pictureFrameCount_ = 0;
    ProxyConfig const config = proxyConfig();
    // The rate fraction doubles as the parser's VOP clock: 30000 / 1001 means 30000 ticks a second
    // and 1001 ticks a picture.
    GDProxyParser const parser(
        GDProxyParser::config{config.rateNumerator, config.rateDenominator, config.picturesPerGroup, config.bytesPerGroup});
    std::span<std::uint8_t const> const element = EssenceBytes::picture(essence);
    if (element.empty())
        throw Foundation::Exception("No essence while importing proxy", "No essence while importing proxy");
    std::vector<GDProxyParser::frame> const frames =
        parser.parse(element.data(), element.data() + element.size(), totalPictureFramesRemaining_);
    std::vector<PictureSample> samples;
    samples.reserve(frames.size());
    for (GDProxyParser::frame const& frame : frames) {
        if (frame.size() == 0)
            throw Foundation::Exception("Invalid frame while importing proxy", "Invalid frame while importing proxy");
        PictureSample sample;
        // A view shares the essence's memory, so the essence must outlive the samples. A
        // synthesised frame's bytes belong to the local vector, which ends with this call, so they
        // are copied.
        if (frame.is_view())
            sample.shared = {frame.data(), frame.size()};
        else
            sample.sample = frame.bytes();
        sample.description = getPictureSampleDescription(&essence);
        std::uint16_t seconds = 0;
        std::uint16_t increment = 0;
        // A group-of-VOP header before the picture marks it as a sync sample. It stands at the
        // start of a packet, so a full packet at 25 frames a second yields one sync sample and
        // nine others.
        sample.sync = (frame.flags(seconds, increment, parser.format()) & 0x80) != 0;
        samples.push_back(std::move(sample));
        ++pictureFrameCount_;
        // Can't go below zero, because parse() was limited to this count.
        --totalPictureFramesRemaining_;
    }
    return samples;
}

std::uint32_t MXFGDProxyConverter::soundFramesForPictures(std::uint32_t pictures)
{
    ProxyConfig const config = proxyConfig();
    // Adding 0.5 makes the cast below round to nearest. One picture at 29.97 takes 8000 * 1001 /
    // 30000 = 266.93 sound frames, so 267; 60 pictures take 16016.
    double const frames = static_cast<double>(static_cast<float>(pictures)) * static_cast<double>(8000.0f) *
                              static_cast<double>(static_cast<float>(config.rateDenominator)) /
                              static_cast<double>(static_cast<float>(config.rateNumerator)) +
                          0.5;
    return static_cast<std::uint32_t>(std::clamp(frames, 0.0, 4294967295.0));
}

std::vector<SoundSample> MXFGDProxyConverter::convertEssenceToSoundSamplesAndDescriptions(Essence const& essence)
{
    std::vector<std::span<std::uint8_t const>> const elements = EssenceBytes::soundElements(essence);
    int const channels = getMovieSoundChannelCount();
    std::vector<SoundSample> sounds;
    // Each element carries two channels, so eight channels need four elements. On a mismatch the
    // edit unit gets no sound at all, and the caller sees an empty list, not an exception.
    if (static_cast<std::size_t>(channels) != 2 * elements.size()) {
        Foundation::log("Proxy importer: Expected %d sound channels but got %d", channels,
                        static_cast<int>(2 * elements.size()));
        return sounds;
    }
    // Two bytes a frame: 60 pictures at 29.97 allow 32032 bytes an element. A longer element is
    // cut there, a shorter one is used whole, and an odd last byte isn't counted as a frame. These
    // samples are views too.
    std::uint64_t const bytes = 2 * std::uint64_t{soundFramesForPictures(pictureFrameCount_)};
    sounds.resize(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SoundSample& sound = sounds[i];
        sound.shared = bytes < elements[i].size() ? elements[i].first(static_cast<std::size_t>(bytes)) : elements[i];
        sound.description = getSoundSampleDescription(&essence);
        sound.count = sound.shared.size() / 2;
    }
    return sounds;
}

std::vector<TimecodeSample> MXFGDProxyConverter::convertEssenceToTimecodesAndDescriptions(Essence const& essence)
{
    std::vector<TimecodeSample> timecodes = LumoConverter::convertEssenceToTimecodesAndDescriptions(essence);
    // Cuts from the end, so the first timecodes stay paired with the pictures. A shorter list is
    // left as it is.
    if (timecodes.size() > pictureFrameCount_)
        timecodes.erase(timecodes.begin() + pictureFrameCount_, timecodes.end());
    return timecodes;
}

FrameRange MXFGDProxyConverter::displayToDecodeFrameRange(FrameRange display)
{
    std::int64_t const perEditUnit = picturesPerEditUnit(proxyConfig());
    framesPerEditUnit_ = static_cast<std::int32_t>(perEditUnit);
    // display.end is the last picture itself, not one past it. With 60 pictures an edit unit,
    // display 70 to 130 needs units 1 to 2, and the first 10 decoded pictures precede the start.
    FrameRange const decode{display.start / perEditUnit, display.end / perEditUnit};
    insertStartFrameCorrection_ = static_cast<std::int32_t>(display.start - decode.start * perEditUnit);
    // Decoding yields whole edit units, but the duration bounds the last one. In the same example
    // a long movie decodes up to picture 179, so 180 - 130 - 1 = 49 surplus pictures follow the
    // end; a duration of 150 leaves 19.
    std::int64_t const last = std::min(perEditUnit * (decode.end + 1), metadataInteger("Duration"));
    durationCorrection_ = last - display.end - 1;
    return decode;
}

// ---- one interleaved track --------------------------------------------------------------

UniqueHandle<SoundDescription> MXFGDDiscreteAudioProxyConverter::getSoundSampleDescription(Foundation::Dictionary const*)
{
    if (soundDescription_.empty()) {
        AudioStreamBasicDescription format;
        format.mSampleRate = 8000;
        format.mFormatID = kAudioFormatALaw;
        format.mFormatFlags = kAudioFormatFlagsAreAllClear;
        format.mBytesPerPacket = 8;
        format.mFramesPerPacket = 1;
        format.mBytesPerFrame = 8;
        format.mChannelsPerFrame = 8;
        format.mBitsPerChannel = 8;
        constexpr UInt32 Channels = 8;
        // AudioChannelLayout declares one channel description at its end, so the size for eight
        // has to be computed.
        std::vector<std::uint8_t> layoutBytes(AudioChannelLayoutSize(Channels), 0);
        auto* layout = reinterpret_cast<AudioChannelLayout*>(layoutBytes.data());
        layout->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
        layout->mNumberChannelDescriptions = Channels;
        // The labels follow the byte order of the interleaved frame: element k supplies channel 2k
        // as left and 2k + 1 as right.
        for (UInt32 i = 0; i < Channels; ++i)
            layout->mChannelDescriptions[i].mChannelLabel = i % 2 == 0 ? kAudioChannelLabel_Left : kAudioChannelLabel_Right;
        SoundDescriptionHandle made = nullptr;
        OSStatus const status = QTSoundDescriptionCreate(&format, layout, layoutBytes.size(), nullptr, 0,
                                                         kQTSoundDescriptionKind_Movie_Version2, &made);
        if (status != noErr)
            Pald::throwMovieConversionException(status, "QTSoundDescriptionCreate");
        if (made == nullptr)
            Pald::ThrowOOMConverterSoundEssence();
        // Takes ownership before the copy, so the handle is released even if copying throws.
        UniqueHandle<SoundDescription> owner(made);
        soundDescription_ = EssenceBytes::ofHandle(reinterpret_cast<Handle>(made));
    }
    return EssenceBytes::soundDescription(soundDescription_);
}

std::vector<SoundSample> MXFGDDiscreteAudioProxyConverter::convertEssenceToSoundSamplesAndDescriptions(
    Essence const& essence)
{
    // The channel count is 1 in this class, for one track, so the elements are checked against
    // ProxySoundElements and not against that count.
    std::vector<std::span<std::uint8_t const>> const elements = EssenceBytes::soundElements(essence);
    std::vector<SoundSample> sounds;
    if (elements.empty())
        return sounds;
    // The track's frames are the eight channels of four stereo elements:
    // other elements would be laid out at another width than described.
    if (elements.size() != ProxySoundElements) {
        Foundation::log("Proxy importer: Expected %d sound elements but got %d", static_cast<int>(ProxySoundElements),
                        static_cast<int>(elements.size()));
        return sounds;
    }
    std::size_t longest = 0;
    for (std::span<std::uint8_t const> const& element : elements)
        longest = std::max(longest, element.size());
    // Elements without a whole frame make no sound.
    if (longest < 2)
        return sounds;
    std::size_t const stride = 2 * elements.size();
    SoundSample sound;
    sound.sample.assign(elements.size() * (longest / 2) * 2, 0);
    // Frame i of element k goes to bytes 2k and 2k + 1 of interleaved frame i.
    for (std::size_t k = 0; k < elements.size(); ++k) {
        std::span<std::uint8_t const> const in = elements[k];
        for (std::size_t i = 0; i < in.size() / 2; ++i) {
            sound.sample[i * stride + 2 * k] = in[2 * i];
            sound.sample[i * stride + 2 * k + 1] = in[2 * i + 1];
        }
    }
    // Eight bytes a frame here, against two in the base class. Both sizes are multiples of 8, so
    // the cut falls between frames and the count below is exact.
    std::uint64_t const bytes = 8 * std::uint64_t{soundFramesForPictures(pictureFrameCount())};
    if (bytes < sound.sample.size())
        sound.sample.resize(static_cast<std::size_t>(bytes));
    sound.count = sound.sample.size() / 8;
    sound.description = getSoundSampleDescription(&essence);
    sounds.push_back(std::move(sound));
    return sounds;
}

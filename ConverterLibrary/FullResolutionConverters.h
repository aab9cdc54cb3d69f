// The converters of the full-resolution formats: D-10 (each picture stored
// as the KLV item it was, the AES3 sound split into channels), DV and
// MPEG-2 long-GOP HD (pictures and per-channel sound stored as they are,
// the long-GOP pictures with their coding order and display offsets).
#pragma once

#include "ConverterLibrary/EssenceBytes.h"
#include "ConverterLibrary/ImageExtensions.h"
#include "ConverterLibrary/LumoConverter.h"
#include "ConverterLibrary/MovieFormats.h"

#include <span>

// The picture extensions of a standard-definition format (D-10, DV, the disc
// proxy) come from the record of its movie format, with the 16:9 pixel
// aspect ratio for anamorphic clips.
template <class Base>
class StandardDefinitionConverter : public Base {
public:
    using Base::Base;

    std::optional<std::vector<std::uint8_t>> cleanAperture() override
    {
        return EssenceBytes::ofRecord(extensionRecords().cleanAperture);
    }
    std::optional<std::vector<std::uint8_t>> pixelAspectRatio() override
    {
        Pald::StandardDefinitionExtensions const& records = extensionRecords();
        return EssenceBytes::ofRecord(this->isAnamorphic() ? records.pixelAspectRatio16x9
                                                           : records.pixelAspectRatio4x3);
    }
    std::optional<std::vector<std::uint8_t>> nclcColorInfo() override
    {
        return EssenceBytes::ofRecord(extensionRecords().colorInfo);
    }
    std::optional<std::vector<std::uint8_t>> fieldInfo() override
    {
        return EssenceBytes::ofRecord(extensionRecords().fieldInfo);
    }

protected:
    virtual Pald::StandardDefinitionExtensions const& extensionRecords() = 0;
};

class RUZU10Converter : public StandardDefinitionConverter<LumoConverter> {
public:
    using StandardDefinitionConverter::StandardDefinitionConverter;

    int getMovieSoundSampleRate() override { return 48000; }
    // The metadata's channel count; other than 4 or 8 is logged (once), but
    // 0, a clip without sound, is no surprise.
    int getMovieSoundChannelCount() override;
    // The metadata's quantization bits over 8; other than 2 or 3 is logged
    // (once).
    int getMovieSoundSampleSize();
    std::uint32_t getMovieCodec() override;

    // The picture as one KLV item: its key, a four-byte length and the value
    // (16:9 clips say so in their sequence header).
    std::vector<PictureSample> convertEssenceToPictureSamplesAndDescriptions(Essence const& essence) override;
    // One record per channel of the AES3 element, big-endian 16- or 24-bit
    // linear PCM; a channel the element marks invalid is the element's
    // length of silence. A sample size of neither 2 nor 3 bytes (which the
    // sound media refuses) gives records of that size, none for a size
    // below 1 or above 4.
    std::vector<SoundSample> convertEssenceToSoundSamplesAndDescriptions(Essence const& essence) override;
    // A 52-byte 'twos' description of one channel of `bytes` bytes a sample.
    UniqueHandle<QuickTime::SoundDescription> getSoundSampleDescription(Foundation::Dictionary const* essence,
                                                                        int bytes);
    using LumoConverter::getSoundSampleDescription;

protected:
    // D-10 625 at 25 frames a second, else 525.
    Pald::StandardDefinitionExtensions const& extensionRecords() override;
    // The split of the AES3 element into channels, on the reading thread.
    EssencePreparation essencePreparation() override;

private:
    bool channelCountLogged_ = false;
    bool sampleSizeLogged_ = false;
};

// What DV and MPEG HD share: 48 kHz sound of one channel per element, the
// element's little-endian bytes as they are.
class LumoDVMPEGHDBaseConverter : public LumoConverter {
public:
    using LumoConverter::LumoConverter;

    int getMovieSoundSampleRate() override { return 48000; }
    // 2 for 16-bit sound, 3 for 17 to 24 bits; anything else raises -50
    // "Unsupported sound sample size", or for none (sound that is not AES3)
    // a sentence naming the sound's wrapping.
    int soundBytesPerSample();
    // Linear PCM of one channel at the sample size.
    UniqueHandle<QuickTime::SoundDescription> getSoundSampleDescription(Foundation::Dictionary const* essence) override;
    std::vector<SoundSample> convertEssenceToSoundSamplesAndDescriptions(Essence const& essence) override;

protected:
    // The picture element as it is; raises "No Picture Essence" without one.
    PictureSample convertEssenceToPictureSample(Essence const& essence);

private:
    std::int32_t accumulatedSoundSamplCount_ = 0;
    std::int32_t accumulatedSoundSamplOffset_ = 0;
    std::vector<std::uint8_t> soundDescription_;
};

class MXFDVConverter : public StandardDefinitionConverter<LumoDVMPEGHDBaseConverter> {
public:
    using StandardDefinitionConverter::StandardDefinitionConverter;

    // Other than 4 (or 0, no sound) is logged (once).
    int getMovieSoundChannelCount() override;
    int getMovieHeight() override;
    std::uint32_t getMovieCodec() override;
    std::vector<PictureSample> convertEssenceToPictureSamplesAndDescriptions(Essence const& essence) override;

protected:
    // DV 625 at 25 frames a second, else 525.
    Pald::StandardDefinitionExtensions const& extensionRecords() override;

private:
    bool channelCountLogged_ = false;
};

class MXFMPEGHDConverter : public LumoDVMPEGHDBaseConverter {
public:
    using LumoDVMPEGHDBaseConverter::LumoDVMPEGHDBaseConverter;

    // Other than 2, 4 or 8 (or 0, no sound) is logged (once).
    int getMovieSoundChannelCount() override;
    // The stored width widened by the codec's pixel aspect ratio; both
    // doubled for half-height pictures.
    int getMovieDisplayWidth() override;
    // A 4:2:2 Profile at High Level clip becomes the codec of its size,
    // rate, scan and bit rate in the 4:2:2 table, or none (0): the
    // conversion refuses it with formatRefusal's words. Other clips take
    // the HDV, half-height or 35 Mb/s codec of their width, rate and scan.
    int getMovieDisplayHeight() override;
    std::uint32_t getMovieCodec() override;
    // The codec the picture's sequence header calls for; 0 without one.
    std::uint32_t getCodecFromPictureEssence(Foundation::Dictionary const& essence) override;
    std::optional<std::vector<std::uint8_t>> cleanAperture() override;
    std::optional<std::vector<std::uint8_t>> pixelAspectRatio() override;
    std::optional<std::vector<std::uint8_t>> nclcColorInfo() override;
    std::optional<std::vector<std::uint8_t>> fieldInfo() override;
    std::optional<std::string> codecName() override;
    std::optional<std::string> formatRefusal() override;
    std::vector<PictureSample> convertEssenceToPictureSamplesAndDescriptions(Essence const& essence) override;

protected:
    // From the pictures shown to those that must be decoded to show them:
    // the precharge of the first one's group and the overrun of the last.
    FrameRange displayToDecodeFrameRange(FrameRange display) override;

private:
    bool is422HighLevel();
    // The clip's row of the 4:2:2 table; none for another profile or a
    // 4:2:2 format the table does not hold.
    Pald::MPEGHD422Format const* format422();

    bool channelCountLogged_ = false;
    std::uint32_t frameWithinGOP_ = 0;
};

// Where the picture's sequence header ends (the start code and its seven
// bytes), when one comes before the picture header; 0 otherwise.
std::size_t mpeg2SequenceHeaderEnd(std::span<std::uint8_t const> picture);

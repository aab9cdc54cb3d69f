// The converters of the disc's low-resolution proxies: MPEG-4 visual
// pictures packed several groups to an edit unit, and 8-bit A-law sound with
// two channels to an element. MXFGDProxyConverter writes one picture per
// sample and a stereo track per element; MXFGDDiscreteAudioProxyConverter
// writes all the sound into one interleaved eight-channel track. Both write
// through the movie layer, not in chunks.
#pragma once

#include "ConverterLibrary/FullResolutionConverters.h"
#include "ConverterLibrary/GDProxyParser.h"
#include "ConverterLibrary/LumoConverter.h"

class MXFGDProxyConverter : public StandardDefinitionConverter<LumoConverter> {
public:
    // The pictures still expected start at the metadata's duration.
    explicit MXFGDProxyConverter(Importers importers);
    explicit MXFGDProxyConverter(Foundation::Dictionary metadata);

    // The proxy format of the movie format: rate, pictures and bytes of a
    // group. Raises "Unknown Proxy Edit Rate" for another.
    struct ProxyConfig {
        std::uint16_t rateNumerator;
        std::uint16_t rateDenominator;
        std::uint8_t picturesPerGroup;
        std::uint32_t bytesPerGroup;
    };
    ProxyConfig proxyConfig();
    // Whole groups of an edit unit (382,976 bytes of them at most) times
    // their pictures.
    static std::uint32_t picturesPerEditUnit(ProxyConfig const& config);

    int getMovieWidth() override;
    int getMovieHeight() override;
    int getMovieSoundSampleRate() override { return 8000; }
    // The metadata's channel count; other than 8 is logged (once).
    int getMovieSoundChannelCount() override;
    bool getUseChunkedStorage() override { return false; }
    std::uint32_t getMovieCodec() override { return QuickTime::fourCC("mp4v"); }
    std::int16_t codecRevisionLevel() override { return 1; }
    std::int16_t imageDataVersion() override { return 2; }
    // The base description with the elementary stream descriptor.
    UniqueHandle<QuickTime::ImageDescription> getPictureSampleDescription(Foundation::Dictionary const* essence) override;
    // 'alaw', two channels of 8 bits at 8 kHz (36 bytes).
    UniqueHandle<QuickTime::SoundDescription> getSoundSampleDescription(Foundation::Dictionary const* essence) override;
    // The 'esds' payload for the metadata's decoder specific information;
    // nothing without it.
    std::optional<std::vector<std::uint8_t>> buildESDS();

    std::vector<PictureSample> convertEssenceToPictureSamplesAndDescriptions(Essence const& essence) override;
    // One stereo record per element, cut to the pictures of the edit unit.
    std::vector<SoundSample> convertEssenceToSoundSamplesAndDescriptions(Essence const& essence) override;
    // Those of the base, no more than the edit unit's pictures.
    std::vector<TimecodeSample> convertEssenceToTimecodesAndDescriptions(Essence const& essence) override;

    // Sound frames that go with a number of pictures.
    std::uint32_t soundFramesForPictures(std::uint32_t pictures);

protected:
    // Display pictures to the edit units that hold them.
    FrameRange displayToDecodeFrameRange(FrameRange display) override;
    // 625 lines' worth at 25 frames a second, else 525; progressive.
    Pald::StandardDefinitionExtensions const& extensionRecords() override;
    std::uint32_t pictureFrameCount() const { return pictureFrameCount_; }

private:
    std::uint32_t pictureFrameCount_ = 0;
    std::uint32_t totalPictureFramesRemaining_ = 0;
    bool channelCountLogged_ = false;
    std::vector<std::uint8_t> pictureDescription_;
};

class MXFGDDiscreteAudioProxyConverter : public MXFGDProxyConverter {
public:
    using MXFGDProxyConverter::MXFGDProxyConverter;

    int getMovieSoundChannelCount() override { return 1; }
    // 'alaw' of eight channels, 8 bytes a frame, with a channel layout of
    // alternating left and right.
    UniqueHandle<QuickTime::SoundDescription> getSoundSampleDescription(Foundation::Dictionary const* essence) override;
    // All elements in one record, frame by frame.
    std::vector<SoundSample> convertEssenceToSoundSamplesAndDescriptions(Essence const& essence) override;

private:
    std::vector<std::uint8_t> soundDescription_;
};

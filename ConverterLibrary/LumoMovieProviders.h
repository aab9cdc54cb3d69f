// What the movie storage, the media writers and the reference-movie makers
// ask of a converter: the movie's shape (sizes, rates, codec, flags), and
// the samples and descriptions of each edit unit's essence. The converter
// implements both; the answers given here are the ones every converter
// shares unless its format says otherwise, and the rest depend on the
// clip's metadata.
#pragma once

#include "ConverterLibrary/MediaSamples.h"

#include "Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <vector>

class LumoMovieInfoProvider {
public:
    virtual ~LumoMovieInfoProvider() = default;

    // Pixels of the stored picture; the display forms default to them.
    virtual int getMovieWidth() = 0;
    virtual int getMovieDisplayWidth() { return getMovieWidth(); }
    virtual int getMovieHeight() = 0;
    virtual int getMovieDisplayHeight() { return getMovieHeight(); }
    // The movie format's time scale and picture duration.
    virtual int getMovieTimescale() = 0;
    virtual int getMovieSampleDuration() = 0;
    virtual int getMovieSoundSampleRate() { return 0; }
    virtual int getMovieSoundChannelCount() { return 0; }
    virtual bool getDropFrame() = 0;
    virtual bool getProgressive() = 0;
    virtual bool getVBR() = 0;
    virtual bool getHalfHeight() = 0;
    virtual unsigned long getBitRate() = 0;
    virtual int getFramesPerEditUnit() = 0;
    // Edit units of the whole clip.
    virtual std::int64_t getTotalDuration() = 0;
    virtual bool isAnamorphic() = 0;
    // The movie format code of the edit rate (0 unknown).
    virtual int getMovieFormat() = 0;
    // A four-character code.
    virtual std::uint32_t getMovieCodec() { return 0; }
    virtual std::int16_t codecRevisionLevel() { return 0; }
    virtual float getMovieEditRate() = 0;
    // The essence goes to the file in large chunks written by the storage;
    // otherwise the movie layer writes each sample itself.
    virtual bool getUseChunkedStorage() { return true; }
};

class LumoMovieEssenceProvider {
public:
    virtual ~LumoMovieEssenceProvider() = default;

    // A new image description for the essence of an edit unit (none: the
    // clip's own).
    virtual UniqueHandle<QuickTime::ImageDescription>
    getPictureSampleDescription(Foundation::Dictionary const* essence) = 0;
    virtual UniqueHandle<QuickTime::SoundDescription> getSoundSampleDescription(Foundation::Dictionary const* essence)
    {
        return nullptr;
    }
    // The samples of one edit unit's essence: pictures in decode order, one
    // sound record per output channel in channel order, and the timecodes.
    using Essence = Foundation::Dictionary;
    virtual std::vector<PictureSample> convertEssenceToPictureSamplesAndDescriptions(Essence const& essence)
    {
        return {};
    }
    virtual std::vector<SoundSample> convertEssenceToSoundSamplesAndDescriptions(Essence const& essence) { return {}; }
    virtual std::vector<TimecodeSample> convertEssenceToTimecodesAndDescriptions(Essence const& essence) = 0;
    // The image description extensions, as the bytes of their records
    // (32, 8, 10 and 2 bytes); none when the format has none.
    virtual std::optional<std::vector<std::uint8_t>> cleanAperture() { return std::nullopt; }
    virtual std::optional<std::vector<std::uint8_t>> pixelAspectRatio() { return std::nullopt; }
    virtual std::optional<std::vector<std::uint8_t>> nclcColorInfo() { return std::nullopt; }
    virtual std::optional<std::vector<std::uint8_t>> fieldInfo() { return std::nullopt; }
    // The codec the picture itself calls for; the movie's codec unless the
    // format reads it from the picture.
    virtual std::uint32_t getCodecFromPictureEssence(Foundation::Dictionary const& essence) = 0;
};

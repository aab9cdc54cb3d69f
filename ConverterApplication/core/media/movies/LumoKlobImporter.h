// Card clips as the conversion engine's importers: the codec a card clip's
// characteristics name, the stand-in importer that fills the place of a
// take's part whose card is absent, and the factory the card sources and
// takes make their importers with.
#pragma once

#include "ConverterLibrary/FullResolutionConverters.h"
#include "Foundation/Value.h"
#include "ObjectAPI/PaldMXF.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoKlobWexoFileReader;
namespace nsWexoFile {
class WexoFileBuffer;
class WexoFileClip;
}

namespace LumoKlobCodec {
// The card codec for the metadata's display width, its display height
// (doubled when not progressive: an interlaced clip is looked up by its
// frame height), bit rate, edit rate and scan; 0 when none fits.
std::uint32_t movieCodecForMetadata(Foundation::Dictionary const& metadata);
} // namespace LumoKlobCodec

// An absent part of a take: only its length in frames, and that it stands
// in for media that is not there.
class LumoKlobStandinImporter : public PaldMXF {
public:
    explicit LumoKlobStandinImporter(long long duration) : duration_(duration) {}

    long long duration() const override { return duration_; }
    std::shared_ptr<PaldMXFSequentialReader> createSequentialReader() override { return nullptr; }
    std::shared_ptr<PaldMXFRandomReader> createRandomReader() override { return nullptr; }
    std::shared_ptr<PaldMXFIndexTable> indexTable() override { return nullptr; }
    std::shared_ptr<PaldNRTMetadata> nrtMetadata() const override { return nullptr; }
    std::optional<Foundation::Dictionary> const& userMetadata() const override { return userMetadata_; }
    void setStream(std::shared_ptr<PaldMXFStream>) override {}
    std::shared_ptr<PaldMXFStream> stream() const override { return nullptr; }
    void setPath(std::optional<std::string>) override {}
    std::optional<std::string> const& path() const override { return path_; }
    bool placeholder() const override { return true; }
    void cancel() override {}

private:
    long long duration_;
    std::optional<Foundation::Dictionary> userMetadata_;
    std::optional<std::string> path_;
};

// One card clip file as an importer, and as its own index table. Every
// frame is one edit unit; its picture and each sound channel come in
// buffers that are used again for the next frame unless something still
// holds the bytes handed out, so a frame kept past the next read keeps its
// own. The clip is opened on the first operation that needs it and what
// the reader raises passes on.
class LumoKlobImporterImpl : public PaldMXF, public PaldMXFIndexTable,
                             public std::enable_shared_from_this<LumoKlobImporterImpl> {
public:
    explicit LumoKlobImporterImpl(std::shared_ptr<LumoKlobWexoFileReader> reader);
    ~LumoKlobImporterImpl() override;

    void setReader(std::shared_ptr<LumoKlobWexoFileReader> reader);

    // Built anew on each request: "EssenceFormat" 2, the channel count, the
    // duration and origin in frames, the edit rate, the bit rate with the
    // profile and level it implies, the scan, the picture's sizes (half the
    // height for interlaced pictures) and the UMID.
    std::optional<Foundation::Dictionary> const& userMetadata() const override;
    long long duration() const override;
    std::shared_ptr<PaldMXFSequentialReader> createSequentialReader() override;
    std::shared_ptr<PaldMXFRandomReader> createRandomReader() override;
    std::shared_ptr<PaldMXFIndexTable> indexTable() override { return shared_from_this(); }
    std::shared_ptr<PaldNRTMetadata> nrtMetadata() const override { return nullptr; }
    void setStream(std::shared_ptr<PaldMXFStream>) override {}
    std::shared_ptr<PaldMXFStream> stream() const override { return nullptr; }
    void setPath(std::optional<std::string>) override {}
    std::optional<std::string> const& path() const override { return path_; }
    bool placeholder() const override { return false; }
    void cancel() override {}

    bool frameExistsAtIndex(long long index);
    // {"Picture", "SoundChannels"} of the frame; nothing past the clip.
    std::optional<Foundation::Dictionary> frameEssenceAtIndex(long long index);

    // --- the index table: only the display and decode orders ------------------------
    // Each raises "[LumoKlobImporter <operation>]".
    long long countOfEditUnit() override;
    std::int8_t countOfElementPerEditUnit() override;
    long long fileOffsetForEditUnit(long long editUnit, std::int8_t element) override;
    long long byteCountForEditUnit(long long editUnit, std::int8_t element) override;
    std::uint8_t flagsForEditUnit(long long editUnit) override;
    std::int8_t displayOffsetForEditUnit(long long decodeIndex) override;
    // The second key frame listed as a sync sample at or before the shown
    // frame's stored position (0 when there is none); a display index
    // outside the clip raises "display index out of range".
    long long prechargeDecodeIndexForDisplayIndex(long long displayIndex) override;
    long long overrunDecodeIndexForDisplayIndex(long long displayIndex) override;
    // Per display position, the stored position minus it. Without a sample
    // duration or composition offsets every frame is stored where it is
    // shown; an offset that maps a frame outside the clip raises "storage to
    // display index out of range".
    std::vector<std::int32_t> const& inverseOffsetTable();
    // The table of composition offsets `offsets` (one per stored frame) at
    // the sample duration, for a clip of `frames` frames.
    static std::vector<std::int32_t> inverseOffsetTable(std::vector<std::int32_t> const& offsets,
                                                        std::int64_t sampleDuration, std::size_t frames);

private:
    // The user metadata of a clip the reader opened; the reader's failures
    // propagate.
    static Foundation::Dictionary metadataOf(nsWexoFile::WexoFileClip const& clip);

    std::shared_ptr<LumoKlobWexoFileReader> reader_;
    std::shared_ptr<nsWexoFile::WexoFileBuffer> video_;
    std::vector<std::shared_ptr<nsWexoFile::WexoFileBuffer>> audio_;
    std::vector<std::int32_t> inverse_;
    bool inverseMade_ = false;
    mutable std::optional<Foundation::Dictionary> userMetadata_;
    std::optional<std::string> path_;
};

class LumoKlobImporterFactory {
public:
    // The card clip importer over the file.
    static std::shared_ptr<PaldMXF> importerWithPath(std::string const& path);
    static std::shared_ptr<PaldMXF> standinImporterWithDuration(long long duration);
};

// The card clips' converter: MPEG HD pictures as they are, with what the card
// essence does not carry itself taken from the card tables (the codec, the
// aperture, pixel aspect and field records, the sound description) and the
// timecode synthesised per frame.
class LumoKlobConverter : public MXFMPEGHDConverter {
public:
    using MXFMPEGHDConverter::MXFMPEGHDConverter;

    std::uint32_t getMovieCodec() override;
    std::uint32_t getCodecFromPictureEssence(Foundation::Dictionary const&) override { return getMovieCodec(); }
    // Each raises "Unknown codec" for a codec the card tables do not hold.
    std::optional<std::vector<std::uint8_t>> cleanAperture() override;
    std::optional<std::vector<std::uint8_t>> pixelAspectRatio() override;
    std::optional<std::vector<std::uint8_t>> fieldInfo() override;
    std::optional<std::string> codecName() override;
    // 48 kHz big-endian 16-bit linear PCM of one channel.
    UniqueHandle<QuickTime::SoundDescription> getSoundSampleDescription(Foundation::Dictionary const* essence) override;
    // The reader hands the samples over little-endian: each is exchanged
    // back as it is copied for the chunk, so the movie holds the file's
    // bytes and the shared essence stays as it was.
    std::vector<SoundSample> convertEssenceToSoundSamplesAndDescriptions(Essence const& essence) override;
    std::vector<TimecodeSample> convertEssenceToTimecodesAndDescriptions(Essence const& essence) override;

protected:
    // An absent part of a take keeps its time in every track, as an empty
    // stretch, so the movie lasts the whole take.
    void standInForPlaceholder(std::uint64_t frames) override;
    // A selection end that lies in an absent part stays where it is: there
    // is nothing to decode there.
    FrameRange displayToDecodeFrameRange(FrameRange display) override;

private:
    std::vector<std::uint8_t> klobSoundDescription_;
    std::uint64_t framesConverted_ = 0;
};

class LumoKlobConverterFactory {
public:
    // From the user metadata of the first importer that is no stand-in:
    // essence format 2 gives a card converter, another is logged ("Unknown
    // essence format: %d"); none without such metadata.
    static std::shared_ptr<LumoConverter> createWithImporters(std::vector<std::shared_ptr<PaldMXF>> const& importers);
    static std::shared_ptr<LumoConverter> createWithMetadata(Foundation::Dictionary metadata);
};

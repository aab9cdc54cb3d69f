/*
 * Works out, from a converter's metadata, what a reference movie must know before its tracks are
 * laid out: the sound cadence, the span of media to present, and the number, sample width and
 * description of the sound tracks. The sound answers branch on the metadata's EssenceFormat, and a
 * format without a case ends in an exception. Times go through the checked helpers, so an overflow
 * throws. No result is kept between calls, but correctedStartEndTimes replaces the converter's
 * selection, and a conversion run later on the same converter would start from that one.
 */
#include "ConverterLibrary/IndexMovieMakerUtils.h"

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/FullResolutionConverters.h"
#include "ConverterLibrary/LumoConverter.h"

#include "QuickTime/CoreAudio.h"
#include "QuickTime/Descriptions.h"

using namespace QuickTime;

namespace {

// Answers -1 both without metadata and without the key, so that a missing format falls into the
// default cases below instead of passing for format 0, which is a real one.
int essenceFormat(LumoConverter& converter)
{
    auto const& metadata = converter.userMetadata();
    if (!metadata)
        return -1;
    Foundation::Value const& format = Foundation::valueForKey(*metadata, "EssenceFormat");
    return format.isNull() ? -1 : static_cast<int>(format.integerValue());
}

[[noreturn]] void unsupportedCodec()
{
    Pald::throwMovieConversionException(paramErr, "Unsupported codec");
}

// A clip's duration and its decode corrections come from the file: a time
// they give that leaves 64 bits belongs to no movie, and is refused rather
// than wrapped into a wrong edit.
[[noreturn]] void timeOutOfRange()
{
    Pald::throwMovieConversionException(paramErr, "Clip time out of range in correctedStartEndTimes");
}

std::int64_t checkedSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum;
    // The builtin reports whether the exact result fits. A plain signed addition that overflowed
    // would be undefined, and could not be tested for afterwards.
    if (__builtin_add_overflow(a, b, &sum))
        timeOutOfRange();
    return sum;
}

std::int64_t checkedDifference(std::int64_t a, std::int64_t b)
{
    std::int64_t difference;
    if (__builtin_sub_overflow(a, b, &difference))
        timeOutOfRange();
    return difference;
}

std::int64_t checkedProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t product;
    if (__builtin_mul_overflow(a, b, &product))
        timeOutOfRange();
    return product;
}

} // namespace

namespace IndexMovieMakerUtils {

std::shared_ptr<SequenceGenerator> sequenceGenerator(LumoConverter& converter)
{
    auto const rate = static_cast<unsigned long>(converter.getMovieSoundSampleRate());
    switch (converter.getMovieFormat()) {
    case 1:
        return std::make_shared<FilmGenerator>(rate);
    case 2:
        return std::make_shared<PALGenerator>(rate);
    case 3:
        return std::make_shared<NTSCGenerator>(rate);
    default:
        Pald::throwMovieConversionException(paramErr, "Unknown format");
    }
}

CorrectedRange correctedStartEndTimes(LumoConverter& converter, OSType mediaType)
{
    if (mediaType == TimeCodeMediaType || mediaType == kQTQuartzComposerMediaType)
        Pald::throwMovieConversionException(paramErr, "Invalid media type in correctedStartEndTimes");
    // Frame ranges include their last frame: a Duration of 100 selects frames 0 to 99.
    std::int64_t const last = checkedDifference(converter.metadataInteger("Duration"), 1);
    converter.setSelection(0, static_cast<std::uint64_t>(last));
    FrameRange const whole{0, last};
    LumoConverter::DecodeRange const decode = converter.decodeRangeForDisplay(whole);
    // The proxy's decode range counts edit units of many pictures; its
    // pictures are the display frames themselves.
    FrameRange const range = essenceFormat(converter) == 3 ? whole : decode.range;
    std::int64_t const start = checkedSum(range.start, decode.insertStartFrameCorrection);
    // The last frame included becomes an end not included. With 100 frames, a decode range shifted
    // by an origin of 2 to 2..101 and no corrections, start is 2 and end is 102.
    std::int64_t const end = checkedSum(checkedDifference(range.end, decode.durationCorrection), 1);
    std::int64_t const sampleDuration = converter.getMovieSampleDuration();
    CorrectedRange answer;
    if (mediaType == SoundMediaType) {
        // Exact: frames x picture duration x sound rate / movie time scale,
        // truncated toward zero. A float factor would be samples off at a
        // million frames.
        std::int64_t const timescale = converter.getMovieTimescale();
        std::int64_t const rate = converter.getMovieSoundSampleRate();
        // A time scale of zero answers the empty range 0 to 0 instead of dividing by it.
        if (timescale == 0)
            return answer;
        // Dividing last keeps the fraction up to the end: frame 2, with pictures of 1001 units,
        // 48,000 samples a second and a time scale of 30,000, is 96,096,000 / 30,000 = 3203.2,
        // hence sample 3203.
        answer.startTime = checkedProduct(checkedProduct(start, sampleDuration), rate) / timescale;
        answer.endTime = checkedProduct(checkedProduct(end, sampleDuration), rate) / timescale;
    } else {
        answer.startTime = checkedProduct(start, sampleDuration);
        answer.endTime = checkedProduct(sampleDuration, end);
    }
    return answer;
}

int bytesPerSoundSample(LumoConverter& converter)
{
    switch (essenceFormat(converter)) {
    case 0:
        // The frame size that getD10SoundSampleDescription declares; the two must change together.
        return 32;
    case 1:
    case 2:
        // The width the converter describes the sound with.
        if (auto* const base = dynamic_cast<LumoDVMPEGHDBaseConverter*>(&converter))
            return base->soundBytesPerSample();
        // Bits to whole bytes: 16 gives 2, 24 gives 3.
        return static_cast<int>(converter.metadataInteger("QuantizationBits") / 8);
    case 3:
        return 2;
    default:
        unsupportedCodec();
    }
}

int getMovieAudioTrackCount(LumoConverter& converter)
{
    switch (essenceFormat(converter)) {
    case 0:
        return 1;
    case 1:
    case 2:
        return converter.getMovieSoundChannelCount();
    case 3:
        // Two channels share a track, so 8 channels make 4 tracks; an odd last channel adds none.
        return converter.getMovieSoundChannelCount() / 2;
    default:
        unsupportedCodec();
    }
}

std::shared_ptr<LumoHandle> getSoundSampleDescriptionForIndexMovie(LumoConverter& converter)
{
    switch (essenceFormat(converter)) {
    case 0:
        return getD10SoundSampleDescription(converter);
    case 1:
    case 2:
    case 3: {
        // The unique handle gives up ownership before the shared one is made, so its destructor
        // does not dispose of the memory that the answer refers to.
        UniqueHandle<SoundDescription> description = converter.getSoundSampleDescription(nullptr);
        return LumoHandle::handleWithHandle(reinterpret_cast<Handle>(description.release()));
    }
    default:
        unsupportedCodec();
    }
}

std::shared_ptr<LumoHandle> getD10SoundSampleDescription(LumoConverter& converter)
{
    AudioStreamBasicDescription format;
    format.mSampleRate = 48000.0;
    format.mFormatID = fourCC("8Aes");
    format.mFormatFlags = kAudioFormatFlagsAreAllClear;
    format.mBytesPerPacket = 32;
    // One frame a packet makes the sound constant in rate whatever the channel count: 48,000
    // packets of 32 bytes, or 1,536,000 bytes a second.
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 32;
    format.mChannelsPerFrame = static_cast<UInt32>(converter.getMovieSoundChannelCount());
    format.mBitsPerChannel = static_cast<UInt32>(converter.metadataInteger("QuantizationBits"));
    SoundDescriptionHandle description = nullptr;
    OSStatus const status = QTSoundDescriptionCreate(&format, nullptr, 0, nullptr, 0,
                                                     kQTSoundDescriptionKind_Movie_Version2, &description);
    if (status != noErr)
        Pald::throwMovieConversionException(status, "QTSoundDescriptionCreate");
    return LumoHandle::handleWithHandle(reinterpret_cast<Handle>(description));
}

} // namespace IndexMovieMakerUtils

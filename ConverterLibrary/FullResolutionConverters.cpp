/*
 * Turns the edit units of D-10, DV and MPEG-2 HD clips into movie samples, and picks the codec
 * code and picture extensions from the clip's metadata. A picture goes out as bytes the converter
 * made or rewrote, if there are any, followed by a span into the reader's own data, so the bulk of
 * it isn't copied here. D-10 sound is split from one interleaved element into channels, possibly
 * ahead of time on the reading thread; DV and MPEG HD sound is passed on element by element. For
 * MPEG HD, displayToDecodeFrameRange has to run before the units are converted, because the sound
 * conversion counts up to the correction it stores. The pictures must then arrive in coding order,
 * since display offsets come from a running count within the group.
 */
#include "ConverterLibrary/FullResolutionConverters.h"

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/EssenceBytes.h"
#include "ConverterLibrary/ImageExtensions.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/MPEG2Pictures.h"
#include "ConverterLibrary/MovieFormats.h"
#include "ConverterLibrary/SoundDescriptions.h"

#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "QuickTime/Descriptions.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

using namespace QuickTime;
namespace Extensions = Pald::ImageExtensions;

namespace {

// A count the metadata gives, logged once when it is not one of those
// expected. A clip without sound says 0 channels, which is valid: the
// channel counts list it.
int loggedOnce(int value, std::initializer_list<int> expected, bool& logged, char const* format)
{
    // The flag is set only when something is logged, so expected values leave it clear and a later
    // odd one still gets its line.
    if (!logged && std::find(expected.begin(), expected.end(), value) == expected.end()) {
        Foundation::log(format, value);
        logged = true;
    }
    // An unexpected value is passed on unchanged: the log line is a notice, not a check, so
    // callers must bound the value themselves.
    return value;
}

// One channel of an AES3 element, `Bytes` a sample, from its first slot on:
// the 24 audio bits sit above the slot's four low bits, so shifted up by
// four they fill bits 31 to 8, and their top bytes go out big-endian. One
// pass, no branch a sample.
template <int Bytes>
void splitChannel(std::uint8_t const* slots, std::size_t count, std::uint8_t* out)
{
    // A group of eight 4-byte slots is 32 bytes, so stepping by 32 stays on the same channel; the
    // caller has already moved `slots` to that channel's first slot.
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t const* const slot = slots + 32 * i;
        // Slot bytes 5F 34 12 C0 read as 0xC012345F; the shift pushes the top four bits out and
        // gives 0x012345F0, so a 3-byte sample is 01 23 45. The slot's low four bits end up in the
        // last byte, which is not written.
        std::uint32_t const word = (std::uint32_t{slot[0]} | std::uint32_t{slot[1]} << 8 |
                                    std::uint32_t{slot[2]} << 16 | std::uint32_t{slot[3]} << 24)
                                   << 4;
        std::uint8_t* const sample = out + Bytes * i;
        sample[0] = static_cast<std::uint8_t>(word >> 24);
        // Smaller sizes simply drop the lower bytes, without rounding: the same word gives 01 23
        // at two bytes a sample.
        if constexpr (Bytes > 1)
            sample[1] = static_cast<std::uint8_t>(word >> 16);
        if constexpr (Bytes > 2)
            sample[2] = static_cast<std::uint8_t>(word >> 8);
        // The audio has 24 bits, so a fourth byte has nothing to carry and is zero.
        if constexpr (Bytes > 3)
            sample[3] = 0;
    }
}

// The edit unit's AES3 element, the first sound element: a 4-byte header
// whose last byte marks the channels that carry sound, then samples of
// eight 4-byte little-endian slots, whatever the channel count. Empty when
// there is none or it is shorter than its header.
std::span<std::uint8_t const> aes3Element(Foundation::Dictionary const& essence)
{
    // Later elements are ignored here. The length check is what lets the callers read byte 3 and
    // subtract 4 from the size without wrapping around.
    std::vector<std::span<std::uint8_t const>> const elements = EssenceBytes::soundElements(essence);
    if (elements.empty() || elements.front().size() < 4)
        return {};
    return elements.front();
}

// The first `channelCount` channels of an AES3 element (at most 8), `bytes`
// a sample: each that the element marks as carrying sound split from it,
// each that it does not as the element's length of silence, so that every
// channel's track keeps the pictures' pace whichever channels a recorder
// fed. `split` has a bit for each channel made.
struct AES3Channels {
    std::vector<std::vector<std::uint8_t>> channels;
    std::uint32_t split = 0;
    // What they were split from and how, for the conversion that finds
    // them made in advance.
    std::uint8_t const* element = nullptr;
    // With `element` this identifies the source by address and length; the contents are not
    // compared.
    std::size_t size = 0;
    int channelCount = 0;
    int bytes = 0;
};

AES3Channels splitAES3(std::span<std::uint8_t const> element, int channelCount, int bytes)
{
    // The source and the settings are recorded before the size check, so even a split that made
    // nothing can be recognised as the one for this element.
    AES3Channels split;
    split.element = element.data();
    split.size = element.size();
    split.channelCount = channelCount;
    split.bytes = bytes;
    // Such input leaves `channels` empty and `split` at 0, so a reader must test a channel's bit
    // before indexing `channels`.
    if (element.size() < 4 || bytes < 1 || bytes > 4)
        return split;
    std::uint8_t const valid = element[3];
    // Samples per channel; an incomplete last group is dropped by the division. An element of
    // 61444 bytes holds (61444 - 4) / 32 = 1920 samples.
    std::size_t const count = (element.size() - 4) / 32;
    std::uint8_t const* const samples = element.data() + 4;
    // A group has eight slots, so a larger count is cut to 8, and a negative one gives no
    // channels.
    split.channels.resize(static_cast<std::size_t>(std::clamp(channelCount, 0, 8)));
    for (int channel = 0; channel < channelCount && channel < 8; ++channel) {
        std::vector<std::uint8_t>& out = split.channels[static_cast<std::size_t>(channel)];
        split.split |= 1u << channel;
        // Bit 0 stands for the first channel. With a mark of 0x0F and eight channels, 0 to 3 are
        // split and 4 to 7 are filled with zeros; all eight have their bit in `split`.
        if ((valid >> channel & 1) == 0) {
            out.assign(count * static_cast<std::size_t>(bytes), 0);
            continue;
        }
        out.resize(count * static_cast<std::size_t>(bytes));
        std::uint8_t const* const slots = samples + 4 * channel;
        // Choosing the size once per channel makes it a compile-time constant in the sample loop.
        // The default case can only be 4, as other sizes returned above.
        switch (bytes) {
        case 1:
            splitChannel<1>(slots, count, out.data());
            break;
        case 2:
            splitChannel<2>(slots, count, out.data());
            break;
        case 3:
            splitChannel<3>(slots, count, out.data());
            break;
        default:
            splitChannel<4>(slots, count, out.data());
            break;
        }
    }
    return split;
}

constexpr std::uint32_t SequenceHeaderCode = 0x000001B3;
constexpr std::uint32_t PictureStartCode = 0x00000100;
// The start code's four bytes and seven more, which reach through the bit rate: width, height,
// aspect ratio, frame rate and bit rate take 12 + 12 + 4 + 4 + 18 = 50 bits, ending in the seventh
// byte. Code that rewrites the bit rate needs all of these bytes in its copy.
constexpr std::size_t SequenceHeaderLength = 4 + 7;

} // namespace

std::size_t mpeg2SequenceHeaderEnd(std::span<std::uint8_t const> picture)
{
    // Starting from all ones keeps a match from happening before four real bytes are in. Starting
    // from zero, the two bytes 01 00 would already look like a picture start code.
    std::uint32_t window = 0xFFFFFFFF;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        window = window << 8 | picture[i];
        // A sequence header after the picture header would not belong to this picture's start, so
        // the search ends here.
        if (window == PictureStartCode)
            return 0;
        if (window == SequenceHeaderCode) {
            // `i` is on the last byte of the start code, so i - 3 is its first. A header at offset
            // 0 is found at i = 3 and ends at 11; one cut short by the end of the data counts as
            // absent.
            std::size_t const end = i - 3 + SequenceHeaderLength;
            return end <= picture.size() ? end : 0;
        }
    }
    return 0;
}

// ---- D-10 -------------------------------------------------------------------------------

int RUZU10Converter::getMovieSoundChannelCount()
{
    return loggedOnce(static_cast<int>(metadataInteger("ChannelCount")), {0, 4, 8}, channelCountLogged_,
                      "D-10/Mivo converter: expected number of sound channels to be 4 or 8, not %d");
}

int RUZU10Converter::getMovieSoundSampleSize()
{
    // Whole bytes by integer division: 16 and 20 bits both give 2, 24 gives 3. essencePreparation
    // must use the same division, or its split won't match the conversion's.
    return loggedOnce(static_cast<int>(metadataInteger("QuantizationBits") / 8), {2, 3}, sampleSizeLogged_,
                      "D-10/Mivo converter: expected sample size of sound channels to be 2 or 3, not %d");
}

std::uint32_t RUZU10Converter::getMovieCodec()
{
    bool const pal = getMovieFormat() == Pald::MovieFormat25;
    // The rate must match to the bit; the frame rate then picks the last letter, so 40000000 at 25
    // frames a second is "mx4p".
    switch (getBitRate()) {
    case 30000000:
        return pal ? fourCC("mx3p") : fourCC("mx3n");
    case 40000000:
        return pal ? fourCC("mx4p") : fourCC("mx4n");
    case 50000000:
        return pal ? fourCC("mx5p") : fourCC("mx5n");
    default:
        return fourCC("mx5n");
    }
}

Pald::StandardDefinitionExtensions const& RUZU10Converter::extensionRecords()
{
    return getMovieFormat() == Pald::MovieFormat25 ? Extensions::D10_625 : Extensions::D10_525;
}

std::vector<PictureSample> RUZU10Converter::convertEssenceToPictureSamplesAndDescriptions(Essence const& essence)
{
    Foundation::Data const* value = PaldMXFEssenceAccessors::pictureElement(essence);
    if (value == nullptr)
        LumoExtensions::throwString("No picture essence was found when processing Mivo content");
    Foundation::Data const* key = PaldMXFEssenceAccessors::pictureElementKey(essence);
    if (key == nullptr)
        LumoExtensions::throwString("No picture key was found when processing Mivo content");
    // Four BER bytes say at most 2^24 - 1: a longer picture cannot be
    // written as the KLV item it was.
    if (value->size() >= (std::size_t{1} << 24))
        Pald::throwMovieConversionException(paramErr, "The D-10 picture element is too large for a four-byte length");

    std::span<std::uint8_t const> const picture = EssenceBytes::of(*value);
    PictureSample sample;
    // The item's key and length are the converter's bytes; the value stays
    // the reader's until it is copied into the chunk.
    sample.sample.reserve(20);
    // The key is brought to exactly 16 bytes, cut or padded with zeros, and the length adds 4, so
    // the value starts at byte 20 of the stored item.
    sample.sample.assign(key->begin(), key->end());
    sample.sample.resize(16);
    std::array<std::uint8_t, 4> const length = Pald::ConvertToBER(static_cast<std::uint32_t>(picture.size()));
    sample.sample.insert(sample.sample.end(), length.begin(), length.end());
    // `shared` is a span and owns nothing; `keep` holds the Data it was taken from and travels
    // with the sample.
    sample.shared = picture;
    sample.keep = *value;
    if (isAnamorphic()) {
        // The aspect ratio code of the sequence header says 16:9 (3); only
        // the bytes up to it are the converter's own.
        std::uint8_t const* header = Pald::FindSectionInFrame(SequenceHeaderCode, picture.data(), picture.size());
        // The aspect ratio sits in the eighth byte from the start code, after four code bytes and
        // three of width and height, so a header with fewer bytes left is not touched.
        if (header != nullptr && static_cast<std::size_t>(picture.data() + picture.size() - header) >= 8) {
            // With the header at offset 0, bytes 0 to 7 move into the converter's part and the
            // shared part starts at 8. The total stays the same, so the KLV length written above
            // still holds.
            std::size_t const through = static_cast<std::size_t>(header - picture.data()) + 8;
            sample.sample.insert(sample.sample.end(), picture.begin(), picture.begin() + static_cast<long>(through));
            std::uint8_t& aspect = sample.sample.back();
            // The upper half of the byte is the aspect ratio, the lower half the frame rate code,
            // which must be kept: 0x23 (4:3 at 25 frames) becomes 0x33.
            aspect = static_cast<std::uint8_t>(0x30 | (aspect & 0x0F));
            sample.shared = picture.subspan(through);
        }
    }
    sample.description = getPictureSampleDescription(&essence);
    // D-10 pictures are intra-coded, so decoding can start at any of them.
    sample.sync = true;
    std::vector<PictureSample> samples;
    samples.push_back(std::move(sample));
    return samples;
}

UniqueHandle<SoundDescription> RUZU10Converter::getSoundSampleDescription(Foundation::Dictionary const*, int bytes)
{
    UniqueHandle<SoundDescription> description =
        EssenceBytes::clearedHandle<SoundDescription>(sizeof(SoundDescriptionV1), Pald::ThrowOOMConverterSoundEssence);
    auto& record = *reinterpret_cast<SoundDescriptionV1*>(*description);
    record.desc.descSize = sizeof(SoundDescriptionV1);
    record.desc.dataFormat = fourCC("twos");
    record.desc.dataRefIndex = 1;
    record.desc.version = 1;
    record.desc.numChannels = 1;
    record.desc.sampleSize = static_cast<SInt16>(bytes * 8);
    // 48000 in 16.16 fixed point is 0xBB800000, beyond the positive range of a signed 32-bit
    // Fixed, hence the unsigned cast.
    record.desc.sampleRate = static_cast<UnsignedFixed>(IntToFixed(getMovieSoundSampleRate()));
    // For uncompressed sound of one channel, packet, frame and sample are the same thing, so the
    // three byte counts below are equal: 3 for 24-bit sound.
    record.samplesPerPacket = 1;
    record.bytesPerPacket = static_cast<UInt32>(bytes);
    record.bytesPerFrame = static_cast<UInt32>(bytes);
    record.bytesPerSample = static_cast<UInt32>(bytes);
    return description;
}

std::vector<SoundSample> RUZU10Converter::convertEssenceToSoundSamplesAndDescriptions(Essence const& essence)
{
    std::vector<SoundSample> channels;
    std::span<std::uint8_t const> const element = aes3Element(essence);
    if (element.empty())
        return channels;
    std::size_t const count = (element.size() - 4) / 32;
    // The cap matches the eight slots of a group and keeps the loop below within the channels
    // splitAES3 can make.
    int const channelCount = std::min(getMovieSoundChannelCount(), 8);
    int const bytes = getMovieSoundSampleSize();
    // The reading thread split this very element the same way, or the
    // split happens here.
    auto* const prepared = static_cast<AES3Channels*>(preparedEssence().get());
    // The prepared split is used only if it came from these very bytes with the same settings;
    // otherwise the element is split again. Its channels are moved out, so one prepared split
    // serves one conversion.
    AES3Channels split = prepared != nullptr && prepared->element == element.data() &&
                                 prepared->size == element.size() && prepared->channelCount == channelCount &&
                                 prepared->bytes == bytes
                             ? std::move(*prepared)
                             : splitAES3(element, channelCount, bytes);
    // The result has an entry per channel even when nothing could be split, so an index stays tied
    // to its channel; entries without a split bit are left as default records.
    channels.resize(static_cast<std::size_t>(std::max(channelCount, 0)));
    for (int channel = 0; channel < channelCount; ++channel) {
        if ((split.split >> channel & 1) == 0)
            continue;
        SoundSample& sound = channels[static_cast<std::size_t>(channel)];
        sound.sample = std::move(split.channels[static_cast<std::size_t>(channel)]);
        sound.description = getSoundSampleDescription(&essence, bytes);
        sound.count = count;
        sound.bytesPerSample = bytes;
    }
    return channels;
}

LumoConverter::EssencePreparation RUZU10Converter::essencePreparation()
{
    // The counts every unit's conversion takes, read once here (the
    // conversion logs unexpected ones).
    int const channelCount = std::min(static_cast<int>(metadataInteger("ChannelCount")), 8);
    // Both values must be worked out as the conversion does it, including the cap at 8, or the
    // comparison there fails and the work on the reading thread is wasted.
    int const bytes = static_cast<int>(metadataInteger("QuantizationBits") / 8);
    // The lambda holds two integers and not the converter, so the reading thread touches neither
    // the metadata nor the logged flags.
    return [channelCount, bytes](Foundation::Dictionary const& essence) -> std::shared_ptr<void> {
        std::span<std::uint8_t const> const element = aes3Element(essence);
        if (element.empty())
            return nullptr;
        // The pointer is passed on as void; the conversion casts it back to AES3Channels, so the
        // type made here and the cast there must change together.
        return std::make_shared<AES3Channels>(splitAES3(element, channelCount, bytes));
    };
}

// ---- DV and MPEG HD ---------------------------------------------------------------------

int LumoDVMPEGHDBaseConverter::soundBytesPerSample()
{
    std::int64_t const bits = metadataInteger("QuantizationBits");
    if (bits == 16)
        return 2;
    // Sizes between 17 and 24 bits are taken as stored in three bytes: 20-bit sound gives 3 here,
    // where the D-10 division gives 2.
    if (bits > 16 && bits <= 24)
        return 3;
    // Only AES3 sound descriptors give a DV or MPEG HD clip its sample size:
    // none means the sound is wrapped otherwise (as WAVE), whatever its size.
    if (bits == 0)
        Pald::throwMovieConversionException(
            paramErr, "A DV or MPEG HD clip whose sound is not wrapped as AES3 (WAVE, for one) is not a clip this "
                      "system converts: it reads their sound as AES3, one channel per track");
    Pald::throwMovieConversionException(paramErr, "Unsupported sound sample size");
}

UniqueHandle<SoundDescription> LumoDVMPEGHDBaseConverter::getSoundSampleDescription(Foundation::Dictionary const*)
{
    // The description depends on the clip and not on the unit, so it is built at the first call
    // and kept as bytes; every call hands out a handle of its own made from them.
    if (soundDescription_.empty()) {
        auto const bytes = static_cast<UInt32>(soundBytesPerSample());
        SoundDescriptionHandle made = nullptr;
        OSStatus const status = Pald::HDV::GetFullAudioDescription(getMovieSoundSampleRate(), bytes, 1, bytes * 8, &made);
        // A success status with no handle would otherwise raise an exception carrying "no error",
        // so it is reported as out of memory.
        if (status != noErr || made == nullptr)
            Pald::throwMovieConversionException(status == noErr ? memFullErr : status, "GetFullAudioDescription");
        // The owner releases the handle at the end of this block, also if copying its bytes
        // throws.
        UniqueHandle<SoundDescription> owner(made);
        soundDescription_ = EssenceBytes::ofHandle(reinterpret_cast<Handle>(made));
    }
    return EssenceBytes::soundDescription(soundDescription_);
}

std::vector<SoundSample> LumoDVMPEGHDBaseConverter::convertEssenceToSoundSamplesAndDescriptions(Essence const& essence)
{
    std::vector<std::span<std::uint8_t const>> const elements = EssenceBytes::soundElements(essence);
    std::vector<SoundSample> channels(elements.size());
    if (elements.empty())
        return channels;
    // Asked for only once there is sound: soundBytesPerSample raises for a clip without a sample
    // size, and a unit without sound elements must not fail for that.
    auto const bytes = static_cast<std::size_t>(soundBytesPerSample());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SoundSample& sound = channels[i];
        // An element of 5761 bytes at 3 bytes a sample counts as 1920 samples, and 5760 bytes are
        // passed on.
        sound.count = elements[i].size() / bytes;
        // Whole samples only: a stray byte would shift every later one.
        sound.shared = elements[i].first(sound.count * bytes);
        sound.description = getSoundSampleDescription(&essence);
        // The first element stands for the whole unit, so a unit counts once however many channels
        // it has. Units without sound have returned above and are not counted.
        if (i == 0 && insertStartFrameCorrection_ != 0) {
            // The sound drops exactly the samples of the pictures dropped at
            // the start.
            accumulatedSoundSamplOffset_ += static_cast<std::int32_t>(sound.count);
            // The samples are summed because units can differ in length: at 29.97 frames a second,
            // two dropped pictures may cover 1602 + 1601 = 3203 samples. The equality test hands
            // the total to the sound media once, at the last dropped unit; later units go on
            // counting without effect.
            accumulatedSoundSamplCount_ += 1;
            if (accumulatedSoundSamplCount_ == insertStartFrameCorrection_)
                for (auto const& media : soundMedia())
                    media->setInsertTimeCorrection(accumulatedSoundSamplOffset_);
        }
    }
    return channels;
}

PictureSample LumoDVMPEGHDBaseConverter::convertEssenceToPictureSample(Essence const& essence)
{
    Foundation::Data const* const value = PaldMXFEssenceAccessors::pictureElement(essence);
    if (value == nullptr || value->empty())
        throw Foundation::Exception("No Picture Essence", "The MXF file contains no picture essence");
    PictureSample sample;
    // Nothing is copied: `sample.sample` stays empty and the whole picture is shared. The
    // description and the coding details are left to the caller.
    sample.shared = EssenceBytes::of(*value);
    sample.keep = *value;
    return sample;
}

int MXFDVConverter::getMovieSoundChannelCount()
{
    return loggedOnce(static_cast<int>(metadataInteger("ChannelCount")), {0, 4}, channelCountLogged_,
                      "DV importer: expected number of sound channels to be 4. Instead I got %d");
}

int MXFDVConverter::getMovieHeight()
{
    // The height follows from the frame rate alone, not from a stored height.
    return getMovieFormat() == Pald::MovieFormat25 ? 576 : 480;
}

std::uint32_t MXFDVConverter::getMovieCodec()
{
    // The blank in "dvc " is part of the code, which must have four characters.
    return getMovieFormat() == Pald::MovieFormat25 ? fourCC("dvcp") : fourCC("dvc ");
}

Pald::StandardDefinitionExtensions const& MXFDVConverter::extensionRecords()
{
    return getMovieFormat() == Pald::MovieFormat25 ? Extensions::DV_625 : Extensions::DV_525;
}

std::vector<PictureSample> MXFDVConverter::convertEssenceToPictureSamplesAndDescriptions(Essence const& essence)
{
    std::vector<PictureSample> samples;
    samples.push_back(convertEssenceToPictureSample(essence));
    samples.back().description = getPictureSampleDescription(&essence);
    return samples;
}

// ---- MPEG HD ----------------------------------------------------------------------------

int MXFMPEGHDConverter::getMovieSoundChannelCount()
{
    return loggedOnce(static_cast<int>(metadataInteger("ChannelCount")), {0, 2, 4, 8}, channelCountLogged_,
                      "MPEG-HD importer: expected number of sound channels to be 2, 4 or 8. Instead I got %d");
}

bool MXFMPEGHDConverter::is422HighLevel()
{
    return metadataInteger("ProfileAndLevel") == Pald::ProfileAndLevel422HighLevel;
}

Pald::MPEGHD422Format const* MXFMPEGHDConverter::format422()
{
    // Null has two meanings, another profile or a format the table lacks, so formatRefusal tests
    // the profile again before it refuses a clip.
    if (!is422HighLevel())
        return nullptr;
    return Pald::MPEGHD422FormatFor(getMovieWidth(), getMovieHeight(), getMovieFormat(), getProgressive(),
                                    static_cast<std::uint32_t>(getBitRate()));
}

std::optional<std::string> MXFMPEGHDConverter::formatRefusal()
{
    if (!is422HighLevel() || format422() != nullptr)
        return std::nullopt;
    return "Unsupported MPEG HD format: 4:2:2 Profile at High Level, " +
           Pald::DescribePictureFormat(getMovieWidth(), getMovieHeight(), getMovieFormat(), getProgressive(),
                                       static_cast<std::uint32_t>(getBitRate()));
}

std::uint32_t MXFMPEGHDConverter::getMovieCodec()
{
    // 4:2:2 pictures are only ever what the table says, never the nearest
    // 4:2:0 format.
    if (is422HighLevel()) {
        // A format the table lacks gives 0 rather than falling through to the codes below;
        // formatRefusal then has the text for the same case.
        Pald::MPEGHD422Format const* const format = format422();
        return format != nullptr ? format->codec : 0;
    }
    // Tested before the width, so that a half-height picture gets its own code whatever its width.
    if (getHalfHeight())
        return fourCC("xdhd");
    int const width = getMovieWidth();
    if (width != 1440 && width != 1920)
        return fourCC("mp2v");
    bool const vbr = getVBR();
    bool const progressive = getProgressive();
    // The first letter tells variable (x) from constant (h) rate, the digit the frame rate and
    // scan: 25 frames, variable and interlaced is "xdv3", 29.97, constant and progressive "hdv8".
    // At 23.976 the scan is not consulted.
    switch (getMovieFormat()) {
    case Pald::MovieFormat23_976:
        return vbr ? fourCC("xdv6") : fourCC("hdv6");
    case Pald::MovieFormat25:
        return vbr ? (progressive ? fourCC("xdv7") : fourCC("xdv3")) : (progressive ? fourCC("hdv7") : fourCC("hdv3"));
    case Pald::MovieFormat29_97:
        return vbr ? (progressive ? fourCC("xdv8") : fourCC("xdv2")) : (progressive ? fourCC("hdv8") : fourCC("hdv2"));
    default:
        return fourCC("mp2v");
    }
}

namespace {

// Codecs grouped by the picture extensions they share; the extension methods below switch on the
// group instead of on single codes.
enum class HDFamily { None, HDV720, Interlaced, Progressive, HalfHeight, HD422 };

HDFamily familyOf(std::uint32_t codec)
{
    // The codes are compared through stringToOSType because the loop variable is a pointer, while
    // fourCC takes a five-character array literal.
    for (char const* code : {"hdv2", "hdv3", "xdv2", "xdv3"})
        if (codec == LumoExtensions::stringToOSType(code))
            return HDFamily::Interlaced;
    for (char const* code : {"hdv6", "hdv7", "hdv8", "xdv6", "xdv7", "xdv8"})
        if (codec == LumoExtensions::stringToOSType(code))
            return HDFamily::Progressive;
    if (codec == fourCC("hdv1"))
        return HDFamily::HDV720;
    if (codec == fourCC("xdhd"))
        return HDFamily::HalfHeight;
    if (Pald::MPEGHD422FormatForCodec(codec) != nullptr)
        return HDFamily::HD422;
    return HDFamily::None;
}

} // namespace

std::optional<std::vector<std::uint8_t>> MXFMPEGHDConverter::cleanAperture()
{
    switch (familyOf(getMovieCodec())) {
    case HDFamily::None:
        return std::nullopt;
    case HDFamily::HDV720:
        return EssenceBytes::ofRecord(Extensions::CleanAperture720);
    case HDFamily::HD422: {
        // The whole picture.
        Pald::MPEGHD422Format const& format = *Pald::MPEGHD422FormatForCodec(getMovieCodec());
        // As fractions: a 1920 by 1080 picture gives 1920/1 by 1080/1 with offsets 0/1. The lookup
        // above can be dereferenced because familyOf answers HD422 only when the same lookup found
        // a row.
        return EssenceBytes::ofRecord(Pald::CleanAperture{format.width, 1, format.height, 1, 0, 1, 0, 1});
    }
    default:
        return EssenceBytes::ofRecord(getHalfHeight() ? Extensions::CleanApertureHalfHeight : Extensions::CleanAperture1080);
    }
}

std::optional<std::vector<std::uint8_t>> MXFMPEGHDConverter::pixelAspectRatio()
{
    switch (familyOf(getMovieCodec())) {
    case HDFamily::None:
        // Without a ratio, getMovieDisplayWidth keeps the stored width, so this choice affects the
        // shown size as well as the extension.
        return std::nullopt;
    case HDFamily::HDV720:
    case HDFamily::HD422:
        return EssenceBytes::ofRecord(Extensions::SquarePixels);
    default:
        return EssenceBytes::ofRecord(getHalfHeight() ? Extensions::PixelAspectHalfHeight : Extensions::PixelAspect4x3);
    }
}

std::optional<std::vector<std::uint8_t>> MXFMPEGHDConverter::nclcColorInfo()
{
    return EssenceBytes::ofRecord(Pald::ColorInfoForCodec(getMovieCodec()));
}

std::optional<std::vector<std::uint8_t>> MXFMPEGHDConverter::fieldInfo()
{
    switch (familyOf(getMovieCodec())) {
    case HDFamily::None:
        return std::nullopt;
    case HDFamily::Interlaced:
        return EssenceBytes::ofRecord(Extensions::TopFieldFirst);
    case HDFamily::HalfHeight:
        return EssenceBytes::ofRecord(getHalfHeight() ? Extensions::Progressive : Extensions::TopFieldFirst);
    case HDFamily::HD422:
        // The 4:2:2 group covers both scans, so the clip's metadata decides; for the 4:2:0 codes
        // the group itself already tells them apart.
        return EssenceBytes::ofRecord(getProgressive() ? Extensions::Progressive : Extensions::TopFieldFirst);
    default:
        return EssenceBytes::ofRecord(Extensions::Progressive);
    }
}

std::optional<std::string> MXFMPEGHDConverter::codecName()
{
    return std::string(Pald::CodecNameForCodec(getMovieCodec()));
}

int MXFMPEGHDConverter::getMovieDisplayWidth()
{
    int width = getMovieWidth();
    if (std::optional<std::vector<std::uint8_t>> const aspect = pixelAspectRatio()) {
        Pald::PixelAspectRatio ratio;
        // pixelAspectRatio returns plain bytes, so they are copied back into the record's type
        // before its fields are read.
        std::memcpy(&ratio, aspect->data(), sizeof ratio);
        // A ratio of 4 to 3 turns 1440 stored pixels into 1920 shown; the result is cut to a whole
        // number. A zero divisor leaves the width as it is.
        if (ratio.vSpacing != 0)
            width = static_cast<int>(static_cast<float>(width) *
                                     (static_cast<float>(ratio.hSpacing) / static_cast<float>(ratio.vSpacing)));
    }
    // A half-height picture is shown at twice its size, which must still
    // be a movie's dimension.
    return getHalfHeight() ? movieDimension(2LL * width, "Picture width out of range") : width;
}

int MXFMPEGHDConverter::getMovieDisplayHeight()
{
    int const height = getMovieHeight();
    return getHalfHeight() ? movieDimension(2LL * height, "Picture height out of range") : height;
}

std::uint32_t MXFMPEGHDConverter::getCodecFromPictureEssence(Foundation::Dictionary const& essence)
{
    std::span<std::uint8_t const> const picture = EssenceBytes::picture(essence);
    std::size_t end = mpeg2SequenceHeaderEnd(picture);
    if (end == 0)
        return 0;
    // The sequence extension (the profile and level) follows, before the
    // picture header.
    std::uint8_t const* const pictureHeader =
        Pald::FindSectionInFrame(PictureStartCode, picture.data() + end, picture.size() - end);
    // From here `end` is the offset of the picture header, or the full size if none is found, so
    // the copy below takes in the sequence header and its extension but not the picture's coded
    // data.
    end = pictureHeader != nullptr ? static_cast<std::size_t>(pictureHeader - picture.data()) : picture.size();
    // The analysis may rewrite the header's bit rate: it works on a copy of
    // the bytes up to it, never on the reader's.
    std::vector<std::uint8_t> header(picture.begin(), picture.begin() + static_cast<long>(end));
    std::uint32_t codec = 0;
    Pald::HDV::GetCodecFromVideoFrame(header.data(), header.size(), getVBR(), getProgressive(),
                                      static_cast<int>(getBitRate()), &codec);
    return codec;
}

std::vector<PictureSample> MXFMPEGHDConverter::convertEssenceToPictureSamplesAndDescriptions(Essence const& essence)
{
    PictureSample sample = convertEssenceToPictureSample(essence);
    // Taken before `sample.shared` is narrowed below, so the frame type analysis further down
    // still sees the picture from its first byte.
    std::span<std::uint8_t const> const picture = sample.shared;
    // Variable-rate 17.5 Mb/s pictures are stored declaring 35 Mb/s: the
    // bytes up to the rewritten sequence header are the converter's own.
    if (getVBR() && getBitRate() == 17500000)
        if (std::size_t const end = mpeg2SequenceHeaderEnd(picture); end != 0) {
            sample.sample.assign(picture.begin(), picture.begin() + static_cast<long>(end));
            std::uint32_t codec = 0;
            // Called for its rewriting of the bit rate in the copy; the codec it reports is not
            // used. With the header at offset 0 the copy is 11 bytes and sharing resumes at byte
            // 11, so the sample keeps its size.
            Pald::HDV::GetCodecFromVideoFrame(sample.sample.data(), end, true, getProgressive(),
                                              static_cast<int>(getBitRate()), &codec);
            sample.shared = picture.subspan(end);
        }
    sample.description = getPictureSampleDescription(&essence);

    std::uint32_t flags = 0;
    int type = 0;
    int temporalReference = 0;
    int gopStart = 0;
    Pald::HDV::DetermineMPEG2FrameType(picture.data(), picture.size(), &flags, &type, &temporalReference, &gopStart);
    // The picture's position in coding order, counted from the last group start. It carries over
    // from call to call, so skipping or repeating a unit would shift the offsets of the rest of
    // the group.
    frameWithinGOP_ = gopStart != 0 ? 0 : frameWithinGOP_ + 1;
    sample.flags = flags;
    sample.type = static_cast<std::uint32_t>(type);
    // Display position minus coding position, in time units. Pictures stored with temporal
    // references 2, 0, 1, 5, 3, 4 get 2, -1, -1, 2, -1, -1 times the sample duration. Both terms
    // are widened to signed 64 bits first, because an unsigned difference could not go negative.
    sample.offset = (static_cast<std::int64_t>(temporalReference) - static_cast<std::int64_t>(frameWithinGOP_)) *
                    getMovieSampleDuration();
    sample.gopStart = gopStart != 0;
    std::vector<PictureSample> samples;
    samples.push_back(std::move(sample));
    return samples;
}

FrameRange MXFMPEGHDConverter::displayToDecodeFrameRange(FrameRange display)
{
    // The range may begin in one importer and end in another, so the two ends are looked up
    // separately, each later using its own index table.
    std::shared_ptr<PaldMXF> const first = importerForDisplayFrame(display.start);
    std::shared_ptr<PaldMXF> const last = importerForDisplayFrame(display.end);
    if (!first || !last)
        return LumoConverter::displayToDecodeFrameRange(display);
    FrameRange shifted = display;
    // The first importer's origin moves both ends by the same amount, so the length of the range
    // is unchanged.
    if (std::optional<Foundation::Dictionary> const& metadata = first->userMetadata()) {
        Foundation::Value const& origin = Foundation::valueForKey(*metadata, "Origin");
        if (!origin.isNull()) {
            auto const shift = static_cast<std::int64_t>(static_cast<std::uint32_t>(origin.integerValue()));
            shifted.start += shift;
            shifted.end += shift;
        }
    }
    std::int64_t const firstStart = startDisplayFrameForImporter(first.get());
    std::int64_t const lastStart = startDisplayFrameForImporter(last.get());
    // An index table counts from its importer's own first picture, so the start is subtracted for
    // the lookup and added back to the result.
    std::int64_t const decodeStart =
        firstStart + first->indexTable()->prechargeDecodeIndexForDisplayIndex(shifted.start - firstStart);
    std::int64_t const decodeEnd =
        lastStart + last->indexTable()->overrunDecodeIndexForDisplayIndex(shifted.end - lastStart);
    // Pictures decoded ahead of the first one shown, which is also how many units of sound the
    // conversion adds up. If showing 5 to 9 takes decoding 0 to 10, this is 5, the duration
    // correction is 1 and the range returned is {0, 10}.
    insertStartFrameCorrection_ = static_cast<std::int32_t>(shifted.start - decodeStart);
    durationCorrection_ = decodeEnd - shifted.end;
    return {decodeStart, decodeEnd};
}

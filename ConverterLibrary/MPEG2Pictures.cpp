/*
 * Reads MPEG-2 headers out of a frame by scanning for start codes, and turns their fields into a
 * QuickTime codec or sample flags. For the codec, the sequence header is unpacked first; a 4:2:2
 * High Level extension then decides before anything else, and after it constant-rate and
 * variable-rate essence go to separate tables. The codec starts as 'mp2v' and stays so where no
 * table has an answer. The picture type comes from a separate single pass that stops at the first
 * picture header. Nothing is kept between calls, but the codec lookup may rewrite the bit rate
 * inside the caller's frame.
 */
#include "ConverterLibrary/MPEG2Pictures.h"

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/FourCharCode.h"
#include "ConverterLibrary/MovieFormats.h"

#include "QuickTime/Types.h"

#include <optional>

namespace Pald {

namespace {

constexpr std::uint32_t SequenceHeaderCode = 0x000001B3;
constexpr std::uint32_t GroupOfPicturesCode = 0x000001B8;
constexpr std::uint32_t PictureStartCode = 0x00000100;
constexpr std::uint32_t ExtensionStartCode = 0x000001B5;
constexpr unsigned SequenceExtensionID = 1;

using QuickTime::mediaSampleDroppable;
using QuickTime::mediaSampleEarlierDisplayTimesAllowed;
using QuickTime::mediaSampleNotSync;
using QuickTime::mediaSamplePartialSync;

// The bit_rate_value of 17.5 Mb/s, in units of 400 b/s.
constexpr unsigned BitRateValue17_5 = 43750;

// Raw field values as the header packs them: 12 bits each of width and height, 4 of frame rate
// code, and 18 of bit rate in units of 400 b/s.
struct SequenceHeader {
    unsigned width = 0;
    unsigned height = 0;
    unsigned frameRateCode = 0;
    unsigned bitRateValue = 0;
};

// The fields of the seven bytes that follow the start code.
SequenceHeader readSequenceHeader(std::uint8_t const* h)
{
    // The bytes 0x5A 0x04 0x38 give 0x5A0 = 1440 by 0x438 = 1080. For the rate, 0x2A 0xB9 and a
    // seventh byte of 0x80 give 43008 + 740 + 2 = 43750.
    return {static_cast<unsigned>(h[0] << 4 | h[1] >> 4), static_cast<unsigned>((h[1] & 0x0F) << 8 | h[2]),
        static_cast<unsigned>(h[3] & 0x0F), static_cast<unsigned>(h[4] << 10 | h[5] << 2 | h[6] >> 6)};
}

// The profile_and_level_indication of the sequence extension that follows
// the header (after its quantiser matrices, if any): the first extension
// after a sequence header is that one. None without a whole one.
std::optional<unsigned> sequenceProfileAndLevel(std::uint8_t const* afterHeader, std::uint8_t const* end)
{
    std::uint8_t const* const extension =
        FindSectionInFrame(ExtensionStartCode, afterHeader, static_cast<std::size_t>(end - afterHeader));
    // Four bytes of start code and two of payload must be there before either payload byte is
    // read. The value straddles them: 0x18 0x20 is extension 1 with the indication 0x82.
    if (!extension || end - extension < 4 + 2 || (extension[4] >> 4) != SequenceExtensionID)
        return std::nullopt;
    return static_cast<unsigned>((extension[4] & 0x0F) << 4 | extension[5] >> 4);
}

// The movie format of a frame_rate_code; 0 for one that has none.
int movieFormatOfFrameRateCode(unsigned code)
{
    // Codes 2, 5 and 8 (24, 30 and 60 frames a second) have no case here and come out as unknown.
    switch (code) {
    case 1:
        return MovieFormat23_976;
    case 3:
        return MovieFormat25;
    case 4:
        return MovieFormat29_97;
    case 6:
        return MovieFormat50;
    case 7:
        return MovieFormat59_94;
    default:
        return MovieFormatUnknown;
    }
}

// The 4:2:2 High Level codec of the size and rate, or `codec` after logging
// what the tables do not hold.
std::uint32_t highLevel422Codec(SequenceHeader const& s, bool progressive, int bitRate, std::uint32_t codec)
{
    int const format = movieFormatOfFrameRateCode(s.frameRateCode);
    auto const rate = static_cast<std::uint32_t>(bitRate);
    int const width = static_cast<int>(s.width);
    int const height = static_cast<int>(s.height);
    // A null answer means that no table entry fits; the caller's codec then stands and the picture
    // is logged.
    if (MPEGHD422Format const* known = MPEGHD422FormatFor(width, height, format, progressive, rate))
        return known->codec;
    logRepeatable("GetFullVideoDescription: Don't understand 4:2:2 picture of %s",
        DescribePictureFormat(width, height, format, progressive, rate).c_str());
    return codec;
}

// Writes 87500 over the bit_rate_value (the two marker-side bits of the
// seventh byte are the value's low bits, 0 here).
void declare35MbitPerSecond(std::uint8_t* h)
{
    // 87500 in 18 bits is 0x55, 0x73 and two zero bits: 0x55 << 10 is 87040, 0x73 << 2 is 460. The
    // mask keeps the lower six bits of the seventh byte, which belong to other fields.
    h[4] = 0x55;
    h[5] = 0x73;
    h[6] &= 0x3F;
}

void logProgressiveMismatch(char const* rate, bool progressive)
{
    logRepeatable("GetFullVideoDescription: Got a frame_rate_code for %s but the progressive flag is %s", rate,
        progressive ? "set" : "not set");
}

std::uint32_t variableRateCodec(SequenceHeader const& s, bool progressive, std::uint32_t codec)
{
    // Codes 3 and 4 exist in both scan forms, code 1 just progressive, 6 and 7 just interlaced. 50
    // and 59.94 interlaced share the codecs of 25 and 29.97 interlaced. A pair outside the table
    // is logged and keeps the codec passed in.
    switch (s.frameRateCode) {
    case 1:
        if (progressive)
            return fourCharCode("xdv6");
        logProgressiveMismatch("23.98", progressive);
        return codec;
    case 3:
        return progressive ? fourCharCode("xdv7") : fourCharCode("xdv3");
    case 4:
        return progressive ? fourCharCode("xdv8") : fourCharCode("xdv2");
    case 6:
        if (!progressive)
            return fourCharCode("xdv3");
        logProgressiveMismatch("50", progressive);
        return codec;
    case 7:
        if (!progressive)
            return fourCharCode("xdv2");
        logProgressiveMismatch("59.94", progressive);
        return codec;
    default:
        logRepeatable("GetFullVideoDescription: Don't understand frame_rate_code=%d", s.frameRateCode);
        return codec;
    }
}

std::uint32_t constantRateCodec(SequenceHeader const& s, bool progressive, std::uint32_t codec)
{
    // The 720-line case looks at the rate code alone, not at the progressive flag; rates other
    // than code 4 keep the codec passed in.
    if (s.width == 1280 && s.height == 720)
        return s.frameRateCode == 4 ? fourCharCode("hdv1") : codec;
    if (s.width == 1440 && s.height == 540)
        return fourCharCode("xdhd");
    if (s.width != 1440 || s.height != 1080)
        return codec;
    switch (s.frameRateCode) {
    case 1:
        if (progressive)
            return fourCharCode("hdv6");
        logProgressiveMismatch("23.98", progressive);
        return codec;
    case 3:
        return progressive ? fourCharCode("hdv7") : fourCharCode("hdv3");
    case 4:
        return progressive ? fourCharCode("hdv8") : fourCharCode("hdv2");
    // Unlike the variable-rate table, this one passes over other rate codes without logging.
    default:
        return codec;
    }
}

} // namespace

std::uint8_t const* FindSectionInFrame(std::uint32_t startCode, std::uint8_t const* bytes, std::size_t length)
{
    if (!bytes)
        return nullptr;
    // Starting from ones keeps a half-filled window from matching: with zeros, a buffer that
    // begins 00 01 B3 would look like 0x000001B3 after three bytes. The test on i also covers
    // start codes that begin with 0xFF.
    std::uint32_t window = 0xFFFFFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        window = window << 8 | bytes[i];
        // i is at the last byte of the code, so its first byte lies three back.
        if (i >= 3 && window == startCode)
            return bytes + i - 3;
    }
    return nullptr;
}

namespace HDV {

int GetCodecFromVideoFrame(std::uint8_t* frame, std::size_t length, bool variableRate, bool progressive,
    int bitRate, std::uint32_t* codec)
{
    if (!frame || length == 0 || !codec)
        return -50;
    std::uint8_t* const start = FindSectionInFrame(SequenceHeaderCode, frame, length);
    // The start code and the seven bytes that readSequenceHeader unpacks must all lie within the
    // frame; a shorter header counts as none.
    if (!start || static_cast<std::size_t>(frame + length - start) < 4 + 7)
        return 0;
    std::uint8_t* const header = start + 4;
    SequenceHeader const s = readSequenceHeader(header);
    *codec = fourCharCode("mp2v");
    std::uint8_t const* const end = frame + length;
    // An empty optional equals no number, so a frame without a whole sequence extension falls
    // through to the tables below.
    if (sequenceProfileAndLevel(header + 7, end) == static_cast<unsigned>(ProfileAndLevel422HighLevel)) {
        *codec = highLevel422Codec(s, progressive, bitRate, *codec);
        return 0;
    }
    if (!variableRate) {
        *codec = constantRateCodec(s, progressive, *codec);
        return 0;
    }
    if ((s.width == 1440 || s.width == 1920) && s.height == 1080) {
        // The rewrite depends on the header saying 43750 (0xAAE6). Any other value is logged and
        // left alone, but the codec is still chosen below. A second call on a rewritten frame
        // reads 87500 and takes that logging path.
        if (bitRate == 17500000) {
            if (s.bitRateValue == BitRateValue17_5)
                declare35MbitPerSecond(header);
            else
                logRepeatable(
                    "GetFullVideoDescription: expected a bit_rate_value of 0xAAE6 but got 0x%X", s.bitRateValue);
        } else if (bitRate != 35000000 && bitRate != 25000000) {
            // Leaving here keeps 'mp2v', as the variable-rate table is not consulted for an
            // unknown rate.
            logRepeatable("GetFullVideoDescription: Don't understand bit rate=%d", bitRate);
            return 0;
        }
        *codec = variableRateCodec(s, progressive, *codec);
    } else if (s.width == 1440 && s.height == 540) {
        *codec = fourCharCode("xdhd");
    } else {
        logRepeatable(
            "GetFullVideoDescription: Don't understand frame with width=%d and height=%d", s.width, s.height);
    }
    return 0;
}

int DetermineMPEG2FrameType(std::uint8_t const* frame, std::size_t length, std::uint32_t* flags, int* frameType,
    int* temporalReference, int* gopStart)
{
    // Cleared before the null test, so the caller gets a defined value even without a frame.
    if (gopStart)
        *gopStart = 0;
    if (!frame)
        return 0;
    bool closedGOP = false;
    // Both codes sought begin with a zero byte, so the ones keep the window from matching before
    // four bytes have been shifted in.
    std::uint32_t window = 0xFFFFFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        window = window << 8 | frame[i];
        // The bytes left after this one; the tests below use it so that the payload reads stay
        // inside the frame.
        std::size_t const after = length - i - 1;
        if (window == GroupOfPicturesCode && after >= 4) {
            // After 25 bits of time code: closed_gop, then broken_link.
            closedGOP = (frame[i + 4] & 0x40) != 0;
            if (gopStart)
                *gopStart = 1;
        } else if (window == PictureStartCode && after >= 3) {
            // Ten bits of temporal_reference, then three of picture_coding_type.
            int const reference = frame[i + 1] << 2 | frame[i + 2] >> 6;
            int const type = (frame[i + 2] >> 3) & 7;
            if (temporalReference)
                *temporalReference = reference;
            std::uint32_t pictureFlags = 0;
            switch (type) {
            case 1:
                pictureFlags = closedGOP ? mediaSampleEarlierDisplayTimesAllowed
                                         : mediaSampleEarlierDisplayTimesAllowed | mediaSamplePartialSync
                        | mediaSampleNotSync;
                break;
            case 2:
                pictureFlags = mediaSampleEarlierDisplayTimesAllowed | mediaSampleNotSync;
                break;
            case 3:
                pictureFlags = mediaSampleDroppable | mediaSampleNotSync;
                break;
            default:
                // The temporal reference has already been stored at this point; the flags and
                // frame type have not.
                return -1;
            }
            if (flags)
                *flags = pictureFlags;
            if (frameType)
                *frameType = type;
            return 0;
        }
    }
    return 0;
}

} // namespace HDV
} // namespace Pald

// The movie formats the engine writes, one per frame rate, with the time
// scale, picture duration and timecode rate of each; the display names of
// the codecs; and the codec of a card clip from its characteristics.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Pald {

// Movie format codes. A format's movies count time in units of its time
// scale; every picture lasts the sample duration (23.976 and 29.97 share
// the scale 2997, 125 and 100 units a picture).
enum MovieFormat : int {
    MovieFormatUnknown = 0,
    MovieFormat23_976 = 1,
    MovieFormat25 = 2,
    MovieFormat29_97 = 3,
    MovieFormat50 = 4,
    MovieFormat59_94 = 5,
};

// The format of exactly 24000/1001, 25/1, 30000/1001, 50/1 or 60000/1001;
// 0 for any other pair (50/2 and 30/1 too).
int GetMovieFormatFromEditRate(int numerator, int denominator);
// Of a known format; else each logs "<name>: Unknown format=%d" and answers 0.
int GetTimescaleFromMovieFormat(int format);
int GetSampleDurationFromMovieFormat(int format);
int GetTimecodeNumFramesFromMovieFormat(int format);

// The display name of an HDV, half-height, 35 Mb/s disc or 50 Mb/s 4:2:2
// codec; "MPEG-2" for any other (the card-only 35 Mb/s codecs included).
char const* CodecNameForCodec(std::uint32_t codec);

// The profile_and_level_indication of MPEG-2 4:2:2 Profile at High Level.
inline constexpr int ProfileAndLevel422HighLevel = 0x82;

// An MPEG HD format of the 4:2:2 Profile at High Level that the engine
// converts, and the movie codec it becomes: square pixels, the whole
// picture as its clean aperture.
struct MPEGHD422Format {
    std::uint32_t codec;
    int width;
    int height;
    int movieFormat;
    bool progressive;
    // Bits a second.
    std::uint32_t bitRate;
    char const* name;
};

// Every one: 50 Mb/s, 1920x1080 interlaced at 25 and 29.97 pictures a
// second and progressive at 23.976, 25 and 29.97, 1280x720 progressive at
// 23.976, 25, 29.97, 50 and 59.94 (the level allows no 1080-line picture
// at 50 or 59.94).
std::span<MPEGHD422Format const> MPEGHD422Formats();
// The format of exactly these values; none for any other.
MPEGHD422Format const* MPEGHD422FormatFor(int width, int height, int movieFormat, bool progressive,
    std::uint32_t bitRate);
MPEGHD422Format const* MPEGHD422FormatForCodec(std::uint32_t codec);
// The values in words, for a refusal: "1440x1080 interlaced at 25
// pictures a second, 50000000 b/s".
std::string DescribePictureFormat(int width, int height, int movieFormat, bool progressive, std::uint32_t bitRate);

} // namespace Pald

namespace Klob {

// The same for the card's reference movies, which name their own 35 Mb/s
// codecs too.
char const* CodecNameForCodec(std::uint32_t codec);

// The codec of a card clip: 25 Mb/s HDV ('hdv2', 'hdv3') or 35 Mb/s
// variable-rate ('xdv1', 'xdv4', 'xdv5', 'xdv9'-'xdvf') by height, bit rate
// in b/s, edit rate and scan; 0 after logging why for anything else (a
// 720-line clip must be progressive). The width is not looked at.
std::uint32_t GetCodecForCharacteristics(int width, int height, int bitRate, int editRateNumerator,
    int editRateDenominator, bool progressive);

} // namespace Klob

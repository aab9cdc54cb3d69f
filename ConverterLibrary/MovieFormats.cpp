/*
 * Answers questions about movie formats and codecs, mostly from constant tables searched row by
 * row. An edit rate becomes a format code, and that code then picks time scale, picture duration
 * and timecode rate from one row, so the three agree. The codec of a card clip is chosen by
 * branches instead: scan for 720 lines first, then bit rate, then edit rate and, at 35 Mb/s,
 * height. Unknown input is answered with 0, null or a fallback name; the lookups by format code
 * and the choice of a card codec log it as well.
 */
#include "ConverterLibrary/MovieFormats.h"

#include "ConverterLibrary/FourCharCode.h"

#include "Foundation/Exception.h"

#include <array>
#include <cstdio>

namespace Pald {

namespace {

struct FormatRow {
    int format;
    int editRateNumerator;
    int editRateDenominator;
    int timeScale;
    int sampleDuration;
    int timecodeFrames;
};

// In each row the time scale divided by the sample duration is the picture rate: 2997 / 125 =
// 23.976, 2997 / 100 = 29.97, 5994 / 100 = 59.94. The timecode count is that rate rounded up to a
// whole number. A change to one of the two time columns needs the matching change in the other.
constexpr std::array<FormatRow, 5> Formats{{
    {MovieFormat23_976, 24000, 1001, 2997, 125, 24},
    {MovieFormat25, 25, 1, 2500, 100, 25},
    {MovieFormat29_97, 30000, 1001, 2997, 100, 30},
    {MovieFormat50, 50, 1, 5000, 100, 50},
    {MovieFormat59_94, 60000, 1001, 5994, 100, 60},
}};

FormatRow const* rowOf(int format)
{
    for (FormatRow const& row : Formats)
        if (row.format == format)
            return &row;
    return nullptr;
}

// The member pointer selects the column, so the three public getters share one search and one log
// text, with `caller` telling them apart in the log. A caller that divides by the result must rule
// out the 0 of an unknown format first.
int lookUp(int format, int FormatRow::*field, char const* caller)
{
    if (FormatRow const* row = rowOf(format))
        return row->*field;
    Foundation::log("%s: Unknown format=%d", caller, format);
    return 0;
}

struct CodecName {
    std::uint32_t codec;
    char const* name;
};

constexpr char const* MPEG2Name = "MPEG-2";

// The names both tables share: HDV, half-height HD and the disc's 35 Mb/s
// codecs.
constexpr std::array<CodecName, 12> SharedNames{{
    {fourCharCode("hdv1"), "HDV 720p30"},
    {fourCharCode("hdv2"), "HDV 1080i60"},
    {fourCharCode("hdv3"), "HDV 1080i50"},
    {fourCharCode("hdv6"), "HDV 1080p24"},
    {fourCharCode("hdv7"), "HDV 1080p25"},
    {fourCharCode("hdv8"), "HDV 1080p30"},
    {fourCharCode("xdhd"), "Ombra HD MPEG-2"},
    {fourCharCode("xdv2"), "Ombra HD 1080i60 (35 Mb/s VBR)"},
    {fourCharCode("xdv3"), "Ombra HD 1080i50 (35 Mb/s VBR)"},
    {fourCharCode("xdv6"), "Ombra HD 1080p24 (35 Mb/s VBR)"},
    {fourCharCode("xdv7"), "Ombra HD 1080p25 (35 Mb/s VBR)"},
    {fourCharCode("xdv8"), "Ombra HD 1080p30 (35 Mb/s VBR)"},
}};

// The codecs that only card clips use.
constexpr std::array<CodecName, 10> CardNames{{
    {fourCharCode("xdv1"), "Ombra Wexo 720p30 (35 Mb/s VBR)"},
    {fourCharCode("xdv4"), "Ombra Wexo 720p24 (35 Mb/s VBR)"},
    {fourCharCode("xdv5"), "Ombra Wexo 720p25 (35 Mb/s VBR)"},
    {fourCharCode("xdv9"), "Ombra Wexo 720p60 (35 Mb/s VBR)"},
    {fourCharCode("xdva"), "Ombra Wexo 720p50 (35 Mb/s VBR)"},
    {fourCharCode("xdvb"), "Ombra Wexo 1080i60 (35 Mb/s VBR)"},
    {fourCharCode("xdvc"), "Ombra Wexo 1080i50 (35 Mb/s VBR)"},
    {fourCharCode("xdvd"), "Ombra Wexo 1080p24 (35 Mb/s VBR)"},
    {fourCharCode("xdve"), "Ombra Wexo 1080p25 (35 Mb/s VBR)"},
    {fourCharCode("xdvf"), "Ombra Wexo 1080p30 (35 Mb/s VBR)"},
}};

constexpr std::uint32_t Rate50Mbps = 50000000;

// The 'xd5*' codes are the ones other readers know these formats by.
constexpr std::array<MPEGHD422Format, 10> HD422Formats{{
    {fourCharCode("xd5c"), 1920, 1080, MovieFormat25, false, Rate50Mbps, "Ombra HD422 1080i50 (50 Mb/s)"},
    {fourCharCode("xd5b"), 1920, 1080, MovieFormat29_97, false, Rate50Mbps, "Ombra HD422 1080i60 (50 Mb/s)"},
    {fourCharCode("xd5d"), 1920, 1080, MovieFormat23_976, true, Rate50Mbps, "Ombra HD422 1080p24 (50 Mb/s)"},
    {fourCharCode("xd5e"), 1920, 1080, MovieFormat25, true, Rate50Mbps, "Ombra HD422 1080p25 (50 Mb/s)"},
    {fourCharCode("xd5f"), 1920, 1080, MovieFormat29_97, true, Rate50Mbps, "Ombra HD422 1080p30 (50 Mb/s)"},
    {fourCharCode("xd54"), 1280, 720, MovieFormat23_976, true, Rate50Mbps, "Ombra HD422 720p24 (50 Mb/s)"},
    {fourCharCode("xd55"), 1280, 720, MovieFormat25, true, Rate50Mbps, "Ombra HD422 720p25 (50 Mb/s)"},
    {fourCharCode("xd51"), 1280, 720, MovieFormat29_97, true, Rate50Mbps, "Ombra HD422 720p30 (50 Mb/s)"},
    {fourCharCode("xd5a"), 1280, 720, MovieFormat50, true, Rate50Mbps, "Ombra HD422 720p50 (50 Mb/s)"},
    {fourCharCode("xd59"), 1280, 720, MovieFormat59_94, true, Rate50Mbps, "Ombra HD422 720p60 (50 Mb/s)"},
}};

// Null rather than a fallback name, so that a caller can go on to its next table before settling
// for "MPEG-2".
template <std::size_t N>
char const* nameIn(std::array<CodecName, N> const& table, std::uint32_t codec)
{
    for (CodecName const& row : table)
        if (row.codec == codec)
            return row.name;
    return nullptr;
}

} // namespace

int GetMovieFormatFromEditRate(int numerator, int denominator)
{
    // Both numbers must match: a key made of the two shifted together would
    // let a denominator of more than 16 bits pass for another pair.
    for (FormatRow const& row : Formats)
        if (row.editRateNumerator == numerator && row.editRateDenominator == denominator)
            return row.format;
    // Nothing is logged here. When this 0 is passed on to the getters below, they log it and
    // answer 0 themselves.
    return MovieFormatUnknown;
}

int GetTimescaleFromMovieFormat(int format)
{
    return lookUp(format, &FormatRow::timeScale, "GetTimescaleFromMovieFormat");
}

int GetSampleDurationFromMovieFormat(int format)
{
    return lookUp(format, &FormatRow::sampleDuration, "GetSampleDurationFromMovieFormat");
}

int GetTimecodeNumFramesFromMovieFormat(int format)
{
    return lookUp(format, &FormatRow::timecodeFrames, "GetTimecodeNumFramesFromMovieFormat");
}

char const* CodecNameForCodec(std::uint32_t codec)
{
    if (char const* name = nameIn(SharedNames, codec))
        return name;
    // The 4:2:2 codecs have no CodecName rows; their names stand in the format table, so a format
    // added there gets its display name with no second entry.
    MPEGHD422Format const* format = MPEGHD422FormatForCodec(codec);
    return format ? format->name : MPEG2Name;
}

std::span<MPEGHD422Format const> MPEGHD422Formats()
{
    // The table is a constant that lasts as long as the program, so the span, and the row pointers
    // the two searches below answer, never dangle.
    return HD422Formats;
}

MPEGHD422Format const* MPEGHD422FormatFor(int width, int height, int movieFormat, bool progressive,
    std::uint32_t bitRate)
{
    // All five values must be equal, the bit rate to the last bit. Scan has to be among them:
    // 1920x1080 at 25 pictures a second has two rows, 'xd5c' interlaced and 'xd5e' progressive,
    // which differ in nothing else but the name.
    for (MPEGHD422Format const& format : HD422Formats)
        if (format.width == width && format.height == height && format.movieFormat == movieFormat &&
            format.progressive == progressive && format.bitRate == bitRate)
            return &format;
    return nullptr;
}

MPEGHD422Format const* MPEGHD422FormatForCodec(std::uint32_t codec)
{
    for (MPEGHD422Format const& format : HD422Formats)
        if (format.codec == codec)
            return &format;
    return nullptr;
}

std::string DescribePictureFormat(int width, int height, int movieFormat, bool progressive, std::uint32_t bitRate)
{
    static constexpr char const* Rates[] = {"an unknown rate of", "23.976", "25", "29.97", "50", "59.94"};
    // The format code is the index into Rates, so the texts must stay in the order of the
    // MovieFormat values. The range test keeps codes such as -1 or 6 from reading outside the
    // array; they get the first text, as 0 does.
    char const* const rate = movieFormat >= 1 && movieFormat <= 5 ? Rates[movieFormat] : Rates[0];
    // The longest possible text, with both sizes at eleven characters and the rate unknown, stays
    // under 100 characters, so nothing is cut off.
    char text[160];
    std::snprintf(text, sizeof text, "%dx%d %s at %s pictures a second, %u b/s", width, height,
        progressive ? "progressive" : "interlaced", rate, bitRate);
    return text;
}

} // namespace Pald

namespace Klob {

char const* CodecNameForCodec(std::uint32_t codec)
{
    if (char const* name = Pald::nameIn(Pald::SharedNames, codec))
        return name;
    // The second table is the card's, not the 4:2:2 formats: 'xdvb' has its own name here and
    // reads "MPEG-2" in Pald, while 'xd5c' is the other way round.
    char const* name = Pald::nameIn(Pald::CardNames, codec);
    return name ? name : Pald::MPEG2Name;
}

namespace {

// The pair is compared as it stands, without reducing it: 50/2 does not pass for 25/1.
constexpr bool isRate(int numerator, int denominator, int n, int d)
{
    return numerator == n && denominator == d;
}

// Answers the 0 that means no codec, so that a branch can log and return in one expression.
std::uint32_t invalidHeight(char const* rates, int height)
{
    Foundation::log("Ombra Wexo: Invalid height for 35Mb/s, %s (%d)", rates, height);
    return 0;
}

// Edit rate is tested first, then height. Scan decides only for 1080 lines at 25/1 and 30000/1001:
// 1080 lines at 30000/1001 give 'xdvf' when progressive and 'xdvb' when interlaced. The 720-line
// branches don't look at it, because the caller has already turned interlaced 720 away. At 50/1
// and 60000/1001 only 720 lines have a codec.
std::uint32_t codecAt35Megabits(int height, int numerator, int denominator, bool progressive)
{
    if (isRate(numerator, denominator, 24000, 1001)) {
        if (height == 720)
            return fourCharCode("xdv4");
        if (height == 1080)
            return fourCharCode("xdvd");
        return invalidHeight("24p", height);
    }
    if (isRate(numerator, denominator, 25, 1)) {
        if (height == 720)
            return fourCharCode("xdv5");
        if (height == 1080)
            return progressive ? fourCharCode("xdve") : fourCharCode("xdvc");
        return invalidHeight("25p/50i", height);
    }
    if (isRate(numerator, denominator, 30000, 1001)) {
        if (height == 720)
            return fourCharCode("xdv1");
        if (height == 1080)
            return progressive ? fourCharCode("xdvf") : fourCharCode("xdvb");
        return invalidHeight("30p/60i", height);
    }
    if (isRate(numerator, denominator, 50, 1))
        return height == 720 ? fourCharCode("xdva") : invalidHeight("50p", height);
    if (isRate(numerator, denominator, 60000, 1001))
        return height == 720 ? fourCharCode("xdv9") : invalidHeight("60p", height);
    Foundation::log("Ombra Wexo: Invalid edit rate for 35Mb/s (%d/%d)", numerator, denominator);
    return 0;
}

} // namespace

std::uint32_t GetCodecForCharacteristics(int /*width*/, int height, int bitRate, int editRateNumerator,
    int editRateDenominator, bool progressive)
{
    // This comes before the bit rate is looked at, so it holds for both rates, and
    // codecAt35Megabits relies on it.
    if (height == 720 && !progressive) {
        Foundation::log("Ombra Wexo: 720 height must be progressive");
        return 0;
    }
    // Bit rates must match exactly; 34999999 ends in the default branch.
    switch (bitRate) {
    case 25000000:
        if (isRate(editRateNumerator, editRateDenominator, 25, 1))
            return fourCharCode("hdv3");
        if (isRate(editRateNumerator, editRateDenominator, 30000, 1001))
            return fourCharCode("hdv2");
        Foundation::log("Ombra Wexo: Invalid edit rate for 25Mb/s (%d/%d)", editRateNumerator, editRateDenominator);
        return 0;
    case 35000000:
        return codecAt35Megabits(height, editRateNumerator, editRateDenominator, progressive);
    default:
        Foundation::log("Ombra Wexo: Invalid bit rate (%d/%d)", bitRate, editRateNumerator);
        return 0;
    }
}

} // namespace Klob

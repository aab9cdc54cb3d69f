/*
 * Looks up constant image description records by codec code. Pald's function answers colour
 * information, while the three Klob functions each return one column of a shared card table. The
 * pointers refer to constants that live as long as the program, so callers never free them. A code
 * that is not found is logged and answered with null.
 */
#include "ConverterLibrary/ImageExtensions.h"

#include "ConverterLibrary/FourCharCode.h"
#include "ConverterLibrary/MovieFormats.h"

#include "Foundation/Exception.h"

#include <algorithm>
#include <array>

namespace Pald {

ColorInfo const* ColorInfoForCodec(std::uint32_t codec)
{
    // The size must match the list: a shorter list would be filled up with zeros, and codec 0
    // would then count as known.
    static constexpr std::array<std::uint32_t, 22> HDCodecs{fourCharCode("hdv1"), fourCharCode("hdv2"),
        fourCharCode("hdv3"), fourCharCode("hdv6"), fourCharCode("hdv7"), fourCharCode("hdv8"), fourCharCode("xdhd"),
        fourCharCode("xdv1"), fourCharCode("xdv2"), fourCharCode("xdv3"), fourCharCode("xdv4"), fourCharCode("xdv5"),
        fourCharCode("xdv6"), fourCharCode("xdv7"), fourCharCode("xdv8"), fourCharCode("xdv9"), fourCharCode("xdva"),
        fourCharCode("xdvb"), fourCharCode("xdvc"), fourCharCode("xdvd"), fourCharCode("xdve"), fourCharCode("xdvf")};
    // The 4:2:2 lookup is asked only when the list has no match.
    if (std::find(HDCodecs.begin(), HDCodecs.end(), codec) != HDCodecs.end() || MPEGHD422FormatForCodec(codec))
        return &ImageExtensions::ColorInfoHD;
    Foundation::log("Pald: Unknown codec (%x)", codec);
    return nullptr;
}

} // namespace Pald

namespace Klob {

namespace {

using namespace Pald::ImageExtensions;

struct CardExtensions {
    std::uint32_t codec;
    Pald::CleanAperture const* cleanAperture;
    Pald::PixelAspectRatio const* pixelAspectRatio;
    Pald::FieldInfo const* fieldInfo;
};

// Rows share the constants they point to. For 'hdv3' the clean aperture is 1416 wide with 4:3
// pixels, which shows as 1416 * 4 / 3 = 1888, the width that 'xdvb' has with square pixels.
constexpr std::array<CardExtensions, 12> Cards{{
    {fourCharCode("hdv2"), &CleanAperture1080, &PixelAspect4x3, &TopFieldFirst},
    {fourCharCode("hdv3"), &CleanAperture1080, &PixelAspect4x3, &TopFieldFirst},
    {fourCharCode("xdv1"), &CleanAperture720, &SquarePixels, &Progressive},
    {fourCharCode("xdv4"), &CleanAperture720, &SquarePixels, &Progressive},
    {fourCharCode("xdv5"), &CleanAperture720, &SquarePixels, &Progressive},
    {fourCharCode("xdv9"), &CleanAperture720, &SquarePixels, &Progressive},
    {fourCharCode("xdva"), &CleanAperture720, &SquarePixels, &Progressive},
    {fourCharCode("xdvb"), &CleanAperture1920x1080, &SquarePixels, &TopFieldFirst},
    {fourCharCode("xdvc"), &CleanAperture1920x1080, &SquarePixels, &TopFieldFirst},
    {fourCharCode("xdvd"), &CleanAperture1920x1080, &SquarePixels, &Progressive},
    {fourCharCode("xdve"), &CleanAperture1920x1080, &SquarePixels, &Progressive},
    {fourCharCode("xdvf"), &CleanAperture1920x1080, &SquarePixels, &Progressive},
}};

// The log line is written per call, so asking for all three extensions of an unknown codec logs it
// three times.
CardExtensions const* cardOf(std::uint32_t codec)
{
    for (CardExtensions const& card : Cards)
        if (card.codec == codec)
            return &card;
    Foundation::log("Ombra Wexo: Unknown codec (%x)", codec);
    return nullptr;
}

} // namespace

Pald::CleanAperture const* ClearApertureForCodec(std::uint32_t codec)
{
    CardExtensions const* card = cardOf(codec);
    return card ? card->cleanAperture : nullptr;
}

Pald::PixelAspectRatio const* PixelAspectRatioForCodec(std::uint32_t codec)
{
    CardExtensions const* card = cardOf(codec);
    return card ? card->pixelAspectRatio : nullptr;
}

Pald::FieldInfo const* FieldInfoForCodec(std::uint32_t codec)
{
    CardExtensions const* card = cardOf(codec);
    return card ? card->fieldInfo : nullptr;
}

} // namespace Klob

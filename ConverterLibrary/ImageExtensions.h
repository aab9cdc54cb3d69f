// The image description extensions of the formats the engine writes: clean
// aperture, pixel aspect ratio, colour and field information, as constant
// records in the movie layer's in-memory layout (native byte order), which
// the converters hand to the image description as they are.
#pragma once

#include "Foundation/Value.h"
#include "QuickTime/Descriptions.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace Pald {

using CleanAperture = QuickTime::CleanApertureImageDescriptionExtension;
using PixelAspectRatio = QuickTime::PixelAspectRatioImageDescriptionExtension;
using ColorInfo = QuickTime::NCLCColorInfoImageDescriptionExtension;
using FieldInfo = QuickTime::FieldInfoImageDescriptionExtension2;

// The extensions of a standard-definition format; the pixel aspect ratio
// depends on whether the picture is 4:3 or 16:9.
struct StandardDefinitionExtensions {
    CleanAperture cleanAperture;
    PixelAspectRatio pixelAspectRatio4x3;
    PixelAspectRatio pixelAspectRatio16x9;
    ColorInfo colorInfo;
    FieldInfo fieldInfo;
};

namespace ImageExtensions {

inline constexpr QuickTime::OSType NCLC = QuickTime::fourCC("nclc");

// Colour information: primaries, transfer function, matrix.
inline constexpr ColorInfo ColorInfo525{NCLC, 6, 1, 6}; // SMPTE 170M primaries
inline constexpr ColorInfo ColorInfo625{NCLC, 5, 1, 6}; // EBU primaries
inline constexpr ColorInfo ColorInfoHD{NCLC, 1, 1, 1};  // ITU-R BT.709

// Field information: two fields, top first (9) or bottom first (14); or a
// progressive picture.
inline constexpr FieldInfo TopFieldFirst{2, 9};
inline constexpr FieldInfo BottomFieldFirst{2, 14};
inline constexpr FieldInfo Progressive{1, 0};

// D-10: 525 lines in every format but 25 frames a second (2), which has 625.
inline constexpr StandardDefinitionExtensions D10_525{
    {704, 1, 480, 1, 0, 1, 0, 1}, {10, 11}, {40, 33}, ColorInfo525, BottomFieldFirst};
inline constexpr StandardDefinitionExtensions D10_625{
    {41472, 59, 576, 1, 0, 1, 0, 1}, {59, 54}, {118, 81}, ColorInfo625, TopFieldFirst};
// DV: bottom field first in both.
inline constexpr StandardDefinitionExtensions DV_525{
    {704, 1, 480, 1, 0, 1, 0, 1}, {10, 11}, {40, 33}, ColorInfo525, BottomFieldFirst};
inline constexpr StandardDefinitionExtensions DV_625{
    {41472, 59, 576, 1, 0, 1, 0, 1}, {59, 54}, {118, 81}, ColorInfo625, BottomFieldFirst};
// The disc proxy, progressive: 525 lines' worth for formats 1 and 3, 625
// for format 2.
inline constexpr StandardDefinitionExtensions GDProxy_525{
    {352, 1, 240, 1, 0, 1, 0, 1}, {10, 11}, {40, 33}, ColorInfo525, Progressive};
inline constexpr StandardDefinitionExtensions GDProxy_625{
    {20736, 59, 288, 1, 0, 1, 0, 1}, {59, 54}, {118, 81}, ColorInfo625, Progressive};

// MPEG HD and card pictures.
inline constexpr CleanAperture CleanAperture1080{1416, 1, 1062, 1, 0, 1, 0, 1};
inline constexpr CleanAperture CleanApertureHalfHeight{1416, 1, 531, 1, 0, 1, 0, 1};
inline constexpr CleanAperture CleanAperture720{1248, 1, 702, 1, 0, 1, 0, 1};
// Card pictures 1920 wide with 1080 lines.
inline constexpr CleanAperture CleanAperture1920x1080{1888, 1, 1062, 1, 0, 1, 0, 1};
inline constexpr PixelAspectRatio PixelAspect4x3{4, 3};
inline constexpr PixelAspectRatio PixelAspectHalfHeight{4, 6};
inline constexpr PixelAspectRatio SquarePixels{1, 1};

} // namespace ImageExtensions

// A record as the data object the image description takes.
template <class Record>
Foundation::Data extensionData(Record const& record)
{
    auto const* const bytes = reinterpret_cast<std::uint8_t const*>(&record);
    return Foundation::Data(bytes, bytes + sizeof record);
}
// Nothing for no record.
template <class Record>
std::optional<Foundation::Data> extensionData(Record const* record)
{
    if (record == nullptr)
        return std::nullopt;
    return extensionData(*record);
}

// BT.709 for the HDV, half-height, 35 Mb/s and 50 Mb/s 4:2:2 codecs; for any other codec
// logs "Pald: Unknown codec (%x)" and answers null.
ColorInfo const* ColorInfoForCodec(std::uint32_t codec);

} // namespace Pald

namespace Klob {

// The extensions of a card codec ('hdv2', 'hdv3', 'xdv1', 'xdv4', 'xdv5',
// 'xdv9'-'xdvf'); for any other each logs "Ombra Wexo: Unknown codec (%x)"
// and answers null.
Pald::CleanAperture const* ClearApertureForCodec(std::uint32_t codec);
Pald::PixelAspectRatio const* PixelAspectRatioForCodec(std::uint32_t codec);
Pald::FieldInfo const* FieldInfoForCodec(std::uint32_t codec);

} // namespace Klob

// Picture essence descriptors: the generic picture descriptor with sizes,
// layout, aspect ratio and coding, and its colour-difference (CDCI) and RGBA
// forms.
#pragma once

#include "KLV/MXFTypes.h"
#include "Model/FileDescriptor.h"

#include <cstdint>
#include <vector>

// Describes pictures in two layers: a common base with geometry, aspect ratio and coding, and two
// concrete forms that add how samples are stored. Only the concrete forms have create(), and both
// pass through the base constructor, so they share its starting values. Callers fill in the rest
// through the generated setters. For optional properties they have to ask the has method before
// reading, because absent and zero are different states.
PALD_CLASS_INFO(PictureDescriptor)

// Some optional properties are present from construction on (the offsets,
// alpha transparency and image alignment offset, all 0), so a new descriptor
// is written with them.
class PictureDescriptor : public FileDescriptor {
    // The property list takes addresses of private members, so it needs this access.
    friend struct ClassInfo<PictureDescriptor>;

public:
    // On a new descriptor signalStandard() fails its presence check, while storedF2Offset()
    // returns 0. Not every offset starts present: displayXOffset, displayYOffset, imageStartOffset
    // and imageEndOffset are absent until set. Offsets of the sampled and displayed areas are
    // signed, sizes are not.
    PALD_OPTIONAL(PictureDescriptor, std::uint8_t, signalStandard, SignalStandard)
    PALD_REQUIRED(PictureDescriptor, std::uint8_t, frameLayout, FrameLayout)
    PALD_REQUIRED(PictureDescriptor, std::uint32_t, storedWidth, StoredWidth)
    PALD_REQUIRED(PictureDescriptor, std::uint32_t, storedHeight, StoredHeight)
    PALD_OPTIONAL(PictureDescriptor, std::int32_t, storedF2Offset, StoredF2Offset)
    PALD_OPTIONAL(PictureDescriptor, std::uint32_t, sampledWidth, SampledWidth)
    PALD_OPTIONAL(PictureDescriptor, std::uint32_t, sampledHeight, SampledHeight)
    PALD_OPTIONAL(PictureDescriptor, std::int32_t, sampledXOffset, SampledXOffset)
    PALD_OPTIONAL(PictureDescriptor, std::int32_t, sampledYOffset, SampledYOffset)
    PALD_OPTIONAL(PictureDescriptor, std::uint32_t, displayHeight, DisplayHeight)
    PALD_OPTIONAL(PictureDescriptor, std::uint32_t, displayWidth, DisplayWidth)
    PALD_OPTIONAL(PictureDescriptor, std::int32_t, displayXOffset, DisplayXOffset)
    PALD_OPTIONAL(PictureDescriptor, std::int32_t, displayYOffset, DisplayYOffset)
    PALD_OPTIONAL(PictureDescriptor, std::int32_t, displayF2Offset, DisplayF2Offset)
    PALD_REQUIRED(PictureDescriptor, MXFRational, aspectRatio, AspectRatio)
    PALD_OPTIONAL(PictureDescriptor, std::uint8_t, activeFormatDescriptor, ActiveFormatDescriptor)
    PALD_REQUIRED(PictureDescriptor, std::vector<std::int32_t>, videoLineMap, VideoLineMap)
    PALD_OPTIONAL(PictureDescriptor, std::uint8_t, alphaTransparency, AlphaTransparency)
    PALD_OPTIONAL(PictureDescriptor, KLVKey, captureGamma, CaptureGamma)
    PALD_OPTIONAL(PictureDescriptor, std::uint32_t, imageAlignmentOffset, ImageAlignmentOffset)
    PALD_OPTIONAL(PictureDescriptor, std::uint32_t, imageStartOffset, ImageStartOffset)
    PALD_OPTIONAL(PictureDescriptor, std::uint32_t, imageEndOffset, ImageEndOffset)
    PALD_OPTIONAL(PictureDescriptor, std::uint8_t, fieldDominance, FieldDominance)
    PALD_OPTIONAL(PictureDescriptor, KLVKey, pictureEssenceCoding, PictureEssenceCoding)

protected:
    // Without it the macro defaults would apply: frameLayout 0, an empty videoLineMap and all
    // optional properties absent.
    PictureDescriptor();
};

PALD_CLASS_INFO(CDCIPictureDescriptor)

class CDCIPictureDescriptor : public PictureDescriptor {
    friend struct ClassInfo<CDCIPictureDescriptor>;

public:
    static std::shared_ptr<CDCIPictureDescriptor> create();

    // The two required values start at 0 and have no has method, so an unset one looks the same as
    // one set to 0. The other properties start absent, the black and white reference levels
    // included; compare RGBAPictureDescriptor, whose levels start present.
    PALD_REQUIRED(CDCIPictureDescriptor, std::uint32_t, componentDepth, ComponentDepth)
    PALD_REQUIRED(CDCIPictureDescriptor, std::uint32_t, horizontalSubsampling, HorizontalSubsampling)
    PALD_OPTIONAL(CDCIPictureDescriptor, std::uint32_t, verticalSubsampling, VerticalSubsampling)
    PALD_OPTIONAL(CDCIPictureDescriptor, std::uint8_t, colourSiting, ColourSiting)
    PALD_OPTIONAL(CDCIPictureDescriptor, bool, reversedByteOrder, ReversedByteOrder)
    PALD_OPTIONAL(CDCIPictureDescriptor, std::int16_t, paddingBits, PaddingBits)
    PALD_OPTIONAL(CDCIPictureDescriptor, std::uint32_t, alphaSamplingDepth, AlphaSamplingDepth)
    PALD_OPTIONAL(CDCIPictureDescriptor, std::uint32_t, blackReferenceLevel, BlackReferenceLevel)
    PALD_OPTIONAL(CDCIPictureDescriptor, std::uint32_t, whiteReferenceLevel, WhiteReferenceLevel)
    PALD_OPTIONAL(CDCIPictureDescriptor, std::uint32_t, colourRange, ColourRange)

protected:
    // Defaulting is enough, as this class sets no starting values beyond those of its base.
    CDCIPictureDescriptor() = default;
};

PALD_CLASS_INFO(RGBAPictureDescriptor)

// The four reference levels are present from construction on (255, 0, 255, 0).
class RGBAPictureDescriptor : public PictureDescriptor {
    friend struct ClassInfo<RGBAPictureDescriptor>;

public:
    static std::shared_ptr<RGBAPictureDescriptor> create();

    // resetComponentMaxReferenceLevel() takes the level out of the descriptor; after that its
    // getter fails the check until a new value is set.
    PALD_OPTIONAL(RGBAPictureDescriptor, std::uint32_t, componentMaxReferenceLevel, ComponentMaxReferenceLevel)
    PALD_OPTIONAL(RGBAPictureDescriptor, std::uint32_t, componentMinReferenceLevel, ComponentMinReferenceLevel)
    PALD_OPTIONAL(RGBAPictureDescriptor, std::uint32_t, alphaMaxReferenceLevel, AlphaMaxReferenceLevel)
    PALD_OPTIONAL(RGBAPictureDescriptor, std::uint32_t, alphaMinReferenceLevel, AlphaMinReferenceLevel)
    PALD_OPTIONAL(RGBAPictureDescriptor, std::uint8_t, scanningDirection, ScanningDirection)
    PALD_REQUIRED(RGBAPictureDescriptor, RGBALayout, pixelLayout, PixelLayout)
    PALD_OPTIONAL(RGBAPictureDescriptor, std::vector<std::uint8_t>, palette, Palette)
    PALD_OPTIONAL(RGBAPictureDescriptor, RGBALayout, paletteLayout, PaletteLayout)

protected:
    // Gives the four levels their values; pixelLayout is only value-initialised and has to be set
    // by the caller.
    RGBAPictureDescriptor();
};

// PictureDescriptor has no create(), hence the abstract factory template. Both concrete factories
// build on this class, which in turn builds on FileDescriptorFactory, mirroring the set classes.
class PictureDescriptorFactory : public AbstractClassFactory<PictureDescriptor, FileDescriptorFactory> {};
class CDCIPictureDescriptorFactory : public ClassFactory<CDCIPictureDescriptor, PictureDescriptorFactory> {};
class RGBAPictureDescriptorFactory : public ClassFactory<RGBAPictureDescriptor, PictureDescriptorFactory> {};

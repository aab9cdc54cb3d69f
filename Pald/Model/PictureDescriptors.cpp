/*
 * Gives new picture descriptors their starting values and lists the properties of each class for
 * the code that reads and writes sets. The starting values matter because an optional property
 * that is initialised counts as present, while one left alone is absent and fails the check in its
 * getter. Creating a CDCI or RGBA descriptor runs the PictureDescriptor constructor first, so the
 * common values hold for both forms. Each list covers one level of the inheritance tree, and the
 * levels have to be combined to describe a whole descriptor.
 */
#include "Model/PictureDescriptors.h"

#include "Labels/CommonLabels.h"

// These initialisers replace the defaults from the property macros. An optional member given 0
// becomes present: hasStoredF2Offset() is true and storedF2Offset() returns 0. The members missing
// here, among them displayXOffset_, displayYOffset_, imageStartOffset_ and imageEndOffset_, start
// absent. The braces of videoLineMap_{0, 0} matter: they make a vector of two elements, both 0,
// whereas parentheses would mean a count of 0 with value 0 and give an empty vector. storedWidth_
// and storedHeight_ are required, so they are 0 and readable until set.
PictureDescriptor::PictureDescriptor()
    : frameLayout_(255), storedF2Offset_(0), sampledXOffset_(0), sampledYOffset_(0), displayF2Offset_(0),
      videoLineMap_{0, 0}, alphaTransparency_(0), imageAlignmentOffset_(0)
{
}
char const* const ClassInfo<PictureDescriptor>::name = "PictureDescriptor";
KLVKey const& ClassInfo<PictureDescriptor>::setKey()
{
    return PictureDescriptorKey;
}
// Every entry takes a pointer to a private member, which works because PictureDescriptor declares
// this ClassInfo a friend.
std::vector<PropertySpec<PictureDescriptor>> ClassInfo<PictureDescriptor>::properties()
{
    using X = PictureDescriptor;
    // The order follows the declarations in the class, not the numbers: storedWidth with 0x3203
    // stands before storedHeight with 0x3202. The 24 entries use each number from 0x3201 to 0x3218
    // exactly once, so a further entry cannot take one from that range without clashing.
    return {
        valueProperty("PictureDescriptor.signalStandard", PictureDescriptorSignalStandard, 0x3215,
                      &X::signalStandard_),
        valueProperty("PictureDescriptor.frameLayout", PictureDescriptorFrameLayout, 0x320C, &X::frameLayout_),
        valueProperty("PictureDescriptor.storedWidth", PictureDescriptorStoredWidth, 0x3203, &X::storedWidth_),
        valueProperty("PictureDescriptor.storedHeight", PictureDescriptorStoredHeight, 0x3202, &X::storedHeight_),
        valueProperty("PictureDescriptor.storedF2Offset", PictureDescriptorStoredF2Offset, 0x3216,
                      &X::storedF2Offset_),
        valueProperty("PictureDescriptor.sampledWidth", PictureDescriptorSampledWidth, 0x3205, &X::sampledWidth_),
        valueProperty("PictureDescriptor.sampledHeight", PictureDescriptorSampledHeight, 0x3204,
                      &X::sampledHeight_),
        valueProperty("PictureDescriptor.sampledXOffset", PictureDescriptorSampledXOffset, 0x3206,
                      &X::sampledXOffset_),
        valueProperty("PictureDescriptor.sampledYOffset", PictureDescriptorSampledYOffset, 0x3207,
                      &X::sampledYOffset_),
        valueProperty("PictureDescriptor.displayHeight", PictureDescriptorDisplayHeight, 0x3208,
                      &X::displayHeight_),
        valueProperty("PictureDescriptor.displayWidth", PictureDescriptorDisplayWidth, 0x3209, &X::displayWidth_),
        valueProperty("PictureDescriptor.displayXOffset", PictureDescriptorDisplayXOffset, 0x320A,
                      &X::displayXOffset_),
        valueProperty("PictureDescriptor.displayYOffset", PictureDescriptorDisplayYOffset, 0x320B,
                      &X::displayYOffset_),
        valueProperty("PictureDescriptor.displayF2Offset", PictureDescriptorDisplayF2Offset, 0x3217,
                      &X::displayF2Offset_),
        valueProperty("PictureDescriptor.aspectRatio", PictureDescriptorAspectRatio, 0x320E, &X::aspectRatio_),
        valueProperty("PictureDescriptor.activeFormatDescriptor", PictureDescriptorActiveFormatDescriptor, 0x3218,
                      &X::activeFormatDescriptor_),
        valueProperty("PictureDescriptor.videoLineMap", PictureDescriptorVideoLineMap, 0x320D, &X::videoLineMap_),
        valueProperty("PictureDescriptor.alphaTransparency", PictureDescriptorAlphaTransparency, 0x320F,
                      &X::alphaTransparency_),
        valueProperty("PictureDescriptor.captureGamma", PictureDescriptorCaptureGamma, 0x3210, &X::captureGamma_),
        valueProperty("PictureDescriptor.imageAlignmentOffset", PictureDescriptorImageAlignmentOffset, 0x3211,
                      &X::imageAlignmentOffset_),
        valueProperty("PictureDescriptor.imageStartOffset", PictureDescriptorImageStartOffset, 0x3213,
                      &X::imageStartOffset_),
        valueProperty("PictureDescriptor.imageEndOffset", PictureDescriptorImageEndOffset, 0x3214,
                      &X::imageEndOffset_),
        valueProperty("PictureDescriptor.fieldDominance", PictureDescriptorFieldDominance, 0x3212,
                      &X::fieldDominance_),
        valueProperty("PictureDescriptor.pictureEssenceCoding", PictureDescriptorPictureEssenceCoding, 0x3201,
                      &X::pictureEssenceCoding_),
    };
}

std::shared_ptr<CDCIPictureDescriptor> CDCIPictureDescriptor::create()
{
    // std::make_shared cannot reach the protected constructor. The defaulted constructor still
    // runs PictureDescriptor(), so the result already holds a frame layout of 255 and a line map
    // of two zeros.
    return std::shared_ptr<CDCIPictureDescriptor>(new CDCIPictureDescriptor());
}
char const* const ClassInfo<CDCIPictureDescriptor>::name = "CDCIPictureDescriptor";
KLVKey const& ClassInfo<CDCIPictureDescriptor>::setKey()
{
    return CDCIPictureDescriptorKey;
}
std::vector<PropertySpec<CDCIPictureDescriptor>> ClassInfo<CDCIPictureDescriptor>::properties()
{
    using X = CDCIPictureDescriptor;
    // Only what CDCI adds is listed; sizes, offsets and coding come from the PictureDescriptor
    // list. The ten entries lie between 0x3301 and 0x330B, are not in numeric order and leave
    // 0x330A unused.
    return {
        valueProperty("CDCIPictureDescriptor.componentDepth", CDCIPictureDescriptorComponentDepth, 0x3301,
                      &X::componentDepth_),
        valueProperty("CDCIPictureDescriptor.horizontalSubsampling", CDCIPictureDescriptorHorizontalSubsampling,
                      0x3302, &X::horizontalSubsampling_),
        valueProperty("CDCIPictureDescriptor.verticalSubsampling", CDCIPictureDescriptorVerticalSubsampling, 0x3308,
                      &X::verticalSubsampling_),
        valueProperty("CDCIPictureDescriptor.colourSiting", CDCIPictureDescriptorColourSiting, 0x3303,
                      &X::colourSiting_),
        valueProperty("CDCIPictureDescriptor.reversedByteOrder", CDCIPictureDescriptorReversedByteOrder, 0x330B,
                      &X::reversedByteOrder_),
        valueProperty("CDCIPictureDescriptor.paddingBits", CDCIPictureDescriptorPaddingBits, 0x3307,
                      &X::paddingBits_),
        valueProperty("CDCIPictureDescriptor.alphaSamplingDepth", CDCIPictureDescriptorAlphaSamplingDepth, 0x3309,
                      &X::alphaSamplingDepth_),
        valueProperty("CDCIPictureDescriptor.blackReferenceLevel", CDCIPictureDescriptorBlackReferenceLevel, 0x3304,
                      &X::blackReferenceLevel_),
        valueProperty("CDCIPictureDescriptor.whiteReferenceLevel", CDCIPictureDescriptorWhiteReferenceLevel, 0x3305,
                      &X::whiteReferenceLevel_),
        valueProperty("CDCIPictureDescriptor.colourRange", CDCIPictureDescriptorColourRange, 0x3306,
                      &X::colourRange_),
    };
}

// All four members are optional, so initialising them also makes them present. The minimum levels
// show why that counts: hasComponentMinReferenceLevel() is true with the value 0, whereas the
// optional scanningDirection_, palette_ and paletteLayout_ start absent. To leave a level out,
// call its reset method; setting it to 0 keeps it present.
RGBAPictureDescriptor::RGBAPictureDescriptor()
    : componentMaxReferenceLevel_(255), componentMinReferenceLevel_(0), alphaMaxReferenceLevel_(255),
      alphaMinReferenceLevel_(0)
{
}
std::shared_ptr<RGBAPictureDescriptor> RGBAPictureDescriptor::create()
{
    // Like any descriptor made here, it carries the starting values of both constructors, base
    // class first.
    return std::shared_ptr<RGBAPictureDescriptor>(new RGBAPictureDescriptor());
}
char const* const ClassInfo<RGBAPictureDescriptor>::name = "RGBAPictureDescriptor";
KLVKey const& ClassInfo<RGBAPictureDescriptor>::setKey()
{
    return RGBAPictureDescriptorKey;
}
std::vector<PropertySpec<RGBAPictureDescriptor>> ClassInfo<RGBAPictureDescriptor>::properties()
{
    using X = RGBAPictureDescriptor;
    // pixelLayout is the one required property among the eight. The entries lie between 0x3401 and
    // 0x3409, and 0x3402 is not used.
    return {
        valueProperty("RGBAPictureDescriptor.componentMaxReferenceLevel",
                      RGBAPictureDescriptorComponentMaxReferenceLevel, 0x3406, &X::componentMaxReferenceLevel_),
        valueProperty("RGBAPictureDescriptor.componentMinReferenceLevel",
                      RGBAPictureDescriptorComponentMinReferenceLevel, 0x3407, &X::componentMinReferenceLevel_),
        valueProperty("RGBAPictureDescriptor.alphaMaxReferenceLevel", RGBAPictureDescriptorAlphaMaxReferenceLevel,
                      0x3408, &X::alphaMaxReferenceLevel_),
        valueProperty("RGBAPictureDescriptor.alphaMinReferenceLevel", RGBAPictureDescriptorAlphaMinReferenceLevel,
                      0x3409, &X::alphaMinReferenceLevel_),
        valueProperty("RGBAPictureDescriptor.scanningDirection", RGBAPictureDescriptorScanningDirection, 0x3405,
                      &X::scanningDirection_),
        valueProperty("RGBAPictureDescriptor.pixelLayout", RGBAPictureDescriptorPixelLayout, 0x3401,
                      &X::pixelLayout_),
        valueProperty("RGBAPictureDescriptor.palette", RGBAPictureDescriptorPalette, 0x3403, &X::palette_),
        valueProperty("RGBAPictureDescriptor.paletteLayout", RGBAPictureDescriptorPaletteLayout, 0x3404,
                      &X::paletteLayout_),
    };
}

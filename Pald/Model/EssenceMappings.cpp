/*
 * Translates D-10 and DV essence container labels into picture parameters and builds CDCI picture
 * descriptors from them. Octet 14 of the label selects the variant, and it is read after a check
 * that the label belongs to the right family. D-10 variants are resolved by a switch and an
 * indexed array, DV variants by one table that the DV queries share. The two create functions
 * combine these queries with a line-system layout and pass the result to describe(), which fills
 * the descriptor.
 */
#include "Model/EssenceMappings.h"

#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"

#include <array>
#include <vector>

namespace {

// Guards the D-10 queries: octet 14 has the meaning they give it only in a D-10 container label.
void requireD10(KLVKey const& container)
{
    util::assertion_check(isD10EssenceContainer(container), "valid D-10 essence container");
}

void requireDV(KLVKey const& container)
{
    util::assertion_check(isDVEssenceContainer(container), "valid DV essence container");
}

// None covers the DV rows that are neither 525- nor 625-line: the 1080 and 720 formats and the two
// unspecified types.
enum class LineSystem { None, Lines525, Lines625 };

// One row per DV type, keyed by octet 14 of the container label.
struct DVVariant {
    unsigned char code;
    std::uint32_t bitRate; // 0: not defined
    LineSystem system;
    std::uint32_t horizontalSubsampling;
    std::uint32_t verticalSubsampling;
    // A reference, not a copy, so the label it is bound to must outlive the table.
    KLVKey const& coding;
};

std::array<DVVariant, 14> const dvVariants{{
    {0x01, 25000000, LineSystem::Lines525, 4, 1, IECDVCoding525x5994I25},
    {0x02, 25000000, LineSystem::Lines625, 2, 2, IECDVCoding625x50I25},
    {0x03, 25000000, LineSystem::Lines525, 4, 1, IECDVCoding525x5994I25SMPTE322M},
    {0x04, 25000000, LineSystem::Lines625, 2, 2, IECDVCoding625x50I25SMPTE322M},
    {0x3F, 0, LineSystem::None, 0, 0, IECDVCodingUnspecified},
    {0x40, 25000000, LineSystem::Lines525, 4, 1, DVBasedCoding525x5994I25},
    {0x41, 25000000, LineSystem::Lines625, 4, 1, DVBasedCoding625x50I25},
    {0x50, 50000000, LineSystem::Lines525, 2, 1, DVBasedCoding525x5994I50},
    {0x51, 50000000, LineSystem::Lines625, 2, 1, DVBasedCoding625x50I50},
    {0x60, 100000000, LineSystem::None, 2, 1, DVBasedCoding1080x5994I100},
    {0x61, 100000000, LineSystem::None, 2, 1, DVBasedCoding1080x50I100},
    {0x62, 100000000, LineSystem::None, 2, 1, DVBasedCoding720x5994P100},
    {0x63, 100000000, LineSystem::None, 2, 1, DVBasedCoding720x50P100},
    {0x7F, 0, LineSystem::None, 0, 0, DVBasedCodingUnspecified},
}};

// Compares octet 14 alone, so callers check the DV family first. An unlisted code gives null,
// which each caller handles in its own way.
DVVariant const* findDVVariant(KLVKey const& container)
{
    for (DVVariant const& variant : dvVariants)
        if (variant.code == container[14])
            return &variant;
    return nullptr;
}

// The strict lookup: a label outside the DV family or with an unlisted code fails an assertion, so
// callers can use the row without a null check.
DVVariant const& dvVariant(KLVKey const& container)
{
    requireDV(container);
    DVVariant const* const variant = findDVVariant(container);
    util::assertion_check(variant != nullptr, "recognized DV type");
    return *variant;
}

// What differs between the pictures that the builders describe.
struct PictureLayout {
    // The create functions fill this struct by position. Several neighbours share an integer type,
    // so swapping two fields, such as the stored and display heights, would still compile and give
    // wrong descriptors.
    MXFRational sampleRate;
    std::uint32_t storedHeight;
    std::uint32_t displayHeight;
    std::int32_t displayYOffset;
    std::vector<std::int32_t> videoLineMap;
    KLVKey captureGamma;
    KLVKey pictureEssenceCoding;
    std::uint32_t horizontalSubsampling;
    std::uint32_t verticalSubsampling;
};

// Writes what both families share as constants, 720 samples per line and 8-bit components among
// them, and takes the rest from the layout.
void describe(CDCIPictureDescriptor& descriptor, KLVKey const& container, PictureLayout const& layout)
{
    descriptor.setSampleRate(layout.sampleRate);
    descriptor.setEssenceContainer(container);
    descriptor.setSignalStandard(1); // ITU-R BT.601
    descriptor.setFrameLayout(1);    // separate fields: the heights are field heights
    descriptor.setStoredWidth(720);
    descriptor.setStoredHeight(layout.storedHeight);
    descriptor.setStoredF2Offset(0);
    descriptor.setSampledWidth(720);
    // The sampled rectangle equals the stored one, hence the same height and zero offsets.
    descriptor.setSampledHeight(layout.storedHeight);
    descriptor.setSampledXOffset(0);
    descriptor.setSampledYOffset(0);
    descriptor.setDisplayHeight(layout.displayHeight);
    descriptor.setDisplayWidth(720);
    descriptor.setDisplayXOffset(0);
    descriptor.setDisplayYOffset(layout.displayYOffset);
    descriptor.setDisplayF2Offset(0);
    descriptor.setAspectRatio({4, 3});
    descriptor.setVideoLineMap(layout.videoLineMap);
    descriptor.setCaptureGamma(layout.captureGamma);
    descriptor.setImageAlignmentOffset(0);
    descriptor.setImageStartOffset(0);
    descriptor.setImageEndOffset(0);
    descriptor.setFieldDominance(1);
    descriptor.setPictureEssenceCoding(layout.pictureEssenceCoding);
    descriptor.setComponentDepth(8);
    descriptor.setHorizontalSubsampling(layout.horizontalSubsampling);
    descriptor.setVerticalSubsampling(layout.verticalSubsampling);
    descriptor.setColourSiting(4); // BT.601 siting
    descriptor.setReversedByteOrder(false);
    descriptor.setPaddingBits(0);
    // The 8-bit BT.601 levels: luma runs from 16 to 235, and chroma from 16 to 240, which makes
    // 240 - 16 + 1 = 225 levels for the colour range.
    descriptor.setBlackReferenceLevel(16);
    descriptor.setWhiteReferenceLevel(235);
    descriptor.setColourRange(225);
}

// Frame rates, not field rates: 25 and about 29.97 per second.
MXFRational const rate625{25, 1};
MXFRational const rate525{30000, 1001};

} // namespace

// Codes come in pairs, a 625-line and a 525-line variant with the same rate: 0x03 and 0x04 both
// give 40000000. The default branch returns no value and relies on assertion_fail not coming back.
std::uint32_t getD10BitRate(KLVKey const& container)
{
    requireD10(container);
    switch (container[14]) {
    case 0x01:
    case 0x02:
        return 50000000;
    case 0x03:
    case 0x04:
        return 40000000;
    case 0x05:
    case 0x06:
        return 30000000;
    default:
        util::assertion_fail("recognized MPEG constraints");
    }
}

// The odd codes are the 625-line ones. False does not prove a 525-line label, because an unknown
// code such as 0x07 gives false too.
bool isD10625Line(KLVKey const& container)
{
    requireD10(container);
    return container[14] == 0x01 || container[14] == 0x03 || container[14] == 0x05;
}

KLVKey getD10PictureEssenceCoding(KLVKey const& container)
{
    requireD10(container);
    static std::array<KLVKey const*, 6> const codings{&D10Coding625x50I50, &D10Coding525x5994I50, &D10Coding625x50I40,
                                                      &D10Coding525x5994I40, &D10Coding625x50I30,
                                                      &D10Coding525x5994I30};
    unsigned char const variant = container[14];
    // Must come before the indexing, because 0x00 or 0x07 would reach outside the six entries.
    if (variant < 0x01 || variant > 0x06)
        util::assertion_fail("recognized MPEG constraints");
    return *codings[variant - 1];
}

// Types listed with rate 0, codes 0x3F and 0x7F, fail the assertion instead of returning 0 as if
// it were a rate.
std::uint32_t getDVBitRate(KLVKey const& container)
{
    DVVariant const& variant = dvVariant(container);
    util::assertion_check(variant.bitRate != 0, "defined DV bit rate");
    return variant.bitRate;
}

// Uses the lenient lookup: an unlisted DV code gives false, while a label outside the DV family
// still fails. For 0x60 both this and isDV625Line are false, so the two are not opposites.
bool isDV525Line(KLVKey const& container)
{
    requireDV(container);
    DVVariant const* const variant = findDVVariant(container);
    return variant != nullptr && variant->system == LineSystem::Lines525;
}

bool isDV625Line(KLVKey const& container)
{
    requireDV(container);
    DVVariant const* const variant = findDVVariant(container);
    return variant != nullptr && variant->system == LineSystem::Lines625;
}

KLVKey getDVPictureEssenceCoding(KLVKey const& container)
{
    return dvVariant(container).coding;
}

// Horizontal factor first, then vertical. The unspecified types 0x3F and 0x7F give 0 and 0 without
// failing.
std::pair<std::uint32_t, std::uint32_t> getDVSubsampling(KLVKey const& container)
{
    DVVariant const& variant = dvVariant(container);
    return {variant.horizontalSubsampling, variant.verticalSubsampling};
}

std::shared_ptr<CDCIPictureDescriptor> createD10PictureDescriptor(KLVKey const& container)
{
    std::shared_ptr<CDCIPictureDescriptor> descriptor = CDCIPictureDescriptor::create();
    bool const lines625 = isD10625Line(container);
    // Fetched before the layout is chosen, so an unknown code fails here instead of being
    // described as 525-line.
    KLVKey const coding = getD10PictureEssenceCoding(container);
    // The display area ends at the bottom of the stored field: 16 + 288 = 304 lines here, and 13 +
    // 243 = 256 in the 525-line case. The difference is the lines stored above the visible
    // picture.
    if (lines625)
        describe(*descriptor, container, {rate625, 304, 288, 16, {7, 320}, TransferCharacteristicBT470, coding, 2, 1});
    else
        describe(*descriptor, container, {rate525, 256, 243, 13, {7, 270}, TransferCharacteristicBT709, coding, 2, 1});
    return descriptor;
}

std::shared_ptr<CDCIPictureDescriptor> createDVPictureDescriptor(KLVKey const& container)
{
    std::shared_ptr<CDCIPictureDescriptor> descriptor = CDCIPictureDescriptor::create();
    bool const lines625 = isDV625Line(container);
    bool const lines525 = !lines625 && isDV525Line(container);
    // Turns away what has no layout below: the 1080 and 720 formats, the unspecified types and
    // unlisted codes.
    util::assertion_check(lines625 || lines525, "supported DV essence container");
    KLVKey const coding = getDVPictureEssenceCoding(container);
    // Unlike D-10, which is fixed at 2,1, DV subsampling depends on the type: 0x02 yields 2 and 2,
    // 0x50 yields 2 and 1. Stored and display heights are equal in both layouts, so the vertical
    // offset is 0.
    auto const [horizontal, vertical] = getDVSubsampling(container);
    if (lines625)
        describe(*descriptor, container,
                 {rate625, 288, 288, 0, {23, 335}, TransferCharacteristicBT470, coding, horizontal, vertical});
    else
        describe(*descriptor, container,
                 {rate525, 240, 240, 0, {23, 285}, TransferCharacteristicBT709, coding, horizontal, vertical});
    return descriptor;
}

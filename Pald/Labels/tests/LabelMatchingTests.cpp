// What the classifiers and masks accept and refuse, and where exact comparison
// tells labels apart that a mask would not.
#include "Labels/CommonLabels.h"
#include "Labels/DescriptorLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Labels/StreamLabels.h"
#include "LabelText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Test = std::function<bool(KLVKey const&)>;

// The lambda captures the mask by value because the returned std::function outlives this call; a
// captured reference would dangle by the time the loop over the cases runs.
Test matches(KLVKeyMask mask)
{
    return [mask](KLVKey const& key) { return mask.matches(key); };
}

Test equals(KLVKey label)
{
    // Equality counts the version in octet 7 too, so the same key can fail here and pass a mask,
    // as the H-14 long GOP label does when its version becomes 03.
    return [label](KLVKey const& key) { return key == label; };
}

// True when the mask matches and no other of the front end's sound masks does.
Test onlySoundMask(KLVKeyMask mask)
{
    return [mask](KLVKey const& key) {
        // An entry has to match exactly when it is the wanted mask, so a missing match fails as
        // surely as a stray one. Pattern and mask octets together identify the wanted entry. It
        // has to be in this list, since its own match is looked at only when the loop reaches it.
        for (KLVKeyMask const& other : FrontEndLabels::masks)
            if (other.matches(key) != (other.key == mask.key && other.mask == mask.mask))
                return false;
        return true;
    };
}

// Has the signature of Test, so it goes into the table without a wrapper. It backs a refusal: with
// version 02 the A-law element must fall through the whole list, which testing the A-law mask
// alone would not show.
bool anySoundMask(KLVKey const& key)
{
    for (KLVKeyMask const& mask : FrontEndLabels::masks)
        if (mask.matches(key))
            return true;
    return false;
}

// Serves rows that expect false: the private long GOP labels and MPEG2Code200204 must stay outside
// all masks of the list, not just one family.
bool anyMPEG2FamilyMask(KLVKey const& key)
{
    for (KLVKeyMask const& mask : DescriptorLabels::mpegMasks)
        if (mask.matches(key))
            return true;
    return false;
}

// Filled by position in the table, so the member order matters. The test may be a plain classifier
// function or one of the lambdas built above.
struct Case {
    std::string what;
    KLVKey key;
    Test test;
    bool expected;
};

} // namespace

// Many rows change one octet of a known key with withOctet, which returns a changed copy and
// counts from zero: 4 is the category, 7 the version, 15 the last octet. A refusal then points at
// the octet that caused it.
TEST(LabelMatching, AcceptsAndRefusesAsTheTablesDefine)
{
    KLVKey const d10 = D10Container625x50I50Defined;
    KLVKey const dv = IECDVContainer525x5994I25FrameWrapped;
    // Differs from D10SoundElementKey in the last octet. Two rows use it: the mask built from that
    // key accepts it, equality refuses it.
    KLVKey const d10Sound3 = withOctet(D10SoundElementKey, 15, 0x03);
    // Octet 14 is 03 for frame wrapping; one row sets it to 04 and expects the clip-wrapped mask
    // instead. Octets 13 and 15 are 04 and 02 here but 00 in AES3SoundElementKey, and the
    // frame-wrapped mask must accept both keys.
    KLVKey const aes3Element = ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.02");
    KLVKey const alawElement = ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.01.0A.01");
    // Rows vary octets 5, 7, 14 and 15 and still expect the scheme 1 mask to match. Changing octet
    // 13 from 02 to 03 must break the match, because that octet tells the scheme.
    KLVKey const scheme1 = ul("06.0E.2B.34.02.53.01.01.0D.01.03.01.14.02.01.00");

    // The container classifiers differ on the version: D-10 accepts 02 in octet 7, DV refuses it.
    // The DV source in octet 14 is probed around its gaps: 3E is refused but 3F accepted, 61
    // accepted (with 02 in octet 15) but 64 refused. The H-14 masks nest: the family mask takes
    // the I-frame, long GOP and code 04 labels, which the narrower code-20 mask must refuse while
    // it takes 2020 and 2023.
    std::vector<Case> const cases{
        // D-10 and DV essence containers.
        {"D-10 version 02", withOctet(d10, 7, 0x02), isD10EssenceContainer, true},
        {"D-10 version 00", withOctet(d10, 7, 0x00), isD10EssenceContainer, false},
        {"D-10 picture-only template", withOctet(d10, 15, 0x7F), isD10EssenceContainer, true},
        {"D-10 template 03", withOctet(d10, 15, 0x03), isD10EssenceContainer, false},
        {"D-10 template 00", withOctet(d10, 15, 0x00), isD10EssenceContainer, false},
        {"D-10 variant 00", withOctet(d10, 14, 0x00), isD10EssenceContainer, false},
        {"D-10 variant 07", withOctet(d10, 14, 0x07), isD10EssenceContainer, false},
        {"D-10 as an item", withOctet(d10, 4, 0x01), isD10EssenceContainer, false},
        {"D-10 is not DV", d10, isDVEssenceContainer, false},
        {"DV version 02", withOctet(dv, 7, 0x02), isDVEssenceContainer, false},
        {"DV wrapping 7F", withOctet(dv, 15, 0x7F), isDVEssenceContainer, false},
        {"DV as an item", withOctet(dv, 4, 0x01), isDVEssenceContainer, false},
        {"DV is not D-10", dv, isD10EssenceContainer, false},
        {"DV source 00", withOctet(dv, 14, 0x00), isDVEssenceContainer, false},
        {"DV source 05", withOctet(dv, 14, 0x05), isDVEssenceContainer, false},
        {"DV source 3E", withOctet(dv, 14, 0x3E), isDVEssenceContainer, false},
        {"DV source 42", withOctet(dv, 14, 0x42), isDVEssenceContainer, false},
        {"DV source 52", withOctet(dv, 14, 0x52), isDVEssenceContainer, false},
        {"DV source 64", withOctet(dv, 14, 0x64), isDVEssenceContainer, false},
        {"DV undefined IEC source", withOctet(dv, 14, 0x3F), isDVEssenceContainer, true},
        {"DV undefined DV-based source", withOctet(dv, 14, 0x7F), isDVEssenceContainer, true},
        {"DV 1080x50I source", withOctet(withOctet(dv, 14, 0x61), 15, 0x02), isDVEssenceContainer, true},

        // Generic-container elements.
        {"D-10 sound element 03 by its mask", d10Sound3, matches(KLVKeyMask(D10SoundElementKey)), true},
        {"D-10 sound element 03 by equality", d10Sound3, equals(D10SoundElementKey), false},
        {"system scheme 1 item", scheme1, matches(GCSystemItemMask), true},
        {"GC picture item", ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.01"), matches(GCEssenceElementMask), true},
        {"GC compound item", DVFrameWrappedElementKey, matches(GCEssenceElementMask), true},
        {"element of version 05", withOctet(DVFrameWrappedElementKey, 7, 0x05), matches(GCEssenceElementMask), true},
        {"system item is no essence element", scheme1, matches(GCEssenceElementMask), false},
        {"fill item is no essence element", FillItemKey, matches(GCEssenceElementMask), false},

        // KLV layer and SDTI-CP system item.
        {"fill version 02", withOctet(KLVFillItemKey, 7, 0x02), matches(KLVFillItemKeyMask), true},
        {"fill octet 15 = 07", withOctet(KLVFillItemKey, 15, 0x07), matches(KLVFillItemKeyMask), true},
        {"fill octet 8 changed", withOctet(KLVFillItemKey, 8, 0x04), matches(KLVFillItemKeyMask), false},
        {"Preface set is a group", PrefaceKey, matches(KLVGroupKeyMask), true},
        {"label is no group", OP1aMultiTrack, matches(KLVGroupKeyMask), false},
        {"label is no wrapper", OP1aMultiTrack, matches(KLVWrapperKeyMask), false},
        {"package metadata set, version 02", ul("06.0E.2B.34.02.43.01.02.0D.01.03.01.04.01.02.01"),
         matches(SDTICPMetadataSetMask), true},
        {"control data set", ul("06.0E.2B.34.02.63.01.01.0D.01.03.01.04.01.06.00"), matches(SDTICPControlDataSetMask),
         true},
        {"two-octet-tag set as metadata set", ul("06.0E.2B.34.02.53.01.01.0D.01.03.01.04.01.02.01"),
         matches(SDTICPMetadataSetMask), false},
        {"two-octet-tag set as control set", ul("06.0E.2B.34.02.53.01.01.0D.01.03.01.04.01.02.01"),
         matches(SDTICPControlDataSetMask), false},
        {"system metadata pack as metadata set", SDTICPSystemMetadataPackKey, matches(SDTICPMetadataSetMask), false},

        // Front-end containers and sound elements.
        {"MPEG HD container version 02", withOctet(MPEGESVideo0FrameWrappedLabel, 7, 0x02),
         equals(MPEGESVideo0FrameWrappedLabel), false},
        {"AES3 frame-wrapped element", aes3Element, onlySoundMask(AES3FrameWrappedSoundElementMask), true},
        {"AES3 clip-wrapped element", withOctet(aes3Element, 14, 0x04), onlySoundMask(AES3ClipWrappedSoundElementMask),
         true},
        {"A-law custom-wrapped element", alawElement, onlySoundMask(ALawCustomWrappedSoundElementMask), true},
        {"A-law element version 02", withOctet(alawElement, 7, 0x02), anySoundMask, false},
        {"mask pattern as a key", AES3SoundElementKey, matches(AES3FrameWrappedSoundElementMask), true},
        {"BWF custom-wrapped pattern", BWFCustomWrappedSoundElementMask.key, onlySoundMask(BWFCustomWrappedSoundElementMask),
         true},

        // MPEG-2 picture-coding families.
        {"H-14 long GOP version 03", withOctet(MPEG2MPH14LongGOP, 7, 0x03), equals(MPEG2MPH14LongGOP), false},
        {"H-14 long GOP version 03 in family", withOctet(MPEG2MPH14LongGOP, 7, 0x03), matches(MPEG2MPH14Mask), true},
        {"H-14 I-frame in family", MPEG2MPH14IFrame, matches(MPEG2MPH14Mask), true},
        {"H-14 code 04 in family", MPEG2MPH14Code04, matches(MPEG2MPH14Mask), true},
        {"H-14 code 2022 in family", MPEG2MPH14Code2022, matches(MPEG2MPH14Mask), true},
        {"H-14 code 2025 in family", MPEG2MPH14Code2025, matches(MPEG2MPH14Mask), true},
        {"H-14 code 2020 in code-20 mask", MPEG2MPH14Code2020, matches(MPEG2MPH14Code20Mask), true},
        {"H-14 code 2023 in code-20 mask", MPEG2MPH14Code2023, matches(MPEG2MPH14Code20Mask), true},
        {"H-14 I-frame in code-20 mask", MPEG2MPH14IFrame, matches(MPEG2MPH14Code20Mask), false},
        {"H-14 long GOP in code-20 mask", MPEG2MPH14LongGOP, matches(MPEG2MPH14Code20Mask), false},
        {"H-14 code 04 in code-20 mask", MPEG2MPH14Code04, matches(MPEG2MPH14Code20Mask), false},
        {"MP@ML long GOP", MPEG2MPMLLongGOP, matches(MPEG2MPMLMask), true},
        {"MP@ML long GOP version 01", withOctet(MPEG2MPMLLongGOP, 7, 0x01), matches(MPEG2MPMLMask), true},
        {"422P@ML long GOP as MP@ML", MPEG2P422MLLongGOP, matches(MPEG2MPMLMask), false},
        {"422P@ML long GOP", MPEG2P422MLLongGOP, matches(MPEG2P422MLMask), true},
        {"MP@ML long GOP as 422P@ML", MPEG2MPMLLongGOP, matches(MPEG2P422MLMask), false},
        {"MP@HL I-frame", MPEG2MPHLIFrame, matches(MPEG2MPHLMask), true},
        {"422P@HL code 04", MPEG2P422HLCode04, matches(MPEG2P422HLMask), true},
        {"private MP@HL long GOP", PrivateMPEG2MPHLLongGOP, anyMPEG2FamilyMask, false},
        {"private H-14 long GOP", PrivateMPEG2MPH14LongGOP, anyMPEG2FamilyMask, false},
        {"MPEG-4 visual of the proxy", MPEG2Code200204, anyMPEG2FamilyMask, false},

        // Generic-container system scheme 1.
        {"scheme 1 local set", scheme1, matches(GCSystemScheme1Mask), true},
        {"scheme 1 pack of version 02", withOctet(withOctet(scheme1, 5, 0x05), 7, 0x02), matches(GCSystemScheme1Mask),
         true},
        {"scheme 1 other element", withOctet(withOctet(scheme1, 14, 0x07), 15, 0x09), matches(GCSystemScheme1Mask), true},
        {"other scheme", withOctet(scheme1, 13, 0x03), matches(GCSystemScheme1Mask), false},
        {"SDTI-CP system metadata pack", SDTICPSystemMetadataPackKey, matches(GCSystemScheme1Mask), false},
        {"scheme 1 by exact key", withOctet(scheme1, 7, 0x02), equals(GCSystemScheme1ElementKey), false},

        // Exact labels of the common table.
        {"byte order with 02 in octet 10", withOctet(PrefaceByteOrder, 10, 0x02), equals(PrefaceByteOrder), false},
        {"multiple wrappings of version 01", withOctet(GenericContainerMultipleWrappings, 7, 0x01),
         equals(GenericContainerMultipleWrappings), false},
    };
    // EXPECT_EQ does not end the test, so one run reports all failing rows, each with its
    // description and key.
    for (Case const& c : cases)
        EXPECT_EQ(c.test(c.key), c.expected) << c.what << ": " << c.key;
}

// Relies on the order of FrontEndLabels::keys, whose first twelve entries are the D-10 containers.
// A key inserted ahead of them shifts the range and can fail the first loop.
TEST(LabelMatching, ClassifiesEveryEssenceContainerOfItsFamily)
{
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_TRUE(isD10EssenceContainer(FrontEndLabels::keys[i])) << FrontEndLabels::keys[i];
        EXPECT_FALSE(isDVEssenceContainer(FrontEndLabels::keys[i])) << FrontEndLabels::keys[i];
    }
    std::size_t containers = 0;
    for (KLVKey const& label : FrontEndLabels::keys) {
        if (isDVEssenceContainer(label))
            ++containers;
        EXPECT_FALSE(isD10EssenceContainer(label) && isDVEssenceContainer(label)) << label;
    }
    // 14 frame-wrapped plus 14 clip-wrapped containers. The count covers the whole list, so a
    // coding label or element key taken for a DV container would push it above 28.
    EXPECT_EQ(containers, 28u);
    // Evaluated by the compiler, so the classifiers must stay constexpr and these labels constant
    // expressions; a wrong answer stops the build instead of failing a test.
    static_assert(isD10EssenceContainer(D10Container525x5994I30Extended));
    static_assert(!isDVEssenceContainer(D10Coding625x50I50));
}

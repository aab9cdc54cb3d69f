/*
 * Checks what the essence mapping functions derive from D-10 and DV container labels: bit rate,
 * line system, picture coding, subsampling and a complete CDCI picture descriptor. Two tests
 * collect the labels from the label table with the code's own predicates, then use one byte of
 * each label to look up the expected values. Built descriptors go through one shared check, which
 * compares their fields and then the set of properties an encoder writes for them. A last test
 * passes labels of the wrong kind and compares the exact text of the assertion that refuses them.
 */
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Model/EssenceMappings.h"
#include "TestSupport/Hex.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

// Turns dotted hex text into a key. KLVKey receives a bare pointer without a length, so the text
// has to spell exactly 16 bytes.
KLVKey label(std::string const& hex)
{
    std::vector<unsigned char> const bytes = hexBytes(hex);
    EXPECT_EQ(bytes.size(), 16u);
    return KLVKey(bytes.data());
}

// Runs the call and returns the assertion's message. A call that returns normally yields a fixed
// text instead, so the comparison fails and shows that nothing was refused. Other exception types
// pass through to the test framework.
std::string contractText(std::function<void()> const& call)
{
    try {
        call();
    } catch (util::assertion_failure const& failure) {
        return failure.what();
    }
    return "no contract failure";
}

// What a builder makes of a 625-line or a 525-line picture.
struct Picture {
    std::int32_t rateNumerator;
    std::int32_t rateDenominator;
    // Also the expected sampled height, since the sampled area is the whole stored area.
    std::uint32_t storedHeight;
    std::uint32_t displayHeight;
    std::int32_t displayYOffset;
    std::vector<std::int32_t> videoLineMap;
    char const* captureGamma;
};

// In the D-10 pictures the stored height includes lines above the displayed ones: 16 + 288 = 304
// here, and 13 + 243 = 256 for 525 lines. The DV pictures store only what they display, so their
// offset is 0.
Picture const d10Lines625{25, 1, 304, 288, 16, {7, 320}, "06.0E.2B.34.04.01.01.01.04.01.01.01.01.01.00.00"};
Picture const d10Lines525{30000, 1001, 256, 243, 13, {7, 270}, "06.0E.2B.34.04.01.01.01.04.01.01.01.01.02.00.00"};
Picture const dvLines625{25, 1, 288, 288, 0, {23, 335}, "06.0E.2B.34.04.01.01.01.04.01.01.01.01.01.00.00"};
Picture const dvLines525{30000, 1001, 240, 240, 0, {23, 285}, "06.0E.2B.34.04.01.01.01.04.01.01.01.01.02.00.00"};

// Container, coding and subsampling are separate parameters because they vary between labels that
// share one Picture: DV with 625 lines occurs with 2:2, 4:1 and 2:1 as horizontal and vertical
// factors.
void expectPicture(std::shared_ptr<CDCIPictureDescriptor const> const& d, KLVKey const& container, Picture const& p,
                   KLVKey const& coding, std::uint32_t horizontal, std::uint32_t vertical)
{
    EXPECT_EQ(d->sampleRate().numerator, p.rateNumerator);
    EXPECT_EQ(d->sampleRate().denominator, p.rateDenominator);
    EXPECT_EQ(d->essenceContainer(), container);
    EXPECT_EQ(d->signalStandard(), 1);
    EXPECT_EQ(d->frameLayout(), 1);
    EXPECT_EQ(d->storedWidth(), 720u);
    EXPECT_EQ(d->storedHeight(), p.storedHeight);
    EXPECT_EQ(d->storedF2Offset(), 0);
    EXPECT_EQ(d->sampledWidth(), 720u);
    EXPECT_EQ(d->sampledHeight(), p.storedHeight);
    EXPECT_EQ(d->sampledXOffset(), 0);
    EXPECT_EQ(d->sampledYOffset(), 0);
    EXPECT_EQ(d->displayHeight(), p.displayHeight);
    EXPECT_EQ(d->displayWidth(), 720u);
    EXPECT_EQ(d->displayXOffset(), 0);
    EXPECT_EQ(d->displayYOffset(), p.displayYOffset);
    EXPECT_EQ(d->displayF2Offset(), 0);
    EXPECT_EQ(d->aspectRatio().numerator, 4);
    EXPECT_EQ(d->aspectRatio().denominator, 3);
    EXPECT_EQ(d->videoLineMap(), p.videoLineMap);
    EXPECT_EQ(d->alphaTransparency(), 0);
    EXPECT_EQ(d->captureGamma(), label(p.captureGamma));
    EXPECT_EQ(d->imageAlignmentOffset(), 0u);
    EXPECT_EQ(d->imageStartOffset(), 0u);
    EXPECT_EQ(d->imageEndOffset(), 0u);
    EXPECT_EQ(d->fieldDominance(), 1);
    EXPECT_EQ(d->pictureEssenceCoding(), coding);
    EXPECT_EQ(d->componentDepth(), 8u);
    EXPECT_EQ(d->horizontalSubsampling(), horizontal);
    EXPECT_EQ(d->verticalSubsampling(), vertical);
    EXPECT_EQ(d->colourSiting(), 4);
    EXPECT_FALSE(d->reversedByteOrder());
    EXPECT_EQ(d->paddingBits(), 0);
    EXPECT_EQ(d->blackReferenceLevel(), 16u);
    EXPECT_EQ(d->whiteReferenceLevel(), 235u);
    EXPECT_EQ(d->colourRange(), 225u);

    // Written: every CDCI property but these.
    std::set<KLVKey> expected;
    // Starting from the full table means that a property added to it later is expected in the
    // output until it is listed as unset below.
    for (auto const& [property, tag] : CDCIPictureDescriptorFactory::propertyTable())
        expected.insert(property);
    for (KLVKey const& unset :
         {MetadataObjectGenerationUID, GenericDescriptorLocators, FileDescriptorLinkedTrackID,
          FileDescriptorContainerDuration, FileDescriptorCodec, PictureDescriptorActiveFormatDescriptor,
          CDCIPictureDescriptorAlphaSamplingDepth})
        expected.erase(unset);
    // Comparing sets catches both a missing and an unexpected property, whatever order they are
    // written in. Only presence counts here; the values were compared above through the getters.
    std::set<KLVKey> written;
    for (auto const& [property, bytes] : CDCIPictureDescriptorFactory().encodeObject(d).set.properties)
        written.insert(property);
    EXPECT_EQ(written, expected);
}

} // namespace

TEST(EssenceMappings, D10LabelsGiveTheirPictures)
{
    struct Variant {
        std::uint32_t bitRate;
        bool lines625;
        char const* coding;
    };
    // Keyed by byte 14 of the label, counting from 0. Odd keys are 625-line, even ones 525-line,
    // and each pair shares a bit rate.
    std::map<unsigned char, Variant> const variants = {
        {0x01, {50000000, true, "06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.01"}},
        {0x02, {50000000, false, "06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.02"}},
        {0x03, {40000000, true, "06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.03"}},
        {0x04, {40000000, false, "06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.04"}},
        {0x05, {30000000, true, "06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.05"}},
        {0x06, {30000000, false, "06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.06"}},
    };
    // Every D-10 label of the table, one of a later registry version and one
    // of the picture-only template.
    std::vector<KLVKey> labels;
    for (KLVKey const& key : EssenceLabels::all)
        if (isD10EssenceContainer(key))
            labels.push_back(key);
    // Stops the test if the predicate picks too few or too many labels, as the loop below would
    // pass without checking anything on an empty list.
    ASSERT_EQ(labels.size(), 12u);
    // Byte 7 is 02 here, but byte 14 is 01, so the 50000000 bit/s, 625-line row still applies.
    labels.push_back(label("06.0E.2B.34.04.01.01.02.0D.01.03.01.02.01.01.01"));
    labels.push_back(label("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.01.04.7F"));

    for (KLVKey const& container : labels) {
        SCOPED_TRACE(toString(container));
        // at() throws for a byte without a row, so a label with a new variant fails the test
        // rather than being skipped.
        Variant const& v = variants.at(container[14]);
        EXPECT_EQ(getD10BitRate(container), v.bitRate);
        EXPECT_EQ(isD10625Line(container), v.lines625);
        EXPECT_EQ(is25HzD10EssenceContainer(container), v.lines625);
        EXPECT_EQ(getD10PictureEssenceCoding(container), label(v.coding));
        std::shared_ptr<CDCIPictureDescriptor> const d = createD10PictureDescriptor(container);
        ASSERT_NE(d, nullptr);
        expectPicture(d, container, v.lines625 ? d10Lines625 : d10Lines525, label(v.coding), 2, 1);
    }
}

TEST(EssenceMappings, DVLabelsGiveTheirPictures)
{
    // Neither means that both line predicates answer false and that no descriptor can be built.
    enum System { Neither, Lines525, Lines625 };
    struct Variant {
        std::optional<std::uint32_t> bitRate; // none: refused
        System system;
        std::uint32_t horizontal;
        std::uint32_t vertical;
        char const* coding;
    };
    // Bit rate and system are independent columns. Keys 0x60 to 0x63 have a bit rate but no
    // supported system, while 0x3F and 0x7F have neither, yet still give a coding and a 0, 0
    // subsampling. Line count does not settle subsampling either: 0x02 and 0x41 are both 625-line
    // at 25000000, with 2, 2 and 4, 1.
    std::map<unsigned char, Variant> const variants = {
        {0x01, {25000000, Lines525, 4, 1, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.01.00"}},
        {0x02, {25000000, Lines625, 2, 2, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.02.00"}},
        {0x03, {25000000, Lines525, 4, 1, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.03.00"}},
        {0x04, {25000000, Lines625, 2, 2, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.04.00"}},
        {0x3F, {std::nullopt, Neither, 0, 0, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.01.00.00"}},
        {0x40, {25000000, Lines525, 4, 1, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.01.00"}},
        {0x41, {25000000, Lines625, 4, 1, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.02.00"}},
        {0x50, {50000000, Lines525, 2, 1, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.03.00"}},
        {0x51, {50000000, Lines625, 2, 1, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.04.00"}},
        {0x60, {100000000, Neither, 2, 1, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.05.00"}},
        {0x61, {100000000, Neither, 2, 1, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.06.00"}},
        {0x62, {100000000, Neither, 2, 1, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.07.00"}},
        {0x63, {100000000, Neither, 2, 1, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.08.00"}},
        {0x7F, {std::nullopt, Neither, 0, 0, "06.0E.2B.34.04.01.01.01.04.01.02.02.02.02.00.00"}},
    };
    std::vector<KLVKey> labels;
    for (KLVKey const& key : EssenceLabels::all)
        if (isDVEssenceContainer(key))
            labels.push_back(key);
    ASSERT_EQ(labels.size(), 28u);

    for (KLVKey const& container : labels) {
        SCOPED_TRACE(toString(container));
        Variant const& v = variants.at(container[14]);
        if (v.bitRate)
            EXPECT_EQ(getDVBitRate(container), *v.bitRate);
        else
            EXPECT_EQ(contractText([&] { getDVBitRate(container); }), "assertion failure: defined DV bit rate");
        // Both predicates are checked for each label, so a Neither row needs false from both.
        EXPECT_EQ(isDV525Line(container), v.system == Lines525);
        EXPECT_EQ(isDV625Line(container), v.system == Lines625);
        EXPECT_EQ(is25HzDVEssenceContainer(container), v.system == Lines625);
        EXPECT_EQ(getDVPictureEssenceCoding(container), label(v.coding));
        EXPECT_EQ(getDVSubsampling(container), std::make_pair(v.horizontal, v.vertical));
        // These labels pass as DV, so the refusal has its own message, distinct from the one for
        // labels that are not DV at all.
        if (v.system == Neither) {
            EXPECT_EQ(contractText([&] { createDVPictureDescriptor(container); }),
                      "assertion failure: supported DV essence container");
            continue;
        }
        std::shared_ptr<CDCIPictureDescriptor> const d = createDVPictureDescriptor(container);
        ASSERT_NE(d, nullptr);
        expectPicture(d, container, v.system == Lines625 ? dvLines625 : dvLines525, label(v.coding), v.horizontal,
                      v.vertical);
    }
}

TEST(EssenceMappings, LabelsOfAnotherKindAreRefused)
{
    // Refused only by the DV functions: the D-10 test above accepts this same label, so it is
    // absent from the first list below.
    KLVKey const d10Version2 = label("06.0E.2B.34.04.01.01.02.0D.01.03.01.02.01.01.01");
    // Byte 14 is 02, which has a row in the DV table, so the refusal must come from the rest of
    // the label.
    KLVKey const dvVersion2 = label("06.0E.2B.34.04.01.01.02.0D.01.03.01.02.02.02.01");
    KLVKey const dvPictureOnly = label("06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.02.7F");
    // Compared with the whole message, so rewording the assertion's description means changing it
    // here too.
    std::string const notD10 = "assertion failure: valid D-10 essence container";
    std::string const notDV = "assertion failure: valid DV essence container";
    for (KLVKey const& other : {dvVersion2, dvPictureOnly, IECDV625FrameWrappedLabel, OP1aUniTrack}) {
        SCOPED_TRACE(toString(other));
        EXPECT_EQ(contractText([&] { getD10BitRate(other); }), notD10);
        EXPECT_EQ(contractText([&] { isD10625Line(other); }), notD10);
        EXPECT_EQ(contractText([&] { getD10PictureEssenceCoding(other); }), notD10);
        EXPECT_EQ(contractText([&] { createD10PictureDescriptor(other); }), notD10);
    }
    for (KLVKey const& other : {d10Version2, dvVersion2, dvPictureOnly, OP1aUniTrack}) {
        SCOPED_TRACE(toString(other));
        EXPECT_EQ(contractText([&] { getDVBitRate(other); }), notDV);
        EXPECT_EQ(contractText([&] { isDV525Line(other); }), notDV);
        EXPECT_EQ(contractText([&] { isDV625Line(other); }), notDV);
        EXPECT_EQ(contractText([&] { getDVPictureEssenceCoding(other); }), notDV);
        EXPECT_EQ(contractText([&] { getDVSubsampling(other); }), notDV);
        // The same message as from the getters shows that the kind of label is checked before the
        // supported line system.
        EXPECT_EQ(contractText([&] { createDVPictureDescriptor(other); }), notDV);
    }
}

// The labels the clip layouts choose: partition keys, the essence-container
// batches of HD and SD clips, and the D-10 container of the edit-unit
// renderer, with the edit rates and codecs they refuse.
#include "FrontEnd/PaldEssenceContainers.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "ReaderTestSupport.h"
#include "ZentSDK/Reader/ClipLabels.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ZENTCORE::NS_ClipReader;

namespace {

// Rates are matched by numerator and denominator, not by value: the last test expects 50/2 to be
// refused although it equals 25/1.
constexpr MXFRational Rate25{25, 1};
constexpr MXFRational Rate2997{30000, 1001};

} // namespace

TEST(ClipLabels, PartitionKeysAreClosedAndCompleteByPosition)
{
    // Partition 0 is the header, 1 to bodyPartitions are bodies, and bodyPartitions + 1 is the
    // footer. So partition 1 of 1 is still a body and 2 its footer, while with three bodies 3 is
    // the last body and 4 the footer.
    struct Case {
        unsigned partition;
        unsigned bodyPartitions;
        KLVKey key;
    } const hd[] = {
        {0, 1, HeaderPartitionClosedCompleteKey}, {1, 1, BodyPartitionClosedCompleteKey},
        {2, 1, FooterPartitionClosedCompleteKey}, {0, 3, HeaderPartitionClosedCompleteKey},
        {1, 3, BodyPartitionClosedCompleteKey},   {3, 3, BodyPartitionClosedCompleteKey},
        {4, 3, FooterPartitionClosedCompleteKey},
    };
    for (Case const& c : hd)
        EXPECT_EQ(hdPartitionPackKey(c.partition, c.bodyPartitions), c.key)
            << c.partition << " of " << c.bodyPartitions;

    // The SD function takes no body count and gives no body key here: 0 is the header, and both 1
    // and 7 come out as the footer.
    EXPECT_EQ(sdPartitionPackKey(0), HeaderPartitionClosedCompleteKey);
    EXPECT_EQ(sdPartitionPackKey(1), FooterPartitionClosedCompleteKey);
    EXPECT_EQ(sdPartitionPackKey(7), FooterPartitionClosedCompleteKey);
}

TEST(ClipLabels, HDClipsNameVideoAndSoundAndANCDataWhenThereIsSome)
{
    // An argument of 0 leaves the ANC label out; a nonzero one, 512 below, appends it after video
    // and sound.
    EXPECT_EQ(hdEssenceContainers(0),
              (std::vector<KLVKey>{MPEGESVideo0FrameWrappedLabel, AES3FrameWrappedContainerLabel}));
    std::vector<KLVKey> const withData = hdEssenceContainers(512);
    ASSERT_EQ(withData.size(), 3u);
    EXPECT_EQ(withData[2], ANCDataContainerLabel);
    // The literal pins this byte on its own, since the comparison above would still pass if the
    // constant itself were changed.
    EXPECT_EQ(withData[2][7], 0x09);
    for (KLVKey const& label : withData)
        EXPECT_NE(label, VBIDataContainerLabel);
}

// The partition packs of an SD clip name what its header metadata names.
TEST(ClipLabels, SDClipsNameTheContainersOfTheirHeaderMetadata)
{
    // The codec number goes to sdEssenceContainers, the format and bit rate to
    // getEssenceContainers, so a row states which pair must lead both to the same labels. Codecs 1
    // and 2 share one DV row content; 3, 4 and 5 differ only in bit rate.
    struct Case {
        int codec;
        PaldEssenceFormat::Enum format;
        unsigned bitRate;
    } const codecs[] = {
        {1, PaldEssenceFormat::DV, 25000000},  {2, PaldEssenceFormat::DV, 25000000},
        {3, PaldEssenceFormat::D10, 30000000}, {4, PaldEssenceFormat::D10, 40000000},
        {5, PaldEssenceFormat::D10, 50000000},
    };
    for (Case const& c : codecs) {
        for (MXFRational const rate : {Rate25, Rate2997}) {
            SCOPED_TRACE(std::to_string(c.codec) + " at " + std::to_string(rate.numerator));
            std::vector<KLVKey> const containers = sdEssenceContainers(c.codec, rate, 0);
            EXPECT_EQ(containers, getEssenceContainers(c.format, c.bitRate, rate));
            // Without ANC data a D-10 clip names a single container and no AES3 label, and it must
            // be the one the renderer's d10ContainerLabel gives for the same rate and codec.
            if (c.format == PaldEssenceFormat::D10) {
                EXPECT_EQ(containers, std::vector<KLVKey>{d10ContainerLabel(rate, c.codec)});
            }
        }
    }
    // Both DV codecs at both rates: IEC-DV by line standard, then AES3.
    EXPECT_EQ(sdEssenceContainers(1, Rate25, 0),
              (std::vector<KLVKey>{IECDV625FrameWrappedLabel, AES3FrameWrappedContainerLabel}));
    EXPECT_EQ(sdEssenceContainers(2, Rate2997, 0),
              (std::vector<KLVKey>{IECDV525FrameWrappedLabel, AES3FrameWrappedContainerLabel}));
    // A nonzero last argument adds the ANC label after the D-10 one, as it does for HD.
    EXPECT_EQ(sdEssenceContainers(5, Rate25, 2048),
              (std::vector<KLVKey>{D10Defined50Mbps625Label, ANCDataContainerLabel}));
}

TEST(ClipLabels, D10ContainersAreTheDefinedTemplates)
{
    // The rate picks the line standard, 25/1 for 625 and 30000/1001 for 525, and the codec picks
    // the bit rate.
    struct Case {
        MXFRational rate;
        int codec;
        KLVKey label;
    } const cases[] = {
        {Rate25, 5, D10Defined50Mbps625Label},   {Rate2997, 5, D10Defined50Mbps525Label},
        {Rate25, 4, D10Defined40Mbps625Label},   {Rate2997, 4, D10Defined40Mbps525Label},
        {Rate25, 3, D10Defined30Mbps625Label},   {Rate2997, 3, D10Defined30Mbps525Label},
    };
    for (Case const& c : cases) {
        KLVKey const label = d10ContainerLabel(c.rate, c.codec);
        EXPECT_EQ(label, c.label) << c.codec << " at " << c.rate.numerator;
        EXPECT_EQ(label[15], 0x01);
        EXPECT_TRUE(isD10EssenceContainer(label));
    }
}

TEST(ClipLabels, OnlyTheExactRatesAndTheSDCodecsAreAccepted)
{
    // Calls are held as lambdas so that they fail inside sdkRefusal, not while the table is built.
    // The order of checks is part of what is tested: codec 0 at 30/1 is refused for its codec by
    // sdEssenceContainers, but codec 9 at 30/1 for its rate by d10ContainerLabel. The latter also
    // refuses codec 1, which sdEssenceContainers accepts as DV.
    struct Case {
        char const* what;
        std::function<void()> call;
        char const* refusal;
    } const cases[] = {
        {"D-10 at 30/1", [] { sdEssenceContainers(5, {30, 1}, 0); }, "-1: edit rate = 30/1"},
        {"D-10 at 50/2", [] { sdEssenceContainers(4, {50, 2}, 0); }, "-1: edit rate = 50/2"},
        {"DV at 25/1001", [] { sdEssenceContainers(1, {25, 1001}, 0); }, "-1: edit rate = 25/1001"},
        {"DV at 24000/1001", [] { sdEssenceContainers(2, {24000, 1001}, 0); }, "-1: edit rate = 24000/1001"},
        {"DV at 50/2", [] { sdEssenceContainers(2, {50, 2}, 0); }, "-1: edit rate = 50/2"},
        {"codec 0", [] { sdEssenceContainers(0, Rate25, 0); }, "-1: video codec = 0"},
        {"codec 6", [] { sdEssenceContainers(6, Rate25, 512); }, "-1: video codec = 6"},
        {"codec 0 at any rate", [] { sdEssenceContainers(0, {30, 1}, 0); }, "-1: video codec = 0"},
        {"renderer: rate before codec", [] { d10ContainerLabel({30, 1}, 9); }, "-1: edit rate = 30/1"},
        {"renderer: DV codec", [] { d10ContainerLabel(Rate25, 1); }, "-1: video codec = 1"},
        {"renderer: codec 6", [] { d10ContainerLabel(Rate2997, 6); }, "-1: video codec = 6"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(sdkRefusal(c.call), c.refusal) << c.what;
}

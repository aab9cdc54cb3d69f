// Integrity of the label tables: distinct values, categories and versions,
// second names, and the local-tag tables with their views.
#include "Labels/CommonLabels.h"
#include "Labels/DescriptorLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Labels/StreamLabels.h"
#include "LabelText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// Equal labels collapse into one set entry, so a result smaller than the range means that the
// range holds duplicates.
template <class Range>
std::set<KLVKey> distinct(Range const& labels)
{
    return std::set<KLVKey>(std::begin(labels), std::end(labels));
}

std::set<KLVKey> const& commonValues()
{
    static std::set<KLVKey> const values = distinct(CommonLabels::all);
    return values;
}

// 06 0E 2B 34 is the fixed start of a SMPTE universal label; the category and version octets after
// it are not looked at here.
bool hasPrefix(KLVKey const& label)
{
    return label[0] == 0x06 && label[1] == 0x0E && label[2] == 0x2B && label[3] == 0x34;
}

// Octets where two labels differ.
std::vector<std::size_t> differences(KLVKey const& a, KLVKey const& b)
{
    std::vector<std::size_t> positions;
    // Positions are zero-based and ascending, and equal labels give an empty list. Callers compare
    // the result with a literal list, so they depend on that order.
    for (std::size_t i = 0; i < 16; ++i)
        if (a[i] != b[i])
            positions.push_back(i);
    return positions;
}

} // namespace

// 277 names less 274 values leaves three entries that repeat another's value. A new label raises
// both numbers, a second name for a listed one just the first.
TEST(CommonLabels, HoldTwoHundredSeventyFourLabelsUnderTwoHundredSeventySevenNames)
{
    EXPECT_EQ(CommonLabels::all.size(), 277u);
    EXPECT_EQ(commonValues().size(), 274u);
}

TEST(CommonLabels, DeclareTheirCategoryCodingAndVersion)
{
    // (octet 4, octet 5) -> number of names: packs, local sets, element labels, labels.
    std::map<std::pair<int, int>, int> categories;
    for (KLVKey const& label : CommonLabels::all) {
        EXPECT_TRUE(hasPrefix(label)) << label;
        // A missing category starts at zero, so an unforeseen pair becomes an extra map entry and
        // fails the comparison with the expected map.
        ++categories[{label[4], label[5]}];
        EXPECT_EQ(label[6], 0x01) << label;
        // Version 01 is demanded of sets and packs alone; the item and label entries are not held
        // to it here.
        if (label[4] == 0x02) {
            EXPECT_EQ(label[7], 0x01) << label;
        }
    }
    // Names are counted, not distinct values: 12 + 50 + 206 + 9 = 277, the size of the list.
    std::map<std::pair<int, int>, int> const expected{
        {{0x02, 0x05}, 12}, {{0x02, 0x53}, 50}, {{0x01, 0x01}, 206}, {{0x04, 0x01}, 9}};
    EXPECT_EQ(categories, expected);
}

TEST(CommonLabels, LeaveOutTheOpenFooterPartitions)
{
    // Octet 14 holds the partition status: 01 is open and incomplete, 03 open and complete.
    // Writing each into the closed complete footer key gives a key that must be absent.
    for (unsigned char status : {0x01, 0x03}) {
        KLVKey const footer = withOctet(FooterClosedCompletePartitionPackKey, 14, status);
        EXPECT_EQ(commonValues().count(footer), 0u) << footer;
    }
}

TEST(LabelAliases, NameTheSameValue)
{
    std::vector<std::pair<KLVKey, KLVKey>> const keys{
        {IndexTableSegmentInstanceUID, MetadataRootInstanceUID},
        {IndexTableSegmentIndexSID, EssenceContainerDataIndexSID},
        {IndexTableSegmentBodySID, EssenceContainerDataBodySID},
        {OP1aMultiTrackLabel, OP1aMultiTrack},
        {OP1aLabel, OP1aMultiTrack},
        {DataEssenceTrackLabel, DataDefinitionData},
        {GCMultipleWrappingsLabel, GenericContainerMultipleWrappings},
        {HeaderPartitionClosedCompleteKey, HeaderClosedCompletePartitionPackKey},
        {BodyPartitionClosedCompleteKey, BodyClosedCompletePartitionPackKey},
        {FooterPartitionClosedCompleteKey, FooterClosedCompletePartitionPackKey},
        {CPSystemMetadataPackKey, SDTICPSystemMetadataPackKey},
        {D10Defined50Mbps625Label, D10Container625x50I50Defined},
        {D10Defined40Mbps625Label, D10Container625x50I40Defined},
        {D10Defined30Mbps625Label, D10Container625x50I30Defined},
        {D10Defined50Mbps525Label, D10Container525x5994I50Defined},
        {D10Defined40Mbps525Label, D10Container525x5994I40Defined},
        {D10Defined30Mbps525Label, D10Container525x5994I30Defined},
        {IECDV525FrameWrappedLabel, IECDVContainer525x5994I25FrameWrapped},
        {IECDV625FrameWrappedLabel, IECDVContainer625x50I25FrameWrapped},
        {IECDVUndefinedSourceFrameWrappedLabel, IECDVContainerUndefined25FrameWrapped},
        {DVBased25Mbps525FrameWrappedLabel, DVBasedContainer525x5994I25FrameWrapped},
        {DVElementKey, DVFrameWrappedElementKey},
        {MPEG2FrameWrappedContainerLabel, MPEGESVideo0FrameWrappedLabel},
        {BWFFrameWrappedContainerLabel, BWFContainerFrameWrapped},
        {BWFClipWrappedContainerLabel, BWFContainerClipWrapped},
        {AES3FrameWrappedContainerLabel, AES3ContainerFrameWrapped},
        {AES3ClipWrappedContainerLabel, AES3ContainerClipWrapped},
        {BWFCustomWrappedContainerLabel, BWFContainerCustomWrapped},
        {AES3CustomWrappedContainerLabel, AES3ContainerCustomWrapped},
        {AES3SoundElementKey, ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.03.00")},
        {KLVFillItemKey, FillItemKey},
    };
    for (auto const& [alias, label] : keys)
        EXPECT_EQ(alias, label);
    std::vector<std::pair<KLVKeyMask, KLVKeyMask>> const masks{
        {KLVFillItemKeyMask, FillItemMask}, {KLVGroupKeyMask, GroupMask}, {KLVWrapperKeyMask, WrapperMask}};
    for (auto const& [alias, mask] : masks) {
        EXPECT_EQ(alias.key, mask.key);
        EXPECT_EQ(alias.mask, mask.mask);
    }
}

// Every label beside the common table has a value of its own; the MPEG list
// shares only the BT.709 transfer characteristic with the common table, and
// the front end's D-10 and DV keys are those of the essence tables.
TEST(FurtherLabels, AddValuesOfTheirOwn)
{
    // Collects the labels that must be unique across the tables. Values known to be shared are
    // left out, since a second copy would fail the size comparison below.
    std::vector<KLVKey> own(EssenceLabels::all.begin(), EssenceLabels::all.end());
    own.insert(own.end(), DescriptorLabels::audio.begin(), DescriptorLabels::audio.end());
    // Confirms that the shared value sits in front before the next line skips it with begin() + 1.
    EXPECT_EQ(DescriptorLabels::mpeg.front(), TransferCharacteristicBT709);
    own.insert(own.end(), DescriptorLabels::mpeg.begin() + 1, DescriptorLabels::mpeg.end());
    std::set<KLVKey> const essence = distinct(EssenceLabels::all);
    // Together 65 keys: indices 0 to 64 must be found in the essence table, those from 65 on must
    // not. Just the latter are added to the list, because the first 65 are already in it through
    // EssenceLabels::all.
    std::size_t const frontEndD10AndDV = 21 + 44;
    for (std::size_t i = 0; i < FrontEndLabels::keys.size(); ++i)
        EXPECT_EQ(essence.count(FrontEndLabels::keys[i]), i < frontEndD10AndDV ? 1u : 0u) << i;
    own.insert(own.end(), FrontEndLabels::keys.begin() + frontEndD10AndDV, FrontEndLabels::keys.end());
    own.push_back(XMLMetadataItemKey);
    own.insert(own.end(), FrontEndLabels::ancillary.begin(), FrontEndLabels::ancillary.end());
    own.insert(own.end(), EssenceLabels::discFormat.begin(), EssenceLabels::discFormat.end());

    EXPECT_EQ(distinct(own).size(), own.size());
    for (KLVKey const& label : own) {
        EXPECT_TRUE(hasPrefix(label)) << label;
        EXPECT_EQ(commonValues().count(label), 0u) << label;
    }
    EXPECT_EQ(distinct(FrontEndLabels::keys).size(), 83u);
}

TEST(FurtherLabels, DeclareTheirCategories)
{
    // Set keys are local sets with two-octet tags and lengths, pack keys
    // fixed-length packs; the rest are items or labels.
    for (KLVKey const& key : {AES3AudioDescriptorKey, WaveAudioDescriptorKey, MPEGVideoDescriptorKey,
                              GCSystemScheme1ElementKey}) {
        EXPECT_EQ(key[4], 0x02) << key;
        EXPECT_EQ(key[5], 0x53) << key;
    }
    EXPECT_EQ(SDTICPSystemMetadataPackKey[4], 0x02);
    EXPECT_EQ(SDTICPSystemMetadataPackKey[5], 0x05);
    for (KLVKey const& item : {D10PictureElementKey, D10SoundElementKey, DVFrameWrappedElementKey,
                               DVClipWrappedElementKey, MPEGFrameWrappedPictureElementKey, XMLMetadataItemKey,
                               WaveAudioDescriptorBlockAlign, MPEGVideoDescriptorBitRate})
        EXPECT_EQ(item[4], 0x01) << item;
    // Octet 4 decides the group, whatever the name ends in: ProxyDecoderSpecificInfoKey belongs
    // with the labels at 04, while the element keys above are items at 01.
    for (KLVKey const& label : {D10Container625x50I50Defined, D10Coding525x5994I30, DVBasedCodingUnspecified,
                                ProxyOperationalPattern, ProxyDecoderSpecificInfoKey, MPEGProxyContainerLabel,
                                ALawSoundCoding, MPEG2MPH14Code2025})
        EXPECT_EQ(label[4], 0x04) << label;
}

TEST(FurtherLabels, CarryTheirRegistryVersions)
{
    for (KLVKey const& label : EssenceLabels::all)
        EXPECT_EQ(label[7], 0x01) << label;
    // A-law sound coding is the one exception in this list; its version 03 matters wherever labels
    // are compared exactly.
    for (KLVKey const& label : FrontEndLabels::keys)
        EXPECT_EQ(label[7], label == ALawSoundCoding ? 0x03 : 0x01) << label;
}

TEST(FurtherLabels, PairDVWrappingsAndTheProxyPatternWithOP1a)
{
    // The frame-wrapped run of DV containers is followed by the clip-wrapped run.
    std::size_t const frameWrapped = 21, clipWrapped = 35;
    for (std::size_t i = 0; i < 14; ++i) {
        KLVKey const& frame = FrontEndLabels::keys[frameWrapped + i];
        KLVKey const& clip = FrontEndLabels::keys[clipWrapped + i];
        EXPECT_TRUE(isDVEssenceContainer(frame) && isDVEssenceContainer(clip)) << frame;
        // The braces make a list with the single element 15, not fifteen zeros, so the wrapping
        // octet must be the one difference.
        EXPECT_EQ(differences(frame, clip), std::vector<std::size_t>{15}) << frame;
        EXPECT_EQ(frame[15], 0x01);
    }
    EXPECT_EQ(differences(ProxyOperationalPattern, OP1aMultiTrack), (std::vector<std::size_t>{8, 9, 12}));
}

TEST(IndexTableLocalTags, AreTheStaticPrimersIndexEntriesInAscendingOrder)
{
    auto const& keys = getStaticPrimerKeys();
    unsigned previous = 0;
    // Requiring a strictly greater tag rules out duplicates as well as disorder, and starting from
    // 0 rules out a tag of 0.
    for (auto const& [tag, label] : IndexTableLocalTags) {
        EXPECT_GT(tag, previous);
        previous = tag;
        ASSERT_EQ(keys.count(tag), 1u) << std::hex << tag;
        EXPECT_EQ(keys.at(tag), label) << std::hex << tag;
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(indexTableKeyForTag(tag), nullptr);
        EXPECT_EQ(*indexTableKeyForTag(tag), label);
    }
    // Tags outside the index table must yield a null pointer, so a caller has to test the result
    // before using it.
    for (unsigned short tag : {0x3F01, 0x3F04, 0x3F0F, 0x3B09, 0x8001})
        EXPECT_EQ(indexTableKeyForTag(tag), nullptr) << std::hex << tag;
}

TEST(StaticPrimer, HasUniqueTagsAndCommonLabelsAndItsViewsAgree)
{
    auto const& primer = getStaticPrimer();
    auto const& keys = getStaticPrimerKeys();
    auto const& tags = getStaticPrimerTags();
    ASSERT_EQ(primer.size(), 121u);
    EXPECT_TRUE(std::equal(primer.begin(), primer.end(), StaticPrimerTable.begin(), StaticPrimerTable.end()));
    // Two entries sharing a tag would merge in the first view, two sharing a label in the second,
    // leaving 120. Size 121 in both therefore shows that tags and labels are unique.
    EXPECT_EQ(keys.size(), 121u);
    EXPECT_EQ(tags.size(), 121u);
    for (auto const& [tag, label] : primer) {
        EXPECT_EQ(keys.at(tag), label) << std::hex << tag;
        EXPECT_EQ(tags.at(label), tag) << label;
        EXPECT_EQ(commonValues().count(label), 1u) << label;
    }
    // A repeated call must hand out the same object, not a rebuilt copy.
    EXPECT_EQ(&getStaticPrimer(), &primer);
}

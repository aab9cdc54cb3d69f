/*
 * Tests the descriptor classes from creation through encoding, decoding and factory lookup. Shared
 * hex constants state what a new object writes, and the fill functions, layered like the classes,
 * give properties other values for a round trip through everyDescriptor(). Damaged input is
 * described as tables of edits that checkEditCase() applies and compares with expected reports and
 * rewritten octets. Further tests cover ownership of locators and sub-descriptors, the division of
 * set keys among the model factories, and the order and size of the property tables.
 */
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Labels/DescriptorLabels.h"
#include "Labels/EssenceLabels.h"
#include "Model/AES3AudioDescriptor.h"
#include "Model/AncillaryDescriptors.h"
#include "Model/DescriptiveMetadata.h"
#include "Model/MPEGVideoDescriptor.h"
#include "Model/ModelFactory.h"
#include "Model/MultipleDescriptor.h"
#include "Model/Preface.h"
#include "Model/tests/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Properties = std::vector<PropertyEdit>;

// Takes the first list by value, so the shared constant it came from stays unchanged, and appends
// the second. Labels are not merged: one listed in both would appear twice and upset the count of
// written properties in the defaults test.
Properties operator+(Properties a, Properties const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two hex digits stand for one octet, so this is a 4-octet zero. A rational is two such numbers,
// hence 16 digits below, and a label has 16 octets, hence 32 digits.
std::string const zero32 = "00000000";
std::string const zeroRational = "0000000000000000";
// The parentheses matter: with braces the compiler would pick the initializer list and make a
// string of two characters instead of 32 zeros.
std::string const zeroLabel(32, '0');
// A batch opens with a 4-octet count and a 4-octet element size. An empty one still has this
// header, here 0 elements of 0x10 = 16 octets.
std::string const emptyUIDBatch = "00000000 00000010";

// These lists build on one another, and objects in one source file are initialised from top to
// bottom. A list moved above the one it extends would copy a vector that is not yet constructed.
Properties const fileDefaults{{FileDescriptorSampleRate, zeroRational}, {FileDescriptorEssenceContainer, zeroLabel}};
// Frame layout starts at FF, that is 255, while the numeric fields listed here start at 0. The
// line map is a batch of 2 elements of 4 octets, both 0. Properties with no default, such as
// signal standard, are left out because a new object does not write them.
Properties const pictureDefaults =
    fileDefaults + Properties{{PictureDescriptorFrameLayout, "FF"},
                              {PictureDescriptorStoredWidth, zero32},
                              {PictureDescriptorStoredHeight, zero32},
                              {PictureDescriptorStoredF2Offset, zero32},
                              {PictureDescriptorSampledXOffset, zero32},
                              {PictureDescriptorSampledYOffset, zero32},
                              {PictureDescriptorDisplayF2Offset, zero32},
                              {PictureDescriptorAspectRatio, zeroRational},
                              {PictureDescriptorVideoLineMap, "00000002 00000004 00000000 00000000"},
                              {PictureDescriptorAlphaTransparency, "00"},
                              {PictureDescriptorImageAlignmentOffset, zero32}};
// Vertical subsampling is missing on purpose: it starts absent, unlike horizontal subsampling,
// which is written as 0.
Properties const cdciDefaults = pictureDefaults + Properties{{CDCIPictureDescriptorComponentDepth, zero32},
                                                             {CDCIPictureDescriptorHorizontalSubsampling, zero32}};
// 0xBB80 is 48000, so the rate reads 48000/1. It is the one sound default here that is not zero.
Properties const soundDefaults = fileDefaults + Properties{{SoundDescriptorAudioSamplingRate, "0000BB80 00000001"},
                                                           {SoundDescriptorLocked, "00"},
                                                           {SoundDescriptorChannelCount, zero32},
                                                           {SoundDescriptorQuantizationBits, zero32}};
// Also serves for a new AES3 descriptor, whose own properties all start absent and so add nothing
// to the set.
Properties const waveDefaults = soundDefaults + Properties{{WaveAudioDescriptorBlockAlign, "0000"},
                                                           {WaveAudioDescriptorAverageBytesPerSecond, zero32}};

// Stands for a property that the descriptor tables do not know, so it has to travel through
// encoding and decoding as a dark property.
KLVKey const darkLabel = createKLVKey(6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 0x0E, 0x7F, 1, 2, 3, 4, 5, 6);

// Fills all 16 octets with the seed, which gives repeatable UIDs that differ whenever the seeds
// differ.
MXFUID uid(unsigned char seed)
{
    MXFUID::Octets octets{};
    octets.fill(seed);
    return MXFUID(octets);
}

// Every property of the descriptor classes set to a value other than its
// default, a locator and a dark property on each descriptor.
void fillFile(FileDescriptor& d, std::uint32_t track)
{
    // Sets the part common to file descriptors. The track number goes into the linked track ID,
    // the locator's URL and the last dark octet, which lets a mix-up between descriptors show:
    // track 0 gives the dark value 01 02 00, track 5 gives 01 02 05. The locator becomes a set of
    // its own, so a descriptor filled here accounts for two sets.
    d.setGenerationUID(uid(0x22));
    d.setLinkedTrackID(track);
    d.setSampleRate({25, 1});
    d.setContainerDuration(250);
    d.setEssenceContainer(D10Container625x50I50Defined);
    d.setCodec(uid(0xC0));
    auto locator = NetworkLocator::create();
    locator->setGenerationUID(uid(0x23));
    locator->setUrlString(L"file:///tape/" + std::to_wstring(track));
    d.appendLocator(locator);
    d.setDarkProperty(darkLabel, {0x01, 0x02, static_cast<unsigned char>(track)});
}

// Covers the 24 properties PictureDescriptor adds; the file-level part is left to fillFile(). An
// optional property added to the class with no creation value must be set here too, or the round
// trip complains that the set lacks it. The negative offsets check that the sign survives, and the
// line map has three entries so that it differs in length from the default pair.
void fillPicture(PictureDescriptor& d)
{
    d.setSignalStandard(1);
    d.setFrameLayout(1);
    d.setStoredWidth(720);
    d.setStoredHeight(304);
    d.setStoredF2Offset(-1);
    d.setSampledWidth(720);
    d.setSampledHeight(300);
    d.setSampledXOffset(2);
    d.setSampledYOffset(3);
    d.setDisplayHeight(288);
    d.setDisplayWidth(704);
    d.setDisplayXOffset(8);
    d.setDisplayYOffset(16);
    d.setDisplayF2Offset(-2);
    d.setAspectRatio({16, 9});
    d.setActiveFormatDescriptor(9);
    d.setVideoLineMap({7, 320, 21});
    d.setAlphaTransparency(1);
    d.setCaptureGamma(TransferCharacteristicBT709);
    d.setImageAlignmentOffset(512);
    d.setImageStartOffset(4);
    d.setImageEndOffset(8);
    d.setFieldDominance(2);
    d.setPictureEssenceCoding(D10Coding625x50I50);
}

// Covers the ten properties of the CDCI level and is shared by the CDCI and MPEG descriptors.
// Callers run fillPicture() as well, since this function does not set the picture part. The
// padding of -3 exercises a signed field.
void fillCDCI(CDCIPictureDescriptor& d)
{
    d.setComponentDepth(10);
    d.setHorizontalSubsampling(2);
    d.setVerticalSubsampling(1);
    d.setColourSiting(4);
    d.setReversedByteOrder(true);
    d.setPaddingBits(-3);
    d.setAlphaSamplingDepth(8);
    d.setBlackReferenceLevel(64);
    d.setWhiteReferenceLevel(940);
    d.setColourRange(897);
}

// The rate of 44100/1 differs from the creation value of 48000/1; with 48000 a rate lost in
// decoding would go unnoticed, because the default would take its place.
void fillSound(SoundDescriptor& d)
{
    d.setAudioSamplingRate({44100, 1});
    d.setLocked(true);
    d.setAudioReferenceLevel(-20);
    d.setElectroSpatialFormulation(1);
    d.setChannelCount(2);
    d.setQuantizationBits(24);
    d.setDialNorm(-31);
    d.setSoundEssenceCompression(DataDefinitionSound);
}

// Unlike fillCDCI(), this one fills its base level itself, so callers must not expect to need
// fillSound() first. AES3 descriptors reuse it. The peak position of -5 checks a signed 64-bit
// value, and the timestamp uses a different number in each field so that swapped fields would
// show.
void fillWave(WaveAudioDescriptor& d)
{
    fillSound(d);
    d.setBlockAlign(6);
    d.setSequenceOffset(1);
    d.setAverageBytesPerSecond(288000);
    d.setChannelAssignment(OP1aUniTrack);
    d.setPeakEnvelopeVersion(1);
    d.setPeakEnvelopeFormat(2);
    d.setPointsPerPeakValue(3);
    d.setPeakEnvelopeBlockSize(256);
    d.setPeakChannels(2);
    d.setPeakFrames(100);
    d.setPeakOfPeaksPosition(-5);
    d.setPeakEnvelopeTimestamp({2024, 5, 6, 7, 8, 9, 10});
    d.setPeakEnvelopeDataStream({1, 2, 3, 4});
}

// Builds twelve descriptors: the root, ten direct sub-descriptors and one sound descriptor inside
// the nested multiple descriptor. With one locator apiece that makes the 24 sets the round trip
// expects. The order of the add() calls fixes the indexes, and the AES3 descriptor must stay sixth
// because the test fetches it as sub-descriptor 5.
std::shared_ptr<MultipleDescriptor> everyDescriptor()
{
    auto multiple = MultipleDescriptor::create();
    fillFile(*multiple, 0);
    std::uint32_t track = 1;
    // Fills the file-level part with the next track number and then hands the descriptor to the
    // root. The numbers run from 1 for CDCI to 10 for the nested descriptor; the root itself has
    // 0.
    auto add = [&](std::shared_ptr<FileDescriptor> const& sub) {
        fillFile(*sub, track++);
        multiple->appendSubDescriptor(sub);
    };

    auto cdci = CDCIPictureDescriptor::create();
    fillPicture(*cdci);
    fillCDCI(*cdci);
    add(cdci);

    auto rgba = RGBAPictureDescriptor::create();
    fillPicture(*rgba);
    rgba->setComponentMaxReferenceLevel(1023);
    rgba->setComponentMinReferenceLevel(4);
    rgba->setAlphaMaxReferenceLevel(254);
    rgba->setAlphaMinReferenceLevel(1);
    rgba->setScanningDirection(2);
    // The layout has fewer components than the 16-octet field has room for; the same holds for the
    // palette layout below, which uses three.
    rgba->setPixelLayout({{{'R', 8}, {'G', 8}, {'B', 8}, {'A', 8}}});
    rgba->setPalette({1, 2, 3});
    rgba->setPaletteLayout({{{'R', 5}, {'G', 6}, {'B', 5}}});
    add(rgba);

    auto mpeg = MPEGVideoDescriptor::create();
    fillPicture(*mpeg);
    fillCDCI(*mpeg);
    mpeg->setSingleSequence(true);
    mpeg->setConstantBFrames(true);
    mpeg->setCodedContentType(2);
    mpeg->setLowDelay(true);
    mpeg->setClosedGOP(true);
    mpeg->setIdenticalGOP(true);
    mpeg->setMaxGOP(15);
    mpeg->setBPictureCount(2);
    mpeg->setBitRate(50000000);
    mpeg->setProfileAndLevel(0x82);
    add(mpeg);

    auto sound = SoundDescriptor::create();
    fillSound(*sound);
    add(sound);

    auto wave = WaveAudioDescriptor::create();
    fillWave(*wave);
    add(wave);

    auto aes3 = AES3AudioDescriptor::create();
    fillWave(*aes3);
    aes3->setEmphasis(1);
    aes3->setBlockStartOffset(3);
    aes3->setAuxiliaryBitsMode(1);
    aes3->setChannelStatusDataMode({1, 2});
    AES3ChannelStatusData status;
    status.setSamplingFrequency(48000);
    // Two blocks, one changed and one left as created, so that decoding has to keep both their
    // number and their order.
    aes3->setFixedChannelStatusData({status, AES3ChannelStatusData()});
    add(aes3);

    auto data = DataDescriptor::create();
    data->setDataEssenceCoding(DataDefinitionData);
    add(data);
    auto anc = ANCDataDescriptor::create();
    anc->setDataEssenceCoding(DataDefinitionData);
    add(anc);
    auto vbi = VBIDataDescriptor::create();
    vbi->setDataEssenceCoding(DataDefinitionPicture);
    add(vbi);

    // Gives the tree a second level of sub-descriptors. The inner sound descriptor bypasses add(),
    // which would append it to the root, and takes track 99 to stay clear of the running numbers.
    // It is attached before add() puts the nested descriptor under the root.
    auto nested = MultipleDescriptor::create();
    auto nestedSound = SoundDescriptor::create();
    fillFile(*nestedSound, 99);
    fillSound(*nestedSound);
    nested->appendSubDescriptor(nestedSound);
    add(nested);
    return multiple;
}

} // namespace

TEST(Descriptors, NewDescriptorsAreWrittenWithTheirCreatorDefaults)
{
    // The expected lists follow the class chain. RGBA adds two maximum levels of FF = 255 and a
    // pixel layout of 16 zero octets, MPEG adds four flags that are written as 00, and the data
    // descriptors add nothing to the file-level defaults.
    struct Case {
        char const* name;
        std::shared_ptr<MetadataRoot> object;
        Properties properties; // every property written besides the instance UID
    } const cases[] = {
        {"CDCI", CDCIPictureDescriptor::create(), cdciDefaults},
        {"RGBA", RGBAPictureDescriptor::create(),
         pictureDefaults + Properties{{RGBAPictureDescriptorComponentMaxReferenceLevel, "000000FF"},
                                      {RGBAPictureDescriptorComponentMinReferenceLevel, zero32},
                                      {RGBAPictureDescriptorAlphaMaxReferenceLevel, "000000FF"},
                                      {RGBAPictureDescriptorAlphaMinReferenceLevel, zero32},
                                      {RGBAPictureDescriptorPixelLayout, zeroLabel}}},
        {"MPEG", MPEGVideoDescriptor::create(),
         cdciDefaults + Properties{{MPEGVideoDescriptorConstantBFrames, "00"},
                                   {MPEGVideoDescriptorLowDelay, "00"},
                                   {MPEGVideoDescriptorClosedGOP, "00"},
                                   {MPEGVideoDescriptorIdenticalGOP, "00"}}},
        {"sound", SoundDescriptor::create(), soundDefaults},
        {"wave", WaveAudioDescriptor::create(), waveDefaults},
        {"AES3", AES3AudioDescriptor::create(), waveDefaults},
        {"multiple", MultipleDescriptor::create(),
         fileDefaults + Properties{{MultipleDescriptorSubDescriptors, emptyUIDBatch}}},
        {"data", DataDescriptor::create(), fileDefaults},
        {"ANC", ANCDataDescriptor::create(), fileDefaults},
        {"VBI", VBIDataDescriptor::create(), fileDefaults},
    };
    // The argument true brings in the ancillary model factory, without which the ANC and VBI rows
    // could not be encoded.
    std::shared_ptr<NestedModelFactory> const factory = makeToolkitFactory(true);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Dereferencing makes typeid yield the object's real class and not MetadataRoot, the type
        // of the pointer.
        ASSERT_TRUE(factory->canHandleType(typeid(*c.object)));
        PropertyValues const written = factory->encodeObject(c.object).set.properties;
        // The extra one is the instance UID. A new sound descriptor, for example, writes 2 file
        // properties, 4 sound properties and the UID, 7 in total. The count catches surplus
        // properties, while the loop below catches missing or wrong ones.
        EXPECT_EQ(written.size(), c.properties.size() + 1);
        for (PropertyEdit const& expected : c.properties) {
            auto const found = written.find(expected.property);
            ASSERT_NE(found, written.end()) << toString(expected.property);
            // The expected text passes through hexBytes() and back to hexText(), which removes the
            // spaces used for legibility. Dereferencing the value requires that the default lists
            // contain no absent entries.
            EXPECT_EQ(hexText(found->second), hexText(hexBytes(*expected.value))) << toString(expected.property);
        }
    }

    // The defaults that the model builder relies on, seen through the accessors.
    auto picture = CDCIPictureDescriptor::create();
    EXPECT_EQ(picture->frameLayout(), 255);
    EXPECT_EQ(picture->videoLineMap(), (std::vector<std::int32_t>{0, 0}));
    EXPECT_FALSE(picture->hasSignalStandard());
    EXPECT_FALSE(picture->hasVerticalSubsampling());
    // An optional property that is present by default can still be removed, after which it counts
    // as absent and not as 0.
    picture->resetAlphaTransparency();
    EXPECT_FALSE(picture->hasAlphaTransparency());
    auto const rate = SoundDescriptor::create()->audioSamplingRate();
    EXPECT_EQ(std::make_pair(rate.numerator, rate.denominator), std::make_pair(48000, 1));
    auto mpeg = MPEGVideoDescriptor::create();
    EXPECT_FALSE(mpeg->constantBFrames());
    EXPECT_FALSE(mpeg->hasBitRate());
    EXPECT_FALSE(AES3AudioDescriptor::create()->hasFixedChannelStatusData());
    // The sub-descriptor list is required and so exists from the start; counting it gives 0, where
    // counting absent locators is an assertion failure.
    EXPECT_EQ(MultipleDescriptor::create()->countSubDescriptors(), 0u);
}

TEST(Descriptors, EveryDescriptorClassSurvivesEncodingAndDecoding)
{
    std::shared_ptr<NestedModelFactory> const factory = makeToolkitFactory(true);
    auto errors = std::make_shared<RecordingErrorHandler>();
    factory->setErrorHandler(errors);
    std::vector<MXFPrimedSet> const sets = encodeModel(*factory, everyDescriptor());
    // Twelve descriptors and twelve locators.
    ASSERT_EQ(sets.size(), 24u);

    // Each descriptor set carries every property of its class.
    for (MXFPrimedSet const& set : sets) {
        ASSERT_TRUE(factory->canHandleSetKey(set.key));
        // The check follows the table of the class that the set key leads to, inherited properties
        // included, and so covers the locator sets too. This is why fillFile() gives the locator a
        // generation UID.
        PropertyTable const& table = factory->propertiesForType(factory->typeForSetKey(set.key));
        for (auto const& [label, tag] : table)
            EXPECT_EQ(set.properties.count(label), 1u) << toString(set.key) << " lacks " << toString(label);
    }

    // Decode with every target after its owner, then with every target before.
    std::vector<MXFPrimedSet> reversed(sets.rbegin(), sets.rend());
    // Moves the root's set from the end back to the front, so that the order 0 1 2 3 turns into 0
    // 3 2 1. Apart from the root, owners now come after what they refer to.
    std::rotate(reversed.begin(), reversed.end() - 1, reversed.end());
    for (std::vector<MXFPrimedSet> const& order : {sets, reversed}) {
        auto const decoded = std::dynamic_pointer_cast<MultipleDescriptor>(decodeModel(*factory, order));
        ASSERT_NE(decoded, nullptr);
        // Encoding the decoded tree must give equal sets in equal order, whichever order was
        // decoded. The checks after it look at single values through the accessors.
        EXPECT_EQ(encodeModel(*factory, decoded), sets);
        // The third octet is the root's track number, 0.
        EXPECT_EQ(decoded->getDarkProperty(darkLabel), (std::vector<unsigned char>{1, 2, 0}));
        auto const aes3 = std::dynamic_pointer_cast<AES3AudioDescriptor const>(decoded->getSubDescriptor(5));
        ASSERT_NE(aes3, nullptr);
        AES3ChannelStatusData status;
        status.setSamplingFrequency(48000);
        EXPECT_EQ(aes3->fixedChannelStatusData(), (std::vector<AES3ChannelStatusData>{status, {}}));
        // Climbs from the locator through the AES3 descriptor to the root, which shows that
        // ownership was restored at both steps.
        EXPECT_EQ(aes3->getLocator(0)->getRootOwner(), decoded);
    }
    EXPECT_EQ(errors->events, std::vector<std::string>{});
}

TEST(Descriptors, DecodingReportsMissingAndInvalidPropertiesAndGoesOn)
{
    // Eight channel-status blocks in slots of 28 octets, and the same blocks as written.
    std::string slots28 = "00000008 0000001C";
    // The headers promise 8 elements, of 0x1C = 28 octets in one string and 0x18 = 24 in the
    // other.
    std::string blocks24 = "00000008 00000018";
    for (int i = 0; i < 8; ++i) {
        // A block is 2 + 46 = 48 digits, that is 24 octets, and its first octet numbers it: 80, 81
        // and so on up to 87. The 28-octet slots add four octets of FF, which decoding has to skip
        // to find the next block.
        std::string const block = "8" + std::to_string(i) + std::string(46, '0');
        slots28 += block + "FFFFFFFF";
        blocks24 += block;
    }
    // Here the header and the length agree, 8 elements of 0x14 = 20 octets, but a slot is too
    // short for a 24-octet block, so the value must be rejected.
    std::string const slots20 = "00000008 00000014" + std::string(8 * 40, '0');

    // Slots wider than the element are accepted and written back at the normal width; narrower
    // ones are invalid. For plain values, too few octets fail as "successful get()" and leftover
    // octets as "valid external length": a pixel layout needs 16, so 14 and 18 show both. After a
    // missing or rejected value the creation default stands, or the property stays absent if it
    // has none. Nonzero flags such as 05 come back as 01. Reports name a class's own properties
    // before inherited ones.
    std::vector<EditCase> const cases = {
        {"file descriptor without sample rate and container",
         CDCIPictureDescriptor::create(),
         {{FileDescriptorSampleRate, absent}, {FileDescriptorEssenceContainer, absent}},
         {missingReport("FileDescriptor.sampleRate"), missingReport("FileDescriptor.essenceContainer")},
         {{FileDescriptorSampleRate, zeroRational}, {FileDescriptorEssenceContainer, zeroLabel}}},
        {"CDCI without component depth",
         CDCIPictureDescriptor::create(),
         {{CDCIPictureDescriptorComponentDepth, absent}},
         {missingReport("CDCIPictureDescriptor.componentDepth")},
         {{CDCIPictureDescriptorComponentDepth, zero32}}},
        {"optional present by default, absent from the set",
         CDCIPictureDescriptor::create(),
         {{PictureDescriptorAlphaTransparency, absent}, {PictureDescriptorStoredF2Offset, absent}},
         {},
         {{PictureDescriptorAlphaTransparency, "00"}, {PictureDescriptorStoredF2Offset, zero32}}},
        {"line map in 8-octet slots",
         CDCIPictureDescriptor::create(),
         {{PictureDescriptorVideoLineMap, "00000002 00000008 00000007 FFFFFFFF 00000140 00000000"}},
         {},
         {{PictureDescriptorVideoLineMap, "00000002 00000004 00000007 00000140"}}},
        {"line map of 2-octet elements",
         CDCIPictureDescriptor::create(),
         {{PictureDescriptorVideoLineMap, "00000002 00000002 0007 0140"}},
         {invalidReport("PictureDescriptor.videoLineMap", "valid external length")},
         {{PictureDescriptorVideoLineMap, "00000002 00000004 00000000 00000000"}}},
        {"reversed byte order 05",
         CDCIPictureDescriptor::create(),
         {{CDCIPictureDescriptorReversedByteOrder, "05"}},
         {},
         {{CDCIPictureDescriptorReversedByteOrder, "01"}}},
        {"pixel layout of 14 octets",
         RGBAPictureDescriptor::create(),
         {{RGBAPictureDescriptorPixelLayout, std::string(28, '1')}},
         {invalidReport("RGBAPictureDescriptor.pixelLayout", "successful get()")},
         {{RGBAPictureDescriptorPixelLayout, zeroLabel}}},
        {"pixel layout of 18 octets",
         RGBAPictureDescriptor::create(),
         {{RGBAPictureDescriptorPixelLayout, std::string(36, '1')}},
         {invalidReport("RGBAPictureDescriptor.pixelLayout", "valid external length")},
         {{RGBAPictureDescriptorPixelLayout, zeroLabel}}},
        {"MPEG bit rate of 2 octets",
         MPEGVideoDescriptor::create(),
         {{MPEGVideoDescriptorBitRate, "0001"}},
         {invalidReport("MPEGVideoDescriptor.bitRate", "successful get()")},
         {{MPEGVideoDescriptorBitRate, absent}}},
        {"MPEG property of a CDCI set stays dark",
         CDCIPictureDescriptor::create(),
         {{MPEGVideoDescriptorBitRate, "02FAF080"}},
         {},
         {{MPEGVideoDescriptorBitRate, "02FAF080"}}},
        {"sound without sampling rate",
         SoundDescriptor::create(),
         {{SoundDescriptorAudioSamplingRate, absent}},
         {missingReport("SoundDescriptor.audioSamplingRate")},
         {{SoundDescriptorAudioSamplingRate, "0000BB80 00000001"}}},
        {"locked 02, reference level FF",
         SoundDescriptor::create(),
         {{SoundDescriptorLocked, "02"}, {SoundDescriptorAudioReferenceLevel, "FF"}},
         {},
         {{SoundDescriptorLocked, "01"}, {SoundDescriptorAudioReferenceLevel, "FF"}}},
        {"wave reports its own part first",
         WaveAudioDescriptor::create(),
         {{WaveAudioDescriptorBlockAlign, absent},
          {WaveAudioDescriptorAverageBytesPerSecond, absent},
          {SoundDescriptorAudioSamplingRate, absent}},
         {missingReport("WaveAudioDescriptor.blockAlign"), missingReport("WaveAudioDescriptor.averageBytesPerSecond"),
          missingReport("SoundDescriptor.audioSamplingRate")},
         {{WaveAudioDescriptorBlockAlign, "0000"}, {WaveAudioDescriptorAverageBytesPerSecond, zero32}}},
        {"block align of 3 octets",
         WaveAudioDescriptor::create(),
         {{WaveAudioDescriptorBlockAlign, "000102"}},
         {invalidReport("WaveAudioDescriptor.blockAlign", "valid external length")},
         {{WaveAudioDescriptorBlockAlign, "0000"}}},
        {"peak envelope batch",
         WaveAudioDescriptor::create(),
         {{WaveAudioDescriptorPeakEnvelopeDataStream, "00000002 00000001 0A0B"}},
         {},
         {{WaveAudioDescriptorPeakEnvelopeDataStream, "00000002 00000001 0A0B"}}},
        {"peak envelope batch longer than its value",
         WaveAudioDescriptor::create(),
         {{WaveAudioDescriptorPeakEnvelopeDataStream, "00000003 00000001 0A0B"}},
         {invalidReport("WaveAudioDescriptor.peakEnvelopeDataStream", "valid external length")},
         {{WaveAudioDescriptorPeakEnvelopeDataStream, absent}}},
        {"channel status in 28-octet slots",
         AES3AudioDescriptor::create(),
         {{AES3AudioDescriptorFixedChannelStatusData, slots28}},
         {},
         {{AES3AudioDescriptorFixedChannelStatusData, blocks24}}},
        {"channel status of 20-octet elements",
         AES3AudioDescriptor::create(),
         {{AES3AudioDescriptorFixedChannelStatusData, slots20}},
         {invalidReport("AES3AudioDescriptor.fixedChannelStatusData", "valid external length")},
         {{AES3AudioDescriptorFixedChannelStatusData, absent}}},
        {"channel status modes",
         AES3AudioDescriptor::create(),
         {{AES3AudioDescriptorChannelStatusDataMode, "00000008 00000001 0001020300010203"}},
         {},
         {{AES3AudioDescriptorChannelStatusDataMode, "00000008 00000001 0001020300010203"}}},
        {"fixed user data stays dark",
         AES3AudioDescriptor::create(),
         {{AES3AudioDescriptorFixedUserData, "00112233"}},
         {},
         {{AES3AudioDescriptorFixedUserData, "00112233"}, {AES3AudioDescriptorEmphasis, absent}}},
        {"multiple descriptor without sub-descriptors",
         MultipleDescriptor::create(),
         {{MultipleDescriptorSubDescriptors, absent}},
         {missingReport("MultipleDescriptor.subDescriptors")},
         {{MultipleDescriptorSubDescriptors, emptyUIDBatch}}},
        {"empty locator batch",
         DataDescriptor::create(),
         {{GenericDescriptorLocators, emptyUIDBatch}},
         {},
         {{GenericDescriptorLocators, emptyUIDBatch}, {DataDescriptorDataEssenceCoding, absent}}},
        {"locator batch longer than its value",
         DataDescriptor::create(),
         {{GenericDescriptorLocators, "00000001 00000010"}},
         {invalidReport("GenericDescriptor.locators", "valid external length")},
         {{GenericDescriptorLocators, absent}}},
        {"network locator of 7 octets",
         NetworkLocator::create(),
         {{NetworkLocatorURLString, "00410042004300"}},
         {invalidReport("NetworkLocator.urlString", "correct size of UTF16 string")},
         {{NetworkLocatorURLString, ""}}},
        {"text locator without name",
         TextLocator::create(),
         {{TextLocatorLocatorName, absent}},
         {missingReport("TextLocator.locatorName")},
         {{TextLocatorLocatorName, ""}}},
        {"name with a zero character",
         TextLocator::create(),
         {{TextLocatorLocatorName, "00410000"}},
         {},
         {{TextLocatorLocatorName, "00410000"}}},
    };
    // The argument false leaves out the ancillary model factory; the cases use no ANC or VBI
    // descriptor.
    std::shared_ptr<NestedModelFactory> const factory = makeToolkitFactory(false);
    std::map<std::string, std::shared_ptr<MetadataRoot>> decoded;
    // The decoded objects are kept under their case names for the checks below, so names must be
    // unique: a repeated one would replace the earlier object.
    for (EditCase const& c : cases)
        decoded[c.name] = checkEditCase(*factory, c);

    // The octet FF is a signed 8-bit value and must read as -1, not 255.
    EXPECT_EQ(std::dynamic_pointer_cast<SoundDescriptor>(decoded.at("locked 02, reference level FF"))
                  ->audioReferenceLevel(),
              -1);
    // The value 00410000 holds two UTF-16 units, A and a zero. The expected string needs its
    // length spelled out, since construction from the literal alone would stop at the zero.
    EXPECT_EQ(std::dynamic_pointer_cast<TextLocator>(decoded.at("name with a zero character"))->locatorName(),
              std::wstring(L"A\0", 2));
    // A rejected value is not kept as a dark property either.
    EXPECT_FALSE(decoded.at("MPEG bit rate of 2 octets")->hasDarkProperty(MPEGVideoDescriptorBitRate));
    // The same label is dark in this set because the CDCI class has no such property, so its
    // octets are carried along unread.
    EXPECT_TRUE(decoded.at("MPEG property of a CDCI set stays dark")->hasDarkProperty(MPEGVideoDescriptorBitRate));
}

TEST(Descriptors, LocatorsAndSubDescriptorsKeepTheirContracts)
{
    auto descriptor = SoundDescriptor::create();
    EXPECT_FALSE(descriptor->hasLocators());
    // An absent locator list differs from an empty one: counting it is an assertion failure, so
    // callers have to ask hasLocators() first.
    try {
        descriptor->countLocators();
        ADD_FAILURE();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: GenericDescriptor.locators is present");
    }
    // Position 1 lies past the end of a list with no entries. The failed insertion must also leave
    // the list absent and not present but empty, as the next check shows; position 0 then creates
    // it.
    EXPECT_THROW(descriptor->insertLocator(1, TextLocator::create()), util::assertion_failure);
    EXPECT_FALSE(descriptor->hasLocators());
    descriptor->insertLocator(0, TextLocator::create());
    EXPECT_EQ(descriptor->countLocators(), 1u);

    auto multiple = MultipleDescriptor::create();
    // The list exists here but has no element 0, so the index is what fails.
    EXPECT_THROW(multiple->getSubDescriptor(0), util::assertion_failure);
    auto other = MultipleDescriptor::create();
    multiple->appendSubDescriptor(descriptor);
    // An object has one owner at a time. The descriptor already belongs to multiple, so the second
    // owner must refuse it and keep its own list unchanged.
    EXPECT_THROW(other->appendSubDescriptor(descriptor), util::assertion_failure);
    EXPECT_EQ(other->countSubDescriptors(), 0u);
    try {
        // Appending a descriptor to itself would close a cycle of ownership. The attempt has to
        // fail before the list changes, which the final count of 1 confirms.
        multiple->appendSubDescriptor(multiple);
        ADD_FAILURE();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: object does not own this");
    }
    EXPECT_EQ(multiple->countSubDescriptors(), 1u);
}

TEST(Descriptors, ModelFactoriesEachKnowTheirOwnClasses)
{
    // Rows with a null type are base classes whose set keys exist but from which no object is
    // made. Their owner value of 0 has no effect, because the expectation below also requires a
    // type.
    struct Case {
        KLVKey key;
        std::type_info const* type; // null: no factory creates it
        int owner;                  // 0 format, 1 AES3, 2 MPEG, 3 ANC/VBI
    } const cases[] = {
        {CDCIPictureDescriptorKey, &typeid(CDCIPictureDescriptor), 0},
        {RGBAPictureDescriptorKey, &typeid(RGBAPictureDescriptor), 0},
        {SoundDescriptorKey, &typeid(SoundDescriptor), 0},
        {DataDescriptorKey, &typeid(DataDescriptor), 0},
        {MultipleDescriptorKey, &typeid(MultipleDescriptor), 0},
        {CommentMarkerKey, &typeid(CommentMarker), 0},
        {DMSegmentKey, &typeid(DMSegment), 0},
        {DMSourceClipKey, &typeid(DMSourceClip), 0},
        {EventTrackKey, &typeid(EventTrack), 0},
        {NetworkLocatorKey, &typeid(NetworkLocator), 0},
        {TextLocatorKey, &typeid(TextLocator), 0},
        {WaveAudioDescriptorKey, &typeid(WaveAudioDescriptor), 1},
        {AES3AudioDescriptorKey, &typeid(AES3AudioDescriptor), 1},
        {MPEGVideoDescriptorKey, &typeid(MPEGVideoDescriptor), 2},
        {VBIDataDescriptorKey, &typeid(VBIDataDescriptor), 3},
        {ANCDataDescriptorKey, &typeid(ANCDataDescriptor), 3},
        {GenericDescriptorKey, nullptr, 0},
        {FileDescriptorKey, nullptr, 0},
        {PictureDescriptorKey, nullptr, 0},
        {EventKey, nullptr, 0},
        {GenericLocatorKey, nullptr, 0},
    };
    MXFFormatMetadataModelFactory format;
    MXFAES3MetadataModelFactory aes3;
    MXFMPEGMetadataModelFactory mpeg;
    MXFVBIANCMetadataModelFactory ancillary;
    // The positions in this array are the owner numbers of the table, so the two must be changed
    // together.
    MXFMetadataModelFactory* const factories[] = {&format, &aes3, &mpeg, &ancillary};
    for (Case const& c : cases) {
        SCOPED_TRACE(toString(c.key));
        for (int i = 0; i < 4; ++i) {
            bool const expected = c.type != nullptr && c.owner == i;
            // A fatal check, because the type lookup that follows makes sense just for a key the
            // factory accepts. Each key is put to all four factories, which also proves that no
            // two claim the same one.
            ASSERT_EQ(factories[i]->canHandleSetKey(c.key), expected) << i;
            if (expected) {
                EXPECT_EQ(factories[i]->typeForSetKey(c.key), *c.type);
            }
        }
    }

    // The lists, in their order.
    auto expectOrder = [](MXFMetadataModelFactory& factory, std::vector<std::type_info const*> const& types) {
        MXFMetadataModelFactory::Factories const& list = factory.getFactories();
        // A fatal failure leaves just this lambda, so the lists of the other factories are still
        // compared. It also keeps the loop from indexing past the end of the shorter list.
        ASSERT_EQ(list.size(), types.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_TRUE(list[i]->canHandleType(*types[i])) << i;
    };
    expectOrder(format, {&typeid(Preface),
                         &typeid(Identification),
                         &typeid(Sequence),
                         &typeid(SourceClip),
                         &typeid(TimecodeComponent),
                         &typeid(CommentMarker),
                         &typeid(DMSegment),
                         &typeid(DMSourceClip),
                         &typeid(ContentStorage),
                         &typeid(EssenceContainerData),
                         &typeid(CDCIPictureDescriptor),
                         &typeid(RGBAPictureDescriptor),
                         &typeid(SoundDescriptor),
                         &typeid(DataDescriptor),
                         &typeid(MultipleDescriptor),
                         &typeid(TimelineTrack),
                         &typeid(EventTrack),
                         &typeid(StaticTrack),
                         &typeid(MaterialPackage),
                         &typeid(SourcePackage),
                         &typeid(NetworkLocator),
                         &typeid(TextLocator)});
    // The wave descriptor is listed here and not with the format classes, although its base class
    // SoundDescriptor is.
    expectOrder(aes3, {&typeid(WaveAudioDescriptor), &typeid(AES3AudioDescriptor)});
    expectOrder(mpeg, {&typeid(MPEGVideoDescriptor)});
    expectOrder(ancillary, {&typeid(VBIDataDescriptor), &typeid(ANCDataDescriptor)});
}

TEST(Descriptors, AncillaryDescriptorsAreDataDescriptorsUnderTheirOwnKeys)
{
    // Neither ancillary class adds properties, so the inherited table is the whole table.
    EXPECT_EQ(ANCDataDescriptorFactory::propertyTable(), DataDescriptorFactory::propertyTable());
    EXPECT_EQ(VBIDataDescriptorFactory::propertyTable(), DataDescriptorFactory::propertyTable());

    auto anc = ANCDataDescriptor::create();
    auto data = DataDescriptor::create();
    // The conversion of anc gives both list elements the same pointer type, as a braced list in a
    // range-based for needs. The pointers are copies, but the calls act on the two original
    // objects.
    for (std::shared_ptr<DataDescriptor> const& d : {std::shared_ptr<DataDescriptor>(anc), data}) {
        // The instance UID is written as a property too, so the objects must share one for their
        // property maps to compare equal.
        d->setInstanceUID(uid(0x5C));
        d->setDataEssenceCoding(DataDefinitionData);
        d->setSampleRate({25, 1});
    }
    std::shared_ptr<NestedModelFactory> const withAncillary = makeToolkitFactory(true);
    ASSERT_TRUE(withAncillary->canHandleType(typeid(ANCDataDescriptor)));
    ASSERT_TRUE(withAncillary->canHandleType(typeid(DataDescriptor)));
    MXFPrimedSet const ancSet = withAncillary->encodeObject(anc).set;
    MXFPrimedSet const dataSet = withAncillary->encodeObject(data).set;
    EXPECT_EQ(ancSet.key, ANCDataDescriptorKey);
    EXPECT_EQ(ancSet.properties, dataSet.properties);

    ASSERT_TRUE(withAncillary->canHandleSetKey(ANCDataDescriptorKey));
    auto const decoded = withAncillary->createObject(ancSet).object;
    // As the property maps are equal, the set key alone decides which class is created.
    EXPECT_EQ(typeid(*decoded), typeid(ANCDataDescriptor));
    EXPECT_EQ(std::dynamic_pointer_cast<DataDescriptor>(decoded)->dataEssenceCoding(), DataDefinitionData);
    // Without the ancillary factory neither key is accepted, which ties the argument's effect to
    // these two classes.
    EXPECT_FALSE(makeToolkitFactory(false)->canHandleSetKey(ANCDataDescriptorKey));
    EXPECT_FALSE(makeToolkitFactory(false)->canHandleSetKey(VBIDataDescriptorKey));

    VBIDataDescriptorFactory vbiFactory;
    DanglingReferences references;
    try {
        // Passes an ANC object to the VBI factory. Although both classes have the same properties,
        // the factory checks the object's class and refuses it instead of filling it in.
        vbiFactory.decodeProperties(ancSet.properties, decoded, references);
        ADD_FAILURE();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: object is a VBIDataDescriptor");
    }
}

TEST(Descriptors, OwnTablesAgreeWithTheClassPropertyPairs)
{
    // Generic because ownProperties() returns a different PropertySpec type for each class. It
    // keeps the order of the specs, so the comparisons below fail on swapped entries as well as on
    // wrong tags.
    auto tags = [](auto const& specs) {
        std::vector<unsigned short> result;
        for (auto const& spec : specs)
            result.push_back(spec.tag);
        return result;
    };
    using Tags = std::vector<unsigned short>;
    // The literals keep the order of the class tables, which is not numeric: the file descriptor
    // starts with 0x3006 and the picture descriptor runs from 0x3215 to 0x3201. Sorting either
    // side would break the comparison.
    EXPECT_EQ(tags(FileDescriptorFactory::ownProperties()), (Tags{0x3006, 0x3001, 0x3002, 0x3004, 0x3005}));
    EXPECT_EQ(tags(PictureDescriptorFactory::ownProperties()),
              (Tags{0x3215, 0x320C, 0x3203, 0x3202, 0x3216, 0x3205, 0x3204, 0x3206, 0x3207, 0x3208, 0x3209, 0x320A,
                    0x320B, 0x3217, 0x320E, 0x3218, 0x320D, 0x320F, 0x3210, 0x3211, 0x3213, 0x3214, 0x3212, 0x3201}));
    EXPECT_EQ(tags(CDCIPictureDescriptorFactory::ownProperties()),
              (Tags{0x3301, 0x3302, 0x3308, 0x3303, 0x330B, 0x3307, 0x3309, 0x3304, 0x3305, 0x3306}));
    EXPECT_EQ(tags(RGBAPictureDescriptorFactory::ownProperties()),
              (Tags{0x3406, 0x3407, 0x3408, 0x3409, 0x3405, 0x3401, 0x3403, 0x3404}));
    EXPECT_EQ(tags(MPEGVideoDescriptorFactory::ownProperties()),
              (Tags{0x8000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8007, 0x8008, 0x8009}));
    EXPECT_EQ(tags(SoundDescriptorFactory::ownProperties()),
              (Tags{0x3D03, 0x3D02, 0x3D04, 0x3D05, 0x3D07, 0x3D01, 0x3D0C, 0x3D06}));
    EXPECT_EQ(tags(WaveAudioDescriptorFactory::ownProperties()),
              (Tags{0x3D0A, 0x3D0B, 0x3D09, 0x3D32, 0x3D29, 0x3D2A, 0x3D2B, 0x3D2C, 0x3D2D, 0x3D2E, 0x3D2F, 0x3D30,
                    0x3D31}));
    EXPECT_EQ(tags(AES3AudioDescriptorFactory::ownProperties()), (Tags{0x3D0D, 0x3D0F, 0x3D08, 0x3D10, 0x3D11}));
    EXPECT_EQ(tags(DataDescriptorFactory::ownProperties()), (Tags{0x3E01}));
    EXPECT_EQ(tags(MultipleDescriptorFactory::ownProperties()), (Tags{0x3F01}));
    EXPECT_EQ(tags(EventFactory::ownProperties()), (Tags{0x0601, 0x0602}));
    EXPECT_EQ(tags(CommentMarkerFactory::ownProperties()), (Tags{0x0901}));
    EXPECT_EQ(tags(DMSegmentFactory::ownProperties()), (Tags{0x6102, 0x6101}));
    EXPECT_EQ(tags(DMSourceClipFactory::ownProperties()), (Tags{0x6103}));
    EXPECT_EQ(tags(EventTrackFactory::ownProperties()), (Tags{0x4901, 0x4902}));
    // Empty own lists are what makes the ancillary tables equal to the data descriptor's.
    EXPECT_TRUE(ANCDataDescriptorFactory::ownProperties().empty());
    EXPECT_TRUE(VBIDataDescriptorFactory::ownProperties().empty());

    // Whole tables: instance UID, generation UID, locators, the file descriptor's five, then the chain's own.
    EXPECT_EQ(MPEGVideoDescriptorFactory::propertyTable().size(), 8u + 24 + 10 + 10);
    // Looks an entry up by label to show that the table maps labels to tags. The sum before it, 8
    // + 24 + 10 + 10 = 52, adds the picture, CDCI and MPEG levels.
    EXPECT_EQ(MPEGVideoDescriptorFactory::propertyTable().at(MPEGVideoDescriptorBitRate), 0x8008);
    // The terms after 8 are the sound, wave and AES3 properties, 34 in total. A label repeated
    // between two levels would share one entry and make the table smaller than the sum.
    EXPECT_EQ(AES3AudioDescriptorFactory::propertyTable().size(), 8u + 8 + 13 + 5);
    // The last three terms are the own properties of Event, CommentMarker and DMSegment, as
    // compared above; the total is 9.
    EXPECT_EQ(DMSegmentFactory::propertyTable().size(), 2u + 2 + 2 + 1 + 2);
}

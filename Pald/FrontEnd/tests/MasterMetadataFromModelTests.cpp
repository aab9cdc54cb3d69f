/*
 * Checks that a metadata record can be recovered from the model built from it, and that models of
 * another shape are refused. A filled record becomes a model, the model becomes bytes behind a
 * partition pack, and the reader turns these into a model again, which is summed up and compared
 * field by field. For the refusals a finished model is altered in one place and the failed
 * condition is compared. The last test reads sample clips and takes the expected values from
 * ffprobe, so it needs that command and the clips.
 */
#include "FrontEnd/PaldMasterMetadataFromModel.h"
#include "FrontEnd/PaldMetadataCoder.h"
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "FrontEnd/PaldReader.h"
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Model/AES3AudioDescriptor.h"
#include "Model/MultipleDescriptor.h"
#include "Model/PictureDescriptors.h"
#include "TestSupport/Command.h"
#include "TestSupport/Contract.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/HeaderMetadata.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "TestSupport/MetadataBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace PaldEssenceFormat;

// Builds a record in which nearly every field differs from its default, so that a value dropped on
// the way shows up. The parameters are what differs between formats, the rest is the same for all.
std::shared_ptr<PaldDefaultMetadata> record(Enum format, MXFRational rate, std::uint32_t bitRate,
                                            std::uint32_t channels, std::uint32_t bits, bool progressive = false)
{
    auto r = std::make_shared<PaldDefaultMetadata>();
    r->productIdentification.companyName = L"Company";
    r->productIdentification.productName = L"Camera";
    r->productIdentification.productVersion = {1, 2, 3, 4, 5};
    r->productIdentification.versionString = L"1.2";
    r->productIdentification.productUID = MXFUID(MXFUID::Octets{0x11, 0x22});
    r->essenceFormat = format;
    r->editRate = rate;
    r->bitRate = bitRate;
    r->progressive = progressive;
    r->aspectRatio = {16, 9};
    r->closedGOP = true;
    r->maxGOP = 12;
    r->bPictureCount = 2;
    // Only MPEG HD gets a profile and level. 0x82 is one that the picture look-ups know, with a
    // width of 1920.
    r->profileAndLevel = format == MPEGHD ? 0x82 : 0;
    r->channelCount = channels;
    r->quantizationBits = bits;
    // A single block, different from the default one in octet 1, so that a stored block can be
    // told from the default that a channel without a block gets.
    AES3ChannelStatusData block;
    block[1] = 0x42;
    r->fixedChannelStatusData = {block};
    // Drop-frame counting goes with the 1001 rates: 30000/1001 sets it and 25/1 does not.
    r->dropFrame = rate.denominator == 1001;
    r->startTimecode = 90000;
    r->origin = 3;
    r->duration = 250;
    // The reverse of the defaults, which are 1 for the index and 2 for the body. A reader that
    // fell back on the defaults would be noticed.
    r->indexSID = 2;
    r->bodySID = 1;
    return r;
}

// Through bytes and back: the model is coded, read by the reader pipeline and
// summed up again.
std::shared_ptr<Preface> throughBytes(std::shared_ptr<Preface> const& preface)
{
    std::vector<unsigned char> const bytes = toolkitMetadataBytes(preface);
    // A header partition pack in front, so that the reader finds the region.
    MXFPartitionValue value;
    value.kagSize = 1;
    // The pack states how many metadata bytes follow it, so they have to be coded before the pack
    // is.
    value.headerByteCount = bytes.size();
    VerifiedKLVWriter pack;
    pack.monitor.start(true);
    // 0x83 is the long form of a BER length, with three length octets after it.
    pack.monitor.lengthForm(0x83);
    // The pack goes into a buffer of its own first, because its length is written ahead of its
    // value.
    std::vector<unsigned char> coded;
    externalize(coded, value);
    pack.monitor.startFixedLengthPack(HeaderClosedCompletePartitionPackKey, coded.size());
    pack.monitor.value(coded.data(), coded.size());
    pack.monitor.endFixedLengthPack(HeaderClosedCompletePartitionPackKey);
    pack.monitor.end();
    std::vector<unsigned char> file = pack.bytes();
    // The metadata must follow the pack directly, since nothing else lies between them in the file
    // that the reader gets.
    file.insert(file.end(), bytes.begin(), bytes.end());
    // The string is built from a range and not from a pointer, so zero octets in the data do not
    // cut it short.
    return readPreface(std::make_shared<std::istringstream>(std::string(file.begin(), file.end())));
}

} // namespace

TEST(MasterMetadataFromModel, RecordSurvivesTheModelAndItsBytes)
{
    struct Case {
        char const* name;
        std::shared_ptr<PaldDefaultMetadata> in;
        // What the model cannot carry, set on the expected record.
        std::function<void(PaldDefaultMetadata&)> losses;
    } const cases[] = {
        {"D-10", record(D10, {25, 1}, 50000000, 4, 24),
         [](PaldDefaultMetadata& e) {
             // Only MPEG HD carries the MPEG coding; D-10 keeps no channel status.
             e.closedGOP = false, e.maxGOP = 0, e.bPictureCount = 0, e.fixedChannelStatusData.clear();
         }},
        {"DV", record(DV, {30000, 1001}, 25000000, 4, 16),
         [](PaldDefaultMetadata& e) { e.closedGOP = false, e.maxGOP = 0, e.bPictureCount = 0; }},
        {"MPEG HD", record(MPEGHD, {25, 1}, 35000000, 2, 24, true), [](PaldDefaultMetadata&) {}},
        {"proxy", record(Proxy, {25, 1}, 0, 8, 16, true),
         [](PaldDefaultMetadata& e) {
             // The proxy's bit rate is fixed and its sound 8-bit A-law; it keeps
             // neither MPEG coding nor channel status.
             e.bitRate = 1536000, e.quantizationBits = 8, e.closedGOP = false, e.maxGOP = 0, e.bPictureCount = 0;
             // Without stored blocks the getter answers with the default block, and that is what
             // the comparison below then expects.
             e.fixedChannelStatusData.clear();
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Preface> const model = createPaldMetadataModel(c.in);
        // The function returns the interface. The cast gives access to the fields, and it yields
        // null if another kind of record comes back.
        auto const out = std::dynamic_pointer_cast<PaldDefaultMetadata>(createPaldMasterMetadata(throughBytes(model)));
        ASSERT_NE(out, nullptr);
        // The expected record must be a copy. A new one would get package identifiers of its own
        // and could never match.
        PaldDefaultMetadata expected = *c.in;
        c.losses(expected);
        EXPECT_TRUE(out->productIdentification.companyName == expected.productIdentification.companyName);
        EXPECT_TRUE(out->productIdentification.productName == expected.productIdentification.productName);
        EXPECT_EQ(out->productIdentification.productVersion, expected.productIdentification.productVersion);
        EXPECT_TRUE(out->productIdentification.versionString == expected.productIdentification.versionString);
        EXPECT_EQ(out->productIdentification.productUID, expected.productIdentification.productUID);
        EXPECT_EQ(out->essenceFormat, expected.essenceFormat);
        EXPECT_EQ(out->materialPackageUID, expected.materialPackageUID);
        EXPECT_EQ(out->sourcePackageUID, expected.sourcePackageUID);
        EXPECT_EQ(out->editRate.numerator, expected.editRate.numerator);
        EXPECT_EQ(out->editRate.denominator, expected.editRate.denominator);
        EXPECT_EQ(out->bitRate, expected.bitRate);
        EXPECT_EQ(out->progressive, expected.progressive);
        EXPECT_EQ(out->aspectRatio.numerator, expected.aspectRatio.numerator);
        EXPECT_EQ(out->closedGOP, expected.closedGOP);
        EXPECT_EQ(out->maxGOP, expected.maxGOP);
        EXPECT_EQ(out->bPictureCount, expected.bPictureCount);
        EXPECT_EQ(out->profileAndLevel, expected.profileAndLevel);
        EXPECT_EQ(out->channelCount, expected.channelCount);
        EXPECT_EQ(out->quantizationBits, expected.quantizationBits);
        // Compared through the getter, so a record without blocks equals one that stores the
        // default block.
        EXPECT_EQ(out->getFixedChannelStatusData(0), expected.getFixedChannelStatusData(0));
        EXPECT_EQ(out->dropFrame, expected.dropFrame);
        EXPECT_EQ(out->startTimecode, expected.startTimecode);
        EXPECT_EQ(out->origin, expected.origin);
        EXPECT_EQ(out->duration, expected.duration);
        EXPECT_EQ(out->indexSID, expected.indexSID);
        EXPECT_EQ(out->bodySID, expected.bodySID);
    }
}

TEST(MasterMetadataFromModel, ModelsOfAnotherShapeAreRefused)
{
    // The model hands out pointers to const. These helpers cast that away so that a finished model
    // can be altered in place.
    auto mutableStorage = [](std::shared_ptr<Preface> const& p) {
        return std::const_pointer_cast<ContentStorage>(p->contentStorage());
    };
    auto sourceOf = [&](std::shared_ptr<Preface> const& p) {
        auto storage = mutableStorage(p);
        // Packages are found by their type and not by position, so the test does not depend on
        // their order in the storage.
        for (std::size_t i = 0; i < storage->countPackages(); ++i)
            if (auto s = std::dynamic_pointer_cast<SourcePackage const>(storage->getPackage(i)))
                return std::const_pointer_cast<SourcePackage>(s);
        return std::shared_ptr<SourcePackage>();
    };
    auto pictureOf = [&](std::shared_ptr<Preface> const& p) {
        // Works only for a model whose source package has a multiple descriptor with the picture
        // as its first part. There is no check for null, so use it just for the formats where this
        // holds.
        auto multiple = std::dynamic_pointer_cast<MultipleDescriptor const>(sourceOf(p)->descriptor());
        return std::const_pointer_cast<PictureDescriptor>(
            std::dynamic_pointer_cast<PictureDescriptor const>(multiple->getSubDescriptor(0)));
    };
    auto timecodeOf = [&](std::shared_ptr<Preface> const& p) {
        auto storage = mutableStorage(p);
        for (std::size_t i = 0; i < storage->countPackages(); ++i)
            if (auto m = std::dynamic_pointer_cast<MaterialPackage const>(storage->getPackage(i)))
                for (std::size_t t = 0; t < m->countTracks(); ++t) {
                    auto segment = std::const_pointer_cast<Segment>(m->getTrack(t)->segment());
                    // The timecode segment is known by its data definition, not by its track
                    // number. Once a change has replaced that label, this helper no longer finds
                    // the segment.
                    if (segment->dataDefinition() == DataDefinitionTimecode)
                        return segment;
                }
        return std::shared_ptr<Segment>();
    };

    EXPECT_CONTRACT(createPaldMasterMetadata(nullptr), "model starts with Preface");
    // Each row alters one thing and names the condition that must fail because of it. Since the
    // checks run in order, a row also shows that the earlier ones still passed.
    struct Case {
        char const* text;
        std::function<void(std::shared_ptr<Preface> const&)> change;
        Enum format = D10;
    } const cases[] = {
        {"assertion failure: model has Identifications", [](auto const&) {}},
        {"assertion failure: TIMECODE Track Segment has duration",
         [&](auto const& p) { timecodeOf(p)->resetDuration(); }},
        {"assertion failure: MaterialPackage has a TIMECODE Track",
         [&](auto const& p) {
             // One changed octet is enough for the segment to stop counting as timecode. Its track
             // remains, but the material package then has none of the wanted kind.
             KLVKey other = DataDefinitionTimecode;
             other[7] = 0x02;
             timecodeOf(p)->setDataDefinition(other);
         }},
        {"assertion failure: recognized essence container",
         [&](auto const& p) {
             // The format look-up accepts the MPEG HD label only with 01 in the eighth octet,
             // index 7, so 02 makes it unknown.
             KLVKey other = pictureOf(p)->essenceContainer();
             other[7] = 0x02;
             pictureOf(p)->setEssenceContainer(other);
         },
         MPEGHD},
        {"assertion failure: defined DV bit rate",
         [&](auto const& p) {
             // Index 14 is the octet that tells the DV variants apart. The label still passes as
             // DV, and the failure comes later, when a bit rate is wanted for it.
             KLVKey label = pictureOf(p)->essenceContainer();
             label[14] = 0x3F;
             pictureOf(p)->setEssenceContainer(label);
         },
         DV},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        auto in = record(c.format, {25, 1}, c.format == D10 ? 50000000 : 25000000, c.format == D10 ? 4 : 4, 16,
                         c.format != D10 && c.format != DV);
        if (c.format == MPEGHD)
            in->channelCount = 2;
        if (c.format == Proxy)
            in->channelCount = 8;
        std::shared_ptr<Preface> model = createPaldMetadataModel(in);
        // An empty preface replaces the model for the row about Identifications, whose own change
        // does nothing. The row is recognized by its text, so rewording that text also switches
        // this off.
        if (std::string(c.text).find("Identifications") != std::string::npos)
            model = Preface::create();
        c.change(model);
        try {
            createPaldMasterMetadata(model);
            // Reached only if nothing was thrown. The failure is recorded and the loop goes on
            // with the next row.
            ADD_FAILURE() << "no contract failure";
        } catch (util::assertion_failure const& failure) {
            // check() gives the bare condition, where what() may hold a sentence written for
            // users. The prefix is added to match the table.
            EXPECT_EQ("assertion failure: " + failure.check(), c.text);
        }
    }
}

TEST(MasterMetadataFromModel, FfmpegClipsNameTheirProductAndMaterial)
{
    auto prefaceOf = [](std::string const& path) {
        // Binary mode keeps the octets unchanged on platforms that translate line ends.
        return readPreface(std::make_shared<std::ifstream>(path, std::ios::binary));
    };
    // ffmpeg describes DV sound with one two-channel AES3 descriptor, where
    // the house layout has one descriptor per channel.
    EXPECT_CONTRACT(createPaldMasterMetadata(prefaceOf(fixturePath("dv25_625.mxf"))),
                    "AES3AudioDescriptor has 1 channel");
    for (char const* name : {"d10_50_625.mxf"}) {
        SCOPED_TRACE(name);
        std::string const path = fixturePath(name);
        auto const master = createPaldMasterMetadata(prefaceOf(path));

        // With nw=1 ffprobe leaves out the section lines, so each tag arrives as one line of the
        // form TAG:name=value.
        CommandOutput const probe =
            runCommand("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + path + "'");
        std::map<std::string, std::string> tags;
        for (std::string const& line : probe.lines) {
            // The first equals sign ends the name, so a value may contain others. In
            // "TAG:company_name=X" it is at 16, and substr(4, 12) cuts out company_name.
            std::size_t const equals = line.find('=');
            if (line.starts_with("TAG:") && equals != std::string::npos)
                tags[line.substr(4, equals - 4)] = line.substr(equals + 1);
        }
        // ffmpeg ends its strings with a zero code unit, which reading keeps.
        auto narrow = [](std::wstring w) {
            while (!w.empty() && w.back() == 0)
                w.pop_back();
            // Each wide character is cut down to one char, which is enough for plain ASCII names
            // only.
            return std::string(w.begin(), w.end());
        };
        PaldProductIdentification const product = master->getProductIdentification();
        // A tag that ffprobe did not print reads as an empty string from the map, so a missing tag
        // fails against any name that is not empty.
        EXPECT_EQ(narrow(product.companyName), tags["company_name"]);
        EXPECT_EQ(narrow(product.productName), tags["product_name"]);
        EXPECT_EQ(narrow(product.versionString), tags["product_version"]);
        ProductVersion const& v = product.productVersion;
        // All five parts of the version are joined by dots, release type last, as in the tag: 1,
        // 2, 3, 4, 5 would read 1.2.3.4.5.
        EXPECT_EQ(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.tertiary) + "." +
                      std::to_string(v.patchLevel) + "." + std::to_string(v.releaseType),
                  tags["product_version_num"]);
        UMID const material = master->getMaterialPackageUID();
        EXPECT_EQ("0x" + hexText(material.bytes()), tags["material_package_umid"]);
    }
}

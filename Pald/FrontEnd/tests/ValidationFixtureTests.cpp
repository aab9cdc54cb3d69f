#include "FrontEnd/PaldReader.h"
#include "Stream/MXFIndexTable.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

using Findings = std::vector<std::string>;

// The reports alone, without the reader's start and end.
struct FindingRecorder : RecordingErrorHandler {
    void setLocator(Locator&) override {}
    void start() override {}
    void end() override {}
};

struct NullMetadata : PaldMetadataHandler {
    int models = 0;
    void startMetadata() override {}
    void endMetadata() override {}
    void model(MetadataModel const&) override { ++models; }
    void xmlMetadata(unsigned char const*, unsigned long) override {}
};

struct IndexCount : MXFIndexHandler {
    int segments = 0;
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override { ++segments; }
};

// The findings of the structure, cross and index validators, as recorded.
std::string const RandomIndexFinding = "error(487F5E8A-94A6-4018-AF78-48697253FDB5, unexpected random index)";
std::string const ContainersFinding = "error(B95AAF4F-23C8-4ACC-8BCF-4E38F53F4F36, unsupported essenceContainers value)";
std::set<std::string> const ValidatorFindings{
    "warning(98B40D98-7C0B-432D-A111-5D8E8455B2E1, open or incomplete partition status)",
    "error(29FDCF98-66E5-4FD7-ABD5-5FD9899248B8, unsupported KAG value)",
    "error(29FDCF98-66E5-4FD7-ABD5-5FD9899248B8, incorrect KLV alignment)",
    "error(6B75B4BB-512F-4EA1-84B6-F22BC1F49F06, unsupported headerByteCount value)",
    "warning(6B75B4BB-512F-4EA1-84B6-F22BC1F49F06, non-zero headerByteCount value)",
    "error(D2B285AC-3D69-4BBF-8EF6-A15BD8744508, unexpected bodySID value)",
    "error(3769057B-FC87-4ADF-AE9E-7E874ABC10A2, unexpected indexSID value)",
    "error(3769057B-FC87-4ADF-AE9E-7E874ABC10A2, non-zero indexSID value)",
    "warning(3769057B-FC87-4ADF-AE9E-7E874ABC10A2, non-zero indexSID value)",
    "error(A70DE289-BA66-4941-A718-6483EC5B0532, unexpected body partition)",
    "error(A70DE289-BA66-4941-A718-6483EC5B0532, unexpected footer partition)",
    RandomIndexFinding,
    "error(487F5E8A-94A6-4018-AF78-48697253FDB5, missing random index)",
    "error(77B64B2B-F99F-4351-837E-C466ED85E66E, missing footer partition)",
    "error(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unsupported edit rate)",
    "error(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unexpected edit rate)",
    "error(7F0FBE09-412B-451E-BD27-1475EAFDF6A6, unsupported operationalPattern value)",
    ContainersFinding,
};

// Reads the clip with every validator on and answers the findings of the
// structure, cross and index validators, in order. The stream core's and the
// header-metadata checks' own findings are theirs to list.
Findings validate(std::string const& name)
{
    auto stream = std::make_shared<std::ifstream>(fixturePath(name), std::ios::binary);
    EXPECT_TRUE(stream->good()) << name;
    auto errors = std::make_shared<FindingRecorder>();
    auto metadata = std::make_shared<NullMetadata>();
    auto index = std::make_shared<IndexCount>();
    PaldReaderImpl reader(stream);
    reader.setStructureHandler(std::make_shared<DullMXFStructureHandler>());
    reader.setMetadataHandler(metadata);
    reader.setIndexHandler(index);
    reader.setErrorHandler(errors);
    reader.read();
    // Validation held nothing back.
    EXPECT_EQ(metadata->models, 1);
    EXPECT_EQ(index->segments, 1);
    Findings ours;
    std::copy_if(errors->events.begin(), errors->events.end(), std::back_inserter(ours),
                 [](std::string const& finding) { return ValidatorFindings.count(finding) != 0; });
    return ours;
}

} // namespace

// Where ffmpeg's clips depart from the house profile of disc clips.
TEST(PaldValidatingReaderFixtures, FindingsOfTheFFmpegClips)
{
    struct Case {
        char const* file;
        Findings findings;
    } const cases[] = {
        // Header and footer as the profile has them, but ffmpeg ends every
        // file with a random index pack, which D-10 clips do not have.
        {"d10_50_625.mxf", {RandomIndexFinding}},
        // Beside the DV and AES3 containers ffmpeg declares the
        // multiple-wrappings label, one container too many: in the header
        // partition, the Preface and the footer partition. And the random
        // index pack again.
        {"dv25_625.mxf", {ContainersFinding, ContainersFinding, ContainersFinding, RandomIndexFinding}},
        {"dv25_525.mxf", {ContainersFinding, ContainersFinding, ContainersFinding, RandomIndexFinding}},
        // ffmpeg's MPEG elementary-stream label has registry version 02 where
        // the profile's MPEG HD label has 01, so no batch has a primary
        // container (header, Preface, body, footer) and the file is of no
        // class: none of the MPEG HD partition rules apply.
        {"mpeg2_422_1080.mxf", {ContainersFinding, ContainersFinding, ContainersFinding, ContainersFinding}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(validate(c.file), c.findings);
    }
}

namespace {

// Every report of a validated read, counted: the stream core's, the
// validators' and the metadata walk's.
std::map<std::string, int> allFindings(std::string const& name)
{
    auto stream = std::make_shared<std::ifstream>(fixturePath(name), std::ios::binary);
    auto errors = std::make_shared<FindingRecorder>();
    PaldReaderImpl reader(stream);
    reader.setStructureHandler(std::make_shared<DullMXFStructureHandler>());
    reader.setMetadataHandler(std::make_shared<NullMetadata>());
    reader.setIndexHandler(std::make_shared<IndexCount>());
    reader.setErrorHandler(errors);
    reader.read();
    std::map<std::string, int> counted;
    for (std::string const& finding : errors->events)
        ++counted[finding];
    return counted;
}

std::string const Missing = "warning(C8D60D50-A1AF-466A-8225-B37B9FD94343, missing ";
std::string const Unexpected = "(8A572713-7461-4E65-9B4E-3FEBC310E8C2, unexpected ";
std::string const Form = "warning(3C1FE4F5-B067-41A1-8A5D-A131E5EDC0B2, non-standard BER length form - 0x";
std::string const LaterVersion =
    "warning(B06C100D-7381-48EA-B385-B6C96CB6B2D1, later version - 1.3 (implemented 1.2))";

// What every ffmpeg clip gets: header metadata lengths in the shortest BER
// forms where the profile has four-octet ones; fill items of key version 02;
// version 1.3 partition packs and Preface; pictures without the byte order and
// capture gamma the profile asks for.
std::map<std::string, int> common(int partitions)
{
    return {{Form + "01)", 5},
            {Form + "81)", 3},
            {Form + "82)", 1},
            {"warning(54F5F1D7-1D15-4112-9884-83E07C1C8B7C, unexpected fill item key version - 0x02)", 1},
            {LaterVersion, partitions},
            {"error" + Unexpected + "Preface.version value)", 1},
            {Missing + "CDCIPictureDescriptor.reversedByteOrder)", 1},
            {Missing + "PictureDescriptor.captureGamma)", 1}};
}

std::map<std::string, int> with(std::map<std::string, int> base, std::map<std::string, int> const& more)
{
    for (auto const& [finding, count] : more)
        base[finding] += count;
    return base;
}

} // namespace

// Every report of a validated read of each ffmpeg clip, with the reason.
TEST(PaldValidatingReaderFixtures, EveryReportOfTheFFmpegClips)
{
    // D-10: two channels in one sound descriptor, where the profile has four
    // or eight; the random index pack.
    std::map<std::string, int> const d10 =
        with(common(2), {{RandomIndexFinding, 1}, {"error" + Unexpected + "SoundDescriptor.channelCount value)", 1}});
    // DV: besides the multiple-wrappings container and the random index pack,
    // ffmpeg describes the sound with one two-channel AES3 descriptor (the
    // profile has four one-channel ones, with channel status), gives the
    // picture no field dominance, image offsets or signal standard, and the
    // sound no reference level; its picture sample rate is the frame rate of
    // the essence rather than the profile's.
    std::map<std::string, int> const dv = with(
        common(2), {{RandomIndexFinding, 1},
                    {ContainersFinding, 3},
                    {"error" + Unexpected + "SoundDescriptor.channelCount value)", 1},
                    {"error(C8D60D50-A1AF-466A-8225-B37B9FD94343, missing AES3AudioDescriptor)", 1},
                    {"warning" + Unexpected + "FileDescriptor.sampleRate value)", 1},
                    {"warning" + Unexpected + "GenericPackage.tracks count)", 2},
                    {"warning" + Unexpected + "MultipleDescriptor.subDescriptors count)", 1},
                    {Missing + "AES3AudioDescriptor.channelStatusDataMode)", 1},
                    {Missing + "AES3AudioDescriptor.fixedChannelStatusData)", 1},
                    {Missing + "PictureDescriptor.fieldDominance)", 1},
                    {Missing + "PictureDescriptor.imageEndOffset)", 1},
                    {Missing + "PictureDescriptor.imageStartOffset)", 1},
                    {Missing + "PictureDescriptor.signalStandard)", 1},
                    {Missing + "SoundDescriptor.audioReferenceLevel)", 1}});
    // MPEG-2: ffmpeg's container label (registry version 02) is not the
    // profile's MPEG HD label anywhere; two sound tracks in one descriptor
    // where the profile has one AES3 descriptor per channel; no image offsets
    // or signal standard; a body partition, so three version 1.3 packs.
    std::map<std::string, int> const mpeg =
        with(common(3), {{ContainersFinding, 4},
                         {"error" + Unexpected + "FileDescriptor.essenceContainer value)", 1},
                         {"warning" + Unexpected + "GenericPackage.tracks count)", 2},
                         {"warning" + Unexpected + "MultipleDescriptor.subDescriptors count)", 1},
                         {Missing + "PictureDescriptor.imageEndOffset)", 1},
                         {Missing + "PictureDescriptor.imageStartOffset)", 1},
                         {Missing + "PictureDescriptor.signalStandard)", 1}});
    EXPECT_EQ(allFindings("d10_50_625.mxf"), d10);
    EXPECT_EQ(allFindings("dv25_625.mxf"), dv);
    EXPECT_EQ(allFindings("dv25_525.mxf"), dv);
    EXPECT_EQ(allFindings("mpeg2_422_1080.mxf"), mpeg);
}

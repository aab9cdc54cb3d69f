#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include "ValuePrinting.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

char const Document[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:example:nrt" xmlns:lib="urn:example:lib" lastUpdate="2006-10-31T23:59:59Z">
  <TargetMaterial status="original"/>
  <LtcChangeTable tcFps="25">
    <LtcChange frameCount="0" value="00000001" status="increment"/>
    <LtcChange frameCount="250" value="10000001" status="end"/>
    <LtcChange frameCount="0" status="increment"/>
    <LtcChange frameCount="7" value="20000001"/>
  </LtcChangeTable>
  <KeyFrame frameCount="42"/>
  <KlvPacketTable>
    <KlvPacket key="060e2b34010101050301020a02000000" lengthValue="03414243" frameCount="120" status="Start"/>
    <KlvPacket frameCount="5"/>
    <KlvPacket key="060E2B34010101050301020A02010000" lengthValue="0400440045" frameCount="9" status="spot"/>
    <KlvPacket status="over" frameCount="11"/>
  </KlvPacketTable>
  <VideoFormat><VideoFrame videoCodec="MPEG2-LONGGOP" captureFps="25p"/></VideoFormat>
  <Device manufacturer="Example Maker" modelName="CAM-1" serialNo="0001">
    <Element hardware="LENS" software="Version 9.9"/>
    <Element hardware="PACKAGE-MAIN" software="Version 1.20"/>
  </Device>
  <Lens modelName="LENS-1"/>
  <Title usAscii="Title"><lib:Alias>Titel &#xE9;</lib:Alias></Title>
  <Creator name="Someone"/>
  <Description>A clip</Description>
  <RecordingMode type="normal" cacheRec="false"/>
</NonRealTimeMeta>
)";

using Getter = std::function<std::optional<std::string>(PaldNRTMetadata const&)>;

} // namespace

TEST(NRTMetadata, PropertiesOfTheDocument)
{
    PaldMXFNRTMetadata const metadata{std::string_view(Document)};
    ASSERT_TRUE(metadata.hasDocument());
    struct Case {
        char const* name;
        Getter get;
        std::optional<std::string> expected;
    } const cases[] = {
        {"title", &PaldNRTMetadata::title, "Titel \xC3\xA9"},
        {"titleAlias", &PaldNRTMetadata::titleAlias, "Titel \xC3\xA9"},
        {"titleUsAscii", &PaldNRTMetadata::titleUsAscii, "Title"},
        {"creator", &PaldNRTMetadata::creator, "Someone"},
        {"clipDescription", &PaldNRTMetadata::clipDescription, "A clip"},
        {"targetMaterialStatus", &PaldNRTMetadata::targetMaterialStatus, "original"},
        {"videoCodec", &PaldNRTMetadata::videoCodec, "MPEG2-LONGGOP"},
        {"captureFps", &PaldNRTMetadata::captureFps, "25p"},
        {"lastUpdate", &PaldNRTMetadata::lastUpdate, "2006-10-31T23:59:59Z"},
        {"deviceManufacturer", &PaldNRTMetadata::deviceManufacturer, "Example Maker"},
        {"deviceModelName", &PaldNRTMetadata::deviceModelName, "CAM-1"},
        {"deviceSerialNo", &PaldNRTMetadata::deviceSerialNo, "0001"},
        {"devicePackageVersion", &PaldNRTMetadata::devicePackageVersion, "1.20"},
        {"lensModelName", &PaldNRTMetadata::lensModelName, "LENS-1"},
        {"recordingModeType", &PaldNRTMetadata::recordingModeType, "normal"},
        {"recordingModeCacheRec", &PaldNRTMetadata::recordingModeCacheRec, "false"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.get(metadata), c.expected);
    }
    EXPECT_EQ(metadata.keyFrame(), 42);
    EXPECT_EQ(metadata.stringsForXPath("NonRealTimeMeta/Device/Element/@hardware"),
              (std::vector<std::string>{"LENS", "PACKAGE-MAIN"}));
}

TEST(NRTMetadata, EssenceMarksOfTheKlvPackets)
{
    // Packets without status or frame count are no marks; one without key
    // is a mark without label.
    auto const marks = PaldMXFNRTMetadata(std::string_view(Document)).essenceMarks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0]->label(), "ABC");
    EXPECT_EQ(marks[0]->frameCount(), 120u);
    EXPECT_EQ(marks[0]->status(), 2);
    EXPECT_EQ(marks[1]->label(), "DE");
    EXPECT_EQ(marks[1]->status(), 3);
    EXPECT_EQ(marks[2]->label(), std::nullopt);
    EXPECT_EQ(marks[2]->frameCount(), 11u);
    EXPECT_EQ(marks[2]->status(), 4);
}

TEST(NRTMetadata, LtcChangeTable)
{
    using Foundation::Dictionary;
    Foundation::Array const table = PaldMXFNRTMetadata(std::string_view(Document)).ltcChangeTable();
    // A change without a value carries no status either.
    Foundation::Array const expected{
        Dictionary{{"frameCount", 0}, {"value", "00000001"}, {"status", "increment"}},
        Dictionary{{"frameCount", 250}, {"value", "10000001"}, {"status", "end"}},
        Dictionary{{"frameCount", 0}},
        Dictionary{{"frameCount", 7}, {"value", "20000001"}},
    };
    EXPECT_TRUE(table == expected);
    // The compact form holds the same entries.
    EXPECT_EQ(PaldMXFNRTMetadata(std::string_view(Document)).ltcChanges(),
              (PaldLtcChanges{{0, "00000001", "increment"}, {250, "10000001", "end"}, {0, {}, {}}, {7, "20000001", {}}}));
}

TEST(NRTMetadata, TablesOfAnyLengthAreReadWithAsManyQueries)
{
    // A document of `entries` LTC changes and as many KLV packets.
    auto const document = [](int entries) {
        std::string text = R"(<NonRealTimeMeta xmlns="urn:example:nrt"><LtcChangeTable tcFps="25">)";
        for (int i = 0; i < entries; ++i)
            text += "<LtcChange frameCount=\"" + std::to_string(2 * i) + "\" value=\"" + std::to_string(10000000 + i) +
                    "\" status=\"increment\"/>";
        text += "</LtcChangeTable><KlvPacketTable>";
        for (int i = 0; i < entries; ++i)
            text += "<KlvPacket key=\"060e2b34010101050301020a02000000\" lengthValue=\"0141\" frameCount=\"" +
                    std::to_string(i) + "\" status=\"spot\"/>";
        return text + "</KlvPacketTable></NonRealTimeMeta>";
    };
    // What reading both tables costs, in paths evaluated.
    auto const queries = [&](int entries) {
        PaldMXFNRTMetadata const metadata{std::string_view(document(entries))};
        std::uint64_t const before = Foundation::XMLDocument::evaluationsOnThisThread();
        Foundation::Array const table = metadata.ltcChangeTable();
        PaldLtcChanges const changes = metadata.ltcChanges();
        auto const marks = metadata.essenceMarks();
        std::uint64_t const used = Foundation::XMLDocument::evaluationsOnThisThread() - before;
        EXPECT_EQ(table.size(), std::size_t(entries));
        EXPECT_EQ(changes.size(), std::size_t(entries));
        EXPECT_EQ(marks.size(), std::size_t(entries));
        if (entries > 0) {
            EXPECT_TRUE(table.back() == (Foundation::Dictionary{{"frameCount", 2 * (entries - 1)},
                                                                {"value", std::to_string(10000000 + entries - 1)},
                                                                {"status", "increment"}}));
            EXPECT_EQ(marks.back()->frameCount(), unsigned(entries - 1));
        }
        return used;
    };
    EXPECT_EQ(queries(300), queries(3));
    EXPECT_EQ(queries(0), queries(3));
}

TEST(NRTMetadata, EditsShowInTheDocument)
{
    std::string const longTitle(70, 'T');
    struct Case {
        char const* name;
        std::function<void(PaldMXFNRTMetadata&)> edit;
        Getter get;
        std::optional<std::string> expected;
    } const cases[] = {
        {"long ASCII title: alias whole", [&](auto& m) { m.setTitleUsAscii(longTitle); }, &PaldNRTMetadata::titleAlias,
         longTitle},
        {"long ASCII title: ASCII form cut", [&](auto& m) { m.setTitleUsAscii(longTitle); },
         &PaldNRTMetadata::titleUsAscii, std::string(63, 'T')},
        {"non-ASCII title: alias", [](auto& m) { m.setTitleUsAscii("Caf\xC3\xA9"); }, &PaldNRTMetadata::title,
         "Caf\xC3\xA9"},
        {"non-ASCII title: no ASCII form", [](auto& m) { m.setTitleUsAscii("Caf\xC3\xA9"); },
         &PaldNRTMetadata::titleUsAscii, ""},
        {"no title removes both forms", [](auto& m) { m.setTitleUsAscii(std::nullopt); },
         [](PaldNRTMetadata const& m) { return m.XMLString()->find("Title") == std::string::npos ? "gone" : "kept"; },
         "gone"},
        {"no creator removes the element", [](auto& m) { m.setCreator(std::nullopt); },
         [](PaldNRTMetadata const& m) { return m.XMLString()->find("Creator") == std::string::npos ? "gone" : "kept"; },
         "gone"},
        {"creator", [](auto& m) { m.setCreator("Another"); }, &PaldNRTMetadata::creator, "Another"},
        {"description", [](auto& m) { m.setClipDescription("New <text>"); }, &PaldNRTMetadata::clipDescription,
         "New <text>"},
        {"target material", [](auto& m) { m.setTargetMaterialStatus("edited"); },
         &PaldNRTMetadata::targetMaterialStatus, "edited"},
        {"key frame", [](auto& m) { m.setKeyFrame(77); },
         [](PaldNRTMetadata const& m) { return std::to_string(m.keyFrame().value_or(-1)); }, "77"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PaldMXFNRTMetadata metadata{std::string_view(Document)};
        c.edit(metadata);
        EXPECT_EQ(c.get(metadata), c.expected);
        // Archive and copy go through the edited text.
        EXPECT_EQ(c.get(*PaldMXFNRTMetadata::fromArchive(metadata.archive())), c.expected);
        EXPECT_EQ(c.get(*metadata.copy()), c.expected);
    }
}

TEST(NRTMetadata, MissingNodesAreMadeAndCopiesAreSeparate)
{
    PaldMXFNRTMetadata original{std::string_view(R"(<NonRealTimeMeta xmlns="urn:example:nrt"/>)")};
    EXPECT_EQ(original.title(), std::nullopt);
    EXPECT_EQ(original.keyFrame(), std::nullopt);
    EXPECT_EQ(original.devicePackageVersion(), std::nullopt);
    original.setClipDescription("made");
    original.setKeyFrame(3);
    EXPECT_EQ(original.clipDescription(), "made");
    EXPECT_EQ(original.keyFrame(), 3);

    auto const copy = original.copy();
    original.setClipDescription("changed");
    EXPECT_EQ(copy->clipDescription(), "made");
}

TEST(NRTMetadata, PackageVersionWithoutPrefix)
{
    PaldMXFNRTMetadata const metadata{std::string_view(
        R"(<NonRealTimeMeta><Device><Element hardware="PACKAGE" software="1.20"/></Device></NonRealTimeMeta>)")};
    EXPECT_EQ(metadata.devicePackageVersion(), "1.20");
}

TEST(NRTMetadata, WithoutADocumentNothingIsAnsweredOrChanged)
{
    std::unique_ptr<PaldMXFNRTMetadata> const cases[] = {
        std::make_unique<PaldMXFNRTMetadata>(std::string_view("<NonRealTimeMeta")),
        std::make_unique<PaldMXFNRTMetadata>(std::nullopt),
    };
    for (auto const& metadata : cases) {
        EXPECT_FALSE(metadata->hasDocument());
        metadata->setTitleUsAscii("Title");
        metadata->setCreator(std::nullopt);
        metadata->setKeyFrame(1);
        EXPECT_EQ(metadata->XMLString(), std::nullopt);
        EXPECT_EQ(metadata->title(), std::nullopt);
        EXPECT_EQ(metadata->keyFrame(), std::nullopt);
        EXPECT_TRUE(metadata->essenceMarks().empty());
        EXPECT_TRUE(metadata->ltcChangeTable().empty());
        EXPECT_TRUE(metadata->stringsForXPath("NonRealTimeMeta").empty());
        EXPECT_TRUE(metadata->archive().empty());
        EXPECT_EQ(metadata->copy()->XMLString(), std::nullopt);
    }
}

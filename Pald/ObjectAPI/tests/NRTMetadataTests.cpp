/*
 * Checks the object that wraps the XML metadata: what it reads, what its setters write, and that
 * the way of parsing makes no difference to either. The earlier tests work on a fixed document and
 * also pass it through copies and the archive. The later ones parse one text as a whole tree, with
 * table entries held apart, and from a file, collect the values of each result in one record and
 * compare the records. Where there is no usable document, the object must answer with nothing and
 * ignore edits.
 */
#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include "ValuePrinting.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

// The irregular entries are needed by the tests: a change with a status but no value, packets
// lacking a key, a status or a frame count, keys in lower and upper case, and a second hardware
// element whose version must not be taken for that of the package.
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
        // Pointers to member functions fit here because std::function calls them on the object
        // passed as first argument; lambdas serve where a property needs more than one call.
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
    // The title cases above show that the Alias child is read and not the ASCII attribute, with
    // the character reference &#xE9; given as the two UTF-8 octets C3 A9. The package version
    // loses its leading word: "Version 1.20" gives "1.20".
    EXPECT_EQ(metadata.keyFrame(), 42);
    // Paths are written without prefixes although the document has a default namespace. The result
    // has one string for each match, in document order.
    EXPECT_EQ(metadata.stringsForXPath("NonRealTimeMeta/Device/Element/@hardware"),
              (std::vector<std::string>{"LENS", "PACKAGE-MAIN"}));
}

TEST(NRTMetadata, EssenceMarksOfTheKlvPackets)
{
    // Packets without status or frame count are no marks; one without key
    // is a mark without label.
    auto const marks = PaldMXFNRTMetadata(std::string_view(Document)).essenceMarks();
    // The metadata object was a temporary and is gone by now, so the marks have to stand on their
    // own. The assertion protects the indexing below.
    ASSERT_EQ(marks.size(), 3u);
    // The first octet of the value is a length: 03 41 42 43 is three octets, "ABC".
    EXPECT_EQ(marks[0]->label(), "ABC");
    EXPECT_EQ(marks[0]->frameCount(), 120u);
    // The status words come out as numbers: "Start" is 2, "spot" 3 and "over" 4.
    EXPECT_EQ(marks[0]->status(), 2);
    // This key differs from the first in its 14th octet, and the text takes two octets for each
    // character: 04 announces 00 44 00 45, which is "DE".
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
        // The string is a temporary that ends with this statement, so the constructor must have
        // finished with it by then.
        PaldMXFNRTMetadata const metadata{std::string_view(document(entries))};
        // Taken after construction, so parsing is not counted. The counter belongs to the thread,
        // so work on other threads does not disturb the difference.
        std::uint64_t const before = Foundation::XMLDocument::evaluationsOnThisThread();
        Foundation::Array const table = metadata.ltcChangeTable();
        PaldLtcChanges const changes = metadata.ltcChanges();
        auto const marks = metadata.essenceMarks();
        std::uint64_t const used = Foundation::XMLDocument::evaluationsOnThisThread() - before;
        EXPECT_EQ(table.size(), std::size_t(entries));
        EXPECT_EQ(changes.size(), std::size_t(entries));
        EXPECT_EQ(marks.size(), std::size_t(entries));
        // An empty table has no last entry to look at. With 300 entries the last change has frame
        // count 598 and value 10000299, and the last mark has frame count 299.
        if (entries > 0) {
            EXPECT_TRUE(table.back() == (Foundation::Dictionary{{"frameCount", 2 * (entries - 1)},
                                                                {"value", std::to_string(10000000 + entries - 1)},
                                                                {"status", "increment"}}));
            EXPECT_EQ(marks.back()->frameCount(), unsigned(entries - 1));
        }
        return used;
    };
    // One path for each entry would already make 300 entries dearer than 3. Equality is demanded,
    // not just a bound, so the cost may not depend on the length at all.
    EXPECT_EQ(queries(300), queries(3));
    // Empty tables cost the same number of paths, so there is no shortcut for them either.
    EXPECT_EQ(queries(0), queries(3));
}

TEST(NRTMetadata, EditsShowInTheDocument)
{
    // Longer than the 63 characters the ASCII form keeps, so the cut becomes visible, while the
    // alias must hold all 70.
    std::string const longTitle(70, 'T');
    struct Case {
        char const* name;
        std::function<void(PaldMXFNRTMetadata&)> edit;
        Getter get;
        // A title beyond ASCII leaves an ASCII form that is present but empty, hence an empty
        // string and not an empty optional. The removal cases search the whole written text, which
        // works only as long as the document uses the words Title and Creator nowhere else.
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
        // Made anew for each case, so that the edits do not add up.
        PaldMXFNRTMetadata metadata{std::string_view(Document)};
        c.edit(metadata);
        EXPECT_EQ(c.get(metadata), c.expected);
        // Archive and copy go through the edited text.
        EXPECT_EQ(c.get(*PaldMXFNRTMetadata::fromArchive(metadata.archive())), c.expected);
        // The description with angle brackets is the demanding case here: it has to be escaped
        // when written and come back unchanged when the text is parsed again.
        EXPECT_EQ(c.get(*metadata.copy()), c.expected);
    }
}

TEST(NRTMetadata, MissingNodesAreMadeAndCopiesAreSeparate)
{
    PaldMXFNRTMetadata original{std::string_view(R"(<NonRealTimeMeta xmlns="urn:example:nrt"/>)")};
    EXPECT_EQ(original.title(), std::nullopt);
    EXPECT_EQ(original.keyFrame(), std::nullopt);
    EXPECT_EQ(original.devicePackageVersion(), std::nullopt);
    // The document is a bare root, so the setters have to create the elements, and in such a way
    // that the getters' paths find them.
    original.setClipDescription("made");
    original.setKeyFrame(3);
    EXPECT_EQ(original.clipDescription(), "made");
    EXPECT_EQ(original.keyFrame(), 3);

    auto const copy = original.copy();
    // Changes the source after the copy was taken; a tree shared by the two would show "changed"
    // in both.
    original.setClipDescription("changed");
    EXPECT_EQ(copy->clipDescription(), "made");
}

TEST(NRTMetadata, PackageVersionWithoutPrefix)
{
    PaldMXFNRTMetadata const metadata{std::string_view(
        R"(<NonRealTimeMeta><Device><Element hardware="PACKAGE" software="1.20"/></Device></NonRealTimeMeta>)")};
    // The hardware name may be just "PACKAGE", and a version text without the leading word comes
    // back whole. The root has no namespace here, and the paths match all the same.
    EXPECT_EQ(metadata.devicePackageVersion(), "1.20");
}

TEST(NRTMetadata, WithoutADocumentNothingIsAnsweredOrChanged)
{
    // Two ways to end up without a document: a text that does not parse, and no text at all.
    std::unique_ptr<PaldMXFNRTMetadata> const cases[] = {
        std::make_unique<PaldMXFNRTMetadata>(std::string_view("<NonRealTimeMeta")),
        std::make_unique<PaldMXFNRTMetadata>(std::nullopt),
    };
    for (auto const& metadata : cases) {
        EXPECT_FALSE(metadata->hasDocument());
        // The setters must return quietly; the checks below show that they did not start a new
        // document either.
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
        // A copy is still an object, not null, and is just as empty as its source.
        EXPECT_EQ(metadata->copy()->XMLString(), std::nullopt);
    }
}

namespace {

// What a reader made of a document: the refusal, or every value the
// system reads of it and the text it writes of it.
struct Reading {
    // Whatever the parser gave as its reason. It is compared as well, so a text has to be refused
    // for the same reason each way.
    std::string refusal;
    // The one member expected to differ between the ways of reading, so it is checked against the
    // case and not against the tree.
    std::size_t entriesApart = 0;
    std::optional<std::string> text;
    // The output of the writer that delivers in pieces, joined together; kept beside the text so
    // that both ways of writing are compared.
    std::string pieces;
    Foundation::Array changes;
    std::vector<std::string> marks;
    std::vector<std::optional<std::string>> properties;
};

// An empty list has no front, so no match becomes an empty optional.
std::optional<std::string> first(std::vector<std::string> const& values)
{
    return values.empty() ? std::nullopt : std::optional(values.front());
}

// The refusal is taken by reference for a reason: callers fill that same string inside the parse
// call that makes the first argument. A copy taken for the parameter might be made before the
// parse and miss the text. A null document is allowed and gives a record without values.
Reading readingOf(std::unique_ptr<Foundation::XMLDocument> document, std::string const& refusal)
{
    Reading reading;
    reading.refusal = refusal;
    // Asked before the move below, which leaves the pointer null.
    if (document != nullptr)
        reading.entriesApart = document->entriesReadApart();
    PaldMXFNRTMetadata const metadata(std::move(document));
    reading.text = metadata.XMLString();
    metadata.writeXMLString([&](std::string_view piece) { reading.pieces += piece; });
    reading.changes = metadata.ltcChangeTable();
    // A mark becomes one string, as in "ABC@120/2" for the first of the packets below and "-@9/3"
    // for the second, which has no label.
    for (auto const& mark : metadata.essenceMarks())
        reading.marks.push_back(mark->label().value_or("-") + "@" + std::to_string(mark->frameCount()) + "/" +
                                std::to_string(mark->status()));
    // The last two ask for attributes next to the entries, the rate on the change table itself and
    // the duration, which must stay reachable when the entries are not in the tree.
    for (Getter const& get : std::initializer_list<Getter>{
             &PaldNRTMetadata::title, &PaldNRTMetadata::creator, &PaldNRTMetadata::videoCodec,
             &PaldNRTMetadata::lastUpdate, &PaldNRTMetadata::deviceModelName,
             [](PaldNRTMetadata const& m) { return first(m.stringsForXPath("NonRealTimeMeta/LtcChangeTable/@tcFps")); },
             [](PaldNRTMetadata const& m) { return first(m.stringsForXPath("NonRealTimeMeta/Duration/@value")); }})
        reading.properties.push_back(get(metadata));
    return reading;
}

// Turns the entries into text, so that a failed comparison prints them.
std::string changesText(Foundation::Array const& changes)
{
    std::string text;
    for (Foundation::Value const& change : changes) {
        // A value that is not a string is taken as an integer, as the frame counts are.
        for (auto const& [key, value] : change.as<Foundation::Dictionary>())
            text += key + "=" + (value.is<std::string>() ? value.as<std::string>() : std::to_string(value.integerValue())) + " ";
        text += "; ";
    }
    return text;
}

// Ends inside the open change table, so that entries can follow directly. The next constant closes
// that table and opens the one of the packets.
std::string const Head = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:example:nrt" xmlns:lib="urn:example:lib" lastUpdate="2006-10-31T23:59:59Z">
<Duration value="300"/><Title usAscii="T"><lib:Alias>Clip</lib:Alias></Title>
<LtcChangeTable tcFps="25" halfStep="false">)";
std::string const Middle = R"(</LtcChangeTable>
<KlvPacketTable>)";
// Starts with the 17 characters of the closing tag and a line break. The case with an empty packet
// element cuts off these 18 characters by number, so a change at the start must be followed there.
std::string const Tail = R"(</KlvPacketTable>
<VideoFormat><VideoFrame videoCodec="Mivo50" formatFps="25i"/></VideoFormat><Device modelName="CAM-1"/>
</NonRealTimeMeta>
)";
// Three entries. The two cut-off cases search for the one with frame count 2, so it has to stay
// and stay unique in the document.
std::string const Changes = "\n<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>"
                            "\n<LtcChange frameCount=\"2\" value=\"02000010\" status=\"increment\"/>"
                            "\n<LtcChange frameCount=\"300\" value=\"00120010\" status=\"end\"/>\n";
std::string const Packets = "<KlvPacket key=\"060e2b34010101050301020a02000000\" lengthValue=\"03414243\" "
                            "frameCount=\"120\" status=\"Start\"/><KlvPacket frameCount=\"9\" status=\"spot\"/>";

// Two packets are added unless told otherwise, and they count among the entries held apart.
std::string document(std::string const& changes, std::string const& packets = Packets)
{
    return Head + changes + Middle + packets + Tail;
}

// The root comes on top, so the depth is one more than the number of levels.
std::string nested(int levels)
{
    std::string text = "<NonRealTimeMeta>";
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text + "</NonRealTimeMeta>";
}

} // namespace

TEST(NRTMetadata, TheTablesReadApartReadAsTheTreeReadsThem)
{
    // Also cut short for two cases: once within an attribute name, after "frame", and once right
    // behind a complete entry. Neither piece is well-formed.
    std::string const full = document(Changes);
    // The counts cover both tables: 3 changes and 2 packets give 5, and a second change table with
    // one entry makes it 6. One entry in an unfit form sends the whole document back to the tree:
    // with a prefixed attribute the count is 0 although two plain packets follow. Other content
    // ahead of the first entry does no harm, but between entries only comments and blanks are
    // accepted.
    struct Case {
        char const* name;
        std::string text;
        // Entries the reader holds apart from the tree (0: read whole).
        std::size_t apart;
    } const cases[] = {
        {"entries on lines of their own", full, 5},
        {"empty tables", document("", ""), 0},
        {"empty elements of the tables", Head + "</LtcChangeTable><KlvPacketTable/>" + Tail.substr(18), 0},
        {"one entry", document("<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>", ""), 1},
        {"entries without layout", document("<LtcChange frameCount=\"0\" value=\"00000010\"/><LtcChange frameCount=\"4\"/>"), 4},
        {"attributes in other orders and missing",
         document("\n  <LtcChange status=\"increment\" value=\"00000010\" frameCount=\"0\"/>\n  <LtcChange status=\"end\" "
                  "frameCount=\"9\"/>\n  <LtcChange/>\n"),
         5},
        {"an element given as start and end tags", document("<LtcChange frameCount=\"1\" value=\"00000010\"></LtcChange>"), 3},
        {"comments and blanks between entries",
         document("\n\t<!-- first -->\n<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>\t \n<!-- "
                  "between --><!--and-->\n\n<LtcChange frameCount=\"2\" value=\"02000010\" status=\"end\"/><!-- last -->\n"),
         4},
        {"another element ahead of the entries",
         document("<Note/>text<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>"), 3},
        {"two change tables",
         Head + Changes + "</LtcChangeTable><LtcChangeTable tcFps=\"30\"><LtcChange frameCount=\"7\" value=\"1\"/>" + Middle +
             Packets + Tail,
         6},
        {"the document's namespace under a prefix",
         "<n:NonRealTimeMeta xmlns:n=\"urn:example:nrt\"><n:LtcChangeTable><n:LtcChange frameCount=\"0\" "
         "value=\"1\"/></n:LtcChangeTable></n:NonRealTimeMeta>",
         0},
        {"entries under a prefix in a table without",
         document("<lib:LtcChange frameCount=\"0\" value=\"00000010\"/>\n<lib:LtcChange frameCount=\"1\"/>"), 2},
        {"an entry under a prefix after a plain one",
         document("<LtcChange frameCount=\"0\" value=\"00000010\"/><lib:LtcChange frameCount=\"1\"/>"), 0},
        {"a prefixed attribute", document("<LtcChange frameCount=\"0\" lib:value=\"00000010\"/>"), 0},
        {"an attribute the table does not name", document("<LtcChange frameCount=\"0\" other=\"1\"/>"), 0},
        {"a value written escaped", document("<LtcChange frameCount=\"0\" value=\"a&amp;b\" status=\"&#x9;\"/>"), 0},
        {"a value beyond ASCII", document("<LtcChange frameCount=\"0\" value=\"\xC3\xA9\"/>"), 0},
        {"a namespace declared on an entry", document("<LtcChange xmlns:x=\"urn:x\" frameCount=\"0\"/>"), 0},
        {"an entry with content", document("<LtcChange frameCount=\"0\">text</LtcChange>"), 0},
        {"text between entries", document("<LtcChange frameCount=\"0\"/>text<LtcChange frameCount=\"1\"/>"), 0},
        {"an element between entries", document("<LtcChange frameCount=\"0\"/><Note/><LtcChange frameCount=\"1\"/>"), 0},
        {"an instruction between entries", document("<LtcChange frameCount=\"0\"/><?pi data?><LtcChange frameCount=\"1\"/>"), 0},
        {"a character section between entries",
         document("<LtcChange frameCount=\"0\"/><![CDATA[ ]]><LtcChange frameCount=\"1\"/>"), 0},
        {"a carriage return between entries", document("<LtcChange frameCount=\"0\"/>&#13;<LtcChange frameCount=\"1\"/>"), 0},
        {"the reader's marker named in a comment", document(Changes + "<!-- <?foundation-compact-table 0?> -->"), 0},
        {"the reader's marker as an instruction", document("<?foundation-compact-table 0?>" + Changes), 0},
        {"a document type with an entity",
         "<!DOCTYPE NonRealTimeMeta [<!ENTITY v \"00000010\">]>" + document("<LtcChange frameCount=\"0\" value=\"&v;\"/>"), 0},
        {"a truncated document", full.substr(0, full.find("frameCount=\"2\"") + 5), 0},
        {"a document cut at an entry's end", full.substr(0, full.find("<LtcChange frameCount=\"2\"")), 0},
        {"elements nested too deep", nested(300), 0},
        {"elements nested as deep as read", nested(250), 0},
        {"not a document", "text", 0},
        {"no text", "", 0},
    };
    std::string const path = testing::TempDir() + "nrt-readers.xml";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string treeRefusal, apartRefusal, fileRefusal;
        // The plain parse knows nothing of tables and serves as the reference for the other two.
        Reading const tree = readingOf(Foundation::XMLDocument::parse(c.text, &treeRefusal), treeRefusal);
        Reading const apart = readingOf(
            Foundation::XMLDocument::parse(c.text, PaldMXFNRTMetadata::tablesReadApart(), &apartRefusal), apartRefusal);
        {
            std::FILE* const file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fwrite(c.text.data(), 1, c.text.size(), file);
            // Closed before the file is parsed, since until then the text may still sit in the
            // stream's buffer.
            std::fclose(file);
        }
        Reading const filed = readingOf(
            Foundation::XMLDocument::parseFile(path, PaldMXFNRTMetadata::tablesReadApart(), &fileRefusal), fileRefusal);
        EXPECT_EQ(tree.entriesApart, 0u);
        // Makes sure that the other way of reading really was at work; otherwise the comparisons
        // below would set one tree against another.
        EXPECT_EQ(apart.entriesApart, c.apart);
        EXPECT_EQ(filed.entriesApart, c.apart);
        // Holding entries apart must not show in anything else: not in the values, not in the
        // written text and not in the reason for a refusal.
        for (Reading const* other : {&apart, &filed}) {
            EXPECT_EQ(other->refusal, tree.refusal);
            EXPECT_EQ(other->text, tree.text);
            EXPECT_EQ(other->pieces, tree.pieces);
            EXPECT_EQ(changesText(other->changes), changesText(tree.changes));
            EXPECT_EQ(other->marks, tree.marks);
            EXPECT_EQ(other->properties, tree.properties);
        }
    }
    std::remove(path.c_str());
    // The cases read what they are meant to.
    std::string refusal;
    EXPECT_EQ(Foundation::XMLDocument::parse(nested(300), &refusal), nullptr);
    // The refusal must be about the depth, so that the nesting case does not pass because of some
    // other error in its text.
    EXPECT_NE(refusal.find("depth"), std::string::npos) << refusal;
    // Three readings that agree on being empty would get through the loop above, so the full
    // document is shown here to yield its 3 changes and 2 marks.
    EXPECT_EQ(readingOf(Foundation::XMLDocument::parse(full), "").changes.size(), 3u);
    EXPECT_EQ(readingOf(Foundation::XMLDocument::parse(full), "").marks.size(), 2u);
}

TEST(NRTMetadata, AFileIsRefusedPastTheLimitAndWhenItIsNoFile)
{
    std::string const path = testing::TempDir() + "nrt-large.xml";
    {
        std::FILE* const file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    // Gives the empty file its length without writing contents. One octet past the limit is the
    // smallest size that must be refused.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(Foundation::XMLDocument::MaximumSize) + 1), 0);
    std::string refusal;
    EXPECT_EQ(Foundation::XMLDocument::parseFile(path, PaldMXFNRTMetadata::tablesReadApart(), &refusal), nullptr);
    EXPECT_EQ(refusal, "the document is larger than 64 MiB");
    std::remove(path.c_str());
    // The same path again, now that the file is removed, so opening it fails and the system's own
    // message follows the prefix.
    EXPECT_EQ(Foundation::XMLDocument::parseFile(path, {}, &refusal), nullptr);
    EXPECT_EQ(refusal, "cannot open: No such file or directory");
    EXPECT_EQ(Foundation::XMLDocument::parseFile(testing::TempDir(), {}, &refusal), nullptr);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix and leaves the system's message for a directory open.
    EXPECT_EQ(refusal.rfind("cannot open: ", 0), 0u) << refusal;
    // A file that cannot be opened still gives an object, one without a document.
    EXPECT_FALSE(PaldMXFNRTMetadata::fromFile(path)->hasDocument());
}

TEST(NRTMetadata, EditsOfADocumentWithTablesReadApartWriteItAsTheTreeDoes)
{
    std::string const text = document(Changes);
    // The edits touch the places where held-apart entries could get lost or come back: an element
    // outside the tables, each table removed as a whole, and an attribute of a table whose entries
    // must stay.
    struct Case {
        char const* name;
        std::function<void(PaldMXFNRTMetadata&)> edit;
    } const cases[] = {
        {"title", [](auto& m) { m.setTitleUsAscii("New <title> & more"); }},
        {"key frame and creator", [](auto& m) {
             // Two edits in a row, so that the second one works on a document already changed.
             m.setKeyFrame(12);
             m.setCreator("Someone");
         }},
        {"the change table removed", [](auto& m) { m.removeElementAtXPath("NonRealTimeMeta/LtcChangeTable"); }},
        {"the packets' table removed", [](auto& m) { m.removeElementAtXPath("NonRealTimeMeta/KlvPacketTable"); }},
        {"the change table's rate", [](auto& m) { m.setString("30", "NonRealTimeMeta/LtcChangeTable/@tcFps"); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // This object is given a document parsed whole, the other one the bare text. Both get the
        // same edit, and the first is the reference.
        PaldMXFNRTMetadata tree(Foundation::XMLDocument::parse(text));
        PaldMXFNRTMetadata apart{std::string_view(text)};
        c.edit(tree);
        c.edit(apart);
        // The reference values come from parsing the written text again, so they describe what a
        // later reader would find.
        Reading const edited = readingOf(Foundation::XMLDocument::parse(*tree.XMLString()), "");
        // The entries must be written back in their place and form, since the whole texts have to
        // be equal.
        EXPECT_EQ(apart.XMLString(), tree.XMLString());
        // Read back, and through the archive and a copy, it is the same.
        for (std::shared_ptr<PaldNRTMetadata> const& again :
             {std::shared_ptr<PaldNRTMetadata>(PaldMXFNRTMetadata::fromArchive(apart.archive())), apart.copy()}) {
            EXPECT_EQ(again->XMLString(), tree.XMLString());
            EXPECT_EQ(changesText(again->ltcChangeTable()), changesText(edited.changes));
            EXPECT_EQ(again->essenceMarks().size(), edited.marks.size());
        }
        // Asked of the edited object itself, without a detour through its text: a removed change
        // table must be gone from here as well.
        EXPECT_EQ(changesText(apart.ltcChangeTable()), changesText(edited.changes));
        EXPECT_EQ(apart.title(), tree.title());
    }
}

// The readers of a medium's volume documents over the disc library's own
// fixture documents (written by its managers, compared there byte for byte)
// and a hand-written card profile; every accessor's answer is also asked of
// xmllint with the same path.
#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"

#include "Foundation/Exception.h"
#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using Foundation::XMLDocument;

namespace {

// Used by the application's readers through fixture() and by xmllint through the path itself, so
// both sides of a comparison read the same file. Names are joined with a slash.
std::string const Fixtures = DISC_DOCUMENT_FIXTURES;

std::shared_ptr<XMLDocument> fixture(std::string const& name)
{
    return LumoFileContentsReader(Fixtures + "/" + name).xmlDocument();
}

void writeFile(std::string const& path, std::string const& text)
{
    // The stream is a temporary, closed at the end of the statement, so the whole text is in the
    // file before the caller stamps it or reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Sets the access and modification times to a whole second, so a test decides the stamp instead of
// the clock. The assertion leaves this helper only; the calling test goes on after a failure.
void setModificationTime(std::string const& path, long long seconds)
{
    struct timespec const times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gives the reason of a raised Foundation exception as text to compare. A call that raises nothing
// gives a text that matches no expected reason, so a missing failure shows up as an ordinary
// mismatch; exceptions of other types pass through to the test.
std::string failure(std::function<void()> const& call)
{
    try {
        call();
    } catch (Foundation::Exception const& e) {
        return e.reason();
    }
    return "(nothing raised)";
}

// The path with every named step as a local-name() test, for xmllint, which
// matches no default-namespace element by an unprefixed name.
std::string localNamePath(std::string const& path)
{
    std::string rewritten;
    std::size_t start = 0;
    // The last step sets start to one past the size, which ends the loop. For "a/b", size 3, start
    // runs 0, 2, 4. A trailing slash gives one more turn with an empty step, and that must be
    // skipped before step[0] is looked at.
    while (start <= path.size()) {
        std::size_t const slash = path.find('/', start);
        std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() + 1 : slash + 1;
        if (step.empty())
            continue;
        // A prefix is dropped because local-name() has none. Attribute steps are left whole, since
        // an unprefixed attribute belongs to no namespace and is matched by its plain name.
        if (std::size_t const colon = step.find(':'); colon != std::string::npos && step[0] != '@')
            step = step.substr(colon + 1);
        rewritten += step[0] == '@' ? "/" + step : "/*[local-name()='" + step + "']";
    }
    return rewritten;
}

// Asks xmllint for the number of matches, then for the string of each. The query stands in
// parentheses so that [i] picks from the whole selection; without them it would pick the i-th
// match under each parent. It is in double quotes for the shell because localNamePath writes
// single quotes.
std::vector<std::string> xmllintStrings(std::string const& file, std::string const& path)
{
    std::vector<std::string> values;
    std::string const query = localNamePath(path);
    CommandOutput const count = runCommand("xmllint --xpath \"count(" + query + ")\" '" + file + "'");
    // std::stoi throws on an empty text, so no output from xmllint counts as no match.
    int const n = std::stoi(count.text.empty() ? "0" : count.text);
    for (int i = 1; i <= n; ++i) {
        CommandOutput const value =
            runCommand("xmllint --xpath \"string((" + query + ")[" + std::to_string(i) + "])\" '" + file + "'");
        std::string text = value.text;
        // One newline is taken off, the one xmllint ends its output with; any further newline
        // belongs to the value.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        values.push_back(text);
    }
    return values;
}

} // namespace

TEST(DocumentReaders, ParsedOnceUntilTheStampChangesAndKeptWhenTheFileGoes)
{
    TemporaryFolder const folder;
    std::string const path = folder.path() + "/DISCMETA.XML";
    writeFile(path, "<DiscMeta><UserDiscId value=\"A\"/></DiscMeta>");
    setModificationTime(path, 1000000000);
    LumoOmbraXMLDocument document(std::make_shared<LumoCachingFileContentsReader>(path));
    // Asking without fetching must not touch the file: before the first read there is no document
    // to give.
    EXPECT_EQ(document.xmlDocumentWithoutFetching(), nullptr);
    std::shared_ptr<XMLDocument> const first = document.xmlDocument();
    // Pointers are compared, not contents. The same pointer means the cached document was handed
    // out, where a second parse would give an equal document at another address.
    EXPECT_EQ(document.xmlDocument(), first);
    EXPECT_EQ(document.xmlDocument(), first);

    // A new time alone, then a new size alone, each parse again once.
    setModificationTime(path, 1000000100);
    // The contents are the same as before, so a new document here shows that the stamp decides and
    // not the text.
    std::shared_ptr<XMLDocument> const touched = document.xmlDocument();
    EXPECT_NE(touched, first);
    EXPECT_EQ(document.xmlDocument(), touched);
    writeFile(path, "<DiscMeta><UserDiscId value=\"BB\"/></DiscMeta>");
    // Writing gave the file a new time. Putting the old one back after the write leaves the size,
    // one character more for "BB" than for "A", as the sole difference the reader can see.
    setModificationTime(path, 1000000100);
    std::shared_ptr<XMLDocument> const resized = document.xmlDocument();
    EXPECT_NE(resized, touched);
    EXPECT_EQ(LumoDiscMetaXmlAccessors::discMetaUserDiscId(*resized), "BB");

    // Gone: no change, and the document stays.
    std::filesystem::remove(path);
    EXPECT_FALSE(document.changed());
    EXPECT_EQ(document.xmlDocument(), resized);
    EXPECT_EQ(document.xmlDocumentWithoutFetching(), resized);

    // Cleared, it must read again, and the file is not there.
    document.clear();
    EXPECT_EQ(failure([&] { document.xmlDocument(); }), "Failed to read xml document at " + path);
}

TEST(DocumentReaders, UnreadableAndOversizedDocumentsFailWithTheirTexts)
{
    TemporaryFolder const folder;
    std::string const broken = folder.write("INDEX.XML", std::string("<indexFile><clipTable>"));
    // rfind with position 0 tests for a prefix: it gives 0 when the text starts with the pattern.
    // The line number and the parser's own words after it are left open.
    EXPECT_EQ(failure([&] { LumoFileContentsReader(broken).xmlDocument(); }).rfind("Failed to parse INDEX.XML (line ", 0),
              0u);
    // Over 64 MiB: not read at all (a sparse file costs no disc).
    std::string const large = folder.path() + "/MEDIAPRO.XML";
    // The comma expression writes the file first and then gives its path, since resize_file needs
    // a file that exists. The size is one byte over the limit, the smallest that must be refused.
    std::filesystem::resize_file((writeFile(large, "<a/>"), large), XMLDocument::MaximumSize + 1);
    EXPECT_EQ(LumoFileContentsReader(large).contents(), std::nullopt);
    EXPECT_EQ(failure([&] { LumoFileContentsReader(large).xmlDocument(); }),
              "Failed to read xml document at " + large);
    // Exactly the limit is read.
    std::filesystem::resize_file(large, XMLDocument::MaximumSize);
    ASSERT_TRUE(LumoFileContentsReader(large).contents().has_value());
    EXPECT_EQ(LumoFileContentsReader(large).contents()->size(), XMLDocument::MaximumSize);
}

// The reader takes its sleeping function from outside. The test hands it one that records the
// delay and returns at once, so pauses adding up to 45 seconds cost no time.
TEST(DocumentReaders, TheRetryingReaderWaitsThreeTimesForAnEmptyFile)
{
    TemporaryFolder const folder;
    std::string const path = folder.write("MEDIAPRO.XML", std::string());
    std::vector<std::chrono::seconds> slept;
    LumoRetryingCachingFileContentsReader waiting(path, [&](std::chrono::seconds delay) { slept.push_back(delay); });
    EXPECT_EQ(failure([&] { waiting.contents(); }), "The MEDIAPRO.XML file is empty.");
    // Three pauses of 15 seconds, then the failure: the file is looked at before the first pause
    // and after each one.
    EXPECT_EQ(slept, std::vector<std::chrono::seconds>(3, std::chrono::seconds(15)));

    // Filled during the first pause: read after it.
    slept.clear();
    // The pause itself fills the file here, as a drive finishing its write would. The look after
    // it finds the text, so a single pause is recorded.
    LumoRetryingCachingFileContentsReader filled(path, [&](std::chrono::seconds delay) {
        slept.push_back(delay);
        writeFile(path, "<MediaProfile/>");
    });
    std::optional<Foundation::Data> const bytes = filled.contents();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "<MediaProfile/>");
    EXPECT_EQ(slept.size(), 1u);
    std::filesystem::remove(path);
    // An empty path has no file name to put into the message, so the text names the file as
    // Unknown.
    LumoRetryingCachingFileContentsReader missing("", [](std::chrono::seconds) {});
    EXPECT_EQ(failure([&] { missing.contents(); }), "The Unknown file is empty.");
}

TEST(DocumentReaders, DiscMetadataIsReadAndWrittenByPath)
{
    std::shared_ptr<XMLDocument> const full = fixture("discmeta-full.xml");
    using namespace LumoDiscMetaXmlAccessors;
    EXPECT_EQ(discMetaAsciiTitle(*full), "Harbour survey");
    EXPECT_EQ(discMetaInternationalTitle(*full), "Relevé du port");
    EXPECT_EQ(discMetaAsciiSubtitle(*full), "Day one"); // the first of two
    EXPECT_EQ(discMetaUserDateType(*full), "shot");
    EXPECT_EQ(discMetaKeyframeClipID(*full), "C0003");
    EXPECT_EQ(discMetaKeyframe(*full), 1200);
    EXPECT_EQ(discMetaDescription(*full), "Survey of the east quay & the lock gates.");
    // Each field's answer is xmllint's first of the same path.
    for (Field const& field : Fields) {
        // The field table's own path is given to both parsers. No match in xmllint must be no
        // value from the accessor, not an empty string, which is why the expectation is built as
        // an optional.
        std::vector<std::string> const lint = xmllintStrings(Fixtures + "/discmeta-full.xml", field.path);
        EXPECT_EQ(full->stringForXPath(field.path),
                  lint.empty() ? std::nullopt : std::optional<std::string>(lint.front()))
            << field.path;
    }
    EXPECT_EQ(fieldForKey("DiscMetaUserDiscId"), UserDiscId);
    EXPECT_EQ(fieldForKey("DiscMetaNothing"), std::nullopt);

    // The document has a default namespace and no UserDiscId element, so the setter below has to
    // create the element where a later query by the same path finds it.
    auto const document = XMLDocument::parse(
        "<DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.1.00\"><MidunIdRef value=\"00\"/></DiscMeta>");
    EXPECT_EQ(discMetaUserDiscId(*document), std::nullopt); // nothing selected: nothing, not ""
    setDiscMetaUserDiscId(*document, "Volume 2");
    EXPECT_EQ(discMetaUserDiscId(*document), "Volume 2");
    setDiscMetaUserDiscId(*document, std::nullopt);
    EXPECT_EQ(discMetaUserDiscId(*document), std::nullopt);
    // Setting nothing takes the value away but leaves the element, so the path still selects one.
    // Setting nothing where no element exists, as with the title next, must not create one either.
    EXPECT_EQ(document->stringsForXPath("DiscMeta/UserDiscId").size(), 1u); // the element stays
    setDiscMetaAsciiTitle(*document, std::nullopt); // creates nothing
    EXPECT_EQ(document->stringsForXPath("DiscMeta/MainTitle").size(), 0u);
    setDiscMetaKeyframe(*document, 42);
    EXPECT_EQ(discMetaKeyframe(*document), 42);
    setDiscMetaKeyframe(*document, std::nullopt);
    EXPECT_EQ(discMetaKeyframe(*document), std::nullopt);
}

TEST(DocumentReaders, IndexAndMediaProfileMaterialsAgreeWithXmllint)
{
    std::shared_ptr<XMLDocument> const index = fixture("index-discs.xml");
    std::vector<LumoMaterialInfo> const clips = LumoIndexXmlAccessors::indexMaterial(*index);
    ASSERT_GE(clips.size(), 3u);
    // The whole record is compared: UMID, path on the disc and index, which counts from 1 and is
    // therefore 3 at position 2. Edit lists below are counted on their own and start at 1 again.
    EXPECT_EQ(clips[2], (LumoMaterialInfo{"060A2B340101010501010D2313000000EB99B7BFAC9DA794EF86FFBBC49C8BC1",
                                          "/Clip/C0003.MXF", 3}));
    std::vector<LumoMaterialInfo> const lists = LumoIndexXmlAccessors::indexEditLists(*index);
    ASSERT_GE(lists.size(), 1u);
    EXPECT_EQ(lists[0], (LumoMaterialInfo{"0D23130000002928541374DA7BB7556D8A434069D898", "/Edit/E0001E01.SMI", 1}));
    // Paths from the root element: xmllint's are from its name.
    std::string const indexFile = Fixtures + "/index-discs.xml";
    std::vector<std::string> const clipIds = xmllintStrings(indexFile, "indexFile/clipTable/clip/@clipId");
    ASSERT_EQ(clipIds.size(), clips.size());
    // The index names clips by id and the accessor makes the path: C0003 becomes /Clip/C0003.MXF.
    // The sizes are asserted equal first, as both vectors share the loop's index.
    for (std::size_t i = 0; i < clips.size(); ++i)
        EXPECT_EQ(clips[i].uri, "/Clip/" + clipIds[i] + ".MXF");
    EXPECT_EQ(xmllintStrings(indexFile, "indexFile/editlistTable/editlist/@umid").size(), lists.size());

    std::string const profileFile = Fixtures + "/mediapro-volume.golden.xml";
    std::shared_ptr<XMLDocument> const profile = fixture("mediapro-volume.golden.xml");
    using namespace LumoMediaProXmlAccessors;
    std::vector<LumoMaterialInfo> const materials = mediaProMaterial(*profile);
    ASSERT_GE(materials.size(), 2u);
    EXPECT_EQ(materials[0], (LumoMaterialInfo{"060A2B340101010501010D431300000011223344556677889900AABBCCDDEEFF",
                                              "/Clip/C0001.MXF", 1}));
    EXPECT_EQ(materials[1].index, 2);
    std::vector<std::string> const uris = xmllintStrings(profileFile, "MediaProfile/Contents/Material/@uri");
    ASSERT_EQ(uris.size(), materials.size());
    for (std::size_t i = 0; i < uris.size(); ++i)
        EXPECT_EQ(materials[i].uri, uris[i]);
    // Pairs an accessor's answer with the path it should stand for, so one loop can ask xmllint
    // the same question for all four.
    struct Query {
        std::optional<std::string> answer;
        char const* path;
    };
    Query const queries[] = {
        {mediaProSystemKind(*profile), "MediaProfile/Properties/System/@systemKind"},
        {mediaProMediaId(*profile), "MediaProfile/Properties/Attached/@mediaId"},
        {mediaProMediaName(*profile), "MediaProfile/Properties/Attached/@mediaName"},
        {mediaProMediaKind(*profile), "MediaProfile/Properties/Attached/@mediaKind"},
    };
    for (Query const& query : queries) {
        std::vector<std::string> const lint = xmllintStrings(profileFile, query.path);
        EXPECT_EQ(query.answer, lint.empty() ? std::nullopt : std::optional<std::string>(lint.front())) << query.path;
    }
    EXPECT_EQ(mediaProSystemKind(*profile), "ZentSDK");
    // Characters that XML escapes must come back as they were given, with no entity left in the
    // value.
    setMediaProMediaName(*profile, "Disc & <one>");
    EXPECT_EQ(mediaProMediaName(*profile), "Disc & <one>");
}

TEST(DocumentReaders, ClipFilesFindTheirMetadataFilesWithoutAQueryOfTheirNames)
{
    // The uri a&amp;b is a&b once parsed, so a file name holding the entity's letters must not
    // match. That material also lists a BIM document before its XML one, to show that the type
    // picks the document and not its position.
    std::string const text = R"(<MediaProfile xmlns="http://xmlns.vorn.com/pro/metadata/mediaprofile"><Contents>
<Material uri="/Clip/C0001.MXF" type="MXF"><Proxy uri="/Sub/C0001S01.MXF" type="MXF"/>
  <RelevantInfo uri="/Clip/C0001M01.XML" type="XML"/></Material>
<Material uri="/Clip/O'Brien.MXF" type="MXF"><RelevantInfo uri="/Clip/O'BrienM01.XML" type="XML"/></Material>
<Material uri="/Clip/a&amp;b.MXF" type="MXF"><RelevantInfo uri="/Clip/x.BIM" type="BIM"/>
  <RelevantInfo uri="/Clip/a&amp;bM01.XML" type="XML"/></Material>
<Material uri="/Clip/quote'] | *[@uri='.MXF" type="MXF"><RelevantInfo uri="/Clip/Q.XML" type="XML"/></Material>
<Material uri="/Clip/Out.MXF" type="MXF"><RelevantInfo uri="/Clip/../../../etc/passwd" type="XML"/></Material>
<Material uri="/Edit/E0001E01.SMI" type="GD-EDL"><RelevantInfo uri="/Edit/E0001M01.XML" type="XML"/></Material>
</Contents></MediaProfile>)";
    auto const profile = XMLDocument::parse(text);
    ASSERT_NE(profile, nullptr);
    using namespace LumoMediaProXmlAccessors;
    struct Case {
        // Chooses between the clip and the edit list accessor. E0001E01.SMI is asked both ways:
        // the list accessor finds its document and the clip accessor must give nothing.
        char const* path;
        bool clipList;
        std::optional<std::string> xml;
    };
    Case const cases[] = {
        {"/media/disc/Clip/C0001.MXF", false, "/media/disc/Clip/C0001M01.XML"},
        {"/media/disc/Clip/O'Brien.MXF", false, "/media/disc/Clip/O'BrienM01.XML"},
        {"/media/disc/Clip/a&b.MXF", false, "/media/disc/Clip/a&bM01.XML"},
        {"/media/disc/Clip/quote'] | *[@uri='.MXF", false, "/media/disc/Clip/Q.XML"}, // a name, not a query
        {"/media/disc/Clip/a&amp;b.MXF", false, std::nullopt},
        {"/media/disc/Clip/C0002.MXF", false, std::nullopt},
        {"/media/disc/Clip/Out.MXF", false, std::nullopt}, // would climb out of the disc
        {"/media/disc/Edit/E0001E01.SMI", true, "/media/disc/Edit/E0001M01.XML"},
        {"/media/disc/Edit/E0001E01.SMI", false, std::nullopt},
    };
    // A hit swaps the part below the disc folder: /media/disc/Clip/C0001.MXF matches the material
    // /Clip/C0001.MXF, whose document /Clip/C0001M01.XML is put back under /media/disc.
    for (Case const& c : cases)
        EXPECT_EQ(c.clipList ? mediaProClipListPathToXMLPath(*profile, c.path) : mediaProClipPathToXMLPath(*profile, c.path),
                  c.xml)
            << c.path;
}

TEST(DocumentReaders, CardProfilesGiveClipsAndTheTakesThatOwnThem)
{
    // Clips C0001 to C0003 are named as components of take T0001, and C0004 is not. Of the seven
    // materials two give no entry, one having no UMID and one no type, which leaves the five
    // counted below.
    auto const profile = XMLDocument::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<MediaProfile xmlns="http://xmlns.vorn.com/pro/metadata/mediaprofile" createdAt="2009-01-01T00:00:00Z" version="1.10">
 <Properties><System systemKind="Card"/><Attached mediaId="00112233445566778899AABBCCDDEEFF" mediaKind="ProCard"/></Properties>
 <Contents>
  <Material uri="./Clip/C0001.SMI" type="PD-EDL" umid="UMID-C1">
   <Component uri="./Clip/C0001.MP4" type="MP4" mediaId="00112233445566778899AABBCCDDEEFF" mediaKind="ProCard" mediaName="Card 1"/>
  </Material>
  <Material uri="./Clip/C0002.SMI" type="PD-EDL" umid="UMID-C2"><Component uri="./Clip/C0002.MP4" type="MP4"/></Material>
  <Material uri="./Clip/C0003.SMI" type="PD-EDL" umid="UMID-C3"><Component uri="./Clip/C0003.MP4" type="MP4"/></Material>
  <Material uri="./Clip/C0004.SMI" type="PD-EDL" umid="UMID-C4"><Component uri="./Clip/C0004.MP4" type="MP4"/></Material>
  <Material uri="./Take/T0001.SMI" type="GD-EDL" umid="UMID-T1">
   <Component uri="./Clip/C0001.SMI" type="GD-EDL" mediaId="00112233445566778899AABBCCDDEEFF"/>
   <Component uri="./Clip/C0002.SMI" type="GD-EDL"/>
   <Component uri="./Clip/C0003.SMI" type="GD-EDL" mediaName="Card 2"/>
  </Material>
  <Material uri="./Clip/NoUmid.SMI" type="PD-EDL"><Component uri="./Clip/NoUmid.MP4" type="MP4"/></Material>
  <Material uri="./Clip/C0005.SMI" umid="UMID-C5"><Component uri="./Clip/C0005.MP4"/></Material>
 </Contents>
</MediaProfile>)");
    ASSERT_NE(profile, nullptr);
    std::map<std::string, LumoKlobMediaEntry> const media = LumoKlobMediaProXmlAccessors::mediaProKlobMedia(*profile);
    ASSERT_EQ(media.size(), 5u);
    // The type is the component's MP4, not the material's PD-EDL. The document's path is made from
    // the material's uri: ./Clip/C0001.SMI gives ./Clip/C0001M01.XML. The last value is the UMID
    // of the take that lists the clip.
    EXPECT_EQ(media.at("UMID-C1"),
              (LumoKlobMediaEntry{{{"./Clip/C0001.MP4", "00112233445566778899AABBCCDDEEFF", "ProCard", "Card 1"}},
                                  "MP4", "./Clip/C0001.SMI", "./Clip/C0001M01.XML", "UMID-T1"}));
    EXPECT_EQ(media.at("UMID-C2").take, "UMID-T1");
    EXPECT_EQ(media.at("UMID-C3").take, "UMID-T1");
    EXPECT_EQ(media.at("UMID-C4").take, std::nullopt);
    LumoKlobMediaEntry const& take = media.at("UMID-T1");
    EXPECT_EQ(take.type, "GD-EDL");
    EXPECT_EQ(take.xml, "./Take/T0001M01.XML");
    ASSERT_EQ(take.components.size(), 3u);
    // The take names ./Clip/C0001.SMI, and the entry holds the essence file behind it,
    // ./Clip/C0001.MP4. The medium's kind and name come from the take's own line, which has
    // neither, even though the clip's line gives both.
    EXPECT_EQ(take.components[0], (LumoKlobMediaComponent{"./Clip/C0001.MP4", "00112233445566778899AABBCCDDEEFF",
                                                          std::nullopt, std::nullopt}));
    EXPECT_EQ(take.components[2].mediaName, "Card 2");
    EXPECT_EQ(take.take, std::nullopt);
}

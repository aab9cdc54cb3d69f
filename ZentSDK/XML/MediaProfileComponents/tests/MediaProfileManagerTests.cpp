// The media profile's manager: a volume's document built through the calls
// the volume makes, held against golden files, xmllint and the disc metadata
// written alone; what each operation needs and answers; documents read,
// written and read again.
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "ZentSDK/TestSupport/DocumentFuzz.h"
#include "ZentSDK/TestSupport/MediaProfileFuzz.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/DiscMetaManager.h"
#include "ZentSDK/XML/MediaProfileManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_MEDIAPRO;

namespace {

// Reads a fixture from the directory the build passes in as XML_FIXTURE_DIR, which is a string
// literal joined to "/" before the name is added. An empty text is reported under the file's name,
// but with EXPECT the test goes on with the empty string.
std::string fixture(std::string const& name)
{
    std::string const text = readFileText(XML_FIXTURE_DIR "/" + name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// Serializes the manager's tree and passes the text to xmllint, so each comparison made through
// this helper also requires a document without findings. A null prefix writes the element names
// unprefixed. The text is returned even when xmllint complains, so a golden file mismatch still
// shows up.
std::string written(MediaProfileManager& manager, wchar_t const* prefix)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    EXPECT_EQ(xmllintFindings(out.str()), "");
    return out.str();
}

// A basic UMID of the standard label whose last 44 digits are `digits`.
UMID umid(std::wstring const& digits)
{
    UmidType value;
    value.fromShortString(digits);
    return value.getValue();
}

// Each identifier is 10 common digits followed by 34 of its own, which makes the 44 that umid()
// takes. The three differ only in digits 31 and 32 (00, 01, 02), so a clip, proxy and edit list
// that were mixed up would show in the golden files.
std::wstring const ClipUmid = L"0D43130000" L"0011223344556677889900AABBCCDDEEFF";
std::wstring const ProxyUmid = L"0D43130000" L"0011223344556677889901AABBCCDDEEFF";
std::wstring const EditUmid = L"0D43130000" L"0011223344556677889902AABBCCDDEEFF";

// Builds a new manager on each call, with fixed values so that the output can be held against
// golden files. The subtitle and the user's disc identifier give the embedded document some
// content beyond the reference and the date.
std::shared_ptr<DiscMetaManager> discMetadata()
{
    auto discMeta = std::make_shared<DiscMetaManager>();
    discMeta->createChildElements();
    discMeta->setMidunIdRef(L"000102030405060708090A0B0C0D0E0F");
    discMeta->setInitializedDate(L"2007-03-14T09:26:53Z");
    discMeta->push_backSubTitle(L"Sub", L"Titre", L"fr");
    discMeta->setUserDiscId(L"Volume 1");
    return discMeta;
}

// The media profile of a volume with the clip C0001 and the edit list
// E0001, built as the volume builds it.
void buildVolumeProfile(MediaProfileManager& manager, DiscMetaManager const& discMeta)
{
    // Has to come first: the setters below fail with "no root element", "no properties element" or
    // "no system element" when the element they write into does not exist, as
    // EachOperationNeedsItsElements shows.
    manager.createChildElements();
    // The second to seventh values are year, month, day, hour, minute and second, so this is
    // 2007-03-14T09:26:53Z.
    manager.setCreatedAt(_ZENT_TIMESTAMP{0, 2007, 3, 14, 9, 26, 53, 0});
    manager.setSystemId(std::vector<unsigned char>(8, 0));
    manager.setSystemKind(L"ZentSDK");
    manager.setMediaId(std::vector<unsigned char>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                                                  0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
    // The prefix handed over here is the one the embedded element is written under. It is separate
    // from the prefix given to serialize(), which is for the media profile's own names.
    manager.push_backXMLMetadata(discMeta.getRoot(), discMeta.getAbbreviatedXmlns().c_str());
    // The clip is given by its bare name, and the manager makes the address from it: C0001 becomes
    // /Clip/C0001.MXF. The four equal audio codecs go in as a vector; other tests pass a single
    // AudioCodecType instead.
    manager.push_backClip(L"C0001", umid(ClipUmid), L"", NS_FPS::FPS_59_94I, 300, 4, NS_ASPECTRATIO::ASPECTRATIO_16_9,
                          umid(ProxyUmid), NS_VIDEOCODEC::VIDEOCODEC_MIVO50,
                          std::vector<AudioCodecType>(4, NS_AUDIOCODEC::AUDIOCODEC_LPCM16), 0);
    // Unlike a clip, an edit list is given by its file names, extension included, and E0001E01.SMI
    // is addressed as /Edit/E0001E01.SMI. Two frame rates are passed for the one edit list.
    manager.push_backEditlist(L"E0001E01.SMI", L"E0001M01.XML", umid(EditUmid), L"Edit 1",
                              std::set<FpsType>{NS_FPS::FPS_29_97P, NS_FPS::FPS_59_94I}, 600, 2,
                              NS_ASPECTRATIO::ASPECTRATIO_NOT_SET);
}

// What `xmllint --xpath` gives for the document.
std::string xpath(std::string const& document, std::string const& expression)
{
    std::string path = ::testing::TempDir() + "zentsdk-mediapro-XXXXXX";
    // mkstemp replaces the six X in place, which is why the path is a mutable string and its own
    // buffer is passed. Afterwards the path holds the real file name for the command and the
    // removal.
    int const descriptor = mkstemp(path.data());
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(write(descriptor, document.data(), document.size()), static_cast<ssize_t>(document.size()));
    close(descriptor);
    // The expression stands in double quotes for the shell, so it may hold single quotes, as in
    // local-name()='Material', but no double quotes. The path is in single quotes.
    CommandOutput const output = runCommand("xmllint --xpath \"" + expression + "\" '" + path + "'");
    // The output is already in memory, so the file can go before the status is judged.
    std::remove(path.c_str());
    EXPECT_EQ(output.status, 0);
    return output.text;
}

} // namespace

// Takes one tree through three writings, without prefix, with "mp" and without again, then looks
// into the plain text with XPath for the addresses and for the embedded disc metadata.
TEST(MediaProfileManager, WritesAVolumesDocumentAsTheGoldenFilesShow)
{
    auto const discMeta = discMetadata();
    MediaProfileManager manager;
    buildVolumeProfile(manager, *discMeta);
    std::string const plain = written(manager, nullptr);
    EXPECT_EQ(plain, fixture("mediapro-volume.golden.xml"));
    EXPECT_EQ(written(manager, L"mp"), fixture("mediapro-volume-mp.golden.xml"));
    // Writing changes nothing.
    EXPECT_EQ(written(manager, nullptr), plain);

    // local-name() matches whatever the namespace, so the expression needs no declared prefix.
    // xmllint prints each attribute with a leading space on a line of its own, which the expected
    // text repeats.
    EXPECT_EQ(xpath(plain, "//*[local-name()='Material']/@uri"),
              " uri=\"/Clip/C0001.MXF\"\n uri=\"/Edit/E0001E01.SMI\"\n");
    // The embedded disc metadata is DISCMETA.XML as written alone under "dm".
    std::ostringstream alone;
    discMeta->serialize(alone, L"dm");
    std::string const embedded = xpath(plain, "//*[local-name()='DiscMeta']");
    // Two texts that could not be brought into canonical form would both be empty and compare
    // equal, so one side is required to be non-empty first.
    ASSERT_FALSE(canonicalForm(alone.str()).empty());
    EXPECT_EQ(canonicalForm(embedded), canonicalForm(alone.str()));
}

// Puts a manager into successive states, from no root at all to a full set of children without
// Attached, and requires each operation to name the first element it misses. The tables are reused
// between states, so a new operation belongs in the table of what it needs.
TEST(MediaProfileManager, EachOperationNeedsItsElements)
{
    using Call = std::function<void(MediaProfileManager&)>;
    struct Case {
        char const* name;
        Call call;
    };
    // The order matters: the first three entries are the ones that also need System and are taken
    // by position further down. Several calls pass null or default values, because the missing
    // element has to be reported before the arguments matter.
    std::vector<Case> const needProperties = {
        {"setSystemId", [](MediaProfileManager& m) { m.setSystemId(L"00"); }},
        {"setSystemKind", [](MediaProfileManager& m) { m.setSystemKind(L"k"); }},
        {"getSystemId", [](MediaProfileManager& m) { m.getSystemId(); }},
        {"testAttached", [](MediaProfileManager& m) { m.testAttached(); }},
        {"clearAttached", [](MediaProfileManager& m) { m.clearAttached(); }},
        {"setMediaId", [](MediaProfileManager& m) { m.setMediaId(std::vector<unsigned char>{1}); }},
        {"getMediaKind", [](MediaProfileManager& m) { m.getMediaKind(); }},
        {"push_backXMLMetadata", [](MediaProfileManager& m) { m.push_backXMLMetadata(nullptr, L""); }},
        {"getNumberOfMaterial", [](MediaProfileManager& m) { m.getNumberOfMaterial(); }},
        {"push_backMaterial", [](MediaProfileManager& m) { m.push_backMaterial(std::make_shared<MaterialElement>()); }},
        {"push_backClip",
         [](MediaProfileManager& m) {
             m.push_backClip(L"C0001", UMID(), L"", FpsType(), 0, 0, AspectRatioType(), UMID(), VideoCodecType(),
                             AudioCodecType(), 0);
         }},
        {"push_backEditlist",
         [](MediaProfileManager& m) {
             m.push_backEditlist(L"E0001E01.SMI", L"E0001M01.XML", UMID(), L"", std::vector<FpsType>(), 0, 0,
                                 NS_ASPECTRATIO::ASPECTRATIO_NOT_SET);
         }},
    };
    // These fail only without a root. With a bare root they are not expected to report missing
    // Properties, so they are left out of the second round below.
    std::vector<Case> const needRootOnly = {
        {"getXmlns", [](MediaProfileManager& m) { m.getXmlns(); }},
        {"setCreatedAt", [](MediaProfileManager& m) { m.setCreatedAt(L"2007-03-14T09:26:53Z"); }},
        {"getNumberOfMetadata", [](MediaProfileManager& m) { m.getNumberOfMetadata(); }},
        {"clearMetadata", [](MediaProfileManager& m) { m.clearMetadata(); }},
        {"clearMaterial", [](MediaProfileManager& m) { m.clearMaterial(); }},
    };
    // Each case gets a new manager, which `prepare` brings into the state under test, so no call
    // can create an element that a later case relies on being absent. These failures carry code
    // -1, unlike the -2014 of a refused document.
    auto const expectFailure = [](std::vector<Case> const& cases, std::function<void(MediaProfileManager&)> prepare,
                                  std::string const& message) {
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name + (" with " + message));
            MediaProfileManager manager;
            prepare(manager);
            SDKFailure const failure = sdkFailure([&] { c.call(manager); });
            EXPECT_EQ(failure.code, -1);
            EXPECT_EQ(failure.text, "Internal ZentSDK error (" + message + ")");
        }
    };
    std::vector<Case> all = needProperties;
    all.insert(all.end(), needRootOnly.begin(), needRootOnly.end());
    expectFailure(all, [](MediaProfileManager&) {}, "no root element");
    expectFailure(needProperties, [](MediaProfileManager& m) { m.createRoot(); }, "no properties element");
    // Takes setSystemId, setSystemKind and getSystemId from the front of the table.
    // createChildElements() makes a System, so it has to be removed again to reach this state.
    expectFailure({needProperties.begin(), needProperties.begin() + 3},
                  [](MediaProfileManager& m) {
                      m.createChildElements();
                      m.getRoot()->getProperties()->clearSystem();
                  },
                  "no system element");
    // createChildElements() makes no Attached, so the getters of the medium fail right after it,
    // while setMediaId() works in the same state and creates the element, as the next test shows.
    expectFailure({{"getMediaId", [](MediaProfileManager& m) { m.getMediaId(); }},
                   {"getMediaIdAsVector", [](MediaProfileManager& m) { m.getMediaIdAsVector(); }},
                   {"getMediaKind", [](MediaProfileManager& m) { m.getMediaKind(); }}},
                  [](MediaProfileManager& m) { m.createChildElements(); }, "no attached element");

    // Without Properties the metadata list is empty and clears quietly.
    MediaProfileManager bare;
    bare.createRoot();
    EXPECT_EQ(bare.getNumberOfMetadata(), 0u);
    bare.clearMetadata();
    bare.clearMaterial();
    EXPECT_EQ(bare.getXmlns(), L"http://xmlns.vorn.com/pro/metadata/mediaprofile");
    EXPECT_EQ(bare.getAbbreviatedXmlns(), L"mp");
}

// Follows one manager through setting, reading and clearing the medium, the system, the materials
// and the metadata. The steps build on each other, so the counts and indexes depend on the order
// in which they stand.
TEST(MediaProfileManager, TheMediumAndTheListsComeAndGo)
{
    MediaProfileManager manager;
    manager.createChildElements();
    EXPECT_FALSE(manager.testAttached());
    manager.setMediaId(L"0123456789abcdef");
    EXPECT_TRUE(manager.testAttached());
    EXPECT_EQ(manager.getMediaKind(), L"GlimmerDisc");
    // The 16 digits given are put in upper case and filled with zeros on the right to 32 digits,
    // which are the 16 bytes the vector form returns. The kind of medium was never set and reads
    // as GlimmerDisc.
    EXPECT_EQ(manager.getMediaId(), L"0123456789ABCDEF0000000000000000");
    EXPECT_EQ(manager.getMediaIdAsVector().size(), 16u);
    manager.clearAttached();
    EXPECT_FALSE(manager.testAttached());

    manager.setSystemId(L"0102030405060708");
    EXPECT_EQ(manager.getSystemIdAsVector(), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
    manager.setSystemKind(L"kind");
    EXPECT_EQ(manager.getSystemKind(), L"kind");
    // The offset is worked into UTC: 09:26:53 less nine hours is 00:26:53 on the same day, so the
    // hour of the time stamp is 0.
    manager.setCreatedAt(L"2007-03-14T09:26:53+09:00");
    EXPECT_EQ(manager.getCreatedAt(), L"2007-03-14T00:26:53Z");
    EXPECT_EQ(manager.getCreatedAtAsTimeStamp().hour, 0);

    EXPECT_EQ(manager.getNumberOfMaterial(), 0u);
    // The clip has the same name and identifiers each time, so calling this twice also shows that
    // duplicates are added and not refused or merged.
    auto const clip = [&] {
        manager.push_backClip(L"C0002", umid(ClipUmid), L"t", NS_FPS::FPS_25P, 1, 1, AspectRatioType(),
                              umid(ProxyUmid), VideoCodecType(), AudioCodecType(NS_AUDIOCODEC::AUDIOCODEC_LPCM24), 9);
    };
    clip();
    clip();
    EXPECT_EQ(manager.getNumberOfMaterial(), 2u);
    manager.clearMaterial();
    EXPECT_EQ(manager.getNumberOfMaterial(), 0u);
    // Clearing removes the Contents element itself and not just its children, in keeping with the
    // parser, which refuses a Contents without Material. The next clip has to create it anew.
    EXPECT_FALSE(manager.getRoot()->testContents());
    clip();
    EXPECT_EQ(manager.getNumberOfMaterial(), 1u);
    auto const material = manager.getRoot()->getContents()->getMaterial(0);
    EXPECT_EQ(material->getAudioTypeValuesAsString(), L"LPCM24");
    EXPECT_EQ(material->getOffsetAsString(), L"9");
    EXPECT_EQ(material->getTitleAsString(), L"t");
    EXPECT_EQ(material->getNumberOfProxy(), 1u);
    // A clip without a proxy: no Proxy, the rest as ever.
    manager.push_backClip(L"C0003", umid(ClipUmid), L"", NS_FPS::FPS_25P, 1, 1, AspectRatioType(), std::nullopt,
                          VideoCodecType(), AudioCodecType(NS_AUDIOCODEC::AUDIOCODEC_LPCM24), 0);
    // Index 1, because the clip with a proxy was added first. The missing proxy must not take the
    // RelevantInfo with it.
    auto const without = manager.getRoot()->getContents()->getMaterial(1);
    EXPECT_EQ(without->getNumberOfProxy(), 0u);
    EXPECT_EQ(without->getNumberOfRelevantInfo(), 1u);
    manager.clearMaterial();
    clip();

    // Both an empty prefix and "dm" are taken, and each call appends another Metadata. A null
    // prefix is refused, as the next test shows.
    manager.push_backXMLMetadata(discMetadata()->getRoot(), L"");
    manager.push_backXMLMetadata(discMetadata()->getRoot(), L"dm");
    EXPECT_EQ(manager.getNumberOfMetadata(), 2u);
    EXPECT_EQ(manager.getRoot()->getProperties()->getMetadata(0)->getType(), L"text/xml; charset=utf-8");
    manager.clearMetadata();
    EXPECT_EQ(manager.getNumberOfMetadata(), 0u);
}

// Runs refused calls against one manager and checks afterwards that nothing of them stuck, then
// that a tree without creation time is refused before any output.
TEST(MediaProfileManager, RefusedValuesChangeNothing)
{
    MediaProfileManager manager;
    manager.createChildElements();
    // The calls capture the same manager by reference, so a value that slipped through would still
    // be there for the checks after the loop. `place` is the source file the failure must come
    // from: a value type's header or the element's own source.
    struct Case {
        char const* name;
        std::function<void()> call;
        char const* message;
        char const* place;
    } const cases[] = {
        {"time stamp of month 13", [&] { manager.setCreatedAt(_ZENT_TIMESTAMP{0, 2007, 13, 1, 0, 0, 0, 0}); },
         "invalid time stamp value", "DateTimeType.h"},
        {"time stamp of 30 February", [&] { manager.setCreatedAt(_ZENT_TIMESTAMP{0, 2008, 2, 30, 0, 0, 0, 0}); },
         "invalid time stamp value", "DateTimeType.h"},
        {"date-time text", [&] { manager.setCreatedAt(L"2007-03-14"); }, "invalid string length", "DateTimeType.h"},
        {"medium identifier", [&] { manager.setMediaId(L"01X2"); }, "hexBinary, invalid character",
         "HexBinaryType.h"},
        {"empty medium identifier", [&] { manager.setMediaId(std::vector<unsigned char>()); }, "invalid value",
         "HexBinaryType.h"},
        {"system identifier", [&] { manager.setSystemId(L""); }, "hexBinary, invalid string", "HexBinaryType.h"},
        {"null prefix", [&] { manager.push_backXMLMetadata(discMetadata()->getRoot(), nullptr); }, "invalid pointer",
         "MediaProfileElement.cpp"},
        {"creation time not set", [&] { manager.getCreatedAt(); }, "value is not set", "DateTimeType.h"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SDKFailure const failure = sdkFailure(c.call);
        EXPECT_EQ(failure.code, -1);
        EXPECT_EQ(failure.text, std::string("Internal ZentSDK error (") + c.message + ")");
        EXPECT_TRUE(failure.place.starts_with(placeOf(c.place))) << failure.place;
    }
    // setMediaId() creates Attached when it succeeds, so this shows that a refused identifier
    // leaves no half-made element behind.
    EXPECT_FALSE(manager.testAttached());
    EXPECT_EQ(manager.getNumberOfMetadata(), 0u);
    EXPECT_TRUE(manager.getRoot()->isCreatedAtEmpty());

    // A document whose creation time is not set is not written at all.
    manager.setSystemId(L"00");
    // With the system's two attributes set, the creation time is what remains unset.
    manager.setSystemKind(L"k");
    std::ostringstream out;
    SDKFailure const failure = sdkFailure([&] { manager.serialize(out, nullptr); });
    EXPECT_EQ(failure.code, -1);
    EXPECT_EQ(failure.text, "Internal ZentSDK error (value is not set)");
    // The failure comes before the first character is written, so a caller's stream holds no
    // partial document.
    EXPECT_EQ(out.str(), "");
    // Both values are at the edge: 29 February exists because 2008 is a leap year, while the 30th
    // was refused above, and second 60 is allowed for a leap second.
    manager.setCreatedAt(_ZENT_TIMESTAMP{0, 2008, 2, 29, 23, 59, 60, 0});
    EXPECT_NE(written(manager, nullptr).find(" createdAt=\"2008-02-29T23:59:60Z\" "), std::string::npos);
}

// Reads both written forms into new managers and compares their plain output, then shows that a
// failed parse leaves the earlier tree in place.
TEST(MediaProfileManager, ReadsWhatItWritesAndKeepsItsTreeWhenADocumentIsRefused)
{
    MediaProfileManager manager;
    buildVolumeProfile(manager, *discMetadata());
    std::string const generated = written(manager, nullptr);
    // The prefix is a matter of writing only: the text written under "mp" reads into a tree whose
    // plain output equals the original's.
    for (wchar_t const* prefix : {static_cast<wchar_t const*>(nullptr), L"mp"}) {
        MediaProfileManager again;
        std::istringstream in(written(manager, prefix));
        again.parse(in);
        EXPECT_EQ(written(again, nullptr), generated);
    }
    std::istringstream refused("<MediaProfile/>");
    SDKFailure const failure = sdkFailure([&] { manager.parse(refused); });
    EXPECT_EQ(failure.code, -2014);
    // parse() must not touch the existing tree until the new document is accepted, or this output
    // would be empty or changed.
    EXPECT_EQ(written(manager, nullptr), generated);
}

// Derives the expected output from the hand-written input by cutting out what is read but not
// written, so the test states exactly which parts are lost.
TEST(MediaProfileManager, ADocumentLosesWhatTheWriterNeverWrites)
{
    std::string const document = fixture("mediapro-hand.xml");
    MediaProfileManager manager;
    std::istringstream in(document);
    manager.parse(in);
    // The values are in the tree after reading, so their absence from the output comes from
    // writing and not from parsing.
    auto const material = manager.getRoot()->getContents()->getMaterial(0);
    EXPECT_EQ(material->getComponent(0)->getMediaNameAsString(), L"Part A");
    EXPECT_EQ(material->getRelevantInfo(0)->getDurAsString(), L"300");
    std::string const once = written(manager, nullptr);

    // The media names of Attached, Component, Proxy and RelevantInfo, the
    // empty Metadata, and duration and offset of RelevantInfo.
    std::string expected = document;
    for (std::string const lost : {" mediaName=\"Disc 7\"", " mediaName=\"Part A\"", " mediaName=\"Proxy A\"",
                                   " mediaName=\"Notes\"", " dur=\"300\" offset=\"12\"",
                                   "<Metadata type=\"text/plain\"/>"}) {
        std::size_t const at = expected.find(lost);
        // A piece that is no longer in the fixture must stop the test here, since erasing at npos
        // would throw. Only the first occurrence is removed.
        ASSERT_NE(at, std::string::npos) << lost;
        expected.erase(at, lost.size());
    }
    ASSERT_FALSE(canonicalForm(expected).empty());
    EXPECT_EQ(canonicalForm(once), canonicalForm(expected));

    // The loss happens once: a document that has been written reads back and is written again
    // without change.
    MediaProfileManager again;
    std::istringstream back(once);
    again.parse(back);
    EXPECT_EQ(written(again, nullptr), once);
}

TEST(MediaProfileManager, TheFuzzEntryPointTakesDamagedDocuments)
{
    // The damaged copies are made from both fixtures, the written one and the hand-written one.
    // The entry point has to return 0 for each, whether or not the copy can still be read.
    for (std::string const name : {"mediapro-volume.golden.xml", "mediapro-hand.xml"})
        for (std::string const& input : DocumentFuzz::damagedCopies(fixture(name)))
            EXPECT_EQ(fuzzMediaProfile(reinterpret_cast<std::uint8_t const*>(input.data()), input.size()), 0);
}

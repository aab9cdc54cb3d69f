// Reading ALIAS.XML: every refusal with its code and message, what the
// reader accepts and how it is written back, and the hostile documents.
#include "TestSupport/Fixtures.h"
#include "ZentSDK/TestSupport/DocumentFuzz.h"
#include "ZentSDK/TestSupport/HostileDocuments.h"
#include "ZentSDK/TestSupport/VolumeDocumentsFuzz.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/AliasListComponents/AliasListParser.h"
#include "ZentSDK/XML/AliasListManager.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_ALIAS;

namespace {

// The versioned namespace is the form the writer puts out. Head uses it for expected output, while
// Open spells the same text in its input literal, so the two must be kept equal by hand.
constexpr char Xmlns[] = "urn:schemas-glimmerDisc:aliasList:ver.1.00";
// A plain char array, so a document built from it needs a std::string as the next operand of +;
// that is why the cases wrap the following piece in std::string(...).
constexpr char Open[] = "<aliasList xmlns=\"urn:schemas-glimmerDisc:aliasList:ver.1.00\" "
                        "midunIdRef=\"00112233445566778899AABBCCDDEEFF\">";
constexpr char Close[] = "</aliasList>";
// The label of every UMID (20 digits) and three material parts (44 digits).
constexpr char Label[] = "060A2B34010101050101";
// All 64 digits: Label and then 44 material digits. Because it already starts with Label, it comes
// back from a read and write unchanged.
constexpr char Umid1[] = "060A2B340101010501010D23130000004A1B2C3D4E5F60718293A4B5C6D7E801";
// Only the 44 material digits, differing from those of Umid1 in the last two. Tests put 20 digits
// in front of it or pass it alone.
constexpr char Short2[] = "0D23130000004A1B2C3D4E5F60718293A4B5C6D7E802";

// The attribute name is separate from the id so that a test can pair clipId with an edit-list id,
// or editlistId with one found among the clips. Nothing is escaped: an id or value holding a
// quote, an ampersand or a less-than sign would break the document.
std::string entry(std::string const& idAttribute, std::string const& id, std::string const& value,
                  std::string const& umid = Umid1)
{
    return "<alias " + idAttribute + "=\"" + id + "\" umid=\"" + umid + "\" value=\"" + value + "\"/>";
}

std::string clipEntry(std::string const& id, std::string const& value = "v")
{
    return entry("clipId", id, value);
}

// Goes straight to the reader without a manager, so a refusal reaches the caller as the reader
// threw it and an accepted document gives the bare tree to inspect.
std::shared_ptr<AliasListElement> read(std::string const& document)
{
    std::istringstream in(document);
    return AliasListParser::exec(in);
}

// The document written without prefix from what `document` reads as.
std::string rewritten(std::string const& document)
{
    // The document has to be one the reader accepts and has to carry an unprefixed midunIdRef,
    // since parse throws on a refusal and serialize throws while that value is unset.
    AliasListManager manager;
    std::istringstream in(document);
    manager.parse(in);
    std::ostringstream out;
    manager.serialize(out, nullptr);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns a string. The text is still handed back for the caller's own
    // comparison.
    EXPECT_EQ(xmllintFindings(out.str()), "");
    return out.str();
}

// Builds the expected text: the XML declaration, then each line with a newline after it, the last
// one included. A written document must therefore end in a newline to compare equal.
std::string documentText(std::initializer_list<std::string> lines)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (std::string const& line : lines)
        text += line + "\n";
    return text;
}

// The start tag expected of every written document: namespace first, then midunIdRef in upper-case
// digits. Inputs that leave out the namespace or use lower case are compared against this same
// tag.
std::string const Head = std::string("<aliasList xmlns=\"") + Xmlns + "\" midunIdRef=\"00112233445566778899AABBCCDDEEFF\">";

} // namespace

// Checks the code, the full text and the source file of each refusal, so moving a check into
// another source file or rewording its message shows up here.
TEST(AliasListParser, RefusesEachBrokenRuleWithItsCodeAndMessage)
{
    // Both required tables, empty. Cases that add them are complete apart from the one rule they
    // break, so the refusal cannot come from a missing table.
    std::string const tables = "<clipTable/><editlistTable/>";
    // The place defaults to the reader itself. A case names another file when the refusal is
    // raised by the shared parser tools or by the type of the value, as with "invalid id" from
    // IdType.h.
    struct Case {
        char const* name;
        std::string document;
        std::int32_t code;
        std::string message;
        char const* place = "AliasListParser.cpp";
    } const cases[] = {
        {"unknown element", Open + tables + "<note/>" + Close, -2003, "unknown element name: note"},
        {"unknown root", "<list/>", -2003, "unknown element name: list"},
        {"nested aliasList", Open + std::string("<aliasList/>") + Close, -2003, "nested AliasList element"},
        {"xmlns of another version", "<aliasList xmlns=\"urn:schemas-glimmerDisc:aliasList:ver.2.00\"/>", -2003,
         "unknown xmlns attribute value: urn:schemas-glimmerDisc:aliasList:ver.2.00"},
        {"clipTable outside aliasList", "<clipTable/>", -2003, "ClipTable element is not a child of AliasList"},
        {"clipTable in clipTable", Open + std::string("<clipTable><clipTable/></clipTable>") + Close, -2003,
         "nested ClipTable element"},
        {"clipTable in editlistTable", Open + std::string("<editlistTable><clipTable/></editlistTable>") + Close,
         -2003, "illegal parent of ClipTable element"},
        {"clipTable in alias",
         Open + std::string("<editlistTable/><alias clipId=\"C0001\" umid=\"") + Umid1 +
             "\" value=\"v\"><clipTable/></alias>" + Close,
         -2003, "illegal parent of ClipTable element"},
        {"editlistTable outside aliasList", "<editlistTable/>", -2003,
         "EditlistTable element is not a child of AliasList"},
        {"editlistTable in editlistTable", Open + std::string("<editlistTable><editlistTable/></editlistTable>") + Close,
         -2003, "nested EditlistTable element"},
        {"editlistTable in clipTable", Open + std::string("<clipTable><editlistTable/></clipTable>") + Close, -2003,
         "illegal parent of EditlistTable element"},
        {"attribute on a table", Open + std::string("<clipTable xmlns:x=\"urn:x\" x:id=\"1\"/>") + Close, -2003,
         "unknown attribute: id", "XMLParserTools.h"},
        {"alias before any table", Open + clipEntry("C0001") + tables + Close, -1, "no table element"},
        {"alias as the root", clipEntry("C0001"), -1, "no table element"},
        {"alias in alias",
         Open + std::string("<clipTable><alias clipId=\"C0001\" umid=\"") + Umid1 + "\" value=\"v\">" +
             clipEntry("C0002") + "</alias></clipTable>" + Close,
         -2003, "nested Alias element"},
        {"other attribute on alias",
         Open + std::string("<clipTable><alias clipId=\"C0001\" umid=\"") + Umid1 + "\" value=\"v\" note=\"n\"/>" +
             "</clipTable>" + Close,
         -2003, "unknown attribute: note", "XMLParserTools.h"},
        {"alias without id",
         Open + std::string("<editlistTable><alias umid=\"") + Umid1 + "\" value=\"v\"/></editlistTable>" + Close,
         -2003, "no clipId in Alias"},
        {"alias without umid", Open + std::string("<clipTable><alias clipId=\"C0001\" value=\"v\"/></clipTable>") + Close,
         -2003, "no umid in Alias"},
        {"alias without value",
         Open + std::string("<clipTable><alias clipId=\"C0001\" umid=\"") + Umid1 + "\"/></clipTable>" + Close, -2003,
         "no value in Alias"},
        // Left open by the format: after the clip table, before any edit-list
        // table, an alias under aliasList has no table to join.
        {"alias between the tables", Open + std::string("<clipTable/>") + clipEntry("C0001") + "<editlistTable/>" + Close,
         -2003, "illegal parent of Alias element"},
        {"no clip table", Open + std::string("<editlistTable/>") + Close, -2003, "ClipTable element non-existent"},
        {"no edit-list table", Open + std::string("<clipTable/>") + Close, -2003, "EditlistTable element non-existent"},
        {"canonical id refused", Open + std::string("<clipTable>") + clipEntry("C0000") + "</clipTable>" + Close,
         -2003, "invalid id", "IdType.h"},
        {"umid of 50 digits",
         Open + std::string("<clipTable>") + entry("clipId", "C0001", "v", std::string(50, '0')) + "</clipTable>" +
             Close,
         -2003, "invalid string length", "UmidType.h"},
        {"empty midunIdRef", "<aliasList midunIdRef=\"\"/>", -2003, "hexBinary, invalid string", "HexBinaryType.h"},
        {"midunIdRef not hexadecimal", "<aliasList midunIdRef=\"00G0\"/>", -2003, "hexBinary, invalid character",
         "HexBinaryType.h"},
        {"not well-formed", Open + tables, -2003, "unknown error on parsing ALIAS", "XMLParserTools.cpp"},
        {"empty stream", "", -2003, "unknown error on parsing ALIAS", "XMLParserTools.cpp"},
    };
    // The cases are independent and use non-fatal checks, so one wrong message does not hide the
    // results of the cases after it. The trace names the case in the failure output.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SDKFailure const failure = sdkFailure([&] { read(c.document); });
        EXPECT_EQ(failure.code, c.code);
        // The code picks the fixed sentence, and the case's message follows in brackets. Code -1
        // with "no table element" gives "Internal ZentSDK error (no table element)"; -2003 gives
        // "Error in ALIAS.XML content (...)".
        std::string const fixed = c.code == -1 ? "Internal ZentSDK error" : "Error in ALIAS.XML content";
        EXPECT_EQ(failure.text, fixed + " (" + c.message + ")");
        // Only the beginning of the place is compared, so what follows the file there may change
        // without breaking the test.
        EXPECT_TRUE(failure.place.starts_with(placeOf(c.place))) << failure.place;
    }
}

TEST(AliasListParser, ReadsTablesInEitherOrderAndWritesTheClipTableFirst)
{
    // The edit-list table comes first in the input, and the two entries carry different values,
    // "cut" and "take", so the output shows both that the tables changed places and that each kept
    // its own entry.
    std::string const document = Open + std::string("<editlistTable>") + entry("editlistId", "E0001", "cut") +
                                 "</editlistTable><clipTable>" + clipEntry("C0001", "take") + "</clipTable>" + Close;
    // The comparison covers the whole text, so it also fixes the layout: one tab per level, and
    // the id attribute before umid and value.
    EXPECT_EQ(rewritten(document), documentText({
                                       Head,
                                       "\t<clipTable>",
                                       "\t\t<alias clipId=\"C0001\" umid=\"" + std::string(Umid1) + "\" value=\"take\"/>",
                                       "\t</clipTable>",
                                       "\t<editlistTable>",
                                       "\t\t<alias editlistId=\"E0001\" umid=\"" + std::string(Umid1) +
                                           "\" value=\"cut\"/>",
                                       "\t</editlistTable>",
                                       "</aliasList>",
                                   }));
    // An open and close pair with nothing between and a self-closing tag read as the same empty
    // table, and both are written self-closing.
    std::string const empty = documentText({Head, "\t<clipTable/>", "\t<editlistTable/>", "</aliasList>"});
    EXPECT_EQ(rewritten(Open + std::string("<clipTable></clipTable><editlistTable/>") + Close), empty);
}

TEST(AliasListParser, AcceptsEveryNamespaceFormAndWritesTheVersionedOne)
{
    std::string const empty = documentText({Head, "\t<clipTable/>", "\t<editlistTable/>", "</aliasList>"});
    // Includes the closing tag of the root, so each form in the list below needs to supply just
    // the start tag.
    std::string const tables = "<clipTable/><editlistTable/></aliasList>";
    // The first form has no namespace and lower-case digits, the second the namespace without a
    // version. All of them must come out as Head, while a different version is refused in the test
    // above.
    for (std::string const open : {
             "<aliasList midunIdRef=\"00112233445566778899aabbccddeeff\">",
             "<aliasList xmlns=\"urn:schemas-glimmerDisc:aliasList\" midunIdRef=\"00112233445566778899AABBCCDDEEFF\">",
             // A schema location and other foreign attributes of the root are
             // passed over.
             "<aliasList xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"x y\" "
             "midunIdRef=\"00112233445566778899AABBCCDDEEFF\">",
         }) {
        SCOPED_TRACE(open);
        EXPECT_EQ(rewritten(open + tables), empty);
    }
    // Declared with a prefix, the elements are matched by local name; the
    // prefixed namespace is not checked.
    EXPECT_EQ(rewritten("<al:aliasList xmlns:al=\"urn:other\" midunIdRef=\"00112233445566778899AABBCCDDEEFF\">"
                        "<al:clipTable/><al:editlistTable/></al:aliasList>"),
              empty);
    // Only an unprefixed midunIdRef is read: without one the tree reads but
    // cannot be written.
    AliasListManager manager;
    // The only midunIdRef here is prefixed, and its value "00" would be acceptable hexadecimal.
    // What counts is the prefix: the attribute is passed over and the root's value stays unset.
    std::istringstream in("<al:aliasList xmlns:al=\"urn:x\" al:midunIdRef=\"00\"><al:clipTable/><al:editlistTable/>"
                          "</al:aliasList>");
    manager.parse(in);
    std::ostringstream out;
    SDKFailure const failure = sdkFailure([&] { manager.serialize(out, nullptr); });
    // The code is -1 and not the reader's -2003, because the document was accepted and the failure
    // belongs to writing a value that is not set.
    EXPECT_EQ(failure.code, -1);
    EXPECT_EQ(failure.text, "Internal ZentSDK error (value is not set)");
    // A failed write must leave the stream untouched, so a caller never ends up with the first
    // half of a document.
    EXPECT_EQ(out.str(), "");
}

TEST(AliasListParser, ReadsMidunIdRefAndUmidByTheirTypesRules)
{
    // The value is fitted to 32 digits from the left. The first has 31 digits and gains one zero
    // at the end, the second has 40 and loses the last eight, and "abc" becomes ABC followed by
    // zeros.
    struct Case {
        std::string midunIdRef;
        std::string expected;
    } const references[] = {
        {"00112233445566778899AABBCCDDEEF", "00112233445566778899AABBCCDDEEF0"},
        {"00112233445566778899AABBCCDDEEFF01234567", "00112233445566778899AABBCCDDEEFF"},
        {"abc", "ABC00000000000000000000000000000"},
    };
    for (Case const& c : references) {
        auto const root = read("<aliasList midunIdRef=\"" + c.midunIdRef + "\"><clipTable/><editlistTable/></aliasList>");
        // Widens the expected text character by character, which is right because it holds only
        // ASCII digits and letters.
        EXPECT_EQ(root->getMidunIdRefAsString(), std::wstring(c.expected.begin(), c.expected.end()));
    }
    // The first 20 digits of a 64-digit UMID are not read: the label stays.
    std::string const foreignLabel = std::string(20, 'F') + Short2;
    // One entry has 64 digits with a label of twenty F, the other just the 44 material digits.
    // Both must read as the same UMID, Label followed by Short2.
    auto const root = read(Open + std::string("<clipTable>") + entry("clipId", "C0001", "a", foreignLabel) +
                           entry("clipId", "C0002", "b", Short2) + "</clipTable><editlistTable/>" + Close);
    std::string const expected = std::string(Label) + Short2;
    EXPECT_EQ(root->getClipTable()->getAlias(L"C0001")->getUmidAsString(),
              std::wstring(expected.begin(), expected.end()));
    EXPECT_EQ(root->getClipTable()->getAlias(L"C0002")->getUmidAsString(),
              std::wstring(expected.begin(), expected.end()));
}

TEST(AliasListParser, PlacesEveryEntryInItsTable)
{
    // The table an entry stands in decides where it is kept, not the kind of its id or the name of
    // its id attribute. The mix below has a repeated id, an empty value, ids of the other kind and
    // an entry outside both tables.
    auto const root = read(Open + std::string("<clipTable>") + clipEntry("C0001", "first") +
                           entry("clipId", "C0002", "") + clipEntry("C0001", "second") +
                           entry("editlistId", "E0007", "an edit list among the clips") +
                           // Both id names: the later one wins.
                           "<alias editlistId=\"E0001\" clipId=\"C0003\" umid=\"" + Umid1 + "\" value=\"both\"/>" +
                           "</clipTable><editlistTable>" + entry("clipId", "E0002", "by clipId") +
                           "</editlistTable>" +
                           // Directly under aliasList once an edit-list table was seen.
                           entry("editlistId", "E0003", "outside") + Close);
    auto const& clips = *root->getClipTable();
    // C0001 was read first, but its second entry replaced it and went to the end, behind C0002.
    // E0007 stays among the clips, and the entry with two ids is held as C0003, with no trace of
    // E0001.
    EXPECT_EQ(clips.getIdArray(), (std::vector<std::wstring>{L"C0002", L"C0001", L"E0007", L"C0003"}));
    EXPECT_EQ(clips.getAlias(L"C0001")->getValueAsString(), L"second");
    EXPECT_EQ(clips.getAlias(L"C0002")->getValueAsString(), L"");
    auto const& editlists = *root->getEditlistTable();
    // E0002 is here although it was given as clipId, and E0003, which followed the closed table,
    // joined as the last entry.
    EXPECT_EQ(editlists.getIdArray(), (std::vector<std::wstring>{L"E0002", L"E0003"}));

    // An edit-list id keeps its attribute name in the clip table.
    root->setMidunIdRef(std::wstring(L"00"));
    std::ostringstream out;
    // Writes the tree directly, as there is no manager in this test. The checks below look for the
    // start of single entries instead of comparing the whole text.
    writeDocument(out, root.get(), nullptr, AliasDocument);
    EXPECT_EQ(xmllintFindings(out.str()), "");
    EXPECT_NE(out.str().find("<alias editlistId=\"E0007\""), std::string::npos);
    EXPECT_NE(out.str().find("<alias clipId=\"C0003\""), std::string::npos);
}

TEST(AliasListParser, HostileDocumentsAreRefused)
{
    // The attributes are joined directly to the element name, so they must bring their own leading
    // space. The rest is a document the reader takes, so a refusal is due to the inserted
    // attributes or text.
    DocumentShape const shape{"aliasList", [](std::string const& attributes, std::string const& text) {
                                  return "<aliasList" + attributes + ">" + text +
                                         "<clipTable/><editlistTable/></aliasList>";
                              }};
    expectHostileDocumentsRefused(shape, AliasDocument, [](std::istream& in) { AliasListParser::exec(in); });
}

TEST(AliasListParser, TheFuzzEntryPointTakesDamagedDocuments)
{
    std::string const fixture = readFileText(XML_FIXTURE_DIR "/alias-list.xml");
    // Fatal on purpose: damaged copies of an empty text would exercise nothing, and the loop could
    // pass without testing the reader.
    ASSERT_FALSE(fixture.empty());
    // Whether a damaged copy is accepted or refused does not matter here. The entry point must
    // return 0 for each one, so an exception that escapes it or a crash fails the test.
    for (std::string const& input : DocumentFuzz::damagedCopies(fixture))
        EXPECT_EQ(fuzzAliasList(reinterpret_cast<std::uint8_t const*>(input.data()), input.size()), 0);
}

// The alias list manager: entries by id, its failures, and whole documents
// written, read and written again.
#include "TestSupport/Fixtures.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/AliasListManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace ZENTCORE::GDXML;

namespace {

// The two differ only in the last digit, enough to tell which of two entries with the same id was
// kept.
constexpr wchar_t Umid1[] = L"060A2B340101010501010D23130000004A1B2C3D4E5F60718293A4B5C6D7E801";
constexpr wchar_t Umid2[] = L"060A2B340101010501010D23130000004A1B2C3D4E5F60718293A4B5C6D7E802";

UMID umidOf(std::wstring const& text)
{
    // The text is parsed by UmidType, and the manager is then given the UMID value.
    UmidType umid;
    umid.fromString(text);
    return umid.getValue();
}

std::string fixture(char const* name)
{
    return readFileText(std::string(XML_FIXTURE_DIR "/") + name);
}

std::string written(AliasListManager& manager, wchar_t const* prefix)
{
    std::ostringstream out;
    // Without a root this throws, so the check of the output is not reached.
    manager.serialize(out, prefix);
    EXPECT_EQ(xmllintFindings(out.str()), "");
    return out.str();
}

void read(AliasListManager& manager, std::string const& document)
{
    std::istringstream in(document);
    manager.parse(in);
}

// A manager with a fresh document: both tables, a midunIdRef, no entries.
std::unique_ptr<AliasListManager> fresh()
{
    auto manager = std::make_unique<AliasListManager>();
    // This has to come before the id reference: setMidunIdRef fails with "no root element" as long
    // as there is no root.
    manager->createChildElements();
    manager->setMidunIdRef(std::wstring(L"000102030405060708090A0B0C0D0E0F"));
    return manager;
}

} // namespace

// Takes one manager through its stages: no root, a root without tables, and an id reference that
// is unset, refused and finally set.
TEST(AliasListManager, FailsWithoutTheDocumentOrTableItNeeds)
{
    AliasListManager manager;
    // The place defaults to the manager's own file; only the serialize case names another. The
    // messages have two spellings: "no root element" for the root's own values and for writing,
    // "no root_ element" for calls on entries.
    struct Case {
        char const* name;
        std::function<void()> call;
        std::string message;
        char const* place = "AliasListManager.cpp";
    } const withoutRoot[] = {
        {"getXmlns", [&] { manager.getXmlns(); }, "no root element"},
        {"getAbbreviatedXmlns", [&] { manager.getAbbreviatedXmlns(); }, "no root element"},
        {"setMidunIdRef", [&] { manager.setMidunIdRef(std::wstring(L"00")); }, "no root element"},
        {"getMidunIdRefAsVector", [&] { manager.getMidunIdRefAsVector(); }, "no root element"},
        {"serialize", [&] { written(manager, nullptr); }, "no root element", "GenericXMLManager.cpp"},
        {"getNumberOfClipAliases", [&] { manager.getNumberOfClipAliases(); }, "no root_ element"},
        {"getNumberOfAliases", [&] { manager.getNumberOfAliases(); }, "no root_ element"},
        {"clearEditlistAliases", [&] { manager.clearEditlistAliases(); }, "no root_ element"},
        {"testAlias", [&] { manager.testAlias(L"E0001"); }, "no root_ element"},
        // The id is checked before the document.
        {"testAlias of a non-canonical id", [&] { manager.testAlias(L"C0000"); }, "id = C0000"},
        {"getValueOrId of a non-canonical id", [&] { manager.getValueOrId(L"clip"); }, "id = clip"},
    };
    // The cases share one manager, so each failing call must leave it without a root or the ones
    // after it would no longer fail as listed.
    for (Case const& c : withoutRoot) {
        SCOPED_TRACE(c.name);
        SDKFailure const failure = sdkFailure(c.call);
        EXPECT_EQ(failure.code, -1);
        EXPECT_EQ(failure.text, "Internal ZentSDK error (" + c.message + ")");
        // Only the start of the place is compared, so the test does not depend on what follows it.
        EXPECT_TRUE(failure.place.starts_with(placeOf(c.place))) << failure.place;
    }

    // A root alone has no tables; it is written without them.
    manager.createRoot();
    // createRoot makes no tables. The count needs the clip table, and the push below needs the
    // edit-list table because its id starts with E.
    EXPECT_EQ(sdkFailure([&] { manager.getNumberOfClipAliases(); }).text,
              "Internal ZentSDK error (no clipTable element)");
    EXPECT_EQ(sdkFailure([&] { manager.push_backAlias(L"E0001", umidOf(Umid1), L"x"); }).text,
              "Internal ZentSDK error (no editlistTable element)");
    SDKFailure const unset = sdkFailure([&] { manager.getMidunIdRefAsString(); });
    EXPECT_EQ(unset.text, "Internal ZentSDK error (value is not set)");
    EXPECT_TRUE(unset.place.starts_with(placeOf("HexBinaryType.h"))) << unset.place;
    // An empty text and an empty vector are both refused, but with different messages: the text as
    // an invalid string, the vector as an invalid value.
    SDKFailure const empty = sdkFailure([&] { manager.setMidunIdRef(std::wstring()); });
    EXPECT_EQ(empty.text, "Internal ZentSDK error (hexBinary, invalid string)");
    EXPECT_TRUE(empty.place.starts_with(placeOf("HexBinaryType.h"))) << empty.place;
    EXPECT_EQ(sdkFailure([&] { manager.setMidunIdRef(std::vector<unsigned char>()); }).text,
              "Internal ZentSDK error (invalid value)");
    // Of 20 bytes 16 are kept: input that is too long is cut, not refused.
    manager.setMidunIdRef(std::vector<unsigned char>(20, 0xEE));
    EXPECT_EQ(manager.getMidunIdRefAsVector(), std::vector<unsigned char>(16, 0xEE));
    EXPECT_EQ(written(manager, nullptr), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<aliasList xmlns=\"urn:schemas-glimmerDisc:aliasList:ver.1.00\" "
                                         "midunIdRef=\"EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE\">\n"
                                         "</aliasList>\n");
}

TEST(AliasListManager, RefusesEveryIdThatIsNotCanonical)
{
    auto const manager = fresh();
    UMID const umid = umidOf(Umid1);
    // The number zero, a small letter, five digits, three digits and a letter other than C or E.
    for (std::wstring const id : {L"C0000", L"c0001", L"C00001", L"E000", L"A0001"}) {
        // Copying wide characters one by one into a narrow string works here because these ids are
        // plain ASCII.
        std::string const expected = "Internal ZentSDK error (id = " + std::string(id.begin(), id.end()) + ")";
        for (auto const& call : std::vector<std::function<void()>>{
                 [&] { manager->push_backAlias(id, umid, L"v"); },
                 [&] { manager->testAlias(id); },
                 [&] { manager->eraseAlias(id); },
                 [&] { manager->overwriteValue(id, L"v"); },
                 [&] { manager->getUmid(id); },
             }) {
            SDKFailure const failure = sdkFailure(call);
            EXPECT_EQ(failure.code, -1);
            EXPECT_EQ(failure.text, expected);
        }
    }
    // The refused pushes must have added nothing to either table.
    EXPECT_EQ(manager->getNumberOfAliases(), 0u);
}

TEST(AliasListManager, AddsReplacesAndErasesEntriesByTheirId)
{
    auto const manager = fresh();
    manager->push_backAlias(L"C0001", umidOf(Umid1), L"first");
    // The empty value is stored on purpose; getValueOrId is tried on it below.
    manager->push_backAlias(L"C0002", umidOf(Umid1), L"");
    manager->push_backAlias(L"E0001", umidOf(Umid1), L"edit");
    manager->push_backAlias(L"E0002", umidOf(Umid1), L"edit 2");
    // The same id again: one entry, the second's values, last in the list.
    manager->push_backAlias(L"C0001", umidOf(Umid2), L"second");
    // Three pushes of clip ids leave two entries, since C0001 was pushed twice.
    EXPECT_EQ(manager->getNumberOfClipAliases(), 2u);
    EXPECT_EQ(manager->getNumberOfEditlistAliases(), 2u);
    EXPECT_EQ(manager->getRoot()->getClipTable()->getIdArray(), (std::vector<std::wstring>{L"C0002", L"C0001"}));
    EXPECT_EQ(manager->getUmid(L"C0001"), Umid2);
    EXPECT_EQ(manager->getValue(L"C0001"), L"second");
    EXPECT_TRUE(manager->testAlias(L"E0002"));
    EXPECT_FALSE(manager->testAlias(L"C0003"));

    EXPECT_EQ(manager->getValueOrId(L"C0001"), L"second");
    // An entry with an empty value still gives that value. The id is the answer only when there is
    // no entry, as for C0003 on the next line.
    EXPECT_EQ(manager->getValueOrId(L"C0002"), L"");
    EXPECT_EQ(manager->getValueOrId(L"C0003"), L"C0003");

    // Overwrites keep the entry's place; an extended UMID is kept basic.
    UMID extended(UMID::NotIdentified, UMID::Extended);
    // Overwriting leaves C0002 first, whereas pushing it again would have moved it behind C0001.
    manager->overwriteAlias(L"C0002", extended, L"renamed");
    EXPECT_EQ(manager->getRoot()->getClipTable()->getIdArray(), (std::vector<std::wstring>{L"C0002", L"C0001"}));
    EXPECT_EQ(manager->getUmidAsUmid(L"C0002").size(), 32u);
    std::wstring const umid = manager->getUmid(L"C0002");
    // The expected text is worked out here from the same UMID, reduced to its basic kind, and then
    // compared with what the manager kept.
    extended.setKind(UMID::Basic);
    UmidType basic;
    basic.setValue(extended);
    EXPECT_EQ(umid, basic.toString());
    EXPECT_EQ(manager->getValue(L"C0002"), L"renamed");

    // These ids are well formed but have no entry. Overwriting one fails and does not add it.
    for (auto const& call : std::vector<std::function<void()>>{
             [&] { manager->overwriteValue(L"C0003", L"v"); },
             [&] { manager->overwriteUmid(L"E0003", extended); },
             [&] { manager->getValue(L"C0003"); },
             [&] { manager->getUmidAsUmid(L"E0003"); },
         })
        EXPECT_EQ(sdkFailure(call).text, "Internal ZentSDK error (no alias element)");

    // Erasing an id that has no entry is no error and changes nothing.
    manager->eraseAlias(L"C0003");
    manager->eraseAlias(L"E0001");
    // Four entries less E0001 leaves C0002, C0001 and E0002; the total covers both tables.
    EXPECT_EQ(manager->getNumberOfAliases(), 3u);
    // This empties the tables but keeps them, so entries can be added again without
    // createChildElements.
    manager->clearAliases();
    EXPECT_EQ(manager->getNumberOfAliases(), 0u);
    EXPECT_TRUE(manager->getRoot()->hasClipTable());
    EXPECT_TRUE(manager->getRoot()->hasEditlistTable());
}

TEST(AliasListManager, AFreshListIsWrittenAsTheVolumeServesIt)
{
    auto const manager = fresh();
    // The text is compared character for character, so a change of layout or attribute order fails
    // here too.
    EXPECT_EQ(written(*manager, nullptr), fixture("alias-fresh.golden.xml"));

    // New tables drop the entries and keep the midunIdRef.
    manager->push_backAlias(L"C0001", umidOf(Umid1), L"x");
    // Only the tables are replaced. A new root would have lost the id reference checked below.
    manager->createChildElements();
    EXPECT_EQ(manager->getNumberOfAliases(), 0u);
    EXPECT_EQ(manager->getMidunIdRefAsString(), L"000102030405060708090A0B0C0D0E0F");
}

TEST(AliasListManager, ADocumentReadsBackAsTheTreeItWasWrittenFrom)
{
    std::string const document = fixture("alias-list.xml");
    AliasListManager manager;
    read(manager, document);
    EXPECT_EQ(manager.getNumberOfClipAliases(), 3u);
    EXPECT_EQ(manager.getNumberOfEditlistAliases(), 2u);
    // The ampersand is escaped in the document, so this also covers decoding on reading.
    EXPECT_EQ(manager.getValue(L"C0002"), L"Quay & lock gates");
    EXPECT_EQ(manager.getValue(L"E0002"), L"Fin de s\u00e9quence");
    // C0010 has an entry with an empty value; without an entry the answer would be the id itself.
    EXPECT_EQ(manager.getValueOrId(L"C0010"), L"");
    std::string const first = written(manager, nullptr);

    // The writer gives the namespace its version; nothing else differs.
    std::string expected = canonicalForm(document);
    // The closing quote is part of the text searched for, so a declaration that already carries
    // the version does not match.
    std::string const unversioned = "xmlns=\"urn:schemas-glimmerDisc:aliasList\"";
    // This must stop the test on failure, because replace would throw if given the position of a
    // text not found.
    ASSERT_NE(expected.find(unversioned), std::string::npos);
    expected.replace(expected.find(unversioned), unversioned.size(),
                     "xmlns=\"urn:schemas-glimmerDisc:aliasList:ver.1.00\"");
    EXPECT_EQ(canonicalForm(first), expected);

    // The cast gives both items one type; from a bare nullptr and a string literal the loop could
    // not deduce any.
    for (wchar_t const* prefix : {static_cast<wchar_t const*>(nullptr), L"al"}) {
        AliasListManager again;
        read(again, written(manager, prefix));
        // Both rounds are written without a prefix at the end, so the prefix used in between must
        // leave no trace in the tree.
        EXPECT_EQ(written(again, nullptr), first);
    }

    // A failed read keeps the tree.
    auto const tree = manager.getRoot();
    // Half a document ends in the middle of the structure, so the reader fails after it has
    // already started on new elements.
    SDKFailure const failure = sdkFailure([&] { read(manager, document.substr(0, document.size() / 2)); });
    EXPECT_EQ(failure.code, -2003);
    EXPECT_EQ(failure.text, "Error in ALIAS.XML content (unknown error on parsing ALIAS)");
    // The pointer itself is compared: the manager must still hold the same tree, not an equal or
    // partly read one.
    EXPECT_EQ(manager.getRoot(), tree);
}

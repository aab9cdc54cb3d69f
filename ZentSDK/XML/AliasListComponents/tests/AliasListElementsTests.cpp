// The elements of the alias list: an entry's values, a table's order and
// lookups, and how the tree writes itself.
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/AliasListComponents/AliasListElement.h"
#include "ZentSDK/XML/GenericXMLManager.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_ALIAS;

namespace {

// 32 bytes as 64 digits. The last digit is 1, so that a change of it to 2 can be seen below.
constexpr wchar_t Umid[] = L"060A2B340101010501010D23130000004A1B2C3D4E5F60718293A4B5C6D7E801";

// The value defaults to "v" for tests in which only the id matters.
std::shared_ptr<AliasElement> entry(std::wstring const& id, std::wstring const& value = L"v")
{
    auto alias = std::make_shared<AliasElement>();
    alias->setId(id);
    alias->setUmid(std::wstring(Umid));
    alias->setValue(value);
    return alias;
}

std::string written(AliasListElement& root, wchar_t const* prefix)
{
    std::ostringstream out;
    // When the tree cannot be written this throws, and the check of the output below is not
    // reached.
    writeDocument(out, &root, prefix, AliasDocument);
    EXPECT_EQ(xmllintFindings(out.str()), "");
    return out.str();
}

} // namespace

TEST(AliasListElements, AnEntryKeepsItsValuesWhenATextIsRefused)
{
    AliasElement alias;
    // Reading a value that was never set throws instead of giving an empty text.
    EXPECT_EQ(xmlFailure([&] { alias.getIdAsString(); }), "value is not set");
    EXPECT_EQ(xmlFailure([&] { alias.getUmidAsUmid(); }), "value is not set");
    // An id is C or E and four digits other than 0000. The cases are the number zero, a small
    // letter, a fifth digit, another letter and no text at all.
    for (std::wstring const id : {L"C0000", L"c0001", L"C00001", L"X0001", L""})
        EXPECT_EQ(xmlFailure([&] { alias.setId(id); }), "invalid id");
    EXPECT_TRUE(alias.isIdEmpty());
    alias.setId(std::wstring(L"E0001"));
    // The refused id has a valid letter and length, yet E0001 must survive it.
    EXPECT_EQ(xmlFailure([&] { alias.setId(std::wstring(L"E0000")); }), "invalid id");
    EXPECT_EQ(alias.getIdAsString(), L"E0001");

    alias.setUmid(std::wstring(Umid));
    // 63 digits are one short of the full form, and the 64 of the next line are too many for the
    // short one.
    EXPECT_EQ(xmlFailure([&] { alias.setUmid(std::wstring(63, L'0')); }), "invalid string length");
    EXPECT_EQ(xmlFailure([&] { alias.setUmidFromShortString(std::wstring(64, L'0')); }), "invalid string length");
    EXPECT_EQ(alias.getUmidAsString(), Umid);
    // The short form has 44 digits: 43 taken from offset 20, and a new last digit. The first 20
    // come out as they were, and 20 + 44 gives the full 64.
    alias.setUmidFromShortString(std::wstring(Umid).substr(20, 43) + L"2");
    EXPECT_EQ(alias.getUmidAsString(), std::wstring(Umid).substr(0, 63) + L"2");

    // An extended UMID is kept in its basic form.
    UMID const extended(UMID::NotIdentified, UMID::Extended);
    alias.setUmid(extended);
    UMID const held = alias.getUmidAsUmid();
    EXPECT_EQ(held.size(), 32u);
    // Byte 12 is checked by itself and left out of the comparison below, which covers the 19 bytes
    // from 13 to 31.
    EXPECT_EQ(held[12], 0x13);
    EXPECT_TRUE(std::equal(held.data() + 13, held.data() + 32, extended.data() + 13));

    alias.setValue(std::wstring());
    // An empty text that was set is a value; only a value never set counts as empty.
    EXPECT_FALSE(alias.isValueEmpty());
    EXPECT_EQ(alias.getValueAsString(), L"");
}

TEST(AliasListElements, ATableHoldsOneEntryPerIdInTheOrderOfAdding)
{
    ClipTableElement table;
    auto const first = entry(L"C0001", L"first");
    table.push_backAlias(first);
    table.push_backAlias(entry(L"C0002"));
    table.push_backAlias(entry(L"C0003"));
    auto const again = entry(L"C0001", L"again");
    table.push_backAlias(again);
    // C0001, C0002, C0003 becomes C0002, C0003, C0001: the second push of C0001 takes it out of
    // first place and adds it at the end.
    EXPECT_EQ(table.getIdArray(), (std::vector<std::wstring>{L"C0002", L"C0003", L"C0001"}));
    EXPECT_EQ(table.getNumberOfAliases(), 3u);
    // This compares pointers, so the table must hold the very object it was given.
    EXPECT_EQ(table.getAlias(L"C0001"), again);
    EXPECT_EQ(table.getId(2), L"C0001");
    // With three entries, index 2 is the last valid one and 3 the first refused.
    EXPECT_EQ(xmlFailure([&] { table.getId(3); }), "invalid parameter");

    // Refused entries leave the table as it was.
    EXPECT_EQ(xmlFailure([&] { table.push_backAlias(nullptr); }), "invalid parameter");
    // This entry has no id to be filed under.
    EXPECT_EQ(xmlFailure([&] { table.push_backAlias(std::make_shared<AliasElement>()); }), "value is not set");
    EXPECT_EQ(table.getNumberOfAliases(), 3u);

    table.eraseAlias(L"C0099");
    table.eraseAlias(std::shared_ptr<AliasElement>());
    table.eraseAlias(L"C0002");
    // A newly made entry, not the one in the table, shows that erasing goes by id.
    table.eraseAlias(entry(L"C0003"));
    EXPECT_EQ(table.getIdArray(), std::vector<std::wstring>{L"C0001"});
    EXPECT_FALSE(table.testAlias(L"C0002"));
    // A missing id gives an empty pointer here, whereas a bad index in getId throws.
    EXPECT_EQ(table.getAlias(L"C0002"), nullptr);
    EXPECT_TRUE(table.testAlias(L"C0001"));

    table.clearAliases();
    EXPECT_EQ(table.getNumberOfAliases(), 0u);
    EXPECT_TRUE(table.getIdArray().empty());
    EXPECT_EQ(xmlFailure([&] { table.getId(0); }), "invalid parameter");
}

TEST(AliasListElements, TheRootWritesWhatItHolds)
{
    AliasListElement root;
    EXPECT_EQ(root.getXmlns(), L"urn:schemas-glimmerDisc:aliasList:ver.1.00");
    EXPECT_EQ(root.getAbbreviatedXmlns(), L"al");
    SDKFailure const unset = sdkFailure([&] { written(root, nullptr); });
    // The id reference is required, so even a root without tables cannot be written until it is
    // set.
    EXPECT_EQ(unset.text, "Internal ZentSDK error (value is not set)");
    EXPECT_TRUE(unset.place.starts_with(placeOf("HexBinaryType.h"))) << unset.place;

    // Two bytes for a 16-byte value: the other 14 are written as zeros, which gives ABCD and 28
    // zero digits.
    root.setMidunIdRef(std::vector<unsigned char>{0xAB, 0xCD});
    EXPECT_EQ(written(root, nullptr), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<aliasList xmlns=\"urn:schemas-glimmerDisc:aliasList:ver.1.00\" "
                                      "midunIdRef=\"ABCD0000000000000000000000000000\">\n"
                                      "</aliasList>\n");

    root.createChildElements();
    // The ids are crossed with the tables on purpose. The output shows that the id, not the table,
    // picks the attribute name: E0002 is written as editlistId inside clipTable.
    root.getClipTable()->push_backAlias(entry(L"E0002", L"an edit list, in the clip table"));
    root.getEditlistTable()->push_backAlias(entry(L"C0002", L"a clip, in the edit-list table"));
    std::string const umid = "060A2B340101010501010D23130000004A1B2C3D4E5F60718293A4B5C6D7E801";
    // The prefix goes on the element names and into the namespace declaration, but not on the
    // other attributes.
    EXPECT_EQ(written(root, L"al"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<al:aliasList xmlns:al=\"urn:schemas-glimmerDisc:aliasList:ver.1.00\" "
              "midunIdRef=\"ABCD0000000000000000000000000000\">\n"
              "\t<al:clipTable>\n"
              "\t\t<al:alias editlistId=\"E0002\" umid=\"" + umid + "\" value=\"an edit list, in the clip table\"/>\n"
              "\t</al:clipTable>\n"
              "\t<al:editlistTable>\n"
              "\t\t<al:alias clipId=\"C0002\" umid=\"" + umid + "\" value=\"a clip, in the edit-list table\"/>\n"
              "\t</al:editlistTable>\n"
              "</al:aliasList>\n");

    // New tables in place of the old ones, whose entries go with them.
    auto const oldClips = root.getClipTable();
    root.createChildElements();
    // oldClips keeps the old table alive, so the new one cannot have been given the same address
    // and the comparison is sound.
    EXPECT_NE(root.getClipTable(), oldClips);
    EXPECT_EQ(root.getClipTable()->getNumberOfAliases(), 0u);
    EXPECT_EQ(root.getEditlistTable()->getNumberOfAliases(), 0u);
    // Dropping one table leaves the other in place.
    root.clearEditlistTable();
    EXPECT_FALSE(root.hasEditlistTable());
    EXPECT_TRUE(root.hasClipTable());
}

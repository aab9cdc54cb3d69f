#include "Foundation/XMLDocument.h"

#include <gtest/gtest.h>

using namespace Foundation;

namespace {
char const* const Document = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:example:nrt" xmlns:lib="urn:example:lib" lastUpdate="2026-01-02">
  <Title usAscii="Clip &amp; more"><lib:Alias>Alias</lib:Alias></Title>
  <Device manufacturer="Maker">
    <Element hardware="BOARD" software="Version 1.0"/>
    <Element hardware="PACKAGE1" software="Version 2.5"/>
  </Device>
  <KlvPacketTable><KlvPacket key="a"/><KlvPacket key="b"/></KlvPacketTable>
</NonRealTimeMeta>)";
} // namespace

TEST(XMLDocument, QueriesThroughDefaultAndPrefixedNamespaces)
{
    auto document = XMLDocument::parse(Document);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/@lastUpdate"), "2026-01-02");
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/Title/@usAscii"), "Clip & more");
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/Title/lib:Alias"), "Alias");
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/Device/Element[starts-with(@hardware,'PACKAGE')]/@software"),
              "Version 2.5");
    EXPECT_EQ(document->stringsForXPath("NonRealTimeMeta/KlvPacketTable/KlvPacket/@key"),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(document->stringForXPath("NonRealTimeMeta/Creator/@name").has_value());
    EXPECT_TRUE(document->stringsForXPath("not a path [").empty());

    // Nodes: elements with their attributes in order; other kinds as nothing.
    auto const elements = document->nodesForXPath("NonRealTimeMeta/Device/Element");
    ASSERT_EQ(elements.size(), 2u);
    ASSERT_TRUE(elements[1].has_value());
    EXPECT_EQ(elements[1]->name, "Element");
    EXPECT_EQ(elements[1]->attributes,
              (std::vector<std::pair<std::string, std::string>>{{"hardware", "PACKAGE1"}, {"software", "Version 2.5"}}));
    EXPECT_EQ(elements[1]->attribute("software"), "Version 2.5");
    EXPECT_EQ(elements[1]->attribute("firmware"), std::nullopt);
    auto const mixed = document->nodesForXPath("NonRealTimeMeta/Title/node() | NonRealTimeMeta/Title/@usAscii");
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_FALSE(mixed[0].has_value());
    EXPECT_EQ(mixed[1]->name, "Alias");
    EXPECT_EQ(XMLDocument::parse("<unclosed>"), nullptr);
}

TEST(XMLDocument, SettingMakesMissingComponentsAndRemovingTakesThemAway)
{
    auto document = XMLDocument::parse(Document);
    document->setStringForXPath(std::string("Maker <Inc>"), "NonRealTimeMeta/Creator/@name");
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/Creator/@name"), "Maker <Inc>");
    document->setStringForXPath(std::string("Text"), "NonRealTimeMeta/Description");
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/Description"), "Text");
    document->setStringForXPath(std::string("New alias"), "NonRealTimeMeta/Title/lib:Alias");
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/Title/lib:Alias"), "New alias");

    // Without a value nothing is made and what exists goes.
    document->setStringForXPath(std::nullopt, "NonRealTimeMeta/Missing/@x");
    EXPECT_FALSE(document->stringForXPath("NonRealTimeMeta/Missing").has_value());
    document->setStringForXPath(std::nullopt, "NonRealTimeMeta/Title/@usAscii");
    EXPECT_FALSE(document->stringForXPath("NonRealTimeMeta/Title/@usAscii").has_value());
    document->removeElementAtXPath("NonRealTimeMeta/Creator");
    EXPECT_FALSE(document->stringForXPath("NonRealTimeMeta/Creator/@name").has_value());
    // The root stays: its parent is no element.
    document->removeElementAtXPath("NonRealTimeMeta");
    EXPECT_TRUE(document->stringForXPath("NonRealTimeMeta/@lastUpdate").has_value());

    // Written out and read again, new elements sit in the document's namespace.
    auto again = XMLDocument::parse(document->xmlString());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->stringForXPath("NonRealTimeMeta/Description"), "Text");
    EXPECT_NE(document->xmlString().find("<Description>Text</Description>"), std::string::npos);
}

TEST(XMLDocument, ExternalEntitiesAreNotLoaded)
{
    auto document = XMLDocument::parse(R"(<?xml version="1.0"?>
<!DOCTYPE a [<!ENTITY secret SYSTEM "file:///etc/hostname">]>
<a>&secret;</a>)");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->stringForXPath("a"), "");
}

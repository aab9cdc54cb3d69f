/*
 * Exercises parsing, XPath queries, editing and output of XML documents, and the limits set on
 * hostile or oversized input. Most queries run against one shared sample with a default and a
 * prefixed namespace; the others parse small texts made for one rule. Failed parses give null and
 * can explain themselves through an error string, while a path that matches nothing gives an empty
 * result. Queries on the document start above the root element, except elementAtXPath, which
 * starts at the root like queries on a node handle.
 */
#include "Foundation/XMLDocument.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Foundation;

namespace {
// The tests rely on details of this text: Title has no white space around its only child, the
// usAscii value holds an escaped ampersand, and Device has two elements of the same name that only
// their attributes tell apart.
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
    // In XPath 1.0 a name without a prefix means no namespace, yet these elements are in the
    // default one. The paths match only because the class bridges that difference.
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/@lastUpdate"), "2026-01-02");
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/Title/@usAscii"), "Clip & more");
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/Title/lib:Alias"), "Alias");
    EXPECT_EQ(document->stringForXPath("NonRealTimeMeta/Device/Element[starts-with(@hardware,'PACKAGE')]/@software"),
              "Version 2.5");
    EXPECT_EQ(document->stringsForXPath("NonRealTimeMeta/KlvPacketTable/KlvPacket/@key"),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(document->stringForXPath("NonRealTimeMeta/Creator/@name").has_value());
    // A path that cannot be compiled gives an empty list, just like one that matches nothing, so
    // callers cannot tell the two apart here.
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
    // Results come in document order whatever the order in the union: the attribute of Title
    // precedes its child. The attribute keeps its place as an empty entry, so positions still line
    // up with the selected nodes, and the element's name comes without its prefix.
    auto const mixed = document->nodesForXPath("NonRealTimeMeta/Title/node() | NonRealTimeMeta/Title/@usAscii");
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_FALSE(mixed[0].has_value());
    EXPECT_EQ(mixed[1]->name, "Alias");
    EXPECT_EQ(XMLDocument::parse("<unclosed>"), nullptr);
}

TEST(XMLDocument, ATableOfEntriesIsReadInOneEvaluationAsEntryByEntryQueriesReadIt)
{
    // Entries with an attribute missing, one in another namespace of the
    // same local name, a reference in a value, and text between them.
    auto const document = XMLDocument::parse(R"(<T xmlns="urn:t" xmlns:o="urn:o">
  <E a="1" b="x &amp; y"/> text <E b="2"/>
  <E o:a="other" a="3" c="c"/><E/>
</T>)");
    ASSERT_NE(document, nullptr);
    std::vector<std::string_view> const names{"a", "b", "missing"};
    // The counter belongs to the thread and keeps running, so only the difference across the call
    // says anything. A table built by one query per cell would show up here as more than one.
    std::uint64_t const before = XMLDocument::evaluationsOnThisThread();
    auto const table = document->attributesForXPath("T/E", names);
    EXPECT_EQ(XMLDocument::evaluationsOnThisThread() - before, 1u);

    // What "(T/E)[i]/@name" selects, entry by entry, is the oracle.
    ASSERT_EQ(table.size(), document->stringsForXPath("T/E").size());
    // XPath counts from 1, hence i + 1. The parentheses make the index apply to the whole
    // selection in document order; without them it would count among the children of each parent.
    for (std::size_t i = 0; i < table.size(); ++i) {
        ASSERT_EQ(table[i].size(), names.size());
        for (std::size_t n = 0; n < names.size(); ++n) {
            SCOPED_TRACE(std::to_string(i) + " " + std::string(names[n]));
            EXPECT_EQ(table[i][n],
                      document->stringForXPath("(T/E)[" + std::to_string(i + 1) + "]/@" + std::string(names[n])));
        }
    }
    EXPECT_EQ(table[0][1], "x & y");
    // The third entry also has o:a="other" ahead of it. The unprefixed name must pick the
    // attribute without a namespace, not the first one with that local name.
    EXPECT_EQ(table[2][0], "3");
    // The path does match nodes, but none is an element, so there are no rows at all.
    EXPECT_TRUE(document->attributesForXPath("T/E/@a | T/text()", names).empty());
    EXPECT_TRUE(document->attributesForXPath("T/None", names).empty());
}

TEST(XMLDocument, SettingMakesMissingComponentsAndRemovingTakesThemAway)
{
    auto document = XMLDocument::parse(Document);
    // Creator does not exist yet, so the element is made first and then its attribute. The value
    // is passed as plain text; escaping the < is left to the output.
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
    // Matching the literal tag shows that the new element took neither a prefix nor a namespace
    // declaration of its own.
    EXPECT_NE(document->xmlString().find("<Description>Text</Description>"), std::string::npos);
}

TEST(XMLDocument, PrettyPrintingLaysOutElementsWhateverTheTextsLayout)
{
    // Laid out by hand (tabs, a stray blank line) or on one line: one form.
    std::string const expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE xmeml>\n"
                                 "<xmeml version=\"2\">\n"
                                 "  <clip>\n"
                                 "    <name>A &amp; B's \"cut\" &lt;1&gt;</name>\n"
                                 "    <lognote> </lognote>\n"
                                 "    <empty/>\n"
                                 "  </clip>\n"
                                 "</xmeml>\n";
    // Both texts hold the same content in different spellings, such as &apos; against a plain
    // apostrophe and <empty></empty> against <empty/>. White space between elements is layout and
    // is replaced, but the single space inside lognote is that element's whole content and has to
    // stay.
    for (char const* text :
         {"<?xml version=\"1.0\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"2\">\n\t<clip>\n\t\t<name>A &amp; B&apos;s "
          "&quot;cut&quot; &lt;1&gt;</name>\n\n\t\t<lognote> </lognote>\n\t<empty></empty></clip>\n\t</xmeml>",
          "<!DOCTYPE xmeml><xmeml version=\"2\"><clip><name>A &amp; B's \"cut\" &lt;1></name><lognote> </lognote>"
          "<empty/></clip></xmeml>"}) {
        auto const document = XMLDocument::parse(text);
        ASSERT_NE(document, nullptr);
        std::string const before = document->xmlString();
        EXPECT_EQ(document->formattedXMLString(), expected);
        // The document itself keeps its text's layout.
        EXPECT_EQ(document->xmlString(), before);
        // Reading the formatted text back shows that the escapes still stand for the same
        // characters.
        EXPECT_EQ(XMLDocument::parse(document->formattedXMLString())->stringForXPath("/xmeml/clip/name"),
                  "A & B's \"cut\" <1>");
    }
}

TEST(XMLDocument, ExternalEntitiesAreNotLoaded)
{
    auto document = XMLDocument::parse(R"(<?xml version="1.0"?>
<!DOCTYPE a [<!ENTITY secret SYSTEM "file:///etc/hostname">]>
<a>&secret;</a>)");
    ASSERT_NE(document, nullptr);
    // The document is still accepted; the reference to the external file merely adds no text.
    EXPECT_EQ(document->stringForXPath("a"), "");
}

TEST(XMLDocument, RefusalsSayWhyAndLoadNothing)
{
    struct Case {
        char const* what;
        std::string text;
        char const* reason; // a part of the error text
    };
    // The oversized text is nothing but spaces and would fail as XML anyway, so only the reason
    // shows that the size check, at one byte past the limit, turned it away.
    Case const cases[] = {
        {"unclosed", "<a><b></a>", "line 1"},
        {"not XML", "plain words", "line 1"},
        {"empty", "", "Document is empty"},
        {"over the limit", std::string(XMLDocument::MaximumSize + 1, ' '), "larger than 64 MiB"},
    };
    for (Case const& c : cases) {
        std::string error;
        auto const document = XMLDocument::parse(c.text, &error);
        EXPECT_EQ(document, nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }

    // A parameter entity of the internal subset names a file that would
    // declare an entity: the file is never read, so nothing expands.
    std::string const declarations =
        (std::filesystem::temp_directory_path() / ("skiffa-entities-" + std::to_string(::getpid()) + ".dtd")).string();
    // The process id in the name keeps runs side by side from sharing the file, and the temporary
    // stream closes it before the parse. The file really exists, so a parser that did load it
    // would produce the text LEAKED.
    std::ofstream(declarations) << "<!ENTITY leak \"LEAKED\">";
    std::string error;
    auto const document = XMLDocument::parse("<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + declarations +
                                                 "\"> %p;]>\n<a>&leak;</a>",
                                             &error);
    std::filesystem::remove(declarations);
    // Either outcome will do: the parse is refused because leak is undeclared, or it succeeds
    // without the file's text.
    EXPECT_TRUE(document == nullptr || document->stringForXPath("a") != "LEAKED") << error;

    // Entities nested ten deep, ten to a level: never a gigabyte of text.
    std::string bomb = "<!DOCTYPE a [<!ENTITY e0 \"lollollollol\">";
    // Each level refers ten times to the one below. e0 has 12 characters, so e1 stands for 120 and
    // e9 for 12 billion, all from a text of well under a kilobyte per level.
    for (int level = 1; level < 10; ++level) {
        bomb += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += "&e" + std::to_string(level - 1) + ";";
        bomb += "\">";
    }
    // The reference stands in an attribute and in element text, so that expansion is bounded in
    // both places.
    bomb += "]><a b=\"&e9;\">&e9;</a>";
    auto const exploded = XMLDocument::parse(bomb);
    // Refusing the document is fine too. If it is accepted, each value must stay below 1 MiB (1 <<
    // 20 bytes).
    if (exploded != nullptr) {
        EXPECT_LT(exploded->stringForXPath("a").value_or("").size(), std::size_t(1) << 20);
        EXPECT_LT(exploded->stringForXPath("a/@b").value_or("").size(), std::size_t(1) << 20);
    }
}

TEST(XMLDocument, NodeHandlesKeepTheirDocumentAndEvaluateFromThemselves)
{
    // Declared outside the block so that the handles outlive the document object they came from.
    // They have to keep the underlying tree alive themselves, or the reads after the block would
    // touch freed memory.
    std::optional<XMLDocument::Node> device;
    std::vector<XMLDocument::Node> attributes;
    {
        auto document = XMLDocument::parse(Document);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->rootElement().name(), "NonRealTimeMeta");
        // Above the root there is only the document node, which is no element and so does not
        // count as a parent.
        EXPECT_FALSE(document->rootElement().parent().has_value());
        // From the root element, paths start below it.
        device = document->elementAtXPath("Device");
        // The path would look for a NonRealTimeMeta inside the root element, where there is none.
        EXPECT_FALSE(document->elementAtXPath("NonRealTimeMeta/Device").has_value());
        EXPECT_FALSE(document->elementAtXPath("Device/@manufacturer").has_value()); // an attribute
        EXPECT_FALSE(document->elementAtXPath("Nothing").has_value());
        attributes =
            document->nodeHandlesForXPath("NonRealTimeMeta/Title/@usAscii | NonRealTimeMeta/Title/lib:Alias/text()");
    }
    // The document object is gone; its nodes are not.
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->kind(), XMLDocument::Node::Kind::Element);
    EXPECT_EQ(device->attribute("manufacturer"), "Maker");
    EXPECT_EQ(device->attribute("model"), std::nullopt);
    EXPECT_EQ(device->parent()->name(), "NonRealTimeMeta");
    // The path is relative to the Device node, so it needs no leading steps, and the nodes it
    // gives are handles that can be asked for their parent in turn.
    auto const elements = device->nodesForXPath("Element");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].attribute("hardware"), "BOARD");
    EXPECT_EQ(elements[1].parent()->name(), "Device");
    EXPECT_EQ(device->stringsForXPath("Element/@software"), (std::vector<std::string>{"Version 1.0", "Version 2.5"}));
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].kind(), XMLDocument::Node::Kind::Attribute);
    EXPECT_EQ(attributes[0].name(), "usAscii");
    EXPECT_EQ(attributes[0].stringValue(), "Clip & more");
    EXPECT_EQ(attributes[0].attribute("usAscii"), std::nullopt); // only elements have attributes
    EXPECT_EQ(attributes[1].kind(), XMLDocument::Node::Kind::Text);
    // A text node has no name of its own and does not borrow that of the element around it.
    EXPECT_EQ(attributes[1].name(), "");
    EXPECT_EQ(attributes[1].stringValue(), "Alias");
}

// The text that the printers make of SAX2 events: prolog, escapes, empty-
// element tags and the pretty printer's indentation.
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/XML/ParserSupport/AttributesImpl.h"
#include "ZentSDK/XML/ParserSupport/SAX2PrettyPrinter.h"
#include "ZentSDK/XML/ParserSupport/StdOutputStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace xercesc_x;

namespace {

constexpr char Prolog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

using Events = std::function<void(SAX2Printer&)>;

// The document that the pretty printer makes of the events, held against
// xmllint when it has a root element.
std::string print(Events const& events)
{
    std::ostringstream out;
    StdOutputStream stream(out);
    SAX2PrettyPrinter printer(&stream);
    printer.startDocument();
    events(printer);
    printer.endDocument();
    if (out.str() != Prolog) {
        EXPECT_EQ(xmllintFindings(out.str()), "") << out.str();
    }
    return out.str();
}

AttributesImpl const NoAttributes;

void start(SAX2Printer& printer, XMLCh const* name, AttributesImpl const& attributes = NoAttributes)
{
    printer.startElement(u"", name, name, attributes);
}

void end(SAX2Printer& printer, XMLCh const* name)
{
    printer.endElement(u"", name, name);
}

void text(SAX2Printer& printer, xstring const& chars)
{
    printer.characters(chars.data(), chars.size());
}

AttributesImpl attribute(xstring const& name, xstring const& value)
{
    return AttributesImpl({{u"", name, name, u"CDATA", value}});
}

} // namespace

TEST(SAX2Printer, WritesTheUtf8PrologFirst)
{
    EXPECT_EQ(print([](SAX2Printer&) {}), Prolog);
}

TEST(SAX2Printer, EscapesAttributesAndCharacterData)
{
    xstring const awkward = u"& < > \" ' \n \r \t \U0001F600";
    EXPECT_EQ(print([&](SAX2Printer& p) { start(p, u"r", attribute(u"v", awkward)), end(p, u"r"); }),
              std::string(Prolog) + "<r v=\"&amp; &lt; > &quot; ' &#xA; &#xD; &#x9; \xF0\x9F\x98\x80\"/>");
    EXPECT_EQ(print([&](SAX2Printer& p) { start(p, u"r"), text(p, awkward), end(p, u"r"); }),
              std::string(Prolog) + "<r>&amp; &lt; &gt; \" ' \n &#xD; \t \xF0\x9F\x98\x80</r>");
}

TEST(SAX2Printer, WritesAttributesInOrderAndPassesProcessingInstructions)
{
    AttributesImpl const attributes(
        {{u"", u"b", u"b", u"CDATA", u"1"}, {u"", u"a", u"a", u"CDATA", u"2"}, {u"", u"c", u"c", u"CDATA", u"3"}});
    EXPECT_EQ(print([&](SAX2Printer& p) {
                  start(p, u"r", attributes);
                  p.processingInstruction(u"pi", u"data");
                  p.processingInstruction(u"bare", nullptr);
                  p.ignorableWhitespace(u"  ", 2);
                  end(p, u"r");
              }),
              std::string(Prolog) + "<r b=\"1\" a=\"2\" c=\"3\"><?pi data?><?bare?></r>");
}

TEST(SAX2Printer, ExpandsNamespacesWhenAsked)
{
    std::ostringstream out;
    StdOutputStream stream(out);
    SAX2Printer printer(&stream, "UTF-8", xercesc::XMLFormatter::UnRep_CharRef, true);
    AttributesImpl const attributes({{u"urn:a", u"v", u"a:v", u"CDATA", u"1"}, {u"", u"w", u"w", u"CDATA", u"2"}});
    printer.startElement(u"urn:x", u"r", u"x:r", attributes);
    printer.startElement(u"", u"e", u"e", NoAttributes);
    printer.endElement(u"", u"e", u"e");
    printer.endElement(u"urn:x", u"r", u"x:r");
    EXPECT_EQ(out.str(), std::string(Prolog) + "<urn:x:r urn:a:v=\"1\" w=\"2\"><e/></urn:x:r>");
}

TEST(SAX2PrettyPrinter, IndentsElementContentButNotText)
{
    struct Case {
        char const* name;
        Events events;
        char const* text;
    } const cases[] = {
        {"container with children",
         [](SAX2Printer& p) {
             start(p, u"R"), text(p, u"\n");
             start(p, u"C"), text(p, u"\n");
             start(p, u"E"), end(p, u"E"), text(p, u"\n");
             end(p, u"C"), text(p, u"\n");
             end(p, u"R"), text(p, u"\n");
         },
         "<R>\n\t<C>\n\t\t<E/>\n\t</C>\n</R>\n"},
        {"container without children",
         [](SAX2Printer& p) {
             start(p, u"R"), text(p, u"\n");
             start(p, u"C"), text(p, u"\n"), end(p, u"C"), text(p, u"\n");
             end(p, u"R"), text(p, u"\n");
         },
         "<R>\n\t<C>\n\t</C>\n</R>\n"},
        {"text, ending in a line feed",
         [](SAX2Printer& p) {
             start(p, u"R"), text(p, u"\n");
             start(p, u"T"), text(p, u"line\n"), end(p, u"T"), text(p, u"\n");
             start(p, u"T"), text(p, u"\n"), text(p, u"x"), end(p, u"T"), text(p, u"\n");
             start(p, u"T"), text(p, u""), end(p, u"T"), text(p, u"\n");
             end(p, u"R"), text(p, u"\n");
         },
         "<R>\n\t<T>line\n</T>\n\t<T>\nx</T>\n\t<T></T>\n</R>\n"},
        {"child right after an open start tag keeps the depth",
         [](SAX2Printer& p) {
             start(p, u"R"), start(p, u"A"), text(p, u"\n");
             start(p, u"B"), end(p, u"B"), text(p, u"\n");
             end(p, u"A"), text(p, u"\n");
             end(p, u"R"), text(p, u"\n");
         },
         "<R>\t<A>\n\t\t<B/>\n\t</A>\n</R>\n"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(print(c.events), std::string(Prolog) + c.text) << c.name;
}

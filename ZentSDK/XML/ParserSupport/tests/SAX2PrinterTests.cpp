// The text that the printers make of SAX2 events: prolog, escapes, empty-
// element tags and the pretty printer's indentation.
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/XML/ParserSupport/AttributesImpl.h"
#include "ZentSDK/XML/ParserSupport/SAX2PrettyPrinter.h"
#include "ZentSDK/XML/ParserSupport/StdOutputStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace xercesc_x;

namespace {

// The printer's constructor writes this, so each expected text begins with it.
constexpr char Prolog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

using Events = std::function<void(SAX2Printer&)>;

// The document that the pretty printer makes of the events, held against
// xmllint when it has a root element.
std::string print(Events const& events)
{
    // The order of these three matters: the printer is destroyed first, and its destructor may
    // still flush into the stream, which in turn writes to the buffer.
    std::ostringstream out;
    StdOutputStream stream(out);
    SAX2PrettyPrinter printer(&stream);
    printer.startDocument();
    events(printer);
    printer.endDocument();
    // A prolog alone is not a well-formed document, so there is nothing for xmllint to accept.
    if (out.str() != Prolog) {
        EXPECT_EQ(xmllintFindings(out.str()), "") << out.str();
    }
    return out.str();
}

AttributesImpl const NoAttributes;

void start(SAX2Printer& printer, XMLCh const* name, AttributesImpl const& attributes = NoAttributes)
{
    // The elements of these tests have no namespace, so the local name serves as the qualified
    // name too.
    printer.startElement(u"", name, name, attributes);
}

void end(SAX2Printer& printer, XMLCh const* name)
{
    printer.endElement(u"", name, name);
}

void text(SAX2Printer& printer, xstring const& chars)
{
    // The length is passed on as it is, so an empty text still arrives as an event of length 0.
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
    // The last character lies outside the Basic Multilingual Plane: two 16-bit units here, four
    // UTF-8 bytes in the output.
    xstring const awkward = u"& < > \" ' \n \r \t \U0001F600";
    // In an attribute value the line feed, carriage return and tab become references, since a
    // parser would read the literal characters as spaces; > and the apostrophe stay.
    EXPECT_EQ(print([&](SAX2Printer& p) { start(p, u"r", attribute(u"v", awkward)), end(p, u"r"); }),
              std::string(Prolog) + "<r v=\"&amp; &lt; > &quot; ' &#xA; &#xD; &#x9; \xF0\x9F\x98\x80\"/>");
    // In character data the quotes, line feed and tab stay and > is escaped. The carriage return
    // still needs a reference, because a parser turns a literal one into a line feed.
    EXPECT_EQ(print([&](SAX2Printer& p) { start(p, u"r"), text(p, awkward), end(p, u"r"); }),
              std::string(Prolog) + "<r>&amp; &lt; &gt; \" ' \n &#xD; \t \xF0\x9F\x98\x80</r>");
}

namespace {

// What Xerces' formatter alone writes of a text under its escapes.
class FormattedText : public xercesc::XMLFormatTarget {
public:
    std::string of(xstring const& chars, xercesc::XMLFormatter::EscapeFlags escapes)
    {
        // One object serves many calls, so the text of the call before has to go first.
        text_.clear();
        // Built with the same encoding and handling of unrepresentable characters as the pretty
        // printer's own formatter, otherwise the comparison would prove nothing.
        xercesc::XMLFormatter formatter("UTF-8", static_cast<char const*>(nullptr), this,
                                        xercesc::XMLFormatter::NoEscapes, xercesc::XMLFormatter::UnRep_CharRef);
        formatter.formatBuf(chars.data(), chars.size(), escapes);
        return text_;
    }
    void writeChars(XMLByte const* bytes, XMLSize_t count, xercesc::XMLFormatter*) override
    {
        text_.append(reinterpret_cast<char const*>(bytes), count);
    }

private:
    std::string text_;
};

} // namespace

// The printer writes plain ASCII itself and hands every other character to
// the formatter: each character an XML document may hold, alone and in
// runs, comes out as the formatter alone writes it, in names, attribute
// values and character data.
TEST(SAX2Printer, WritesEveryCharacterAsTheFormatterDoes)
{
    // One character each, a pair of surrogates being one.
    std::vector<xstring> characters{u"\t", u"\n", u"\r"};
    // Runs through 0x7F, which the printer does not count as plain in attribute values and
    // character data.
    for (char16_t c = 0x20; c < 0x80; ++c)
        characters.push_back(xstring(1, c));
    // Chosen around the UTF-8 lengths: U+0080 and U+07FF are the first and last of two bytes,
    // U+0800 the first of three, and the last two take four.
    for (xstring const c : {u"\u0080", u"\u00e9", u"\u07ff", u"\u0800", u"\u4e2d", u"\ufffd", u"\U0001F600",
                            u"\U0010FFFD"})
        characters.push_back(c);
    xstring every;
    std::vector<xstring> texts;
    for (xstring const& c : characters) {
        every += c;
        // Puts the character alone between plain letters and then doubled at the end: & gives
        // a&b&&, which switches between the two ways of writing and ends on a run of two.
        texts.push_back(u"a" + c + u"b" + c + c);
    }
    // All the characters in one text, so that long runs and the changes between them are covered
    // too.
    texts.push_back(every);
    texts.push_back(u"\U0001F600\U0001F600 plain && \u00e9\u00e9");
    FormattedText formatted;
    for (xstring const& chars : texts) {
        SCOPED_TRACE(std::string(chars.begin(), chars.end()));
        // The markup is spelled out and only the two texts come from the formatter, each under the
        // escapes of its place.
        std::string const expected = std::string(Prolog) + "<r v=\"" +
                                     formatted.of(chars, xercesc::XMLFormatter::AttrEscapes) + "\">" +
                                     formatted.of(chars, xercesc::XMLFormatter::CharEscapes) + "</r>";
        EXPECT_EQ(print([&](SAX2Printer& p) { start(p, u"r", attribute(u"v", chars)), text(p, chars), end(p, u"r"); }),
                  expected);
    }
    // Mixes ASCII with characters of two, three and four bytes; names are written without escapes.
    xstring const name = u"\u00e9t\u4e2d-\U0001F600.x";
    EXPECT_EQ(print([&](SAX2Printer& p) { start(p, name.c_str()), end(p, name.c_str()); }),
              std::string(Prolog) + "<" + formatted.of(name, xercesc::XMLFormatter::NoEscapes) + "/>");
}

TEST(SAX2Printer, WritesAttributesInOrderAndPassesProcessingInstructions)
{
    // Deliberately not in alphabetical order, so sorting would be noticed.
    AttributesImpl const attributes(
        {{u"", u"b", u"b", u"CDATA", u"1"}, {u"", u"a", u"a", u"CDATA", u"2"}, {u"", u"c", u"c", u"CDATA", u"3"}});
    EXPECT_EQ(print([&](SAX2Printer& p) {
                  start(p, u"r", attributes);
                  // The first instruction closes the start tag, which is why the element ends with
                  // </r> and not as an empty-element tag.
                  p.processingInstruction(u"pi", u"data");
                  p.processingInstruction(u"bare", nullptr);
                  // Leaves no trace in the expected text.
                  p.ignorableWhitespace(u"  ", 2);
                  end(p, u"r");
              }),
              std::string(Prolog) + "<r b=\"1\" a=\"2\" c=\"3\"><?pi data?><?bare?></r>");
}

TEST(SAX2Printer, ExpandsNamespacesWhenAsked)
{
    std::ostringstream out;
    StdOutputStream stream(out);
    // Built directly, because print() uses the pretty printer, which always writes qualified
    // names.
    SAX2Printer printer(&stream, "UTF-8", xercesc::XMLFormatter::UnRep_CharRef, true);
    AttributesImpl const attributes({{u"urn:a", u"v", u"a:v", u"CDATA", u"1"}, {u"", u"w", u"w", u"CDATA", u"2"}});
    printer.startElement(u"urn:x", u"r", u"x:r", attributes);
    printer.startElement(u"", u"e", u"e", NoAttributes);
    printer.endElement(u"", u"e", u"e");
    printer.endElement(u"urn:x", u"r", u"x:r");
    // Read without endDocument(), since each event has already flushed. The prefixes x and a are
    // gone, and the names without a namespace stand alone.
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
             // C ends after a child and a line feed: the depth falls from 2 to 1 and the end tag
             // gets one tab.
             end(p, u"C"), text(p, u"\n");
             end(p, u"R"), text(p, u"\n");
         },
         "<R>\n\t<C>\n\t\t<E/>\n\t</C>\n</R>\n"},
        {"container without children",
         [](SAX2Printer& p) {
             start(p, u"R"), text(p, u"\n");
             // The line feed is the only content of C, so its end tag is indented although it has
             // no children.
             start(p, u"C"), text(p, u"\n"), end(p, u"C"), text(p, u"\n");
             end(p, u"R"), text(p, u"\n");
         },
         "<R>\n\t<C>\n\t</C>\n</R>\n"},
        {"text, ending in a line feed",
         [](SAX2Printer& p) {
             start(p, u"R"), text(p, u"\n");
             // This text ends in a line feed but is longer than one character, so it counts as
             // text and no tab may be added before </T>.
             start(p, u"T"), text(p, u"line\n"), end(p, u"T"), text(p, u"\n");
             // The lone line feed would allow tabs, but the x that follows makes the content text.
             start(p, u"T"), text(p, u"\n"), text(p, u"x"), end(p, u"T"), text(p, u"\n");
             // An empty text closes the start tag and counts as text, hence <T></T> without tabs.
             start(p, u"T"), text(p, u""), end(p, u"T"), text(p, u"\n");
             end(p, u"R"), text(p, u"\n");
         },
         "<R>\n\t<T>line\n</T>\n\t<T>\nx</T>\n\t<T></T>\n</R>\n"},
        {"child right after an open start tag keeps the depth",
         [](SAX2Printer& p) {
             // With no line feed between them, A follows <R> on the same line, still with its one
             // tab; B inside it gets two.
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

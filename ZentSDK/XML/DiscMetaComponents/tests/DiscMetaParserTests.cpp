// Reading DISCMETA.XML: every refusal with its code and message, what the
// reader accepts and how it is written back, the reader's rules inside
// another document, and the hostile documents.
#include "TestSupport/Fixtures.h"
#include "ZentSDK/TestSupport/DocumentFuzz.h"
#include "ZentSDK/TestSupport/HostileDocuments.h"
#include "ZentSDK/TestSupport/VolumeDocumentsFuzz.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/DiscMetaComponents/DiscMetaParser.h"
#include "ZentSDK/XML/DiscMetaManager.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_DISCMETA;
using xercesc_x::x2w;

namespace {

// Builds DISCMETA documents from string pieces and feeds them to DiscMetaParser, either directly
// or through DiscMetaManager, then checks the outcome. Refusal tests pass a table of broken
// documents to expectRefusals(), which compares code, message and source place. Acceptance tests
// send a document through rewritten(), which parses and serializes it, and compare the result with
// the text that written() spells out. EmbeddingParser reuses the element rules inside a foreign
// document. The identifier and date in Required appear again in written(), so the two must change
// together.
constexpr char Open[] = "<DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.1.00\" "
                        "xmlns:lib=\"urn:schemas-glimmerDisc:lib\">";
constexpr char Close[] = "</DiscMeta>";
// The two children a DiscMeta may not lack. Tests about anything else include them, so that a
// refusal comes from the part under test and not from a missing element.
constexpr char Required[] = "<MidunIdRef value=\"00112233445566778899AABBCCDDEEFF\"/>"
                            "<InitializedDate value=\"2007-03-14T09:26:53Z\"/>";

// Each child kind as an element that passes its own checks, around `inside`.
std::map<std::string, std::pair<std::string, std::string>> const Valid = {
    {"MidunIdRef", {"<MidunIdRef value=\"00\">", "</MidunIdRef>"}},
    {"InitializedDate", {"<InitializedDate value=\"2007-03-14T09:26:53Z\">", "</InitializedDate>"}},
    {"MainTitle", {"<MainTitle usAscii=\"t\">", "</MainTitle>"}},
    {"SubTitle", {"<SubTitle usAscii=\"s\">", "</SubTitle>"}},
    {"DiscKeyFrame", {"<DiscKeyFrame clipId=\"C0001\" frameCount=\"1\">", "</DiscKeyFrame>"}},
    {"UserSpecificDate", {"<UserSpecificDate type=\"t\" value=\"2007-03-14T09:26:53Z\">", "</UserSpecificDate>"}},
    {"UserDiscId", {"<UserDiscId value=\"u\">", "</UserDiscId>"}},
    {"Description", {"<Description>d", "</Description>"}},
};

// An unknown kind makes at() throw std::out_of_range. Calls nest: around("SubTitle",
// around("MainTitle", "")) gives a MainTitle with its usAscii inside a SubTitle with its own, so
// position is the one thing left to refuse.
std::string around(std::string const& kind, std::string const& inside)
{
    // The start text of Description already ends in "d", so that kind has a value even when
    // `inside` is empty.
    auto const& [start, end] = Valid.at(kind);
    return start + inside + end;
}

// The children come after the required pair, so a MidunIdRef or InitializedDate passed here is a
// second one in the document. That is accepted, because a later single child takes the place of an
// earlier one.
std::string document(std::string const& children)
{
    // The std::string conversion is needed because two character arrays cannot be joined with +.
    return Open + std::string(Required) + children + Close;
}

// Returns the element tree and lets the parser's exceptions through, which is what
// expectRefusals() catches by way of sdkFailure().
std::shared_ptr<DiscMetaElement> read(std::string const& text)
{
    std::istringstream in(text);
    return DiscMetaParser::exec(in);
}

// The document written without prefix from what `text` reads as.
std::string rewritten(std::string const& text)
{
    DiscMetaManager manager;
    std::istringstream in(text);
    manager.parse(in);
    std::ostringstream out;
    manager.serialize(out, nullptr);
    // A non-fatal check, so the text is still returned and the caller's comparison also reports
    // its difference.
    EXPECT_EQ(xmllintFindings(out.str()), "");
    return out.str();
}

// Spells the exact serialized text, down to tabs and newlines. An empty list gives a document with
// just the two required elements.
std::string written(std::initializer_list<std::string> children)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.1.00\" "
                       "xmlns:lib=\"urn:schemas-glimmerDisc:lib\">\n"
                       "\t<MidunIdRef value=\"00112233445566778899AABBCCDDEEFF\"/>\n"
                       "\t<InitializedDate value=\"2007-03-14T09:26:53Z\"/>\n";
    // One entry is one output line and gets a single tab here. A line nested deeper brings its own
    // extra tab, so "\t<lib:Alias>see</lib:Alias>" ends up indented by two.
    for (std::string const& child : children)
        text += "\t" + child + "\n";
    return text + "</DiscMeta>\n";
}

// One refused document with what its failure must say. The tables fill it by position, so the
// order of the fields matters, and an entry with three values keeps the default place.
struct Refusal {
    std::string name;
    std::string document;
    std::string message;
    // Names the source file that raises the failure. Cases refused by the shared tools or by a
    // value type override it, for example with "XMLParserTools.h" or "IdType.h".
    std::string place = "DiscMetaParser.cpp";
};

void expectRefusals(std::vector<Refusal> const& cases)
{
    for (Refusal const& c : cases) {
        // Adds the case name to a failure report, since all cases share the same assertion lines.
        SCOPED_TRACE(c.name);
        SDKFailure const failure = sdkFailure([&] { read(c.document); });
        EXPECT_EQ(failure.code, -2002);
        EXPECT_EQ(failure.text, "Error in DISCMETA.XML content (" + c.message + ")");
        // Compares just the beginning of the place, so whatever follows the expected prefix is
        // left open.
        EXPECT_TRUE(failure.place.starts_with(placeOf(c.place))) << failure.place;
    }
}

} // namespace

TEST(DiscMetaParser, RefusesTheDocumentsStructureRules)
{
    // Not const, because the loop further down appends to it. In the first case the unknown
    // elements are passed over without complaint, and the refusal comes from no DiscMeta having
    // been found.
    std::vector<Refusal> cases = {
        {"no DiscMeta", "<Other><Note/></Other>", "no root element", "XMLParserTools.h"},
        {"not well-formed", Open + std::string(Required), "unknown error on parsing DISCMETA", "XMLParserTools.cpp"},
        {"empty stream", "", "unknown error on parsing DISCMETA", "XMLParserTools.cpp"},
        {"text that is not XML", "DiscMeta", "unknown error on parsing DISCMETA", "XMLParserTools.cpp"},
        {"undeclared prefix", "<dm:DiscMeta/>", "unknown error on parsing DISCMETA", "XMLParserTools.cpp"},
        {"nested DiscMeta", document("<DiscMeta/>"), "nested DiscMeta element"},
        {"xmlns of another version", "<DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.2.00\"/>",
         "unknown xmlns attribute value: urn:schemas-glimmerDisc:discMeta:ver.2.00"},
        {"xmlns:lib of another namespace", "<DiscMeta xmlns:lib=\"urn:schemas-glimmerDisc:library\"/>",
         "unknown xmlns:lib attribute value: urn:schemas-glimmerDisc:library"},
        {"Alias under DiscMeta", document("<lib:Alias>a</lib:Alias>"), "Alias is not a child of MainTitle or SubTitle"},
        {"Alias outside DiscMeta", "<Other><Alias>a</Alias></Other>", "Alias is not a child of MainTitle or SubTitle"},
        {"MainTitle in SubTitle", document(around("SubTitle", around("MainTitle", ""))),
         "illegal parent of MainTitle element"},
        {"MidunIdRef in Description", document(around("Description", around("MidunIdRef", ""))),
         "illegal parent of MidunIdRef element"},
        {"UserSpecificDate in DiscKeyFrame", document(around("DiscKeyFrame", around("UserSpecificDate", ""))),
         "illegal parent of UserSpecificDate element"},
        {"nested Alias", document(around("MainTitle", "<lib:Alias>a<lib:Alias>b</lib:Alias></lib:Alias>")),
         "nested Alias element"},
        {"no MidunIdRef", Open + std::string("<InitializedDate value=\"2007-03-14T09:26:53Z\"/>") + Close,
         "MidunIdRef element non-existent"},
        {"no InitializedDate", Open + std::string("<MidunIdRef value=\"00\"/>") + Close,
         "InitializedDate element non-existent"},
        {"Alias without text", document(around("SubTitle", "<lib:Alias xml:lang=\"en\"></lib:Alias>")),
         "no value in Alias"},
        {"Alias with only a comment", document(around("SubTitle", "<lib:Alias><!-- x --></lib:Alias>")),
         "no value in Alias"},
        {"Description without text", document("<Description/>"), "no value in Description"},
    };
    // Every child kind outside DiscMeta, and inside an element of its kind.
    for (auto const& [kind, element] : Valid) {
        // The element itself is valid, so its parent is what gets refused. With the nested case
        // below, the eight kinds in Valid add sixteen cases.
        cases.push_back({kind + " outside DiscMeta", "<Other>" + around(kind, "") + "</Other>",
                         kind + " element is not a child of DiscMeta"});
        // For MainTitle this puts a complete MainTitle directly inside another one. The message
        // must be the "nested" one and not "illegal parent", which is kept for a different kind as
        // parent.
        cases.push_back({"nested " + kind, document(around(kind, around(kind, ""))), "nested " + kind + " element"});
    }
    // Runs after the loop so that the written-out and the generated cases are checked together.
    expectRefusals(cases);
}

TEST(DiscMetaParser, RefusesAttributesAndValuesEachKindDoesNotTake)
{
    // Attributes are reported by local name, so xml:lang on a Description appears as "lang". The
    // two long texts both hold 1048577 characters, one past the limit: the Alias reaches it as
    // 524288 + 524288 + 1 around an element, which shows that the count runs on across pieces. The
    // limit is also written out in the expected message, so changing MaximumValueLength means
    // changing that text too.
    expectRefusals({
        {"extra attribute", document("<MidunIdRef value=\"00\" extra=\"1\"/>"), "unknown attribute: extra",
         "XMLParserTools.h"},
        {"attribute on Description", document("<Description xml:lang=\"en\">d</Description>"),
         "unknown attribute: lang", "XMLParserTools.h"},
        {"unqualified lang on Alias", document(around("MainTitle", "<lib:Alias lang=\"en\">a</lib:Alias>")),
         "unknown attribute: lang", "XMLParserTools.h"},
        {"no value in MidunIdRef", document("<MidunIdRef/>"), "no value in MidunIdRef"},
        {"no value in InitializedDate", document("<InitializedDate/>"), "no value in InitializedDate"},
        {"no usAscii in MainTitle", document("<MainTitle/>"), "no usAscii in MainTitle"},
        {"no usAscii in SubTitle", document("<SubTitle/>"), "no usAscii in SubTitle"},
        {"no clipId", document("<DiscKeyFrame frameCount=\"1\"/>"), "no clipId in DiscKeyFrame"},
        {"no frameCount", document("<DiscKeyFrame clipId=\"C0001\"/>"), "no frameCount in DiscKeyFrame"},
        {"no type", document("<UserSpecificDate value=\"2007-03-14T09:26:53Z\"/>"), "no type in UserSpecificDate"},
        {"no date", document("<UserSpecificDate type=\"t\"/>"), "no value in UserSpecificDate"},
        {"no value in UserDiscId", document("<UserDiscId/>"), "no value in UserDiscId"},
        {"empty MidunIdRef", document("<MidunIdRef value=\"\"/>"), "hexBinary, invalid string", "HexBinaryType.h"},
        {"MidunIdRef not hexadecimal", document("<MidunIdRef value=\"X0\"/>"), "hexBinary, invalid character",
         "HexBinaryType.h"},
        {"month 13", document("<InitializedDate value=\"2007-13-01T00:00:00Z\"/>"), "month out of range",
         "DateTimeType.h"},
        {"short date", document("<UserSpecificDate type=\"t\" value=\"2007-03-14\"/>"), "invalid string length",
         "DateTimeType.h"},
        {"year 0", document("<UserSpecificDate type=\"t\" value=\"0000-03-14T00:00:00Z\"/>"), "year out of range",
         "DateTimeType.h"},
        {"clip id of zeros", document("<DiscKeyFrame clipId=\"C0000\" frameCount=\"1\"/>"), "invalid id",
         "IdType.h"},
        {"clip id of another letter", document("<DiscKeyFrame clipId=\"D0001\" frameCount=\"1\"/>"), "invalid id",
         "IdType.h"},
        {"empty frame count", document("<DiscKeyFrame clipId=\"C0001\" frameCount=\"\"/>"), "invalid string length",
         "IntegerType.h"},
        {"frame count of 10^12", document("<DiscKeyFrame clipId=\"C0001\" frameCount=\"1000000000000\"/>"),
         "value exceeds the limit", "IntegerType.h"},
        {"frame count 1e9", document("<DiscKeyFrame clipId=\"C0001\" frameCount=\"1e9\"/>"), "invalid string",
         "IntegerType.h"},
        {"frame count after a blank", document("<DiscKeyFrame clipId=\"C0001\" frameCount=\" 5\"/>"),
         "invalid string", "IntegerType.h"},
        // Text past the value limit, in any number of pieces.
        {"a Description past the limit",
         document("<Description>" + std::string(ZENTCORE::GDXML::MaximumValueLength + 1, 'd') + "</Description>"),
         "DISCMETA: a text longer than 1048576 characters", "XMLParserTools.cpp"},
        {"an Alias past the limit around an element",
         document(around("MainTitle", "<lib:Alias>" + std::string(ZENTCORE::GDXML::MaximumValueLength / 2, 'a') +
                                          "<x/>" + std::string(ZENTCORE::GDXML::MaximumValueLength / 2, 'a') +
                                          "a</lib:Alias>")),
         "DISCMETA: a text longer than 1048576 characters", "XMLParserTools.cpp"},
    });
}

TEST(DiscMetaParser, ReadsChildrenInAnyOrderAndWritesThemInTheDocumentsOrder)
{
    // The smallest accepted document: no optional children, and none are invented on writing.
    EXPECT_EQ(rewritten(document("")), written({}));
    // The last Alias within a title wins as well, so "zwei" with its language replaces "one". An
    // Alias without the lib prefix is accepted. The short MidunIdRef "00" must lose to the later
    // full value, or the fixed head from written() would not match.
    std::string const scattered =
        Open + std::string("<Description>second &amp; last</Description>") + "<SubTitle usAscii=\"b\"/>" +
        "<UserSpecificDate type=\"u1\" value=\"2007-03-15T06:00:00Z\"/>" + "<MidunIdRef value=\"00\"/>" +
        "<SubTitle usAscii=\"c\"><Alias>see</Alias></SubTitle>" + "<DiscKeyFrame clipId=\"E0001\" frameCount=\"0\"/>" +
        "<UserSpecificDate type=\"u2\" value=\"2007-03-16T06:00:00Z\"/>" + "<MainTitle usAscii=\"first\"/>" +
        "<InitializedDate value=\"2007-03-14T09:26:53Z\"/>" + "<UserDiscId value=\"first\"/>" +
        // Second single children replace the first ones.
        "<MidunIdRef value=\"00112233445566778899AABBCCDDEEFF\"/>" + "<UserDiscId value=\"second\"/>" +
        "<MainTitle usAscii=\"second\"><lib:Alias>one</lib:Alias><lib:Alias xml:lang=\"de\">zwei</lib:Alias>"
        "</MainTitle>" +
        "<SubTitle usAscii=\"d\"/>" + Close;
    // Repeatable kinds keep their order of arrival, as SubTitle b, c, d and dates u1, u2 show.
    // Kinds are regrouped: the Description that came first is written last. Its ampersand is
    // decoded on reading and escaped again on writing.
    EXPECT_EQ(rewritten(scattered), written({
                                        "<MainTitle usAscii=\"second\">",
                                        "\t<lib:Alias xml:lang=\"de\">zwei</lib:Alias>",
                                        "</MainTitle>",
                                        "<SubTitle usAscii=\"b\"/>",
                                        "<SubTitle usAscii=\"c\">",
                                        "\t<lib:Alias>see</lib:Alias>",
                                        "</SubTitle>",
                                        "<SubTitle usAscii=\"d\"/>",
                                        "<DiscKeyFrame clipId=\"E0001\" frameCount=\"0\"/>",
                                        "<UserSpecificDate type=\"u1\" value=\"2007-03-15T06:00:00Z\"/>",
                                        "<UserSpecificDate type=\"u2\" value=\"2007-03-16T06:00:00Z\"/>",
                                        "<UserDiscId value=\"second\"/>",
                                        "<Description>second &amp; last</Description>",
                                    }));
}

TEST(DiscMetaParser, AcceptsEveryNamespaceFormAndOtherElements)
{
    // One expected text serves all the forms, because the writer puts out its own fixed namespaces
    // whatever the input declared. The root also takes attributes such as `note`, while an unknown
    // attribute on a child is refused.
    std::string const expected = written({"<UserDiscId value=\"u\"/>"});
    // These children have no prefix, so they fit the three unprefixed openings in the loop. The
    // prefixed document below has to spell out its own.
    std::string const children = std::string(Required) + "<UserDiscId value=\"u\"/>";
    for (std::string const open : {
             "<DiscMeta>",
             "<DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta\">",
             "<DiscMeta xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"a b\" note=\"n\">",
         }) {
        SCOPED_TRACE(open);
        EXPECT_EQ(rewritten(open + children + Close), expected);
    }
    // Prefixed, in another namespace, with declarations on the children.
    EXPECT_EQ(rewritten("<dm:DiscMeta xmlns:dm=\"urn:other\"><dm:MidunIdRef xmlns:x=\"urn:x\" "
                        "value=\"00112233445566778899AABBCCDDEEFF\"/><dm:InitializedDate "
                        "value=\"2007-03-14T09:26:53Z\"/><dm:UserDiscId value=\"u\"/></dm:DiscMeta>"),
              expected);
    // Unknown elements are passed over; their text counts inside an Alias or
    // a Description only.
    EXPECT_EQ(rewritten(document("<Note>n<Inner/></Note><Description>a<Note>b</Note>c</Description>"
                                 "<SubTitle usAscii=\"s\"><lib:Alias><x:y xmlns:x=\"urn:x\">in</x:y></lib:Alias>"
                                 "<Note>out</Note></SubTitle>")),
              written({"<SubTitle usAscii=\"s\">", "\t<lib:Alias>in</lib:Alias>", "</SubTitle>",
                       "<Description>abc</Description>"}));
}

TEST(DiscMetaParser, TextComesWholeWhateverPiecesTheReaderDeliversItIn)
{
    // SAX lets a parser hand over one run of text in several characters() calls, so the reader has
    // to append and not overwrite. Entities, character references and CDATA sections in a long
    // text make such splits likely.
    std::string text;
    std::wstring expected;
    for (int i = 0; i < 200; ++i) {
        // Each round yields ten characters, so the whole value has 2000. The "<c>" is text because
        // it stands in a CDATA section, and the newline comes from a character reference.
        text += "a &amp; b&#x20AC;&#10;<![CDATA[<c>]]>";
        expected += L"a & b\u20AC\n<c>";
    }
    // The same text goes into an Alias and a Description, the two elements whose content is
    // collected as their value.
    auto const root = read(document("<MainTitle usAscii=\"t\"><lib:Alias>" + text + "</lib:Alias></MainTitle>"
                                     "<Description>" + text + "</Description>"));
    EXPECT_EQ(root->getDescription()->getValueAsString(), expected);
    EXPECT_EQ(root->getMainTitle()->getAlias()->getValueAsString(), expected);
    // A missing xml:lang stays unset and gets no default.
    EXPECT_TRUE(root->getMainTitle()->getAlias()->isXmlLangEmpty());
}

TEST(DiscMetaParser, ReadsWhatItWritesWithAPrefix)
{
    std::string const text = document("<MainTitle usAscii=\"t\"><lib:Alias xml:lang=\"fr\">titre</lib:Alias>"
                                      "</MainTitle><SubTitle usAscii=\"s\"><lib:Alias>sous</lib:Alias></SubTitle>");
    DiscMetaManager manager;
    std::istringstream in(text);
    manager.parse(in);
    std::ostringstream prefixed;
    manager.serialize(prefixed, L"dm");
    EXPECT_EQ(xmllintFindings(prefixed.str()), "");
    // Each lib:Alias carries its own declaration of the library namespace.
    ASSERT_NE(prefixed.str().find("<lib:Alias xmlns:lib="), std::string::npos);
    // Both sides are written without a prefix, so the choice of prefix drops out and just the
    // content is compared.
    EXPECT_EQ(rewritten(prefixed.str()), rewritten(text));
}

namespace {

// A reader of another document (code -2014) that holds a DiscMeta element
// somewhere inside and reads it with the disc metadata rules.
class EmbeddingParser : public DocumentParser<DiscMetaElement> {
public:
    explicit EmbeddingParser(xercesc::SAX2XMLReader* parent) : DocumentParser(parent) {}

    static std::shared_ptr<DiscMetaElement> exec(std::istream& in)
    {
        // The document constant decides the code and name in failures: -2014 and "MediaProfile" in
        // place of -2002 and "DISCMETA.XML".
        return readDocument<EmbeddingParser>(in, MediaProfileDocument);
    }

    // Namespace and qualified name are ignored, so dm:DiscMeta is recognized just like DiscMeta.
    void startElement(XMLCh const*, XMLCh const* localname, XMLCh const*,
                      xercesc::Attributes const& attributes) override
    {
        // Starts the reading at the first DiscMeta. The optional stays filled afterwards, so a
        // DiscMeta nested inside goes on to the rules, and one after the end is ignored.
        if (!reading_ && x2w(localname) == L"DiscMeta")
            reading_.emplace(MediaProfileDocument);
        // Must follow the emplace above, so that the start of DiscMeta itself also reaches the
        // reading.
        if (active())
            reading_->startElement(localname, attributes);
    }
    // Ends of elements outside the DiscMeta are dropped, just as their starts were, so the reading
    // sees balanced pairs.
    void endElement(XMLCh const*, XMLCh const* localname, XMLCh const*) override
    {
        if (!active())
            return;
        reading_->endElement(localname);
        // Has to be asked after endElement(), since it is the closing DiscMeta that completes the
        // reading. From then on active() is false and the rest of the outer document is skipped.
        if (reading_->isComplete())
            root_ = reading_->getRoot();
    }
    void characters(XMLCh const* chars, XMLSize_t length) override
    {
        if (active())
            reading_->characters(chars, length);
    }

private:
    // False before the first DiscMeta and again once it is complete. All three handlers depend on
    // it to keep foreign content away from the rules.
    bool active() const { return reading_ && !reading_->isComplete(); }

    std::optional<DiscMetaReading> reading_;
};

} // namespace

TEST(DiscMetaParser, ItsRulesReadADiscMetaInsideAnotherDocument)
{
    // As the media profile embeds it: prefixed, the library namespace
    // declared again on each Alias.
    DiscMetaManager manager;
    std::istringstream in(document("<SubTitle usAscii=\"s\"><lib:Alias>a</lib:Alias></SubTitle>"));
    manager.parse(in);
    std::ostringstream embedded;
    manager.serialize(embedded, L"dm");
    EXPECT_EQ(xmllintFindings(embedded.str()), "");
    // Drops the first line, the XML declaration, which may stand only at the very start of a
    // document and would make the outer one ill-formed.
    std::string const body = embedded.str().substr(embedded.str().find('\n') + 1);
    // The trailing MidunIdRef is not hexadecimal and the Description is empty. Either would be
    // refused if it reached the disc metadata rules, so a successful read shows that they stop at
    // the closing DiscMeta.
    std::string const outer =
        "<Profile><Properties><Metadata type=\"text/xml\">" + body + "</Metadata></Properties>"
        "<Contents><MidunIdRef value=\"after the embedded document\"/><Description/></Contents></Profile>";
    std::istringstream text(outer);
    auto const root = EmbeddingParser::exec(text);
    // Fatal, because the lines below dereference the root.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getSubTitle(0)->getAlias()->getValueAsString(), L"a");
    DiscMetaManager again;
    again.setRoot(root);
    std::ostringstream out;
    again.serialize(out, L"dm");
    // Exact equality: writing the embedded element again with the same prefix must reproduce the
    // standalone document, declaration line included.
    EXPECT_EQ(out.str(), embedded.str());

    // Its failures carry the other document's code.
    for (auto const& [inner, message] : std::vector<std::pair<std::string, std::string>>{
             {"<DiscMeta><MidunIdRef/></DiscMeta>", "no value in MidunIdRef"},
             {"<DiscMeta><MidunIdRef value=\"00\"/></DiscMeta>", "InitializedDate element non-existent"},
             {"<DiscMeta><DiscKeyFrame clipId=\"C0001\" frameCount=\"-1\"/></DiscMeta>", "value exceeds the limit"},
         }) {
        // The first and third documents also lack required elements, yet must fail on the bad
        // value: an element's own checks come before the completeness check at the end of
        // DiscMeta. A frame count of -1 is read as a number and then refused by its range.
        std::istringstream broken("<Profile><Metadata>" + inner + "</Metadata></Profile>");
        SDKFailure const failure = sdkFailure([&] { EmbeddingParser::exec(broken); });
        EXPECT_EQ(failure.code, -2014);
        EXPECT_EQ(failure.text, "Error in MediaProfile content (" + message + ")");
    }
}

TEST(DiscMetaParser, HostileDocumentsAreRefused)
{
    // Builds a document that is complete apart from the two inserted parts. `attributes` directly
    // follows the element name, so it has to bring its own leading blank.
    DocumentShape const shape{"DiscMeta", [](std::string const& attributes, std::string const& text) {
                                  return "<DiscMeta" + attributes + ">" + Required + "<Description>" + text +
                                         "</Description></DiscMeta>";
                              }};
    expectHostileDocumentsRefused(shape, DiscMetaDocument, [](std::istream& in) { DiscMetaParser::exec(in); });
}

TEST(DiscMetaParser, TheFuzzEntryPointTakesDamagedDocuments)
{
    std::string const fixture = readFileText(XML_FIXTURE_DIR "/discmeta-full.xml");
    // Fatal, since damaged copies of an empty fixture would test nothing.
    ASSERT_FALSE(fixture.empty());
    for (std::string const& input : DocumentFuzz::damagedCopies(fixture))
        EXPECT_EQ(fuzzDiscMeta(reinterpret_cast<std::uint8_t const*>(input.data()), input.size()), 0);
}

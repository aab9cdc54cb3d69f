// Writing and reading a whole document through a manager: the on-disk text,
// the mapping of every failure to the library exception, and what a failure
// leaves behind.
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/Streams.h"
#include "ZentSDK/TestSupport/TestDocument.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/ParserSupport/SAX2PrettyPrinter.h"
#include "ZentSDK/XML/ParserSupport/StdOutputStream.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace TestDocument;
using ZENTCORE::SDKException;

namespace {

// One tab per level and a line feed after each tag. The tests compare whole strings, so a change
// of layout in the printer shows up here.
constexpr char WorkedExample[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<R xmlns=\"urn:n\">\n"
                                 "\t<A a=\"1\"/>\n"
                                 "\t<C>\n"
                                 "\t\t<E/>\n"
                                 "\t</C>\n"
                                 "</R>\n";

// The same tree under the prefix p. Element names and the namespace declaration take the prefix,
// while the attribute a stays bare, as an attribute without prefix belongs to no namespace.
constexpr char PrefixedExample[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<p:R xmlns:p=\"urn:n\">\n"
                                   "\t<p:A a=\"1\"/>\n"
                                   "\t<p:C>\n"
                                   "\t\t<p:E/>\n"
                                   "\t</p:C>\n"
                                   "</p:R>\n";

// A root with namespace urn:n, an attribute-only child A with a="1" and a
// container C holding one attribute-less E.
std::shared_ptr<TestRootElement> workedExample()
{
    auto const root = std::make_shared<TestRootElement>();
    root->setXmlns(L"urn:n");
    // Makes A and C, which the next two lines reach through their getters, so it has to come
    // first.
    root->createChildElements();
    root->getA()->setA(std::wstring(L"1"));
    root->getC()->push_backE(std::make_shared<TestEmptyElement>());
    return root;
}

// Uses a new stream for each call, so a result never holds text of an earlier write. Failures pass
// through to the caller.
std::string written(TestManager& manager, wchar_t const* prefix)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    return out.str();
}

} // namespace

TEST(GenericXMLManager, WritesTheWorkedExampleByteForByte)
{
    TestManager manager;
    manager.setRoot(workedExample());
    EXPECT_EQ(written(manager, nullptr), WorkedExample);
    // xmllint judges the text independently of the library's own reader, which might accept its
    // own mistakes.
    EXPECT_EQ(xmllintFindings(WorkedExample), "");
    EXPECT_EQ(written(manager, L"p"), PrefixedExample);
    EXPECT_EQ(xmllintFindings(PrefixedExample), "");
}

TEST(GenericXMLManager, ReadsBackWhatItWrites)
{
    auto const root = workedExample();
    // An XML reader turns a raw tab, carriage return or line feed in an attribute value into a
    // space. These survive the round trip only when written as character references.
    root->setNote(std::wstring(L"\"quoted\" & <tabbed>\t\r\n\u00e9\U0001F600"));
    root->setT(std::make_shared<TestTextElement>());
    // In element text a raw CR LF pair would be read as a single LF, and the spaces at both ends
    // must not be trimmed. The last character lies outside the 16-bit range and takes two UTF-16
    // units.
    root->getT()->setValue(std::wstring(L" a & b < c > d\r\n\t\u4e2d\U0001F600 "));
    // The cast gives both entries one type; a plain nullptr beside L"p" would leave the list's
    // type undeducible.
    for (wchar_t const* prefix : {static_cast<wchar_t const*>(nullptr), L"p"}) {
        TestManager manager;
        manager.setRoot(root);
        std::string const first = written(manager, prefix);
        EXPECT_EQ(xmllintFindings(first), "") << first;

        TestManager reader;
        std::istringstream in(first);
        reader.parse(in);
        EXPECT_EQ(reader.getRoot()->getNoteAsString(), root->getNoteAsString());
        EXPECT_EQ(reader.getRoot()->getT()->getValueAsString(), root->getT()->getValueAsString());
        // Writing the tree again and comparing the texts also catches losses that the two getters
        // above do not look at.
        EXPECT_EQ(written(reader, prefix), first);
    }
}

TEST(GenericXMLManager, MapsEveryReadingFailureToTheDocumentsCode)
{
    struct Case {
        char const* name;
        std::string document;
        std::string text; // empty: the document is read
        std::string place = "XMLParserTools.cpp";
    } const cases[] = {
        {"empty stream", "", "unknown error on parsing DISCMETA"},
        {"malformed", "<R xmlns='urn:test'><A a='1'></R>", "unknown error on parsing DISCMETA"},
        {"text after the root", "<R/>junk", "unknown error on parsing DISCMETA"},
        {"bad UTF-8", "<R note='a\xFF" "b'/>", "unknown error on parsing DISCMETA"},
        {"undeclared prefix", "<x:R/>", "unknown error on parsing DISCMETA"},
        {"no root element", "<Other><A a='1'/></Other>", "no root element", "XMLParserTools.h"},
        {"value refused", "<R><A a='bad'/></R>", "invalid value", "TestDocument.cpp"},
        {"parser's own check", "<R><Z/></R>", "unknown element: Z", "TestDocument.cpp"},
        {"unknown attribute", "<R><A a='1' b='2'/></R>", "unknown attribute: b", "XMLParserTools.h"},
        {"namespace declarations are not attributes",
         "<R xmlns='urn:test' xmlns:lib='urn:lib'><A xmlns:lib='urn:lib' xmlns='urn:test' a='1'/></R>", ""},
        {"a prefixed document", "<?xml version='1.0'?>\n<p:R xmlns:p='urn:n'><p:A a='1'/></p:R>", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TestManager manager;
        // Each case starts from a known tree, so comparing pointers afterwards tells whether parse
        // replaced the root or left it.
        auto const previous = workedExample();
        manager.setRoot(previous);
        std::istringstream in(c.document);
        SDKFailure const failure = sdkFailure([&] { manager.parse(in); });
        if (c.text.empty()) {
            // Code 0 stands for no exception here; a document that was read must have brought a
            // new root.
            EXPECT_EQ(failure.code, 0) << failure.text;
            EXPECT_NE(manager.getRoot(), previous);
            continue;
        }
        EXPECT_EQ(failure.code, -2002);
        // For the row with element Z this gives "Error in DISCMETA.XML content (unknown element:
        // Z)".
        EXPECT_EQ(failure.text, "Error in DISCMETA.XML content (" + c.text + ")");
        // The place shows which code refused the document: XMLParserTools.cpp for the catch-all in
        // runReading, XMLParserTools.h for the root check and readAttributes, TestDocument.cpp for
        // a value or parser check, whose own file is kept.
        EXPECT_TRUE(failure.place.starts_with(placeOf(c.place))) << failure.place;
        EXPECT_EQ(manager.getRoot(), previous) << "a failed parse keeps the tree";
    }
}

TEST(GenericXMLManager, AFailedSerializeWritesNothing)
{
    TestManager manager;
    std::ostringstream out;
    SDKFailure failure = sdkFailure([&] { manager.serialize(out, nullptr); });
    EXPECT_EQ(failure.code, -1);
    EXPECT_EQ(failure.text, "Internal ZentSDK error (no root element)");

    manager.createChildElements(); // A without its required value, after C
    failure = sdkFailure([&] { manager.serialize(out, nullptr); });
    EXPECT_EQ(failure.code, -1);
    // This starts as an XMLException in the value type. The manager changes the type and adds the
    // code, but the place still names the file that threw.
    EXPECT_EQ(failure.text, "Internal ZentSDK error (value is not set)");
    EXPECT_TRUE(failure.place.starts_with(placeOf("TestDocument.cpp"))) << failure.place;
    // The stream served both failed calls. In the second, C had already been serialized when A
    // failed, so this proves that a partial document is held back.
    EXPECT_EQ(out.str(), "");
}

// A prefix is refused, and nothing written, when the document under it
// would not be namespace-correct: the test document's kind binds "lib".
TEST(GenericXMLManager, APrefixThatBreaksTheNamespacesIsRefused)
{
    TestManager manager;
    manager.setRoot(workedExample());
    for (wchar_t const* prefix : {L"", L"xml", L"xmlns", L"a:b", L"1x", L"a b", L"-", L"lib"}) {
        std::string const name = util::narrow(prefix);
        SCOPED_TRACE(name);
        std::ostringstream out;
        SDKFailure const failure = sdkFailure([&] { manager.serialize(out, prefix); });
        EXPECT_EQ(failure.code, -1);
        // The empty prefix is refused as well, with the message (invalid prefix: ""). At the
        // manager only null means no prefix, while an element by itself takes "" that way too.
        EXPECT_EQ(failure.text, "Internal ZentSDK error (invalid prefix: \"" + name + "\")");
        EXPECT_EQ(out.str(), "");
    }
    // "xml2" and "libs" merely begin like refused names: the check compares whole prefixes.
    // Letters beyond ASCII are allowed.
    for (wchar_t const* prefix : {L"p", L"_x.y-z", L"\u00e9t\u00e9", L"xml2", L"libs"}) {
        SCOPED_TRACE(util::narrow(prefix));
        std::string const text = written(manager, prefix);
        EXPECT_EQ(xmllintFindings(text), "") << text;
        TestManager again;
        std::istringstream in(text);
        again.parse(in);
        EXPECT_EQ(written(again, prefix), text);
    }
}

TEST(GenericXMLManager, AFullMediumIsAWriteErrorAndGetsNoPartOfTheDocument)
{
    TestManager manager;
    manager.setRoot(workedExample());
    // The document has 92 characters and sizeof adds the closing zero, so the device gets 93 / 2 =
    // 46, too few for the whole text.
    FullDevice full(sizeof WorkedExample / 2);
    std::ostream out(&full);
    SDKFailure const failure = sdkFailure([&] { manager.serialize(out, nullptr); });
    EXPECT_EQ(failure.code, -1400);
    EXPECT_EQ(failure.text, "File write error (DISCMETA)");
    EXPECT_EQ(full.written, "");
    EXPECT_EQ(full.writes, 1) << "one write, not one per chunk";

    FullDevice roomy(1 << 20);
    std::ostream good(&roomy);
    manager.serialize(good, L"p");
    // Drives the printer without the manager, to show that the manager adds and drops nothing on
    // the way to the stream.
    std::ostringstream direct; // what the printer writes by itself
    {
        xercesc_x::StdOutputStream stream(direct);
        xercesc_x::SAX2PrettyPrinter printer(&stream);
        printer.startDocument();
        // The uri is null, yet the expected text declares urn:n: the namespace comes from the
        // root's own xmlns.
        manager.getRoot()->serialize(&printer, L"p", nullptr);
        printer.endDocument();
    }
    EXPECT_EQ(roomy.written, direct.str());
    EXPECT_EQ(roomy.written, PrefixedExample);
}

TEST(GenericXMLManager, TemplateOperations)
{
    BareManager manager;
    EXPECT_EQ(manager.getRoot(), nullptr);
    // Holds a document that TestManager reads, so the refusal below comes from the manager and not
    // from the text.
    std::istringstream in(WorkedExample);
    std::ostringstream out;
    SDKFailure failure = sdkFailure([&] { manager.parse(in); });
    EXPECT_EQ(failure.code, -1);
    EXPECT_EQ(failure.text, "Internal ZentSDK error (unexpected request to parse)");
    failure = sdkFailure([&] { manager.serialize(out, nullptr); });
    EXPECT_EQ(failure.text, "Internal ZentSDK error (unexpected request to serialize)");

    // Called without a root, this makes the root as well as its children.
    manager.createChildElements();
    ASSERT_NE(manager.getRoot(), nullptr);
    EXPECT_TRUE(manager.getRoot()->hasA());
    EXPECT_TRUE(manager.getRoot()->hasC());
    // A second owner of the tree: clearRoot drops the manager's share, and the tree lives on
    // through this one.
    auto const kept = manager.getRoot();
    manager.clearRoot();
    EXPECT_EQ(manager.getRoot(), nullptr);
    EXPECT_TRUE(kept->hasA()) << "callers share the tree";
}

TEST(XercesScope, AnApplicationsOwnInitializeAndTerminateLeaveTheLibraryWorking)
{
    // Xerces counts its Initialize calls, so this balanced pair must not shut down the platform
    // that the library started for itself.
    xercesc::XMLPlatformUtils::Initialize();
    xercesc::XMLPlatformUtils::Terminate();
    TestManager manager;
    std::istringstream in(WorkedExample);
    manager.parse(in);
    EXPECT_EQ(written(manager, nullptr), WorkedExample);
}

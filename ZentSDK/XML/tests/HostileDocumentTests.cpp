// Documents from a medium that try to reach outside themselves or to exhaust
// the reader: each read ends with the document's code, nothing outside is
// opened or connected to, and the fuzz entry point takes them all.
#include "ZentSDK/TestSupport/DocumentFuzz.h"
#include "ZentSDK/TestSupport/HostileDocuments.h"
#include "ZentSDK/TestSupport/TestDocument.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/TestSupport/XMLReadingFuzz.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

using namespace TestDocument;

namespace {

// The test document, with an entity reference in its text element.
DocumentShape const Shape{"R", [](std::string const& attributes, std::string const& text) {
                              return "<R" + attributes + "><T>" + text + "</T></R>";
                          }};

} // namespace

TEST(HostileDocument, NothingOutsideTheDocumentIsReachedAndNoLimitPassed)
{
    expectHostileDocumentsRefused(Shape, Kind, [](std::istream& in) { TestParser::exec(in); });
}

TEST(HostileDocument, InternalEntitiesPredefinedEntitiesAndCharacterReferencesAreRead)
{
    std::string references;
    for (int i = 0; i < 300; ++i)
        references += "&amp;&#x41;&#66;";
    std::istringstream in("<!DOCTYPE R [<!ENTITY e \"x\">]><R><T>&e;" + references + "</T></R>");
    auto const root = TestParser::exec(in);
    std::wstring expected = L"x";
    for (int i = 0; i < 300; ++i)
        expected += L"&AB";
    EXPECT_EQ(root->getT()->getValueAsString(), expected);

    std::istringstream nested(nestedEntities(Shape, 1)); // eleven expansions
    EXPECT_EQ(TestParser::exec(nested)->getT()->getValueAsString().size(), 100u);
}

// The limits of depth and of value length, at the limit and past it: the
// document's nesting counts from its root (containers C in R), a text
// counts all its pieces, an attribute value its characters once resolved.
TEST(HostileDocument, DepthAndValueLengthAreBoundedAtTheirLimits)
{
    auto const nested = [](std::size_t depth) {
        std::string document = "<R>";
        for (std::size_t level = 1; level < depth; ++level)
            document += "<C>";
        for (std::size_t level = 1; level < depth; ++level)
            document += "</C>";
        return document + "</R>";
    };
    std::size_t const limit = ZENTCORE::GDXML::MaximumValueLength;
    std::string const full(limit, 'a');
    // Each refusal names the limit passed (null: read).
    std::string const depth = "elements nested deeper than 256 levels";
    std::string const text = "a text longer than 1048576 characters";
    auto const attribute = [](char const* name) {
        return std::string("the value of attribute ") + name + " longer than 1048576 characters";
    };
    struct Case {
        char const* name;
        std::string document;
        std::optional<std::string> refusal;
    } const cases[] = {
        {"255 levels", nested(255), std::nullopt},
        {"256 levels", nested(256), std::nullopt},
        {"257 levels", nested(257), depth},
        {"300,000 levels", nested(300000), depth},
        {"a text at the limit", "<R><T>" + full + "</T></R>", std::nullopt},
        {"a text past the limit", "<R><T>" + full + "a</T></R>", text},
        // Pieces that each stay within the limit.
        {"a text past the limit in two pieces",
         "<R><T>" + full.substr(0, limit / 2) + "<!-- -->" + full.substr(limit / 2) + "a</T></R>", text},
        {"a character reference past the limit", "<R><T>" + full.substr(1) + "&#x10000;</T></R>", text},
        {"an attribute at the limit", "<R note=\"" + full + "\"/>", std::nullopt},
        {"an attribute past the limit", "<R note=\"" + full + "a\"/>", attribute("note")},
        {"an attribute past the limit by a reference", "<R note=\"" + full.substr(1) + "&amp;a\"/>",
         attribute("note")},
        {"an unread attribute past the limit", "<R><C x=\"" + full + "a\"/></R>", attribute("x")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.document);
        SDKFailure const failure = sdkFailure([&] { TestParser::exec(in); });
        EXPECT_EQ(failure.text, c.refusal ? ZENTCORE::preDefinedErrorMessage(Kind.code) + " (" + Kind.word + ": " +
                                                *c.refusal + ")"
                                          : "");
    }
}

// The documents are written as XML 1.0, which cannot carry a C0 control
// but tab, line feed and carriage return, not even as a character
// reference. An XML 1.1 document may hold one: it is refused, naming the
// character, rather than read into a tree that would be written as a
// document no reader takes. What XML 1.0 carries reads.
TEST(HostileDocument, AControlCharacterNoDocumentCouldBeWrittenWithIsRefused)
{
    std::string const v11 = "<?xml version=\"1.1\"?>";
    struct Case {
        char const* name;
        std::string document;
        std::optional<std::string> refusal;
        std::wstring text;
    } const cases[] = {
        {"a reference in a 1.1 text", v11 + "<R><T>a&#x4;b</T></R>", "the control character U+0004 in a text", L""},
        {"a reference through an entity", v11 + "<!DOCTYPE R [<!ENTITY e \"&#38;#x1F;\">]><R><T>&e;</T></R>",
         "the control character U+001F in a text", L""},
        {"a reference in a 1.1 attribute", v11 + "<R note=\"&#x1;\"/>",
         "the control character U+0001 in the value of attribute note", L""},
        {"tab, line feed and carriage return", v11 + "<R><T>a&#x9;&#xA;&#xD;b</T></R>", std::nullopt, L"a\t\n\rb"},
        {"a C1 control in 1.0", "<R><T>&#x85;</T></R>", std::nullopt, L"\x85"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.document);
        std::shared_ptr<TestRootElement> root;
        SDKFailure const failure = sdkFailure([&] { root = TestParser::exec(in); });
        EXPECT_EQ(failure.text, c.refusal ? ZENTCORE::preDefinedErrorMessage(Kind.code) + " (" + Kind.word + ": " +
                                                *c.refusal + ")"
                                          : "");
        if (!c.refusal && root != nullptr && root->getT() != nullptr)
            EXPECT_EQ(root->getT()->getValueAsString(), c.text);
        // Either way the fuzzed property holds: what reads, writes back.
        EXPECT_EQ(fuzzOne(reinterpret_cast<std::uint8_t const*>(c.document.data()), c.document.size()), 0);
    }
}

TEST(HostileDocument, AThreadsReadsCarryNothingFromOneDocumentToTheNext)
{
    // Twelve documents of eleven expansions each: more than one document
    // may make, fine when each counts its own.
    for (int round = 0; round < 12; ++round) {
        std::istringstream nested(nestedEntities(Shape, 1));
        EXPECT_EQ(TestParser::exec(nested)->getT()->getValueAsString().size(), 100u);
    }
    std::string const declaring = "<!DOCTYPE R [<!ENTITY e \"x\">]><R><T>&e;</T></R>";
    struct Case {
        char const* document;
        bool read;
    } const cases[] = {
        {declaring.c_str(), true},
        // The entity the document before declared is not this one's.
        {"<R><T>&e;</T></R>", false},
        {"<R><T>", false},
        {declaring.c_str(), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.document);
        std::istringstream in(c.document);
        if (c.read)
            EXPECT_EQ(TestParser::exec(in)->getT()->getValueAsString(), L"x");
        else
            EXPECT_THROW(TestParser::exec(in), ZENTCORE::SDKException);
    }
    // Nor the version one declared: a document without a declaration is
    // XML 1.0, which keeps a next line (U+0085) as it stands where XML 1.1
    // makes it a line end. A declaration that breaks off after the version
    // must not leave it either.
    std::string const nextLine = "<R><T>a\xC2\x85" "b</T></R>";
    struct Before {
        char const* name;
        std::string document;
        bool reads;
    } const befores[] = {
        {"an XML 1.1 document", "<?xml version=\"1.1\"?><R><T>a</T></R>", true},
        {"a 1.1 declaration broken after the version", "<?xml version=\"1.1\" encoding=\"%\"?><R/>", false},
    };
    for (Before const& before : befores) {
        SCOPED_TRACE(before.name);
        std::istringstream first(before.document);
        if (before.reads)
            EXPECT_NO_THROW(TestParser::exec(first));
        else
            EXPECT_THROW(TestParser::exec(first), ZENTCORE::SDKException);
        std::istringstream in(nextLine);
        EXPECT_EQ(TestParser::exec(in)->getT()->getValueAsString(), L"a\x85" L"b");
    }
}

TEST(HostileDocument, TheFuzzEntryPointTakesDamagedAndHostileDocuments)
{
    std::string const good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p:R xmlns:p=\"urn:test\" note=\"a&amp;b\">"
                             "<p:A a=\"1\"/><p:C><p:E/><p:E/></p:C><p:T>t\xC3\xA9xt\n</p:T></p:R>";
    std::vector<std::string> inputs = DocumentFuzz::damagedCopies(good);
    inputs.push_back(nestedEntities(Shape, 3));
    inputs.push_back("<R><T>\n</T></R>");
    inputs.push_back("<R><T/></R>");
    for (std::string const& input : inputs)
        EXPECT_EQ(fuzzOne(reinterpret_cast<std::uint8_t const*>(input.data()), input.size()), 0) << input;
}

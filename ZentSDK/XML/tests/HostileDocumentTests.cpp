// Documents from a medium that try to reach outside themselves or to exhaust
// the reader: each read ends with the document's code, nothing outside is
// opened or connected to, and the fuzz entry point takes them all.
#include "ZentSDK/TestSupport/DocumentFuzz.h"
#include "ZentSDK/TestSupport/HostileDocuments.h"
#include "ZentSDK/TestSupport/TestDocument.h"
#include "ZentSDK/TestSupport/XMLReadingFuzz.h"

#include <gtest/gtest.h>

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

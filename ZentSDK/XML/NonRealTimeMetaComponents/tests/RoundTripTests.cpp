// A document with every element kind and attribute, written by hand, read
// and written back in each version of the namespace, with and without a
// prefix; and the fuzz entry point over damaged copies of it.
#include "NrtDocuments.h"

#include "ZentSDK/TestSupport/DocumentFuzz.h"
#include "ZentSDK/TestSupport/NonRealTimeMetaFuzz.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/XML/NonRealTimeMetaManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include "Foundation/Regex.h"
#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace NonRealTimeMetaTests;

namespace {

std::string fixture(char const* name)
{
    std::ifstream in(std::string(NRTMETA_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string written(NonRealTimeMetaManager& manager, wchar_t const* prefix)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    return out.str();
}

void parse(NonRealTimeMetaManager& manager, std::string const& document)
{
    std::istringstream in(document);
    manager.parse(in);
}

} // namespace

TEST(NonRealTimeMetaRoundTrip, EveryKindInEveryVersionWithAndWithoutPrefix)
{
    std::string const handWritten = fixture("nrtmeta-every-kind.xml");
    ASSERT_FALSE(handWritten.empty());
    for (std::string const& xmlns : {NsNoVersion, Ns110, Ns120, Ns130}) {
        std::string const versioned = std::regex_replace(handWritten, std::regex(Ns130), xmlns);
        // Under the prefix "nrt": every element of the document's own
        // namespace (those with a capital first letter) and its declaration.
        std::string const prefixed =
            std::regex_replace(std::regex_replace(versioned, std::regex("<(/?)([A-Z])"), "<$1nrt:$2"),
                               std::regex(" xmlns=\""), " xmlns:nrt=\"");
        for (auto const& [prefix, document] :
             {std::pair{(wchar_t const*)nullptr, versioned}, std::pair{(wchar_t const*)L"nrt", prefixed}}) {
            SCOPED_TRACE(xmlns + (prefix != nullptr ? " with prefix" : ""));
            NonRealTimeMetaManager first;
            parse(first, document);
            std::string const firstWriting = written(first, prefix);
            EXPECT_EQ(xmllintFindings(firstWriting), "");
            std::string const canonical = canonicalForm(firstWriting);
            EXPECT_FALSE(canonical.empty());
            EXPECT_EQ(canonical, canonicalForm(document));

            NonRealTimeMetaManager second;
            parse(second, firstWriting);
            EXPECT_EQ(written(second, prefix), firstWriting);
            // The same tree, as far as writing and the questions tell.
            EXPECT_EQ(written(second, nullptr), written(first, nullptr));
            EXPECT_EQ(second.getXmlns(), std::wstring(xmlns.begin(), xmlns.end()));
            EXPECT_EQ(second.getStartTimecode(), first.getStartTimecode());
            EXPECT_EQ(second.getKlvPacket(100), first.getKlvPacket(100));
            EXPECT_EQ(second.getNumberOfKlvPackets(), 3u);
        }
    }
}

TEST(NonRealTimeMetaRoundTrip, TheFuzzEntryPointTakesDamagedDocuments)
{
    std::vector<std::string> inputs = DocumentFuzz::damagedCopies(fixture("nrtmeta-complete.xml"));
    ASSERT_GT(inputs.front().size(), 0u);
    // A tree that is read but cannot be written: a SubStream without clipBegin.
    inputs.push_back(root(Mandatory + "<SubStream codec=\"GD-SubStream\"/>"));
    // Line ends and tabs that only references keep.
    inputs.push_back(root(Mandatory + "<Description>&#13;\n&#9;</Description>", ""));
    for (std::string const& input : inputs)
        EXPECT_EQ(fuzzNonRealTimeMeta(reinterpret_cast<std::uint8_t const*>(input.data()), input.size()), 0);
}

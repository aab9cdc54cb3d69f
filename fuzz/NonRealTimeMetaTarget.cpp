// The non-real-time metadata readers (a clip's M01.XML): through the SDK's
// manager, what reads is written, unprefixed and under a prefix, so that it
// reads back the same (NonRealTimeMetaFuzz.h); through the system's own
// model, the document read with its tables apart from the tree reads as the
// whole tree reads it: the same refusal, the same text written back, the
// same entries and values.
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "ZentSDK/TestSupport/NonRealTimeMetaFuzz.h"

#include "Foundation/XMLDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void same(bool holds)
{
    if (!holds)
        std::abort();
}

void compareReaders(std::string_view text)
{
    std::string treeRefusal, apartRefusal;
    std::unique_ptr<Foundation::XMLDocument> tree = Foundation::XMLDocument::parse(text, &treeRefusal);
    std::unique_ptr<Foundation::XMLDocument> apart =
        Foundation::XMLDocument::parse(text, PaldMXFNRTMetadata::tablesReadApart(), &apartRefusal);
    same((tree == nullptr) == (apart == nullptr));
    if (tree == nullptr) {
        same(treeRefusal == apartRefusal);
        return;
    }
    for (Foundation::XMLDocument::Table const& table : PaldMXFNRTMetadata::tablesReadApart()) {
        std::vector<std::string_view> const names(table.attributes.begin(), table.attributes.end());
        same(tree->attributesForXPath(table.path, names) == apart->attributesForXPath(table.path, names));
    }
    std::string pieces;
    apart->writeXMLString([&](std::string_view piece) { pieces += piece; });
    std::string const written = tree->xmlString();
    same(apart->xmlString() == written && pieces == written);
    PaldMXFNRTMetadata treeModel(std::move(tree)), apartModel(std::move(apart));
    same(treeModel.ltcChanges() == apartModel.ltcChanges());
    same(treeModel.title() == apartModel.title() && treeModel.keyFrame() == apartModel.keyFrame());
    // An edit is written with the tables where they were.
    treeModel.setTitleUsAscii("edited");
    apartModel.setTitleUsAscii("edited");
    same(treeModel.XMLString() == apartModel.XMLString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    compareReaders(std::string_view(reinterpret_cast<char const*>(data), size));
    return fuzzNonRealTimeMeta(data, size);
}

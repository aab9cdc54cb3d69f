// The stream adapters between standard streams and Xerces.
#include "ZentSDK/TestSupport/Streams.h"
#include "ZentSDK/XML/ParserSupport/StdInputSource.h"
#include "ZentSDK/XML/ParserSupport/StdInputStream.h"
#include "ZentSDK/XML/ParserSupport/StdOutputStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

using namespace xercesc_x;

namespace {

// Reads the stream to its end; the bytes delivered.
std::uint64_t drain(xercesc::BinInputStream& stream)
{
    std::vector<XMLByte> buffer(1 << 20);
    std::uint64_t total = 0;
    while (XMLSize_t const got = stream.readBytes(buffer.data(), buffer.size()))
        total += got;
    return total;
}

} // namespace

TEST(StdInputStream, DeliversTheStreamAndCountsItsPosition)
{
    std::istringstream empty;
    StdInputStream none(empty);
    XMLByte byte;
    EXPECT_EQ(none.readBytes(&byte, 1), 0u);
    EXPECT_EQ(none.getContentType(), nullptr);

    std::istringstream in("<r>text</r>");
    StdInputSource const source(in);
    std::unique_ptr<xercesc::BinInputStream> const stream(source.makeStream());
    XMLByte buffer[4];
    EXPECT_EQ(stream->readBytes(buffer, 4), 4u);
    EXPECT_EQ(stream->curPos(), 4u);
    EXPECT_EQ(drain(*stream), 7u);
    EXPECT_EQ(stream->curPos(), 11u);
    EXPECT_FALSE(source.limitReached());
}

TEST(StdInputStream, StopsAtTheDocumentLimit)
{
    struct Case {
        std::uint64_t size;
        bool refused;
    } const cases[] = {{MaximumDocumentSize, false}, {MaximumDocumentSize + 1, true}};
    for (Case const& c : cases) {
        GeneratedInput input("", ' ', c.size, "");
        std::istream in(&input);
        StdInputSource const source(in);
        std::unique_ptr<xercesc::BinInputStream> const stream(source.makeStream());
        EXPECT_EQ(drain(*stream), MaximumDocumentSize) << c.size;
        EXPECT_EQ(source.limitReached(), c.refused) << c.size;
    }
}

TEST(StdOutputStream, WritesEachChunkThrough)
{
    std::ostringstream out;
    StdOutputStream stream(out);
    stream.writeBytes(reinterpret_cast<XMLByte const*>("<r/>"), 4);
    EXPECT_EQ(out.str(), "<r/>");
    EXPECT_EQ(stream.curPos(), 4u);

    FullDevice device(3); // the stream swallows the failure; its owner checks
    std::ostream full(&device);
    StdOutputStream refused(full);
    refused.writeBytes(reinterpret_cast<XMLByte const*>("<r/>"), 4);
    EXPECT_TRUE(full.fail());
    EXPECT_EQ(device.written, "");
}

// Instance UIDs derived from one base, and the filter that puts the derived
// UID into index table segments in place of the index coder's own.
#include "ZentSDK/Reader/MetadataPreprocessor/InstanceUID.h"

#include "KLV/DullKLVHandler.h"
#include "KLV/KLVReader.h"
#include "Stream/MXFIndexTable.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

using namespace ZENTCORE::NS_ClipReader;

namespace {

MXFUID const Base(MXFUID::Octets{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x05, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
                                 0xEE, 0xFF});

std::string hexOf(MXFUID const& uid)
{
    return hexText(std::vector<unsigned char>(uid.data(), uid.data() + uid.size()));
}

} // namespace

TEST(InstanceUIDs, DerivedFromTheBaseByNumber)
{
    InstanceUIDGenerator const generator(Base);
    EXPECT_EQ(generator.get(0), Base);

    struct Case {
        unsigned long n;
        char const* uid;
    } const cases[] = {
        // Octet 7: (5 + n) mod 64 with the two top bits set.
        {1, "10 20 30 40 50 60 70 C6 88 99 AA BB CC DD EE FF"},
        {58, "10 20 30 40 50 60 70 FF 88 99 AA BB CC DD EE FF"},
        {59, "10 20 30 40 50 60 70 C0 88 99 AA BB CC DD EE FF"},
        // n / 64 is added to octets 0 to 3 read least significant first.
        {64, "11 20 30 40 50 60 70 C5 88 99 AA BB CC DD EE FF"},
        {64 * 0xF0 + 3, "00 21 30 40 50 60 70 C8 88 99 AA BB CC DD EE FF"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(hexOf(generator.get(c.n)), hexText(hexBytes(c.uid))) << c.n;

    // Octets 0 to 3 wrap at 2^32.
    MXFUID top = Base;
    std::fill(top.data(), top.data() + 4, 0xFF);
    EXPECT_EQ(hexOf(InstanceUIDGenerator(top).get(64)), hexText(hexBytes("00 00 00 00 50 60 70 C5 88 99 AA BB CC DD EE FF")));
}

TEST(InstanceUIDs, ConsecutiveNumbersGiveDistinctUIDs)
{
    InstanceUIDGenerator const generator(Base);
    std::set<MXFUID> seen;
    for (unsigned long n = 0; n < 100000; ++n)
        seen.insert(generator.get(n));
    EXPECT_EQ(seen.size(), 100000u);

    // A fresh generator draws a random base.
    EXPECT_NE(InstanceUIDGenerator().getBase(), InstanceUIDGenerator().getBase());
}

namespace {

// Takes the InstanceUID values the index coder writes, also where the filter
// behind declines them, and passes on what the filter wants.
class CoderUIDs : public DullKLVFilter {
public:
    using DullKLVFilter::DullKLVFilter;
    std::vector<std::vector<unsigned char>> uids;

    bool startLocalItem(unsigned int tag, unsigned long long length) override
    {
        inUID_ = tag == 0x3C0A;
        if (inUID_)
            uids.emplace_back();
        wanted_ = DullKLVFilter::startLocalItem(tag, length);
        return wanted_ || inUID_;
    }
    void value(unsigned char const* bytes, unsigned long long count) override
    {
        if (inUID_)
            uids.back().insert(uids.back().end(), bytes, bytes + count);
        if (wanted_)
            DullKLVFilter::value(bytes, count);
    }
    void endLocalItem(unsigned int tag) override
    {
        inUID_ = false;
        wanted_ = true;
        DullKLVFilter::endLocalItem(tag);
    }

private:
    bool inUID_ = false;
    bool wanted_ = true;
};

// The InstanceUID values of every set in a KLV stream.
struct SetUIDs : DullKLVHandler {
    std::vector<std::vector<unsigned char>> uids;
    bool inUID = false;
    bool startLocalSet(KLVKey const&, unsigned long long, KLVTagType, KLVLengthType) override { return true; }
    bool startLocalItem(unsigned int tag, unsigned long long) override
    {
        inUID = tag == 0x3C0A;
        if (inUID)
            uids.emplace_back();
        return true;
    }
    void value(unsigned char const* bytes, unsigned long long count) override
    {
        if (inUID)
            uids.back().insert(uids.back().end(), bytes, bytes + count);
    }
};

struct IndexSegments : MXFIndexHandler {
    std::vector<MXFIndexTableSegment> segments;
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const& segment) override { segments.push_back(segment); }
};

} // namespace

TEST(InstanceUIDs, IndexSegmentsCarryTheReplacementAndNoTraceOfTheCodersUID)
{
    MXFIndexTableSegment segment;
    segment.indexEditRate = {25, 1};
    segment.indexDuration = 2;
    segment.indexSID = 2;
    segment.bodySID = 1;
    segment.deltaEntryArray = {{0, 0, 0}};
    segment.indexEntryArray = {{0, 0, 0xC0, 0, {}, {}}, {1, -1, 0x22, 4096, {}, {}}};
    MXFIndexTableSegment second = segment;
    second.indexStartPosition = 2;

    InstanceUIDGenerator const generator(Base);
    VerifiedKLVWriter out;
    MXFIndexInstanceUIDReplacer replacer(out.monitor);
    CoderUIDs coderUIDs(replacer);
    MXFIndexCoder coder(coderUIDs);
    coder.startIndex();
    replacer.setReplacementUID(generator.get(60));
    coder.handle(segment);
    replacer.setReplacementUID(generator.get(61));
    coder.handle(second);
    coder.endIndex();

    std::string const bytes = out.output.str();
    SetUIDs written;
    {
        std::istringstream in(bytes);
        GenericKLVReader reader(written);
        reader.parse(in);
    }
    ASSERT_EQ(written.uids.size(), 2u);
    EXPECT_EQ(hexText(written.uids[0]), hexOf(generator.get(60)));
    EXPECT_EQ(hexText(written.uids[1]), hexOf(generator.get(61)));
    ASSERT_EQ(coderUIDs.uids.size(), 2u);
    for (std::vector<unsigned char> const& own : coderUIDs.uids) {
        ASSERT_EQ(own.size(), 16u);
        EXPECT_EQ(bytes.find(std::string(own.begin(), own.end())), std::string::npos);
    }

    // The segments themselves read back unchanged.
    IndexSegments read;
    {
        MXFIndexParser parser(read);
        std::istringstream in(bytes);
        GenericKLVReader reader(parser);
        reader.parse(in);
    }
    EXPECT_EQ(read.segments, (std::vector<MXFIndexTableSegment>{segment, second}));
}

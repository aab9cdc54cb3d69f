// The KLV helpers of synthesized clip files: big-endian values, BER lengths,
// the fill rule and its one fill item, reduced rationals.
#include "ZentSDK/SDKCommon/MXFUtil.h"

#include "KLV/KLVConstants.h"
#include "TestSupport/Hex.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZENTCORE;
using Bytes = std::vector<unsigned char>;

namespace {

// A key followed by the given length octets.
Bytes itemWithLength(std::string const& lengthOctets)
{
    // Sixteen octets stand in the key's place; the length readers are given the start of the item,
    // not of the length.
    Bytes item(16, 0x06);
    Bytes const length = hexBytes(lengthOctets);
    item.insert(item.end(), length.begin(), length.end());
    return item;
}

} // namespace

TEST(MXFUtil, SetBigEndianValueWritesTheLowOctetsMostSignificantFirst)
{
    // A value too wide for n loses its high octets, as 0x0102 in one octet does; a negative one
    // goes out in two's complement, so -2 in three octets is FF FF FE.
    struct Case {
        long long value;
        unsigned n;
        char const* octets;
    } const cases[] = {
        {0x0102, 4, "00 00 01 02"},
        {0x0102, 1, "02"},
        {0x0102, 0, ""},
        {-2, 3, "FF FF FE"},
        {0x0102030405060708, 8, "01 02 03 04 05 06 07 08"},
    };
    for (Case const& c : cases) {
        // One octet more than the widest case, so that out[c.n] is still inside the buffer when n
        // is 8.
        Bytes out(9, 0xAA);
        unsigned char* const end = SetBigEndianValue(c.value, c.n, out.data());
        EXPECT_EQ(end, out.data() + c.n) << c.octets;
        EXPECT_EQ(hexText(Bytes(out.begin(), out.begin() + c.n)), hexText(hexBytes(c.octets)));
        EXPECT_EQ(out[c.n], 0xAA) << "nothing past n octets";
    }
}

TEST(MXFUtil, BERLengthsAfterAKey)
{
    // The size counts the lead octet too: 83 announces three more octets, which makes 4. In the
    // nine-octet case the leading FF is the one that drops out of the value.
    struct Case {
        char const* length;
        unsigned size;
        unsigned long long value;
    } const cases[] = {
        {"05", 1, 5},
        {"7F", 1, 127},
        {"83 00 10 00", 4, 4096},
        {"81 FF", 2, 255},
        {"88 00 00 00 01 00 00 00 00", 9, 1ULL << 32},
        // BER's indefinite form, which MXF does not use.
        {"80", 1, 128},
        // Of more than eight length octets the last eight count.
        {"89 FF 01 02 03 04 05 06 07 08", 10, 0x0102030405060708},
    };
    for (Case const& c : cases) {
        Bytes const item = itemWithLength(c.length);
        EXPECT_EQ(MXF::readMXFLSize(item.data()), c.size) << c.length;
        EXPECT_EQ(MXF::readMXFLength(item.data()), c.value) << c.length;
    }
    // The lead octet's low seven bits say 127, plus the lead itself. Only the size is asked for,
    // since the 127 octets are not in the buffer and reading the value would run past its end.
    Bytes longest = itemWithLength("FF");
    EXPECT_EQ(MXF::readMXFLSize(longest.data()), 128u);
}

TEST(MXFUtil, FilledSizesLeaveRoomForAFillItem)
{
    // A fill item takes at least 20 octets, a 16-octet key and 4 of length. So 492 can be filled
    // to 512 exactly, while 493 leaves only 19 and goes on to 1024. With a grid of 1, 100 raised
    // to 110 leaves a gap of 10, which becomes 20 and gives 120. A grid of 0 or below does no
    // rounding.
    struct Case {
        long long size, kag, minimum, filled;
    } const cases[] = {
        {0, 512, 0, 0},       {512, 512, 0, 512},    {492, 512, 0, 512},      {493, 512, 0, 1024},
        {500, 512, 0, 1024},  {1, 512, 0, 512},      {100, 0, 0, 100},        {100, 512, 1000, 1024},
        {1024, 512, 2000, 2048}, {100, -5, 0, 100},  {100, 1, 130, 130},      {100, 1, 110, 120},
    };
    for (Case const& c : cases) {
        long long const filled = MXF::getFilledSize(c.size, c.kag, c.minimum);
        EXPECT_EQ(filled, c.filled) << c.size << " on " << c.kag << " from " << c.minimum;
        EXPECT_TRUE(MXF::isAchievableFiller(c.size, filled)) << c.size;
    }
    // A gap is achievable when it is zero or at least 20; a filled size below the size itself is
    // not.
    EXPECT_TRUE(MXF::isAchievableFiller(100, 100));
    EXPECT_TRUE(MXF::isAchievableFiller(100, 120));
    EXPECT_FALSE(MXF::isAchievableFiller(100, 101));
    EXPECT_FALSE(MXF::isAchievableFiller(100, 119));
    EXPECT_FALSE(MXF::isAchievableFiller(100, 99));
}

TEST(MXFUtil, AddFillerWritesOneFillItemToTheFilledSize)
{
    // The length in the header is what remains after the item's own 20 octets: 500 filled to 1024
    // writes 524, and 524 - 20 = 504 is 01 F8. A fill of exactly 20 has an empty value.
    struct Case {
        long long size, kag, minimum;
        long long written;
        char const* header;
    } const cases[] = {
        {500, 512, 0, 524, "83 00 01 F8"},
        {492, 512, 0, 20, "83 00 00 00"},
        {480, 512, 0, 32, "83 00 00 0C"},
        {24, 512, 0, 488, "83 00 01 D4"},
        {100, 1, 1000, 900, "83 00 03 70"},
        // The largest value three length octets can say.
        {0, 1, (1LL << 24) + 19, (1LL << 24) + 19, "83 FF FF FF"},
    };
    for (Case const& c : cases) {
        // The 8 extra octets keep their mark unless the fill runs too far.
        Bytes out(static_cast<std::size_t>(c.written) + 8, 0xAA);
        EXPECT_EQ(MXF::addFiller(c.size, out.data(), c.kag, c.minimum), c.written) << c.size;
        EXPECT_EQ(KLVKey(out.data()), FillItemKey);
        EXPECT_EQ(out[7], 0x01) << "version octet of the toolkit's fill key";
        EXPECT_EQ(hexText(Bytes(out.begin() + 16, out.begin() + 20)), hexText(hexBytes(c.header)));
        EXPECT_EQ(std::count(out.begin() + 20, out.begin() + c.written, 0), c.written - 20);
        EXPECT_EQ(out[static_cast<std::size_t>(c.written)], 0xAA) << "nothing past the fill";
    }
    // Sizes 512 and 0 are already on the grid, so no item is due; the buffer could not even hold a
    // key.
    Bytes untouched(8, 0xAA);
    EXPECT_EQ(MXF::addFiller(512, untouched.data(), 512, 0), 0);
    EXPECT_EQ(MXF::addFiller(0, untouched.data(), 512, 0), 0);
    EXPECT_EQ(untouched, Bytes(8, 0xAA));
}

// A fill whose value three length octets cannot say is refused before a
// single octet is written, instead of going out with a wrong length.
TEST(MXFUtil, AddFillerRefusesAFillBeyondThreeLengthOctets)
{
    // The first minimum needs a value of 1 << 24, one more than three octets can say. The second
    // total would be 7 if cut to 32 bits, so it also shows that the size is not shortened before
    // the check.
    for (long long const minimum : {(1LL << 24) + 20, (1LL << 32) + 7}) {
        Bytes out(32, 0xAA);
        try {
            MXF::addFiller(0, out.data(), 1, minimum);
            ADD_FAILURE() << "no exception for " << minimum;
        } catch (SDKException const& failure) {
            EXPECT_EQ(failure.error(), -1);
            EXPECT_TRUE(std::string(failure.what())
                            .starts_with("Internal ZentSDK error (fill length = " + std::to_string(minimum - 20) + ")"))
                << failure.what();
        }
        // The buffer is far smaller than the fill asked for, which is harmless only because the
        // refusal comes before any write.
        EXPECT_EQ(out, Bytes(32, 0xAA));
    }
}

TEST(MXFUtil, NormalizedRationals)
{
    // Both parts are divided by their common divisor and each keeps its sign, so 4/-6 becomes 2/-3
    // and not -2/3. Zero over 5 becomes 0/1, while 0/0 has no divisor to use and stays. INT32_MIN
    // is there because its magnitude does not fit a signed 32-bit integer.
    struct Case {
        MXFRational in, out;
    } const cases[] = {
        {{60, 2}, {30, 1}},          {{30000, 1001}, {30000, 1001}}, {{0, 5}, {0, 1}},
        {{-4, 6}, {-2, 3}},          {{0, 0}, {0, 0}},               {{4, -6}, {2, -3}},
        {{50, 2}, {25, 1}},          {{48000, 1}, {48000, 1}},
        {{INT32_MIN, 2}, {INT32_MIN / 2, 1}},
    };
    for (Case const& c : cases) {
        // A separate copy is passed, so the last check can tell whether the call changed its
        // argument.
        MXFRational in = c.in;
        MXFRational const out = MXF::normalizeMXFRational(in);
        EXPECT_EQ(out.numerator, c.out.numerator) << c.in.numerator << "/" << c.in.denominator;
        EXPECT_EQ(out.denominator, c.out.denominator) << c.in.numerator << "/" << c.in.denominator;
        EXPECT_EQ(in.numerator, c.in.numerator) << "the argument stays";
    }
}

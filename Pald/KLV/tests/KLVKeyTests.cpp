/*
 * Checks the 16-octet key type, the masks that match keys against patterns, and the assertion
 * helper. The key tests cover octet access, ordering, equality and dotted printing. The mask tests
 * take a known key, change single octets and see whether the match still holds. Tests alter copies
 * of the shared key constants, which stay as they are.
 */
#include "KLV/Assertion.h"
#include "KLV/KLVConstants.h"
#include "KLV/KLVKey.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {
constexpr KLVKey Preface =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2F, 0x00);
}

TEST(KLVKey, HoldsOctetsInOrderAndDefaultsToZero)
{
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(KLVKey()[i], 0);
    EXPECT_EQ(Preface[0], 0x06);
    EXPECT_EQ(Preface[5], 0x53);
    EXPECT_EQ(Preface[14], 0x2F);
    EXPECT_EQ(toString(Preface), "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.2F.00");
    EXPECT_EQ(toString(KLVKey()), "00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00");
}

TEST(KLVKey, OrdersOctetsAsUnsignedAndKeepsOneEntryPerValue)
{
    // The octets 0x7F and 0x80 lie on either side of the sign bit: compared as signed char, 0x80
    // would be -128 and sort first.
    KLVKey a = Preface, b = Preface;
    a[15] = 0x7F;
    b[15] = 0x80;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a == b);
    // The copy of a is equivalent to a under operator<, so three initializers leave two entries.
    std::set<KLVKey> keys{a, b, KLVKey(a)};
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(*keys.begin(), a);
}

TEST(KLVKey, TheFirstDifferingOctetDecidesTheOrder)
{
    // Keys that first differ at each position, the later octets ordered the
    // other way: at run time and in a constant expression alike.
    for (std::size_t first = 0; first < 16; ++first) {
        KLVKey low = Preface, high = Preface;
        low[first] = 0x7F;
        high[first] = 0x80;
        for (std::size_t later = first + 1; later < 16; ++later) {
            low[later] = 0xFF;
            high[later] = 0x00;
        }
        EXPECT_TRUE(low < high) << first;
        EXPECT_FALSE(high < low) << first;
        EXPECT_FALSE(low == high) << first;
    }
    static_assert(createKLVKey(0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0) <
                  createKLVKey(0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0));
    static_assert(!(Preface == KLVKey()));
}

TEST(KLVKey, PrintingRestoresTheStreamsFormat)
{
    std::ostringstream out;
    out << std::dec;
    out.fill(' ');
    out << Preface << ' ';
    // Width 4 pads 42 with two blanks, after the one already written. A stream left in hex or with
    // '0' as its fill would give another text.
    out.width(4);
    out << 42;
    EXPECT_EQ(out.str(), "06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.2F.00   42");
}

TEST(KLVKeyMask, ZeroOctetsAreWildcards)
{
    unsigned char const zeros[16] = {};
    EXPECT_TRUE(KLVKeyMask(zeros, 16).matches(KLVKey()));
    EXPECT_TRUE(KLVKeyMask(zeros, 16).matches(Preface));

    EXPECT_TRUE(GroupMask.matches(Preface));
    KLVKey item = Preface;
    // Changing octet 4 from 0x02 to 0x01 is enough to leave the group pattern.
    item[4] = 0x01;
    EXPECT_FALSE(GroupMask.matches(item));
    EXPECT_TRUE(WrapperMask.matches(createKLVKey(6, 0x0E, 0x2B, 0x34, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
}

TEST(KLVKeyMask, CountLimitsTheSignificantOctets)
{
    unsigned char octets[20];
    for (unsigned i = 0; i < 20; ++i)
        octets[i] = static_cast<unsigned char>(i + 1);
    // With a count of 8, octets 0 to 7 are compared: changing octet 12 keeps the match, changing
    // octet 7 breaks it.
    KLVKeyMask const eight(octets, 8);
    for (std::size_t i = 8; i < 16; ++i) {
        EXPECT_EQ(eight.mask[i], 0x00);
        EXPECT_EQ(eight.key[i], 0x00);
    }
    KLVKey candidate(octets);
    candidate[12] = 0xEE;
    EXPECT_TRUE(eight.matches(candidate));
    candidate[7] = 0xEE;
    EXPECT_FALSE(eight.matches(candidate));

    // A count beyond 16 has to stop at the key's size. The input octets are 1 to 20, none of them
    // zero, so the 16 mask octets all become 0xFF.
    KLVKeyMask const twenty(octets, 20);
    EXPECT_EQ(twenty.key, KLVKey(octets));
    for (auto m : twenty.mask)
        EXPECT_EQ(m, 0xFF);
}

TEST(KLVKeyMask, FillPatternIgnoresVersionAndTrailingOctets)
{
    KLVKey fill = FillItemKey;
    fill[7] = 0x02;
    fill[13] = 0x55;
    EXPECT_TRUE(FillItemMask.matches(fill));
    // Octet 8 directly follows the version octet and still counts, unlike octet 13.
    fill[8] = 0x04;
    EXPECT_FALSE(FillItemMask.matches(fill));
    EXPECT_EQ(FillItemMask.key, FillItemKey);
}

TEST(Assertion, FailureNamesTheCondition)
{
    EXPECT_NO_THROW(util::assertion_check(true, "has started"));
    try {
        util::assertion_check(false, "has started");
        FAIL();
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: has started");
    }
}

/*
 * Checks the octets, form changes and ordering of UMID and MXFUID values, and the
 * sampling-frequency bits of AES3ChannelStatusData. Tests that predict the octets of a fresh
 * identifier first install a SequentialUuidSource through ScopedUuidSource. It has to be in place
 * before the first value is constructed, because construction draws the next identifier. Octets
 * are compared as hex text.
 */
#include "Foundation/Uuid.h"
#include "KLV/Assertion.h"
#include "KLV/Identifiers.h"
#include "TestSupport/Hex.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The first identifier of the injected source: a zero prefix, then the counter 1.
std::string const FirstUuid = "00000000000000000000000000000001";
std::string const SecondUuid = "00000000000000000000000000000002";

std::string octets(UMID const& umid)
{
    return hexText(umid.bytes());
}

} // namespace

// A basic UMID has 32 octets and an extended one 64, so the null rows expect 64 and 128 hex
// digits. A form outside these two, such as 7 or 2, ends up as Basic.
TEST(Identifiers, UMIDOctets)
{
    Foundation::ScopedUuidSource source(std::make_shared<Foundation::SequentialUuidSource>());
    struct Row {
        char const* what;
        UMID umid;
        UMID::Type type;
        std::string octets;
    };
    // Constructed in this order, so each fresh one takes the next identifier.
    Row const rows[] = {
        {"default", UMID(), UMID::Basic, "060A2B34010101050101 0F 23 13 000000" + FirstUuid},
        {"basic, mixed components", UMID(UMID::MixedComponents, UMID::Basic), UMID::Basic,
         "060A2B34010101050101 0D 23 13 000000" + SecondUuid},
        {"extended", UMID(0x0D, UMID::Extended), UMID::Extended,
         "060A2B34010101050101 0D 23 33 000000 00000000000000000000000000000003" + std::string(64, '0')},
        {"unknown form", UMID(0x0F, static_cast<UMID::Type>(7)), UMID::Basic,
         "060A2B34010101050101 0F 23 13 000000 00000000000000000000000000000004"},
        {"null basic", UMID(UMID::Basic), UMID::Basic, std::string(64, '0')},
        {"null extended", UMID(UMID::Extended), UMID::Extended, std::string(128, '0')},
        {"null of unknown form", UMID(static_cast<UMID::Type>(2)), UMID::Basic, std::string(64, '0')},
    };
    for (Row const& row : rows) {
        // The expected text goes through hexBytes and back, so the spaces that group its fields do
        // not count.
        EXPECT_EQ(octets(row.umid), hexText(hexBytes(row.octets))) << row.what;
        EXPECT_EQ(row.umid.type(), row.type) << row.what;
    }
}

TEST(Identifiers, FreshIdentifiersDifferFromTheSystemGenerator)
{
    UMID const a;
    UMID const b;
    EXPECT_NE(a, b);
    // The first 16 octets hold no identifier, so two fresh values agree there and differ in the
    // last 16.
    EXPECT_EQ(hexText(a.data(), 16), hexText(b.data(), 16));
    EXPECT_NE(MXFUID(), MXFUID());
}

TEST(Identifiers, UMIDKindChangesKeepTheLeadingOctets)
{
    Foundation::ScopedUuidSource source(std::make_shared<Foundation::SequentialUuidSource>(0x1122));
    UMID umid(UMID::MixedComponents, UMID::Basic);
    std::string const basic = octets(umid);

    umid.setKind(UMID::Extended);
    EXPECT_EQ(umid.type(), UMID::Extended);
    // Two hex digits make an octet, so text position 24 is octet 12: 13 becomes 33 there, and 32
    // zero octets are appended.
    EXPECT_EQ(octets(umid), basic.substr(0, 24) + "33" + basic.substr(26) + std::string(64, '0'));

    // Octet 40 exists only in the extended form. Going back to Basic must drop it and restore 13
    // in octet 12.
    umid[40] = 0x5A;
    umid.setKind(UMID::Basic);
    EXPECT_EQ(octets(umid), basic);

    UMID null(UMID::Basic);
    null.setKind(UMID::Extended);
    EXPECT_EQ(octets(null), std::string(24, '0') + "33" + std::string(102, '0'));
}

TEST(Identifiers, UMIDEqualityComparesFormAndOctets)
{
    Foundation::ScopedUuidSource source(std::make_shared<Foundation::SequentialUuidSource>());
    UMID const original(UMID::MixedComponents, UMID::Basic);
    UMID copy = original;
    EXPECT_EQ(copy, original);
    // Octet 31 is the last of the basic form, so a comparison that stopped early would miss this
    // change.
    copy[31] ^= 1;
    EXPECT_NE(copy, original);

    // Same leading octets, other form.
    UMID extended = original;
    extended.setKind(UMID::Extended);
    extended.setKind(UMID::Basic);
    EXPECT_EQ(extended, original);
    extended.setKind(UMID::Extended);
    EXPECT_NE(extended, original);
}

TEST(Identifiers, MXFUIDComparesOctetsAsUnsigned)
{
    Foundation::ScopedUuidSource source(std::make_shared<Foundation::SequentialUuidSource>(5, 0x0102));
    MXFUID const fresh;
    // The second source argument fills the upper eight octets and the first the lower eight, both
    // with the most significant octet first.
    EXPECT_EQ(hexText(fresh.data(), fresh.size()), "00000000000001020000000000000005");

    std::vector<unsigned char> const low = hexBytes("7F000000000000000000000000000000");
    std::vector<unsigned char> const high = hexBytes("80000000000000000000000000000000");
    // As signed octets, 0x7F would be 127 and 0x80 would be -128, which reverses this order.
    EXPECT_LT(MXFUID(low.data()), MXFUID(high.data()));
    EXPECT_FALSE(MXFUID(high.data()) < MXFUID(low.data()));
    EXPECT_FALSE(MXFUID(low.data()) < MXFUID(low.data()));
    EXPECT_EQ(MXFUID(low.data()), MXFUID(MXFUID::Octets{0x7F}));
    EXPECT_NE(MXFUID(low.data()), MXFUID(high.data()));
}

TEST(Identifiers, ChannelStatusSamplingFrequency)
{
    AES3ChannelStatusData const fresh;
    EXPECT_EQ(hexText(fresh.data(), fresh.size()), "01" + std::string(46, '0'));

    // The rate sits in the top two bits of octet 0: 10 for 48000, 01 for 44100, 11 for 32000 and
    // 00 for 0. The lower six bits stay, so 0xFF with 48000 becomes 0xBF.
    struct Row {
        unsigned char before;
        std::uint16_t rate;
        int after; // -1: refused, octet unchanged
    } const rows[] = {
        {0x01, 48000, 0x81}, {0xFF, 48000, 0xBF}, {0x01, 44100, 0x41}, {0x01, 32000, 0xC1},
        {0xFF, 0, 0x3F},     {0xC1, 0, 0x01},     {0x81, 22050, -1},   {0x81, 16000, -1},
    };
    for (Row const& row : rows) {
        AES3ChannelStatusData status;
        status[0] = row.before;
        // A marker in another octet, to show that the setter writes nothing there, whether it
        // accepts the rate or refuses it.
        status[5] = 0xA5;
        if (row.after < 0) {
            try {
                status.setSamplingFrequency(row.rate);
                ADD_FAILURE() << "accepted " << row.rate;
            } catch (util::assertion_failure const& failure) {
                EXPECT_STREQ(failure.what(), "assertion failure: valid sampling_frequency");
            }
            EXPECT_EQ(status[0], row.before);
        } else {
            EXPECT_EQ(&status.setSamplingFrequency(row.rate), &status);
            EXPECT_EQ(status[0], row.after) << row.rate;
        }
        EXPECT_EQ(status[5], 0xA5);
    }
}

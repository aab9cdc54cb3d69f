/*
 * Tests the small value classes for essence marks, timecodes and timestamps, which decode packed
 * bytes or hexadecimal text into plain fields. Essence marks are made from optional texts, and
 * malformed input must give a missing label or a zero status, not an exception. Timecodes are
 * stricter: digits that are not decimal make the constructor throw. The timecode test also sends
 * each value through its dictionary form and back.
 */
#include "KLV/Assertion.h"
#include "ObjectAPI/PaldEssenceMark.h"
#include "ObjectAPI/PaldMXFTimecode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::optional<std::string> const none;
// The two keys are written in different letter case, and both must be recognised.
char const UTF8Key[] = "060e2b34010101050301020a02000000";
char const UTF16Key[] = "060E2B34010101050301020A02010000";

} // namespace

TEST(EssenceMark, FromTheTextsOfAKlvPacket)
{
    // The value text starts with a BER length: 03 announces the three bytes 41 42 43, "ABC", and
    // 82 00 03 says the same in long form. A first byte of zero after the length means UTF-16, so
    // 04 0041 0042 is "AB" even under the UTF-8 key. In the little-endian case the length of 6
    // includes the two bytes of the mark FFFE.
    struct Case {
        char const* name;
        std::optional<std::string> key, lengthValue, frameCount, status;
        std::optional<std::string> label;
        unsigned long frame;
        int statusValue;
    } const cases[] = {
        {"UTF-8 value", UTF8Key, "03414243", "120", "Start", "ABC", 120, 2},
        {"unknown key: key and value as text", "abc", "0a41", "1", "none", "ABC0A41", 1, 1},
        {"zero first byte: UTF-16 whatever the key", UTF8Key, "0400410042", "2", "SPOT", "AB", 2, 3},
        {"BER byte 0x80: no length, not UTF-8", UTF8Key, "80414243", "3", "over", none, 3, 4},
        {"long-form length", UTF8Key, "820003414243", "4", "bogus", "ABC", 4, 0},
        {"UTF-8 letters", UTF8Key, "02C3A9", "5", none, "\xC3\xA9", 5, 0},
        {"UTF-16, big-endian", UTF16Key, "0400440045", "6", "start", "DE", 6, 2},
        {"UTF-16 with a little-endian mark", UTF16Key, "06FFFE44004500", "7", "start", "DE", 7, 2},
        {"UTF-16, odd length", UTF16Key, "03004400", "8", "start", none, 8, 2},
        {"UTF-16, unpaired surrogate", UTF16Key, "02D800", "8", "start", none, 8, 2},
        {"only a length", UTF8Key, "03", "9", "start", none, 9, 2},
        {"no value", UTF8Key, none, "10", "start", none, 10, 2},
        {"frame count with trailing text", none, none, " 12abc", none, none, 12, 0},
    };
    // Status names are matched without regard to case: none is 1, start 2, spot 3 and over 4. Any
    // other word, or no status, gives 0. A broken value costs only the label, and frame count and
    // status are still read.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PaldEssenceMarkImpl const mark(c.key, c.lengthValue, c.frameCount, c.status);
        EXPECT_EQ(mark.label(), c.label);
        EXPECT_EQ(mark.frameCount(), c.frame);
        EXPECT_EQ(mark.status(), c.statusValue);
    }
    EXPECT_EQ(PaldEssenceMarkImpl(UTF8Key, "03414243", "120", "Start").description(), "120: ABC (2)");
    // The description stays printable without a label, with "(null)" in its place.
    EXPECT_EQ(PaldEssenceMarkImpl(none, none, "7", "spot").description(), "7: (null) (3)");

    auto const made = PaldEssenceMark::essenceMarkWithLabel("Shot", 25, 3);
    EXPECT_EQ(made->label(), "Shot");
    EXPECT_EQ(made->frameCount(), 25u);
    EXPECT_EQ(made->status(), 3);
}

// Two digits make a byte, a single digit left at the end is dropped, and a character that is no
// hexadecimal digit counts as 0. So "0A5" gives only 0A, and "1g" gives 0x10.
TEST(EssenceMark, HexadecimalTextToBytes)
{
    using Bytes = std::vector<unsigned char>;
    EXPECT_EQ(PaldEssenceMarkImpl::stringToData("0A5f"), (Bytes{0x0A, 0x5F}));
    EXPECT_EQ(PaldEssenceMarkImpl::stringToData("0A5"), (Bytes{0x0A}));
    EXPECT_EQ(PaldEssenceMarkImpl::stringToData("zz1g"), (Bytes{0x00, 0x10}));
    EXPECT_EQ(PaldEssenceMarkImpl::stringToData(""), Bytes{});
}

TEST(MXFTimecode, DecodesTheDigitsAndIgnoresTheFlags)
{
    // Each byte holds two decimal digits, with flags in the bits that the tens do not need. For
    // frames and hours the upper two bits are masked, so 0xE9 becomes 0x29, or 29, and for seconds
    // and minutes the top bit, so 0xD9 becomes 59. The description does not pad with zeros:
    // "1:2:3:4".
    struct Case {
        std::array<unsigned char, 4> bytes; // frames, seconds, minutes, hours
        int hours, minutes, seconds, frame;
        char const* description;
    } const cases[] = {
        {{0x12, 0x34, 0x56, 0x23}, 23, 56, 34, 12, "23:56:34:12"},
        {{0x52, 0x34, 0x56, 0x23}, 23, 56, 34, 12, "23:56:34:12"}, // drop-frame flag
        {{0xE9, 0xD9, 0xD9, 0xE3}, 23, 59, 59, 29, "23:59:59:29"}, // every flag bit set
        {{0x04, 0x03, 0x02, 0x01}, 1, 2, 3, 4, "1:2:3:4"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.description);
        MXFGDProxyTimecode entry{};
        SMPTE326MDateTime stamp{};
        stamp[0] = 0x81;
        // The stamp has one byte in front of the timecode, hence the shift by one. Both
        // constructors must give the same fields from the same four bytes.
        for (std::size_t i = 0; i < 4; ++i)
            entry[i] = stamp[i + 1] = c.bytes[i];
        for (PaldMXFTimecodeImpl const& timecode : {PaldMXFTimecodeImpl(entry), PaldMXFTimecodeImpl(stamp)}) {
            EXPECT_EQ(timecode.hours(), c.hours);
            EXPECT_EQ(timecode.minutes(), c.minutes);
            EXPECT_EQ(timecode.seconds(), c.seconds);
            EXPECT_EQ(timecode.frame(), c.frame);
            EXPECT_EQ(timecode.description(), c.description);
        }
        // The form an essence dictionary carries.
        EXPECT_EQ(timecodeFromValue(timecodeValue(PaldMXFTimecodeImpl(entry)))->description(), c.description);
    }
}

TEST(MXFTimecode, UnitsAboveNineAreRefused)
{
    for (std::size_t position = 0; position < 4; ++position) {
        SCOPED_TRACE(position);
        MXFGDProxyTimecode entry{};
        // The low digit A is ten, which no decimal digit can be. The high digit 1 is valid in all
        // four positions, so only the unit can cause the refusal.
        entry[position] = 0x1A;
        try {
            PaldMXFTimecodeImpl timecode(entry);
            ADD_FAILURE() << "accepted " << timecode.description();
        } catch (util::assertion_failure const& failure) {
            EXPECT_STREQ(failure.what(), "assertion failure: valid decimal units");
        }
    }
}

TEST(MXFTimestamp, FieldsWithWholeMilliseconds)
{
    // The year is two bytes, highest first: 0x07D6 is 2006. The last byte counts steps of four
    // milliseconds, so 0xF9 is 249 * 4 = 996.
    PaldMXFTimestampImpl const stamp({0x07, 0xD6, 0x0A, 0x1F, 0x17, 0x3B, 0x3B, 0xF9});
    EXPECT_EQ(stamp.year(), 2006);
    EXPECT_EQ(stamp.month(), 10);
    EXPECT_EQ(stamp.day(), 31);
    EXPECT_EQ(stamp.hours(), 23);
    EXPECT_EQ(stamp.minutes(), 59);
    EXPECT_EQ(stamp.seconds(), 59);
    EXPECT_EQ(stamp.milliseconds(), 996);
    EXPECT_EQ(stamp.iso8601(), std::nullopt);
    // The year is signed: 0xFFFE reads as -2, not 65534.
    EXPECT_EQ(PaldMXFTimestampImpl({0xFF, 0xFE, 1, 1, 0, 0, 0, 0}).year(), -2);
}

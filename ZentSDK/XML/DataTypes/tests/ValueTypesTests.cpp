// The value types of the disc documents: text to value or to the exact
// message, and the state each failure leaves.
#include "ZentSDK/TestSupport/ValueTypesFuzz.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/DataTypes/BooleanType.h"
#include "ZentSDK/XML/DataTypes/DateTimeType.h"
#include "ZentSDK/XML/DataTypes/HexBinaryType.h"
#include "ZentSDK/XML/DataTypes/IdType.h"
#include "ZentSDK/XML/DataTypes/IntegerType.h"
#include "ZentSDK/XML/DataTypes/StringType.h"
#include "ZentSDK/XML/DataTypes/UmidType.h"
#include "ZentSDK/XML/DataTypes/UsAsciiType.h"

#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ZENTCORE::GDXML;

namespace {

// Tests the value types for strings, identifiers, integers, booleans, hex bytes, UMIDs and times,
// mostly with tables that pair a text with its result or its message. Cases often start from a
// known value, because what a refused text leaves behind differs: many types keep the old value,
// HexBinaryType may have replaced its first bytes, and DateTimeType becomes unset unless the
// length was wrong. xmlFailure gives the message of a failed call and an empty string for one that
// succeeds. The last test hands its seeds to the fuzz entry point.
std::vector<unsigned char> bytesOf(std::initializer_list<unsigned> values)
{
    return {values.begin(), values.end()};
}

// A text, and either the value it reads as or the message it throws.
template <class V>
struct ReadCase {
    std::wstring text;
    // Left empty for a text that must be refused.
    std::optional<V> value;
    // Empty for a text that must be read, since xmlFailure returns an empty string when nothing is
    // thrown.
    std::string message;
};

// Every unset object refuses to be read.
template <class T>
void expectUnset(T const& object)
{
    EXPECT_TRUE(object.isEmpty());
    EXPECT_EQ(xmlFailure([&] { object.toString(); }), "value is not set");
}

} // namespace

TEST(ValueTypes, TextsAndIdentifiers)
{
    StringType text;
    expectUnset(text);
    // An empty text is a value of its own and must not be confused with the unset state.
    text.fromString(L"");
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(text.toString(), L"");
    text.fromString(L"Take 1 \u00E9");
    EXPECT_EQ(text.toString(), L"Take 1 \u00E9");
    text.clear();
    expectUnset(text);
    text.fromString(L"x");
    // The copy is changed and the original looked at, which would show a buffer shared between the
    // two.
    StringType copy = text;
    copy.fromString(L"y");
    EXPECT_EQ(text.toString(), L"x");

    struct Case {
        std::wstring text;
        bool id;
        bool ascii;
    };
    // An identifier is a capital C or E and four digits, but C0000 is refused. The ASCII type
    // accepts the empty text and anything up to 0x7F; 0x80 is the first character it refuses.
    Case const cases[] = {
        {L"C0001", true, true},  {L"E1234", true, true},  {L"C0000", false, true},    {L"c0001", false, true},
        {L"C001", false, true},  {L"X0001", false, true}, {L"C00010", false, true},   {L"", false, true},
        {L"~\x7F", false, true}, {L"\x80", false, false}, {L"C\u00E9", false, false},
    };
    for (Case const& c : cases) {
        IdType id;
        // A valid identifier held beforehand, so that a refused text can be seen to leave it
        // alone.
        id.fromString(L"E0042");
        EXPECT_EQ(xmlFailure([&] { id.fromString(c.text); }), c.id ? "" : "invalid id");
        // The new text after success, the old one after refusal; the ASCII check below works the
        // same way.
        EXPECT_EQ(id.toString(), c.id ? c.text : L"E0042");

        UsAsciiType ascii;
        ascii.fromString(L"old");
        EXPECT_EQ(xmlFailure([&] { ascii.fromString(c.text); }), c.ascii ? "" : "invalid character");
        EXPECT_EQ(ascii.toString(), c.ascii ? c.text : L"old");
    }
}

// A text is held in the compact form where it can be and as it was given
// where it cannot; either way it reads back as it was set, and a copy or a
// later text replaces it whole.
TEST(ValueTypes, ATextReadsBackAsItWasSetWhateverItsCharacters)
{
    std::wstring const ascii(1 << 20, L'a');
    std::wstring bmp(1 << 20, L'\u00E9');
    bmp[0] = L'x'; // an ASCII run before the first wider character
    std::wstring const outside = L"take \U0001F3A5 \U0010FFFF end";
    // The list climbs through the lengths a character can have in UTF-8. The last two entries hold
    // numbers that are no Unicode characters at all, and they must come back unchanged too. The
    // text with a NUL is given its length of 12, as it would otherwise end after "before".
    struct Case {
        char const* name;
        std::wstring text;
    } const cases[] = {
        {"empty", L""},
        {"ASCII", L"Harbour 07 <&> \"quoted\""},
        {"a mebibyte of ASCII", ascii},
        {"two-byte characters after an ASCII one", bmp},
        {"three-byte characters", L"\u4e8c\u65e5\u76ee"},
        {"characters outside the Basic Multilingual Plane", outside},
        {"a NUL inside", std::wstring(L"before\0after", 12)},
        {"a lone surrogate", L"a\xD800b"},
        {"a value past U+10FFFF", std::wstring(L"a") + static_cast<wchar_t>(0x110000) + L"b"},
        {"a negative wide character", std::wstring(L"a") + static_cast<wchar_t>(-1)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StringType text;
        // The object first holds a text with a wide character, so reading an ASCII text next has
        // to replace that state completely.
        text.fromString(L"\u4e8c old");
        text.fromString(c.text);
        EXPECT_EQ(text.toString(), c.text);
        StringType const copy = text;
        // The source is overwritten while the copy is alive; the copy must keep the old text.
        text.fromString(L"later");
        EXPECT_EQ(copy.toString(), c.text);
        EXPECT_EQ(text.toString(), L"later");
        // Assignment over an object already set, as opposed to the copy construction above.
        text = copy;
        EXPECT_EQ(text.toString(), c.text);
    }
}

namespace {

// Each case starts from the value 7; a refused text leaves it.
template <class T>
void checkIntegers(std::vector<ReadCase<T>> const& cases)
{
    for (ReadCase<T> const& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // A fresh number for each case, so that no result depends on the case before it.
        IntegerType<T> number(7);
        EXPECT_EQ(xmlFailure([&] { number.fromString(c.text); }), c.message);
        // A refused text expects the starting 7. The case "007" also reads as 7, and there it is
        // the empty message that shows it was accepted.
        EXPECT_EQ(number.getValue(), c.value.value_or(7));
    }
}

} // namespace

TEST(ValueTypes, IntegersOfEveryWidthRefuseWhatTheyCannotHold)
{
    std::string const length = "invalid string length";
    std::string const string = "invalid string";
    // The form of a text is judged before its size: twenty nines followed by an x are an invalid
    // string and not a value over the limit. A minus sign is good form even for unsigned types, so
    // "-1" is over the limit while "-0" reads as 0. Numbers that would wrap are refused: 300 cut
    // to eight bits would be 44, and 4294967296 cut to 32 bits would be 0.
    std::string const limit = "value exceeds the limit";
    // Whole decimal numbers only: nothing a lenient reading would take as
    // another number than the one written.
    checkIntegers<unsigned char>({
        {L"", {}, length},
        {L" \t\n", {}, string},
        {L"abc", {}, string},
        {L"-", {}, string},
        {L"+", {}, string},
        {L"+ 1", {}, string},
        {L"+9", {}, string},
        {L" 5", {}, string},
        {L"5 ", {}, string},
        {L"5x", {}, string},
        {L" \t12abc", {}, string},
        {L"1e2", {}, string},
        {L"1.0", {}, string},
        {L"0x10", {}, string},
        {L"\x0661", {}, string}, // an Arabic-Indic one
        {L"255", 255, ""},
        {L"256", {}, limit},
        {L"300", {}, limit},
        {L"-1", {}, limit},
        {L"4294967296", {}, limit},
        {L"-0", 0, ""},
        {L"007", 7, ""},
        {L"99999999999999999999x", {}, string},
    });
    // The edges of 16 bits: the largest value reads, and the next one is over the limit rather
    // than 0.
    checkIntegers<unsigned short>({{L"65535", 65535, ""}, {L"65536", {}, limit}, {L"-1", {}, limit}});
    checkIntegers<unsigned int>({
        {L"4294967295", 4294967295u, ""},
        {L"4294967296", {}, limit},
        {L"-1", {}, limit},
        {L"1e9", {}, string},
        {L"12 34", {}, string},
        {L"1000000000", 1000000000u, ""},
    });
    // Both ends of the 64-bit range read, and one step beyond either is refused. The smallest
    // value is written as a subtraction because 9223372036854775808 does not fit a long long
    // literal. 18446744073709551616 is 2 to the power of 64, which wrapping arithmetic would turn
    // into 0.
    checkIntegers<long long>({
        {L"-1", -1, ""},
        {L"--1", {}, string},
        {L"-+1", {}, string},
        {L"- 1", {}, string},
        {L"9223372036854775807", 9223372036854775807LL, ""},
        {L"-9223372036854775808", -9223372036854775807LL - 1, ""},
        {L"9223372036854775808", {}, limit},
        {L"-9223372036854775809", {}, limit},
        {L"18446744073709551616", {}, limit},
        {L"99999999999999999999999999", {}, limit},
    });

    IntegerType<unsigned char> letter;
    expectUnset(letter);
    EXPECT_EQ(xmlFailure([&] { letter.getValue(); }), "value is not set");
    // An unsigned char is a character type to the streams and would be printed as the letter A;
    // the type has to write the number.
    letter.setValue(65);
    EXPECT_EQ(letter.toString(), L"65");
    EXPECT_EQ(IntegerType<long long>(-1234).toString(), L"-1234");
    EXPECT_EQ(IntegerType<unsigned int>(4294967295u).toString(), L"4294967295");
    // The constructor with a number sets the value, and clear takes it back to the state of a
    // default object.
    IntegerType<unsigned int> cleared(5);
    cleared.clear();
    expectUnset(cleared);
}

TEST(ValueTypes, Booleans)
{
    // Only the two lower-case words are read. An empty text is refused for its length, anything
    // else as an invalid string, including "1".
    std::vector<ReadCase<bool>> const cases = {
        {L"true", true, ""},
        {L"false", false, ""},
        {L"", {}, "invalid string length"},
        {L"True", {}, "invalid string"},
        {L"1", {}, "invalid string"},
        {L"true ", {}, "invalid string"},
    };
    for (ReadCase<bool> const& c : cases) {
        BooleanType flag;
        expectUnset(flag);
        EXPECT_EQ(xmlFailure([&] { flag.fromString(c.text); }), c.message);
        if (c.value) {
            EXPECT_EQ(flag.getValue(), *c.value);
            EXPECT_EQ(flag.toString(), c.text);
        } else {
            // The flag was unset before the refused text and must not have become false by it.
            EXPECT_TRUE(flag.isEmpty());
        }
    }
}

TEST(ValueTypes, HexBinaries)
{
    // From eight bytes AA, a text gives these bytes or this message; a
    // refused text has already replaced the bytes before its bad pair.
    struct Case {
        std::wstring text;
        std::vector<unsigned char> bytes;
        std::string message;
    };
    // No case has AA in its text, so an AA in the result is a byte that was not written.
    std::vector<unsigned char> const before(8, 0xAA);
    // Digits are read in pairs from the left. An odd last digit is the high half of its byte, so
    // "1a2" gives 1A 20, and the rest is filled with zeros. Digits beyond the size are not looked
    // at, so the xyz at the end of the third text does no harm. On a bad pair the reading stops at
    // once: "12G4" has stored 12, and the remaining bytes are still AA because the zero fill has
    // not taken place.
    Case const cases[] = {
        {L"1a2", bytesOf({0x1A, 0x20, 0, 0, 0, 0, 0, 0}), ""},
        {L"0123456789abcDEF", bytesOf({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}), ""},
        {L"0123456789abcdef01xyz", bytesOf({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}), ""},
        {L"", before, "hexBinary, invalid string"},
        {L"12G4", bytesOf({0x12, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}), "hexBinary, invalid character"},
        {L"121G", bytesOf({0x12, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}), "hexBinary, invalid character"},
        {L" 1", before, "hexBinary, invalid character"},
        {L"0x12", before, "hexBinary, invalid character"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        HexBinaryType<8> value;
        value.setFromVector(before);
        EXPECT_EQ(xmlFailure([&] { value.fromString(c.text); }), c.message);
        // Even after a failure the object counts as set, so a caller that catches the exception
        // may find a mix of new and old bytes.
        EXPECT_FALSE(value.isEmpty());
        EXPECT_EQ(value.getAsVector(), c.bytes);
    }

    HexBinaryType<4> four;
    expectUnset(four);
    EXPECT_EQ(xmlFailure([&] { four.getAsVector(); }), "value is not set");
    EXPECT_EQ(xmlFailure([&] { four.getValue(); }), "value is not set");
    // The size belongs to the type and can be asked of an unset object.
    EXPECT_EQ(four.getSize(), 4u);
    four.fromString(L"1a2");
    EXPECT_EQ(four.toString(), L"1A200000");
    four.fromString(L"0123456789ABCDEF"); // only the first eight digits count
    EXPECT_EQ(four.toString(), L"01234567");
    // The first eight digits fill the four bytes, so the characters after them are not checked
    // even though they are not hex.
    four.fromString(L"deadbeefNOT-HEX");
    EXPECT_EQ(four.toString(), L"DEADBEEF");
    // A short vector is padded with zeros on the right, and a long one, below, is cut to the first
    // four bytes.
    four.setFromVector(bytesOf({1, 2}));
    EXPECT_EQ(four.toString(), L"01020000");
    four.setFromVector(std::vector<unsigned char>(20, 0x0F));
    EXPECT_EQ(four.toString(), L"0F0F0F0F");
    // An empty vector and a null pointer are refused, each with its own message, and neither
    // touches the bytes held.
    EXPECT_EQ(xmlFailure([&] { four.setFromVector({}); }), "invalid value");
    EXPECT_EQ(xmlFailure([&] { four.setValue(nullptr); }), "invalid pointer");
    EXPECT_EQ(four.toString(), L"0F0F0F0F");
    unsigned char const raw[] = {0xFE, 0xDC, 0xBA, 0x98, 0x76};
    // The pointer comes without a length, so it must lead to at least as many bytes as the type
    // holds. The fifth byte here is ignored.
    four.setValue(raw);
    EXPECT_EQ(four.toString(), L"FEDCBA98");
    EXPECT_EQ(four.getValue()[3], 0x98);
    four.clear();
    expectUnset(four);

    HexBinaryType<16> sixteen;
    sixteen.fromString(L"00112233445566778899aabbccddeeff");
    EXPECT_EQ(sixteen.toString(), L"00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(sixteen.getSize(), 16u);
    HexBinaryType<12> twelve;
    // One digit gives the byte F0, followed by eleven zero bytes.
    twelve.fromString(L"F");
    EXPECT_EQ(twelve.toString(), L"F00000000000000000000000");
}

TEST(ValueTypes, Umids)
{
    // Twenty digits, the first ten bytes of a UMID. The 44 digits of the short form are the other
    // 22 bytes.
    std::wstring const label = L"060A2B34010101050101";
    // The last digits are in lower case on purpose; what is written must match upperShort.
    std::wstring const shortText = L"0D00131F2E3D4C5B6A79880102030405060708090a0b";
    std::wstring const upperShort = L"0D00131F2E3D4C5B6A79880102030405060708090A0B";

    UmidType umid;
    expectUnset(umid);
    EXPECT_EQ(xmlFailure([&] { umid.toShortString(); }), "value is not set");
    EXPECT_EQ(xmlFailure([&] { umid.getValue(); }), "value is not set");

    // Lengths: 44 and 64 read, the 64-digit form without looking at its label.
    struct Case {
        std::wstring text;
        std::string message;
    };
    // The length is checked first, so 43, 46 and 63 digits fail for their length whatever they
    // contain. The Z characters stand where the label would be and are accepted, since that part
    // is skipped. The bad characters come last in their texts, so the digits before them are good.
    Case const cases[] = {
        {shortText, ""},
        {L"ZZZZZZZZZZZZZZZZZZZZ" + shortText, ""},
        {shortText.substr(1), "invalid string length"},
        {L"06" + shortText, "invalid string length"},
        {label.substr(1) + shortText, "invalid string length"},
        {L"", "invalid string length"},
        {shortText.substr(0, 43) + L"G", "invalid character"},
        {L"ZZZZZZZZZZZZZZZZZZZZ" + shortText.substr(0, 43) + L" ", "invalid character"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        UmidType value;
        // Gives the object a known short form of zeros to fall back on.
        value.fromString(L"00000000000000000000000000000000000000000000");
        EXPECT_EQ(xmlFailure([&] { value.fromString(c.text); }), c.message);
        // A refused text leaves all 44 zeros although 43 good digits came before the bad one.
        // UmidType does not keep part of a text, unlike HexBinaryType.
        EXPECT_EQ(value.toShortString(), c.message.empty() ? upperShort : std::wstring(44, L'0'));
        // The label is the one of the fresh UMID the object started with.
        EXPECT_EQ(value.toString(), label + value.toShortString());
    }

    // An extended UMID is kept in its basic form: 32 bytes, length 0x13.
    UMID extended(UMID::Extended);
    // Numbers the bytes from C0 upwards so that each can be recognised by its place; the remainder
    // keeps them from passing FF.
    for (std::size_t i = 0; i < extended.size(); ++i)
        extended[i] = static_cast<unsigned char>(0xC0 + i % 64);
    umid.setValue(extended);
    EXPECT_EQ(umid.getValue().type(), UMID::Basic);
    ASSERT_EQ(umid.getValue().size(), 32u);
    EXPECT_EQ(umid.getValue()[12], 0x13);
    std::wstring const written = umid.toString();
    EXPECT_EQ(written.size(), 64u);
    // Twelve bytes come through as they were given. Byte 12, which would be CC by the numbering,
    // is the one replaced by the length.
    EXPECT_EQ(written.substr(0, 24), L"C0C1C2C3C4C5C6C7C8C9CACB");
    EXPECT_EQ(written.substr(24, 2), L"13");
    // Reading the short form keeps bytes 0 to 9 of the held UMID.
    umid.fromShortString(upperShort);
    // The label written is that of the UMID held, not the usual 060A2B34 one, so the result of
    // reading a short form depends on what the object held before.
    EXPECT_EQ(umid.toString(), L"C0C1C2C3C4C5C6C7C8C9" + upperShort);
    UmidType copy = umid;
    EXPECT_EQ(copy.getValue(), umid.getValue());
    umid.clear();
    expectUnset(umid);
}

TEST(ValueTypes, AFreshUmidIsBasicWithANewMaterialNumber)
{
    // Makes the material number predictable. If the default UmidType drew a number as well, it
    // would use up 0x0102 and the last check of this test would fail.
    Foundation::ScopedUuidSource const uuids(std::make_shared<Foundation::SequentialUuidSource>(0x0102));
    // The default object draws no material number; the UMID it is given
    // does.
    UmidType umid;
    EXPECT_TRUE(umid.isEmpty());
    // Reading a short form into an unset object works, and the label then comes from the default
    // UMID.
    umid.fromShortString(std::wstring(44, L'0'));
    EXPECT_EQ(umid.toString(), L"060A2B34010101050101" + std::wstring(44, L'0'));
    umid.clear();
    UMID fresh;
    EXPECT_EQ(fresh.type(), UMID::Basic);
    umid.setValue(fresh);
    // Sixteen bytes: the ten of the label, 0F 23, the length 13 and three zero bytes. The material
    // number fills the other sixteen.
    EXPECT_EQ(umid.toString().substr(0, 32), L"060A2B340101010501010F2313000000");
    EXPECT_EQ(umid.toString().substr(32), L"00000000000000000000000000000102");
}

namespace {

// Takes the zone last, where it can default to UTC, although the record holds it first.
_ZENT_TIMESTAMP stamp(short year, short month, short day, short hour, short minute, short second, short zone = 0)
{
    // The order of the members in the record: the zone, then the date and time from year to
    // second, then the milliseconds, which stay 0.
    return {zone, year, month, day, hour, minute, second, 0};
}

} // namespace

TEST(ValueTypes, DateTimes)
{
    // Each case starts from a set value: a refused length keeps it, any other
    // failure leaves the value not set.
    struct Case {
        std::wstring text;
        // What toString gives afterwards; empty when the object must end up unset. After a refused
        // length it is the starting value of 1999.
        std::wstring written;
        std::string message;
    };
    // Seconds go up to 60, and other separators are read but written in the usual form. An offset
    // is subtracted: 10:00 at +09:00 is 01:00 UTC. The calendar has no year 0, so the day before
    // 0001-01-01 is -0001-12-31, and 4 October 1582 is followed by the 15th. Offsets beyond 14:59
    // are ignored and not refused. A leading minus does not count towards the length: the text
    // from the year -2004 has 19 characters and is still too short.
    Case const cases[] = {
        {L"2004-02-29T23:59:60Z", L"2004-02-29T23:59:60Z", ""},
        {L"2004/02/29 12:00:00", L"2004-02-29T12:00:00Z", ""},
        {L"2004-02-29T12:00:00.250", L"2004-02-29T12:00:00Z", ""},
        {L"-0044-03-15T12:00:00Z", L"-0044-03-15T12:00:00Z", ""},
        {L"9999-12-31T23:59:59Z", L"9999-12-31T23:59:59Z", ""},
        {L"1582-10-04T00:00:00Z", L"1582-10-04T00:00:00Z", ""},
        // Offsets east and west of UTC, with or without fractional seconds.
        {L"2004-02-29T10:00:00+09:00", L"2004-02-29T01:00:00Z", ""},
        {L"2004-03-01T05:00:00+09:00", L"2004-02-29T20:00:00Z", ""},
        {L"2004-02-28T20:00:00.5-09:30", L"2004-02-29T05:30:00Z", ""},
        {L"2004-12-31T23:59:60-00:01", L"2005-01-01T00:00:60Z", ""},
        {L"0001-01-01T00:30:00+01:00", L"-0001-12-31T23:30:00Z", ""},
        {L"1582-10-15T01:00:00+02:00", L"1582-10-04T23:00:00Z", ""},
        {L"-9999-01-01T00:30:00-01:00", L"-9999-01-01T01:30:00Z", ""},
        {L"9999-12-31T23:30:00-01:00", L"", "year out of range"},
        {L"-9999-01-01T00:30:00+01:00", L"", "year out of range"},
        // What is not an offset that ends the text is ignored.
        {L"2004-02-29T10:00:00+15:00", L"2004-02-29T10:00:00Z", ""},
        {L"2004-02-29T10:00:00+09:60", L"2004-02-29T10:00:00Z", ""},
        {L"2004-02-29T10:00:00+0900", L"2004-02-29T10:00:00Z", ""},
        {L"2004-02-29T10:00:00+09:00Z", L"2004-02-29T10:00:00Z", ""},
        {L"2004-02-29T10:00:00 +09:00", L"2004-02-29T10:00:00Z", ""},
        {L"2004-02-29T10:00:00.+09:00", L"2004-02-29T10:00:00Z", ""},
        // Lengths.
        {L"2004-02-29T12:00:0", L"1999-01-01T00:00:00Z", "invalid string length"},
        {L"-2004-02-29T12:00:0", L"1999-01-01T00:00:00Z", "invalid string length"},
        {L"", L"1999-01-01T00:00:00Z", "invalid string length"},
        // Fields.
        {L"2006-02-29T00:00:00Z", L"", "day out of range"},
        {L"1900-02-29T00:00:00Z", L"", "day out of range"},
        {L"0000-01-01T00:00:00Z", L"", "year out of range"},
        {L"-0000-01-01T00:00:00Z", L"", "year out of range"},
        {L"2004-13-01T00:00:00Z", L"", "month out of range"},
        {L"2004-00-01T00:00:00Z", L"", "month out of range"},
        {L"2004-04-31T00:00:00Z", L"", "day out of range"},
        {L"2004-01-01T24:00:00Z", L"", "hour out of range"},
        {L"2004-01-01T00:60:00Z", L"", "minute out of range"},
        {L"2004-01-01T00:00:61Z", L"", "second out of range"},
        {L"2004-0A-01T00:00:00Z", L"", "invalid character"},
        {L"20O4-01-01T00:00:00Z", L"", "invalid character"},
        {L"2004-01-01T00:00:+1Z", L"", "invalid character"},
        {L"2004-01- 1T00:00:00Z", L"", "invalid character"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        DateTimeType value;
        // A set value to begin with, so that a kept value and a cleared one can be told apart.
        value.setValue(stamp(1999, 1, 1, 0, 0, 0));
        EXPECT_EQ(xmlFailure([&] { value.fromString(c.text); }), c.message);
        if (c.written.empty()) {
            expectUnset(value);
        } else {
            EXPECT_EQ(value.toString(), c.written);
            // What is read is stored as UTC, whatever offset the text had, and fractional seconds
            // are dropped.
            EXPECT_EQ(value.getValue().timeZone, 0);
            EXPECT_EQ(value.getValue().milliseconds, 0);
        }
    }
}

TEST(ValueTypes, DateTimeRecords)
{
    DateTimeType value;
    expectUnset(value);
    EXPECT_EQ(xmlFailure([&] { value.getValue(); }), "value is not set");

    // A record with a time zone (the minutes to add to obtain UTC) is
    // written as the instant it denotes, and reads back as that instant.
    struct Zoned {
        // The zone has the opposite sign of the offset in a text: a record with 540 is written
        // nine hours later, while the text offset +09:00 moves the time nine hours earlier.
        _ZENT_TIMESTAMP record;
        std::wstring written;
    } const zoned[] = {
        {stamp(2007, 7, 7, 9, 8, 7, 540), L"2007-07-07T18:08:07Z"},
        {stamp(2007, 7, 7, 9, 8, 7, -540), L"2007-07-07T00:08:07Z"},
        {stamp(2006, 1, 1, 0, 10, 0, -90), L"2005-12-31T22:40:00Z"},
        {stamp(2006, 12, 31, 20, 0, 0, 540), L"2007-01-01T05:00:00Z"},
        {stamp(-1, 12, 31, 23, 0, 0, 120), L"0001-01-01T01:00:00Z"},
        {stamp(1582, 10, 4, 23, 0, 0, 60), L"1582-10-15T00:00:00Z"},
        {stamp(2004, 2, 29, 0, 0, 60, -1440), L"2004-02-28T00:00:60Z"},
    };
    for (Zoned const& z : zoned) {
        SCOPED_TRACE(std::string(z.written.begin(), z.written.end()));
        // The rows cross a day, a year, the missing year 0 and the gap of October 1582. The last
        // one goes back a whole day, 1440 minutes, and keeps its second 60.
        value.setValue(z.record);
        EXPECT_EQ(value.toString(), z.written);
        // setValue stores the record with its zone; the conversion to UTC takes place only in
        // writing.
        EXPECT_EQ(value.getValue().timeZone, z.record.timeZone);
        DateTimeType again;
        again.fromString(value.toString());
        // The record read back has zone 0 and other fields than the original, so the two are
        // compared as instants and not member by member.
        EXPECT_TRUE(ZENTCORE::NS_TIMESTAMP::equivalentTimeStamp(again.getValue(), z.record));
    }
    value.setValue(stamp(2007, 7, 7, 9, 8, 7, 540));
    // 2007 has no 29 February. The zeroed record below is refused as well, and both leave the
    // value set just before.
    EXPECT_EQ(xmlFailure([&] { value.setValue(stamp(2007, 2, 29, 0, 0, 0)); }), "invalid time stamp value");
    EXPECT_EQ(xmlFailure([&] { value.setValue(_ZENT_TIMESTAMP{}); }), "invalid time stamp value");
    EXPECT_EQ(value.toString(), L"2007-07-07T18:08:07Z");
    value.clear();
    expectUnset(value);

    // The raw setters of the elements store without a check.
    value.setUnchecked(stamp(2007, 2, 29, 0, 0, 0));
    // The impossible date is written as it stands and not moved on to 1 March.
    EXPECT_EQ(value.toString(), L"2007-02-29T00:00:00Z");
    value.setUnchecked(stamp(-12345, 1, 2, 3, 4, 5));
    // The year is outside the range fromString accepts, which ends at 9999 either way. It is
    // written with all five digits.
    EXPECT_EQ(value.toString(), L"-12345-01-02T03:04:05Z");
}

// Some seeds come back in another form by the tests above: "1a2" is written with zeros filled in,
// and the date with slashes with hyphens, a T and a Z. The round trip itself is checked inside
// fuzzValueTypes.
TEST(ValueTypes, WhatIsReadIsWrittenSoThatItReadsBack)
{
    // Seeds of the fuzz entry point: texts that some type accepts in a form
    // other than the one it writes, and texts at the edges.
    std::string const seeds[] = {
        "",
        " 12abc",
        "-9223372036854775808",
        "+0",
        "1a2",
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        "zzzzzzzzzzzzzzzzzzzz0d00131f2e3d4c5b6a79880102030405060708090a0b",
        "2004/02/29 23:59:60",
        "-0001-01-01T00:00:00.5-14:59",
        "0001-01-01T00:30:00+01:00",
        "9999-12-31T23:59:59-00:01",
        "MPEG2HD25CBR_1440_1080_MP@H14L",
        "029.90p",
        "05-1",
        "C0001",
        "\xC3\xA9t\xE9",
    };
    // The length is passed along with the bytes, so the empty seed is a real case of size 0.
    for (std::string const& seed : seeds)
        EXPECT_EQ(fuzzValueTypes(reinterpret_cast<std::uint8_t const*>(seed.data()), seed.size()), 0) << seed;
}

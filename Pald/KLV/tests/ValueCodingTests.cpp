/*
 * Checks how MXF values are decoded from octets and coded back. Most rows are hex text that
 * roundTrip or batchRoundTrip decodes, turns into readable text with a describe overload and codes
 * again, so that one expected string fixes both directions, or else the failure text. Index
 * entries and random indexes need further arguments and have small lambdas of their own instead.
 * The remaining tests look at appending against replacing, at the stream that reads from a vector,
 * at values read in sequence, and at the printing and comparing of single types.
 */
#include "KLV/ValueCoding.h"
#include "TestSupport/Hex.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <sstream>

namespace {

std::string const Label = "060E2B34 04010101 0D010201 01010900";
std::string const LabelText = "06.0E.2B.34.04.01.01.01.0D.01.02.01.01.01.09.00";
std::string const Label2 = "060E2B34 04010101 0D010301 02020101";
std::string const Label2Text = "06.0E.2B.34.04.01.01.01.0D.01.03.01.02.02.01.01";

// Readable forms of decoded values.
template <CodedInteger T>
std::string describe(T value)
{
    // Widening by signedness makes octet-sized integers print as numbers: std::int8_t 0xFF gives
    // -1 and std::uint8_t 0x7F gives 127.
    if constexpr (std::is_signed_v<T>)
        return std::to_string(static_cast<long long>(value));
    else
        return std::to_string(static_cast<unsigned long long>(value));
}
// On an equal match a plain function is preferred to the template above, so a bool is shown as a
// word.
std::string describe(bool value)
{
    return value ? "true" : "false";
}
std::string describe(KLVKey const& key)
{
    return toString(key);
}
std::string describe(MXFUID const& uid)
{
    return hexText(uid.data(), uid.size());
}
std::string describe(AES3ChannelStatusData const& status)
{
    return hexText(status.data(), status.size());
}
std::string describe(UMID const& umid)
{
    // The form is part of the text, so a row also fails when the length of the input selects the
    // wrong one.
    return (umid.type() == UMID::Extended ? "extended " : "basic ") + hexText(umid.bytes());
}
std::string describe(MXFRational const& r)
{
    return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}
std::string describe(MXFTimestamp const& t)
{
    std::ostringstream text;
    // Unary plus promotes a field of character type to int; without it the stream would print a
    // character instead of a number.
    text << t.year << "-" << +t.month << "-" << +t.day << " " << +t.hour << ":" << +t.minute << ":" << +t.second << " +"
         << +t.msBy4 << "x4ms";
    return text.str();
}
std::string describe(ProductVersion const& v)
{
    std::ostringstream text;
    text << v.major << "." << v.minor << "." << v.tertiary << "." << v.patchLevel << "." << v.releaseType;
    return text.str();
}
std::string describe(RGBALayout const& layout)
{
    std::string text;
    // Items with code zero are left out wherever they stand, so a layout of eight items with four
    // in use reads R8G8B8A8. The octets coded again still show the empty ones.
    for (RGBALayoutItem const& item : layout)
        if (item.code != 0)
            text += std::string(1, static_cast<char>(item.code)) + std::to_string(item.depth);
    return text;
}
std::string describe(std::wstring const& text)
{
    // Characters are shown by their hex values, which keeps zeros and unpaired surrogates visible:
    // 0041 0000 0042 reads [41 0 42].
    std::ostringstream out;
    out << std::hex << std::uppercase << "[";
    for (std::size_t i = 0; i < text.size(); ++i)
        out << (i ? " " : "") << static_cast<std::uint32_t>(text[i]);
    out << "]";
    return out.str();
}
std::string describe(MXFDeltaEntry const& e)
{
    return "(" + describe(e.posTableIndex) + " " + describe(e.slice) + " " + describe(e.elementDelta) + ")";
}
std::string describe(MXFPrimerEntry const& e)
{
    std::ostringstream text;
    // Printed with the type's own operator, so the rows for primer entries test that operator as
    // well.
    text << e;
    return text.str();
}
std::string describe(MXFIndexEntry const& e)
{
    // The markers s and p separate the slice offsets from the positions, so the text shows how
    // many of each were decoded, as in (-1 0 128 4096 s 16 p 30000/1001).
    std::string text = "(" + describe(e.temporalOffset) + " " + describe(e.keyFrameOffset) + " " + describe(e.flags) +
                       " " + describe(e.streamOffset) + " s";
    for (auto offset : e.sliceOffset)
        text += " " + describe(offset);
    text += " p";
    for (auto const& position : e.posTable)
        text += " " + describe(position);
    return text + ")";
}
std::string describe(MXFPartitionValue const& p)
{
    std::ostringstream text;
    text << p.majorVersion << "." << p.minorVersion << " kag " << p.kagSize << " this " << p.thisPartition << " prev "
         << p.previousPartition << " footer " << p.footerPartition << " header " << p.headerByteCount << " index "
         << p.indexByteCount << " isid " << p.indexSID << " offset " << p.bodyOffset << " bsid " << p.bodySID << " op "
         << p.operationalPattern << " ec";
    // The separator comes before each key, so a value without containers ends at "ec".
    for (KLVKey const& key : p.essenceContainers)
        text << " " << key;
    return text.str();
}
// Has to stand below the overloads for the elements. For built-in types such as std::uint8_t a
// template finds only the functions declared before it.
template <class T>
std::string describe(std::vector<T> const& elements)
{
    std::string text = "{";
    for (std::size_t i = 0; i < elements.size(); ++i)
        text += (i ? " " : "") + describe(elements[i]);
    return text + "}";
}

template <class T>
T blank()
{
    return valuecoding_detail::blank<T>();
}
// A UMID is built with a form, so the general version is replaced. It begins as basic, which means
// that a row expecting "extended" shows the form being changed by decoding. The specialization
// must be declared before its first use in the templates below.
template <>
UMID blank<UMID>()
{
    return UMID(UMID::Basic);
}

// Decodes one whole value and codes it again: "value -> octets", or the failure text.
template <class T>
std::string roundTrip(std::string const& hex)
{
    T value = blank<T>();
    try {
        // Only failed assertions are turned into text; another exception would leave the helper
        // and fail the test.
        internalize(hexBytes(hex), value);
    } catch (util::assertion_failure const& failure) {
        return failure.what();
    }
    // The EE must be gone from the result, because the coding is asked to clear the vector first.
    std::vector<unsigned char> out = hexBytes("EE");
    externalize(out, value, true);
    return describe(value) + " -> " + hexText(out);
}

// The same for batches and arrays.
template <class T>
std::string batchRoundTrip(std::string const& hex)
{
    // Starting with three elements shows that decoding replaces what the vector held: an empty
    // batch has to come out as {}.
    std::vector<T> elements(3, blank<T>());
    try {
        internalizeBatch(hexBytes(hex), elements);
    } catch (util::assertion_failure const& failure) {
        return failure.what();
    }
    std::vector<unsigned char> out = hexBytes("EE");
    // The element length written comes from the type and not from the input, so the octets may
    // differ from those that were read.
    externalizeBatch(out, elements, true);
    return describe(elements) + " -> " + hexText(out);
}

// A pointer to one instantiation of the helpers lets rows of different value types share a table.
struct Case {
    std::string (*run)(std::string const&);
    std::string input;
    std::string expected;
};

void check(std::vector<Case> const& cases)
{
    for (Case const& c : cases)
        EXPECT_EQ(c.run(c.input), c.expected) << "input " << c.input;
}

std::string const Fail = "assertion failure: ";

} // namespace

// A whole value has to use up its octets exactly. Too few fail in the read itself, too many fail
// afterwards with "valid external length": for a 16-bit integer, 01 and 010203 are such a pair.
// The key cut to 33 characters, of which three are spaces, has 15 octets, one short of a key.
TEST(ValueCoding, WholeValues)
{
    // Some results differ from a plain copy or need working out. A bool takes 02 as true but is
    // coded as 01. The last octet of a timestamp counts units of 4 ms, so 3E is 62 units or 248
    // ms. D83D DE00 joins to 10000 + (3D << 10) + 200 = 1F600 in hex. A UMID is basic with 32
    // octets and extended with 64; the 96 digits make 48 octets, which is neither.
    check({
        {roundTrip<std::uint8_t>, "7F", "127 -> 7F"},
        {roundTrip<std::int8_t>, "FF", "-1 -> FF"},
        {roundTrip<std::uint16_t>, "0102", "258 -> 0102"},
        {roundTrip<std::uint16_t>, "010203", Fail + "valid external length"},
        {roundTrip<std::uint16_t>, "01", Fail + "successful get()"},
        {roundTrip<std::uint16_t>, "", Fail + "successful get()"},
        {roundTrip<std::int16_t>, "FFFE", "-2 -> FFFE"},
        {roundTrip<std::uint32_t>, "DEADBEEF", "3735928559 -> DEADBEEF"},
        {roundTrip<std::int32_t>, "80000000", "-2147483648 -> 80000000"},
        {roundTrip<unsigned long long>, "0102030405060708", "72623859790382856 -> 0102030405060708"},
        {roundTrip<std::uint64_t>, "FFFFFFFFFFFFFFFF", "18446744073709551615 -> FFFFFFFFFFFFFFFF"},
        {roundTrip<long long>, "FFFFFFFFFFFFFFFE", "-2 -> FFFFFFFFFFFFFFFE"},
        {roundTrip<bool>, "02", "true -> 01"},
        {roundTrip<bool>, "00", "false -> 00"},
        {roundTrip<bool>, "0100", Fail + "valid external length"},
        {roundTrip<KLVKey>, Label, LabelText + " -> " + hexText(hexBytes(Label))},
        {roundTrip<KLVKey>, Label.substr(0, 33), Fail + "successful read()"},
        {roundTrip<MXFUID>, "00112233445566778899AABBCCDDEEFF",
         "00112233445566778899AABBCCDDEEFF -> 00112233445566778899AABBCCDDEEFF"},
        {roundTrip<MXFUID>, "00112233445566778899AABBCCDDEEFF00", Fail + "valid external length"},
        {roundTrip<MXFRational>, "00007530 000003E9", "30000/1001 -> 00007530000003E9"},
        {roundTrip<MXFRational>, "FFFFFFFF 000000", Fail + "successful get()"},
        {roundTrip<MXFTimestamp>, "07D7 03 04 05 06 07 08", "2007-3-4 5:6:7 +8x4ms -> 07D7030405060708"},
        {roundTrip<MXFTimestamp>, "07D7 03 01 0C 22 38 3E", "2007-3-1 12:34:56 +62x4ms -> 07D703010C22383E"},
        {roundTrip<ProductVersion>, "0001 0002 0003 0004 0005", "1.2.3.4.5 -> 00010002000300040005"},
        {roundTrip<ProductVersion>, "0001 0002 0003 0004", Fail + "successful get()"},
        {roundTrip<ProductVersion>, "0001 0002 0003 0004 0005 0006", Fail + "valid external length"},
        {roundTrip<RGBALayout>, "5208 4708 4208 4108 0000 0000 0000 0000",
         "R8G8B8A8 -> 52084708420841080000000000000000"},
        {roundTrip<RGBALayout>, "5208 4708 4208 4108 0000 0000 0000 00", Fail + "successful get()"},
        {roundTrip<AES3ChannelStatusData>, "85" + std::string(46, '0'),
         "85" + std::string(46, '0') + " -> 85" + std::string(46, '0')},
        {roundTrip<AES3ChannelStatusData>, "85" + std::string(44, '0'), Fail + "successful read()"},
        // Strings: the length must be even; zero units and unpaired surrogates
        // stay as they are; pairs become one character and are paired again.
        {roundTrip<std::wstring>, "00410042004300", Fail + "correct size of UTF16 string"},
        {roundTrip<std::wstring>, "", "[] -> "},
        {roundTrip<std::wstring>, "0041 0000 0042", "[41 0 42] -> 004100000042"},
        {roundTrip<std::wstring>, "0041 0000", "[41 0] -> 00410000"},
        {roundTrip<std::wstring>, "00E9 D83D DE00 0021", "[E9 1F600 21] -> 00E9D83DDE000021"},
        {roundTrip<std::wstring>, "D83D 0041 DC00", "[D83D 41 DC00] -> D83D0041DC00"},
        {roundTrip<std::wstring>, "DBFF DFFF", "[10FFFF] -> DBFFDFFF"},
        {roundTrip<std::wstring>, "D83D", "[D83D] -> D83D"},
        // UMIDs: the length chooses the form.
        {roundTrip<UMID>, std::string(64, 'A'), "basic " + std::string(64, 'A') + " -> " + std::string(64, 'A')},
        {roundTrip<UMID>, std::string(128, '1'), "extended " + std::string(128, '1') + " -> " + std::string(128, '1')},
        {roundTrip<UMID>, std::string(96, '0'), Fail + "valid size"},
        {roundTrip<UMID>, "", Fail + "valid size"},
    });
}

TEST(ValueCoding, PartitionPackValues)
{
    // The fixed fields take 80 octets: 2 + 2 + 4 for version and grid, five of 8, then 4 + 8 + 4,
    // and the 16 of the operational pattern. The batch of essence containers comes after them.
    std::string const fields = "0001 0003 00000200 0000000000000000 0000000000000000 00000000003A8000"
                               "0000000000001600 0000000000000200 00000002 0000000000000000 00000001" +
                               Label;
    std::string const decoded = "1.3 kag 512 this 0 prev 0 footer 3833856 header 5632 index 512 isid 2 offset 0 "
                                "bsid 1 op " +
                                LabelText + " ec";
    // A batch starts with the number of elements and the length of one, here 2 and 16.
    std::string const twoContainers = "00000002 00000010" + Label + Label2;
    // The last two rows break off early. One has a count but no element length; the other, cut at
    // 100 characters, keeps seven of the eight octets of the index byte count.
    check({
        {roundTrip<MXFPartitionValue>, fields + twoContainers,
         decoded + " " + LabelText + " " + Label2Text + " -> " + hexText(hexBytes(fields + twoContainers))},
        // A longer element length is skipped and written back as 16.
        {roundTrip<MXFPartitionValue>, fields + "00000001 00000014" + Label + "01020304",
         decoded + " " + LabelText + " -> " + hexText(hexBytes(fields + "00000001 00000010" + Label))},
        {roundTrip<MXFPartitionValue>, fields + twoContainers + "00", Fail + "valid external length"},
        {roundTrip<MXFPartitionValue>, fields + "00000001", Fail + "successful get()"},
        {roundTrip<MXFPartitionValue>, fields.substr(0, 100), Fail + "successful get()"},
    });

    // A new partition value is version 1.2 with everything else zero.
    std::vector<unsigned char> out;
    externalize(out, MXFPartitionValue{}, true);
    // After the four octets of the version come 76 zero octets of fields and a zero count of four,
    // together 160 digits. The element length is 16 even with no containers.
    EXPECT_EQ(hexText(out), "00010002" + std::string(160, '0') + "00000010");
}

// In a batch, count and element length come first, four octets each, and the elements must then
// fill the rest exactly. An element length below the size of the type is refused when there are
// elements, but with a count of zero even FFFFFFFF passes.
TEST(ValueCoding, Batches)
{
    // With element length 3 the octets 010203 040506 give 1 and 4, coded again with length 1. With
    // length 4 the second element starts at 05, and the skip of three octets after it runs off the
    // end, hence "successful seekg()". In the row with length 0F the 2 x 15 octets are all there,
    // but a key does not fit into 15.
    check({
        // Elements longer than their type are skipped to the element length.
        {batchRoundTrip<std::uint8_t>, "00000002 00000003 010203 040506", "{1 4} -> 00000002000000010104"},
        {batchRoundTrip<std::uint8_t>, "00000002 00000000 010203 040506", Fail + "valid external length"},
        {batchRoundTrip<std::uint8_t>, "00000002 00000004 010203 040506", Fail + "successful seekg()"},
        {batchRoundTrip<std::uint8_t>, "00000000 FFFFFFFF", "{} -> 0000000000000001"},
        {batchRoundTrip<std::uint8_t>, "00000001 00000001 01 02", Fail + "valid external length"},
        {batchRoundTrip<std::uint8_t>, "00000001", Fail + "successful get()"},
        {batchRoundTrip<std::int32_t>, "00000002 00000004 FFFFFFFE 00000001",
         "{-2 1} -> 0000000200000004FFFFFFFE00000001"},
        {batchRoundTrip<std::uint32_t>, "00000001 00000004 80000000", "{2147483648} -> 000000010000000480000000"},
        {batchRoundTrip<KLVKey>, "00000002 00000014" + Label + "AAAAAAAA" + Label2 + "BBBBBBBB",
         "{" + LabelText + " " + Label2Text + "} -> " + hexText(hexBytes("00000002 00000010" + Label + Label2))},
        {batchRoundTrip<KLVKey>, "00000002 0000000F" + Label + "0102030405060708090A0B0C0D0E",
         Fail + "valid external length"},
        {batchRoundTrip<MXFUID>, "00000001 00000010" + std::string(32, 'C'),
         "{" + std::string(32, 'C') + "} -> 0000000100000010" + std::string(32, 'C')},
        {batchRoundTrip<AES3ChannelStatusData>, "00000001 00000018 85" + std::string(46, '0'),
         "{85" + std::string(46, '0') + "} -> 0000000100000018" + "85" + std::string(46, '0')},
        {batchRoundTrip<MXFDeltaEntry>, "00000002 00000006 FF01 00000010 0002 00000020",
         "{(-1 1 16) (0 2 32)} -> 0000000200000006FF0100000010000200000020"},
        {batchRoundTrip<MXFPrimerEntry>, "00000002 00000012 3C0A" + Label + "0601" + Label2,
         "{{ 3C.0A, " + LabelText + " } { 06.01, " + Label2Text + " }} -> " +
             hexText(hexBytes("00000002 00000012 3C0A" + Label + "0601" + Label2))},
        {batchRoundTrip<MXFPrimerEntry>, "00000001 00000012 3C0A 060E2B34 04010101 0D010201 010109",
         Fail + "valid external length"},
        // A count that the octets left cannot hold fails before anything is reserved.
        {batchRoundTrip<std::uint8_t>, "FFFFFFFF 00000001 0102", Fail + "valid external length"},
        {batchRoundTrip<KLVKey>, "FFFFFFFF 00000010" + Label, Fail + "valid external length"},
        {batchRoundTrip<MXFPrimerEntry>, "7FFFFFFF 00000012 3C0A" + Label, Fail + "valid external length"},
    });
}

TEST(ValueCoding, BatchFromStreamOfUnknownLengthFailsWithoutLargeReservation)
{
    // The length 8 is given because the literal contains zero octets, at which a plain C string
    // would end. The 20 octets behind the header hold one whole key and four octets of a second.
    std::istringstream in(std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x10", 8) + std::string(20, '\x01'));
    std::vector<KLVKey> keys;
    try {
        // A string stream cannot be asked for its remaining octets the way the vector can, so the
        // false count is noticed only when a read fails.
        internalizeBatch(in, keys);
        FAIL() << "read a batch whose count runs past the data";
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: successful read()");
    }
    // The key read before the failure stays in the vector; the incomplete one is not kept.
    EXPECT_EQ(keys.size(), 1u);
    // Space must grow with the data read and not with the count: FFFFFFFF keys of 16 octets would
    // need almost 64 GiB.
    EXPECT_LE(keys.capacity(), 4096u);
}

TEST(ValueCoding, IndexEntryBatches)
{
    // The octets do not tell how many slice offsets and positions an entry has, so the caller
    // passes both numbers.
    auto read = [](std::string const& hex, unsigned slices, unsigned positions) {
        std::vector<MXFIndexEntry> entries;
        try {
            internalizeBatch(hexBytes(hex), entries, slices, positions);
        } catch (util::assertion_failure const& failure) {
            return std::string(failure.what());
        }
        return describe(entries);
    };
    // An entry has 11 fixed octets, 4 for each slice offset and 8 for each position. With one of
    // each that is 23, the 17 in the header below.
    std::string const entry1 = "FF 00 80 0000000000001000 00000010 00007530000003E9";
    std::string const entry2 = "02 FE C0 0000000000002000 00000020 0000000100000002";
    EXPECT_EQ(read("00000002 00000017" + entry1 + entry2, 1, 1),
              "{(-1 0 128 4096 s 16 p 30000/1001) (2 -2 192 8192 s 32 p 1/2)}");
    // Surplus octets of every entry are skipped.
    EXPECT_EQ(read("00000002 00000019" + entry1 + "AAAA" + entry2 + "BBBB", 1, 1),
              "{(-1 0 128 4096 s 16 p 30000/1001) (2 -2 192 8192 s 32 p 1/2)}");
    // Length 13 is 19 octets, four fewer than one slice offset and one position need.
    EXPECT_EQ(read("00000001 00000013" + entry1, 1, 1), Fail + "valid external length");
    // Without entries an element length of zero is accepted, whatever numbers are passed.
    EXPECT_EQ(read("00000000 00000000", 7, 7), "{}");

    auto write = [](std::vector<MXFIndexEntry> const& entries) {
        std::vector<unsigned char> out;
        try {
            externalizeBatch(out, entries, true);
        } catch (util::assertion_failure const& failure) {
            return std::string(failure.what());
        }
        return hexText(out);
    };
    // The size of an entry depends on its contents, and an empty batch has none to measure, so the
    // element length is zero here, unlike in batches of fixed-size types.
    EXPECT_EQ(write({}), "0000000000000000");
    MXFIndexEntry entry{-1, 0, 0x80, 0x1000, {0x10}, {}};
    // One slice offset and no position give 11 + 4 = 15 octets, the 0F in the header.
    EXPECT_EQ(write({entry, entry}), "000000020000000F" + hexText(hexBytes("FF00800000000000001000 00000010")) +
                                         hexText(hexBytes("FF00800000000000001000 00000010")));
    MXFIndexEntry longer = entry;
    // This entry now needs 19 octets while the first needs 15. One element length serves the whole
    // batch, so mixed sizes have to be refused.
    longer.sliceOffset.push_back(0x20);
    EXPECT_EQ(write({entry, longer}), Fail + "valid entry externalize()");
}

TEST(ValueCoding, RandomIndexPackValues)
{
    auto read = [](std::string const& hex, unsigned char form) {
        // The entry {9, 9} must not appear in a result: decoding replaces the old contents, also
        // when no entries are read.
        MXFRandomIndex index{{9, 9}};
        try {
            internalize(hexBytes(hex), index, form);
        } catch (util::assertion_failure const& failure) {
            return std::string(failure.what());
        }
        std::string text;
        for (MXFRandomIndexEntry const& entry : index)
            text += std::to_string(entry.bodySID) + "@" + std::to_string(entry.byteOffset) + " ";
        return text + "ok";
    };
    // An entry is a four-octet stream number and an eight-octet offset, 12 octets in all.
    std::string const twoEntries = "00000001 0000000000000000 00000000 00000000003A8000";
    struct Row {
        std::string hex;
        // Form of the pack's own BER length, which is not among the octets but counts in the
        // overall length at their end. Zero leaves that length unchecked, so 63 passes; the octets
        // must still be whole entries plus four, as the row with one extra octet shows.
        unsigned char form;
        std::string expected;
    } const rows[] = {
        {"00000018", 0x83, "ok"},
        {"00000063", 0x00, "ok"},
        {"00000019", 0x83, Fail + "correct overall length"},
        {twoEntries + "00000030", 0x83, "1@0 0@3833856 ok"},
        {twoEntries + "0000002D", 0x01, "1@0 0@3833856 ok"},
        {twoEntries + "0000002D", 0x83, Fail + "correct overall length"},
        {twoEntries + "0000002D", 0x80, Fail + "valid BER length form"},
        {"000000", 0x83, Fail + "valid external length"},
        {"00 00000018", 0x00, Fail + "valid external length"},
        {"00000001 0000000000000000 00 00000018", 0x83, Fail + "valid external length"},
    };
    // The overall length covers key, BER length, entries and itself. Two entries in form 0x83 give
    // 16 + 4 + 24 + 4 = 48, hex 30; the short form saves three octets and gives 2D. No entries in
    // form 0x83 give 24, hex 18.
    for (Row const& row : rows)
        EXPECT_EQ(read(row.hex, row.form), row.expected) << row.hex;

    MXFRandomIndex const index{{1, 0}, {0, 0x3A8000}};
    std::vector<unsigned char> out = hexBytes("AA");
    // This overload gets no clearing flag and appends, so the AA stays in front.
    externalize(out, index, 0x83);
    EXPECT_EQ(hexText(out), "AA" + hexText(hexBytes(twoEntries + "00000030")));
    out.clear();
    externalize(out, MXFRandomIndex{}, 0x01);
    // Without entries and in the short form: 16 + 1 + 4 = 21, hex 15.
    EXPECT_EQ(hexText(out), "00000015");
}

TEST(ValueCoding, ClearFirstReplacesOtherwiseAppends)
{
    std::vector<unsigned char> out = hexBytes("AABB");
    externalize(out, MXFRational{25, 1}, false);
    // Leaving out the last argument appends, just as false does.
    externalize(out, std::uint16_t{0x0102});
    EXPECT_EQ(hexText(out), "AABB00000019000000010102");
    externalize(out, MXFRational{25, 1}, true);
    EXPECT_EQ(hexText(out), "0000001900000001");
    // Clearing also works when there are no elements; the eight octets of the batch header are
    // still written.
    externalizeBatch(out, std::vector<std::uint8_t>{}, true);
    EXPECT_EQ(hexText(out), "0000000000000001");
    externalize(out, std::wstring(L"A"), true);
    EXPECT_EQ(hexText(out), "0041");
}

TEST(ValueCoding, CharactersBeyondUnicodeAreRefused)
{
    std::vector<unsigned char> out;
    // One past 10FFFF, the last value that a surrogate pair can express. The test relies on a
    // wchar_t wide enough to hold it.
    std::wstring const text(1, static_cast<wchar_t>(0x110000));
    EXPECT_THROW(externalize(out, text), util::assertion_failure);
}

TEST(ValueCoding, VectorStreamSeeksOnlyForwardOrToAbsolutePositions)
{
    std::vector<unsigned char> const bytes = hexBytes("0102030405");
    struct Row {
        char const* what;
        std::function<void(std::istream&)> seek;
        long long position; // after the seek; -1 when it fails
    };
    // Seeking by offset and direction and seeking to a position reach a stream buffer through two
    // different functions. That is why octet 1 cannot be reached from std::ios::beg but can be as
    // a std::streampos, even though it lies behind the current position.
    std::vector<Row> const rows = {
        {"from the beginning", [](std::istream& in) { in.seekg(1, std::ios::beg); }, -1},
        {"from the end", [](std::istream& in) { in.seekg(-1, std::ios::end); }, -1},
        {"backwards", [](std::istream& in) { in.seekg(-1, std::ios::cur); }, -1},
        {"past the end", [](std::istream& in) { in.seekg(4, std::ios::cur); }, -1},
        {"forward", [](std::istream& in) { in.seekg(2, std::ios::cur); }, 4},
        {"forward to the end", [](std::istream& in) { in.seekg(3, std::ios::cur); }, 5},
        {"to an absolute position", [](std::istream& in) { in.seekg(std::streampos(1)); }, 1},
        {"to the size", [](std::istream& in) { in.seekg(std::streampos(5)); }, 5},
        {"beyond the size", [](std::istream& in) { in.seekg(std::streampos(6)); }, -1},
    };
    for (Row const& row : rows) {
        // Each row starts on a fresh stream, and the two reads put it at position 2. Going forward
        // by 2 then gives 4, and going forward by 4 would give 6, past the five octets.
        util::vector_istream in(bytes);
        in.get();
        in.get();
        row.seek(in);
        if (row.position < 0) {
            EXPECT_TRUE(in.fail()) << row.what;
            // A failed stream refuses to read, so the state is cleared before looking at where it
            // stands.
            in.clear();
            EXPECT_EQ(in.get(), 3) << row.what << ": the position did not move";
        } else {
            EXPECT_TRUE(in.good()) << row.what;
            EXPECT_EQ(static_cast<long long>(in.tellg()), row.position) << row.what;
            // The position just behind the last octet is a valid target; it is the read from there
            // that fails.
            if (row.position == 5) {
                in.get();
                EXPECT_TRUE(in.fail()) << row.what << ": a read at the end fails";
            }
        }
    }

    std::vector<unsigned char> const empty;
    util::vector_istream in(empty);
    // With no octets at all the position is reported as -1, not as 0.
    EXPECT_EQ(static_cast<long long>(in.tellg()), -1);
}

TEST(ValueCoding, ValuesAreReadOneAfterAnotherFromAStream)
{
    std::vector<unsigned char> const bytes = hexBytes("0102 " + Label + " 03");
    util::vector_istream in(bytes);
    std::uint16_t number = 0;
    KLVKey key;
    std::uint8_t last = 0;
    // Read from a stream, a value takes just its own octets and leaves the rest, so the order of
    // these calls must follow the data. The octets left over are no error here, as they would be
    // when decoding from a vector.
    internalize(in, number);
    internalize(in, key);
    internalize(in, last);
    EXPECT_EQ(number, 0x0102);
    EXPECT_EQ(toString(key), LabelText);
    EXPECT_EQ(last, 3);
    // The values take 2 + 16 + 1 octets, the whole of the vector.
    EXPECT_EQ(in.rdbuf()->remaining(), 0u);
}

TEST(ValueCoding, PrimerEntryTextRestoresTheStreamFormat)
{
    std::ostringstream text;
    // Printing the entry needs hex digits, capitals and zeros as fill. The *255 behind it shows
    // that decimal output and the caller's fill character are back in force.
    text << std::setfill('*') << MXFPrimerEntry{0x3C0A, hexBytes(Label).data()} << " " << std::setw(4) << 255;
    EXPECT_EQ(text.str(), "{ 3C.0A, " + LabelText + " } *255");
    EXPECT_EQ(describe(MXFPrimerEntry{0x0601, KLVKey()}), "{ 06.01, 00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00 }");
}

TEST(ValueCoding, RationalsAreEqualByCrossProducts)
{
    // Equality compares a.numerator * b.denominator with b.numerator * a.denominator: 60000 * 1001
    // and 30000 * 2002 are both 60060000. It follows that 0/0 equals every rational, so this
    // equality is not transitive. The rows at the limits of 32 bits give products that must not be
    // cut off.
    struct Row {
        MXFRational a, b;
        bool equal;
    } const rows[] = {
        {{50, 2}, {25, 1}, true},
        {{60000, 2002}, {30000, 1001}, true},
        {{0, 0}, {7, 3}, true},
        {{1, 2}, {2, 1}, false},
        {{2147483647, 1}, {-2147483647 - 1, 1}, false},
        {{2147483647, 2147483647}, {1, 1}, true},
    };
    for (Row const& row : rows)
        EXPECT_EQ(row.a == row.b, row.equal) << describe(row.a) << " vs " << describe(row.b);
}

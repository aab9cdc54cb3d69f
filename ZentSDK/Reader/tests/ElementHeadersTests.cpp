// The key and length in front of every element the renderers write, and the
// fill key the ancillary-data renderer drops: the octets of each kind, the
// lengths a three-octet field cannot hold, and what is and is not fill.
#include "KLV/KLVConstants.h"
#include "Labels/FrontEndLabels.h"
#include "Labels/tests/LabelText.h"
#include "ReaderTestSupport.h"
#include "TestSupport/Hex.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

using namespace ZENTCORE::NS_ClipReader;

namespace {

using Writer = std::function<unsigned char*(unsigned char*)>;

// The four octets behind the header stay as they were: a writer writes its 20
// octets and no more.
constexpr unsigned char Untouched = 0xAA;
using Buffer = std::array<unsigned char, ElementHeaderSize + 4>;

// Gives 24 octets of 0xAA: room for one header plus a four-octet guard. It serves both as the
// target of a write and as the picture of a target that nothing has touched.
Buffer untouchedBuffer()
{
    Buffer buffer;
    // A local std::array of octets starts with indeterminate values, so without this the
    // comparisons of the guard octets would mean nothing.
    buffer.fill(Untouched);
    return buffer;
}

// Gives dvElementHeader, which returns its octets instead of writing them, the shape of the other
// writers: std::copy returns the position behind the last octet copied. The header is made when
// the writer runs, not when the case table is built, so a refusal surfaces inside the check that
// expects it.
Writer dv(std::uint32_t frameSize)
{
    return [frameSize](unsigned char* out) {
        auto const header = dvElementHeader(frameSize);
        return std::copy(header.begin(), header.end(), out);
    };
}

} // namespace

// In the AES3 keys octet 13 (from zero) is the channel count and octet 15 the channel index. The
// D-10 length is derived from the samples: 4 octets and 32 per sample, so 1602 gives 51268, or 00
// C8 44. Even a length of 0 or 5 takes the long form, 83 and three octets, which keeps each header
// at 20 octets.
TEST(ElementHeaders, KeyThenFourOctetLengthForEveryKind)
{
    struct Case {
        char const* name;
        Writer write;
        char const* header;
    } const cases[] = {
        {"AES3 0 of 4, 4806", [](unsigned char* out) { return writeAES3SoundElementHeader(0, 4, 4806, out); },
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.00 83 00 12 C6"},
        {"AES3 3 of 4, 100", [](unsigned char* out) { return writeAES3SoundElementHeader(3, 4, 100, out); },
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.03 83 00 00 64"},
        {"AES3 7 of 8, 0", [](unsigned char* out) { return writeAES3SoundElementHeader(7, 8, 0, out); },
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.08.03.07 83 00 00 00"},
        {"AES3 0 of 1, longest", [](unsigned char* out) { return writeAES3SoundElementHeader(0, 1, 0xFFFFFF, out); },
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.01.03.00 83 FF FF FF"},
        {"D-10 1920 samples", [](unsigned char* out) { return writeD10SoundElementHeader(1920, out); },
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.06.01.10.00 83 00 F0 04"},
        {"D-10 1602 samples", [](unsigned char* out) { return writeD10SoundElementHeader(1602, out); },
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.06.01.10.00 83 00 C8 44"},
        {"D-10 1601 samples", [](unsigned char* out) { return writeD10SoundElementHeader(1601, out); },
         "06.0E.2B.34.01.02.01.01.0D.01.03.01.06.01.10.00 83 00 C8 24"},
        {"DV 625 lines", dv(144000), "06.0E.2B.34.01.02.01.01.0D.01.03.01.18.01.01.00 83 02 32 80"},
        {"DV 525 lines", dv(120000), "06.0E.2B.34.01.02.01.01.0D.01.03.01.18.01.01.00 83 01 D4 C0"},
        {"fill, short length", [](unsigned char* out) { return writeElementHeader(FillItemKey, 5, out); },
         "06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00 83 00 00 05"},
    };
    for (Case const& c : cases) {
        // A new buffer for each case, so that octets left by the case before cannot pass for this
        // one's.
        Buffer buffer = untouchedBuffer();
        // The writer returns the position just behind the header, where the element's value
        // begins.
        EXPECT_EQ(c.write(buffer.data()), buffer.data() + ElementHeaderSize) << c.name;
        // Compares all 24 octets at once, so a wrong header and a write past its end both show
        // here.
        EXPECT_EQ(hexText(buffer.data(), buffer.size()), hexText(hexBytes(c.header)) + "AAAAAAAA") << c.name;
    }
}

// A length that needs a fourth octet would lose it; nothing is written.
TEST(ElementHeaders, LengthsBeyondThreeOctetsAreRefused)
{
    // The D-10 case stands right at the limit: 2^19 samples need 32 x 524288 + 4 = 16777220
    // octets, while one sample fewer still fits in three octets.
    struct Case {
        char const* name;
        Writer write;
        char const* refusal;
    } const cases[] = {
        {"2^24", [](unsigned char* out) { return writeElementHeader(FillItemKey, 1u << 24, out); },
         "-1: KLV length = 16777216"},
        {"AES3 2^40", [](unsigned char* out) { return writeAES3SoundElementHeader(0, 2, 1ULL << 40, out); },
         "-1: KLV length = 1099511627776"},
        {"D-10 2^19 samples", [](unsigned char* out) { return writeD10SoundElementHeader(1u << 19, out); },
         "-1: KLV length = 16777220"},
        // The length is counted wide: 32 x samples does not wrap round.
        {"D-10 most samples", [](unsigned char* out) { return writeD10SoundElementHeader(0xFFFFFFFFu, out); },
         "-1: KLV length = 137438953444"},
        {"DV 2^24", dv(1u << 24), "-1: KLV length = 16777216"},
    };
    for (Case const& c : cases) {
        Buffer buffer = untouchedBuffer();
        // The writer has to run inside the lambda, where sdkRefusal can turn its failure into the
        // "code: message" text.
        EXPECT_EQ(sdkRefusal([&] { c.write(buffer.data()); }), c.refusal) << c.name;
        // The key octets must be unchanged too, so the length has to be checked before anything is
        // written.
        EXPECT_EQ(buffer, untouchedBuffer()) << c.name;
    }
}

// The whole key has to match, version octet included. This decides what the ancillary-data
// renderer drops: an item with another fill version is copied as data.
TEST(ElementHeaders, OnlyOurOwnFillKeyIsFill)
{
    // Octets count from zero, so 7 is the version and 15 the last. The key spelled out in full
    // pins the constant's own value, which the first case alone would not.
    struct Case {
        char const* name;
        KLVKey key;
        bool fill;
    } const cases[] = {
        {"FillItemKey", FillItemKey, true},
        {"as registered", ul("06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00"), true},
        {"version 02", withOctet(FillItemKey, 7, 0x02), false},
        {"octet 15", withOctet(FillItemKey, 15, 0x01), false},
        {"ANC data element", ANCDataElementKey, false},
        {"VBI data element", VBIDataElementKey, false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(isFillItemKey(c.key), c.fill) << c.name;
}

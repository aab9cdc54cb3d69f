// The elements of an edit unit, rendered from the bytes of the separate files:
// AES3 and D-10 sound, HD and D-10 pictures, S436M ancillary data, the system
// item and the rtmeta record's fields. Subframe words and channel-status
// blocks are decoded here bit by bit, not rebuilt by the renderer's rule.
#include "KLV/Identifiers.h"
#include "KLV/KLVConstants.h"
#include "Labels/CommonLabels.h"
#include "ReaderTestSupport.h"
#include "TestSupport/Hex.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/AES3AudioRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/D10AudioRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HDD10VideoRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/RTMetaDecoder.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/S436MAncillaryDataPacketRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/SystemMetadataGenerator.h"
#include "ZentSDK/Reader/MetadataPreprocessor/AudioElementSize.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ZENTCORE::NS_ClipReader;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char Untouched = 0xAA;

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (Bytes const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A KLV item with a four-octet length and `length` value octets of `value`.
Bytes klv(std::string const& key, std::size_t length, unsigned char value = 0x5A)
{
    Bytes item = hexBytes(key);
    item.push_back(0x83);
    item.push_back(static_cast<unsigned char>(length >> 16));
    item.push_back(static_cast<unsigned char>(length >> 8));
    item.push_back(static_cast<unsigned char>(length));
    item.insert(item.end(), length, value);
    return item;
}

// A fill item of `size` octets in all.
Bytes fill(std::size_t size)
{
    return klv("06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00", size - 20, 0);
}

constexpr char const* AncKey = "06.0E.2B.34.01.02.01.01.0D.01.03.01.17.01.02.01";
constexpr char const* PictureKey = "06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.00";

// What a subframe word of a D-10 sound element says.
struct Subframe {
    unsigned slot;
    bool blockStart;
    std::uint32_t value;
    unsigned validity, user, status;
    bool evenParity;
};

Subframe decode(unsigned char const* word)
{
    Subframe s;
    s.slot = word[0] & 7u;
    s.blockStart = (word[0] & 8u) != 0;
    s.value = static_cast<std::uint32_t>(word[0] >> 4) | static_cast<std::uint32_t>(word[1]) << 4 |
              static_cast<std::uint32_t>(word[2]) << 12 | static_cast<std::uint32_t>(word[3] & 0x0F) << 20;
    s.validity = word[3] >> 4 & 1u;
    s.user = word[3] >> 5 & 1u;
    s.status = word[3] >> 6 & 1u;
    int const ones = std::popcount(static_cast<unsigned>(word[0] & 0xF0)) + std::popcount(unsigned{word[1]}) +
                     std::popcount(unsigned{word[2]}) + std::popcount(unsigned{word[3]});
    s.evenParity = ones % 2 == 0;
    return s;
}

// The first `size` octets.
Bytes head(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// The refusal `action` ends with, as "code: message", and whether it was
// thrown in `file`.
void expectRefusal(std::function<void()> const& action, std::string const& refusal, std::string const& file)
{
    EXPECT_EQ(sdkRefusal(action), refusal);
    EXPECT_TRUE(sdkFailure(action).place.starts_with(placeOf(file))) << refusal;
}

} // namespace

TEST(AES3AudioRenderer, KeyLengthSamplesAndFillTo512)
{
    struct Case {
        unsigned channels, channel;
        long long size;
        char const* header;
        long long fill;
    } const cases[] = {
        {4, 0, 4806, "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.00 83 00 12 C6", 294},
        {4, 3, 4806, "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.04.03.03 83 00 12 C6", 294},
        {8, 7, 492, "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.08.03.07 83 00 01 EC", 0},
        {2, 1, 480, "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.02.03.01 83 00 01 E0", 524},
    };
    for (Case const& c : cases) {
        Bytes source(static_cast<std::size_t>(c.size));
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(i * 7 + 1);
        Bytes out(static_cast<std::size_t>(20 + c.size + c.fill + 16), Untouched);
        long long const written = AES3AudioRenderer::create(c.channels)->renderEditUnit(c.channel, c.size,
                                                                                        source.data(), out.data());
        EXPECT_EQ(written, 20 + c.size + c.fill) << c.size;
        EXPECT_EQ(hexText(out.data(), 20), hexText(hexBytes(c.header)));
        EXPECT_TRUE(std::equal(source.begin(), source.end(), out.begin() + 20));
        Bytes const tail(out.begin() + 20 + c.size, out.begin() + written);
        EXPECT_EQ(tail, c.fill == 0 ? Bytes{} : fill(static_cast<std::size_t>(c.fill)));
        EXPECT_EQ(out[static_cast<std::size_t>(written)], Untouched);
    }
    // The layout's size for the largest 25p sample count of three octets.
    EXPECT_EQ(aes3AudioElementSize({25, 1}, {48000, 1}, 3, 512), 20 + 5760 + 364);
}

TEST(D10AudioRenderer, ChannelStatusBlocksAndTheirCRC)
{
    unsigned char const check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(aes3ChannelStatusCRC(check, sizeof check), 0x97);

    auto const renderer = D10AudioRenderer::create(4, 3, {false, false, true});
    std::string const zeros = "00000000000000000000000000000000000000";
    for (unsigned slot = 0; slot < 8; ++slot) {
        std::string const expected = slot == 2 ? "870800" + zeros + "E0A7" : "850800" + zeros + "E0D2";
        EXPECT_EQ(hexText(renderer->channelStatus(slot).octets()), expected) << slot;
    }
    expectRefusal([] { D10AudioRenderer::create(4, 4, {}); }, "-1: audio sample size = 4", "D10AudioRenderer.cpp");
}

// Every subframe word of two consecutive edit units: the sample value of its
// channel (zero in slots the clip lacks), even parity, validity and user bits
// clear, and the channel-status bits, which read over 192 samples from any
// sample offset give each slot's block, the block start flagged where the
// cycle restarts. Samples are made eight at a time (where the processor has
// the vectors), then four, then one by one for the last ones of a unit: the
// counts leave each of none to seven over, every channel count from one
// to eight is made at both sample sizes, and all of it again four at a time
// as a processor without the vectors makes it.
TEST(D10AudioRenderer, SubframeWordsCarrySamplesParityAndStatusAcrossEditUnits)
{
    struct Case {
        unsigned bytesPerSample;
        std::uint32_t samples;
        std::uint32_t fiveSequence;
        char const* length;
        char const* fillLength;
        long long elementSize;
        unsigned channels;
    } const cases[] = {
        {2, 1920, 0, "83 00 F0 04", "83 00 01 D4", 61952, 4},
        {3, 1602, 1, "83 00 C8 44", "83 00 01 94", 51712, 4},
        {3, 1601, 2, "83 00 C8 24", "83 00 01 B4", 51712, 4},
        {3, 1603, 3, "83 00 C8 64", "83 00 01 74", 51712, 8},
        {2, 1601, 4, "83 00 C8 24", "83 00 01 B4", 51712, 2},
        {3, 1920, 0, "83 00 F0 04", "83 00 01 D4", 61952, 7},
        {3, 1604, 0, "83 00 C8 84", "83 00 01 54", 51712, 1},
        {2, 1605, 0, "83 00 C8 A4", "83 00 01 34", 51712, 3},
        {3, 1606, 0, "83 00 C8 C4", "83 00 01 14", 51712, 5},
        {2, 1607, 0, "83 00 C8 E4", "83 00 00 F4", 51712, 6},
        {3, 1607, 0, "83 00 C8 E4", "83 00 00 F4", 51712, 8},
        {2, 1606, 0, "83 00 C8 C4", "83 00 01 14", 51712, 8},
        {3, 1605, 0, "83 00 C8 A4", "83 00 01 34", 51712, 2},
        {2, 1604, 0, "83 00 C8 84", "83 00 01 54", 51712, 1},
        {3, 1604, 0, "83 00 C8 84", "83 00 01 54", 51712, 6},
        {3, 1606, 0, "83 00 C8 C4", "83 00 01 14", 51712, 3},
        {2, 1605, 0, "83 00 C8 A4", "83 00 01 34", 51712, 5},
        {2, 1607, 0, "83 00 C8 E4", "83 00 00 F4", 51712, 7},
    };
    for (bool const wide : {true, false})
    for (Case const& c : cases) {
        SCOPED_TRACE(wide ? "eight samples at a time where the processor can" : "four samples at a time");
        unsigned const channels = c.channels;
        auto const renderer = D10AudioRenderer::create(channels, c.bytesPerSample, {false, true, false, false}, wide);
        std::vector<Bytes> pcm(channels);
        for (unsigned ch = 0; ch < channels; ++ch) {
            pcm[ch].resize(2 * c.samples * c.bytesPerSample);
            for (std::size_t i = 0; i < pcm[ch].size(); ++i)
                pcm[ch][i] = static_cast<unsigned char>((i * 31 + ch * 101 + 7) >> 1);
        }
        if (c.bytesPerSample == 2) {
            pcm[0][0] = 0x34; // little-endian 0x1234 becomes 0x123400
            pcm[0][1] = 0x12;
        }
        // Sample offsets: the second edit unit continues the first's cycle.
        long long const firstOffset = 100;
        std::vector<std::vector<unsigned>> statusBits(8);
        std::vector<std::vector<bool>> starts(8);
        for (unsigned eu = 0; eu < 2; ++eu) {
            std::vector<unsigned char const*> sources;
            for (unsigned ch = 0; ch < channels; ++ch)
                sources.push_back(pcm[ch].data() + eu * c.samples * c.bytesPerSample);
            Bytes out(static_cast<std::size_t>(c.elementSize) + 4, Untouched);
            long long const offset = firstOffset + eu * c.samples;
            ASSERT_EQ(renderer->renderEditUnit(sources, out.data(), c.samples, c.fiveSequence, offset), c.elementSize);
            EXPECT_EQ(out[static_cast<std::size_t>(c.elementSize)], Untouched);
            EXPECT_EQ(hexText(out.data(), 16), hexText(hexBytes("06.0E.2B.34.01.02.01.01.0D.01.03.01.06.01.10.00")));
            std::size_t const valueEnd = 20 + 4 + 32 * std::size_t{c.samples};
            EXPECT_EQ(hexText(out.data() + 16, 4), hexText(hexBytes(c.length)));
            EXPECT_EQ(hexText(out.data() + valueEnd + 16, 4), hexText(hexBytes(c.fillLength)));
            EXPECT_EQ(hexText(out.data() + valueEnd, 16),
                      hexText(hexBytes("06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00")));
            unsigned char const* header = out.data() + 20;
            EXPECT_EQ(header[0], 0x80 | c.fiveSequence);
            EXPECT_EQ(header[1] | header[2] << 8, static_cast<int>(c.samples));
            EXPECT_EQ(header[3], 0xFF);
            for (std::uint32_t s = 0; s < c.samples; ++s) {
                for (unsigned slot = 0; slot < 8; ++slot) {
                    Subframe const word = decode(header + 4 + 32 * s + 4 * slot);
                    std::uint32_t expected = 0;
                    if (slot < channels) {
                        unsigned char const* at = sources[slot] + s * c.bytesPerSample;
                        expected = c.bytesPerSample == 3 ? at[0] | at[1] << 8 | at[2] << 16 : at[0] << 8 | at[1] << 16;
                    }
                    ASSERT_EQ(word.slot, slot);
                    ASSERT_EQ(word.value, expected) << "sample " << s << " slot " << slot;
                    ASSERT_TRUE(word.evenParity) << "sample " << s << " slot " << slot;
                    ASSERT_EQ(word.validity + word.user, 0u);
                    statusBits[slot].push_back(word.status);
                    starts[slot].push_back(word.blockStart);
                }
            }
        }
        if (c.bytesPerSample == 2) {
            Bytes out(static_cast<std::size_t>(c.elementSize));
            std::vector<unsigned char const*> sources;
            for (Bytes const& channel : pcm)
                sources.push_back(channel.data());
            renderer->renderEditUnit(sources, out.data(), c.samples, 0, 0);
            EXPECT_EQ(hexText(out.data() + 24, 4).substr(0, 6), "084023"); // 0x123400 in slot 0, block start
        }
        // Sample k of the run has bit (firstOffset + k) mod 192.
        for (unsigned slot = 0; slot < 8; ++slot) {
            AES3ChannelStatusData block;
            block[0] = 0;
            for (std::size_t k = 0; k < statusBits[slot].size(); ++k) {
                unsigned const bit = static_cast<unsigned>((firstOffset + static_cast<long long>(k)) % 192);
                ASSERT_EQ(starts[slot][k], bit == 0) << k;
                if (k < 192)
                    block[bit / 8] = static_cast<unsigned char>(block[bit / 8] | statusBits[slot][k] << (bit % 8));
                else
                    ASSERT_EQ(statusBits[slot][k], statusBits[slot][k - 192]) << k;
            }
            EXPECT_EQ(block, renderer->channelStatus(slot)) << slot;
            EXPECT_EQ(block[0], slot == 1 ? 0x87 : 0x85) << slot;
        }
    }
}

TEST(HDD10VideoRenderer, CopiesTheStoredElementAndFillsItToItsRoom)
{
    struct Case {
        char const* name;
        Bytes stored;     // the element as the video file keeps it, with what follows
        long long alignment, room;
        long long copied; // octets taken from the source; 0 for a refusal
        unsigned long long refusedLength;
    } const cases[] = {
        // An HD picture and its fill item in the video file; only the element
        // is copied, the fill is made anew.
        {"HD 4000", concat({klv(PictureKey, 3980), fill(96)}), 2048, 4096, 4000, 0},
        {"HD ends on the grid", klv(PictureKey, 2028), 2048, 2048, 2048, 0},
        {"short BER length", concat({hexBytes(PictureKey), {0x10}, Bytes(16, 1), fill(2048 - 33)}), 2048, 2048, 33, 0},
        // D-10: the alignment is the fixed element size.
        {"D-10", concat({klv(PictureKey, 250000), Bytes(100)}), 250368, 250368, 250020, 0},
        {"D-10 exactly", klv(PictureKey, 250348), 250368, 250368, 250368, 0},
        // Faults: a stored length beyond what was read, or beyond the room,
        // or leaving too little room for a fill item.
        {"beyond the bytes read", head(klv(PictureKey, 100), 119), 2048, 2048, 0, 100},
        {"beyond the room", klv(PictureKey, 5000), 2048, 4096, 0, 5000},
        {"1 octet short of a fill item", klv(PictureKey, 4096 - 20 - 19), 2048, 4096, 0, 4057},
        {"D-10 19 short", klv(PictureKey, 250368 - 20 - 19), 250368, 250368, 0, 250329},
        {"huge BER length", concat({hexBytes(PictureKey), hexBytes("88 FF FF FF FF FF FF FF F0"), Bytes(64)}), 2048,
         2048, 0, 0xFFFFFFFFFFFFFFF0ull},
        {"length octets not read", concat({hexBytes(PictureKey), {0x83, 0x00}}), 2048, 2048, 0, 0},
        {"nothing read", {}, 2048, 2048, 0, 0},
    };
    for (Case const& c : cases) {
        auto const renderer = HDD10VideoRenderer::create(c.alignment);
        Bytes out(static_cast<std::size_t>(c.room) + 8, Untouched);
        auto const available = static_cast<long long>(c.stored.size());
        if (c.copied == 0) {
            expectRefusal([&] { renderer->renderEditUnit(c.stored.data(), available, out.data(), c.room); },
                          "-2000: picture element size = " + std::to_string(c.refusedLength),
                          "HDD10VideoRenderer.cpp");
            EXPECT_EQ(out, Bytes(out.size(), Untouched)) << c.name;
            continue;
        }
        ASSERT_EQ(renderer->renderEditUnit(c.stored.data(), available, out.data(), c.room), c.room) << c.name;
        EXPECT_TRUE(std::equal(c.stored.begin(), c.stored.begin() + c.copied, out.begin())) << c.name;
        Bytes const tail(out.begin() + c.copied, out.begin() + c.room);
        EXPECT_EQ(tail, c.copied == c.room ? Bytes{} : fill(static_cast<std::size_t>(c.room - c.copied))) << c.name;
        EXPECT_EQ(out[static_cast<std::size_t>(c.room)], Untouched) << c.name;
    }
}

// The element always takes its fixed size: whole packets that are not fill
// items of our key, then one fill item (or zero octets when the element is
// too small for one). No packet crosses the element or leaves 1 to 19 octets
// behind it.
TEST(S436MAncillaryDataPacketRenderer, CopiesWholePacketsAndFillsTheRest)
{
    Bytes const a = klv(AncKey, 116, 0x11);                                      // 136 octets
    Bytes const b = klv("06.0E.2B.34.01.02.01.01.0D.01.03.01.17.01.02.01", 80, 0x22); // 100 octets
    Bytes const otherFill = klv("06.0E.2B.34.01.01.01.02.03.01.02.10.01.00.00.00", 12, 0);
    struct Case {
        char const* name;
        long long size;
        Bytes source;
        Bytes expected;
    } const cases[] = {
        {"packets then fill", 512, concat({a, b, fill(276)}), concat({a, b, fill(276)})},
        {"only fill items", 512, concat({fill(100), fill(412)}), fill(512)},
        {"fill items between packets", 512, concat({fill(40), a, fill(24), b, fill(212)}), concat({a, b, fill(276)})},
        {"a fill item longer than the element", 512, head(concat({a, fill(1000)}), 512), concat({a, fill(376)})},
        {"a packet crossing the element", 512, head(concat({a, a, a, a}), 512), concat({a, a, a, fill(104)})},
        {"a packet leaving 19 octets", 255, concat({a, b, Bytes(19)}), concat({a, fill(119)})},
        {"a packet leaving 20 octets", 256, concat({a, b, Bytes(20)}), concat({a, b, fill(20)})},
        {"a packet ending the element", 236, concat({a, b}), concat({a, b})},
        {"another fill version is data", 512, concat({otherFill, a, fill(344)}), concat({otherFill, a, fill(344)})},
        {"a length near 2^64", 512, concat({a, hexBytes(AncKey), hexBytes("88 FF FF FF FF FF FF FF F0"), Bytes(351)}),
         concat({a, fill(376)})},
        {"a fill item near 2^64", 512,
         concat({hexBytes("06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00 88 FF FF FF FF FF FF FF FF"), Bytes(487)}),
         fill(512)},
        {"16 octets after a fill item", 152, concat({fill(136), Bytes(16, 0x06)}), fill(152)},
        {"smaller than a fill item", 10, Bytes(10, 0x06), Bytes(10, 0)},
        {"no data item", 0, {}, {}},
    };
    for (Case const& c : cases) {
        ASSERT_EQ(static_cast<long long>(c.source.size()), c.size) << c.name;
        ASSERT_EQ(static_cast<long long>(c.expected.size()), c.size) << c.name;
        Bytes out(static_cast<std::size_t>(c.size) + 4, Untouched);
        EXPECT_EQ(S436MAncillaryDataPacketRenderer::create(c.size)->renderEditUnit(c.source.data(), out.data()), c.size)
            << c.name;
        EXPECT_EQ(hexText(out), hexText(c.expected) + "AAAAAAAA") << c.name;
    }
}

TEST(SystemMetadataGenerator, PackAndPackageSetFilledTo512)
{
    KLVKey const label = GCMultipleWrappingsLabel;
    SMPTE331MTimecodeValue const ltc{{0x24, 0x59, 0x59, 0x23}, {0x12, 0x34, 0x56, 0x78}};
    UMID umid(UMID::Extended);
    for (std::size_t i = 0; i < umid.size(); ++i)
        umid[i] = static_cast<unsigned char>(i + 1);
    struct Case {
        MXFRational rate;
        std::uint16_t continuity;
        std::size_t klvSize;
        unsigned char rateByte;
        bool klvKept;
    } const cases[] = {
        {{25, 1}, 0, 0, 0x04, false},     {{50, 1}, 1, 325, 0x04, true},  {{30000, 1001}, 65535, 345, 0x07, true},
        {{60, 1}, 7, 326, 0x06, false},   {{24, 1}, 8, 400, 0x02, false}, {{24000, 1001}, 9, 1, 0x03, true},
        {{60000, 1001}, 10, 0, 0x07, false},
    };
    for (Case const& c : cases) {
        auto const generator = SystemMetadataGenerator::create(label, c.rate);
        Bytes klvMetadata(c.klvSize);
        for (std::size_t i = 0; i < klvMetadata.size(); ++i)
            klvMetadata[i] = static_cast<unsigned char>(0xC0 + i);
        EXPECT_EQ(SystemMetadataGenerator::klvMetadataFits(64, c.klvSize), c.klvKept || c.klvSize == 0);
        Bytes out(512 + 4, Untouched);
        ASSERT_EQ(generator->getData(ltc, c.continuity, umid, klvMetadata, 512, out.data()), 512) << c.klvSize;
        EXPECT_EQ(out[512], Untouched);
        std::string const text = hexText(out.data(), 512);
        // The pack: key, length 57, bitmap, rate, type, channel handle,
        // continuity, label, creation stamp, user stamp.
        std::string const pack = hexText(hexBytes("06.0E.2B.34.02.05.01.01.0D.01.03.01.04.01.01.00 83 00 00 39 5C")) +
                                 hexText(&c.rateByte, 1) + "000000" +
                                 hexText(Bytes{static_cast<unsigned char>(c.continuity >> 8),
                                               static_cast<unsigned char>(c.continuity)}) +
                                 hexText(label.data(), 16) + std::string(34, '0') + "81" + "24595923" + "12345678" +
                                 std::string(16, '0');
        EXPECT_EQ(text.substr(0, pack.size()), pack) << c.klvSize;
        // The package metadata set: the UMID item, then the KLV metadata.
        std::size_t const items = c.klvKept ? 2 : 1;
        std::size_t const setLength = 67 + (c.klvKept ? 3 + c.klvSize : 0);
        Bytes set = hexBytes("06.0E.2B.34.02.43.01.01.0D.01.03.01.04.01.02");
        set.push_back(static_cast<unsigned char>(items));
        set.insert(set.end(), {0x83, 0x00, static_cast<unsigned char>(setLength >> 8),
                               static_cast<unsigned char>(setLength), 0x83, 0x00, 0x40});
        set.insert(set.end(), umid.bytes().begin(), umid.bytes().end());
        if (c.klvKept) {
            set.insert(set.end(), {0x88, static_cast<unsigned char>(c.klvSize >> 8),
                                   static_cast<unsigned char>(c.klvSize)});
            set.insert(set.end(), klvMetadata.begin(), klvMetadata.end());
        }
        EXPECT_EQ(text.substr(pack.size(), 2 * set.size()), hexText(set)) << c.klvSize;
        std::size_t const used = 77 + set.size();
        Bytes const tail(out.begin() + static_cast<long>(used), out.begin() + 512);
        EXPECT_EQ(tail, used == 512 ? Bytes{} : fill(512 - used)) << c.klvSize;
    }
}

// One generator giving the items of a run of edit units writes each as a
// generator that never wrote another does: the continuity count and time
// code change from item to item, and the UMID and KLV metadata now and then
// (a KLV metadata of another size, of the same size with other octets, none,
// one too large to be carried, and back).
TEST(SystemMetadataGenerator, ItemsInTurnAreThoseMadeAlone)
{
    UMID first(UMID::Extended);
    UMID second(UMID::Extended);
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<unsigned char>(i + 1);
        second[i] = static_cast<unsigned char>(i == 40 ? 0xEE : i + 1);
    }
    auto const klv = [](std::size_t size, unsigned char seed) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(seed + i);
        return bytes;
    };
    struct Case {
        UMID const* umid;
        Bytes klvMetadata;
    } const cases[] = {
        {&first, klv(24, 1)}, {&first, klv(24, 1)},  {&first, klv(24, 1)},  {&first, klv(24, 9)},
        {&first, klv(36, 9)}, {&second, klv(36, 9)}, {&second, klv(0, 0)},  {&second, klv(0, 0)},
        {&second, klv(400, 3)}, {&second, klv(401, 3)}, {&first, klv(24, 1)}, {&first, klv(24, 1)},
    };
    auto const generator = SystemMetadataGenerator::create(GCMultipleWrappingsLabel, {25, 1});
    std::uint16_t continuity = 65533;
    for (std::size_t k = 0; k < std::size(cases); ++k, ++continuity) {
        Case const& c = cases[k];
        auto const digit = static_cast<unsigned char>(k / 10 << 4 | k % 10);
        SMPTE331MTimecodeValue const ltc{{digit, 0x59, 0x12, 0x01}, {digit, 0x00, 0x00, digit}};
        Bytes inTurn(512 + 4, Untouched);
        Bytes alone(512 + 4, Untouched);
        ASSERT_EQ(generator->getData(ltc, continuity, *c.umid, c.klvMetadata, 512, inTurn.data()), 512) << k;
        ASSERT_EQ(SystemMetadataGenerator::create(GCMultipleWrappingsLabel, {25, 1})
                      ->getData(ltc, continuity, *c.umid, c.klvMetadata, 512, alone.data()),
                  512)
            << k;
        EXPECT_EQ(hexText(inTurn), hexText(alone)) << k;
    }
}

TEST(SystemMetadataGenerator, RefusesRatesItCannotCodeAndItemsBeyondTheMaximum)
{
    for (MXFRational const rate : {MXFRational{48, 1}, MXFRational{30, 1001}, MXFRational{0, 0}}) {
        std::int32_t const rounded = rate.denominator == 1001 ? rate.numerator / 1000 : rate.numerator;
        expectRefusal([&] { SystemMetadataGenerator::create(GCMultipleWrappingsLabel, rate); },
                      "-1: rounded edit rate = " + std::to_string(rounded), "SystemMetadataGenerator.cpp");
    }
    auto const generator = SystemMetadataGenerator::create(GCMultipleWrappingsLabel, {25, 1});
    Bytes out(512, Untouched);
    for (long long const maximum : {511LL, -1LL}) {
        expectRefusal([&] { generator->getData({}, 0, UMID(UMID::Extended), {}, maximum, out.data()); },
                      "-1: system metadata size = 512/" + std::to_string(maximum), "SystemMetadataGenerator.cpp");
    }
    EXPECT_EQ(out, Bytes(512, Untouched));
}

TEST(RTMetaDecoder, FieldsOfARecord)
{
    Bytes record(6144);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<unsigned char>(i);
    RTMetaDecoder const decoder(record.data(), record.size());
    EXPECT_EQ(decoder.getLtc(), (SMPTE331MTimecodeValue{{12, 13, 14, 15}, {16, 17, 18, 19}}));
    UMID const umid = decoder.getUmid();
    EXPECT_EQ(umid.type(), UMID::Extended);
    EXPECT_EQ(umid.bytes(), Bytes(record.begin() + 24, record.begin() + 88));
    EXPECT_EQ(decoder.getS436MDataItemPointer(5632), record.data() + 96);

    // A record shorter than its fields is refused, however large the item.
    RTMetaDecoder const shortRecord(record.data(), 87);
    EXPECT_EQ(shortRecord.getLtc().timecode[0], 12);
    for (auto const& read : std::vector<std::function<void()>>{
             [&] { shortRecord.getUmid(); }, [&] { shortRecord.getS436MDataItemPointer(0); },
             [&] { decoder.getS436MDataItemPointer(6049); }, [&] { decoder.getS436MDataItemPointer(~std::size_t{0}); }}) {
        EXPECT_TRUE(sdkRefusal(read).starts_with("-1: rtmeta record size = "));
    }
}

// The proxy parser over packets made by hand: where frames begin and end,
// the non-coded VOPs that complete short packets, fill, the maximum, and
// the packets and frames it refuses. ffprobe's cutting of real streams is
// in the fixture tests.
#include "EssenceFuzz.h"
#include "FakeImporters.h"

#include "ConverterLibrary/GDProxyParser.h"

#include "KLV/Assertion.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

GDProxyParser::config const PAL{25, 1, 10, 76800};
GDProxyParser::config const NTSC{30000, 1001, 10, 64000};

// I frame first, P frames after; increments from `first` by `step`.
std::vector<std::vector<std::uint8_t>> frames(std::size_t count, unsigned first, unsigned step, std::size_t bits,
                                              unsigned resolution)
{
    std::vector<std::vector<std::uint8_t>> out;
    unsigned time = first;
    for (std::size_t i = 0; i < count; ++i, time += step)
        out.push_back(proxyVOP(i == 0 ? 0 : 1, 0, time % resolution, bits, 100 + 10 * i));
    return out;
}

struct Read {
    std::uint8_t flags;
    std::uint16_t seconds;
    std::uint16_t increment;
};

Read readFrame(GDProxyParser::frame const& frame, GDProxyParser::config const& format)
{
    Read read{};
    read.flags = frame.flags(read.seconds, read.increment, format);
    return read;
}

std::string failureOf(std::function<void()> const& call)
{
    try {
        call();
    } catch (util::assertion_failure const& failure) {
        return failure.what();
    }
    return "nothing";
}

} // namespace

TEST(GDProxyParser, FramesOfFullAndShortPackets)
{
    struct Case {
        char const* name;
        std::size_t coded;
        std::size_t maximum;
        std::size_t expected;
    } const cases[] = {
        {"ten coded frames", 10, 100, 10},
        {"seven coded, three made", 7, 100, 10},
        {"a maximum of four", 10, 4, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const coded = frames(c.coded, 3, 1, 5, 25);
        std::vector<std::uint8_t> const element = proxyPacket(coded, PAL.packet_size);
        std::vector<GDProxyParser::frame> const found =
            GDProxyParser(PAL).parse(element.data(), element.data() + element.size(), c.maximum);
        ASSERT_EQ(found.size(), c.expected);
        // The first frame holds the group header; views follow one another
        // up to the fill.
        std::uint8_t const* at = element.data();
        for (std::size_t i = 0; i < std::min(c.coded, found.size()); ++i) {
            ASSERT_TRUE(found[i].is_view());
            EXPECT_EQ(found[i].data(), at);
            std::size_t const size = coded[i].size() + (i == 0 ? 7 : 0);
            EXPECT_EQ(found[i].size(), size);
            at += size;
            Read const read = readFrame(found[i], PAL);
            EXPECT_EQ(read.flags, (i == 0 ? 0x80 : 0) | (i == 0 ? 0 : 1) | 0x04) << i;
            EXPECT_EQ(read.increment, 3 + i);
        }
        // Made frames: not coded, the last coded frame's type, one tick on
        // each; six bytes at 25 Hz.
        for (std::size_t i = c.coded; i < found.size(); ++i) {
            ASSERT_FALSE(found[i].is_view());
            EXPECT_EQ(found[i].size(), 6u);
            Read const read = readFrame(found[i], PAL);
            EXPECT_EQ(read.flags, 1) << i;
            EXPECT_EQ(read.seconds, 0);
            EXPECT_EQ(read.increment, 3 + i);
        }
    }
}

TEST(GDProxyParser, NonCodedFramesCarryTheTimeOnAndPastTheSecond)
{
    struct Case {
        GDProxyParser::config format;
        std::size_t bits;
        unsigned increment;
        std::uint16_t seconds;
        std::uint16_t next;
        std::uint32_t size;
    } const cases[] = {
        {NTSC, 15, 29500, 1, 501, 7},
        {NTSC, 15, 1000, 0, 2001, 7},
        {PAL, 5, 24, 1, 0, 6},
        {GDProxyParser::config{24000, 1001, 12, 96000}, 15, 0, 0, 1001, 7},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.increment);
        std::vector<std::uint8_t> const vop = proxyVOP(2, 0, c.increment, c.bits, 10);
        GDProxyParser::frame const frame(vop.data(), vop.data() + vop.size());
        GDProxyParser::frame const next = frame.next_non_coded(c.format);
        EXPECT_EQ(next.size(), c.size);
        Read const read = readFrame(next, c.format);
        EXPECT_EQ(read.flags, 2);
        EXPECT_EQ(read.seconds, c.seconds);
        EXPECT_EQ(read.increment, c.next);
    }
}

TEST(GDProxyParser, FillEndsTheElementAndNoFrameLeavesItsPacket)
{
    // Three packets: two of ten frames, one of fill.
    std::vector<std::uint8_t> element = proxyPacket(frames(10, 0, 1, 5, 25), PAL.packet_size);
    std::vector<std::uint8_t> const second = proxyPacket(frames(4, 10, 1, 5, 25), PAL.packet_size);
    element.insert(element.end(), second.begin(), second.end());
    element.resize(3 * PAL.packet_size, 0x7F);
    std::vector<GDProxyParser::frame> const found =
        GDProxyParser(PAL).parse(element.data(), element.data() + element.size(), 100);
    ASSERT_EQ(found.size(), 20u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!found[i].is_view())
            continue;
        std::size_t const packet = i / 10;
        std::uint8_t const* const start = element.data() + packet * PAL.packet_size;
        EXPECT_GE(found[i].data(), start) << i;
        EXPECT_LE(found[i].data() + found[i].size(), start + PAL.packet_size) << i;
    }
    // The second packet's first frame starts at its group header.
    EXPECT_EQ(found[10].data(), element.data() + PAL.packet_size);
    EXPECT_EQ(readFrame(found[10], PAL).flags & 0x80, 0x80);
}

TEST(GDProxyParser, APacketMustBeginWithItsGroupHeader)
{
    std::vector<std::uint8_t> misplaced = proxyPacket(frames(3, 0, 1, 5, 25), 0);
    std::vector<std::uint8_t> const header = proxyGroupHeader();
    misplaced.insert(misplaced.begin() + 40, header.begin(), header.end());
    misplaced.resize(PAL.packet_size, 0x7F);
    // A packet of frames without the header before them.
    std::vector<std::uint8_t> headless = proxyPacket(frames(3, 0, 1, 5, 25), 0);
    headless.erase(headless.begin(), headless.begin() + 7);
    headless.resize(PAL.packet_size, 0x7F);
    // The second packet begins with a little fill, not with its header.
    std::vector<std::uint8_t> late = proxyPacket(frames(10, 0, 1, 5, 25), PAL.packet_size);
    std::vector<std::uint8_t> second(3, 0x7F);
    second.insert(second.end(), header.begin(), header.end());
    auto const more = frames(10, 10, 1, 5, 25);
    for (auto const& frame : more)
        second.insert(second.end(), frame.begin(), frame.end());
    late.insert(late.end(), second.begin(), second.end());
    for (auto const* element : {&misplaced, &headless, &late}) {
        EXPECT_EQ(failureOf([&] {
                      GDProxyParser(PAL).parse(element->data(), element->data() + element->size(), 100);
                  }),
                  "assertion failure: expected Group_of_VideoObjectPlane");
    }
}

TEST(GDProxyParser, FramesTheHeaderReaderRefuses)
{
    std::vector<std::uint8_t> const vop = proxyVOP(0, 0, 7, 5, 4);
    // A VOP header that begins more than 256 bits into its frame reads all
    // the same.
    std::vector<std::uint8_t> deep = proxyGroupHeader();
    deep.insert(deep.end(), 40, 0x55);
    deep.insert(deep.end(), vop.begin(), vop.end());
    GDProxyParser::frame const far(deep.data(), deep.data() + deep.size());
    Read const read = readFrame(far, PAL);
    EXPECT_EQ(read.flags, 0x84);
    EXPECT_EQ(read.increment, 7);

    std::vector<std::uint8_t> noMarker = vop;
    noMarker[4] &= static_cast<std::uint8_t>(~0x10); // the marker after modulo_time_base
    std::vector<std::uint8_t> cut(vop.begin(), vop.begin() + 5);
    std::vector<std::uint8_t> const bare(20, 0x55);
    struct Case {
        std::vector<std::uint8_t> const* bytes;
        GDProxyParser::config format;
        bool synthesise;
        char const* failure;
    } const cases[] = {
        {&noMarker, PAL, false, "assertion failure: found marker_bit"},
        {&cut, PAL, false, "assertion failure: valid bit position"},
        {&bare, PAL, false, "assertion failure: valid GDProxy frame"},
        // So many seconds that the made VOP would pass 64 bits.
        {&vop, GDProxyParser::config{25, 60000, 10, 76800}, true, "assertion failure: valid bit position"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.failure);
        GDProxyParser::frame const frame(c.bytes->data(), c.bytes->data() + c.bytes->size());
        EXPECT_EQ(failureOf([&] {
                      if (c.synthesise)
                          frame.next_non_coded(c.format);
                      else
                          readFrame(frame, c.format);
                  }),
                  c.failure);
    }
}

TEST(GDProxyParser, TheFuzzEntryPointTakesDamagedAndCutPackets)
{
    std::vector<std::uint8_t> good{1};
    for (int packet = 0; packet < 2; ++packet) {
        std::vector<std::uint8_t> const bytes = proxyPacket(frames(7 + packet, 0, 1, 5, 25), PAL.packet_size);
        good.insert(good.end(), bytes.begin(), bytes.end());
    }
    good.resize(good.size() - 100);
    std::vector<std::vector<std::uint8_t>> inputs;
    for (std::uint8_t format = 0; format < 3; ++format) {
        std::vector<std::uint8_t> other = good;
        other[0] = format;
        inputs.push_back(other);
    }
    for (std::size_t size = 0; size < 2000; size += 13)
        inputs.emplace_back(good.begin(), good.begin() + static_cast<long>(size));
    for (std::size_t at = 1; at < 2000; at += 7) {
        std::vector<std::uint8_t> damaged = good;
        damaged[at] ^= 0xFF;
        inputs.push_back(std::move(damaged));
    }
    for (auto const& input : inputs)
        EXPECT_EQ(fuzzGDProxyParser(input.data(), input.size()), 0);
}

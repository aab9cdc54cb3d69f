// The proxy parser over packets made by hand: where frames begin and end,
// the non-coded VOPs that complete short packets, fill, the maximum, and
// the packets and frames it refuses. ffprobe's cutting of real streams is
// in the fixture tests.
#include "fuzz/ConverterEssenceFuzz.h"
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

namespace {

// Packets one after the other.
std::vector<std::uint8_t> element(std::vector<std::vector<std::uint8_t>> const& packets)
{
    std::vector<std::uint8_t> bytes;
    for (auto const& packet : packets)
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    return bytes;
}

// What one frame found must be: its size (0 for a made non-coded VOP of
// the format's 6 or 7 bytes), coding type, group header, increment and
// seconds.
struct Expected {
    std::uint32_t size;
    int type;
    bool group;
    std::uint16_t increment;
    std::uint16_t seconds = 0;
};

// `count` coded frames of a 25 Hz packet, from increment `first`, as the
// parser must find them (the first with the packet's group header).
std::vector<Expected> coded(std::vector<std::vector<std::uint8_t>> const& vops, unsigned first)
{
    std::vector<Expected> out;
    for (std::size_t i = 0; i < vops.size(); ++i)
        out.push_back({static_cast<std::uint32_t>(vops[i].size() + (i == 0 ? 7 : 0)), i == 0 ? 0 : 1, i == 0,
                       static_cast<std::uint16_t>(first + i)});
    return out;
}

// Made frames from increment `first`, `step` ticks apart.
std::vector<Expected> made(std::size_t count, int type, unsigned first, unsigned step = 1)
{
    std::vector<Expected> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({0, type, false, static_cast<std::uint16_t>(first + step * i)});
    return out;
}

std::vector<Expected> firstOf(std::vector<Expected> all, std::size_t count)
{
    all.resize(count);
    return all;
}

std::vector<Expected> operator+(std::vector<Expected> a, std::vector<Expected> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(GDProxyParser, WhatItFindsInAnElement)
{
    auto const ten = frames(10, 0, 1, 5, 25);
    auto const seven = frames(7, 3, 1, 5, 25);
    auto const next = frames(10, 10, 1, 5, 25);
    std::vector<std::uint8_t> const header = proxyGroupHeader();
    // A group header inside the first frame's bytes.
    std::vector<std::uint8_t> misplaced = proxyPacket(frames(3, 0, 1, 5, 25), 0);
    misplaced.insert(misplaced.begin() + 40, header.begin(), header.end());
    // Frames without the group header before them.
    std::vector<std::uint8_t> headless = proxyPacket(frames(3, 0, 1, 5, 25), 0);
    headless.erase(headless.begin(), headless.begin() + 7);
    // A second packet that begins with a little fill, then its header.
    std::vector<std::uint8_t> late(3, 0x7F);
    late.insert(late.end(), header.begin(), header.end());
    // At 29.97, the non-coded VOP after a frame at increment 29500 passes
    // into the next second; those after it count from there.
    std::vector<std::vector<std::uint8_t>> const ntsc{proxyVOP(0, 0, 28499, 15, 40), proxyVOP(1, 0, 29500, 15, 40)};
    // A last frame whose header and payload end on a byte boundary (five
    // seconds elapsed) ends with a whole stuffing byte, 0x7F like the fill:
    // nothing tells the two apart, and it goes with the fill.
    std::vector<std::vector<std::uint8_t>> aligned = frames(9, 0, 1, 5, 25);
    aligned.push_back(proxyVOP(1, 5, 9, 5, 100));

    struct Case {
        char const* name;
        GDProxyParser::config format;
        std::vector<std::uint8_t> element;
        std::size_t maximum;
        std::vector<Expected> expected;
        char const* failure;
    } const cases[] = {
        {"one packet of ten coded frames", PAL, proxyPacket(ten, PAL.packet_size), 100, coded(ten, 0), nullptr},
        {"seven coded, three made", PAL, proxyPacket(seven, PAL.packet_size), 100, coded(seven, 3) + made(3, 1, 10),
         nullptr},
        {"a maximum of four", PAL, proxyPacket(ten, PAL.packet_size), 4, firstOf(coded(ten, 0), 4), nullptr},
        {"a second packet of fill ends the element", PAL,
         element({proxyPacket(ten, PAL.packet_size), std::vector<std::uint8_t>(PAL.packet_size, 0x7F),
                  proxyPacket(next, PAL.packet_size)}),
         100, coded(ten, 0), nullptr},
        {"two packets, the second cut short", PAL,
         element({proxyPacket(ten, PAL.packet_size), proxyPacket(frames(4, 10, 1, 5, 25), 1000)}), 100,
         coded(ten, 0) + coded(frames(4, 10, 1, 5, 25), 10) + made(6, 1, 14), nullptr},
        {"the time of made frames passes the second", NTSC, proxyPacket(ntsc, NTSC.packet_size), 100,
         std::vector<Expected>{{static_cast<std::uint32_t>(ntsc[0].size() + 7), 0, true, 28499},
                               {static_cast<std::uint32_t>(ntsc[1].size()), 1, false, 29500},
                               {0, 1, false, 501, 1}} +
             made(7, 1, 1502, 1001),
         nullptr},
        {"a last frame's whole stuffing byte goes with the fill", PAL, proxyPacket(aligned, PAL.packet_size), 100,
         coded(std::vector<std::vector<std::uint8_t>>(aligned.begin(), aligned.end() - 1), 0) +
             std::vector<Expected>{{static_cast<std::uint32_t>(aligned.back().size() - 1), 1, false, 9, 5}},
         nullptr},
        {"a group header inside a packet", PAL, misplaced, 100, {}, "assertion failure: expected Group_of_VideoObjectPlane"},
        {"a packet without a group header", PAL, headless, 100, {},
         "assertion failure: expected Group_of_VideoObjectPlane"},
        {"a packet that begins with fill", PAL, element({proxyPacket(ten, PAL.packet_size), late}), 100, {},
         "assertion failure: expected Group_of_VideoObjectPlane"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GDProxyParser::frame> found;
        std::string const failure = failureOf([&] {
            found = GDProxyParser(c.format).parse(c.element.data(), c.element.data() + c.element.size(), c.maximum);
        });
        if (c.failure) {
            EXPECT_EQ(failure, c.failure);
            continue;
        }
        ASSERT_EQ(failure, "nothing");
        ASSERT_EQ(found.size(), c.expected.size());
        std::uint8_t const* at = c.element.data();
        for (std::size_t i = 0; i < found.size(); ++i) {
            Expected const& e = c.expected[i];
            // Found frames are views that follow one another within a
            // packet; made ones are bytes of their own.
            ASSERT_EQ(found[i].is_view(), e.size != 0) << i;
            if (e.size != 0) {
                if (e.group)
                    at = c.element.data() + (found[i].data() - c.element.data()) / c.format.packet_size *
                                                 c.format.packet_size;
                EXPECT_EQ(found[i].data(), at) << i;
                EXPECT_EQ(found[i].size(), e.size) << i;
                at += e.size;
            } else {
                EXPECT_EQ(found[i].size(), c.format.time_resolution == 25 ? 6u : 7u) << i;
            }
            Read const read = readFrame(found[i], c.format);
            EXPECT_EQ(read.flags, (e.group ? 0x80 : 0) | (e.size != 0 ? 0x04 : 0) | e.type) << i;
            EXPECT_EQ(read.increment, e.increment) << i;
            EXPECT_EQ(read.seconds, e.seconds) << i;
        }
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
        fuzz::gdProxyParser(input.data(), input.size());
}

/*
 * Splits a picture element into single MPEG-4 frames, packet by packet, and fills up short packets
 * with synthesised frames. parse() finds start codes with a sliding 32-bit window and records
 * views into the caller's buffer, so that buffer must outlive them. For a packet with too few
 * frames it calls next_non_coded(), which reads the last frame's type and time through flags() and
 * writes a following header. The bit reader and writer go through the frame's checked test() and
 * set(), so running past the end fails an assertion.
 */
#include "ConverterLibrary/GDProxyParser.h"

#include "KLV/Assertion.h"

#include <algorithm>

namespace {

constexpr std::uint32_t VOPStartCode = 0x000001B6;
constexpr std::uint32_t GroupOfVOPStartCode = 0x000001B3;
constexpr std::uint8_t Fill = 0x7F;
// A synthesised VOP fits in eight bytes.
constexpr std::uint32_t NonCodedVOPCapacity = 8;

// The bits that vop_time_increment takes: those of the resolution.
std::size_t incrementBits(std::uint16_t resolution)
{
    // Length of the resolution in binary: 30000 and 24000 take 15 bits, 25 takes 5. Reading and
    // writing share this, so synthesised headers keep the field width.
    std::size_t bits = 0;
    for (unsigned value = resolution; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// Reads bits one after the other from a position of a frame.
class BitReader {
public:
    BitReader(GDProxyParser::frame const& frame, std::size_t position) : frame_(frame), position_(position) {}

    bool bit() { return frame_.test(position_++); }
    std::uint32_t bits(std::size_t count)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = value << 1 | (bit() ? 1u : 0u);
        return value;
    }

private:
    GDProxyParser::frame const& frame_;
    std::size_t position_;
};

class BitWriter {
public:
    explicit BitWriter(GDProxyParser::frame& frame) : frame_(frame) {}

    void bit(bool value) { frame_.set(position_++, value); }
    void bits(std::uint32_t value, std::size_t count)
    {
        // Most significant bit first, to match BitReader::bits(). A count above 32 would shift by
        // more than the value's width.
        for (std::size_t i = count; i > 0; --i)
            bit((value >> (i - 1) & 1) != 0);
    }
    std::size_t position() const { return position_; }

private:
    GDProxyParser::frame& frame_;
    std::size_t position_ = 0;
};

} // namespace

GDProxyParser::frame::frame(std::uint8_t const* first, std::uint8_t const* last)
    : view_(first), size_(static_cast<std::uint32_t>(last - first))
{
}

GDProxyParser::frame::frame(std::uint32_t length) : bytes_(length, 0), size_(length) {}

bool GDProxyParser::frame::test(std::size_t position) const
{
    util::assertion_check(position / 8 < size_, "valid bit position");
    return (data()[position / 8] >> (7 - position % 8) & 1) != 0;
}

void GDProxyParser::frame::set(std::size_t position, bool value)
{
    // A view has no bytes of its own, so writing to one fails here and the caller's buffer stays
    // unchanged.
    util::assertion_check(position / 8 < bytes_.size(), "valid bit position");
    std::uint8_t const mask = static_cast<std::uint8_t>(0x80 >> (position % 8));
    std::uint8_t& byte = bytes_[position / 8];
    byte = value ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

void GDProxyParser::frame::pad(std::size_t position)
{
    set(position, false);
    for (std::size_t bit = position + 1; bit % 8 != 0; ++bit)
        set(bit, true);
}

std::uint8_t GDProxyParser::frame::flags(std::uint16_t& modulo_time_base, std::uint16_t& time_increment,
                                         config const& format) const
{
    std::uint8_t result = 0;
    std::uint32_t window = 0xFFFFFFFF;
    std::uint8_t const* const bytes = data();
    for (std::size_t i = 0; i < size_; ++i) {
        window = window << 8 | bytes[i];
        if (window == GroupOfVOPStartCode) {
            result |= 0x80;
            window = 0xFFFFFFFF;
        } else if (window == VOPStartCode) {
            BitReader reader(*this, (i + 1) * 8);
            result |= static_cast<std::uint8_t>(reader.bits(2));
            std::size_t seconds = 0;
            // The count is a run of 1 bits ended by a 0. A run without an end stops at the frame's
            // last bit, where test() fails.
            while (reader.bit())
                ++seconds;
            modulo_time_base = static_cast<std::uint16_t>(std::min<std::size_t>(seconds, 0xFFFF));
            util::assertion_check(reader.bit(), "found marker_bit");
            time_increment = static_cast<std::uint16_t>(reader.bits(incrementBits(format.time_resolution)));
            util::assertion_check(reader.bit(), "found marker_bit");
            if (reader.bit())
                result |= 0x04;
            return result;
        }
    }
    util::assertion_fail("valid GDProxy frame");
}

GDProxyParser::frame GDProxyParser::frame::next_non_coded(config const& format) const
{
    std::uint16_t seconds = 0;
    std::uint16_t increment = 0;
    std::uint8_t const coding = flags(seconds, increment, format) & 0x03;
    util::assertion_check(format.time_resolution != 0, "valid time resolution");
    // Advances the time by one frame and carries into seconds. With 30000 ticks a second, 29029 +
    // 1001 = 30030 becomes one second and 30 ticks, written as a single 1 bit before the
    // terminating 0. This frame's own seconds count isn't carried over.
    auto const ticks = static_cast<std::uint16_t>(increment + format.frame_ticks);
    unsigned const nextSeconds = ticks / format.time_resolution;
    unsigned const nextIncrement = ticks % format.time_resolution;

    frame next(NonCodedVOPCapacity);
    BitWriter writer(next);
    writer.bits(VOPStartCode, 32);
    writer.bits(coding, 2);
    for (unsigned i = 0; i < nextSeconds; ++i)
        writer.bit(true);
    writer.bit(false);
    writer.bit(true); // marker
    writer.bits(nextIncrement, incrementBits(format.time_resolution));
    writer.bit(true);  // marker
    writer.bit(false); // vop_coded
    // At 30000 ticks without a carry the header takes 53 bits: bit 53 becomes 0, bits 54 and 55
    // become 1, and the size is (53 + 8) / 8 = 7 bytes. A header ending on a byte boundary gets a
    // whole stuffing byte, 0x7F.
    std::size_t const stuffing = writer.position();
    next.pad(stuffing);
    next.size_ = static_cast<std::uint32_t>((stuffing + 8) / 8);
    next.bytes_.resize(next.size_);
    return next;
}

std::vector<GDProxyParser::frame> GDProxyParser::parse(std::uint8_t const* first, std::uint8_t const* last,
                                                       std::size_t maximum) const
{
    util::assertion_check(config_.packet_size != 0 && config_.frames_per_packet != 0, "valid proxy configuration");
    std::vector<frame> frames;
    auto const length = static_cast<std::size_t>(last - first);
    std::size_t const packets = (length + config_.packet_size - 1) / config_.packet_size;
    frames.reserve(config_.frames_per_packet * packets);

    for (std::size_t offset = 0; offset < length; offset += config_.packet_size) {
        std::uint8_t const* const packet = first + offset;
        std::uint8_t const* end = packet + std::min<std::size_t>(config_.packet_size, length - offset);
        // From a packet that is all fill on, the rest is fill.
        if (end - packet >= 4 && std::all_of(packet, packet + 4, [](std::uint8_t byte) { return byte == Fill; }))
            break;
        while (end > packet && end[-1] == Fill)
            --end;
        // Fill of four bytes or more has already ended the loop, so this catches a shorter piece,
        // such as three bytes at the end of the element.
        if (end == packet)
            continue;
        // A packet's first frame begins with its group-of-VOP header: a
        // packet without one has no frame whose start is known.
        util::assertion_check(end - packet >= 4 && packet[0] == 0 && packet[1] == 0 && packet[2] == 1 &&
                                  packet[3] == (GroupOfVOPStartCode & 0xFF),
                              "expected Group_of_VideoObjectPlane");

        std::uint8_t const* frameStart = packet;
        bool seenVOP = false;
        // Starts with no zero bits, so a code matches only after four bytes of this packet and at
        // - 3 can't point before it.
        std::uint32_t window = 0xFFFFFFFF;
        for (std::uint8_t const* at = packet; at < end; ++at) {
            window = window << 8 | *at;
            if (window == VOPStartCode) {
                std::uint8_t const* const code = at - 3;
                // The first VOP stays together with the group header before it. From the second
                // on, each start code closes the preceding frame.
                if (seenVOP) {
                    frames.emplace_back(frameStart, code);
                    frameStart = code;
                }
                seenVOP = true;
            } else if (window == GroupOfVOPStartCode) {
                util::assertion_check(at - 3 == packet, "expected Group_of_VideoObjectPlane");
                frameStart = packet;
                window = 0xFFFFFFFF;
            }
        }
        frames.emplace_back(frameStart, end);
        // The total is a multiple of the group length before each packet, so the remainder belongs
        // to this packet alone: 7 frames found in a group of 10 get 3 more. Each is made from the
        // one before, so their times keep advancing.
        while (frames.size() % config_.frames_per_packet != 0)
            frames.push_back(frames.back().next_non_coded(config_));
    }
    // Applied after the whole element is parsed, so a malformed packet fails even when it lies
    // beyond the maximum.
    if (frames.size() > maximum)
        frames.resize(maximum);
    return frames;
}

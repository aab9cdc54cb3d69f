// The disc proxy's MPEG-4 visual pictures come in packets of a fixed size,
// one a group of video object planes (VOPs): a group-of-VOP header, the
// coded frames of the group, then 0x7F up to the packet size. The parser
// cuts a picture element into single frames, reads each frame's VOP header,
// and completes packets that hold fewer frames than a group with
// synthesised non-coded VOPs, which tell a decoder to show the previous
// picture again.
//
// Failures are util::assertion_failure: "valid bit position", "found
// marker_bit", "valid GDProxy frame", "expected Group_of_VideoObjectPlane".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GDProxyParser {
public:
    // One proxy format.
    struct config {
        // VOP time increment resolution (ticks a second) and ticks a frame.
        std::uint16_t time_resolution = 0;
        std::uint16_t frame_ticks = 0;
        // Frames in one packet (the group length) and bytes a packet.
        std::uint8_t frames_per_packet = 0;
        std::uint32_t packet_size = 0;
    };

    // The frame's bytes: a view into the caller's buffer, or bytes of its
    // own (a synthesised VOP). Bit positions count from the most significant
    // bit of the first byte.
    class frame {
    public:
        frame() = default;
        // A view of [first, last).
        frame(std::uint8_t const* first, std::uint8_t const* last);
        // `length` zero bytes of its own.
        explicit frame(std::uint32_t length);

        std::uint8_t const* data() const { return view_ != nullptr ? view_ : bytes_.data(); }
        std::uint32_t size() const { return size_; }
        // Whether the bytes are the caller's.
        bool is_view() const { return view_ != nullptr; }
        // The bytes of its own (empty for a view).
        std::vector<std::uint8_t> const& bytes() const { return bytes_; }

        // Fail "valid bit position" outside the frame (set: outside its own
        // bytes).
        bool test(std::size_t position) const;
        void set(std::size_t position, bool value);
        // MPEG-4 stuffing at the position: a 0 bit, then 1 bits up to the
        // next byte boundary.
        void pad(std::size_t position);

        // Bits 0-1 vop_coding_type (0 I, 1 P, 2 B, 3 S), bit 2 vop_coded, bit
        // 7 a group-of-VOP header comes before the VOP header; the
        // modulo_time_base count and the vop_time_increment come back
        // through the references.
        std::uint8_t flags(std::uint16_t& modulo_time_base, std::uint16_t& time_increment, config const& format) const;
        // The non-coded VOP one frame after this one, with its coding type.
        frame next_non_coded(config const& format) const;

    private:
        std::vector<std::uint8_t> bytes_;
        std::uint8_t const* view_ = nullptr;
        std::uint32_t size_ = 0;
    };

    explicit GDProxyParser(config const& format) : config_(format) {}

    // The frames of [first, last), in stream order, at most `maximum`; the
    // found ones are views into the buffer.
    std::vector<frame> parse(std::uint8_t const* first, std::uint8_t const* last, std::size_t maximum) const;

    config const& format() const { return config_; }

private:
    config config_;
};

/*
 * Turns 32-byte AES3 packets into interleaved PCM with one template loop, built for four pairs of
 * channel count and depth. decode331M picks the instance at run time; a pair without one answers 0
 * and leaves the output untouched. No length is checked here, so the caller must size both
 * buffers.
 */
#include "AudioDecoder/Decode331M.h"

namespace AudioDecoder {

namespace {

inline std::uint32_t channelWord(std::uint8_t const* at)
{
    // Put together byte by byte, so the result does not depend on the host's byte order or on
    // alignment.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The channel count and depth as constants, so that each of the four
// loops is unrolled over a packet's words.
template <unsigned Channels, unsigned Bits>
std::size_t decodePackets(std::uint8_t const* in, std::size_t packets, std::uint8_t* out)
{
    for (std::size_t p = 0; p < packets; ++p, in += aes3PacketBytes) {
        for (unsigned c = 0; c < Channels; ++c) {
            // The shift drops the low nibble, and the high one lands in bits 24 to 27, which no
            // store below takes: 0xA123450F becomes 0x0A123450, written as 50 34 12.
            std::uint32_t const sample = channelWord(in + 4 * c) >> 4;
            if constexpr (Bits == 24) {
                out[0] = static_cast<std::uint8_t>(sample);
                out[1] = static_cast<std::uint8_t>(sample >> 8);
                out[2] = static_cast<std::uint8_t>(sample >> 16);
                out += 3;
            } else {
                out[0] = static_cast<std::uint8_t>(sample >> 8);
                out[1] = static_cast<std::uint8_t>(sample >> 16);
                out += 2;
            }
        }
    }
    return packets * Channels * (Bits / 8);
}

} // namespace

std::size_t decode331M(std::uint8_t const* in, std::size_t packets, unsigned channels, unsigned bits,
                       std::uint8_t* out)
{
    if (channels == 8 && bits == 24)
        return decodePackets<8, 24>(in, packets, out);
    if (channels == 8 && bits == 16)
        return decodePackets<8, 16>(in, packets, out);
    if (channels == 4 && bits == 24)
        return decodePackets<4, 24>(in, packets, out);
    if (channels == 4 && bits == 16)
        return decodePackets<4, 16>(in, packets, out);
    return 0;
}

} // namespace AudioDecoder

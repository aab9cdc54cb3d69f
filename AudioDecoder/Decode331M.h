// The decoding of D-10's AES3 sound as SMPTE 331M lays it out: a packet is
// one sample frame of eight 4-byte channel words, word j at byte 4 x j; a
// word's sample is the 24-bit two's complement value in its bits 4 to 27
// (the word read little-endian), the nibbles around it never count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AudioDecoder {

inline constexpr std::size_t aes3PacketBytes = 32;

// Decodes `packets` packets of `in` into `out`, interleaved frame by frame
// in channel order: the first `channels` (4 or 8) words of each packet as
// `bits` (16: the sample's upper 16 bits, or 24) little-endian signed
// samples. One pass, no allocation; answers the bytes written, packets x
// channels x bits / 8 (0 for another channel count or depth).
std::size_t decode331M(std::uint8_t const* in, std::size_t packets, unsigned channels, unsigned bits,
                       std::uint8_t* out);

} // namespace AudioDecoder

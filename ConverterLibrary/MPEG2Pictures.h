// What the engine reads of MPEG-2 long-GOP pictures: the codec that a
// sequence header calls for, and the coding type, temporal reference and GOP
// state of a picture, with the sample flags that QuickTime wants for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pald {

// The first byte of the first occurrence of the four-byte start code (e.g.
// 0x000001B3) in the bytes, or null.
std::uint8_t const* FindSectionInFrame(std::uint32_t startCode, std::uint8_t const* bytes, std::size_t length);
inline std::uint8_t* FindSectionInFrame(std::uint32_t startCode, std::uint8_t* bytes, std::size_t length)
{
    return const_cast<std::uint8_t*>(FindSectionInFrame(startCode, static_cast<std::uint8_t const*>(bytes), length));
}

namespace HDV {

// The codec of the frame's sequence header into *codec: 'mp2v', unless the
// size, frame rate code, progressive flag and (for variable-rate essence)
// the given bit rate in b/s name an HDV ('hdv1'-'hdv8'), half-height ('xdhd')
// or 35 Mb/s variable-rate ('xdv2', 'xdv3', 'xdv6'-'xdv8') codec; a frame
// whose sequence extension says 4:2:2 Profile at High Level takes the 4:2:2
// codec of its size, rate, progressive flag and bit rate ('xd5*', see
// MovieFormats.h), whether variable-rate or not. Without a whole sequence
// header *codec is left as it is. A variable-rate 4:2:0 1080-line frame at
// 17,500,000 b/s whose header says 43750 (x 400 b/s) is rewritten in place
// to say 87500: such frames are stored as 35 Mb/s streams. Answers 0, or -50
// when the frame, its length or the codec's place is missing. What it does
// not understand goes to logRepeatable: once a conversion, not once a
// sequence header.
int GetCodecFromVideoFrame(std::uint8_t* frame, std::size_t length, bool variableRate, bool progressive,
    int bitRate, std::uint32_t* codec);

// Reads the frame up to its first picture header: *frameType its picture
// coding type (1 I, 2 P, 3 B), *temporalReference its temporal reference,
// *gopStart 1 when a GOP header came before it (else 0), *flags the sample
// flags (an I picture after a closed GOP header is a sync sample; other I
// pictures are partial sync samples; B pictures are droppable). Answers -1
// for another coding type; without a picture header answers 0 and changes
// nothing but *gopStart. Every place may be null.
int DetermineMPEG2FrameType(std::uint8_t const* frame, std::size_t length, std::uint32_t* flags, int* frameType,
    int* temporalReference, int* gopStart);

} // namespace HDV
} // namespace Pald

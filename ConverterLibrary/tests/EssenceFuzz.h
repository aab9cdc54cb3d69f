// Fuzz entry points of the converters' readers of essence, the bytes of MXF
// files: any bytes go through them, and only the failures the readers
// report (the conversion's exceptions, the parser's assertion failures) are
// normal outcomes. Each returns 0; a broken property aborts.
#pragma once

#include <cstddef>
#include <cstdint>

// The proxy parser: the first byte picks the proxy format, the rest is a
// picture element. Every frame found must lie inside its packet; the
// header of each and the non-coded VOP after the last are read.
int fuzzGDProxyParser(std::uint8_t const* data, std::size_t size);

// One edit unit through a converter's picture and sound conversion: the
// first byte picks the format (D-10, DV, MPEG HD, proxy), the second the
// channel count, the third the bits of a sound sample; then a 16-bit
// big-endian picture length, the picture, and sound elements of 16-bit
// lengths. Every sample that refers to the essence must lie inside it.
int fuzzConverterEssence(std::uint8_t const* data, std::size_t size);

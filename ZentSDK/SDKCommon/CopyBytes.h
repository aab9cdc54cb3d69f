// Copying the large byte ranges of a synthesized file (pictures and sound
// into a segment, a segment's bytes to a reader) at the same speed whatever
// their alignment. The C library copies large ranges with the string move
// instruction, which on some processors runs up to thirty times slower when
// the destination lies a few bytes past the source modulo 64; the pictures'
// offsets fall anywhere, so a fixed share of copies would take that path.
// Large ranges are copied here 64 bytes at a time with unaligned loads and
// aligned stores, whose speed does not depend on the offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZENTCORE {

inline void copyBytes(unsigned char* destination, unsigned char const* source, std::size_t size)
{
    // Sixteen bytes that may stand for bytes of any type.
    typedef unsigned char Vector __attribute__((vector_size(16), may_alias));
    constexpr std::size_t Line = 64;
    // Below this the library's own short copies are as fast.
    constexpr std::size_t Large = 1024;
    if (size >= Large) {
        std::size_t const head = (Line - reinterpret_cast<std::uintptr_t>(destination) % Line) % Line;
        std::memcpy(destination, source, head);
        destination += head;
        source += head;
        size -= head;
        for (; size >= Line; size -= Line, destination += Line, source += Line) {
            Vector v[4];
            std::memcpy(v, source, Line);
            for (int i = 0; i < 4; ++i)
                reinterpret_cast<Vector*>(destination)[i] = v[i];
        }
    }
    std::memcpy(destination, source, size);
}

} // namespace ZENTCORE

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

// A coverage-guided fuzzer learns nothing from the copy loop's branches (they
// follow the size alone), and its callback on each of them was most of the
// time of a fuzzed read of a clip; the loop is left out of that
// instrumentation. The address and undefined-behaviour checks stay.
#if defined(__clang__)
#define ZENT_COPY_BYTES_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define ZENT_COPY_BYTES_UNTRACED
#endif

ZENT_COPY_BYTES_UNTRACED inline void copyBytes(unsigned char* destination, unsigned char const* source,
                                               std::size_t size)
{
    // Sixteen bytes that may stand for bytes of any type.
    typedef unsigned char Vector __attribute__((vector_size(16), may_alias));
    // A load from anywhere: a copy of sixteen bytes into a value, which
    // compiles to one unaligned load.
    auto const load = [](unsigned char const* at) {
        Vector value;
        std::memcpy(&value, at, sizeof value);
        return value;
    };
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
            Vector const a = load(source), b = load(source + 16), c = load(source + 32), d = load(source + 48);
            auto* const to = reinterpret_cast<Vector*>(destination);
            to[0] = a;
            to[1] = b;
            to[2] = c;
            to[3] = d;
        }
    }
    std::memcpy(destination, source, size);
}

#undef ZENT_COPY_BYTES_UNTRACED

} // namespace ZENTCORE

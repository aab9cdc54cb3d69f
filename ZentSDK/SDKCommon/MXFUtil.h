// The small KLV helpers every layout and renderer of a synthesized clip file
// shares: big-endian integers, the BER length behind a key, the one fill item
// that completes an element on its grid, and reduced rationals. They keep no
// state and allocate nothing.
//
// Fill rule: a span that is a multiple of the grid and not below the minimum
// keeps its size; any other grows to the smallest multiple of the grid that
// is at least the larger of span + 20 and the minimum, so that the gap always
// holds one fill item (16-byte key, 0x83 and three length octets, zero
// octets). A grid of 0 or less counts as 1.
#pragma once

#include "KLV/MXFTypes.h"

#include <cstdint>

namespace ZENTCORE {

// Writes the low n octets of value at out, most significant first; n is 0 to
// 8. Returns out + n.
unsigned char* SetBigEndianValue(long long value, unsigned n, unsigned char* out);

namespace MXF {

// Both read the BER length that follows the 16-octet key at `item`; the
// caller holds the whole length field. The size of the field in octets: 1 for
// a short form (below 0x80) and for 0x80, else 1 + the count in the low seven
// bits.
unsigned readMXFLSize(unsigned char const* item);
// The length; 128 for the indefinite form 0x80, which MXF does not use. Of
// more than eight length octets only the last eight count.
unsigned long long readMXFLength(unsigned char const* item);

long long getFilledSize(long long size, long long kag, long long minimum);
// The filled size can be reached with one fill item from `size`: it equals
// it or lies at least 20 octets beyond it.
bool isAchievableFiller(long long size, long long filled);
// Writes the fill item at `at` that takes `size` to getFilledSize(size, kag,
// minimum), and returns its length (0, writing nothing, when none is due).
// The caller gives room up to the filled size. A fill whose value does not
// fit the three length octets (2^24 octets or more) is refused before
// anything is written: SDKException -1 "fill length = N", N the value length.
long long addFiller(long long size, unsigned char* at, long long kag, long long minimum);

// Numerator and denominator divided by their greatest common divisor, signs
// kept; 0/0 stays 0/0. The argument is not changed.
MXFRational normalizeMXFRational(MXFRational& rational);

} // namespace MXF
} // namespace ZENTCORE

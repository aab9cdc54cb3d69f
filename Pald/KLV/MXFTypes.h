// Value types that MXF packs and header-metadata properties carry, shared by
// every part of the toolkit. Their byte coding is in KLV/ValueCoding.h.
#pragma once

#include "KLV/KLVKey.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// Edit rates, sample rates and aspect ratios.
struct MXFRational {
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
};

// Two rationals are equal when their cross products agree, formed exactly in
// 64 bits without reducing: 50/2 equals 25/1, and 0/0 equals every rational.
constexpr bool operator==(MXFRational const& a, MXFRational const& b)
{
    return static_cast<std::int64_t>(a.numerator) * b.denominator ==
           static_cast<std::int64_t>(a.denominator) * b.numerator;
}

// A calendar time as MXF stores it; the last field counts units of 4 ms (0 to 249).
struct MXFTimestamp {
    std::int16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t msBy4 = 0;

    friend bool operator==(MXFTimestamp const&, MXFTimestamp const&) = default;
};

// The version of a product or toolkit that wrote a file.
struct ProductVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t tertiary = 0;
    std::uint16_t patchLevel = 0;
    std::uint16_t releaseType = 0;

    friend bool operator==(ProductVersion const&, ProductVersion const&) = default;
};

// One component of an RGBA pixel layout: its code and its depth in bits.
struct RGBALayoutItem {
    std::uint8_t code = 0;
    std::uint8_t depth = 0;

    friend bool operator==(RGBALayoutItem const&, RGBALayoutItem const&) = default;
};
using RGBALayout = std::array<RGBALayoutItem, 8>;

// One entry of a primer pack: a local tag and the label it stands for.
using MXFPrimerEntry = std::pair<unsigned short, KLVKey>;

// Index table segment entries.
struct MXFDeltaEntry {
    std::int8_t posTableIndex = 0;
    std::uint8_t slice = 0;
    std::uint32_t elementDelta = 0;

    friend bool operator==(MXFDeltaEntry const&, MXFDeltaEntry const&) = default;
};

// The numbers of slice offsets and PosTable entries come from the segment
// (slice count and PosTable count), not from the entry's coding.
struct MXFIndexEntry {
    std::int8_t temporalOffset = 0;
    std::int8_t keyFrameOffset = 0;
    std::uint8_t flags = 0;
    unsigned long long streamOffset = 0;
    std::vector<std::uint32_t> sliceOffset;
    std::vector<MXFRational> posTable;

    friend bool operator==(MXFIndexEntry const&, MXFIndexEntry const&) = default;
};

// One partition of a random index pack: its body stream and the offset of its
// partition pack from the first octet of the header partition pack.
struct MXFRandomIndexEntry {
    std::uint32_t bodySID = 0;
    unsigned long long byteOffset = 0;

    friend bool operator==(MXFRandomIndexEntry const&, MXFRandomIndexEntry const&) = default;
};
using MXFRandomIndex = std::vector<MXFRandomIndexEntry>;

// The value of a partition pack, fields in their coded order.
struct MXFPartitionValue {
    std::uint16_t majorVersion = 1;
    std::uint16_t minorVersion = 2;
    std::uint32_t kagSize = 0;
    unsigned long long thisPartition = 0;
    unsigned long long previousPartition = 0;
    unsigned long long footerPartition = 0;
    unsigned long long headerByteCount = 0;
    unsigned long long indexByteCount = 0;
    std::uint32_t indexSID = 0;
    unsigned long long bodyOffset = 0;
    std::uint32_t bodySID = 0;
    KLVKey operationalPattern;
    std::vector<KLVKey> essenceContainers;

    friend bool operator==(MXFPartitionValue const&, MXFPartitionValue const&) = default;
};

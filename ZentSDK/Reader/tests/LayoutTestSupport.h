// Reading back what the layouts of synthesized clip files write: big-endian
// fields, partition packs and index table segments.
#pragma once

#include "KLV/KLVKey.h"
#include "KLV/KLVReader.h"
#include "Labels/StreamLabels.h"
#include "Stream/MXFIndexTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

inline unsigned long long bigEndian(std::vector<unsigned char> const& bytes, std::size_t at, unsigned n)
{
    unsigned long long value = 0;
    for (unsigned i = 0; i < n; ++i)
        value = value << 8 | bytes.at(at + i);
    return value;
}

// The fields of a 512-byte partition pack as written.
struct Pack {
    KLVKey key;
    unsigned long long kag, thisPartition, previous, footer, headerBytes, indexBytes, indexSID, bodyOffset, bodySID;
    KLVKey pattern;
    std::vector<KLVKey> containers;
};

inline Pack decodePack(std::vector<unsigned char> const& bytes)
{
    EXPECT_EQ(bytes.size(), 512u);
    Pack p{KLVKey(bytes.data()), bigEndian(bytes, 24, 4), bigEndian(bytes, 28, 8), bigEndian(bytes, 36, 8),
           bigEndian(bytes, 44, 8), bigEndian(bytes, 52, 8), bigEndian(bytes, 60, 8), bigEndian(bytes, 68, 4),
           bigEndian(bytes, 72, 8), bigEndian(bytes, 80, 4), KLVKey(bytes.data() + 84), {}};
    EXPECT_EQ(bytes[16], 0x83);
    EXPECT_EQ(bigEndian(bytes, 20, 4), 0x00010002u); // version 1.2
    unsigned long long const count = bigEndian(bytes, 100, 4);
    EXPECT_EQ(bigEndian(bytes, 104, 4), 16u);
    for (unsigned long long i = 0; i < count && 108 + 16 * i + 16 <= bytes.size(); ++i)
        p.containers.emplace_back(bytes.data() + 108 + 16 * i);
    // One fill item completes the pack.
    std::size_t const fill = 20 + bigEndian(bytes, 17, 3);
    EXPECT_EQ(KLVKey(bytes.data() + fill), FillItemKey);
    EXPECT_EQ(fill + 20 + bigEndian(bytes, fill + 17, 3), 512u);
    return p;
}

struct Segments : MXFIndexHandler {
    std::vector<MXFIndexTableSegment> segments;
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const& segment) override { segments.push_back(segment); }
};

inline std::vector<MXFIndexTableSegment> decodeSegments(std::vector<unsigned char> const& bytes)
{
    Segments read;
    MXFIndexParser parser(read);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    GenericKLVReader reader(parser);
    reader.parse(in);
    return read.segments;
}


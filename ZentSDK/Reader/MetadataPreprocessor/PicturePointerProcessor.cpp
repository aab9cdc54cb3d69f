#include "ZentSDK/Reader/MetadataPreprocessor/PicturePointerProcessor.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

constexpr std::int64_t HeaderSize = 8;
constexpr std::int64_t RecordSize = 8;
constexpr std::int64_t PointerGrid = 2048;
// Key and four-octet length in front of a picture's data, and the least a
// fill item takes.
constexpr std::int64_t ElementHeaderSize = 20;
constexpr std::int64_t SmallestFill = 20;
// Entries made room for before the first record is read; the table grows
// with what the stream really delivers.
constexpr std::int64_t ReservedEntries = 1 << 16;

enum PictureType : unsigned { IPicture = 0, BackwardBPicture = 1, PPicture = 2, BPicture = 3 };

struct Record {
    std::int64_t position;
    unsigned type;
    unsigned int size;
    bool gopStart;
};

Record decode(unsigned char const* octets)
{
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i)
        word = word << 8 | octets[i];
    return {static_cast<std::int64_t>(word & ((std::uint64_t{1} << 38) - 1)), static_cast<unsigned>(word >> 38 & 3),
            static_cast<unsigned int>(word >> 40 & 0x7FFFFF), (word >> 63) != 0};
}

[[noreturn]] void sizeFailure(std::int64_t size, unsigned long line)
{
    throw SDKException(__FILE__, line, SDKError::PictPtrContent, "picture pointer size = " + std::to_string(size));
}

// The index entry of the synthesized file holds each offset in a signed
// octet: a longer GOP, or a longer run of B pictures, would wrap it and point
// the index at another picture than the table's.
std::int8_t indexOffset(std::int64_t value, char const* what, std::size_t picture, unsigned long line)
{
    if (value < INT8_MIN || value > INT8_MAX)
        throw SDKException(__FILE__, line, SDKError::PictPtrContent,
                           "picture " + std::to_string(picture) + ": " + what + " = " + std::to_string(value));
    return static_cast<std::int8_t>(value);
}

} // namespace

unsigned int getPictureSize(unsigned int dataSize)
{
    std::int64_t const element = std::int64_t{dataSize} + ElementHeaderSize;
    if (element % PointerGrid == 0)
        return static_cast<unsigned int>(element);
    std::int64_t const wanted = element + SmallestFill;
    return static_cast<unsigned int>((wanted + PointerGrid - 1) / PointerGrid * PointerGrid);
}

std::shared_ptr<PicturePointerProcessor> PicturePointerProcessor::create(std::shared_ptr<std::istream> stream)
{
    std::shared_ptr<PicturePointerProcessor> processor(new PicturePointerProcessor());
    processor->parseElements(std::move(stream));
    return processor;
}

void PicturePointerProcessor::parseElements(std::shared_ptr<std::istream> stream)
{
    std::istream& in = *stream;
    in.seekg(0, std::ios::end);
    std::int64_t const size = in ? static_cast<std::int64_t>(in.tellg()) : -1;
    // A file cut inside a record is cut: what its records promise is not all
    // there.
    if (size < HeaderSize || (size - HeaderSize) % RecordSize != 0)
        sizeFailure(size, __LINE__);
    std::int64_t const records = (size - HeaderSize) / RecordSize;
    in.seekg(HeaderSize, std::ios::beg);

    table_.reserve(static_cast<std::size_t>(std::min(records, ReservedEntries)));
    // B pictures wait for the anchor that follows them in display order,
    // with their temporal offsets; the anchor's own offset goes first.
    std::vector<PictureTableElement> pending;
    std::vector<std::int64_t> temporal;
    std::uint32_t pendingCount = 0;
    bool closed = true;
    std::int32_t keyFrame = -1;
    std::uint32_t lastI = 0;

    auto const tableSize = [this] { return static_cast<std::uint32_t>(table_.size()); };
    auto const offsetToKeyFrame = [&] {
        return indexOffset(std::int64_t{keyFrame} - tableSize(), "key frame offset", tableSize(), __LINE__);
    };
    auto const temporalOffset = [&](std::size_t j) {
        return indexOffset(temporal[j], "temporal offset", tableSize(), __LINE__);
    };
    auto const flush = [&] {
        for (std::size_t j = 0; j < pending.size(); ++j) {
            PictureTableElement entry = pending[j];
            entry.temporalOffset = temporalOffset(j + 1);
            entry.keyFrameOffset = offsetToKeyFrame();
            // A key frame after the picture, or before the first one.
            if (tableSize() < static_cast<std::uint32_t>(-static_cast<std::int32_t>(entry.keyFrameOffset)))
                entry.flags |= 0x08;
            table_.push_back(entry);
        }
        if (static_cast<std::int32_t>(pendingCount) > bPictureCount_)
            bPictureCount_ = static_cast<std::int32_t>(pendingCount);
        pending.clear();
        temporal.clear();
        pendingCount = 0;
    };

    for (std::int64_t k = 0; k < records; ++k) {
        unsigned char octets[RecordSize];
        if (!in.read(reinterpret_cast<char*>(octets), RecordSize))
            sizeFailure(HeaderSize + k * RecordSize + in.gcount(), __LINE__);
        Record const record = decode(octets);

        PictureTableElement entry;
        entry.streamOffset = record.position - ElementHeaderSize;
        entry.elementSize = getPictureSize(record.size);

        if (record.gopStart) {
            closed = record.type == IPicture || record.type == BackwardBPicture;
            auto const gopLength = static_cast<std::int32_t>(tableSize() - lastI);
            if (gopLength > maxGop_)
                maxGop_ = gopLength;
        } else if (record.type == PPicture || record.type == BPicture) {
            closed = false;
        }

        switch (record.type) {
        case BackwardBPicture:
        case BPicture:
            entry.flags = record.type == BPicture ? 0x33 : 0x13;
            pending.push_back(entry);
            temporal.push_back(1);
            ++pendingCount;
            break;
        case IPicture: {
            temporal.push_back(-std::int64_t{pendingCount});
            entry.temporalOffset = temporalOffset(0);
            entry.flags = closed ? 0xC0 : 0x40;
            std::uint32_t const n = tableSize();
            if (closed)
                keyFrame = static_cast<std::int32_t>(n);
            table_.push_back(entry);
            flush();
            keyFrame = static_cast<std::int32_t>(n);
            lastI = n;
            break;
        }
        default: // P picture
            temporal.push_back(-std::int64_t{pendingCount});
            entry.temporalOffset = temporalOffset(0);
            entry.keyFrameOffset = offsetToKeyFrame();
            entry.flags = 0x22;
            table_.push_back(entry);
            flush();
            break;
        }
    }
}

} // namespace ZENTCORE::NS_ClipReader

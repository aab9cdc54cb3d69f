/*
 * Appends go to the last block, which is recoded when a new value needs a wider correction than
 * the block stores. A block takes its base from its first value and its stride from the second, so
 * corrections begin only with the third value. Reads find the block by division, which works
 * because every block but the last is full.
 */
#include "QuickTime/PackedSequence.h"

#include <cstring>

namespace QuickTime::detail {

namespace {

// The narrowest of the widths 0, 1, 2, 4 and 8 that holds the signed value.
std::uint8_t widthFor(std::int64_t value)
{
    if (value == 0)
        return 0;
    if (value >= INT8_MIN && value <= INT8_MAX)
        return 1;
    if (value >= INT16_MIN && value <= INT16_MAX)
        return 2;
    if (value >= INT32_MIN && value <= INT32_MAX)
        return 4;
    return 8;
}

// Writes the low byte first whatever the host's byte order; correction() reads the bytes back from
// the top down.
void storeCorrection(std::uint8_t* at, std::int64_t value, std::uint8_t width)
{
    auto bits = static_cast<std::uint64_t>(value);
    for (std::uint8_t i = 0; i < width; ++i) {
        at[i] = static_cast<std::uint8_t>(bits);
        bits >>= 8;
    }
}

} // namespace

std::int64_t PackedSequence::Block::correction(std::size_t index) const
{
    // Width 0 stores no bytes and must return here, since the sign extension below would otherwise
    // shift by 64, which is undefined. For width 1 the shift is 56, so a stored 0xFE comes back as
    // -2.
    if (width == 0)
        return 0;
    std::uint8_t const* const at = corrections.data() + index * width;
    std::uint64_t bits = 0;
    for (std::uint8_t i = width; i-- > 0;)
        bits = (bits << 8) | at[i];
    // Sign extension from the top bit of the stored width.
    unsigned const shift = 64u - 8u * width;
    return static_cast<std::int64_t>(bits << shift) >> shift;
}

std::uint64_t PackedSequence::Block::at(std::size_t index) const
{
    // Modular arithmetic: any 64-bit values round-trip.
    return base + stride * index + static_cast<std::uint64_t>(correction(index));
}

// Rebuilds the block's corrections for a new stride and width and adds one more value. The loop
// reads old values through at(), so stride, width and corrections may change only after it. Room
// for a full block is reserved at once, so later appends of this width don't reallocate.
void PackedSequence::Block::reencode(std::uint64_t newStride, std::uint8_t newWidth, std::uint64_t extra)
{
    std::vector<std::uint8_t> recoded;
    recoded.reserve(std::size_t{newWidth} * BlockSize);
    recoded.resize(std::size_t{newWidth} * (count + 1));
    for (std::size_t i = 0; i <= count; ++i) {
        std::uint64_t const value = i < count ? at(i) : extra;
        storeCorrection(recoded.data() + i * newWidth,
                        static_cast<std::int64_t>(value - base - newStride * i), newWidth);
    }
    stride = newStride;
    width = newWidth;
    corrections = std::move(recoded);
    ++count;
}

void PackedSequence::Block::append(std::uint64_t value)
{
    if (count == 0) {
        base = value;
        count = 1;
        return;
    }
    if (count == 1 && width == 0) {
        stride = value - base;
        count = 2;
        return;
    }
    // After 100 and 110 the stride is 10, so a third value of 121 is predicted as 120 and needs a
    // correction of 1, one byte.
    auto const correctionNeeded = static_cast<std::int64_t>(value - base - stride * count);
    std::uint8_t const needed = widthFor(correctionNeeded);
    if (needed <= width) {
        corrections.resize(corrections.size() + width);
        storeCorrection(corrections.data() + std::size_t{width} * count, correctionNeeded, width);
        ++count;
        return;
    }
    // The block must widen: first see whether the mean slope of the block
    // (with the new value) needs fewer bytes than the slope it started with,
    // as when values alternate around a constant.
    std::uint64_t const slope = static_cast<std::uint64_t>(static_cast<std::int64_t>(value - base) /
                                                           static_cast<std::int64_t>(count));
    std::uint8_t slopeWidth = needed;
    // A try counts even when its slope isn't adopted, because the scan itself costs a pass over
    // the block. After three tries slopeWidth stays at needed, which skips the scan and keeps the
    // stride.
    if (restrides < 3) {
        slopeWidth = 0;
        ++restrides;
    }
    for (std::size_t i = 0; i <= count && slopeWidth < needed; ++i) {
        std::uint64_t const v = i < count ? at(i) : value;
        std::uint8_t const w = widthFor(static_cast<std::int64_t>(v - base - slope * i));
        if (w > slopeWidth)
            slopeWidth = w;
    }
    if (slopeWidth < needed)
        reencode(slope, slopeWidth, value);
    else
        reencode(stride, needed, value);
}

void PackedSequence::push_back(std::uint64_t value)
{
    if (blocks_.empty() || blocks_.back().count == BlockSize)
        blocks_.emplace_back();
    blocks_.back().append(value);
    ++size_;
}

// The index must be below size(); nothing here checks it.
std::uint64_t PackedSequence::operator[](std::size_t index) const
{
    return blocks_[index / BlockSize].at(index % BlockSize);
}

void PackedSequence::clear()
{
    blocks_.clear();
    size_ = 0;
}

std::size_t PackedSequence::memoryBytes() const
{
    // Counts capacity rather than size, so reserved but unfilled room is included.
    std::size_t bytes = blocks_.capacity() * sizeof(Block);
    for (Block const& block : blocks_)
        bytes += block.corrections.capacity();
    return bytes;
}

} // namespace QuickTime::detail

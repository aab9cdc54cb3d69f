// An append-only sequence of 64-bit values kept compact for the shapes that
// sample tables have: constant values, values in arithmetic progression
// (sample numbers, offsets of constant-size edit units) and values near such
// a progression (offsets of varying pictures, alternating sound counts).
// Values are held in blocks of 4096 as base + stride x index + a small
// signed correction of 0, 1, 2, 4 or 8 bytes; reading any index is O(1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QuickTime::detail {

class PackedSequence {
public:
    void push_back(std::uint64_t value);
    std::uint64_t operator[](std::size_t index) const;
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint64_t back() const { return (*this)[size_ - 1]; }
    void clear();
    // Bytes held, for measuring.
    std::size_t memoryBytes() const;

private:
    static constexpr std::size_t BlockSize = 4096;
    struct Block {
        std::uint64_t base = 0;
        std::uint64_t stride = 0;
        std::uint8_t width = 0;
        // Slope changes so far: a few at most, so that appending stays
        // linear whatever the values.
        std::uint8_t restrides = 0;
        std::uint32_t count = 0;
        std::vector<std::uint8_t> corrections;

        std::uint64_t at(std::size_t index) const;
        std::int64_t correction(std::size_t index) const;
        void append(std::uint64_t value);
        void reencode(std::uint64_t stride, std::uint8_t width, std::uint64_t extra);
    };

    std::vector<Block> blocks_;
    std::size_t size_ = 0;
};

} // namespace QuickTime::detail

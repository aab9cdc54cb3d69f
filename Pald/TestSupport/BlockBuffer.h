// A stream buffer over bytes in memory that holds one block of them at a
// time, like a file's buffer: octets before the current block cannot be put
// back. It seeks like a file, or not at all like a pipe, and keeps the end of
// the furthest block it handed out, so that a test sees how far a reader got.
#pragma once

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>

class BlockBuffer : public std::streambuf {
public:
    static constexpr std::size_t Block = 512;
    explicit BlockBuffer(std::string data, bool seekable = true, std::size_t block = Block)
        : data_(std::move(data)), seekable_(seekable), block_(block)
    {
        load(0);
    }

    // The octet after the last one the reader could have taken.
    std::size_t furthest() const { return furthest_; }

protected:
    int_type underflow() override
    {
        std::size_t const next = position();
        if (next >= data_.size())
            return traits_type::eof();
        load(next);
        return traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override
    {
        off_type const from = direction == std::ios_base::beg   ? 0
                              : direction == std::ios_base::cur ? static_cast<off_type>(position())
                                                                : static_cast<off_type>(data_.size());
        return seekpos(pos_type(from + offset), which);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode) override
    {
        off_type const at = position;
        if (!seekable_ || at < 0 || at > static_cast<off_type>(data_.size()))
            return pos_type(off_type(-1));
        load(static_cast<std::size_t>(at));
        return position;
    }

private:
    std::size_t position() const { return blockStart_ + static_cast<std::size_t>(gptr() - eback()); }
    void load(std::size_t at)
    {
        blockStart_ = at / block_ * block_;
        char* const begin = data_.data() + blockStart_;
        std::size_t const size = std::min(block_, data_.size() - blockStart_);
        setg(begin, begin + (at - blockStart_), begin + size);
        if (at < blockStart_ + size)
            furthest_ = std::max(furthest_, blockStart_ + size);
    }

    std::string data_;
    bool seekable_;
    std::size_t block_;
    std::size_t blockStart_ = 0;
    std::size_t furthest_ = 0;
};

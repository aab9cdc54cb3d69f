// Stream buffers for tests of reading and writing: a long input made on the
// fly, and an output device that runs out of room.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <streambuf>
#include <string>

// Yields `head`, then `count` copies of `filler`, then `tail`, without
// holding the whole input in memory.
class GeneratedInput : public std::streambuf {
public:
    GeneratedInput(std::string head, char filler, std::uint64_t count, std::string tail)
        : head_(std::move(head)), tail_(std::move(tail)), count_(count)
    {
        block_.assign(64 * 1024, filler);
    }

protected:
    int_type underflow() override
    {
        if (part_ == 0) {
            part_ = 1;
            if (!head_.empty())
                return show(head_.data(), head_.size());
        }
        if (part_ == 1) {
            if (count_ > 0) {
                std::size_t const size = static_cast<std::size_t>(std::min<std::uint64_t>(count_, block_.size()));
                count_ -= size;
                return show(block_.data(), size);
            }
            part_ = 2;
            if (!tail_.empty())
                return show(tail_.data(), tail_.size());
        }
        return traits_type::eof();
    }

private:
    int_type show(char* data, std::size_t size)
    {
        setg(data, data, data + size);
        return traits_type::to_int_type(*data);
    }

    std::string head_;
    std::string tail_;
    std::string block_;
    std::uint64_t count_;
    int part_ = 0;
};

// A device with room for `room` bytes that refuses, whole, every write that
// does not fit, as a full medium does. `written` is what it took.
class FullDevice : public std::streambuf {
public:
    explicit FullDevice(std::size_t room) : room_(room) {}

    std::string written;
    int writes = 0;

protected:
    std::streamsize xsputn(char const* data, std::streamsize count) override
    {
        ++writes;
        if (written.size() + static_cast<std::size_t>(count) > room_)
            return 0;
        written.append(data, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        char const byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::size_t room_;
};

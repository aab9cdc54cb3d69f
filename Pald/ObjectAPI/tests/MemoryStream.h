// A stream object over bytes in memory, for files made up or altered by a
// test. It knows no path, counts its reads, and can be made to fail.
#pragma once

#include "IO/PaldMXFStream.h"

#include <algorithm>
#include <cstring>
#include <ios>
#include <string>
#include <vector>

class MemoryStream : public PaldMXFStream {
public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    explicit MemoryStream(std::string const& text) : bytes_(text.begin(), text.end()) {}

    // While set, every read and seek fails as a broken device would.
    bool failing = false;
    int reads = 0;
    // What each read asked for.
    std::vector<long long> counts;

    long long read(char* buffer, long long count) override
    {
        check();
        ++reads;
        counts.push_back(count);
        if (position_ >= bytes_.size())
            return -1;
        auto const n = static_cast<std::size_t>(std::min<unsigned long long>(count, bytes_.size() - position_));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<long long>(n);
    }
    long long seek(long long offset, int whence) override
    {
        check();
        long long const base = whence == 0 ? 0 : whence == 1 ? static_cast<long long>(position_)
                                                             : static_cast<long long>(bytes_.size());
        long long const target = base + offset;
        if (target < 0 || target > static_cast<long long>(bytes_.size()))
            throw std::ios_base::failure("bad seek");
        position_ = static_cast<std::size_t>(target);
        return target;
    }
    long long fileSize() override { return static_cast<long long>(bytes_.size()); }
    int optimalBufferSize() override { return 65536; }
    void close() override {}
    void reopen() override {}
    void kill() override { killed_ = true; }
    std::optional<std::vector<std::uint8_t>> contents() override { return bytes_; }
    std::shared_ptr<PaldMXFStream> copy() const override { return std::make_shared<MemoryStream>(bytes_); }

private:
    void check() const
    {
        if (killed_)
            throw std::ios_base::failure("stream killed");
        if (failing)
            throw std::ios_base::failure("bad read");
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool killed_ = false;
};

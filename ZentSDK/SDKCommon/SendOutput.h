// A descriptor that a file's bytes are sent to, and how a range of another
// file reaches it: moved into a pipe by the kernel (splice), its pages
// never copied, or read and written through memory for anything else and
// wherever the kernel refuses. Into a regular file the kernel's own copy
// (copy_file_range) was slower than reading and writing for ranges of a
// picture's size (377 MB in 250,000-octet pieces: 0.21 to 0.34 s against
// 0.15 to 0.19 s on an ext4 volume), so files are written through memory.
#pragma once

#include <vector>

namespace ZENTCORE {

class SendOutput {
public:
    // What the descriptor is, looked at once; a pipe is asked to hold
    // 1 MiB.
    explicit SendOutput(int fd);

    // Every byte, or SDKException -1400 "output: " and the reason.
    void write(unsigned char const* bytes, long long size);
    // `size` bytes of `from` at `offset`, as pread would read them: -1300
    // "read data error" when the file ends first or cannot be read, -1400
    // when the output fails.
    void send(int from, long long offset, long long size);

    enum class Kind { Pipe, Other };
    Kind kind() const { return kind_; }

private:
    // Through memory, from `offset` on.
    void copy(int from, long long offset, long long size);

    int fd_;
    Kind kind_;
    std::vector<unsigned char> bounce_;
};

} // namespace ZENTCORE

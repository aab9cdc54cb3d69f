// File devices with the shape of Boost.Iostreams devices, so that a
// boost::iostreams::stream over them is a std::istream or std::ostream.
//
// lyrn_source reads in bounded blocks (512 bytes or 64 KiB) and has an aligned
// mode in which every read that reaches the file starts at a multiple of 512
// and asks for a multiple of 512 bytes, the form uncached (O_DIRECT) access
// needs. It can also present a window of a file as the whole file. lyrn_sink
// writes. Both are handles: copies share one open file, closed when the last
// copy goes. Every failure throws std::ios_base::failure.
#pragma once

#include <boost/iostreams/categories.hpp>

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <memory>
#include <string>

namespace ombra {

// The system calls the devices make. The base class makes them for real;
// tests put a layer in between that records or fails them.
class file_calls {
public:
    virtual ~file_calls() = default;
    virtual int open(char const* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual ssize_t write(int fd, void const* buffer, std::size_t count);
    virtual ssize_t writev(int fd, iovec const* pieces, int count);
    virtual off_t seek(int fd, off_t offset, int whence);
    // The file's size, or -1.
    virtual off_t size(int fd);
    // Turns uncached access off on an open descriptor; 0 or -1.
    virtual int buffered(int fd);
    // Allocates the file's blocks in [offset, offset + length) without
    // changing its size; 0 or -1.
    virtual int reserve(int fd, off_t offset, off_t length);
    // Sets the file's size, giving back the blocks past it; 0 or -1.
    virtual int truncate(int fd, off_t length);
    virtual int close(int fd);

    static std::shared_ptr<file_calls> const& system();
};

// Owned storage whose start is aligned; a new allocation discards the old
// contents.
class aligned_buffer {
public:
    void allocate(std::size_t size, std::size_t alignment);
    char* begin() const { return begin_; }
    char* end() const { return end_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }

private:
    std::unique_ptr<char[]> storage_;
    char* begin_ = nullptr;
    char* end_ = nullptr;
};

// Hint bits of lyrn_source.
inline constexpr int lyrn_small_blocks = 1; // 512-byte blocks instead of 65536
inline constexpr int lyrn_aligned = 2;      // whole 512-byte sectors only
// Bits that only opening sets.
inline constexpr int lyrn_opening_hints = 0x3E;

class lyrn_source {
public:
    typedef char char_type;
    struct category : boost::iostreams::input_seekable, boost::iostreams::device_tag {};

    lyrn_source();
    explicit lyrn_source(std::shared_ptr<file_calls> calls);

    // Opens the file read-only; on success replaces any earlier file. mode is
    // not used.
    void open(std::string const& path, std::ios_base::openmode mode, int hints);
    void open(std::wstring const& path, std::ios_base::openmode mode, int hints);
    // Opens the file and presents bytes [offset, offset + duration) of it as
    // the whole file. A window that does not lie within the file fails "bad
    // partial offset/duration" and leaves the device as it was.
    void open(unsigned long offset, unsigned long duration, std::string const& path, std::ios_base::openmode mode,
        int hints);
    void open(unsigned long offset, unsigned long duration, std::wstring const& path,
        std::ios_base::openmode mode, int hints);

    bool is_open() const;
    int hints() const;
    // Replaces the bits of mask by those of flags, except the bits that only
    // opening sets; gives the resulting hints.
    int hints(int flags, int mask) const;
    int hints(int flags) const { return hints(flags, -1); }

    // Bytes delivered, at least 1, or -1 at the end of the file.
    int read(char* buffer, int count);
    // The same without the block bound: in plain mode one system read of up
    // to `count` bytes (at most 1 GiB), for callers that fill large buffers;
    // in aligned mode one block, as read.
    long long read_large(char* buffer, long long count);
    std::streampos seek(long long offset, std::ios_base::seekdir way);
    void close();

    struct impl;

private:
    impl& opened() const;
    long long read_bounded(char* buffer, std::uint64_t count, std::uint64_t block);

    std::shared_ptr<file_calls> calls_;
    std::shared_ptr<impl> impl_;
};

class lyrn_sink {
public:
    typedef char char_type;
    typedef boost::iostreams::sink_tag category;

    lyrn_sink();
    explicit lyrn_sink(std::shared_ptr<file_calls> calls);

    // Creates or truncates the file; mode is not used.
    void open(std::string const& path, std::ios_base::openmode mode);
    void open(std::wstring const& path, std::ios_base::openmode mode);
    bool is_open() const;
    // Bytes written, possibly fewer than count.
    int write(char const* buffer, int count);
    void close();

    struct impl;

private:
    std::shared_ptr<file_calls> calls_;
    std::shared_ptr<impl> impl_;
};

} // namespace ombra

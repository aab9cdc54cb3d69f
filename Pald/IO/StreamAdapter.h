// Standard input streams over PaldMXFStream objects: the readers of the
// toolkit consume std::istream.
#pragma once

#include "IO/PaldMXFStream.h"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <boost/iostreams/stream.hpp>

#include <cstddef>
#include <cstdlib>
#include <ios>
#include <istream>
#include <memory>
#include <new>

namespace paldstream {

// A seekable input device over a stream object, which it keeps alive. Without
// a stream object, read fails "bad read", seek "bad seek" and the buffer size
// "bad stream".
class source {
public:
    typedef char char_type;
    struct category : boost::iostreams::input_seekable,
                      boost::iostreams::device_tag,
                      boost::iostreams::optimally_buffered_tag {};

    explicit source(std::shared_ptr<PaldMXFStream> stream)
        : stream_(std::move(stream)), large_(dynamic_cast<PaldMXFStreamLargeReads*>(stream_.get()))
    {
    }

    // Bytes read, or -1 at the end; through readLarge where the stream
    // object has it, so that one read can fill a large buffer.
    std::streamsize read(char* s, std::streamsize n);
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way);
    std::streamsize optimal_buffer_size() const;
    // The next read asks for no more than `count` octets (none: 0).
    void limitNextRead(std::streamsize count) { nextReadLimit_ = count; }

private:
    std::shared_ptr<PaldMXFStream> stream_;
    PaldMXFStreamLargeReads* large_;
    std::streamsize nextReadLimit_ = 0;
};

// Storage for the stream buffer. Blocks of 4 KiB or more start 256 octets
// into a page: the kernel copies a file's octets into the buffer from the
// file's page offsets, and where the buffer runs a few octets (fewer than 32)
// ahead of those, the copy stalls on every cache line and runs at a third of
// its speed. A large block from the system allocator starts 16 octets into a
// page, 20 with the putback area in front of it: exactly that case for a file
// read from its start in whole pages.
template <class T>
struct buffer_allocator {
    using value_type = T;
    static constexpr std::size_t PageSize = 4096;
    static constexpr std::size_t PageOffset = 256;
    static constexpr std::size_t PlacedFrom = 4096;

    buffer_allocator() = default;
    template <class U>
    buffer_allocator(buffer_allocator<U> const&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        std::size_t const octets = n * sizeof(T);
        if (octets < PlacedFrom)
            return std::allocator<T>().allocate(n);
        std::size_t const pages = (octets + PageOffset + PageSize - 1) / PageSize;
        void* const block = std::aligned_alloc(PageSize, pages * PageSize);
        if (block == nullptr)
            throw std::bad_alloc();
        return reinterpret_cast<T*>(static_cast<char*>(block) + PageOffset);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < PlacedFrom)
            std::allocator<T>().deallocate(p, n);
        else
            std::free(reinterpret_cast<char*>(p) - PageOffset);
    }
    friend bool operator==(buffer_allocator const&, buffer_allocator const&) { return true; }
};

// The stream buffer over a source. A request larger than a block that it
// does not hold whole (a picture that a reader reads into its own place) is
// read from the source straight into the caller's memory, after the octets
// it holds, instead of being copied through the buffer; the fill that follows
// asks for one block only, since the next value may well go straight too.
class stream_buffer : public boost::iostreams::stream_buffer<source, std::char_traits<char>, buffer_allocator<char>> {
public:
    static constexpr std::streamsize DirectRead = 65536;

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override;
};

class stream : public std::istream {
public:
    stream(source const& device, std::streamsize bufferSize) : std::istream(&buffer_) { open(device, bufferSize); }

    void open(source const& device, std::streamsize bufferSize)
    {
        clear();
        buffer_.open(device, bufferSize);
    }
    void close() { buffer_.close(); }
    bool is_open() const { return buffer_.is_open(); }
    source& operator*() { return *buffer_; }
    source* operator->() { return &*buffer_; }

private:
    stream_buffer buffer_;
};

// An input stream over the stream object with the given buffer size; the
// stream object's optimalBufferSize without one. Empty when it cannot be
// made. Failures of the stream object surface as failures (badbit) of the
// std::istream operation that met them.
std::shared_ptr<std::istream> createInputStream(std::shared_ptr<PaldMXFStream> const& streamObject, int bufferSize);
std::shared_ptr<std::istream> createInputStream(std::shared_ptr<PaldMXFStream> const& streamObject);

// Re-targets an input stream made by createInputStream at another stream
// object, with the given buffer size (that object's optimalBufferSize
// without one), and releases the old one. Does nothing to other streams;
// failures are dropped.
void rebindInputStream(std::shared_ptr<std::istream> const& input, std::shared_ptr<PaldMXFStream> const& streamObject,
                       int bufferSize);
void rebindInputStream(std::shared_ptr<std::istream> const& input, std::shared_ptr<PaldMXFStream> const& streamObject);

// A caller that knows how many octets it needs from where an input stream
// made by createInputStream stands (after a seek, say) lets the stream's
// next fill of its buffer ask for no more, so that reading them is one read
// of just those octets. Does nothing to other streams.
void limitNextRead(std::istream& input, std::streamsize count);

// The buffer size of streams that read long runs of essence: large enough
// that a picture is one read of the file, not several.
inline constexpr int LargeReadBufferSize = 1 << 20;

} // namespace paldstream

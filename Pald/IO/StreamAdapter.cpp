#include "IO/StreamAdapter.h"

#include <algorithm>

namespace paldstream {

namespace {

// The buffer of a stream whose stream object could not say what it wants.
constexpr int fallbackBufferSize = 512;

} // namespace

std::streamsize source::read(char* s, std::streamsize n)
{
    if (!stream_)
        throw std::ios_base::failure("bad read");
    if (nextReadLimit_ > 0) {
        n = std::min(n, nextReadLimit_);
        nextReadLimit_ = 0;
    }
    long long const got = large_ != nullptr ? large_->readLarge(s, n) : stream_->read(s, n);
    // The stream buffer trusts the count: one outside what was asked for
    // would move it past its storage.
    if (got < -1 || got > n)
        throw std::ios_base::failure("bad read");
    return static_cast<std::streamsize>(got);
}

std::streamsize stream_buffer::xsgetn(char* s, std::streamsize n)
{
    std::streamsize const held = gptr() != nullptr ? egptr() - gptr() : 0;
    if (n <= DirectRead || n <= held)
        return boost::iostreams::stream_buffer<source, std::char_traits<char>, buffer_allocator<char>>::xsgetn(s, n);
    std::streamsize got = 0;
    if (held > 0) {
        std::char_traits<char>::copy(s, gptr(), static_cast<std::size_t>(held));
        got = held;
    }
    // Nothing held any more, and nothing to put back: the octets before the
    // position are the caller's now.
    if (gptr() != nullptr)
        setg(egptr(), egptr(), egptr());
    while (got < n) {
        std::streamsize const read = (**this).read(s + got, n - got);
        if (read <= 0)
            break;
        got += read;
    }
    (**this).limitNextRead(DirectRead);
    return got;
}

std::streampos source::seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way)
{
    if (!stream_)
        throw std::ios_base::failure("bad seek");
    int const whence = way == std::ios_base::beg ? 0 : way == std::ios_base::cur ? 1 : 2;
    return std::streampos(static_cast<std::streamoff>(stream_->seek(offset, whence)));
}

std::streamsize source::optimal_buffer_size() const
{
    if (!stream_)
        throw std::ios_base::failure("bad stream");
    // A negative size would become a huge allocation in the stream buffer.
    return std::max(stream_->optimalBufferSize(), 0);
}

std::shared_ptr<std::istream> createInputStream(std::shared_ptr<PaldMXFStream> const& streamObject, int bufferSize)
{
    std::shared_ptr<std::istream> input;
    try {
        // Any negative size asks for the stream object's advice.
        input = std::make_shared<stream>(source(streamObject), bufferSize < 0 ? -1 : bufferSize);
    } catch (...) {
        // No stream then: the caller sees an empty pointer.
    }
    return input;
}

std::shared_ptr<std::istream> createInputStream(std::shared_ptr<PaldMXFStream> const& streamObject)
{
    return createInputStream(streamObject, -1);
}

void rebindInputStream(std::shared_ptr<std::istream> const& input, std::shared_ptr<PaldMXFStream> const& streamObject)
{
    rebindInputStream(input, streamObject, -1);
}

void rebindInputStream(std::shared_ptr<std::istream> const& input, std::shared_ptr<PaldMXFStream> const& streamObject,
                       int bufferSize)
{
    auto* adapter = dynamic_cast<stream*>(input.get());
    if (!adapter)
        return;
    try {
        adapter->close();
        adapter->clear();
        adapter->open(source(streamObject), bufferSize < 0 ? -1 : bufferSize);
        return;
    } catch (...) {
    }
    // A stream left without a device would break an assertion of its buffer
    // (or worse) at its next operation: give it one that fails instead, and
    // show the failure in its state.
    try {
        if (!adapter->is_open())
            adapter->open(source(streamObject), fallbackBufferSize);
        adapter->setstate(std::ios_base::badbit);
    } catch (...) {
    }
}

void limitNextRead(std::istream& input, std::streamsize count)
{
    if (auto* adapter = dynamic_cast<stream*>(&input); adapter != nullptr && adapter->is_open())
        (*adapter)->limitNextRead(count);
}

} // namespace paldstream

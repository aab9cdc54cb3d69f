// Standard input streams over PaldMXFStream objects: the readers of the
// toolkit consume std::istream.
#pragma once

#include "IO/PaldMXFStream.h"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <boost/iostreams/stream.hpp>

#include <ios>
#include <istream>
#include <memory>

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

using stream = boost::iostreams::stream<source>;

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

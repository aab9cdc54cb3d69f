// Streams over byte vectors: an input that reads a vector it does not own,
// with every seek clamped into the vector, and an output that appends to one.
// The library parses cached documents through the first and builds header
// metadata, partition packs and generated documents through the second.
#pragma once

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <boost/iostreams/stream.hpp>

#include <cstdint>
#include <ios>
#include <vector>

namespace ZENTCORE {

// Reads `bytes` from position 0; the vector must outlive every stream over
// it and not change meanwhile. A seek never fails: before the start it lands
// on 0, beyond the end on the end.
class MemorySource {
public:
    typedef char char_type;
    struct category : boost::iostreams::input_seekable, boost::iostreams::device_tag {};

    explicit MemorySource(std::vector<unsigned char> const& bytes) : bytes_(&bytes) {}

    // The octets copied, or -1 at (or past) the end.
    std::streamsize read(char* s, std::streamsize n);
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way);

private:
    std::uint64_t position_ = 0;
    std::vector<unsigned char> const* bytes_;
};

// Appends every write to `bytes`, which must outlive the device. A stream
// over it delivers its buffered octets when flushed or destroyed.
class MemorySink {
public:
    typedef char char_type;
    typedef boost::iostreams::sink_tag category;

    explicit MemorySink(std::vector<unsigned char>& bytes) : bytes_(&bytes) {}

    std::streamsize write(char const* s, std::streamsize n);

private:
    std::vector<unsigned char>* bytes_;
};

using MemoryInputStream = boost::iostreams::stream<MemorySource>;
using MemoryOutputStream = boost::iostreams::stream<MemorySink>;

} // namespace ZENTCORE

// The byte streams the toolkit reads MXF files from: file streams here, and
// streams of other libraries (virtual clips) alike.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PaldMXFStream {
public:
    virtual ~PaldMXFStream() = default;

    // Bytes delivered, at least 1, or -1 at the end.
    virtual long long read(char* buffer, long long count) = 0;
    // whence: 0 from the start, 1 from the current position, 2 from the end.
    // Gives the new position.
    virtual long long seek(long long offset, int whence) = 0;
    virtual long long fileSize() = 0;
    virtual int optimalBufferSize() = 0;
    virtual void close() = 0;
    virtual void reopen() = 0;
    // Makes every later read and seek fail; may come from another thread
    // while a read runs.
    virtual void kill() = 0;
    // The whole content, or nothing when it cannot be read.
    virtual std::optional<std::vector<std::uint8_t>> contents() = 0;
    // A new, independent stream over the same bytes.
    virtual std::shared_ptr<PaldMXFStream> copy() const = 0;
};

// Streams that know the path of their file also implement this; callers ask
// with a dynamic cast.
class PaldMXFStreamPath {
public:
    virtual ~PaldMXFStreamPath() = default;
    virtual std::string path() const = 0;
    // Takes effect at the next reopen; opens nothing.
    virtual void setPath(std::string const& path) = 0;
};

// Streams that can fill a large request with one read of their file also
// implement this; the stream adapter asks with a dynamic cast and reads
// through it, so that a picture of a few hundred kilobytes costs one system
// call instead of one per block of `read`.
class PaldMXFStreamLargeReads {
public:
    virtual ~PaldMXFStreamLargeReads() = default;
    // As read, without the block bound of read.
    virtual long long readLarge(char* buffer, long long count) = 0;
};

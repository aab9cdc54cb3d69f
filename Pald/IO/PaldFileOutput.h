// An output file for the writer. The writer puts out an edit unit as many
// pieces: keys and lengths, system items, fill, sound of a few kilobytes, and
// a picture of a few hundred. A standard file stream makes one system call
// for every piece of a kilobyte or more, and a file system pays for each
// call, so an edit unit costs four or five of them. Here small pieces gather
// in a large buffer and a large one goes out at once together with what
// gathered before it: one system call per picture, and no picture copied on
// the way.
//
// The output also allocates the file's blocks ahead of what it writes, a
// stretch at a time, keeping the size as written: a file system that delays
// allocation otherwise books every block as a write reaches it, work that
// weighs on a long buffered write next to copying its octets; the file also
// comes out in fewer, longer extents. Closing gives back what was allocated
// past the end. Where the file system cannot allocate ahead (or has no room
// to), the output writes as before.
#pragma once

#include "IO/AlignedFile.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class PaldFileOutputBuffer : public std::streambuf {
public:
    // Pieces of at least this many octets are written where they are.
    static constexpr std::size_t LargePiece = 1 << 16;
    static constexpr std::size_t BufferSize = 1 << 20;
    // Blocks are allocated this far past the end of each write that goes
    // beyond what was allocated.
    static constexpr std::size_t ReserveAhead = std::size_t{16} << 20;

    // Creates or truncates the file; fails "bad open".
    explicit PaldFileOutputBuffer(std::string const& path,
                                  std::shared_ptr<ombra::file_calls> calls = ombra::file_calls::system());
    // Writes what is left and closes the file; failures are dropped (close
    // the stream first to see them).
    ~PaldFileOutputBuffer() override;
    PaldFileOutputBuffer(PaldFileOutputBuffer const&) = delete;
    PaldFileOutputBuffer& operator=(PaldFileOutputBuffer const&) = delete;

    // Writes what is left and closes the file; false when either failed.
    bool close();

protected:
    std::streamsize xsputn(char const* octets, std::streamsize count) override;
    int_type overflow(int_type c) override;
    int sync() override;
    std::streampos seekoff(std::streamoff offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    std::streampos seekpos(std::streampos position, std::ios_base::openmode which) override;

private:
    // Writes the buffer, then `count` octets of `more`; false on failure.
    bool writeOut(char const* more, std::size_t count);
    // Allocates the file's blocks up to `end` and a stretch past it, unless
    // they are; stops trying for good once the file system refuses.
    void reserveTo(std::streamoff end);

    std::shared_ptr<ombra::file_calls> calls_;
    int fd_ = -1;
    std::vector<char> buffer_;
    // The file position of the buffer's first octet.
    std::streamoff base_ = 0;
    // Blocks are allocated up to here, and further as writes go on until
    // the file system refuses.
    std::streamoff reserved_ = 0;
    bool reserving_ = true;
    bool reserveTried_ = false;
};

// A stream over such a file, which it owns.
class PaldFileOutputStream : public std::ostream {
public:
    explicit PaldFileOutputStream(std::string const& path,
                                  std::shared_ptr<ombra::file_calls> calls = ombra::file_calls::system());
    // Sets badbit when the last octets could not be written or the file not closed.
    void close();

private:
    PaldFileOutputBuffer buffer_;
};

// An output file for the writer. The writer puts out an edit unit as many
// pieces: keys and lengths, system items, fill, sound of a few kilobytes, and
// a picture of a few hundred. A standard file stream makes one system call
// for every piece of a kilobyte or more, and a file system pays for each
// call, so an edit unit costs four or five of them. Here small pieces gather
// in a large buffer and a large one goes out at once together with what
// gathered before it: one system call per picture (or per LongestWrite of
// one, below), and of a picture no more copied on the way than what it
// leaves past the write's end.
//
// The output also allocates the file's blocks ahead of what it writes, a
// stretch at a time, keeping the size as written: a file system that delays
// allocation otherwise books every block as a write reaches it, work that
// weighs on a long buffered write next to copying its octets; the file also
// comes out in fewer, longer extents. Closing gives back what was allocated
// past the end. Where the file system cannot allocate ahead (or has no room
// to), the output writes as before.
//
// Writes end at multiples of WriteAlignment in the file (but for the last
// before a seek or the close): what a picture leaves past the last such
// offset waits in the buffer for the next write. The page cache holds a new
// file's octets in blocks of pages aligned to their own size, as large as a
// write's stretch allows, and a write that starts or ends between them
// breaks the next stretch into many small ones, each with its own cost; a
// picture of a few hundred kilobytes ending anywhere made a write a third
// slower than one of the same size ending on such an offset. Nor does a
// write go past the next multiple of LongestWrite: a write of 2 MiB or more
// gets blocks of 2 MiB, which can cost many times what the same pages cost
// in smaller blocks (where the memory was handed back to a virtual
// machine's host, which gives it again as the block is cleared).
//
// A caller whose pieces lie in memory that stays as it is (a mapping of the
// file being rewrapped, which nobody writes meanwhile) names that memory
// with pointInto. A piece of HeldPiece octets or more within it is not
// copied at all: the output keeps where it lies and writes it from there,
// together with the pieces before and after it, in writes of LongestWrite
// ending on its multiples. Only what is left past the last such multiple
// waits, still where it lies, for the next piece. A single thread uses the
// output; a failed write fails every write after it.
#pragma once

#include "IO/AlignedFile.h"

#include <sys/uio.h>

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
    // Pieces of at least this many octets within memory named by pointInto
    // are written from there, never copied; smaller ones are copied, one
    // call writing many of them together.
    static constexpr std::size_t HeldPiece = 1 << 12;
    // Once this many pieces wait, what they fill up to the last multiple
    // of WriteAlignment goes out (far fewer than a call takes).
    static constexpr std::size_t MostWaiting = 64;
    static constexpr std::size_t BufferSize = 1 << 20;
    static constexpr std::size_t WriteAlignment = 1 << 16;
    static constexpr std::size_t LongestWrite = 1 << 20;
    static_assert(LargePiece >= WriteAlignment && BufferSize % WriteAlignment == 0 &&
                  LongestWrite % WriteAlignment == 0);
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

    // The `size` octets from `begin` stay as they are while `owner` lives:
    // pieces within them are written from where they lie. The output keeps
    // `owner` until it closes.
    void pointInto(std::shared_ptr<void const> owner, char const* begin, std::size_t size);

protected:
    std::streamsize xsputn(char const* octets, std::streamsize count) override;
    int_type overflow(int_type c) override;
    int sync() override;
    std::streampos seekoff(std::streamoff offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    std::streampos seekpos(std::streampos position, std::ios_base::openmode which) override;

private:
    struct Region {
        std::shared_ptr<void const> owner;
        char const* begin;
        std::size_t size;
    };

    // Writes what waits and what the buffer holds, then `count` octets of
    // `more`; false on failure.
    bool writeOut(char const* more, std::size_t count);
    // Writes the first `count` octets of what waits (the buffer's open
    // stretch closed into it first); the rest waits on, what of it lies in
    // the buffer moved to the buffer's start.
    bool writeWaiting(std::size_t count);
    // Octets held and not yet written: those waiting and the open stretch.
    std::size_t held() const;
    // Ends the buffer's open stretch as a piece that waits.
    void closeStretch();
    // Whether the octets lie within memory named by pointInto.
    bool pointable(char const* octets, std::size_t count) const;
    // Starts the open stretch after the buffer's first `kept` octets (which
    // wait); when nothing waits, the buffer then ends at the last multiple
    // of WriteAlignment in the file within BufferSize octets of its start.
    void restartBuffer(std::size_t kept = 0);
    // A write failed: nothing is written any more, and nothing of the
    // caller's is held.
    bool fail();
    // Allocates the file's blocks up to `end` and a stretch past it, unless
    // they are; stops trying for good once the file system refuses.
    void reserveTo(std::streamoff end);

    std::shared_ptr<ombra::file_calls> calls_;
    int fd_ = -1;
    std::vector<char> buffer_;
    // The file position of the first octet not yet written.
    std::streamoff base_ = 0;
    // The pieces that wait to be written, in order, before the buffer's open
    // stretch (from stretch_ to pptr()): closed stretches of the buffer and
    // pieces where they lie in memory named by pointInto.
    std::vector<iovec> waiting_;
    std::size_t waitingSize_ = 0;
    char* stretch_ = nullptr;
    std::vector<Region> regions_;
    bool failed_ = false;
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
    // As the buffer's.
    void pointInto(std::shared_ptr<void const> owner, char const* begin, std::size_t size)
    {
        buffer_.pointInto(std::move(owner), begin, size);
    }

private:
    PaldFileOutputBuffer buffer_;
};

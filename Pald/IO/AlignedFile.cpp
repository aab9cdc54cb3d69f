/*
 * Reads and writes files through file_calls, so each read, write, seek and close of the devices
 * can be intercepted, and turns failures into exceptions. Opening builds a complete new impl and
 * only then puts it in the handle, so a failed open leaves the earlier file in place. A source
 * read passes from read or read_large to read_bounded, which turns the logical position into a
 * file offset, lets place move the descriptor there if need be, and lets readFile fetch the bytes.
 * Seeking changes the logical position alone. Closing sets fd to -1 in the shared state, where the
 * other copies of the handle see it.
 */
#include "IO/AlignedFile.h"

#include "Foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <vector>

namespace ombra {

namespace {

// Must stay a power of two: read_bounded rounds with the mask sector - 1.
constexpr std::uint64_t sector = 512;
constexpr std::uint64_t smallBlock = 512;
constexpr std::uint64_t largeBlock = 65536;
// The most one read_large asks of the file.
constexpr std::uint64_t largestRead = 1ULL << 30;
constexpr std::size_t widePathLimit = 32768;

[[noreturn]] void fail(char const* text)
{
    throw std::ios_base::failure(text);
}

// The current C locale decides the resulting bytes; a character it cannot represent makes
// wcsrtombs return -1 and ends in "bad path".
std::string narrowPath(std::wstring const& path)
{
    // An embedded NUL would silently name another file.
    if (path.find(L'\0') != std::wstring::npos)
        fail("bad path");
    std::vector<char> out(widePathLimit + 1);
    std::mbstate_t state{};
    wchar_t const* source = path.c_str();
    // The terminating NUL has to fit within the limit too, so the longest accepted path is 32767
    // bytes; only then does wcsrtombs set source to null.
    std::size_t const length = std::wcsrtombs(out.data(), &source, widePathLimit, &state);
    // A source left unconverted means the limit was reached.
    if (length == static_cast<std::size_t>(-1) || source != nullptr)
        fail("bad path");
    return std::string(out.data(), length);
}

// Repeats a call that a signal interrupted before it did anything. The callable must leave errno
// as the system call set it, since errno is tested right after.
ssize_t retrying(auto&& call)
{
    ssize_t result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// Drops the device's state and closes its descriptor, if it has one; the
// state is gone even when closing fails.
template <class Impl>
void closeOnce(std::shared_ptr<Impl>& impl)
{
    if (!impl)
        return;
    // Moving empties this handle first, so it is closed whatever happens below, while the local
    // keeps the state alive until the end.
    auto closing = std::move(impl);
    if (closing->fd == -1)
        return;
    int const fd = closing->fd;
    // Cleared before the call, so that neither ~impl nor another copy closes the same number
    // again, which could by then belong to another file.
    closing->fd = -1;
    if (closing->calls->close(fd) != 0)
        fail("bad close");
}

} // namespace

int file_calls::open(char const* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

ssize_t file_calls::read(int fd, void* buffer, std::size_t count)
{
    return ::read(fd, buffer, count);
}

ssize_t file_calls::write(int fd, void const* buffer, std::size_t count)
{
    return ::write(fd, buffer, count);
}

ssize_t file_calls::writev(int fd, iovec const* pieces, int count)
{
    return ::writev(fd, pieces, count);
}

off_t file_calls::seek(int fd, off_t offset, int whence)
{
    return ::lseek(fd, offset, whence);
}

off_t file_calls::size(int fd)
{
    // Taken from the file status because seeking to the end would move the offset that
    // lyrn_source::impl tracks in physical.
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return -1;
    return status.st_size;
}

int file_calls::buffered(int fd)
{
    // F_SETFL replaces the whole set of status flags, so the present ones are fetched and only
    // O_DIRECT is taken out.
    int const flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    return ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) < 0 ? -1 : 0;
}

int file_calls::reserve(int fd, off_t offset, off_t length)
{
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length);
}

int file_calls::truncate(int fd, off_t length)
{
    return ::ftruncate(fd, length);
}

int file_calls::close(int fd)
{
    return ::close(fd);
}

std::shared_ptr<file_calls> const& file_calls::system()
{
    static auto const calls = std::make_shared<file_calls>();
    return calls;
}

void aligned_buffer::allocate(std::size_t size, std::size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        fail("bad alignment (not a power of 2)");
    // The extra alignment bytes leave room for the shift, which is at most alignment - 1. With
    // alignment 512, an address 16 past a multiple shifts by 496; the outer remainder turns a
    // shift of 512 into 0 for an address already aligned.
    auto storage = std::make_unique<char[]>(size + alignment);
    auto const address = reinterpret_cast<std::uintptr_t>(storage.get());
    begin_ = storage.get() + ((alignment - address % alignment) % alignment);
    end_ = begin_ + size;
    storage_ = std::move(storage);
}

// The state that all copies of one source share, position included: a read through one copy moves
// the others.
struct lyrn_source::impl {
    impl(std::shared_ptr<file_calls> c, int h) : calls(std::move(c)), hints(h) {}
    ~impl()
    {
        if (fd != -1)
            calls->close(fd);
    }
    impl(impl const&) = delete;
    impl& operator=(impl const&) = delete;

    std::uint64_t size() const
    {
        if (windowed)
            return windowLength;
        off_t const s = calls->size(fd);
        if (s < 0)
            fail("bad seek");
        return static_cast<std::uint64_t>(s);
    }

    // Reads that follow on from each other cost no seek, as long as physical matches the
    // descriptor's true offset. Whoever moves the descriptor must update it.
    void place(std::uint64_t position)
    {
        if (physical == position)
            return;
        if (position > static_cast<std::uint64_t>(LLONG_MAX)
            || calls->seek(fd, static_cast<off_t>(position), SEEK_SET) < 0)
            fail("bad seek");
        physical = position;
    }

    // Does not advance physical; read_bounded does that from the returned count. Zero means the
    // end of the file.
    ssize_t readFile(char* buffer, std::size_t count)
    {
        ssize_t got = retrying([&] { return calls->read(fd, buffer, count); });
        // Some file systems accept uncached opening but refuse the reads (a
        // device with larger sectors): go on with cached reads of the same
        // aligned ranges.
        if (got < 0 && errno == EINVAL && direct) {
            if (calls->buffered(fd) != 0)
                fail("bad read");
            // Clearing it limits the fallback to one time per open file. The lyrn_aligned hint
            // stays set, so read_bounded keeps rounding to sectors.
            direct = false;
            got = retrying([&] { return calls->read(fd, buffer, count); });
        }
        if (got < 0)
            fail("bad read");
        return got;
    }

    std::shared_ptr<file_calls> calls;
    int hints;
    int fd = -1;
    bool direct = false;
    aligned_buffer buffer;
    std::uint64_t logical = 0;  // where the next read starts, within the window
    std::uint64_t physical = 0; // the descriptor's offset in the file
    bool windowed = false;
    // Stays 0 without a window, so read_bounded can add it in both cases.
    std::uint64_t windowStart = 0;
    std::uint64_t windowLength = 0;
};

namespace {

std::shared_ptr<lyrn_source::impl> openSource(std::shared_ptr<file_calls> const& calls, std::string const& path,
    int hints)
{
    // Made before the descriptor exists, so that a failure further down closes it through ~impl.
    auto fresh = std::make_shared<lyrn_source::impl>(calls, hints);
    if (path.find('\0') != std::string::npos)
        fail("bad open");
    // Only a regular file: a FIFO named like a clip would block the open
    // until a writer came, a device would never end. Examined before it is
    // opened, opened without blocking, and examined again once open.
    Foundation::FileKind const kind = Foundation::kindOfFile(path, true);
    // A missing file is let through here, and the open below reports it.
    if (kind != Foundation::FileKind::Regular && kind != Foundation::FileKind::Missing)
        fail("bad open (not a regular file)");
    int const flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    if (hints & lyrn_aligned) {
        fresh->fd = calls->open(path.c_str(), flags | O_DIRECT, 0);
        fresh->direct = fresh->fd != -1;
        // File systems without uncached access refuse the flag.
        if (fresh->fd == -1 && errno == EINVAL)
            fresh->fd = calls->open(path.c_str(), flags, 0);
    } else {
        fresh->fd = calls->open(path.c_str(), flags, 0);
    }
    if (fresh->fd == -1)
        fail("bad open");
    // Asks the descriptor, not the path, which may name something else by now. This and the fcntl
    // calls below bypass calls, so a replacement file_calls must still return real descriptors.
    struct stat status {};
    if (::fstat(fresh->fd, &status) != 0 || !S_ISREG(status.st_mode))
        fail("bad open (not a regular file)");
    // Non-blocking mode was wanted for the opening only; the other flags, O_DIRECT among them, are
    // kept.
    int const opened = ::fcntl(fresh->fd, F_GETFL);
    if (opened < 0 || ::fcntl(fresh->fd, F_SETFL, opened & ~O_NONBLOCK) < 0)
        fail("bad open");
    return fresh;
}

} // namespace

lyrn_source::lyrn_source() : calls_(file_calls::system()) {}

lyrn_source::lyrn_source(std::shared_ptr<file_calls> calls) : calls_(std::move(calls)) {}

void lyrn_source::open(std::string const& path, std::ios_base::openmode, int hints)
{
    // Only this handle changes file. Copies made earlier keep the old one, which closes here if
    // there are none.
    impl_ = openSource(calls_, path, hints);
}

void lyrn_source::open(std::wstring const& path, std::ios_base::openmode mode, int hints)
{
    open(narrowPath(path), mode, hints);
}

void lyrn_source::open(unsigned long offset, unsigned long duration, std::string const& path,
    std::ios_base::openmode, int hints)
{
    auto fresh = openSource(calls_, path, hints);
    off_t const size = calls_->size(fresh->fd);
    std::uint64_t end = 0;
    // The overflow test keeps a huge offset plus duration from wrapping to a small end. In a file
    // of 1000 bytes, offset 600 with duration 400 ends at 1000 and passes; 401 fails. A duration
    // of 0 passes and reads as an empty file.
    if (size < 0 || __builtin_add_overflow(std::uint64_t{offset}, std::uint64_t{duration}, &end)
        || end > static_cast<std::uint64_t>(size))
        fail("bad partial offset/duration");
    fresh->windowed = true;
    fresh->windowStart = offset;
    fresh->windowLength = duration;
    impl_ = std::move(fresh);
}

void lyrn_source::open(unsigned long offset, unsigned long duration, std::wstring const& path,
    std::ios_base::openmode mode, int hints)
{
    open(offset, duration, narrowPath(path), mode, hints);
}

bool lyrn_source::is_open() const
{
    // Both tests are needed: impl_ is empty in a handle never opened or itself closed, and fd is
    // -1 when another copy closed the file.
    return impl_ && impl_->fd != -1;
}

lyrn_source::impl& lyrn_source::opened() const
{
    if (!is_open())
        fail("not open");
    return *impl_;
}

int lyrn_source::hints() const
{
    return opened().hints;
}

int lyrn_source::hints(int flags, int mask) const
{
    impl& i = opened();
    // With hints 2 (aligned), flags 1 and mask -1, bit 2 lies in lyrn_opening_hints and survives
    // while bit 1 is taken from flags, giving 3. The change reaches every copy of the handle.
    int const changed = mask & ~lyrn_opening_hints;
    i.hints = (i.hints & ~changed) | (flags & changed);
    return i.hints;
}

int lyrn_source::read(char* buffer, int count)
{
    impl const& i = opened();
    if (count <= 0)
        return 0;
    std::uint64_t const n = static_cast<std::uint64_t>(count);
    std::uint64_t const block = (i.hints & lyrn_small_blocks) ? smallBlock : largeBlock;
    // The result never exceeds n, so it fits an int. The block bounds what is asked of the file,
    // not strictly what is delivered: in aligned mode, rounding up can bring in more bytes, and
    // those are used up to n.
    return static_cast<int>(read_bounded(buffer, n, std::min(n, block)));
}

long long lyrn_source::read_large(char* buffer, long long count)
{
    impl const& i = opened();
    if (count <= 0)
        return 0;
    std::uint64_t const n = std::min(static_cast<std::uint64_t>(count), largestRead);
    if (i.hints & lyrn_aligned)
        return read(buffer, static_cast<int>(std::min<std::uint64_t>(n, INT_MAX)));
    return read_bounded(buffer, n, n);
}

// Delivers up to n bytes, reading at most k from the file in plain mode and
// whole sectors holding k bytes in aligned mode.
long long lyrn_source::read_bounded(char* buffer, std::uint64_t n, std::uint64_t k)
{
    impl& i = opened();
    // Answers the end of the window without touching the file, and guarantees that windowEnd -
    // position below is above zero.
    if (i.windowed && i.logical >= i.windowLength)
        return -1;
    std::uint64_t const position = i.windowStart + i.logical;
    std::uint64_t const windowEnd = i.windowed ? i.windowStart + i.windowLength : UINT64_MAX;

    if (!(i.hints & lyrn_aligned)) {
        i.place(position);
        std::uint64_t const want = std::min(k, windowEnd - position);
        // A failed read throws before logical changes, so the reading position stays where it was.
        ssize_t const got = i.readFile(buffer, static_cast<std::size_t>(want));
        if (got == 0)
            return -1;
        i.logical += static_cast<std::uint64_t>(got);
        i.physical = position + static_cast<std::uint64_t>(got);
        return static_cast<long long>(got);
    }

    // For position 1000 and k = 100, start is 512, offset 488 and length 1024. After a full read
    // physical is 1536 and logical 1100, so the next read starts at 1024 and place seeks back.
    std::uint64_t const start = position & ~(sector - 1);
    i.place(start);
    std::uint64_t const offset = position - start;
    std::uint64_t const length = (offset + k + sector - 1) & ~(sector - 1);
    // Grows only, and is reused between reads. Its start is aligned as well, because uncached
    // access generally demands that of memory too.
    if (i.buffer.size() < length)
        i.buffer.allocate(static_cast<std::size_t>(length), static_cast<std::size_t>(sector));
    ssize_t const got = i.readFile(i.buffer.begin(), static_cast<std::size_t>(length));
    if (got == 0)
        return -1;
    i.physical += static_cast<std::uint64_t>(got);
    // Bytes beyond the window are read with the sector but not delivered.
    std::uint64_t const usable = std::min(static_cast<std::uint64_t>(got), windowEnd - start);
    // The file may end before the position within its sector: at position 700 of a 700-byte file,
    // the read from 512 gives 188 bytes and offset is 188, so nothing is left to deliver.
    if (usable <= offset)
        return -1;
    std::uint64_t const copied = std::min(usable, offset + n) - offset;
    std::memcpy(buffer, i.buffer.begin() + offset, static_cast<std::size_t>(copied));
    i.logical += copied;
    return static_cast<long long>(copied);
}

// Positions count from the start of the window, and the descriptor is moved only by the next read.
std::streampos lyrn_source::seek(long long offset, std::ios_base::seekdir way)
{
    impl& i = opened();
    // The stream asks its position this way at every element it reads: that
    // moves nothing and needs no size from the file system.
    if (way == std::ios_base::cur && offset == 0)
        return std::streampos(static_cast<std::streamoff>(i.logical));
    auto const size = static_cast<long long>(i.size());
    long long target = static_cast<long long>(i.logical);
    bool overflow = false;
    if (way == std::ios_base::beg)
        target = offset;
    else if (way == std::ios_base::cur)
        overflow = __builtin_add_overflow(static_cast<long long>(i.logical), offset, &target);
    else if (way == std::ios_base::end)
        overflow = __builtin_add_overflow(size, offset, &target);
    // The end itself is a valid target, where the next read gives -1. From the end of a 400-byte
    // window, offset -10 leads to 390 and offset 1 fails.
    if (overflow || target < 0 || target > size)
        fail("bad seek");
    i.logical = static_cast<std::uint64_t>(target);
    return std::streampos(static_cast<std::streamoff>(target));
}

void lyrn_source::close()
{
    closeOnce(impl_);
}

// Keeps no position: the descriptor's own offset serves, so copies of a sink write one after
// another.
struct lyrn_sink::impl {
    explicit impl(std::shared_ptr<file_calls> c) : calls(std::move(c)) {}
    ~impl()
    {
        // A destructor cannot report a failed close, so the result is dropped; close() is the way
        // to learn of it.
        if (fd != -1)
            calls->close(fd);
    }
    impl(impl const&) = delete;
    impl& operator=(impl const&) = delete;

    std::shared_ptr<file_calls> calls;
    int fd = -1;
};

lyrn_sink::lyrn_sink() : calls_(file_calls::system()) {}

lyrn_sink::lyrn_sink(std::shared_ptr<file_calls> calls) : calls_(std::move(calls)) {}

void lyrn_sink::open(std::string const& path, std::ios_base::openmode)
{
    if (path.find('\0') != std::string::npos)
        fail("bad open");
    auto fresh = std::make_shared<impl>(calls_);
    // An existing file loses its contents at this call. The umask narrows the permissions of a new
    // one.
    fresh->fd = calls_->open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fresh->fd == -1)
        fail("bad open");
    impl_ = std::move(fresh);
}

void lyrn_sink::open(std::wstring const& path, std::ios_base::openmode mode)
{
    open(narrowPath(path), mode);
}

bool lyrn_sink::is_open() const
{
    return impl_ && impl_->fd != -1;
}

int lyrn_sink::write(char const* buffer, int count)
{
    if (!is_open())
        fail("not open");
    if (count <= 0)
        return 0;
    // Makes one successful write at most and does not loop over a short one; the caller sends the
    // remaining bytes.
    ssize_t const written =
        retrying([&] { return impl_->calls->write(impl_->fd, buffer, static_cast<std::size_t>(count)); });
    if (written < 0)
        fail("bad write");
    return static_cast<int>(written);
}

void lyrn_sink::close()
{
    // Does nothing on a sink that is not open. When it throws, the sink is closed all the same.
    closeOnce(impl_);
}

} // namespace ombra

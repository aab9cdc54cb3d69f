#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"

#include "ZentSDK/Reader/RealtimeFileReader/MappedWindows.h"
#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/SendOutput.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

namespace FileAccess {

int faOpenRead(std::wstring const& root, std::wstring const& path)
{
    // A clip folder can hold anything under a material's name, links out
    // of the disc included.
    int const fd = PATH::openRegularFile(root, path);
    if (fd < 0)
        throw SDKException(__FILE__, __LINE__, SDKError::FileRead, L"file open error: " + path);
    return fd;
}

int faOpenRtRead(std::wstring const& root, std::wstring const& path)
{
    return faOpenRead(root, path);
}

void faRead(int fd, long long size, unsigned char* buffer)
{
    long long done = 0;
    while (done < size) {
        ssize_t const got = ::read(fd, buffer + done, static_cast<std::size_t>(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    if (done != size)
        throw SDKException(__FILE__, __LINE__, SDKError::FileRead, "read data error");
}

namespace {

constexpr long long GapLimit = 64 * 1024;

// The whole of one stretch of the file from `offset` into `vectors`, which
// the partial reads consume.
void readStretch(int fd, long long offset, std::vector<iovec>& vectors)
{
    std::size_t first = 0;
    while (first < vectors.size()) {
        int const count = static_cast<int>(std::min<std::size_t>(vectors.size() - first, IOV_MAX));
        ssize_t got = ::preadv(fd, vectors.data() + first, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw SDKException(__FILE__, __LINE__, SDKError::FileRead, "read data error");
        offset += got;
        while (got > 0) {
            iovec& v = vectors[first];
            auto const taken = std::min(static_cast<std::size_t>(got), v.iov_len);
            v.iov_base = static_cast<unsigned char*>(v.iov_base) + taken;
            v.iov_len -= taken;
            got -= static_cast<ssize_t>(taken);
            if (v.iov_len == 0)
                ++first;
        }
        while (first < vectors.size() && vectors[first].iov_len == 0)
            ++first;
    }
}

// The kernel copies a read four times slower where the destination lies 1
// to 31 bytes past the file offset, modulo 4 KiB: each store aliases the
// loads just behind it. A caller's buffer 16 bytes past a page (where a
// large allocation starts) put an eighth of an HD clip's pictures there.
// Such a range is read into a bounce buffer half a page apart from both, in
// the same call as its neighbours, and copied from there while the
// processor's cache still holds it.
bool aliases(unsigned char const* destination, long long offset)
{
    auto const apart = (reinterpret_cast<std::uintptr_t>(destination) - static_cast<std::uintptr_t>(offset)) & 4095;
    return apart != 0 && apart < 32;
}

constexpr std::size_t BounceSize = 256 * 1024;

struct Release {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

struct Bounced {
    unsigned char const* from;
    unsigned char* to;
    std::size_t size;
};

} // namespace

int faReadRanges(int fd, std::span<FileRange const> ranges)
{
    // Every dropped gap lands in the same scratch: its bytes are never read.
    static thread_local std::array<unsigned char, GapLimit> scratch;
    // Kept from call to call: a reader of many small requests calls often.
    static thread_local std::vector<iovec> vectors;
    static thread_local std::vector<Bounced> bounced;
    static thread_local std::unique_ptr<unsigned char, Release> bounce;
    int reads = 0;
    long long start = 0;
    long long end = 0;
    bool open = false;
    std::size_t used = 0;
    vectors.clear();
    bounced.clear();
    auto const flush = [&] {
        if (!vectors.empty()) {
            readStretch(fd, start, vectors);
            ++reads;
            for (Bounced const& copy : bounced)
                std::memcpy(copy.to, copy.from, copy.size);
        }
        vectors.clear();
        bounced.clear();
        used = 0;
        open = false;
    };
    long long last = ranges.empty() ? 0 : ranges.front().offset;
    for (FileRange const& range : ranges) {
        assertionCheck(__FILE__, __LINE__,
                       range.offset >= last && range.size >= 0 && range.size <= LLONG_MAX - range.offset, SDKError::Internal,
                       "file range order");
        last = range.offset + range.size;
        if (open && range.offset - end > GapLimit)
            flush();
        if (!open) {
            start = end = range.offset;
            open = true;
        }
        if (range.offset > end)
            vectors.push_back({scratch.data(), static_cast<std::size_t>(range.offset - end)});
        end = range.offset + range.size;
        if (range.size == 0)
            continue;
        if (!aliases(range.destination, range.offset)) {
            vectors.push_back({range.destination, static_cast<std::size_t>(range.size)});
            continue;
        }
        if (!bounce) {
            bounce.reset(static_cast<unsigned char*>(std::aligned_alloc(4096, BounceSize)));
            if (!bounce)
                throw std::bad_alloc();
        }
        long long at = range.offset;
        unsigned char* to = range.destination;
        long long left = range.size;
        while (left > 0) {
            // Half a page apart from the file's page and from the caller's.
            auto place = [&] {
                auto const base = reinterpret_cast<std::uintptr_t>(bounce.get()) + used;
                return used + ((static_cast<std::uintptr_t>(at) + 2048 - base) & 4095);
            };
            std::size_t from = place();
            if (from + 4096 > BounceSize) {
                flush();
                start = at;
                end = range.offset + range.size;
                open = true;
                from = place();
            }
            auto const size = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(BounceSize - from)));
            vectors.push_back({bounce.get() + from, size});
            bounced.push_back({bounce.get() + from, to, size});
            used = from + size;
            at += static_cast<long long>(size);
            to += size;
            left -= static_cast<long long>(size);
        }
    }
    flush();
    return reads;
}

void faSeek(int fd, long long offset)
{
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(-1))
        throw SDKException(__FILE__, __LINE__, SDKError::FileSeek, "lseek failed");
}

void faClose(int fd)
{
    if (::close(fd) != 0)
        throw SDKException(__FILE__, __LINE__, SDKError::FileClose, "close failed");
}

long long faSize(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw SDKException(__FILE__, __LINE__, SDKError::FileRead, "file size error");
    return static_cast<long long>(status.st_size);
}

} // namespace FileAccess

namespace {

class DefaultSeparateFileIO : public SeparateFileIO {
public:
    int openRead(std::wstring const& root, std::wstring const& path) override
    {
        return FileAccess::faOpenRtRead(root, path);
    }
    long long size(int fd) override { return FileAccess::faSize(fd); }
    void seek(int fd, long long offset) override { FileAccess::faSeek(fd, offset); }
    void read(int fd, long long size, unsigned char* buffer) override { FileAccess::faRead(fd, size, buffer); }
    void close(int fd) override { FileAccess::faClose(fd); }
    int readRanges(int fd, std::span<FileAccess::FileRange const> ranges) override
    {
        return FileAccess::faReadRanges(fd, ranges);
    }
    void send(int fd, long long offset, long long size, SendOutput& output) override
    {
        output.send(fd, offset, size);
    }
    Window map(int fd, long long offset, long long size) override
    {
        // The pages are mapped where they are first touched, 64 KiB a fault:
        // populated when the window was mapped (MAP_POPULATE or
        // MADV_POPULATE_READ), the kernel walked the window page by page
        // again after each fault, and 1 MiB views of the 60 s clips took
        // 1.08-1.15 of this way's time.
        void* const at = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, offset);
        if (at == MAP_FAILED)
            return {};
        int const slot = MappedWindows::add(at, static_cast<std::size_t>(size));
        if (slot < 0) {
            ::munmap(at, static_cast<std::size_t>(size));
            return {};
        }
        // Read in order: the kernel reads ahead and drops what lies behind.
        ::madvise(at, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
        return {static_cast<unsigned char const*>(at), slot};
    }
    void unmap(Window const& window, long long size) override
    {
        MappedWindows::remove(window.slot);
        ::munmap(const_cast<unsigned char*>(window.at), static_cast<std::size_t>(size));
    }
};

} // namespace

int SeparateFileIO::readRanges(int fd, std::span<FileAccess::FileRange const> ranges)
{
    long long end = 0;
    int reads = 0;
    for (FileAccess::FileRange const& range : ranges) {
        assertionCheck(__FILE__, __LINE__,
                       range.offset >= end && range.size >= 0 && range.size <= LLONG_MAX - range.offset, SDKError::Internal,
                       "file range order");
        end = range.offset + range.size;
        if (range.size == 0)
            continue;
        seek(fd, range.offset);
        read(fd, range.size, range.destination);
        ++reads;
    }
    return reads;
}

void SeparateFileIO::send(int fd, long long offset, long long size, SendOutput& output)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min<long long>(std::max(size, 0LL), 1 << 20)));
    seek(fd, offset);
    while (size > 0) {
        long long const count = std::min<long long>(size, static_cast<long long>(bytes.size()));
        read(fd, count, bytes.data());
        output.write(bytes.data(), count);
        size -= count;
    }
}

SeparateFileIO::Window SeparateFileIO::map(int /*fd*/, long long /*offset*/, long long /*size*/)
{
    return {};
}

void SeparateFileIO::unmap(Window const& /*window*/, long long /*size*/) {}

std::shared_ptr<SeparateFileIO> defaultSeparateFileIO()
{
    static std::shared_ptr<SeparateFileIO> const io = std::make_shared<DefaultSeparateFileIO>();
    return io;
}

} // namespace ZENTCORE::NS_ClipReader

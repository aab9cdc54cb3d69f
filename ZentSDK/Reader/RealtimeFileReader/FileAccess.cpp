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
#include <fcntl.h>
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

} // namespace

int faReadRanges(int fd, std::span<FileRange const> ranges)
{
    // Every dropped gap lands in the same scratch: its bytes are never read.
    static thread_local std::array<unsigned char, GapLimit> scratch;
    // Kept from call to call: a reader of many small requests calls often.
    static thread_local std::vector<iovec> vectors;
    int reads = 0;
    std::size_t i = 0;
    while (i < ranges.size()) {
        long long const start = ranges[i].offset;
        long long end = start;
        vectors.clear();
        for (; i < ranges.size(); ++i) {
            FileRange const& range = ranges[i];
            assertionCheck(__FILE__, __LINE__,
                           range.offset >= end && range.size >= 0 && range.size <= LLONG_MAX - range.offset, SDKError::Internal,
                           "file range order");
            long long const gap = range.offset - end;
            if (gap > GapLimit)
                break;
            if (gap > 0)
                vectors.push_back({scratch.data(), static_cast<std::size_t>(gap)});
            if (range.size > 0)
                vectors.push_back({range.destination, static_cast<std::size_t>(range.size)});
            end = range.offset + range.size;
        }
        if (!vectors.empty()) {
            readStretch(fd, start, vectors);
            ++reads;
        }
    }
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

#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"

#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZENTCORE::NS_ClipReader {

namespace FileAccess {

int faOpenRead(std::wstring const& root, std::wstring const& path)
{
    // A clip folder can hold anything under a material's name, links out
    // of the disc included.
    int const fd = PATH::openRegularFile(root, path);
    if (fd < 0)
        throw SDKException(__FILE__, __LINE__, -1300, L"file open error: " + path);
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
        throw SDKException(__FILE__, __LINE__, -1300, "read data error");
}

void faSeek(int fd, long long offset)
{
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(-1))
        throw SDKException(__FILE__, __LINE__, -1500, "lseek failed");
}

void faClose(int fd)
{
    if (::close(fd) != 0)
        throw SDKException(__FILE__, __LINE__, -1200, "close failed");
}

long long faSize(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw SDKException(__FILE__, __LINE__, -1300, "file size error");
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
};

} // namespace

std::shared_ptr<SeparateFileIO> defaultSeparateFileIO()
{
    static std::shared_ptr<SeparateFileIO> const io = std::make_shared<DefaultSeparateFileIO>();
    return io;
}

} // namespace ZENTCORE::NS_ClipReader

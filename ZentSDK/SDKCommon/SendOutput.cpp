#include "ZentSDK/SDKCommon/SendOutput.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace ZENTCORE {

namespace {

// Failures of the output itself; any other failure of the kernel's way (it
// does not apply to these two descriptors, or the input cannot be read)
// sends the rest through memory, which tells which.
bool outputFailure(int error)
{
    return error == EPIPE || error == ENOSPC || error == EDQUOT || error == EFBIG;
}

[[noreturn]] void writeFailed(int error)
{
    throw SDKException(__FILE__, __LINE__, SDKError::FileWrite, std::string("output: ") + std::strerror(error));
}

[[noreturn]] void readFailed()
{
    throw SDKException(__FILE__, __LINE__, SDKError::FileRead, "read data error");
}

// At most this much in one call: the kernel stops a copy at about 2 GiB.
constexpr long long LargestCall = 1 << 30;
// What an unprivileged process may ask a pipe to hold.
constexpr int PipeSize = 1 << 20;

} // namespace

SendOutput::SendOutput(int fd) : fd_(fd), kind_(Kind::Other)
{
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        kind_ = Kind::Pipe;
        // A pipe holds 16 pieces unless told: every page spliced in takes
        // one, and so does every write of the made bytes between them, so
        // the reader was woken for every few kilobytes. With room for 256
        // the same clips went through in a third to a half of the time. A
        // pipe the system will not enlarge is used as it is.
        (void)::fcntl(fd, F_SETPIPE_SZ, PipeSize);
    }
}

void SendOutput::write(unsigned char const* bytes, long long size)
{
    while (size > 0) {
        ssize_t const put = ::write(fd_, bytes, static_cast<std::size_t>(std::min(size, LargestCall)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            writeFailed(put < 0 ? errno : EIO);
        bytes += put;
        size -= put;
    }
}

void SendOutput::send(int from, long long offset, long long size)
{
    while (size > 0 && kind_ == Kind::Pipe) {
        loff_t at = offset;
        auto const count = static_cast<std::size_t>(std::min(size, LargestCall));
        ssize_t const moved = ::splice(from, &at, fd_, nullptr, count, SPLICE_F_MORE);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && outputFailure(errno))
            writeFailed(errno);
        if (moved < 0) {
            // Nothing moved: this and every later range through memory.
            kind_ = Kind::Other;
            break;
        }
        if (moved == 0)
            readFailed();
        offset += moved;
        size -= moved;
    }
    copy(from, offset, size);
}

void SendOutput::copy(int from, long long offset, long long size)
{
    if (size <= 0)
        return;
    bounce_.resize(static_cast<std::size_t>(std::min<long long>(size, 1 << 20)));
    while (size > 0) {
        auto const count = static_cast<std::size_t>(std::min<long long>(size, static_cast<long long>(bounce_.size())));
        ssize_t const got = ::pread(from, bounce_.data(), count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            readFailed();
        write(bounce_.data(), got);
        offset += got;
        size -= got;
    }
}

} // namespace ZENTCORE

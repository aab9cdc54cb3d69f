#include "Foundation/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Foundation {

FileLock::FileLock(std::string const& path)
{
    int const file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return;
    int status;
    do
        status = ::flock(file, LOCK_EX);
    while (status != 0 && errno == EINTR);
    if (status != 0) {
        ::close(file);
        return;
    }
    file_ = file;
}

FileLock::~FileLock()
{
    // Closing the only descriptor of the open file ends the lock.
    if (file_ >= 0)
        ::close(file_);
}

} // namespace Foundation

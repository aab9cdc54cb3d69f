/*
 * Writes buffers to descriptors until all bytes are taken, and builds on that a replacement by
 * rename in which a failed step keeps the later ones from touching the target.
 */
#include "Foundation/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Foundation {

bool writeAll(int file, std::span<std::uint8_t const> bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t const count = ::write(file, bytes.data() + done, bytes.size() - done);
        // A short write only moves `done` on: if 4 of 10 bytes are taken, the next call offers the
        // other 6.
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool replaceFile(std::string const& path, std::span<std::uint8_t const> bytes, std::string const& beside, FileSync sync)
{
    int const file = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (file < 0)
        return false;
    bool written = writeAll(file, bytes) && (sync == FileSync::none || ::fsync(file) == 0);
    // close stands first so that the descriptor is released even after a failed write.
    written = ::close(file) == 0 && written;
    if (!written || std::rename(beside.c_str(), path.c_str()) != 0) {
        // The caller may tell the failure's text.
        int const failure = errno;
        ::unlink(beside.c_str());
        errno = failure;
        return false;
    }
    return true;
}

} // namespace Foundation

/*
 * Finds what kind of file a path names, and opens it for reading only if it is regular. The path
 * is examined before the open, since merely opening a pipe or device can block or have effects,
 * and the descriptor is examined after it, since the path may name something else by then. The
 * kind and errno value left by a refused open can be turned into words for a message.
 */
#include "Foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Foundation {

namespace {

FileKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISLNK(mode))
        return FileKind::Link;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    return FileKind::Other;
}

} // namespace

FileKind kindOfFile(std::string const& path, bool followLinks)
{
    struct stat status {};
    // c_str() ends at the first NUL, so "a\0b" would otherwise be looked up as "a". A failed
    // lookup of whatever cause, a denied folder included, counts as Missing.
    if (path.empty() || path.find('\0') != std::string::npos ||
        ::fstatat(AT_FDCWD, path.c_str(), &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return FileKind::Missing;
    return kindOfMode(status.st_mode);
}

OpenedRegularFile openRegularFileForReading(std::string const& path, bool followLinks)
{
    OpenedRegularFile opened;
    if (path.empty() || path.find('\0') != std::string::npos) {
        opened.error = EINVAL;
        return opened;
    }
    struct stat before {};
    if (::fstatat(AT_FDCWD, path.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        opened.error = errno;
        return opened;
    }
    if (S_ISLNK(before.st_mode)) {
        if (!followLinks) {
            opened.kind = FileKind::Link;
            return opened;
        }
        // What the link names, still without opening it.
        if (::fstatat(AT_FDCWD, path.c_str(), &before, 0) != 0) {
            opened.error = errno;
            return opened;
        }
    }
    opened.kind = kindOfMode(before.st_mode);
    if (opened.kind != FileKind::Regular)
        return opened;
    // O_NONBLOCK keeps the open from waiting for a writer if a pipe has taken the file's place
    // since the lookup.
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        opened.error = errno;
        // With O_NOFOLLOW, ELOOP means that the last component has become a link since the lookup.
        opened.kind = errno == ELOOP ? FileKind::Link : FileKind::Missing;
        return opened;
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0) {
        // Saved before close, which may change errno.
        opened.error = errno;
        ::close(fd);
        opened.kind = FileKind::Missing;
        return opened;
    }
    opened.kind = kindOfMode(after.st_mode);
    if (opened.kind != FileKind::Regular) {
        ::close(fd);
        return opened;
    }
    // Reads of a regular file never wait for a writer: the flag only kept
    // the open from blocking, and is dropped so that readers see what they
    // expect of a plain descriptor.
    int const flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    opened.fd = fd;
    return opened;
}

std::string describeFileKind(FileKind kind, int error)
{
    switch (kind) {
    case FileKind::Regular:
        return "a regular file";
    case FileKind::Folder:
        return "a folder";
    case FileKind::Link:
        return "a symbolic link";
    case FileKind::Fifo:
        return "a named pipe";
    case FileKind::Socket:
        return "a socket";
    case FileKind::Device:
        return "a device";
    case FileKind::Other:
        return "not a regular file";
    case FileKind::Missing:
        break;
    }
    // The error matters for Missing alone: ENOENT gives the system's text for it, 0 gives
    // "missing".
    return error != 0 ? std::string(std::strerror(error)) : std::string("missing");
}

} // namespace Foundation

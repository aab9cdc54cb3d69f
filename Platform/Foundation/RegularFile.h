// Files from media and peers are opened for reading only when they are
// regular files. A FIFO blocks open() until a writer comes, a device may
// never end or rewind a tape on open, a socket cannot be opened at all:
// any of them named like a clip or a document would stall whoever reads
// it. The path is examined first, without opening anything; what passes is
// opened without blocking and examined again through its descriptor, so
// that a file swapped for a FIFO in between is refused too.
#pragma once

#include <string>

namespace Foundation {

enum class FileKind { Regular, Folder, Link, Fifo, Socket, Device, Missing, Other };

// What the path names. Without following, a link is Link; following, the
// kind of what it points at (Missing for a dangling link).
FileKind kindOfFile(std::string const& path, bool followLinks);

struct OpenedRegularFile {
    int fd = -1;         // open for reading, blocking, close-on-exec; -1 when refused
    FileKind kind = FileKind::Missing; // what the path was found to be
    int error = 0;       // errno of the failing call, when the path could not be examined or opened
    explicit operator bool() const { return fd >= 0; }
};

// Opens the path for reading when it names a regular file (through links,
// unless followLinks is false); otherwise no descriptor, and why.
OpenedRegularFile openRegularFileForReading(std::string const& path, bool followLinks = true);

// "a named pipe", "a socket", ... for kinds other than Regular; the
// system's error text for Missing with an error. Plain English for logs;
// the application words its own texts.
std::string describeFileKind(FileKind kind, int error = 0);

} // namespace Foundation

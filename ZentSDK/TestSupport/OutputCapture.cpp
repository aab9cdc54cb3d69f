/*
 * Hands a writing callback one end of a pipe or socket pair, or a new file in a temporary folder,
 * and returns the bytes it wrote. For a pipe or socket a second thread collects them while the
 * callback runs on the caller's thread; a file is read back after it is closed. The callback only
 * borrows the descriptor and must not close it, since it is closed here on the normal and the
 * throwing path.
 */
#include "ZentSDK/TestSupport/OutputCapture.h"

#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <sys/socket.h>

#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace ZentTesting {

std::string outputKindText(OutputKind kind)
{
    switch (kind) {
    case OutputKind::Pipe:
        return "a pipe";
    case OutputKind::File:
        return "a file";
    case OutputKind::Socket:
        return "a socket";
    }
    return "?";
}

namespace {

// What the write end's peer receives until the write end closes.
std::vector<unsigned char> drained(int writeEnd, int readEnd, std::function<void(int fd)> const& write)
{
    std::vector<unsigned char> bytes;
    // The buffer of a pipe or socket is limited, so without a reader running alongside, a callback
    // that writes more than it holds would block for ever.
    std::thread drain([&] {
        unsigned char chunk[65536];
        for (;;) {
            ssize_t const got = ::read(readEnd, chunk, sizeof chunk);
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    });
    try {
        write(writeEnd);
    } catch (...) {
        ::close(writeEnd);
        drain.join();
        ::close(readEnd);
        throw;
    }
    ::close(writeEnd);
    // The join must follow the close: the reader sees the end only once the write end is closed,
    // and bytes is complete only after the join.
    drain.join();
    ::close(readEnd);
    return bytes;
}

} // namespace

std::vector<unsigned char> captureOutput(OutputKind kind, std::function<void(int fd)> const& write)
{
    if (kind == OutputKind::Pipe || kind == OutputKind::Socket) {
        int ends[2];
        // pipe2 puts the read end in ends[0] and the write end in ends[1]; the ends of a socket
        // pair are alike, so the same indices serve both.
        int const made = kind == OutputKind::Pipe ? ::pipe2(ends, O_CLOEXEC)
                                                  : ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        if (made != 0)
            throw std::runtime_error("no pipe or socket");
        return drained(ends[1], ends[0], write);
    }
    TemporaryFolder folder;
    std::string const path = folder.path() + "/out";
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("no output file");
    try {
        write(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return readFileBytes(path);
}

} // namespace ZentTesting

/*
 * Reads small text files whole and cuts text into trimmed pieces, parts and numbers. A failed read
 * or a malformed number comes back as an empty optional, so a caller cannot tell a missing file
 * from one over the limit.
 */
#include "Devices/KernelFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Devices::KernelFiles {

std::optional<std::string> read(std::string const& path, std::size_t limit)
{
    // Without blocking, and only a regular file: a FIFO planted where a
    // kernel or udev file should be would otherwise stall the reader until
    // someone writes to it (procfs, sysfs and udev's files are all regular).
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    // Asking the open descriptor rather than the path means that the file checked is the file
    // read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t const got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // The negative case is tested first, since the cast would turn -1 into a huge size. A text
        // of exactly limit bytes still passes.
        if (got < 0 || text.size() + static_cast<std::size_t>(got) > limit) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::string trimmed(std::string const& text)
{
    std::size_t const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    std::size_t const last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t const end = text.find(separator, start);
        // A separator at the very end leaves start equal to the size, where substr is still valid
        // and gives a last empty part: "a:" yields "a" and "".
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::optional<unsigned> decimal(std::string const& text)
{
    // Nine digits reach at most 999999999, which fits a 32-bit unsigned, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

} // namespace Devices::KernelFiles

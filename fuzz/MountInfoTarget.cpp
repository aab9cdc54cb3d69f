// The mount table reader: any text as /proc/self/mountinfo. Lines that do
// not have the table's form are skipped; a line that gives a mount gives
// its mount point, which the table never leaves empty.
#include "Devices/Volumes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::vector<Devices::Mount> const mounts = Devices::parseMountInfo(text);
    if (mounts.size() > static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1)
        std::abort();
    for (Devices::Mount const& mount : mounts)
        if (mount.mountPoint.empty())
            std::abort();
    return 0;
}

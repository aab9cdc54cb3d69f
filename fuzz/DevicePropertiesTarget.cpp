// A disc device probed as the file-system utility probes it: the input's
// first line as the device's sysfs "dev" file, the rest as udev's database
// entry of device 7:0. The probe recognises the disc or not; a recognised
// disc's volume name starts with the prefix, fits its room and is one
// folder's name (no "/", no control characters).
#include "Devices/Volumes.h"
#include "FileSystemUtility/GlimmerFS.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string const& fixtureRoot()
{
    static std::string const root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "skiffa-fuzz-device-properties-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::filesystem::create_directories(pattern + "/sys/class/block/disk3");
        std::filesystem::create_directories(pattern + "/run/udev/data");
        Devices::setSystemRoots({pattern + "/proc", pattern + "/sys", pattern + "/run"});
        return pattern;
    }();
    return root;
}

void write(std::string const& path, char const* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
}

[[noreturn]] void finding(char const* text)
{
    std::fprintf(stderr, "fuzz finding: %s\n", text);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const& root = fixtureRoot();
    char const* const text = reinterpret_cast<char const*>(data);
    std::size_t line = 0;
    while (line < size && text[line] != '\n')
        ++line;
    std::size_t const rest = line < size ? line + 1 : size;
    write(root + "/sys/class/block/disk3/dev", text, rest);
    write(root + "/run/udev/data/b7:0", text + rest, size - rest);

    GlimmerFS::ProbeAnswer const answer = GlimmerFS::probe("/dev/rdisk3");
    if (answer.result == GlimmerFS::notRecognised) {
        if (!answer.volumeName.empty())
            finding("a volume name without a disc");
        return 0;
    }
    if (answer.result != GlimmerFS::recognised)
        finding("a result that is no probe's");
    std::string const& name = answer.volumeName;
    if (name.size() > GlimmerFS::maximumVolumeNameLength || name.compare(0, 5, "OMBRA") != 0)
        finding("a volume name out of its form");
    for (char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            finding("a volume name that is no single folder's");
    return 0;
}

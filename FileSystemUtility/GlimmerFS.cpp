/*
 * Answers the system's probe, mount and unmount requests for a disc device, each with one result
 * code. The command's arguments are checked first, then the device name is made into a path and
 * the action letter picks the branch. A probe reduces the path to a kernel name, looks up that
 * device's properties and builds the volume name from its GUID. Unmounting starts from the same
 * probe and then compares the device number and type with the topmost mount at the point; only
 * when all agree is the unmounter called. No state is kept between calls here.
 */
#include "FileSystemUtility/GlimmerFS.h"

#include "Devices/DeviceProperties.h"
#include "Devices/VolumeControl.h"
#include "Devices/Volumes.h"

#include <cstdlib>

#include <cstring>
#include <string_view>

namespace GlimmerFS {

namespace {

// The device paths are formed as the system's own helpers form them, in
// buffers of a path's size; a device name too long for them is no argument.
constexpr std::size_t devicePathRoom = 1023;
constexpr std::size_t guidRoom = 255;
constexpr std::string_view rawPrefix = "/dev/r";
constexpr std::string_view blockPrefix = "/dev/";

void printUsage(char const* program, std::FILE* err)
{
    std::fprintf(err, "usage: %s action_arg device_arg [mount_point_arg] [Flags]\n", program);
    std::fprintf(err, "action_arg:\n");
    std::fprintf(err, "       -%c (Probe)\n", 'p');
    std::fprintf(err, "       -%c (Mount)\n", 'm');
    std::fprintf(err, "       -%c (Unmount)\n", 'u');
}

// Keeps a missing key apart from an empty value. The difference shows in the volume name: no GUID
// gives "OMBRA_GUID_UNKNOWN", an empty one plain "OMBRA".
std::optional<std::string> property(Devices::Properties const& properties, char const* key)
{
    auto const found = properties.find(key);
    if (found == properties.end())
        return std::nullopt;
    return found->second;
}

} // namespace

std::string volumeName(std::optional<std::string> const& guid)
{
    if (!guid)
        return "OMBRA_GUID_UNKNOWN";
    std::size_t length = guid->size();
    if (length > guidRoom) {
        length = guidRoom;
        // A cut inside a character leaves none of its bytes (a character
        // takes at most four).
        for (std::size_t back = 0; back < 3 && length > 0 && ((*guid)[length] & 0xC0) == 0x80; ++back)
            --length;
        // Three steps back and still on a continuation byte means this is no UTF-8 character, so
        // the cut returns to the full 255 bytes.
        if (((*guid)[length] & 0xC0) == 0x80)
            length = guidRoom;
    }
    std::string name = "OMBRA";
    name.reserve(maximumVolumeNameLength + 1);
    for (std::size_t i = 0; i < length; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative, count as below 0x20 and turn
        // every accented letter into "_".
        unsigned char const c = static_cast<unsigned char>((*guid)[i]);
        name += c == '/' || c < 0x20 || c == 0x7F ? '_' : static_cast<char>(c);
    }
    return name;
}

namespace {

// The kernel name of a device path; empty when it names none.
std::string kernelName(std::string const& devicePath)
{
    // The raw prefix is tested first because it also begins with the block prefix: "/dev/rdisk3"
    // would otherwise give "rdisk3" instead of "disk3".
    std::string name;
    if (devicePath.compare(0, rawPrefix.size(), rawPrefix) == 0)
        name = devicePath.substr(rawPrefix.size());
    else if (devicePath.compare(0, blockPrefix.size(), blockPrefix) == 0)
        name = devicePath.substr(blockPrefix.size());
    // The name becomes a path under sysfs and udev's database.
    return Devices::isKernelName(name) ? name : std::string();
}

bool isGlimmerType(std::string const& type)
{
    return type == "udf" || type == "glimmer" || type == "fuse.glimmer_fs";
}

} // namespace

ProbeAnswer probe(std::string const& devicePath)
{
    std::string const name = kernelName(devicePath);
    if (name.empty())
        return {};
    std::optional<Devices::Properties> const properties = Devices::deviceProperties()->properties(name);
    // A missing hint compares as an empty optional, which differs from any string, so it is
    // refused like a wrong one.
    if (!properties || property(*properties, "GLIMMER_CONTENT_HINT") != "GLIMMER")
        return {};
    return {recognised, volumeName(property(*properties, "GLIMMER_GUID"))};
}

bool isGlimmerVolumeOf(std::string const& devicePath, std::string const& mountPoint)
{
    if (probe(devicePath).result != recognised)
        return false;
    std::optional<dev_t> const number = Devices::blockDeviceNumber(kernelName(devicePath));
    if (!number)
        return false;
    // The table names mount points by their real paths.
    std::string point = mountPoint;
    // realpath allocates the buffer it returns, hence the free. When it fails, for example on a
    // path that does not exist, the path is compared as given.
    if (char* resolved = ::realpath(mountPoint.c_str(), nullptr)) {
        point = resolved;
        std::free(resolved);
    }
    // The loop runs to the end on purpose: the table is in mount order, so the last match is the
    // mount that covers the others.
    std::optional<Devices::Mount> top;
    for (Devices::Mount const& mount : Devices::currentMounts())
        if (mount.mountPoint == point)
            top = mount;
    return top && top->device == *number && isGlimmerType(top->type);
}

Result run(int argc, char const* const* argv, std::FILE* out, std::FILE* err)
{
    char const* const program = argc > 0 && argv[0] ? argv[0] : "glimmer_fs";
    // The length test must come before strchr, which also finds the terminating zero: a lone "-"
    // would otherwise pass as an action.
    if (argc < 3 || argv[1][0] != '-' || std::strlen(argv[1]) != 2 || !std::strchr("pmu", argv[1][1])) {
        printUsage(program, err);
        return invalidArgument;
    }
    std::string const device = argv[2];
    std::string const rawPath = std::string(rawPrefix) + device;
    std::string const blockPath = std::string(blockPrefix) + device;
    // The raw prefix is one byte longer and sets the limit: a name of 1017 bytes makes a path of
    // 1023 and passes, one of 1018 does not.
    if (rawPath.size() > devicePathRoom || blockPath.size() > devicePathRoom)
        return invalidArgument;
    char const* const mountPoint = argc > 3 ? argv[3] : nullptr;

    switch (argv[1][1]) {
    case 'p': {
        ProbeAnswer const answer = probe(rawPath);
        if (answer.result == recognised) {
            // The name goes out without a newline or a terminating zero, so the output is exactly
            // the name's bytes.
            std::fwrite(answer.volumeName.data(), 1, answer.volumeName.size(), out);
            std::fflush(out);
        }
        return answer.result;
    }
    case 'm':
        // The system mounts the volume; there is nothing to load or do.
        return mountPoint ? done : invalidArgument;
    // Only "u" gets here, since the check at the top lets no letter but p, m and u through.
    default:
        if (!mountPoint)
            return invalidArgument;
        if (!isGlimmerVolumeOf(blockPath, mountPoint))
            return notRecognised;
        // Zero from the unmounter becomes `done`; any other answer, such as EBUSY, becomes
        // `failed`.
        return Devices::unmounter()->unmount(mountPoint) == 0 ? done : failed;
    }
}

} // namespace GlimmerFS

/*
 * Answers which mount holds a path, how large its file system is and which disk lies under it.
 * Mount lookups read the mount table anew, parse it line by line and choose by device number and
 * longest mount point. Disk lookups follow sysfs links to the disk's folder and read its attribute
 * files. Both take their root folders from one shared setting, copied under a mutex, so a
 * replacement takes effect at the next lookup.
 */
#include "Devices/Volumes.h"

#include "Devices/KernelFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Devices {

namespace {

std::mutex rootsMutex;
SystemRoots currentRoots;

using KernelFiles::decimal;
using KernelFiles::split;
using KernelFiles::trimmed;

std::string attribute(std::string const& path)
{
    // An attribute that cannot be read gives the same empty string as an empty one, so a disk
    // without a "removable" file counts as not removable.
    return trimmed(KernelFiles::read(path, 4096).value_or(std::string()));
}

// The kernel writes space, tab, newline and backslash in names as "\ooo".
std::string unescaped(std::string const& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound makes sure three characters follow the backslash; a shorter tail is copied as
        // it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            char const* digits = field.c_str() + i + 1;
            bool octal = true;
            for (int k = 0; k < 3; ++k)
                octal = octal && digits[k] >= '0' && digits[k] <= '7';
            if (octal) {
                // "\040" gives 0, 4 << 3 and 0, together 32, a space.
                text += static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0'));
                // Skips the three digits; the loop's own step skips the backslash.
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

bool hasOption(std::string const& options, char const* option)
{
    // Whole options are compared, so "errors=remount-ro" does not count as "ro".
    for (std::string const& each : split(options, ','))
        if (each == option)
            return true;
    return false;
}

std::optional<Mount> parseMountLine(std::string const& line)
{
    // ID, parent ID, major:minor, root, mount point, options, optional
    // fields, "-", type, source, super options.
    std::vector<std::string> const fields = split(line, ' ');
    // The optional fields start at index 6 and may be absent, so the "-" has to be searched for.
    // With "master:1 shared:7" before it, it is found at index 8.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    // Type, source and super options must follow the separator. This also rejects a line without
    // "-", where the search ran to the end, and guarantees that the fixed fields 0 to 5 exist.
    if (separator + 3 >= fields.size())
        return std::nullopt;
    std::vector<std::string> const numbers = split(fields[2], ':');
    if (numbers.size() != 2)
        return std::nullopt;
    std::optional<unsigned> const id = decimal(fields[0]);
    std::optional<unsigned> const major = decimal(numbers[0]);
    std::optional<unsigned> const minor = decimal(numbers[1]);
    // An empty source is accepted, unlike an empty root or mount point.
    if (!id || !major || !minor || fields[3].empty() || fields[4].empty())
        return std::nullopt;
    Mount mount;
    mount.id = *id;
    mount.device = makedev(*major, *minor);
    mount.root = unescaped(fields[3]);
    mount.mountPoint = unescaped(fields[4]);
    mount.type = unescaped(fields[separator + 1]);
    mount.source = unescaped(fields[separator + 2]);
    mount.readOnly = hasOption(fields[5], "ro") || hasOption(fields[separator + 3], "ro");
    return mount;
}

// The length of the mount point when it is the path or one of its leading
// folders; nothing otherwise.
std::optional<std::size_t> leadingLength(std::string const& mountPoint, std::string const& path)
{
    // The root needs a case of its own: it already ends in a slash, so for "/media" the boundary
    // check below would look at the "m" and refuse it.
    if (mountPoint == "/")
        return path.empty() || path[0] != '/' ? std::nullopt : std::optional<std::size_t>(1);
    if (path.compare(0, mountPoint.size(), mountPoint) != 0)
        return std::nullopt;
    // The match must end at a folder boundary: "/mnt/vo" does not lead "/mnt/vol".
    if (path.size() != mountPoint.size() && path[mountPoint.size()] != '/')
        return std::nullopt;
    return mountPoint.size();
}

std::optional<Mount> longestLeading(std::vector<Mount const*> const& mounts, std::string const& path)
{
    Mount const* best = nullptr;
    std::size_t bestLength = 0;
    // Later lines were mounted later and hide earlier ones at the same place.
    for (Mount const* mount : mounts) {
        std::optional<std::size_t> const length = leadingLength(mount->mountPoint, path);
        // With ">=" a later mount of equal length replaces the earlier one it hides.
        if (length && (!best || *length >= bestLength)) {
            best = mount;
            bestLength = *length;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace

SystemRoots systemRoots()
{
    std::lock_guard<std::mutex> lock(rootsMutex);
    return currentRoots;
}

void setSystemRoots(SystemRoots roots)
{
    std::lock_guard<std::mutex> lock(rootsMutex);
    currentRoots = std::move(roots);
}

std::vector<Mount> parseMountInfo(std::string const& text)
{
    std::vector<Mount> mounts;
    for (std::string const& line : split(text, '\n')) {
        if (std::optional<Mount> mount = parseMountLine(line))
            mounts.push_back(std::move(*mount));
    }
    return mounts;
}

std::vector<Mount> currentMounts()
{
    std::optional<std::string> const table = KernelFiles::read(systemRoots().proc + "/self/mountinfo", 64u << 20);
    return table ? parseMountInfo(*table) : std::vector<Mount>{};
}

std::optional<Mount> mountContaining(std::string const& path)
{
    // stat follows links, so the device is that of the link's target, in keeping with the real
    // path used below.
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    std::optional<std::string> const table = KernelFiles::read(systemRoots().proc + "/self/mountinfo", 64u << 20);
    if (!table)
        return std::nullopt;
    std::string realPath = path;
    // With a null buffer realpath allocates the result, which has to be freed here. If it fails,
    // the path is used as given.
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        realPath = resolved;
        std::free(resolved);
    }
    std::vector<Mount> const mounts = parseMountInfo(*table);
    // These hold pointers into mounts, which must not change while they are in use; the result is
    // returned as a copy.
    std::vector<Mount const*> sameDevice, all;
    for (Mount const& mount : mounts) {
        all.push_back(&mount);
        if (mount.device == info.st_dev)
            sameDevice.push_back(&mount);
    }
    // The list is also known to be filled after this point, which back() below relies on.
    if (sameDevice.empty())
        return longestLeading(all, realPath);
    if (std::optional<Mount> mount = longestLeading(sameDevice, realPath))
        return mount;
    return *sameDevice.back();
}

std::optional<FileSystemSizes> fileSystemSizes(std::string const& path)
{
    struct statfs info;
    if (path.empty() || ::statfs(path.c_str(), &info) != 0)
        return std::nullopt;
    FileSystemSizes sizes;
    // The block counts are in fragments where the file system has them.
    sizes.blockSize = static_cast<std::uint64_t>(info.f_frsize > 0 ? info.f_frsize : info.f_bsize);
    sizes.totalBlocks = info.f_blocks;
    sizes.freeBlocks = info.f_bfree;
    sizes.availableBlocks = info.f_bavail;
    return sizes;
}

namespace {

// The disk of a sysfs block device folder, reached through a link to it.
std::optional<BlockDevice> diskAt(std::string const& link)
{
    char* resolved = ::realpath(link.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string disk = resolved;
    std::free(resolved);
    // A partition's folder lies inside its disk's.
    struct stat info;
    // Only a partition's folder has a "partition" file, so ".../block/sdb/sdb1" is cut to
    // ".../block/sdb", while a whole disk's folder stays as it is.
    if (::stat((disk + "/partition").c_str(), &info) == 0)
        disk = disk.substr(0, disk.rfind('/'));
    BlockDevice block;
    block.name = disk.substr(disk.rfind('/') + 1);
    block.removable = attribute(disk + "/removable") == "1";
    block.vendor = attribute(disk + "/device/vendor");
    block.model = attribute(disk + "/device/model");
    return block;
}

} // namespace

std::optional<BlockDevice> blockDevice(dev_t device)
{
    // Device 8:17 is looked up as "<sys>/dev/block/8:17", a link to its device folder.
    return diskAt(systemRoots().sys + "/dev/block/" + std::to_string(major(device)) + ":" +
                  std::to_string(minor(device)));
}

std::optional<BlockDevice> blockDevice(Mount const& mount)
{
    if (mount.source.compare(0, 5, "/dev/") == 0) {
        std::string node = mount.source;
        // Turns a link such as "/dev/disk/by-label/X" into the node it names, since sysfs lists
        // devices by kernel name. An unresolved source keeps its own last part.
        if (char* resolved = ::realpath(node.c_str(), nullptr)) {
            node = resolved;
            std::free(resolved);
        }
        std::string const name = node.substr(node.rfind('/') + 1);
        // An empty name, "." or ".." would reach a folder of sysfs itself instead of a device. A
        // name that sysfs does not list falls through to the device number.
        if (!name.empty() && name != "." && name != "..")
            if (std::optional<BlockDevice> disk = diskAt(systemRoots().sys + "/class/block/" + name))
                return disk;
    }
    return blockDevice(mount.device);
}

std::vector<RemovableMedium> mountedRemovableMedia()
{
    std::vector<RemovableMedium> media;
    std::optional<std::string> const table = KernelFiles::read(systemRoots().proc + "/self/mountinfo", 64u << 20);
    if (!table)
        return media;
    // The list goes by mounts, not disks: two mounted partitions of one removable disk give two
    // entries.
    for (Mount const& mount : parseMountInfo(*table)) {
        std::optional<BlockDevice> const disk = blockDevice(mount);
        if (disk && disk->removable)
            media.push_back({mount.mountPoint, mount.source});
    }
    return media;
}

bool onOpticalDrive(std::string const& path)
{
    std::optional<Mount> const mount = mountContaining(path);
    if (!mount)
        return false;
    std::optional<BlockDevice> const disk = blockDevice(*mount);
    // "sr0" passes; "sr" fails for want of a number, and "srx" because something other than digits
    // follows.
    return disk && disk->name.size() > 2 && disk->name.compare(0, 2, "sr") == 0 &&
           disk->name.find_first_not_of("0123456789", 2) == std::string::npos;
}

} // namespace Devices

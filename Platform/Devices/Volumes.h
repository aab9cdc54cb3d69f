// The volumes of the running system as the kernel describes them: the mount
// that holds a path (the process's mount table in procfs), the sizes of its
// file system (statfs) and the block device under it (sysfs). The procfs,
// sysfs and run-time (udev's database) roots can be moved, so that tests read
// fixture trees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Devices {

struct SystemRoots {
    std::string proc = "/proc";
    std::string sys = "/sys";
    std::string run = "/run";
};

// The roots in use (the system's unless replaced).
SystemRoots systemRoots();
// Replaces the roots for the whole process.
void setSystemRoots(SystemRoots roots);

// One line of a mount table.
struct Mount {
    // The kernel's id of the mount: a remount keeps it, a new mount at the
    // same place gets another.
    unsigned id = 0;
    dev_t device = 0;
    // The folder of the file system that appears at the mount point.
    std::string root;
    std::string mountPoint;
    // As the kernel names it: "ext4", "udf", "vfat", "fuse.<subtype>".
    std::string type;
    // What was mounted: a device path such as "/dev/sr0", or a name.
    std::string source;
    // Read-only in the mount's own options or in its file system's.
    bool readOnly = false;
};

// The lines of a mountinfo text; lines that do not have its form are skipped.
std::vector<Mount> parseMountInfo(std::string const& text);
// This process's mount table now (<proc>/self/mountinfo), in its order.
std::vector<Mount> currentMounts();

// The mount that holds the path (links followed): among the mounts of the
// path's device, the one whose mount point is the longest leading part of
// the path's real path, else the last mounted. When no mount names the
// device (file systems whose files carry device numbers of their own), the
// mount whose mount point is the longest leading part of the real path.
// Nothing for an empty or missing path, or an unreadable mount table.
std::optional<Mount> mountContaining(std::string const& path);

struct FileSystemSizes {
    // The unit of the block counts.
    std::uint64_t blockSize = 0;
    std::uint64_t totalBlocks = 0;
    std::uint64_t freeBlocks = 0;
    // Free blocks that an unprivileged user may take.
    std::uint64_t availableBlocks = 0;
};

// Of the file system holding the path; nothing when it cannot be read.
std::optional<FileSystemSizes> fileSystemSizes(std::string const& path);

// A whole disk (the disk itself when the device number is a partition's).
struct BlockDevice {
    // Its kernel name: "sr0", "sdb".
    std::string name;
    bool removable = false;
    // Trimmed; empty when the disk does not say.
    std::string vendor;
    std::string model;
};

// Nothing when sysfs has no block device of that number (a network or
// virtual file system).
std::optional<BlockDevice> blockDevice(dev_t device);

// The disk under a mount: the block device its source names ("/dev/sdb1",
// links such as "/dev/disk/by-label/X" followed), else the one of its device
// number. The source comes first because file systems in user space carry
// device numbers of their own while their source still names the disc or
// card they read.
std::optional<BlockDevice> blockDevice(Mount const& mount);

// A mounted medium whose disk says it is removable.
struct RemovableMedium {
    std::string mountPoint;
    // The mount's source: "/dev/sdb1".
    std::string devicePath;
    friend bool operator==(RemovableMedium const&, RemovableMedium const&) = default;
};

// In the order of the mount table; empty when it cannot be read.
std::vector<RemovableMedium> mountedRemovableMedia();

// True when the path's files lie on an optical drive: the disk under the
// mount that holds the path is a SCSI CD-ROM (sr<N>), whatever its file
// system. False for a path that no mount holds or no block device carries.
bool onOpticalDrive(std::string const& path);

} // namespace Devices

// Test folders shown as mounted volumes: a fixture procfs and sysfs tree,
// set as the system roots, whose mount table is the machine's own with one
// line per fake volume, and whose sysfs has a disk per fake volume. Mount
// points are test folders, so what a test writes there is really written;
// only the kernel's description of it is made up. Disc file-system volumes
// answer the system information request through a control requester.
// Fake mounts come first in the table, with ids of their own.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Devices/Volumes.h"

namespace Devices {
class ControlRequester;
}

namespace Devices::Testing {

struct FakeVolume {
    // An existing folder; it becomes the mount point.
    std::string folder;
    // The mount table's type: "glimmer", "fuse.glimmer_fs", "udf", "vfat".
    std::string type = "glimmer";
    // The mount table's source, a device path under /dev.
    std::string device = "/dev/sr1";
    bool removable = true;
    bool readOnly = false;
    // The fake disk's sysfs vendor and model; nothing written when empty.
    std::string vendor;
    std::string model;
};

class FakeMounts {
public:
    FakeMounts();
    // The system's roots and the control requester in place before.
    ~FakeMounts();
    FakeMounts(FakeMounts const&) = delete;
    FakeMounts& operator=(FakeMounts const&) = delete;

    // The folder is shown mounted. A device path already shown is the same
    // disk (two partitions of a card name two paths).
    void show(FakeVolume const& volume);
    // The volume at the mount point is shown at another folder, same device.
    void move(std::string const& mountPoint, std::string const& to);
    // The volume at the mount point is no longer shown.
    void remove(std::string const& mountPoint);
    // As show and remove, and the mount monitor in use is woken to re-read
    // the table, as the kernel's event wakes it for a real mount.
    void mount(FakeVolume const& volume);
    void unmount(std::string const& mountPoint);
    // A disc file-system volume answers the system information request with
    // these three indexes; a volume without answers refuses it (ENOTTY).
    void setGlimmerInfo(std::string const& mountPoint, std::uint8_t systemFrequency, std::uint8_t systemCodec,
                        std::uint8_t audioChannels);

    // The fixture tree (procfs under "proc", sysfs under "sys").
    std::string const& root() const { return root_; }

private:
    class Requester;
    void writeTable() const;
    void writeDisk(FakeVolume const& volume) const;

    std::string root_;
    SystemRoots previousRoots_;
    struct Shown {
        FakeVolume volume;
        // The mount's id in the table: kept while shown, new for a move.
        unsigned id;
    };
    std::vector<Shown> volumes_;
    unsigned nextId_ = 90000;
    std::string machineTable_;
    std::shared_ptr<Requester> requester_;
    std::shared_ptr<ControlRequester> previousRequester_;
};

} // namespace Devices::Testing

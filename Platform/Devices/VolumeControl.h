// What can be asked of a mounted volume: a control request to its file
// system, unmounting it, and unmounting it with the ejection of its medium.
// Each stands
// behind replaceable objects, so that tests need neither a special file
// system nor the privileges to unmount.
#pragma once

#include "Devices/Volumes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/ioctl.h>

namespace Devices {

// The disc file system's system information request: read, group 'w',
// number 3, four bytes (frequency, codec and audio channel indexes, and one
// spare). Other file systems mean something else by that number, so it is
// sent only to a volume of that file system.
constexpr unsigned long glimmerSystemInfoRequest = _IOR('w', 3, std::uint32_t);

class ControlRequester {
public:
    virtual ~ControlRequester() = default;
    // Sends the request to the file system mounted at the mount point, with
    // the argument whose size and direction the request encodes; 0, or the
    // errno of the failure (ENOTTY: the file system does not know it).
    virtual int request(std::string const& mountPoint, unsigned long request, void* argument) = 0;
};

// ioctl on the mount point's folder.
class SystemControlRequester : public ControlRequester {
public:
    int request(std::string const& mountPoint, unsigned long request, void* argument) override;
};

// The requester in use (the system's unless replaced); null restores it.
std::shared_ptr<ControlRequester> controlRequester();
void setControlRequester(std::shared_ptr<ControlRequester> requester);

class VolumeEjector {
public:
    // Called once with 0, or the errno of the step that failed.
    using Completion = std::function<void(int error)>;
    virtual ~VolumeEjector() = default;
    // Starts unmounting the volume and ejecting its medium. 0 when started:
    // the completion then follows, on any thread. Otherwise the errno of the
    // failure to start, and the completion is never called.
    virtual int eject(Mount const& mount, Completion completion) = 0;
};

// On a thread of its own: umount2 of the mount point (EBUSY while a file on
// it is open), then the eject request to the whole disk's device node. A
// drive without an eject function (ENOTTY, EINVAL) or without a node here
// counts as ejected once unmounted. Both steps need privileges.
class SystemVolumeEjector : public VolumeEjector {
public:
    int eject(Mount const& mount, Completion completion) override;
};

// The ejector in use (the system's unless replaced); null restores it.
std::shared_ptr<VolumeEjector> volumeEjector();
void setVolumeEjector(std::shared_ptr<VolumeEjector> ejector);

class Unmounter {
public:
    virtual ~Unmounter() = default;
    // Unmounts what is mounted at the mount point, at once: 0, or the errno
    // of the failure (EBUSY while a file on it is open, EINVAL when it is no
    // mount point, EPERM without the privilege).
    virtual int unmount(std::string const& mountPoint) = 0;
};

// umount2 with no flags.
class SystemUnmounter : public Unmounter {
public:
    int unmount(std::string const& mountPoint) override;
};

// The unmounter in use (the system's unless replaced); null restores it.
std::shared_ptr<Unmounter> unmounter();
void setUnmounter(std::shared_ptr<Unmounter> replacement);

} // namespace Devices

/*
 * Turns control requests, unmounting and ejection into Linux system calls that report an errno
 * value, with 0 for success. The getters build the system's object when none is set and hand out
 * shared ownership under one mutex, so an object a caller already holds survives a replacement.
 * Ejection runs on a detached thread that unmounts first and only then looks up the disk through
 * blockDevice and sends it the eject request.
 */
#include "Devices/VolumeControl.h"

#include "Foundation/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace Devices {

namespace {

std::mutex replaceableMutex;
std::shared_ptr<ControlRequester> currentRequester;
std::shared_ptr<VolumeEjector> currentEjector;
std::shared_ptr<Unmounter> currentUnmounter;

int ejectMedium(Mount const& mount)
{
    std::optional<BlockDevice> const disk = blockDevice(mount);
    if (!disk)
        return 0;
    // O_NONBLOCK lets a CD-ROM node open even when no disc is ready.
    int const fd = ::open(("/dev/" + disk->name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENXIO || errno == ENOMEDIUM ? 0 : errno;
    int const result = ::ioctl(fd, CDROMEJECT, 0);
    // The errno is saved before close, which may overwrite it.
    int const error = result == 0 ? 0 : errno;
    ::close(fd);
    return error == ENOTTY || error == EINVAL ? 0 : error;
}

int unmountAndEject(Mount const& mount)
{
    // The medium is touched only after this succeeds, so a busy volume stays in its drive.
    // UMOUNT_NOFOLLOW refuses a mount point that is a symbolic link.
    if (::umount2(mount.mountPoint.c_str(), UMOUNT_NOFOLLOW) != 0)
        return errno;
    return ejectMedium(mount);
}

} // namespace

int SystemControlRequester::request(std::string const& mountPoint, unsigned long request, void* argument)
{
    int const fd = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int const result = ::ioctl(fd, request, argument);
    int const error = result < 0 ? errno : 0;
    ::close(fd);
    return error;
}

std::shared_ptr<ControlRequester> controlRequester()
{
    std::lock_guard<std::mutex> lock(replaceableMutex);
    if (!currentRequester)
        currentRequester = std::make_shared<SystemControlRequester>();
    return currentRequester;
}

void setControlRequester(std::shared_ptr<ControlRequester> requester)
{
    std::lock_guard<std::mutex> lock(replaceableMutex);
    currentRequester = std::move(requester);
}

int SystemVolumeEjector::eject(Mount const& mount, Completion completion)
{
    try {
        // The mount is copied into the thread, which may outlive the caller's reference. An
        // exception that left the thread would end the process, so what the completion throws is
        // logged instead; that includes the bad_function_call of an empty completion.
        std::thread([mount, completion = std::move(completion)] {
            int const error = unmountAndEject(mount);
            try {
                completion(error);
            } catch (std::exception const& e) {
                Foundation::log("Eject completion for %s raised: %s", mount.mountPoint.c_str(), e.what());
            } catch (...) {
                Foundation::log("Eject completion for %s raised an exception", mount.mountPoint.c_str());
            }
        }).detach();
    } catch (std::system_error const& e) {
        // The thread could not be created. A code of 0 would read as "started" and leave the
        // caller waiting for a completion, so EAGAIN stands in for it.
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    return 0;
}

std::shared_ptr<VolumeEjector> volumeEjector()
{
    std::lock_guard<std::mutex> lock(replaceableMutex);
    if (!currentEjector)
        currentEjector = std::make_shared<SystemVolumeEjector>();
    return currentEjector;
}

void setVolumeEjector(std::shared_ptr<VolumeEjector> ejector)
{
    std::lock_guard<std::mutex> lock(replaceableMutex);
    currentEjector = std::move(ejector);
}

int SystemUnmounter::unmount(std::string const& mountPoint)
{
    return ::umount2(mountPoint.c_str(), 0) == 0 ? 0 : errno;
}

std::shared_ptr<Unmounter> unmounter()
{
    std::lock_guard<std::mutex> lock(replaceableMutex);
    if (!currentUnmounter)
        currentUnmounter = std::make_shared<SystemUnmounter>();
    return currentUnmounter;
}

void setUnmounter(std::shared_ptr<Unmounter> replacement)
{
    std::lock_guard<std::mutex> lock(replaceableMutex);
    currentUnmounter = std::move(replacement);
}

} // namespace Devices

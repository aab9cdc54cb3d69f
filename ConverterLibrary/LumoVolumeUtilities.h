// Questions about the volume that holds a path: its file system and the
// kind of medium (a disc in the disc file system or read through UDF, the
// external drive, memory cards), its mount point, device, sizes and
// writability; the disc's system information; and ejecting a volume, with
// a failure notification that waits a second while the volume is busy.
// Every answer comes from the mount table, statfs and sysfs (Devices), so a
// path whose volume cannot be found answers no or nothing; nothing raises.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Posted on the main thread when an eject failed after it had started, with
// no sender and the user information "Error" (the status) and "Path".
inline constexpr char kLumoEjectFailedNotification[] = "kLumoEjectFailedNotification";
// Where a memory card keeps its clip folders, below its mount point.
inline constexpr char kLumoJotcardRootPath[] = "JCVORN/KEL/OMBRA/MEMDISC";

// The disc's system information as the disc file system reports it.
class LumoGlimmerInfo {
public:
    LumoGlimmerInfo(int systemFrequency, int systemCodec, int audioChannels)
        : systemFrequency_(systemFrequency), systemCodec_(systemCodec), audioChannels_(audioChannels)
    {
    }
    // "60i", "50i", "24p", "30p", "25p"; nothing for another index.
    std::optional<std::string> systemFrequency() const;
    // "Mivo 50", "Mivo 40", "Mivo 30", "DV", "MPEG HD HQ", "MPEG HD SP",
    // "MPEG HD LP"; nothing for another index.
    std::optional<std::string> systemCodec() const;
    int audioChannels() const { return audioChannels_; }

private:
    int systemFrequency_;
    int systemCodec_;
    int audioChannels_;
};

// The keys "VolumeSize", "VolumeFreeSpace", "VolumeMountPoint" (each only
// when known) and "VolumeIsGlimmer" (present only as yes).
struct LumoVolumeAttributes {
    std::optional<std::uint64_t> volumeSize;
    std::optional<std::uint64_t> volumeFreeSpace;
    std::optional<std::string> volumeMountPoint;
    bool volumeIsGlimmer = false;

    bool empty() const { return !volumeSize && !volumeFreeSpace && !volumeMountPoint && !volumeIsGlimmer; }
};

// Reports an eject failure, at once or when a timer fires (`check`), the
// latter only if the volume is still there by then.
class LumoDeferredVolumeEjectChecker {
public:
    LumoDeferredVolumeEjectChecker(std::optional<std::string> path, std::int32_t error)
        : path_(std::move(path)), error_(error)
    {
    }
    // Posts when a path is set and something still exists at it.
    void check();
    // Posts kLumoEjectFailedNotification on the default centre.
    void postNotification();

private:
    std::optional<std::string> path_;
    std::int32_t error_;
};

class LumoVolumeUtilities {
public:
    // Whether the UDF driver reads discs in the drive's UDF mode: version
    // 1.4.6 or later. Decided once by systemIsZentCapable; a direct call
    // decides again (and logs an old version again).
    static void checkUDFDriverVersion();
    static bool systemIsZentCapable();
    // Where the driver's version comes from; Linux has no such version and
    // its UDF driver reads these discs, so the default answers "1.4.6". Null
    // restores the default.
    using UDFDriverVersionSource = std::function<std::optional<std::string>()>;
    static void setUDFDriverVersionSource(UDFDriverVersionSource source);

    // By the volume's file-system type: "hfs" (hfs, hfsplus), "nfs" (nfs,
    // nfs4), "msdos" (vfat, msdos, fat), "GLIMMER" (the disc file system:
    // glimmer, fuse.glimmer_fs); AFP, UFS and Xsan volumes do not occur.
    static bool volumeIsHFS(std::string const& path);
    static bool volumeIsNFS(std::string const& path);
    static bool volumeIsAFP(std::string const& path);
    static bool volumeIsUFS(std::string const& path);
    static bool volumeIsXsan(std::string const& path);
    static bool volumeIsMSDOS(std::string const& path);
    static bool volumeIsGlimmer(std::string const& path);
    // "udf", and only when the system is capable of the drive's UDF mode.
    static bool volumeIsUDF(std::string const& path);
    // The folders and files named below are found ignoring case, as the
    // media's own systems find them.
    // A UDF volume with a folder "MIDUN" at its mount point.
    static bool volumeIsZent(std::string const& path);
    // A UDF volume in the external drive ("VORN TRX-Q9 Media").
    static bool volumeIsTRXQ9(std::string const& path);
    // A volume with the folder kLumoJotcardRootPath.
    static bool volumeIsJotcard(std::string const& path);
    // A removable MS-DOS volume with "Klob", "Klob/CLPR" and
    // "Klob/MEDIAPRO.XML".
    static bool volumeIsTesselMemoryCard(std::string const& path);
    // The volume is not mounted read-only and the path may be written.
    static bool volumeIsWritable(std::string const& path);
    // The volume's whole disk says it is removable.
    static bool volumeIsRemoveable(std::string const& path);
    // The folder is writable and a new test file can be made in it and
    // removed again. Only the file made here is removed: whatever already
    // has the test file's name stays as it is.
    static bool directoryIsWritable(std::string const& path);

    static std::optional<std::string> volumeMountPoint(std::string const& path);
    // What was mounted: the device path ("/dev/sr0") or the file system's name.
    static std::optional<std::string> volumeDevicePath(std::string const& path);
    // Total and free (not available-to-user) blocks times the block size.
    static std::optional<std::uint64_t> volumeSize(std::string const& path);
    static std::optional<std::uint64_t> volumeFreeSpace(std::string const& path);
    // The blocks available to this user (not those kept for the super-user)
    // times the fragment size: what an import may fill.
    static std::optional<std::uint64_t> volumeAvailableSpace(std::string const& path);
    static LumoVolumeAttributes volumeAttributes(std::string const& path);
    // "<vendor> <model> Media" of the volume's whole disk; nothing when the
    // disk names neither.
    static std::optional<std::string> volumeIOMediaName(std::string const& path);
    // The file URL of the mount point ("file:///media/disc/").
    static std::optional<std::string> volumeURL(std::string const& path);

    // Starts unmounting the volume and ejecting its medium on a worker
    // thread (Devices::volumeEjector). 0 when started; else -43 (no such
    // path), -35 (no volume found), -47 (busy), -36 (another failure) or
    // -108 (no memory). A failure found later comes back to the main run
    // loop: busy (-47) is reported a second later if the path still exists,
    // another failure at once; nothing is posted once the path is gone.
    static int ejectVolume(std::string const& path);

    // The disc file system's answer to the system information request, on
    // a disc file-system volume only; nothing when it does not answer.
    static std::shared_ptr<LumoGlimmerInfo> glimmerInfo(std::string const& path);
};

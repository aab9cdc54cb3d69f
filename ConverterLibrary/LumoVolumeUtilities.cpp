/*
 * Answers questions about the volume holding a path by looking up its mount and sizes afresh for
 * each question, so an answer reflects the moment of the call. The lookups meet in one helper
 * whose empty result becomes a no or nothing in its callers. Tests for a kind of medium build on
 * simpler ones: file-system type first, then folders below the mount point or the disk's name. The
 * UDF decision is the one answer kept between calls, shared by all threads. An eject reports
 * failures to start through its return value and later ones through the main run loop, where a
 * checker posts the notification.
 */
#include "ConverterLibrary/LumoVolumeUtilities.h"

#include "ConverterLibrary/LumoExtensions.h"
#include "Devices/VolumeControl.h"
#include "Devices/Volumes.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <random>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// -1 until decided, then 0 or 1.
std::atomic<int> udfCapable{-1};

// Guards versionSource only; the decided answer in udfCapable is atomic and is read without this
// lock.
std::mutex versionSourceMutex;
LumoVolumeUtilities::UDFDriverVersionSource versionSource;

// The first name tried by directoryIsWritable; when it is taken, random names follow.
constexpr char testFileName[] = ".ombraWriteTestFile.tmp";

struct VolumeStatistics {
    Devices::Mount mount;
    Devices::FileSystemSizes sizes;
};

// The statistics of the path's volume: both its mount and its sizes.
std::optional<VolumeStatistics> statistics(std::string const& path)
{
    // Both lookups must succeed: a volume with a known size but no mount entry counts as not
    // found, so callers can use either half without further tests.
    if (path.empty())
        return std::nullopt;
    std::optional<Devices::FileSystemSizes> sizes = Devices::fileSystemSizes(path);
    if (!sizes)
        return std::nullopt;
    std::optional<Devices::Mount> mount = Devices::mountContaining(path);
    if (!mount)
        return std::nullopt;
    return VolumeStatistics{std::move(*mount), *sizes};
}

// What `read` makes of the statistics of the path's volume; nothing
// without statistics.
template <class Read>
auto fromStatistics(std::string const& path, Read read)
    -> std::optional<decltype(read(std::declval<VolumeStatistics>()))>
{
    // The result type follows from what the reader returns: a reader giving a string makes this an
    // optional string.
    std::optional<VolumeStatistics> const stats = statistics(path);
    if (!stats)
        return std::nullopt;
    return read(*stats);
}

// The Linux names of the file systems that the volume tests know, by the
// names they ask for.
std::string typeName(std::string const& linuxType)
{
    static struct {
        char const* linux;
        char const* name;
    } const names[] = {
        {"vfat", "msdos"}, {"msdos", "msdos"}, {"fat", "msdos"},  {"nfs", "nfs"},
        {"nfs4", "nfs"},   {"hfs", "hfs"},     {"hfsplus", "hfs"}, {"glimmer", "GLIMMER"},
        {"fuse.glimmer_fs", "GLIMMER"},
    };
    for (auto const& entry : names)
        if (linuxType == entry.linux)
            return entry.name;
    // A type not in the table keeps its own name, which is how "udf" reaches the volume tests
    // unchanged. The comparison is exact, so "nfs4" becomes "nfs" but "NFS4" would stay as it is.
    return linuxType;
}

// False also when the volume cannot be found, so a no does not prove that the volume has another
// type.
bool typeIs(std::string const& path, char const* name)
{
    std::optional<VolumeStatistics> const stats = statistics(path);
    return stats && typeName(stats->mount.type) == name;
}

// The item below `base` along `relative`, each component matched exactly
// or else ignoring ASCII case (the first such name in byte order).
std::optional<std::string> findIgnoringCase(std::string const& base, std::string const& relative)
{
    std::string current = base;
    for (std::string const& component : LumoExtensions::pathComponents(relative)) {
        if (component.empty())
            continue;
        // The exact name is tried first, which avoids reading the folder and lets an exact match
        // win over one that differs in case.
        std::string const exact = current + "/" + component;
        if (LumoExtensions::fileExists(exact)) {
            current = exact;
            continue;
        }
        DIR* folder = ::opendir(current.c_str());
        if (!folder)
            return std::nullopt;
        std::optional<std::string> match;
        while (dirent* entry = ::readdir(folder)) {
            // readdir gives names in no fixed order, so keeping the smallest makes the choice
            // repeatable. Looking for "klob" among "Klob" and "KLOB" gives "KLOB", since 'L' sorts
            // before 'l' in ASCII.
            if (::strcasecmp(entry->d_name, component.c_str()) == 0 && (!match || entry->d_name < *match))
                match = entry->d_name;
        }
        ::closedir(folder);
        if (!match)
            return std::nullopt;
        // Continue with the name as it is on disk, not as it was asked for, so that the next
        // component is looked up in a folder that exists.
        current += "/" + *match;
    }
    return current;
}

// The search starts at the mount point, not at the path: for a path "/media/card/a/b" on a volume
// mounted at "/media/card", "Klob" is looked for as "/media/card/Klob".
bool directoryBelowMountPoint(std::string const& path, std::string const& relative)
{
    std::optional<std::string> const mountPoint = LumoVolumeUtilities::volumeMountPoint(path);
    if (!mountPoint)
        return false;
    std::optional<std::string> const found = findIgnoringCase(*mountPoint, relative);
    return found && LumoExtensions::directoryExists(*found);
}

// Unlike directoryBelowMountPoint, this asks only that something exists under the name, which
// suits a plain file.
bool itemBelowMountPoint(std::string const& path, std::string const& relative)
{
    std::optional<std::string> const mountPoint = LumoVolumeUtilities::volumeMountPoint(path);
    if (!mountPoint)
        return false;
    std::optional<std::string> const found = findIgnoringCase(*mountPoint, relative);
    return found && LumoExtensions::fileExists(*found);
}

// A number as version components are read: leading blanks, a sign and
// digits; 0 without digits, the nearest int when out of range.
int intValue(std::string const& text)
{
    // Reading stops at the first character that is no digit, so "6b2" gives 6 and "beta" gives 0.
    long const value = std::strtol(text.c_str(), nullptr, 10);
    // strtol stops at the limits of long, which may be wider than int; without the clamp the cast
    // could turn a huge number into a small or negative one.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The status of an eject from the errno of the step that failed.
int ejectStatus(int error, std::string const& path)
{
    // Serves both the immediate result of an eject and its later callback. EBUSY keeps a status of
    // its own because ejectCompletion waits on it; other errors share one status, so the log line
    // is where their errno survives.
    if (error == 0)
        return 0;
    if (error == EBUSY)
        return -47;
    Foundation::log("Eject of %s failed: %s (errno %d)", path.c_str(), std::strerror(error), error);
    return -36;
}

// On the main run loop, once the eject has ended.
void ejectCompletion(std::string const& path, int status)
{
    if (status == 0 || !LumoExtensions::fileExists(path))
        return;
    // Shared ownership keeps the checker alive in the timer's closure after this function has
    // returned.
    auto const checker = std::make_shared<LumoDeferredVolumeEjectChecker>(path, status);
    if (status == -47) {
        // Busy volumes often let go within a moment: report only if it stays.
        Foundation::RunLoop::main().scheduleTimer(std::chrono::seconds(1), [checker] { checker->check(); });
    } else {
        checker->postNotification();
    }
}

} // namespace

// Both ends are tested because the constructor takes any int: 2 gives "24p", while -1 and 5 give
// nothing.
std::optional<std::string> LumoGlimmerInfo::systemFrequency() const
{
    static char const* const names[] = {"60i", "50i", "24p", "30p", "25p"};
    if (systemFrequency_ < 0 || systemFrequency_ >= static_cast<int>(std::size(names)))
        return std::nullopt;
    return names[systemFrequency_];
}

// The index counts from 0 through seven names, so 3 gives "DV" and 7 gives nothing.
std::optional<std::string> LumoGlimmerInfo::systemCodec() const
{
    static char const* const names[] = {"Mivo 50",    "Mivo 40",    "Mivo 30",   "DV",
                                        "MPEG HD HQ", "MPEG HD SP", "MPEG HD LP"};
    if (systemCodec_ < 0 || systemCodec_ >= static_cast<int>(std::size(names)))
        return std::nullopt;
    return names[systemCodec_];
}

// Looks at the path again at the time of the call, so a volume that went away during the wait is
// not reported.
void LumoDeferredVolumeEjectChecker::check()
{
    if (path_ && LumoExtensions::fileExists(*path_))
        postNotification();
}

// Posts without looking at the path; callers decide beforehand whether the failure still matters.
// "Path" is left out when none was given.
void LumoDeferredVolumeEjectChecker::postNotification()
{
    Foundation::Dictionary userInfo{{"Error", error_}};
    if (path_)
        userInfo["Path"] = *path_;
    Foundation::NotificationCenter::defaultCenter().post(kLumoEjectFailedNotification, nullptr, std::move(userInfo));
}

void LumoVolumeUtilities::checkUDFDriverVersion()
{
    // Not capable until shown otherwise: the early returns below, and a source that throws, leave
    // this answer in place.
    udfCapable = 0;
    UDFDriverVersionSource source;
    {
        // The source is copied under the lock and called after it is released, so a source that
        // itself calls setUDFDriverVersionSource does not deadlock.
        std::lock_guard<std::mutex> lock(versionSourceMutex);
        source = versionSource;
    }
    std::optional<std::string> const version = source ? source() : std::optional<std::string>("1.4.6");
    if (!version)
        return;
    static int const minimum[] = {1, 4, 6};
    // Split at every ".", empty parts kept (they count as 0).
    std::vector<std::string> parts(1);
    for (char c : *version) {
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    // Parts are compared as numbers from the left, and the first difference decides. "1.10.0"
    // passes because 10 is above 4, though as text it would sort lower; "1.4.5" fails at its third
    // part. Parts after the third are not looked at.
    for (std::size_t i = 0; i < parts.size() && i < std::size(minimum); ++i) {
        int const value = intValue(parts[i]);
        if (value < minimum[i]) {
            Foundation::log("UDF driver is not capable of handling TRX-Q9 (1.4.6+ required): %s", version->c_str());
            return;
        }
        // A larger part settles the matter; going on would wrongly refuse "2.0.0" for its 0 below
        // 4.
        if (value > minimum[i])
            break;
    }
    udfCapable = 1;
}

bool LumoVolumeUtilities::systemIsZentCapable()
{
    if (udfCapable == -1)
        checkUDFDriverVersion();
    return udfCapable == 1;
}

// An answer already decided stays until checkUDFDriverVersion is called directly, so set the
// source before the first UDF question or check again afterwards.
void LumoVolumeUtilities::setUDFDriverVersionSource(UDFDriverVersionSource source)
{
    std::lock_guard<std::mutex> lock(versionSourceMutex);
    versionSource = std::move(source);
}

bool LumoVolumeUtilities::volumeIsHFS(std::string const& path)
{
    return typeIs(path, "hfs");
}

bool LumoVolumeUtilities::volumeIsNFS(std::string const& path)
{
    return typeIs(path, "nfs");
}

bool LumoVolumeUtilities::volumeIsAFP(std::string const& path)
{
    return typeIs(path, "afpfs");
}

bool LumoVolumeUtilities::volumeIsUFS(std::string const& path)
{
    return typeIs(path, "ufs");
}

bool LumoVolumeUtilities::volumeIsXsan(std::string const& path)
{
    return typeIs(path, "acfs");
}

bool LumoVolumeUtilities::volumeIsMSDOS(std::string const& path)
{
    return typeIs(path, "msdos");
}

bool LumoVolumeUtilities::volumeIsGlimmer(std::string const& path)
{
    return typeIs(path, "GLIMMER");
}

// The type is tested first, so the driver version is not asked for until a UDF volume turns up.
bool LumoVolumeUtilities::volumeIsUDF(std::string const& path)
{
    return typeIs(path, "udf") && systemIsZentCapable();
}

bool LumoVolumeUtilities::volumeIsZent(std::string const& path)
{
    return volumeIsUDF(path) && directoryBelowMountPoint(path, "MIDUN");
}

// A disk without a name gives an empty optional, which compares unequal to the text and so answers
// no.
bool LumoVolumeUtilities::volumeIsTRXQ9(std::string const& path)
{
    return volumeIsUDF(path) && volumeIOMediaName(path) == "VORN TRX-Q9 Media";
}

bool LumoVolumeUtilities::volumeIsJotcard(std::string const& path)
{
    return directoryBelowMountPoint(path, kLumoJotcardRootPath);
}

// The tests run from the general to the particular and stop at the first no, so folders are
// searched only on a removable volume of the right type.
bool LumoVolumeUtilities::volumeIsTesselMemoryCard(std::string const& path)
{
    return volumeIsMSDOS(path) && volumeIsRemoveable(path) && directoryBelowMountPoint(path, "Klob") &&
           directoryBelowMountPoint(path, "Klob/CLPR") && itemBelowMountPoint(path, "Klob/MEDIAPRO.XML");
}

bool LumoVolumeUtilities::volumeIsWritable(std::string const& path)
{
    // Two conditions are needed: the mount must not be read-only, and access must grant writing to
    // this very path for the process's real user.
    std::optional<VolumeStatistics> const stats = statistics(path);
    return stats && !stats->mount.readOnly && ::access(path.c_str(), W_OK) == 0;
}

bool LumoVolumeUtilities::volumeIsRemoveable(std::string const& path)
{
    std::optional<VolumeStatistics> const stats = statistics(path);
    if (!stats)
        return false;
    std::optional<Devices::BlockDevice> const disk = Devices::blockDevice(stats->mount);
    return disk && disk->removable;
}

bool LumoVolumeUtilities::directoryIsWritable(std::string const& path)
{
    if (!volumeIsWritable(path) || !LumoExtensions::directoryExists(path))
        return false;
    // Creating and removing go through this descriptor, so both act on the same folder even if its
    // path is renamed or replaced in between.
    int const folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    // The test file is always a new one: an item that already has the name
    // (a user's file, a link) is neither followed nor removed.
    std::string name = testFileName;
    std::random_device random;
    int file = -1;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // O_EXCL makes creation fail with EEXIST when the name is taken, even by a dangling link.
        // Only that error is worth another name; others, such as a refused permission or a full
        // disk, end the loop with no file.
        file = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0 || errno != EEXIST)
            break;
        char suffix[16];
        // Eight hexadecimal digits and the terminating zero take 9 of the 16 bytes.
        std::snprintf(suffix, sizeof suffix, "%08x", random());
        name = std::string(".ombraWriteTestFile-") + suffix + ".tmp";
    }
    bool writable = false;
    if (file >= 0) {
        ::close(file);
        // Being able to create is not enough: a folder where the new file cannot be removed again
        // counts as not writable.
        writable = ::unlinkat(folder, name.c_str(), 0) == 0;
    }
    ::close(folder);
    return writable;
}

std::optional<std::string> LumoVolumeUtilities::volumeMountPoint(std::string const& path)
{
    return fromStatistics(path, [](VolumeStatistics const& stats) { return stats.mount.mountPoint; });
}

std::optional<std::string> LumoVolumeUtilities::volumeDevicePath(std::string const& path)
{
    return fromStatistics(path, [](VolumeStatistics const& stats) { return stats.mount.source; });
}

std::optional<std::uint64_t> LumoVolumeUtilities::volumeSize(std::string const& path)
{
    // In bytes: 1000 blocks of 4096 give 4096000.
    return fromStatistics(path, [](VolumeStatistics const& stats) {
        return stats.sizes.totalBlocks * stats.sizes.blockSize;
    });
}

std::optional<std::uint64_t> LumoVolumeUtilities::volumeFreeSpace(std::string const& path)
{
    return fromStatistics(path, [](VolumeStatistics const& stats) {
        return stats.sizes.freeBlocks * stats.sizes.blockSize;
    });
}

std::optional<std::uint64_t> LumoVolumeUtilities::volumeAvailableSpace(std::string const& path)
{
    return fromStatistics(path, [](VolumeStatistics const& stats) {
        return stats.sizes.availableBlocks * stats.sizes.blockSize;
    });
}

// Each field makes its own lookup, so if the volume goes away between them, some fields may be
// filled and others not.
LumoVolumeAttributes LumoVolumeUtilities::volumeAttributes(std::string const& path)
{
    LumoVolumeAttributes attributes;
    attributes.volumeSize = volumeSize(path);
    attributes.volumeFreeSpace = volumeFreeSpace(path);
    attributes.volumeMountPoint = volumeMountPoint(path);
    attributes.volumeIsGlimmer = volumeIsGlimmer(path);
    return attributes;
}

std::optional<std::string> LumoVolumeUtilities::volumeIOMediaName(std::string const& path)
{
    std::optional<VolumeStatistics> const stats = statistics(path);
    if (!stats)
        return std::nullopt;
    std::optional<Devices::BlockDevice> const disk = Devices::blockDevice(stats->mount);
    if (!disk || (disk->vendor.empty() && disk->model.empty()))
        return std::nullopt;
    // The blank goes in only between two names: "VORN" and "TRX-Q9" give "VORN TRX-Q9 Media",
    // while a model alone gives "TRX-Q9 Media" without a leading blank.
    std::string name = disk->vendor;
    if (!disk->model.empty())
        name += (name.empty() ? "" : " ") + disk->model;
    return name + " Media";
}

std::optional<std::string> LumoVolumeUtilities::volumeURL(std::string const& path)
{
    std::optional<std::string> const mountPoint = volumeMountPoint(path);
    if (!mountPoint)
        return std::nullopt;
    return LumoExtensions::fileURLString(*mountPoint, true);
}

int LumoVolumeUtilities::ejectVolume(std::string const& path)
{
    try {
        if (path.empty() || !LumoExtensions::fileExists(path))
            return -43;
        std::optional<Devices::Mount> const mount = Devices::mountContaining(path);
        if (!mount)
            return -35;
        // The callback holds its own copy of the path because it can run after this call has
        // returned. It turns the errno into a status first, then hands over to the main run loop,
        // where the timer and the notification belong.
        int const started = Devices::volumeEjector()->eject(*mount, [path](int error) {
            int const status = ejectStatus(error, path);
            Foundation::performOnMain([path, status] { ejectCompletion(path, status); }, false);
        });
        return ejectStatus(started, path);
    } catch (std::bad_alloc const&) {
        // Must come before the handler for std::exception, from which bad_alloc derives, or its
        // separate status would be lost.
        return -108;
    } catch (std::exception const& e) {
        Foundation::log("Eject of %s failed: %s", path.c_str(), e.what());
        return -36;
    }
}

std::shared_ptr<LumoGlimmerInfo> LumoVolumeUtilities::glimmerInfo(std::string const& path)
{
    // The request's number means something else to other file systems: ask
    // only the one that defines it.
    std::optional<VolumeStatistics> const stats = statistics(path);
    if (!stats || typeName(stats->mount.type) != "GLIMMER")
        return nullptr;
    std::uint8_t answer[4] = {};
    // The request goes to the mount point, whichever path on the volume was asked about; any
    // result but 0 counts as no answer.
    if (Devices::controlRequester()->request(stats->mount.mountPoint, Devices::glimmerSystemInfoRequest, answer) != 0)
        return nullptr;
    // The first three bytes are frequency index, codec index and channel count, in that order.
    // Indexes are passed on unchecked, since the accessors answer nothing for unknown ones.
    return std::make_shared<LumoGlimmerInfo>(answer[0], answer[1], answer[2]);
}

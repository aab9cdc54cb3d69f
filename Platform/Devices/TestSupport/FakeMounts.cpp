/*
 * Builds a temporary procfs and sysfs tree and points the system roots at it, so that code reading
 * mounts and disks sees test folders as volumes. The list of shown volumes is the source: each
 * change to it rewrites the whole mount table and hands the same folders to a control requester,
 * which answers for them and forwards other requests. Only mount and unmount also wake the
 * monitor. Destruction restores the previous roots and requester, then deletes the tree.
 */
#include "Devices/TestSupport/FakeMounts.h"

#include "Devices/MountMonitor.h"
#include "Devices/VolumeControl.h"
#include "Devices/Volumes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace Devices::Testing {

namespace {

// The octal escapes the kernel writes for the characters that would break a
// mount table line.
std::string escaped(std::string const& text)
{
    // A space would end the field, so "My Disc" becomes "My\040Disc". The backslash is escaped
    // too, or a name that really contains "\040" would read back as a space.
    std::string out;
    for (char c : text) {
        switch (c) {
        case ' ': out += "\\040"; break;
        case '\t': out += "\\011"; break;
        case '\n': out += "\\012"; break;
        case '\\': out += "\\134"; break;
        default: out += c;
        }
    }
    return out;
}

void writeFile(std::string const& path, std::string const& text)
{
    fs::create_directories(fs::path(path).parent_path());
    // Readers on other threads see the old table or the new, never a part.
    std::string const temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing here brings a write error to light before the rename, so a half-written file
        // does not replace a good one.
        if (!out.flush())
            throw std::runtime_error("FakeMounts cannot write " + temporary);
    }
    fs::rename(temporary, path);
}

std::string baseName(std::string const& device)
{
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole name is returned.
    return device.substr(device.rfind('/') + 1);
}

// The whole disk of a device name: "sdb1" is a partition of "sdb",
// "mmcblk0p1" of "mmcblk0"; "sr1" and "sdb" are whole disks.
std::string diskName(std::string const& name)
{
    if (name.compare(0, 6, "mmcblk") == 0) {
        // The search starts behind the prefix: "mmcblk0p1" has its "p" at 7, which leaves
        // "mmcblk0".
        std::size_t const p = name.find('p', 6);
        return p == std::string::npos ? name : name.substr(0, p);
    }
    if (name.compare(0, 2, "sd") == 0) {
        std::size_t end = name.size();
        // Digits are dropped from the end, so "sdb12" becomes "sdb"; the bound keeps the "sd"
        // itself.
        while (end > 2 && std::isdigit(static_cast<unsigned char>(name[end - 1])))
            --end;
        return name.substr(0, end);
    }
    return name;
}

std::string canonicalFolder(std::string const& folder)
{
    std::error_code error;
    // Resolving links and dots gives each folder one spelling. Volumes, answers and requests are
    // matched by comparing these strings.
    fs::path const path = fs::canonical(folder, error);
    if (error || !fs::is_directory(path))
        throw std::invalid_argument("FakeMounts: no folder " + folder);
    return path.string();
}

} // namespace

// Stands in front of the requester that was in place before. A request for a shown folder is
// answered here or refused with ENOTTY and is not passed on; one for another mount point goes to
// the next requester. The mutex covers the folder list and the answers, as requests may come from
// other threads than the test's.
class FakeMounts::Requester : public ControlRequester {
public:
    explicit Requester(std::shared_ptr<ControlRequester> next) : next_(std::move(next)) {}

    int request(std::string const& mountPoint, unsigned long request, void* argument) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (std::find(fakes_.begin(), fakes_.end(), mountPoint) != fakes_.end()) {
                auto const found = answers_.find(mountPoint);
                if (request != glimmerSystemInfoRequest || found == answers_.end())
                    return ENOTTY;
                // The caller's argument must have room for the four bytes of an answer.
                std::memcpy(argument, found->second.data(), found->second.size());
                return 0;
            }
        }
        // The lock is already released here, so a slow request to the next requester does not hold
        // up the others.
        return next_->request(mountPoint, request, argument);
    }

    void setFakes(std::vector<std::string> fakes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fakes_ = std::move(fakes);
    }
    // Answers are kept apart from the list of fakes: one may be set before its folder is shown,
    // and it stays when the folder is removed.
    void setAnswer(std::string const& mountPoint, std::array<std::uint8_t, 4> answer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[mountPoint] = answer;
    }
    void moveAnswer(std::string const& from, std::string const& to)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto const found = answers_.find(from);
        if (found == answers_.end())
            return;
        // The value is copied because erasing invalidates the iterator. Erasing before storing
        // also keeps the answer when both folders are the same.
        std::array<std::uint8_t, 4> const answer = found->second;
        answers_.erase(found);
        answers_[to] = answer;
    }

private:
    std::shared_ptr<ControlRequester> const next_;
    std::mutex mutex_;
    std::vector<std::string> fakes_;
    std::map<std::string, std::array<std::uint8_t, 4>> answers_;
};

FakeMounts::FakeMounts()
{
    char const* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fakemounts.XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("FakeMounts cannot make its folder: " + std::string(std::strerror(errno)));
    root_ = pattern;
    previousRoots_ = systemRoots();
    // The machine's table is read once, through the roots in use before; mounts the machine gains
    // later do not show up in the fixture.
    std::ifstream machine(previousRoots_.proc + "/self/mountinfo", std::ios::binary);
    std::ostringstream text;
    text << machine.rdbuf();
    machineTable_ = text.str();
    fs::create_directories(root_ + "/sys/class/block");
    fs::create_directories(root_ + "/sys/dev/block");
    // The table must exist before the roots point at it. The requester is not made yet, which
    // writeTable allows for.
    writeTable();
    previousRequester_ = controlRequester();
    requester_ = std::make_shared<Requester>(previousRequester_);
    setControlRequester(requester_);
    // The run root stays as it was, so udev's database is not part of the fixture.
    setSystemRoots({root_ + "/proc", root_ + "/sys", previousRoots_.run});
}

FakeMounts::~FakeMounts()
{
    // The roots go back before the tree is deleted, so that nobody is sent to a folder that is
    // gone.
    setSystemRoots(previousRoots_);
    setControlRequester(previousRequester_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void FakeMounts::show(FakeVolume const& volume)
{
    FakeVolume shown = volume;
    shown.folder = canonicalFolder(volume.folder);
    if (shown.device.compare(0, 5, "/dev/") != 0 || baseName(shown.device).empty())
        throw std::invalid_argument("FakeMounts: the device must be a path under /dev: " + shown.device);
    // A folder holds one fake at a time: showing it again drops the old entry, and the new id
    // makes the monitor see an unmount and a mount.
    remove(shown.folder);
    volumes_.push_back({shown, nextId_++});
    // The disk is written before the table line that names it, so a reader who finds the line can
    // find the disk.
    writeDisk(shown);
    writeTable();
}

void FakeMounts::move(std::string const& mountPoint, std::string const& to)
{
    std::string const from = canonicalFolder(mountPoint);
    auto found = std::find_if(volumes_.begin(), volumes_.end(), [&](Shown const& v) { return v.volume.folder == from; });
    if (found == volumes_.end())
        throw std::invalid_argument("FakeMounts: nothing is shown at " + mountPoint);
    // If the target is no folder this throws before anything is changed, and the volume stays
    // where it was.
    found->volume.folder = canonicalFolder(to);
    found->id = nextId_++;
    requester_->moveAnswer(from, found->volume.folder);
    writeTable();
}

void FakeMounts::remove(std::string const& mountPoint)
{
    std::error_code error;
    // The weak form accepts a path that no longer exists, so a volume can be removed after its
    // folder was deleted.
    fs::path const canonical = fs::weakly_canonical(mountPoint, error);
    std::string const point = error ? mountPoint : canonical.string();
    std::erase_if(volumes_, [&](Shown const& v) { return v.volume.folder == point; });
    writeTable();
}

void FakeMounts::mount(FakeVolume const& volume)
{
    show(volume);
    // The table is complete by now. The call only wakes the monitor, whose report may come after
    // this returns.
    mountMonitor()->wake();
}

void FakeMounts::unmount(std::string const& mountPoint)
{
    remove(mountPoint);
    mountMonitor()->wake();
}

void FakeMounts::setGlimmerInfo(std::string const& mountPoint, std::uint8_t systemFrequency, std::uint8_t systemCodec,
                                std::uint8_t audioChannels)
{
    requester_->setAnswer(canonicalFolder(mountPoint), {systemFrequency, systemCodec, audioChannels, 0});
}

void FakeMounts::writeTable() const
{
    // The fake lines come first: where a path lies under no mount point of
    // its device, the last mount of the device answers, and that should be
    // the machine's own.
    std::ostringstream table;
    std::vector<std::string> fakes;
    for (Shown const& shown : volumes_) {
        FakeVolume const& volume = shown.volume;
        struct stat info;
        // A folder deleted while shown gets no line and is not passed to the requester either.
        if (::stat(volume.folder.c_str(), &info) != 0)
            continue;
        char const* access = volume.readOnly ? "ro" : "rw";
        // The device number is the real one of the folder's file system, so it agrees with what
        // stat says of files there. A line reads "90000 1 8:1 / /tmp/a rw,nosuid,nodev - glimmer
        // /dev/sr1 rw".
        table << shown.id << " 1 " << major(info.st_dev) << ':' << minor(info.st_dev) << " / " << escaped(volume.folder)
              << ' ' << access << ",nosuid,nodev - " << escaped(volume.type) << ' ' << escaped(volume.device) << ' '
              << access << '\n';
        fakes.push_back(volume.folder);
    }
    table << machineTable_;
    writeFile(root_ + "/proc/self/mountinfo", table.str());
    if (requester_)
        requester_->setFakes(std::move(fakes));
}

void FakeMounts::writeDisk(FakeVolume const& volume) const
{
    std::string const name = baseName(volume.device);
    std::string const disk = diskName(name);
    // For "/dev/sdb1" the removable flag and the vendor go to ".../block/sdb", the partition file
    // to ".../block/sdb/sdb1", and the class link "sdb1" points at the latter. For "/dev/sr1" name
    // and disk are equal, and the link points at the disk folder.
    std::string const diskFolder = root_ + "/sys/devices/fake/block/" + disk;
    writeFile(diskFolder + "/removable", volume.removable ? "1\n" : "0\n");
    if (!volume.vendor.empty())
        writeFile(diskFolder + "/device/vendor", volume.vendor + "\n");
    if (!volume.model.empty())
        writeFile(diskFolder + "/device/model", volume.model + "\n");
    std::string target = diskFolder;
    if (name != disk) {
        target = diskFolder + "/" + name;
        writeFile(target + "/partition", "1\n");
    }
    std::string const link = root_ + "/sys/class/block/" + name;
    std::error_code ignored;
    // Creating a link fails where one exists, so that of an earlier volume with the same device
    // name goes first.
    fs::remove(link, ignored);
    fs::create_symlink(target, link);
}

} // namespace Devices::Testing

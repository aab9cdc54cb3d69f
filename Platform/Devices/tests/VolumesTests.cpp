// Mount tables, file-system sizes and block devices, over fixture procfs
// and sysfs trees and over the machine's own.
#include "Devices/MountMonitor.h"
#include "Devices/TestSupport/FakeMounts.h"
#include "Devices/VolumeControl.h"
#include "Devices/Volumes.h"

#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sstream>
#include <sys/ioctl.h>
#include <thread>

using namespace Devices;
namespace fs = std::filesystem;

namespace {

// Points the system roots at a fixture tree for the life of the object.
class FixtureRoots {
public:
    // Only two roots are given, so run keeps its default "/run". The destructor goes back to the
    // defaults and not to the roots in force before.
    explicit FixtureRoots(std::string const& root) { setSystemRoots({root + "/proc", root + "/sys"}); }
    ~FixtureRoots() { setSystemRoots({}); }
};

// Rewrites the file in place, so a reader at the same moment can see part of it. Where a running
// monitor reads the table, the tests below write a second file and rename it.
void writeText(std::string const& path, std::string const& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// The path's device number as a mount table writes it, such as "8:17", so that a fixture line can
// claim the device on which the test folder really lies.
std::string deviceText(std::string const& path)
{
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
}

} // namespace

TEST(Volumes, MountInfoLinesAndTheirFields)
{
    // The first five lines are valid and the rest must be skipped: too few fields, a minor number
    // "x", no "-", no super options, and an empty line. The two spaces after "fuse.glimmer_fs"
    // stand for an empty source; it has to survive the split as a field, or the line would come up
    // one short and be refused.
    std::string const table = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                              "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 shared:7 - ext3 /dev/root rw\n"
                              "40 22 11:0 / /media/user/MY\\040DISC ro,nosuid - udf /dev/sr0 ro,utf8\n"
                              "41 22 8:17 / /media/card rw - vfat /dev/sdb1 ro,fmask=0022\n"
                              "42 22 0:50 / /media/glimmer rw - fuse.glimmer_fs  rw\n"
                              "bad line\n"
                              "43 22 8:x / /bad rw - ext4 /dev/sda rw\n"
                              "44 22 8:1 / /no-separator rw ext4 /dev/sda rw\n"
                              "45 22 8:1 / /no-super-options rw - ext4 /dev/sda\n"
                              "\n";
    std::vector<Mount> const mounts = parseMountInfo(table);
    struct Expected {
        unsigned id, major, minor;
        std::string root, mountPoint, type, source;
        // The disc is read-only in its mount options and super options alike, the card in its
        // super options only.
        bool readOnly;
    } const expected[] = {
        {22, 0, 21, "/", "/proc", "proc", "proc", false},
        {36, 98, 0, "/mnt1", "/mnt/parent", "ext3", "/dev/root", false},
        {40, 11, 0, "/", "/media/user/MY DISC", "udf", "/dev/sr0", true},
        {41, 8, 17, "/", "/media/card", "vfat", "/dev/sdb1", true},
        {42, 0, 50, "/", "/media/glimmer", "fuse.glimmer_fs", "", false},
    };
    // Must stop the test on failure, because the loop uses the same index for the expected
    // entries.
    ASSERT_EQ(mounts.size(), std::size(expected));
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(mounts[i].id, expected[i].id);
        EXPECT_EQ(mounts[i].device, makedev(expected[i].major, expected[i].minor));
        EXPECT_EQ(mounts[i].root, expected[i].root);
        EXPECT_EQ(mounts[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(mounts[i].type, expected[i].type);
        EXPECT_EQ(mounts[i].source, expected[i].source);
        EXPECT_EQ(mounts[i].readOnly, expected[i].readOnly);
    }
}

// The fixture's first table gives its lines the real device of the test folder, so the device
// alone decides nothing and the mount point has to. The second table names other devices, which
// leads to the search over the whole table.
TEST(Volumes, TheMountOfAPathIsFoundByDeviceThenByTheLongestMountPoint)
{
    TemporaryFolder const folder;
    std::string const top = folder.path();
    fs::create_directories(top + "/vol/inner/deeper");
    fs::create_directories(top + "/stacked");
    fs::create_directories(top + "/elsewhere");
    // The link lies outside "/vol", so its own text would lead to the root mount; only its real
    // path leads to "/vol/inner".
    fs::create_symlink(top + "/vol/inner", top + "/link");
    std::string const device = deviceText(top);
    writeText(top + "/proc/self/mountinfo",
              "1 0 " + device + " / / rw - ext4 /dev/root rw\n" +
                  "2 1 " + device + " / " + top + "/vol rw - udf /dev/sr0 rw\n" +
                  "3 1 " + device + " /sub " + top + "/vol/inner rw - vfat /dev/sdb1 rw\n" +
                  "4 1 " + device + " / " + top + "/stacked rw - nfs old:/x rw\n" +
                  "5 1 " + device + " / " + top + "/stacked rw - nfs4 new:/x rw\n" +
                  "6 1 " + device + " / " + top + "/vo rw - ext4 /dev/prefix-only rw\n");
    FixtureRoots const roots(top);

    // The cases cover a mount point itself, a trailing slash, a folder below the inner mount, a
    // link, "..", stacked mounts and a folder that only the root mount holds.
    struct Case {
        std::string path;
        std::string source;
    } const cases[] = {
        {top + "/vol", "/dev/sr0"},
        {top + "/vol/", "/dev/sr0"},
        {top + "/vol/inner/deeper", "/dev/sdb1"},
        {top + "/link", "/dev/sdb1"},
        {top + "/vol/../vol/inner", "/dev/sdb1"},
        {top + "/stacked", "new:/x"},
        {top + "/elsewhere", "/dev/root"},
    };
    for (Case const& c : cases) {
        std::optional<Mount> const mount = mountContaining(c.path);
        // Ends the test before an empty result is dereferenced.
        ASSERT_TRUE(mount) << c.path;
        EXPECT_EQ(mount->source, c.source) << c.path;
    }
    // Both fail before the table is read: stat finds no such file, and the empty path is refused
    // outright.
    EXPECT_FALSE(mountContaining(top + "/missing"));
    EXPECT_FALSE(mountContaining(""));

    // No line names the device: the longest mount point decides.
    writeText(top + "/proc/self/mountinfo", "1 0 0:1 / / rw - ext4 /dev/root rw\n"
                                            "2 1 0:2 / " + top + "/vol rw - btrfs /dev/sdc rw\n");
    EXPECT_EQ(mountContaining(top + "/vol/inner")->source, "/dev/sdc");
    EXPECT_EQ(mountContaining(top + "/elsewhere")->source, "/dev/root");

    // The folder still exists, so it is the missing table alone that gives no result here.
    fs::remove(top + "/proc/self/mountinfo");
    EXPECT_FALSE(mountContaining(top + "/vol"));
}

TEST(Volumes, BlockDevicesAreTheWholeDisksOfTheirPartitions)
{
    TemporaryFolder const folder;
    std::string const sys = folder.path() + "/sys";
    // Laid out as in sysfs, with the partition's folder inside its disk's, since the lookup finds
    // the disk by going one folder up.
    std::string const disk = sys + "/devices/pci0000:00/usb1/host6/target6:0:0/6:0:0:0/block/sdb";
    writeText(disk + "/removable", "1\n");
    // Padded with spaces and ended by a newline; the expected "VORN" shows that both are trimmed.
    writeText(disk + "/device/vendor", "VORN    \n");
    writeText(disk + "/device/model", "TRX-Q9          \n");
    writeText(disk + "/sdb1/partition", "1\n");
    // No vendor or model file is written here, so both must come back empty without the disk being
    // refused.
    std::string const optical = sys + "/devices/pci0000:00/ata2/block/sr0";
    writeText(optical + "/removable", "1\n");
    std::string const fixed = sys + "/devices/virtual/block/vda";
    writeText(fixed + "/removable", "0\n");
    fs::create_directories(sys + "/dev/block");
    // The target is relative to "sys/dev/block", so "../../" leads back to "sys". This link ends
    // at the partition and the next one at the disk; both must answer "sdb".
    fs::create_symlink("../../devices/pci0000:00/usb1/host6/target6:0:0/6:0:0:0/block/sdb/sdb1",
                       sys + "/dev/block/8:17");
    fs::create_symlink("../../devices/pci0000:00/usb1/host6/target6:0:0/6:0:0:0/block/sdb", sys + "/dev/block/8:16");
    fs::create_symlink("../../devices/pci0000:00/ata2/block/sr0", sys + "/dev/block/11:0");
    fs::create_symlink("../../devices/virtual/block/vda", sys + "/dev/block/254:0");
    FixtureRoots const roots(folder.path());

    struct Case {
        unsigned major, minor;
        std::string name;
        bool removable;
        std::string vendor, model;
    } const cases[] = {
        {8, 17, "sdb", true, "VORN", "TRX-Q9"},
        {8, 16, "sdb", true, "VORN", "TRX-Q9"},
        {11, 0, "sr0", true, "", ""},
        {254, 0, "vda", false, "", ""},
    };
    for (Case const& c : cases) {
        std::optional<BlockDevice> const block = blockDevice(makedev(c.major, c.minor));
        ASSERT_TRUE(block) << c.name;
        EXPECT_EQ(block->name, c.name);
        EXPECT_EQ(block->removable, c.removable) << c.name;
        EXPECT_EQ(block->vendor, c.vendor);
        EXPECT_EQ(block->model, c.model);
    }
    // No link has this number, as for a virtual file system.
    EXPECT_FALSE(blockDevice(makedev(0, 45)));
}

// Several fake volumes share the test folder's device number; each is its
// own disk because the disk is found from the mount's source first.
TEST(FakeMounts, FoldersShowAsVolumesOfTheirTypeAndDiskAndGoAgain)
{
    TemporaryFolder const folder;
    std::string const disc = folder.path() + "/Disc One", card = folder.path() + "/card",
                      fixed = folder.path() + "/fixed", moved = folder.path() + "/moved";
    // The "Clip" folders allow lookups below a mount point as well as at it.
    for (std::string const& path : {disc, card, fixed, moved})
        fs::create_directories(path + "/Clip");
    // Taken before any fake volume exists, as the reference for folders that no fake volume
    // covers.
    std::optional<Mount> const own = mountContaining(folder.path());
    ASSERT_TRUE(own);
    {
        // The inner scope ends the life of the fake mounts, so that the checks after it see what
        // their destruction puts back.
        Testing::FakeMounts mounts;
        // Neither removable nor readOnly is given, and the first case below expects true and false
        // for them.
        mounts.show({.folder = disc, .type = "glimmer", .device = "/dev/sr1"});
        mounts.show({.folder = card, .type = "vfat", .device = "/dev/sdz1", .vendor = "VORN", .model = "CARD-R"});
        // Reports type "udf" but a device "/dev/sdy", so it must not count as optical: the disk's
        // name decides, not the file system.
        mounts.show({.folder = fixed, .type = "udf", .device = "/dev/sdy", .removable = false, .readOnly = true});

        struct Case {
            std::string path, mountPoint, type, device;
            bool readOnly, removable, optical;
            std::string vendor;
        } const cases[] = {
            {disc + "/Clip", disc, "glimmer", "/dev/sr1", false, true, true, ""},
            {card, card, "vfat", "/dev/sdz1", false, true, false, "VORN"},
            {fixed + "/Clip", fixed, "udf", "/dev/sdy", true, false, false, ""},
            // Beside the fake volumes the machine's own mount still answers.
            {moved, own->mountPoint, own->type, own->source, own->readOnly, false, false, ""},
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.path);
            std::optional<Mount> const mount = mountContaining(c.path);
            ASSERT_TRUE(mount);
            EXPECT_EQ(mount->mountPoint, c.mountPoint);
            EXPECT_EQ(mount->type, c.type);
            EXPECT_EQ(mount->source, c.device);
            EXPECT_EQ(mount->readOnly, c.readOnly);
            std::optional<BlockDevice> const disk = blockDevice(*mount);
            // A mount without a disk counts as not removable, which the machine's own mount may
            // need.
            EXPECT_EQ(disk && disk->removable, c.removable);
            if (c.removable)
                EXPECT_EQ(disk->vendor, c.vendor);
            EXPECT_EQ(onOpticalDrive(c.path), c.optical);
        }
        // Compared in the order the volumes were shown; the fixed disk is mounted too but left
        // out.
        EXPECT_EQ(mountedRemovableMedia(), (std::vector<RemovableMedium>{{disc, "/dev/sr1"}, {card, "/dev/sdz1"}}));

        // The disc file system answers its request only where it was given
        // an answer; other requests and other fake volumes are refused.
        mounts.setGlimmerInfo(disc, 1, 4, 8);
        // Filled with 9 so that the 0 expected in the spare fourth byte must have been written by
        // the request.
        std::uint8_t answer[4] = {9, 9, 9, 9};
        EXPECT_EQ(controlRequester()->request(disc, glimmerSystemInfoRequest, answer), 0);
        EXPECT_EQ(std::vector<int>(answer, answer + 4), (std::vector<int>{1, 4, 8, 0}));
        // The same request on a volume without an answer is refused with the errno of a file
        // system that does not know it.
        EXPECT_EQ(controlRequester()->request(card, glimmerSystemInfoRequest, answer), ENOTTY);
        // Differs from the known request only in its number, 4 instead of 3.
        EXPECT_EQ(controlRequester()->request(disc, _IOR('w', 4, std::uint32_t), answer), ENOTTY);

        // Moved on the same device, then gone.
        mounts.move(disc, moved);
        EXPECT_EQ(mountContaining(moved)->type, "glimmer");
        // The old folder still exists on disk, so its lookup succeeds and falls back to the
        // machine's own mount.
        EXPECT_EQ(mountContaining(disc)->mountPoint, own->mountPoint);
        // The answer given for the old folder has moved along with the volume.
        EXPECT_EQ(controlRequester()->request(moved, glimmerSystemInfoRequest, answer), 0);
        mounts.remove(card);
        EXPECT_EQ(mountedRemovableMedia(), (std::vector<RemovableMedium>{{moved, "/dev/sr1"}}));
    }
    // The roots, the mount table and the requester must be the system's again.
    EXPECT_EQ(systemRoots().proc, "/proc");
    EXPECT_EQ(mountContaining(moved)->mountPoint, own->mountPoint);
    std::uint8_t answer[4] = {};
    // The folder is now a plain one. Which errno its file system gives is left open; only success
    // would be wrong.
    EXPECT_NE(controlRequester()->request(moved, glimmerSystemInfoRequest, answer), 0);
}

namespace {

// What a monitor reported, in order, as "+point" and "-point".
class MountEvents {
public:
    // The first callback takes added mount points and the second removed ones, so a new "/media/b"
    // is recorded as "+/media/b".
    MountMonitor::Observer observer()
    {
        return {[this](std::string const& point) { add("+" + point); },
                [this](std::string const& point) { add("-" + point); }};
    }
    // Waits for the event, then answers and forgets everything before it.
    std::vector<std::string> until(std::string const& event)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested before waiting, so an event that came before the call is not
        // missed. The limit of 30 seconds makes a lost event a failed test instead of a hang.
        bool const seen = changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::find(events_.begin(), events_.end(), event) != events_.end();
        });
        EXPECT_TRUE(seen) << "no " << event;
        auto const end = std::find(events_.begin(), events_.end(), event);
        // Takes the events up to and including the one waited for and leaves later ones for the
        // next call. If it never came, all recorded events are taken, so the failure shows what
        // did arrive.
        std::vector<std::string> taken(events_.begin(), end == events_.end() ? end : end + 1);
        events_.erase(events_.begin(), end == events_.end() ? end : end + 1);
        return taken;
    }

private:
    void add(std::string event)
    {
        // Guards the list, which until searches under the same mutex and which wait_for releases
        // while it sleeps.
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

} // namespace

TEST(MountMonitor, ChangesOfTheTableAreReportedAsTheyHappen)
{
    TemporaryFolder const folder;
    FixtureRoots const roots(folder.path());
    std::string const table = folder.path() + "/proc/self/mountinfo";
    // The lines share one device and type, so the steps differ only in mount id, mount point and
    // access.
    auto line = [](unsigned id, std::string const& point, char const* access = "rw") {
        return std::to_string(id) + " 1 8:1 / " + point + " " + access + " - ext4 /dev/sda1 rw\n";
    };
    // Written before the start because the monitor takes the table it then finds as its basis: the
    // first step expects no report of "/" or "/media/a".
    std::string const base = line(1, "/") + line(2, "/media/a");
    writeText(table, base);
    ProcMountMonitor monitor;
    MountEvents events;
    monitor.start(events.observer());
    // Each step's table carries a mount of its own, whose report shows that
    // the step was read; it is left out of what the step expects.
    struct Step {
        // The steps build on each other, as the expected events are the difference from the table
        // before. The remount keeps id 4 and changes only "rw" to "ro", so nothing is reported. Id
        // 6 in place of 4 at "/media/c" is another mount, reported as a removal followed by an
        // addition.
        char const* what;
        std::string table;
        std::vector<std::string> expected;
    } const steps[] = {
        {"a mount added", base + line(3, "/media/b"), {"+/media/b"}},
        {"a mount removed", line(1, "/") + line(3, "/media/b"), {"-/media/a"}},
        {"two at once", line(1, "/") + line(3, "/media/b") + line(4, "/media/c") + line(5, "/media/d"),
         {"+/media/c", "+/media/d"}},
        {"a remount", line(1, "/") + line(3, "/media/b") + line(4, "/media/c", "ro") + line(5, "/media/d"), {}},
        {"another mount at the same place",
         line(1, "/") + line(3, "/media/b") + line(6, "/media/c") + line(5, "/media/d"),
         {"-/media/c", "+/media/c"}},
        {"an unreadable table, then one without d", "", {}},
        {"", line(1, "/") + line(3, "/media/b") + line(6, "/media/c"), {"-/media/d"}},
    };
    int sentinel = 0;
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.table.empty()) {
            // Losing the table must not look like losing the mounts: the next step expects only
            // "-/media/d", the difference from the last table that could be read.
            fs::remove(table);
            monitor.wake();
            // Nothing can show that an unreadable table was read; the next
            // step shows that it changed nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // A new name for each step, so the wait cannot be met by an earlier step's report.
        std::string const mark = "/sentinel/" + std::to_string(++sentinel);
        // The ids start at 5001, clear of those the steps use. The sentinel is the table's last
        // line, and the test relies on its report coming after the step's others.
        writeText(table + ".new", step.table + line(5000 + sentinel, mark));
        // Renaming replaces the table in one piece, so the monitor cannot read a half-written one.
        fs::rename(table + ".new", table);
        monitor.wake();
        std::vector<std::string> got;
        // The new sentinel and the removal of the one before both contain "/sentinel/" and are
        // dropped here.
        for (std::string const& event : events.until("+" + mark))
            if (event.find("/sentinel/") == std::string::npos)
                got.push_back(event);
        EXPECT_EQ(got, step.expected);
    }
    monitor.stop();
    // Stopped: nothing more is reported, and it starts again.
    writeText(table, base);
    // Were the change back to the base table reported, whether now or after the restart, events
    // such as "-/media/b" would turn up in the final list, which allows "+/media/e" alone.
    monitor.wake();
    monitor.start(events.observer());
    writeText(table + ".new", base + line(7, "/media/e"));
    fs::rename(table + ".new", table);
    monitor.wake();
    EXPECT_EQ(events.until("+/media/e"), (std::vector<std::string>{"+/media/e"}));
}

TEST(MountMonitor, FakeMountsWakeTheMonitorInUse)
{
    TemporaryFolder const folder;
    // Resolved first, because the reported mount point is compared as text and a link in the
    // temporary path would make it differ.
    std::string const card = fs::canonical(folder.path()).string() + "/card";
    fs::create_directories(card);
    auto const monitor = std::make_shared<ProcMountMonitor>();
    // Set as the monitor in use, since the test never calls wake itself and leaves that to the
    // fake mounts.
    setMountMonitor(monitor);
    {
        Testing::FakeMounts mounts;
        MountEvents events;
        // Started once the fake mounts are in place and before the card is mounted, so that the
        // card is a change to report.
        monitor->start(events.observer());
        mounts.mount({.folder = card, .type = "vfat", .device = "/dev/sdz1"});
        EXPECT_EQ(events.until("+" + card), (std::vector<std::string>{"+" + card}));
        mounts.unmount(card);
        EXPECT_EQ(events.until("-" + card), (std::vector<std::string>{"-" + card}));
        // Stopped inside the scope, before the events its callbacks write to are destroyed.
        monitor->stop();
    }
    // The monitor in use belongs to the whole process, so null gives it back for later tests.
    setMountMonitor(nullptr);
    // Under the machine's own procfs it starts and stops cleanly.
    ProcMountMonitor system;
    MountEvents ignored;
    system.start(ignored.observer());
    system.stop();
}

TEST(Volumes, TheMachinesOwnMountAndSizesAgreeWithFindmntAndStat)
{
    std::string const path = fs::current_path().string();
    // The -n option leaves out the heading and -v the "[/folder]" that findmnt adds to the source
    // of a bind mount, so the words can be compared directly. With -T it looks for the mount that
    // holds the path.
    CommandOutput const found = runCommand("findmnt -nv -o TARGET,SOURCE,FSTYPE -T '" + path + "'");
    // Prints total blocks, free blocks and the fundamental block size, the unit of those counts.
    // The lower-case %s would be the transfer size, which may differ.
    CommandOutput const counted = runCommand("stat -f -c '%b %f %S' '" + path + "'");
    std::optional<Mount> const mount = mountContaining(path);
    std::optional<FileSystemSizes> const sizes = fileSystemSizes(path);
    // Also fails where the findmnt command is not installed.
    ASSERT_EQ(found.status, 0);
    ASSERT_EQ(counted.status, 0);
    ASSERT_TRUE(mount);
    ASSERT_TRUE(sizes);

    std::istringstream mountWords(found.text);
    std::string target, source, type;
    mountWords >> target >> source >> type;
    EXPECT_EQ(mount->mountPoint, target);
    EXPECT_EQ(mount->source, source);
    EXPECT_EQ(mount->type, type);

    std::istringstream sizeWords(counted.text);
    std::uint64_t total = 0, free = 0, blockSize = 0;
    sizeWords >> total >> free >> blockSize;
    EXPECT_EQ(sizes->totalBlocks, total);
    EXPECT_EQ(sizes->blockSize, blockSize);
    // Other processes write to the same disk meanwhile.
    EXPECT_NEAR(static_cast<double>(sizes->freeBlocks), static_cast<double>(free), total / 100.0);
    // Blocks reserved for privileged users are free but not available, so the two may differ in
    // this direction only.
    EXPECT_LE(sizes->availableBlocks, sizes->freeBlocks);
    EXPECT_FALSE(fileSystemSizes(path + "/missing"));
    EXPECT_FALSE(fileSystemSizes(""));
}

TEST(VolumeControl, SystemRequestsOnAPlainFolderFail)
{
    TemporaryFolder const folder;
    std::uint32_t answer = 0;
    SystemControlRequester requester;
    // Fails when the folder is opened, before any request is sent, so the errno is certain.
    EXPECT_EQ(requester.request(folder.path() + "/missing", _IOR('w', 3, std::uint32_t), &answer), ENOENT);
    // Here the folder opens and the request itself is refused, with an errno that depends on the
    // file system beneath it.
    EXPECT_NE(requester.request(folder.path(), _IOR('w', 3, std::uint32_t), &answer), 0);
}

TEST(VolumeControl, SystemEjectorReportsAFolderThatIsNoMountOnItsOwnThread)
{
    // A fresh folder is never a mount point, so umount2 refuses it (EINVAL,
    // or EPERM without privileges) and the medium step is never reached.
    TemporaryFolder const folder;
    Mount mount;
    mount.mountPoint = folder.path();
    mount.device = makedev(0, 0);
    // Shared because the completion is a std::function, which needs a callable that can be copied,
    // and a promise can only be moved.
    auto const result = std::make_shared<std::promise<std::pair<int, std::thread::id>>>();
    std::future<std::pair<int, std::thread::id>> answer = result->get_future();
    SystemVolumeEjector ejector;
    // The 0 says only that the thread was started; the failure to unmount arrives through the
    // completion.
    ASSERT_EQ(ejector.eject(mount, [result](int error) { result->set_value({error, std::this_thread::get_id()}); }), 0);
    // Blocks until the completion has run, so the detached thread is done with the mount before
    // the folder goes.
    auto const [error, thread] = answer.get();
    EXPECT_TRUE(error == EINVAL || error == EPERM) << error;
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_TRUE(fs::is_directory(folder.path()));
}

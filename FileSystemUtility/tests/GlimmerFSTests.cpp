// glimmer_fs as the system runs it: the built program over fixture sysfs and
// udev trees (exit status, standard output byte for byte, standard error),
// real unmounts where a user namespace or loop devices are allowed, and the
// machine's own block devices.
#include "FileSystemUtility/GlimmerFS.h"

#include "Devices/Volumes.h"

#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

// POSIX leaves it to the program to declare this variable. runProgram copies it, filtered, for the
// child.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The status stays -1 when the program could not be started or was ended by a signal. A real exit
// status lies between 0 and 255, so -1 never matches an expected one.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until the stream ends instead of asking for a size, which matters for files under /proc
// that report a size of 0. A file that cannot be opened gives an empty string, so callers that
// need it must check.
std::string fileText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the missing parent folders first. The stream is a temporary, closed at the end of its
// statement, so the text is in the file before a program started afterwards reads it.
void writeSystemText(std::string const& path, std::string const& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the built program under the name `invokedAs`, with the test settings
// given and none inherited.
Outcome runProgram(std::vector<std::string> const& arguments, std::vector<std::string> const& settings = {},
                   std::string const& invokedAs = "glimmer_fs")
{
    // Output goes to files rather than pipes, so the child cannot stall on a full pipe while this
    // process only waits for it. Separate files let the tests check standard output and standard
    // error each on its own.
    TemporaryFolder const folder;
    std::string const outPath = folder.path() + "/out", errPath = folder.path() + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The first argument is the name the program sees, not the file that is started; the usage
    // text repeats it. The array only borrows the strings' memory, so `invokedAs` and `arguments`
    // must stay unchanged until the spawn has returned.
    std::vector<char*> argv{const_cast<char*>(invokedAs.c_str())};
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // "GLIMMER_FS_" is 11 characters long. Dropping such variables keeps a setting exported in the
    // developer's shell from redirecting a run, and lets a run without settings see the machine's
    // real trees.
    for (char** each = environ; *each; ++each)
        if (std::string_view(*each).substr(0, 11) != "GLIMMER_FS_")
            envp.push_back(*each);
    for (std::string const& setting : settings)
        envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);
    Outcome outcome;
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno. The file actions are no
    // longer needed after it, so they are destroyed on both paths before the result is looked at.
    int const spawned = posix_spawn(&pid, GLIMMER_FS, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return outcome;
    int status = 0;
    // A signal can interrupt the wait. Only that case is retried; another error would repeat for
    // ever.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The status word is meaningful as an exit code only after a normal exit. The output files are
    // read after the wait, when the child has written all it will.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = fileText(outPath);
    outcome.err = fileText(errPath);
    return outcome;
}

// The expected text is spelled out here instead of being taken from the program's code, so a
// changed byte in the real usage text makes the tests fail.
std::string usageText(std::string const& program)
{
    return "usage: " + program + " action_arg device_arg [mount_point_arg] [Flags]\n"
           "action_arg:\n"
           "       -p (Probe)\n"
           "       -m (Mount)\n"
           "       -u (Unmount)\n";
}

// A sysfs tree with the block devices disk3 (1:3) and disk5 (1:5, which udev
// never saw), and udev's database entry of disk3 with the properties given
// beside the lines every entry has.
class Fixture {
public:
    // An empty optional leaves the property's line out, while an empty string writes the key with
    // nothing after the "=". The probe must tell the two apart for the GUID, and refuses both for
    // the hint.
    Fixture(std::optional<std::string> const& hint, std::optional<std::string> const& guid)
    {
        // The number in the "dev" file ties a device to its database entry: disk3 holds 1:3 and
        // its entry is "b1:3". For disk5 there is no "b1:5", so its probe finds no properties
        // although the device exists.
        writeSystemText(folder_.path() + "/sys/class/block/disk3/dev", "1:3\n");
        writeSystemText(folder_.path() + "/sys/class/block/disk5/dev", "1:5\n");
        // Only the "E:" lines are properties. The others surround them as in a real entry, so the
        // reader has to pass over them.
        std::string entry = "S:disk/by-id/usb-VORN_GD-1\nI:52301\nE:ID_FS_TYPE=udf\n";
        if (hint)
            entry += "E:GLIMMER_CONTENT_HINT=" + *hint + "\n";
        if (guid)
            entry += "E:GLIMMER_GUID=" + *guid + "\n";
        entry += "G:systemd\n";
        writeSystemText(folder_.path() + "/run/udev/data/b1:3", entry);
        // The mount point is a real, empty folder, so the tests can also see whether an action
        // left something in it.
        fs::create_directories(mountPoint());
    }
    // All three roots are given, so that a fixture run takes no device, property or mount from the
    // machine. The names must match those that the test build of the program reads from its
    // environment.
    std::vector<std::string> settings() const
    {
        return {"GLIMMER_FS_SYS_ROOT=" + folder_.path() + "/sys", "GLIMMER_FS_RUN_ROOT=" + folder_.path() + "/run",
                "GLIMMER_FS_PROC_ROOT=" + folder_.path() + "/proc"};
    }
    std::string mountPoint() const { return folder_.path() + "/mnt"; }
    std::string path(std::string const& relative) const { return folder_.path() + "/" + relative; }
    // The mount table: one line per mount, "TYPE MAJOR:MINOR POINT", in
    // mount order.
    void mounts(std::vector<std::array<std::string, 3>> const& lines) const
    {
        std::string table;
        // The ids only need to differ, so they count up from 40. A first entry {"udf", "1:3",
        // "/t/mnt"} becomes "40 20 1:3 / /t/mnt rw,relatime shared:5 - udf /dev/disk3 ro"; the
        // file system type stands after the lone dash, as in the kernel's own table.
        int id = 40;
        for (auto const& [type, device, point] : lines)
            table += std::to_string(id++) + " 20 " + device + " / " + point + " rw,relatime shared:5 - " + type +
                     " /dev/disk3 ro\n";
        // Each call replaces the whole table. Until the first call the fixture has no mount table
        // at all.
        writeSystemText(folder_.path() + "/proc/self/mountinfo", table);
    }

private:
    TemporaryFolder folder_;
};

// Looks in the real mount table of the test process, not in a fixture's, so it shows what truly
// happened on the machine.
bool mounted(std::string const& mountPoint)
{
    for (Devices::Mount const& mount : Devices::parseMountInfo(fileText("/proc/self/mountinfo")))
        if (mount.mountPoint == mountPoint)
            return true;
    return false;
}

} // namespace

// Each row starts the built program once over its own fixture and compares exit status, output and
// usage text. The rows cover names to print, hints that are nearly right, device names that are no
// kernel names, and malformed argument lists.
TEST(GlimmerFS, ArgumentsProbesAndTheirExitStatuses)
{
    std::optional<std::string> const none;
    std::string const glimmer = "GLIMMER";
    std::string const guid = "0123ABCD";
    // With the six bytes of "/dev/r" this makes exactly 1023, the longest path allowed. It gets as
    // far as the probe, which finds no such device (254); one more "d" is refused as an argument
    // (250).
    std::string const longest(1017, 'd');
    struct Case {
        std::vector<std::string> arguments;
        // The hint must match exactly: a longer word, other case, a trailing space or an empty
        // value each give 254, even with a good GUID beside it.
        std::optional<std::string> hint, guid;
        int status;
        // In the row with control characters the literal is split before the "c", because a hex
        // escape would take that letter as one more digit.
        std::string out;
        bool usage;
        // When set, the scripted unmounter answers this. The row with "-u" and no mount point sets
        // it to success, so reaching the unmounter would show as 253; the expected 250 shows that
        // the missing argument stopped it earlier.
        std::optional<std::string> unmountAnswer = std::nullopt;
    } const cases[] = {
        {{"-p", "disk3"}, glimmer, guid, 255, "OMBRA0123ABCD", false},
        {{"-p", "disk3"}, glimmer, none, 255, "OMBRA_GUID_UNKNOWN", false},
        {{"-p", "disk3"}, glimmer, "", 255, "OMBRA", false},
        {{"-p", "disk3"}, glimmer, "a/b\t\x7f" "c", 255, "OMBRAa_b__c", false},
        {{"-p", "disk3"}, glimmer, std::string(300, 'G'), 255, "OMBRA" + std::string(255, 'G'), false},
        {{"-p", "disk3"}, "GLIMMERX", guid, 254, "", false},
        {{"-p", "disk3"}, "glimmer", guid, 254, "", false},
        {{"-p", "disk3"}, "GLIMMER ", guid, 254, "", false},
        {{"-p", "disk3"}, "GLIMMER" + std::string(300, 'X'), guid, 254, "", false},
        {{"-p", "disk3"}, "", guid, 254, "", false},
        {{"-p", "disk3"}, none, guid, 254, "", false},
        {{"-p", "disk5"}, glimmer, guid, 254, "", false},
        {{"-p", "disk9"}, glimmer, guid, 254, "", false},
        {{"-p", "../disk3"}, glimmer, guid, 254, "", false},
        {{"-p", "a/b"}, glimmer, guid, 254, "", false},
        {{"-p", "block/disk3"}, glimmer, guid, 254, "", false},
        {{"-p", ""}, glimmer, guid, 254, "", false},
        {{"-p", "disk3 "}, glimmer, guid, 254, "", false},
        {{"-p", longest}, glimmer, guid, 254, "", false},
        {{"-p", longest + "d"}, glimmer, guid, 250, "", false},
        {{"-p", std::string(1020, 'd')}, glimmer, guid, 250, "", false},
        {{"-p", "disk3", "/mnt/x", "-f", "-g"}, glimmer, guid, 255, "OMBRA0123ABCD", false},
        {{"-m", "disk3"}, glimmer, guid, 250, "", false},
        {{"-m", "disk3", "MOUNT"}, glimmer, guid, 253, "", false},
        {{"-m", "disk3", "MOUNT", "-f"}, glimmer, guid, 253, "", false},
        {{"-u", "disk3"}, glimmer, guid, 250, "", false, "0"},
        {{"-M", "disk3", "/mnt/x"}, glimmer, guid, 250, "", true},
        {{"-P", "disk3"}, glimmer, guid, 250, "", true},
        {{"p", "disk3"}, glimmer, guid, 250, "", true},
        {{"-", "disk3"}, glimmer, guid, 250, "", true},
        {{"-pp", "disk3"}, glimmer, guid, 250, "", true},
        {{"", "disk3"}, glimmer, guid, 250, "", true},
        {{"-p"}, glimmer, guid, 250, "", true},
        {{}, glimmer, guid, 250, "", true},
    };
    for (Case const& c : cases) {
        Fixture const fixture(c.hint, c.guid);
        std::vector<std::string> arguments = c.arguments;
        // The table cannot hold the real folder, whose path is known only once the fixture exists,
        // so "MOUNT" stands in its place and is swapped in a copy.
        for (std::string& argument : arguments)
            if (argument == "MOUNT")
                argument = fixture.mountPoint();
        std::vector<std::string> settings = fixture.settings();
        if (c.unmountAnswer)
            settings.push_back("GLIMMER_FS_UNMOUNT_ANSWER=" + *c.unmountAnswer);
        // Built from the table's arguments, so a failure shows "MOUNT" and not a temporary path.
        // Each is cut at 40 characters because some rows have names of over a thousand.
        std::string trace;
        for (std::string const& argument : c.arguments)
            trace += "[" + argument.substr(0, 40) + "] ";
        SCOPED_TRACE(trace + "hint " + c.hint.value_or("(none)").substr(0, 40));
        Outcome const outcome = runProgram(arguments, settings);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, c.usage ? usageText("glimmer_fs") : "");
        // The mount action mounts nothing.
        EXPECT_FALSE(mounted(fixture.mountPoint()));
        // Together with the mount table this covers both ways to leave a trace: a mount over the
        // folder and a file inside it.
        EXPECT_TRUE(fs::is_empty(fixture.mountPoint()));
    }

    // The usage text names the program as it was invoked.
    Outcome const byPath = runProgram({"-x", "disk3"}, {}, GLIMMER_FS);
    // No settings are needed: the unknown action letter is refused before the device is looked up.
    EXPECT_EQ(byPath.status, 250);
    EXPECT_EQ(byPath.err, usageText(GLIMMER_FS));
}

// Unmount takes only the Glimmer disc of the device at that point: the
// probe recognises the device, the latest mount there is on its device
// number, with a type a Glimmer disc is mounted with.
TEST(GlimmerFS, UnmountsOnlyTheGlimmerVolumeOfTheDevice)
{
    std::string const glimmer = "GLIMMER";
    // The number is made from the platform's own EBUSY, since the scripted unmounter reads its
    // answer as decimal text.
    std::string const busy = std::to_string(EBUSY);
    struct Case {
        // Names the row in a failure message, since most rows share the same device and hint.
        char const* what;
        std::string device;
        std::optional<std::string> hint;
        // "MOUNT" is the fixture's mount point.
        std::vector<std::array<std::string, 3>> mounts;
        // Rows that must be refused still answer "0", success. If the program wrongly got as far
        // as unmounting, the status would be 253 instead of 254, so the row also proves that the
        // unmounter was not called.
        std::string answer;
        int status;
    } const cases[] = {
        {"the disc's UDF volume", "disk3", glimmer, {{"udf", "1:3", "MOUNT"}}, "0", 253},
        {"the disc file system's own type", "disk3", glimmer, {{"glimmer", "1:3", "MOUNT"}}, "0", 253},
        {"through the user-space driver", "disk3", glimmer, {{"fuse.glimmer_fs", "1:3", "MOUNT"}}, "0", 253},
        {"busy", "disk3", glimmer, {{"udf", "1:3", "MOUNT"}}, busy, 255},
        {"a tmpfs at the point", "disk3", glimmer, {{"tmpfs", "1:3", "MOUNT"}}, "0", 254},
        {"another device at the point", "disk3", glimmer, {{"udf", "1:5", "MOUNT"}}, "0", 254},
        {"the disc mounted elsewhere", "disk3", glimmer, {{"udf", "1:3", "/elsewhere"}}, "0", 254},
        {"another volume mounted over it", "disk3", glimmer, {{"udf", "1:3", "MOUNT"}, {"tmpfs", "0:50", "MOUNT"}},
         "0", 254},
        {"nothing mounted", "disk3", glimmer, {}, "0", 254},
        {"a device that is no Glimmer disc", "disk3", "OTHER", {{"udf", "1:3", "MOUNT"}}, "0", 254},
        {"a device that does not exist", "nosuchdevice", glimmer, {{"udf", "1:3", "MOUNT"}}, "0", 254},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture const fixture(c.hint, "0123ABCD");
        std::vector<std::array<std::string, 3>> mounts = c.mounts;
        // Only the third element, the mount point, is swapped. "/elsewhere" stays as it is and so
        // never equals the folder passed to the program.
        for (auto& mount : mounts)
            if (mount[2] == "MOUNT")
                mount[2] = fixture.mountPoint();
        fixture.mounts(mounts);
        std::vector<std::string> settings = fixture.settings();
        settings.push_back("GLIMMER_FS_UNMOUNT_ANSWER=" + c.answer);
        Outcome const outcome = runProgram({"-u", c.device, fixture.mountPoint()}, settings);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
    }

    // A FIFO where udev's data file should be is no data: the probe answers
    // at once instead of waiting for a writer.
    Fixture const fixture(glimmer, "0123ABCD");
    // mkfifo fails on a name that exists, so the regular entry has to go first.
    fs::remove(fixture.path("run/udev/data/b1:3"));
    ASSERT_EQ(::mkfifo(fixture.path("run/udev/data/b1:3").c_str(), 0600), 0);
    // The mount itself is right in device, type and place, so the refusal of "-u" below can come
    // only from the probe.
    fixture.mounts({{"udf", "1:3", fixture.mountPoint()}});
    std::vector<std::string> settings = fixture.settings();
    settings.push_back("GLIMMER_FS_UNMOUNT_ANSWER=0");
    EXPECT_EQ(runProgram({"-p", "disk3"}, settings).status, 254);
    // Unmounting probes first, so it would hang on the same FIFO if the reader waited.
    EXPECT_EQ(runProgram({"-u", "disk3", fixture.mountPoint()}, settings).status, 254);
}

// Calls the function directly, because some of these GUIDs could not pass through a fixture: a
// newline would end the property's line in the database entry.
TEST(GlimmerFS, VolumeNamesStayOneFolderNameInTheirRoom)
{
    std::string const accented = "\xc3\xa9"; // two bytes
    struct Case {
        std::optional<std::string> guid;
        // After 254 letters the two-byte character takes bytes 255 and 256, so the cut drops it
        // and 254 letters remain. After 253 it ends exactly at byte 255 and stays. The name with a
        // zero byte is given its length of 3, since a plain literal would end at the zero.
        std::string name;
    } const cases[] = {
        {std::nullopt, "OMBRA_GUID_UNKNOWN"},
        {"0123ABCD", "OMBRA0123ABCD"},
        {"a/b\n", "OMBRAa_b_"},
        {std::string("x\0y", 3), "OMBRAx_y"},
        {"\x1f\x20\x7e\x7f", "OMBRA_ ~_"},
        {accented, "OMBRA" + accented},
        {std::string(255, 'A'), "OMBRA" + std::string(255, 'A')},
        {std::string(300, 'A'), "OMBRA" + std::string(255, 'A')},
        // A character across the 255th byte is left out whole.
        {std::string(254, 'A') + accented + "tail", "OMBRA" + std::string(254, 'A')},
        {std::string(253, 'A') + accented + "tail", "OMBRA" + std::string(253, 'A') + accented},
        // Bytes that are no characters are cut where the room ends.
        {std::string(300, '\x80'), "OMBRA" + std::string(255, '\x80')},
    };
    for (Case const& c : cases) {
        std::string const name = GlimmerFS::volumeName(c.guid);
        EXPECT_EQ(name, c.name) << c.guid.value_or("(none)").substr(0, 40);
        // The longest rows reach the limit itself: 5 bytes of prefix and 255 of GUID make 260.
        EXPECT_LE(name.size(), GlimmerFS::maximumVolumeNameLength);
    }
}

// Runs the program against a real mount without being root. The mount lives in a namespace of its
// own that ends with the script, so the machine's mount table is never touched and nothing has to
// be unmounted afterwards.
TEST(GlimmerFS, LeavesATemporaryFileSystemInAUserNamespaceMounted)
{
    // Tries the same kind of namespace with a command that does nothing. A system that forbids it
    // skips the test instead of failing it.
    if (runCommand("unshare --user --map-root-user --mount true 2>/dev/null").status != 0)
        GTEST_SKIP() << "unprivileged user and mount namespaces are not allowed here";
    TemporaryFolder const folder;
    // This folder is outside the tmpfs that the script mounts on "mnt", so the tables and statuses
    // written here can still be read after the namespace is gone.
    std::string const top = folder.path();
    fs::create_directories(top + "/mnt");
    fs::create_directories(top + "/plain");
    // A tmpfs is no Glimmer disc, busy or not, and a folder that is no
    // mount point none either: each is refused and the tmpfs stays.
    std::string const script = "mount -t tmpfs none \"$1/mnt\" || exit 90\n"
                               "cat /proc/self/mountinfo > \"$1/before\"\n"
                               "(cd \"$1/mnt\" && \"$2\" -u x \"$1/mnt\"); echo $? > \"$1/busy\"\n"
                               "\"$2\" -u x \"$1/mnt\"; echo $? > \"$1/unmounted\"\n"
                               "cat /proc/self/mountinfo > \"$1/after\"\n"
                               "\"$2\" -u x \"$1/plain\"; echo $? > \"$1/plain-status\"\n";
    // The script goes into a file and takes the folder as $1 and the program as $2, which spares a
    // second level of quoting inside the shell command.
    writeSystemText(top + "/script", script);
    CommandOutput const run = runCommand("unshare --user --map-root-user --mount sh '" + top + "/script' '" + top +
                                             "' '" GLIMMER_FS "'",
                                         true);
    // Status 90 is the script's own mark for a failed mount. It keeps "cannot be tested here"
    // apart from a real failure, which the assertion below reports.
    if (run.status == 90)
        GTEST_SKIP() << "no tmpfs can be mounted in the namespace: " << run.text;
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run.text, "");
    // Reads the copies of the mount table that the script saved. The test process is outside the
    // namespace, and its own table would not list the tmpfs.
    auto const listed = [&](std::string const& table) {
        for (Devices::Mount const& mount : Devices::parseMountInfo(fileText(top + "/" + table)))
            if (mount.mountPoint == top + "/mnt")
                return true;
        return false;
    };
    // Shows that the tmpfs was really there to begin with; without this, the two refusals would
    // prove nothing about a mounted volume.
    EXPECT_TRUE(listed("before"));
    // Here the unmount was asked for from a shell standing inside the mount. The status must still
    // be the refusal, 254, and not 255, which a tried and failed unmount would give.
    EXPECT_EQ(fileText(top + "/busy"), "254\n");
    EXPECT_EQ(fileText(top + "/unmounted"), "254\n");
    EXPECT_TRUE(listed("after"));
    EXPECT_EQ(fileText(top + "/plain-status"), "254\n");
}

// The one test that unmounts for real: a UDF image on a loop device, with a database entry made up
// for it. It needs root, the loop driver and the UDF tools, and skips at the first one missing.
TEST(GlimmerFS, ProbesAndUnmountsAUDFImageOnALoopDevice)
{
    if (::geteuid() != 0 || ::access("/dev/loop-control", R_OK | W_OK) != 0)
        GTEST_SKIP() << "loop devices cannot be attached here";
    if (runCommand("command -v mkudffs losetup >/dev/null").status != 0)
        GTEST_SKIP() << "mkudffs or losetup is missing (scripts/setup installs udftools)";
    TemporaryFolder const folder;
    std::string const image = folder.path() + "/disc.udf";
    // The label plays no part in the probe, which goes by the device's properties; the entry
    // written further down is what makes this a Glimmer disc.
    CommandOutput const made = runCommand("truncate -s 2M '" + image + "' && mkudffs --media-type=hd --label=GLIMMER '" +
                                              image + "' >/dev/null",
                                          true);
    ASSERT_EQ(made.status, 0) << made.text;
    // losetup picks the first free device and prints its node, which is the only way to learn
    // which one it was.
    CommandOutput const attached = runCommand("losetup -f --show '" + image + "'");
    if (attached.status != 0 || attached.lines.empty())
        GTEST_SKIP() << "no loop device could be attached";
    std::string const node = attached.lines.front();
    std::string const mountPoint = folder.path() + "/mnt";
    fs::create_directories(mountPoint);
    // Failed assertions and skips return from the test, so the clean-up sits in a destructor. The
    // unmount comes first, as a mounted device is still in use; its error text is dropped because
    // there is often nothing left to unmount. Being declared after the folder, the object is
    // destroyed before it, while the image still exists.
    struct Detach {
        std::string node, mountPoint;
        ~Detach()
        {
            runCommand("umount '" + mountPoint + "' 2>/dev/null");
            runCommand("losetup -d '" + node + "'");
        }
    } const detach{node, mountPoint};
    // The program takes the bare device name and adds "/dev/" itself: "/dev/loop0" becomes
    // "loop0".
    std::string const name = node.substr(node.rfind('/') + 1);
    // The kernel's file ends in a newline, for example "7:0\n", which must be cut off below to get
    // the entry's name "b7:0".
    std::string const number = fileText("/sys/class/block/" + name + "/dev");
    ASSERT_FALSE(number.empty());
    std::string const run = folder.path() + "/run";
    writeSystemText(run + "/udev/data/b" + number.substr(0, number.find('\n')),
              "E:GLIMMER_CONTENT_HINT=GLIMMER\nE:GLIMMER_GUID=CAFE0042\n");

    // Only the database root is replaced. The device number still comes from the real sysfs, so
    // the made-up entry must carry the number of the attached device.
    Outcome const probed = runProgram({"-p", name}, {"GLIMMER_FS_RUN_ROOT=" + run});
    EXPECT_EQ(probed.status, 255);
    EXPECT_EQ(probed.out, "OMBRACAFE0042");
    EXPECT_EQ(probed.err, "");
    // The system's database has no such properties.
    EXPECT_EQ(runProgram({"-p", name}).status, 254);

    // File systems that need no device have "nodev" before the tab, and each name ends its line,
    // so this matches "udf" alone. The check comes late so that the probe above is tested even on
    // a kernel without UDF.
    if (fileText("/proc/filesystems").find("\tudf\n") == std::string::npos)
        GTEST_SKIP() << "the kernel has no UDF file system: the image was probed, not mounted";
    CommandOutput const mountedImage = runCommand("mount -t udf -o ro '" + node + "' '" + mountPoint + "'", true);
    if (mountedImage.status != 0)
        GTEST_SKIP() << "the image cannot be mounted: " << mountedImage.text;
    ASSERT_TRUE(mounted(mountPoint));
    // No scripted answer is set, so the real unmounter works on the real mount table. The status
    // and the table are both checked: 253 alone would only show what the program claims.
    Outcome const unmounted = runProgram({"-u", name, mountPoint}, {"GLIMMER_FS_RUN_ROOT=" + run});
    EXPECT_EQ(unmounted.status, 253);
    EXPECT_EQ(unmounted.err, "");
    EXPECT_FALSE(mounted(mountPoint));
}

// Runs without settings against the machine's real sysfs and udev database, to show that ordinary
// drives are not taken for Glimmer discs. It expects that no such disc is in a drive.
TEST(GlimmerFS, NoDriveOfTheMachineProbesAsAGlimmerDisc)
{
    // The flags leave out the heading line and the partitions and print bare names, the form in
    // which the program takes a device.
    CommandOutput const listed = runCommand("lsblk -ndo NAME 2>/dev/null");
    for (std::string const& name : listed.lines) {
        if (name.empty())
            continue;
        Outcome const outcome = runProgram({"-p", name});
        EXPECT_EQ(outcome.status, 254) << name;
        EXPECT_EQ(outcome.out, "") << name;
        EXPECT_EQ(outcome.err, "") << name;
    }
}

// Volume classification, sizes, writability, the disc's system information
// and ejecting, over fixture mount tables and sysfs trees that describe a
// folder of a temporary directory as a volume of some kind.
#include "ConverterLibrary/LumoVolumeUtilities.h"

#include "Devices/VolumeControl.h"
#include "Devices/Volumes.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Utilities = LumoVolumeUtilities;

namespace {

// Parent folders are made first, so a caller can name a deep path such as proc/self/mountinfo in
// an empty folder. An existing file is truncated, which lets a test swap the mount table halfway.
// The stream is a temporary, so the text is flushed and closed before the function returns and the
// tested code can read it.
void writeText(std::string const& path, std::string const& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string readText(std::string const& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The constructor is not explicit, so the case tables can write a volume as a bare list: {"udf"}
// is a fixed disk mounted rw, {"vfat", true} a removable one.
struct VolumeDescription {
    VolumeDescription(std::string type, bool removable = false, std::string vendor = {}, std::string model = {},
                      std::string options = "rw", std::string name = "vol")
        : type(std::move(type)), removable(removable), vendor(std::move(vendor)), model(std::move(model)),
          options(std::move(options)), name(std::move(name))
    {
    }
    std::string type;
    bool removable;
    // An empty vendor or model means that the fixture writes no such sysfs file at all, not an
    // empty one.
    std::string vendor;
    std::string model;
    // Goes into the mount's own option field of the mount table, for example "ro,nosuid".
    std::string options;
    std::string name;
};

// A folder "vol" of a temporary directory, mounted (in the fixture mount
// table) as a volume of the given type from /dev/sdb1, whose disk sysfs
// describes; the system roots point at the fixture while it lives.
class VolumeFixture {
public:
    explicit VolumeFixture(VolumeDescription const& description)
        : volume(folder_.path() + "/" + description.name)
    {
        fs::create_directories(volume);
        // The folder's real device number goes into the mount table and names the sysfs link, so
        // both agree with what stat reports for any path in the volume. A made-up number would
        // match neither.
        struct stat info;
        ::stat(volume.c_str(), &info);
        std::string const device = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
        // Fields of mountinfo are separated by spaces, and a space within a path is written as
        // octal \040. A folder "MY DISC" therefore appears as MY\040DISC; unescaped, it would
        // shift every field after it.
        std::string escaped;
        for (char c : volume)
            escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        // Mount 1 is the root and mount 2, its child, is the volume; both carry the same device
        // number, so only the mount point tells them apart. The description's options stand before
        // the dash, while the file system's own options after the source stay rw.
        writeText(folder_.path() + "/proc/self/mountinfo", "1 0 " + device + " / / rw - ext4 /dev/root rw\n" + "2 1 " +
                                                               device + " / " + escaped + " " + description.options +
                                                               " - " + description.type + " /dev/sdb1 rw\n");
        // The sysfs tree has the kernel's shape: removable, vendor and model belong to the disk
        // sdb, and the partition sdb1 is a folder within it.
        std::string const disk = folder_.path() + "/sys/devices/usb1/block/sdb";
        writeText(disk + "/removable", description.removable ? "1\n" : "0\n");
        if (!description.vendor.empty())
            writeText(disk + "/device/vendor", description.vendor + "\n");
        if (!description.model.empty())
            writeText(disk + "/device/model", description.model + "\n");
        writeText(disk + "/sdb1/partition", "1\n");
        fs::create_directories(folder_.path() + "/sys/dev/block");
        // The link named by device number leads to the partition, not the disk, so the disk's
        // attributes are found one level above its target.
        fs::create_symlink(disk + "/sdb1", folder_.path() + "/sys/dev/block/" + device);
        // The roots are switched only after the whole tree is written. They are global to the
        // process and the destructor resets them, so two fixtures must not overlap: the first to
        // go would take the roots away from the other.
        Devices::setSystemRoots({folder_.path() + "/proc", folder_.path() + "/sys"});
    }
    ~VolumeFixture() { Devices::setSystemRoots({}); }

    std::string const& top() const { return folder_.path(); }
    void makeDirectory(std::string const& relative) const { fs::create_directories(volume + "/" + relative); }
    void makeFile(std::string const& relative) const { writeText(volume + "/" + relative, "x"); }

private:
    // Must stay declared before volume, whose initializer reads this folder's path; members are
    // initialized in order of declaration.
    TemporaryFolder folder_;

public:
    std::string const volume;
};

// Sets the UDF driver version for the life of the object and decides again.
class DriverVersion {
public:
    explicit DriverVersion(std::optional<std::string> version)
    {
        // The version is captured by value because the source stays installed after the
        // constructor's parameter is gone.
        Utilities::setUDFDriverVersionSource([version] { return version; });
        Utilities::checkUDFDriverVersion();
    }
    ~DriverVersion()
    {
        // Dropping the source is not enough, since the decision is stored. Checking again replaces
        // it, so that a case with 1.4.5 does not leave the cases after it with an incapable
        // driver.
        Utilities::setUDFDriverVersionSource(nullptr);
        Utilities::checkUDFDriverVersion();
    }
};

// Gathers the name of every test that says yes. Comparing the whole set catches a wrong yes as
// well as a missing one: a card expected as MSDOS and Removeable fails if Tessel answers too.
std::set<std::string> classify(std::string const& path)
{
    struct Test {
        char const* name;
        bool (*test)(std::string const&);
    } const tests[] = {
        {"HFS", Utilities::volumeIsHFS},         {"NFS", Utilities::volumeIsNFS},
        {"AFP", Utilities::volumeIsAFP},         {"UFS", Utilities::volumeIsUFS},
        {"Xsan", Utilities::volumeIsXsan},       {"MSDOS", Utilities::volumeIsMSDOS},
        {"Glimmer", Utilities::volumeIsGlimmer}, {"UDF", Utilities::volumeIsUDF},
        {"Zent", Utilities::volumeIsZent},       {"TRXQ9", Utilities::volumeIsTRXQ9},
        {"Jotcard", Utilities::volumeIsJotcard}, {"Tessel", Utilities::volumeIsTesselMemoryCard},
        {"Removeable", Utilities::volumeIsRemoveable},
    };
    std::set<std::string> answers;
    for (Test const& test : tests)
        if (test.test(path))
            answers.insert(test.name);
    return answers;
}

} // namespace

TEST(VolumeUtilities, VolumesAreClassifiedByTypeDeviceAndLayout)
{
    std::string const capable = "1.4.6";
    // Each row builds a volume, adds folders and files to it, sets the driver version and names
    // the full set of answers. Neighbouring rows differ in one condition: the MIDUN disc is UDF
    // and Zent with driver 1.4.6 but nothing at all with 1.4.5, and the card layout gives Tessel
    // on a removable FAT volume but not on a fixed one or on ext4.
    struct Case {
        char const* label;
        VolumeDescription volume;
        std::vector<std::string> directories;
        std::vector<std::string> files;
        std::string driver;
        std::set<std::string> expected;
    } const cases[] = {
        {"disc in UDF mode", {"udf"}, {"MIDUN"}, {}, capable, {"UDF", "Zent"}},
        {"same disc, old driver", {"udf"}, {"MIDUN"}, {}, "1.4.5", {}},
        {"folder in another case", {"udf"}, {"Midun"}, {}, capable, {"UDF", "Zent"}},
        {"UDF without the folder", {"udf"}, {}, {}, capable, {"UDF"}},
        {"MIDUN is a file", {"udf"}, {}, {"MIDUN"}, capable, {"UDF"}},
        {"external drive", {"udf", true, "VORN", "TRX-Q9"}, {}, {}, capable, {"UDF", "TRXQ9", "Removeable"}},
        {"another drive", {"udf", true, "VORN", "TRX-Q8"}, {}, {}, capable, {"UDF", "Removeable"}},
        {"card", {"vfat", true}, {"Klob/CLPR"}, {"Klob/MEDIAPRO.XML"}, capable,
         {"MSDOS", "Tessel", "Removeable"}},
        {"card, other case", {"msdos", true}, {"KLOB/clpr"}, {"KLOB/mediapro.xml"}, capable,
         {"MSDOS", "Tessel", "Removeable"}},
        {"card as fat", {"fat", true}, {"Klob/CLPR"}, {"Klob/MEDIAPRO.XML"}, capable, {"MSDOS", "Tessel", "Removeable"}},
        {"card layout on a fixed disk", {"vfat"}, {"Klob/CLPR"}, {"Klob/MEDIAPRO.XML"}, capable, {"MSDOS"}},
        {"card without MEDIAPRO.XML", {"vfat", true}, {"Klob/CLPR"}, {}, capable, {"MSDOS", "Removeable"}},
        {"card without CLPR", {"vfat", true}, {"Klob"}, {"Klob/MEDIAPRO.XML"}, capable, {"MSDOS", "Removeable"}},
        {"card layout on ext4", {"ext4", true}, {"Klob/CLPR"}, {"Klob/MEDIAPRO.XML"}, capable, {"Removeable"}},
        {"memory card", {"exfat", true}, {"JCVORN/KEL/OMBRA/MEMDISC"}, {}, capable, {"Jotcard", "Removeable"}},
        {"memory card, other case", {"vfat"}, {"jcvorn/kel/ombra/memdisc"}, {}, capable, {"MSDOS", "Jotcard"}},
        {"memory card path cut short", {"vfat"}, {"JCVORN/KEL/OMBRA"}, {}, capable, {"MSDOS"}},
        {"disc file system", {"glimmer", true}, {}, {}, capable, {"Glimmer", "Removeable"}},
        {"disc file system on FUSE", {"fuse.glimmer_fs"}, {}, {}, capable, {"Glimmer"}},
        {"disc file system by name", {"GLIMMER"}, {}, {}, capable, {"Glimmer"}},
        {"network", {"nfs4"}, {}, {}, capable, {"NFS"}},
        {"network, version 3", {"nfs"}, {}, {}, capable, {"NFS"}},
        {"HFS+", {"hfsplus"}, {}, {}, capable, {"HFS"}},
        {"plain disk", {"ext4"}, {"MIDUN"}, {}, capable, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        VolumeFixture const fixture(c.volume);
        for (std::string const& directory : c.directories)
            fixture.makeDirectory(directory);
        for (std::string const& file : c.files)
            fixture.makeFile(file);
        // An incapable version makes the check write to stderr; that text has its own test, so
        // here it is captured and dropped.
        testing::internal::CaptureStderr();
        DriverVersion const driver(c.driver);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(classify(fixture.volume), c.expected);
        // Any path on the volume answers for it.
        fixture.makeDirectory("some/folder");
        // The subfolder holds no MIDUN or Klob of its own, so equal answers show that the layout
        // is looked up from the mount point and not from the path given.
        EXPECT_EQ(classify(fixture.volume + "/some/folder"), c.expected);
    }
}

TEST(VolumeUtilities, UDFDriverVersionsFromOnePointFourPointSixAreCapable)
{
    std::string const message = "UDF driver is not capable of handling TRX-Q9 (1.4.6+ required): ";
    struct Case {
        std::optional<std::string> version;
        bool capable;
        bool logged;
    } const cases[] = {
        {"1.4.6", true, false}, {"1.5", true, false},    {"2.0", true, false},   {"1.4.6.1", true, false},
        {"1.4", true, false},   {"1.4.5", false, true},  {"1.3.9", false, true}, {"0.9", false, true},
        {"", false, true},      {"1.4.", false, true},   {"1.x.7", false, true}, {std::nullopt, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.version.value_or("(none)"));
        Utilities::setUDFDriverVersionSource([&] { return c.version; });
        testing::internal::CaptureStderr();
        Utilities::checkUDFDriverVersion();
        std::string const logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Utilities::systemIsZentCapable(), c.capable);
        // The version is dereferenced only in rows that expect a log line, so the row without a
        // version never reaches it. The comparison is exact, so any additional output fails as
        // well.
        EXPECT_EQ(logged, c.logged ? message + *c.version + "\n" : "");
    }
    // Decided once: later questions do not ask the driver again.
    int asked = 0;
    // The source counts its calls through a reference to a local variable, so it has to be
    // replaced before the test ends.
    Utilities::setUDFDriverVersionSource([&] { ++asked; return std::optional<std::string>("1.4.5"); });
    testing::internal::CaptureStderr();
    Utilities::checkUDFDriverVersion();
    EXPECT_FALSE(Utilities::systemIsZentCapable());
    EXPECT_FALSE(Utilities::systemIsZentCapable());
    testing::internal::GetCapturedStderr();
    // One check followed by two questions makes one call in all.
    EXPECT_EQ(asked, 1);
    // The default driver version is capable.
    Utilities::setUDFDriverVersionSource(nullptr);
    // Without this second check the 1.4.5 decision would remain, and later tests would find their
    // UDF volumes unrecognized.
    Utilities::checkUDFDriverVersion();
    EXPECT_TRUE(Utilities::systemIsZentCapable());
}

TEST(VolumeUtilities, MountPointDeviceSizesAndURLOfAVolume)
{
    // The space in the name exercises two encodings at once: \040 when the mount table is read and
    // %20 when the URL is built.
    VolumeFixture const fixture(VolumeDescription("glimmer", false, {}, {}, "rw", "MY DISC"));
    fixture.makeDirectory("Clip");
    std::string const inside = fixture.volume + "/Clip";
    // The expected size is read for the same path from the layer below, because the real size
    // depends on the disk that holds the temporary folder.
    std::optional<Devices::FileSystemSizes> const sizes = Devices::fileSystemSizes(inside);
    ASSERT_TRUE(sizes);

    EXPECT_EQ(Utilities::volumeMountPoint(inside), fixture.volume);
    EXPECT_EQ(Utilities::volumeDevicePath(inside), "/dev/sdb1");
    EXPECT_EQ(Utilities::volumeSize(inside), sizes->totalBlocks * sizes->blockSize);
    // The URL is that of the mount point, with a closing slash, although the path asked about lies
    // in Clip.
    EXPECT_EQ(Utilities::volumeURL(inside), "file://" + fixture.top() + "/MY%20DISC/");
    LumoVolumeAttributes const attributes = Utilities::volumeAttributes(inside);
    EXPECT_EQ(attributes.volumeMountPoint, fixture.volume);
    EXPECT_EQ(attributes.volumeSize, Utilities::volumeSize(inside));
    EXPECT_TRUE(attributes.volumeFreeSpace);
    EXPECT_TRUE(attributes.volumeIsGlimmer);
    EXPECT_EQ(Utilities::volumeIOMediaName(inside), std::nullopt);

    // A path without statistics: no to every test, nothing to every query.
    for (std::string const& path : {std::string(), fixture.volume + "/missing"}) {
        SCOPED_TRACE(path);
        // The missing path lies below a mount point that is in the table, so matching path
        // prefixes alone would give an answer. Nothing may be answered unless the path itself
        // exists.
        EXPECT_TRUE(classify(path).empty());
        EXPECT_TRUE(Utilities::volumeAttributes(path).empty());
        EXPECT_FALSE(Utilities::volumeMountPoint(path));
        EXPECT_FALSE(Utilities::volumeDevicePath(path));
        EXPECT_FALSE(Utilities::volumeSize(path));
        EXPECT_FALSE(Utilities::volumeFreeSpace(path));
        EXPECT_FALSE(Utilities::volumeIOMediaName(path));
        EXPECT_FALSE(Utilities::volumeURL(path));
        EXPECT_FALSE(Utilities::volumeIsWritable(path));
        EXPECT_FALSE(Utilities::directoryIsWritable(path));
        EXPECT_FALSE(Utilities::glimmerInfo(path));
    }
}

// No fixture is made here, so the real mount table is read, and the system's own tools supply the
// expected values.
TEST(VolumeUtilities, TheMachinesOwnVolumeAgreesWithFindmntAndStat)
{
    std::string const path = fs::current_path().string();
    // The options drop the header line, leave out the bracketed subfolder that findmnt adds to the
    // source of bind mounts and btrfs subvolumes, and find the mount that holds the path.
    CommandOutput const found = runCommand("findmnt -nv -o TARGET,SOURCE -T '" + path + "'");
    // Prints total blocks, free blocks and the block size they are counted in; bytes are the
    // product, so 1000 blocks of 4096 make 4096000.
    CommandOutput const counted = runCommand("stat -f -c '%b %f %S' '" + path + "'");
    ASSERT_EQ(found.status, 0);
    ASSERT_EQ(counted.status, 0);
    std::istringstream mountWords(found.text), sizeWords(counted.text);
    std::string target, source;
    // Reading word by word works only while neither the mount point nor the source contains a
    // space.
    mountWords >> target >> source;
    std::uint64_t total = 0, free = 0, blockSize = 0;
    sizeWords >> total >> free >> blockSize;

    EXPECT_EQ(Utilities::volumeMountPoint(path), target);
    EXPECT_EQ(Utilities::volumeDevicePath(path), source);
    EXPECT_EQ(Utilities::volumeSize(path), total * blockSize);
    std::optional<std::uint64_t> const freeSpace = Utilities::volumeFreeSpace(path);
    ASSERT_TRUE(freeSpace);
    // Other processes write to the same disk meanwhile.
    EXPECT_NEAR(static_cast<double>(*freeSpace), static_cast<double>(free * blockSize), total * blockSize / 100.0);
    EXPECT_TRUE(Utilities::volumeURL(path)->starts_with("file:///"));
}

TEST(VolumeUtilities, WritableFoldersAreTestedWithAFileOfTheirOwn)
{
    VolumeFixture const fixture(VolumeDescription("ext4"));
    std::string const folder = fixture.volume;
    std::string const other = fixture.top() + "/precious.txt";
    writeText(other, "user data");
    // Reads the folder anew at each call, so it shows what the preceding step left behind.
    auto listing = [&] {
        std::set<std::string> names;
        for (auto const& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };

    EXPECT_TRUE(Utilities::volumeIsWritable(folder));
    EXPECT_TRUE(Utilities::directoryIsWritable(folder));
    EXPECT_TRUE(listing().empty());

    // What already has the test file's name stays as it is, link or file.
    fs::create_symlink(other, folder + "/.ombraWriteTestFile.tmp");
    // The link leads to a user's file outside the folder. Opening the name for writing would
    // follow it and truncate that file, which the check of its text would reveal.
    EXPECT_TRUE(Utilities::directoryIsWritable(folder));
    EXPECT_TRUE(fs::is_symlink(folder + "/.ombraWriteTestFile.tmp"));
    EXPECT_EQ(readText(other), "user data");
    // The link has to go before the next write, since writeText would follow it and overwrite
    // precious.txt.
    fs::remove(folder + "/.ombraWriteTestFile.tmp");
    writeText(folder + "/.ombraWriteTestFile.tmp", "kept");
    EXPECT_TRUE(Utilities::directoryIsWritable(folder));
    EXPECT_EQ(readText(folder + "/.ombraWriteTestFile.tmp"), "kept");
    EXPECT_EQ(listing(), (std::set<std::string>{".ombraWriteTestFile.tmp"}));

    writeText(folder + "/file", "x");
    // A path to a plain file is not a writable directory, even though the file itself can be
    // written.
    EXPECT_FALSE(Utilities::directoryIsWritable(folder + "/file"));
    if (::geteuid() != 0) {
        // Root may write anywhere, whatever the mode says.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(Utilities::volumeIsWritable(folder));
        EXPECT_FALSE(Utilities::directoryIsWritable(folder));
        // Write permission is given back so that the entries in the folder can be deleted when the
        // temporary folder is cleaned up.
        fs::permissions(folder, fs::perms::owner_all);
    }
}

TEST(VolumeUtilities, ReadOnlyVolumesAreNotWritable)
{
    // Only the mount table says read-only; the folder beneath still accepts writes. A no must
    // therefore come from the mount options, and the folder must stay empty.
    VolumeFixture const fixture(VolumeDescription("udf", false, {}, {}, "ro,nosuid"));
    EXPECT_FALSE(Utilities::volumeIsWritable(fixture.volume));
    EXPECT_FALSE(Utilities::directoryIsWritable(fixture.volume));
    EXPECT_TRUE(fs::is_empty(fixture.volume));
}

namespace {

// Stands in for the control call to a file system: it notes the mount point and request number,
// then returns the set errno. The four answer bytes are copied only on success, so the caller's
// argument must have room for them.
class FakeControlRequester : public Devices::ControlRequester {
public:
    int request(std::string const& mountPoint, unsigned long request, void* argument) override
    {
        asked.push_back({mountPoint, request});
        if (error == 0)
            std::memcpy(argument, answer, sizeof answer);
        return error;
    }
    std::vector<std::pair<std::string, unsigned long>> asked;
    std::uint8_t answer[4] = {};
    int error = 0;
};

// The requester is global, so the destructor resets it even when a failed assertion leaves the
// test early.
class ScopedRequester {
public:
    explicit ScopedRequester(std::shared_ptr<Devices::ControlRequester> requester)
    {
        Devices::setControlRequester(std::move(requester));
    }
    ~ScopedRequester() { Devices::setControlRequester(nullptr); }
};

} // namespace

TEST(VolumeUtilities, DiscSystemInformationComesFromTheDiscFileSystem)
{
    auto const requester = std::make_shared<FakeControlRequester>();
    ScopedRequester const scope(requester);
    // The first three bytes come back in order as frequency index 1, "50i", codec index 4, "MPEG
    // HD HQ", and 2 audio channels.
    std::uint8_t const answer[4] = {0x01, 0x04, 0x02, 0x00};
    std::memcpy(requester->answer, answer, sizeof answer);
    {
        VolumeFixture const fixture(VolumeDescription("fuse.glimmer_fs"));
        fixture.makeDirectory("Clip");
        std::shared_ptr<LumoGlimmerInfo> const info = Utilities::glimmerInfo(fixture.volume + "/Clip");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->systemFrequency(), "50i");
        EXPECT_EQ(info->systemCodec(), "MPEG HD HQ");
        EXPECT_EQ(info->audioChannels(), 2);
        ASSERT_EQ(requester->asked.size(), 1u);
        // The question was about the Clip folder, but the request goes to the mount point.
        EXPECT_EQ(requester->asked[0].first, fixture.volume);
        EXPECT_EQ(requester->asked[0].second, _IOR('w', 3, std::uint32_t));
        // The number is built from the read direction 0x80000000, the size 4 shifted to 0x40000,
        // the letter 'w' as 0x7700 and the command 3, which add up to 0x80047703.
        EXPECT_EQ(requester->asked[0].second, 0x80047703u);

        requester->error = ENOTTY;
        EXPECT_FALSE(Utilities::glimmerInfo(fixture.volume));
    }
    {
        // Other file systems are not asked: the number may mean something else there.
        requester->asked.clear();
        VolumeFixture const fixture(VolumeDescription("udf"));
        EXPECT_FALSE(Utilities::glimmerInfo(fixture.volume));
        EXPECT_TRUE(requester->asked.empty());
    }

    // One index is tried as both frequency and codec. Frequencies end at 4 and codecs at 6, so 5
    // has a codec but no frequency, and 7, 255 and -1 have neither.
    struct Index {
        int index;
        std::optional<std::string> frequency, codec;
    } const indices[] = {
        {0, "60i", "Mivo 50"}, {1, "50i", "Mivo 40"}, {2, "24p", "Mivo 30"},          {3, "30p", "DV"},
        {4, "25p", "MPEG HD HQ"}, {5, std::nullopt, "MPEG HD SP"}, {6, std::nullopt, "MPEG HD LP"},
        {7, std::nullopt, std::nullopt}, {255, std::nullopt, std::nullopt}, {-1, std::nullopt, std::nullopt},
    };
    for (Index const& i : indices) {
        LumoGlimmerInfo const info(i.index, i.index, 8);
        EXPECT_EQ(info.systemFrequency(), i.frequency) << i.index;
        EXPECT_EQ(info.systemCodec(), i.codec) << i.index;
    }
}

namespace {

// Answers every eject with a set errno, at once on the calling thread or
// from a thread of its own; or fails to start.
class FakeEjector : public Devices::VolumeEjector {
public:
    int eject(Devices::Mount const& mount, Completion completion) override
    {
        mounts.push_back(mount);
        // A failed start is told by the return value alone; the completion is not called.
        if (startError != 0)
            return startError;
        // The thread gets its own copies of the completion and the error, so it does not read the
        // ejector's members while the test may be changing them.
        if (fromOwnThread)
            worker = std::thread([completion, error = error] { completion(error); });
        else
            completion(error);
        return 0;
    }
    ~FakeEjector() override
    {
        // Destroying a thread that is still joinable would end the process.
        if (worker.joinable())
            worker.join();
    }
    std::vector<Devices::Mount> mounts;
    int error = 0;
    int startError = 0;
    bool fromOwnThread = false;
    // Holds one thread, and assigning over a joinable one also ends the process, so an ejector can
    // answer from its own thread only once.
    std::thread worker;
};

class Ejecting : public testing::Test {
protected:
    void SetUp() override
    {
        Devices::setVolumeEjector(ejector);
        // With the manual clock, time moves only when a test advances it, so the one second delay
        // is tested exactly and without waiting.
        Foundation::RunLoop::main().setClock(clock);
    }
    void TearDown() override
    {
        // A timer left in the shared main loop could fire during a later test, so each test must
        // end with none.
        EXPECT_EQ(Foundation::RunLoop::main().timerCount(), 0u);
        Foundation::RunLoop::main().setClock(nullptr);
        Devices::setVolumeEjector(nullptr);
    }

    std::shared_ptr<FakeEjector> const ejector = std::make_shared<FakeEjector>();
    std::shared_ptr<Foundation::ManualRunLoopClock> const clock = std::make_shared<Foundation::ManualRunLoopClock>();
    std::vector<Foundation::Notification> posted;
    // Declared after posted, so it is destroyed before the vector that its callback fills.
    Foundation::NotificationCenter::Observation const observation =
        Foundation::NotificationCenter::defaultCenter().addObserver(
            kLumoEjectFailedNotification, nullptr,
            [this](Foundation::Notification const& note) { posted.push_back(note); });
};

} // namespace

TEST_F(Ejecting, ABusyVolumeIsReportedOnlyIfItIsStillThereASecondLater)
{
    struct Case {
        char const* label;
        bool goneWithinTheSecond;
        std::size_t reports;
    } const cases[] = {{"still there", false, 1}, {"gone", true, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        posted.clear();
        VolumeFixture const fixture(VolumeDescription("udf", true));
        ejector->error = EBUSY;
        // Zero means only that the eject has started; its outcome arrives through the run loop.
        ASSERT_EQ(Utilities::ejectVolume(fixture.volume), 0);
        EXPECT_EQ(ejector->mounts.back().mountPoint, fixture.volume);
        EXPECT_EQ(ejector->mounts.back().source, "/dev/sdb1");

        Foundation::RunLoop::main().runPending();
        EXPECT_TRUE(posted.empty());
        // The first pass takes in the busy answer and sets a timer instead of reporting it.
        EXPECT_EQ(Foundation::RunLoop::main().timerCount(), 1u);
        clock->advance(999ms);
        Foundation::RunLoop::main().runPending();
        EXPECT_TRUE(posted.empty());
        // Removing the folder plays the part of the volume disappearing. It works because the
        // folder is empty; remove throws on a full one.
        if (c.goneWithinTheSecond)
            fs::remove(fixture.volume);
        // This brings the total to 1000 ms, the moment the timer is due; at 999 ms nothing may
        // have been posted.
        clock->advance(1ms);
        Foundation::RunLoop::main().runPending();
        ASSERT_EQ(posted.size(), c.reports);
        if (c.reports) {
            EXPECT_EQ(posted[0].object, nullptr);
            EXPECT_EQ(posted[0].userInfo, (Foundation::Dictionary{{"Error", -47}, {"Path", fixture.volume}}));
        }
    }
}

TEST_F(Ejecting, OtherOutcomesArriveAtOnceOrNotAtAll)
{
    // EIO and EPERM are both reported as -36. A volume that is already gone is never reported, yet
    // its EIO is still logged, and a busy answer for it is not.
    struct Case {
        char const* label;
        int error;
        bool goneBeforeCompletion;
        std::optional<int> reported;
        bool logged;
    } const cases[] = {
        {"failure", EIO, false, -36, true},
        {"not permitted", EPERM, false, -36, true},
        {"ejected", 0, false, std::nullopt, false},
        {"busy, already gone", EBUSY, true, std::nullopt, false},
        {"failure, already gone", EIO, true, std::nullopt, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        posted.clear();
        VolumeFixture const fixture(VolumeDescription("vfat", true));
        ejector->error = c.error;
        testing::internal::CaptureStderr();
        ASSERT_EQ(Utilities::ejectVolume(fixture.volume), 0);
        std::string const logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged.find("errno") != std::string::npos, c.logged) << logged;
        // The fake ejector has already completed inside ejectVolume, but the volume is looked for
        // only in the next pass of the loop, so removing it here still counts.
        if (c.goneBeforeCompletion)
            fs::remove(fixture.volume);
        EXPECT_TRUE(posted.empty());
        Foundation::RunLoop::main().runPending();
        // The busy volume that is gone gets no timer, unlike one that is still there.
        EXPECT_EQ(Foundation::RunLoop::main().timerCount(), 0u);
        if (c.reported) {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].userInfo, (Foundation::Dictionary{{"Error", *c.reported}, {"Path", fixture.volume}}));
        } else {
            EXPECT_TRUE(posted.empty());
        }
    }
}

TEST_F(Ejecting, EjectsThatCannotStartAnswerAtOnce)
{
    VolumeFixture const fixture(VolumeDescription("vfat", true));
    // When the start fails, EBUSY becomes -47 and EAGAIN -36. A missing or empty path gives -43
    // although the ejector would have started.
    struct Case {
        std::string path;
        int startError;
        int status;
    } const cases[] = {
        {fixture.volume, EBUSY, -47},
        {fixture.volume, EAGAIN, -36},
        {fixture.volume + "/missing", 0, -43},
        {"", 0, -43},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.startError));
        ejector->startError = c.startError;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Utilities::ejectVolume(c.path), c.status);
        testing::internal::GetCapturedStderr();
        // Nothing was queued, so the returned status is the only report and no notification
        // follows it.
        EXPECT_EQ(Foundation::RunLoop::main().runPending(), 0u);
    }
    // A mount table that holds no mount for the path.
    ejector->startError = 0;
    // The new table lacks even the root line, which would otherwise cover any path. The folder
    // still exists, hence -35 and not the -43 of a missing path.
    writeText(fixture.top() + "/proc/self/mountinfo", "1 0 0:1 / /elsewhere rw - ext4 /dev/other rw\n");
    EXPECT_EQ(Utilities::ejectVolume(fixture.volume), -35);
}

TEST_F(Ejecting, TheCompletionCrossesToTheMainThread)
{
    // The loop has to wait for another thread in real time; with the manual clock standing still,
    // the deadline below would never come.
    Foundation::RunLoop::main().setClock(nullptr);
    VolumeFixture const fixture(VolumeDescription("udf", true));
    ejector->error = EIO;
    ejector->fromOwnThread = true;
    testing::internal::CaptureStderr();
    ASSERT_EQ(Utilities::ejectVolume(fixture.volume), 0);
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    // Sixty seconds is only the upper limit, as the loop stops once the notification has arrived.
    // The observer runs within this loop on the main thread, so posted needs no lock.
    EXPECT_TRUE(loop.runUntil(loop.now() + 60s, [&] { return !posted.empty(); }));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].userInfo, (Foundation::Dictionary{{"Error", -36}, {"Path", fixture.volume}}));
}

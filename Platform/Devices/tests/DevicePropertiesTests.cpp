// The properties udev keeps for block devices, over fixture sysfs and run
// trees, and the system's unmounter on a folder that is no mount point.
#include "Devices/DeviceProperties.h"
#include "Devices/VolumeControl.h"
#include "Devices/Volumes.h"

#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

using namespace Devices;
namespace fs = std::filesystem;

namespace {

// Creates the missing parent folders and replaces an existing file. The stream is a temporary, so
// the text is flushed and the file closed before the function returns.
void writePropertyText(std::string const& path, std::string const& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Points the three roots at a fixture tree while it lives. Its destructor sets the defaults rather
// than the roots found before, so two of these must not be nested. It has to be a named variable;
// a temporary would restore the roots at once.
class PropertyRoots {
public:
    explicit PropertyRoots(std::string const& root) { setSystemRoots({root + "/proc", root + "/sys", root + "/run"}); }
    ~PropertyRoots() { setSystemRoots({}); }
};

} // namespace

TEST(DeviceProperties, KernelNamesAreSingleFolderEntries)
{
    // A single dot inside a name is accepted, while the two dots of "a..b" below are refused.
    for (char const* name : {"sr0", "sdb1", "disk3", "nvme0n1p2", "dm-0", "md_127", "a.b"})
        EXPECT_TRUE(isKernelName(name)) << name;
    // The length 5 keeps the zero byte and the "x" after it in the string. Built from the bare
    // literal, it would end at "sr0" and be a valid name.
    for (std::string const& name : {std::string(), std::string(".."), std::string("../sr0"), std::string("a/b"),
                                   std::string("a..b"), std::string("sr0\n"), std::string("sr 0"),
                                   std::string("sr0\0x", 5), std::string("cciss!c0d0"), std::string("s\xc3\xa9")})
        EXPECT_FALSE(isKernelName(name)) << name;
}

TEST(DeviceProperties, SystemPropertiesAreTheUdevDatabaseEntriesOfTheDeviceNumber)
{
    TemporaryFolder const folder;
    std::string const top = folder.path();
    writePropertyText(top + "/sys/class/block/sr0/dev", "11:0\n");
    // The file's name is "b" and the number from the "dev" file. Only the "E:" lines yield
    // properties. The value starts after the first "=", so GLIMMER_GUID keeps "a=b==c"; an empty
    // value is kept, but a line with an empty key or no "=" is dropped.
    writePropertyText(top + "/run/udev/data/b11:0", "S:disk/by-id/ata-VORN_BD-R\n"
                                            "L:0\n"
                                            "I:1234567\n"
                                            "E:ID_FS_TYPE=udf\n"
                                            "E:GLIMMER_CONTENT_HINT=GLIMMER\n"
                                            "E:GLIMMER_GUID=a=b==c\n"
                                            "E:EMPTY=\n"
                                            "E:=no key\n"
                                            "E:NO_EQUALS\n"
                                            "G:systemd\n"
                                            "Q:systemd\n"
                                            "V:1\n");
    // This device has a number but no entry in the udev data, which must give an empty set and not
    // a missing one.
    writePropertyText(top + "/sys/class/block/sdb1/dev", "8:17\n");
    // These "dev" texts must be refused: words for numbers, three parts, a minor number beyond the
    // 20 bits Linux has for it, and nothing.
    writePropertyText(top + "/sys/class/block/garbage/dev", "eight:seventeen\n");
    writePropertyText(top + "/sys/class/block/three/dev", "8:17:1\n");
    writePropertyText(top + "/sys/class/block/huge/dev", "8:1234567890\n");
    writePropertyText(top + "/sys/class/block/empty/dev", "");
    fs::create_directories(top + "/sys/class/block/nodev");
    // "dev" files that an empty name or ".." would reach, of a device with
    // properties: the name check keeps them out of reach.
    writePropertyText(top + "/run/udev/data/b8:16", "E:GLIMMER_CONTENT_HINT=GLIMMER\n");
    // An empty name would read "block//dev", which is this file, and ".." would read
    // "block/../dev", which is the next one.
    writePropertyText(top + "/sys/class/block/dev", "8:16\n");
    writePropertyText(top + "/sys/class/dev", "8:16\n");
    PropertyRoots const roots(top);

    SystemDeviceProperties provider;
    std::optional<Properties> const disc = provider.properties("sr0");
    // Stops the test here on failure, as the next line dereferences the result.
    ASSERT_TRUE(disc);
    EXPECT_EQ(*disc, (Properties{{"ID_FS_TYPE", "udf"},
                                 {"GLIMMER_CONTENT_HINT", "GLIMMER"},
                                 {"GLIMMER_GUID", "a=b==c"},
                                 {"EMPTY", ""}}));

    // A device udev never saw is there, without properties.
    std::optional<Properties> const unseen = provider.properties("sdb1");
    ASSERT_TRUE(unseen);
    EXPECT_TRUE(unseen->empty());

    // In this list "nodev" has a folder without a "dev" file, and "missing" has no folder.
    for (char const* name : {"garbage", "three", "huge", "empty", "nodev", "missing", "..", "../sr0", ""})
        EXPECT_FALSE(provider.properties(name)) << name;
}

TEST(DeviceProperties, TheProviderInUseCanBeReplacedAndRestored)
{
    class Fixed : public DeviceProperties {
    public:
        std::optional<Properties> properties(std::string const&) override { return Properties{{"K", "V"}}; }
    };
    std::shared_ptr<DeviceProperties> const system = deviceProperties();
    // The getter returns the base type, so the cast is what shows that the system's provider is in
    // use.
    EXPECT_TRUE(std::dynamic_pointer_cast<SystemDeviceProperties>(system));
    auto const fixed = std::make_shared<Fixed>();
    setDeviceProperties(fixed);
    EXPECT_EQ(deviceProperties(), fixed);
    // The provider is shared by the whole process, so a test that replaces it has to put it back
    // for those that run after it.
    setDeviceProperties(nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<SystemDeviceProperties>(deviceProperties()));
}

TEST(VolumeControl, SystemUnmounterRefusesAFolderThatIsNoMountPoint)
{
    TemporaryFolder const folder;
    SystemUnmounter system;
    // Which errno comes back depends on the privileges the test runs with.
    int const error = system.unmount(folder.path());
    EXPECT_TRUE(error == EINVAL || error == EPERM) << error;
    // Only failure is expected here, since without privileges the missing folder may not be what
    // is reported.
    EXPECT_NE(system.unmount(folder.path() + "/missing"), 0);
    EXPECT_TRUE(fs::is_directory(folder.path()));

    // Holds only if no earlier test left a replacement behind.
    EXPECT_TRUE(std::dynamic_pointer_cast<SystemUnmounter>(unmounter()));
    class Busy : public Unmounter {
    public:
        int unmount(std::string const&) override { return EBUSY; }
    };
    // Compared by identity only; its unmount is not called here.
    auto const busy = std::make_shared<Busy>();
    setUnmounter(busy);
    EXPECT_EQ(unmounter(), busy);
    setUnmounter(nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<SystemUnmounter>(unmounter()));
}

// The persistent cache over settings of its own whose root is a temporary
// folder: paths, stores that replace entries whole, reads that keep what a
// passing failure could not read, the purge by access time within its
// limit, and that only cache entries are ever removed.
#include "ConverterApplication/core/store/cache/LumoPersistentCacheImpl.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "Foundation/NotificationCenter.h"
#include "QuickTime/Kit.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

using Foundation::Value;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Both keys are lower-case hexadecimal digits that share their first 32, so a cache that compared
// or cut names at that length would mix them up.
constexpr char CachedUMID[] = "060a2b340101010501010d4313000000e2d1a6f0b3c511d8bc0f0800460a2bf8";
constexpr char OtherUMID[] = "060a2b340101010501010d4313000000aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// A cache whose persistent root is a folder of the test.
struct Cache {
    // The order of the members matters: the configuration path and the root are built from folder,
    // settings from defaults, and the cache from settings. Destruction runs the other way, so the
    // cache pointer is released before the settings and the temporary folder go.
    TemporaryFolder folder;
    Foundation::UserDefaults defaults{"com.vorn.quel.skiffa", folder.path() + "/config"};
    LumoDefaults settings{defaults};
    std::string root = folder.path() + "/root";
    std::shared_ptr<LumoPersistentCacheImpl> cache;

    Cache()
    {
        // A root is taken only where its volume can be found: it must exist.
        fs::create_directories(root);
        defaults.setObject(Value(root), "PersistentRootDirectory");
        cache = std::make_shared<LumoPersistentCacheImpl>(settings);
    }
    std::string proxies() const { return root + "/Proxies"; }
    std::string thumbnails() const { return root + "/Thumbnails"; }
};

// Plants a file behind the cache's back. Missing parent folders are made, so a test can do this
// before the cache has made any. An existing file is truncated and refilled, and a size of 0
// leaves an empty file.
void writeBytes(std::string const& path, std::size_t size, char fill)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

std::string readBytes(std::string const& path)
{
    return readFileText(path);
}

// UTIME_OMIT leaves the modification time as it is, so a test can order entries by access time
// alone. The assertion returns from this helper only; the calling test goes on after a failure.
void setAccessTime(std::string const& path, std::time_t seconds, long nanoseconds = 0)
{
    struct timespec const times[2] = {{seconds, nanoseconds}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Uses lstat, so a link reports its own times. The structure is zeroed first: a missing file
// yields second 0, which fails the comparisons with the present time instead of passing on
// garbage.
struct timespec timesOf(std::string const& path, bool modification)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return modification ? status.st_mtim : status.st_atim;
}

std::shared_ptr<QuickTime::QTMovie> emptyMovie()
{
    return QuickTime::QTMovie::movieWithQuickTimeMovie(QuickTime::NewMovie(0), true, false, nullptr);
}

// Counts the notifications of one name while it lives.
struct Heard {
    explicit Heard(char const* name)
        : observation(Foundation::NotificationCenter::defaultCenter().addObserver(
              name, nullptr, [this](Foundation::Notification const& n) {
                  umids.push_back(Foundation::valueForKey(n.userInfo, kLumoCacheUMIDKey).as<std::string>());
              }))
    {
    }
    // Declared before the observation, so the list exists before the callback can first run and is
    // destroyed after the observation. The callback captures this, so a Heard must not be copied
    // or moved.
    std::vector<std::string> umids;
    Foundation::NotificationCenter::Observation observation;
};

// Gives a four-digit hexadecimal stem, so the cache accepts the file as an entry: hexName(9,
// ".mov") is "0009.mov".
std::string hexName(int i, char const* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "%04x%s", i, extension);
    return name;
}

} // namespace

TEST(LumoPersistentCache, TheSharedCacheExistsOnlyWhileEnabledAndIsOneObject)
{
    Foundation::UserDefaults& standard = Foundation::UserDefaults::standard();
    // The standard defaults are shared by the whole process. This assertion comes before the first
    // write, so a run outside the tests' own home stops here instead of changing real settings.
    ASSERT_NE(standard.path().find("skiffa-test-home-"), std::string::npos) << "the tests' own home";
    standard.setObject(Value(false), "EnablePersistentCache");
    EXPECT_EQ(LumoCache::sharedCache(), nullptr);
    standard.setObject(Value(true), "EnablePersistentCache");
    std::shared_ptr<LumoPersistentCache> const first = LumoCache::sharedCache();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(LumoCache::sharedCache(), first);
    // Takes the setting out again so that later tests in this process see the default and not the
    // value left here.
    standard.removeObject("EnablePersistentCache");
}

TEST(LumoPersistentCache, PathsStayInTheirFoldersAndOnlyForKeysThatAreFileNames)
{
    Cache c;
    EXPECT_EQ(c.cache->proxyPathForUMID(CachedUMID), c.proxies() + "/" + CachedUMID + ".mov");
    EXPECT_EQ(c.cache->temporaryProxyPathForUMID(CachedUMID), c.proxies() + "/InProgress-" + CachedUMID + ".mov");
    EXPECT_EQ(c.cache->thumbnailPathForUMID(CachedUMID), c.thumbnails() + "/" + CachedUMID + ".pct");
    EXPECT_EQ(c.cache->temporaryThumbnailPathForUMID(CachedUMID), c.thumbnails() + "/InProgress-" + CachedUMID + ".pct");
    EXPECT_EQ(c.cache->deviceIconPathForDiscID("Disc 1"), c.root + "/Icons/Disc 1.tiff");
    // UMID keys must be hexadecimal throughout: "clip" fails on its letters and "0a.mov" on its
    // dot, although both would be harmless file names. Disc IDs are looser, as "Disc 1" passes;
    // the loop below covers the empty ID, the two dot names and a slash.
    for (char const* key : {"", "../0a", "0a/0b", "clip", "0a.mov"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(c.cache->proxyPathForUMID(key), std::nullopt);
        EXPECT_EQ(c.cache->thumbnailPathForUMID(key), std::nullopt);
    }
    for (char const* disc : {"", ".", "..", "a/b"})
        EXPECT_EQ(c.cache->deviceIconPathForDiscID(disc), std::nullopt) << disc;

    // Without a persistent root the scratch folder holds them.
    Cache rootless;
    // A regular file stands where the parent folder would have to be, so no folder can be made
    // below it, whatever rights the test runs with.
    std::string const blocked = rootless.folder.write("file", std::string("x"));
    rootless.defaults.setObject(Value(blocked + "/proxies"), "PersistentProxiesDirectory");
    EXPECT_EQ(rootless.cache->convertedProxyDirectory(), rootless.settings.scratchDirectory());
}

// A lookup takes the folder it made before while the settings still name
// it, without making sure of it again; it follows a changed setting, finds
// nothing in a folder removed since (the next store makes it again), and
// looks in the scratch folder while the setting's folder cannot be made.
TEST(LumoPersistentCache, LookupsFollowTheFolderSettingsAsTheyChange)
{
    Cache c;
    std::string const entry = std::string(CachedUMID) + ".mov";
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), std::nullopt);
    EXPECT_TRUE(fs::is_directory(c.proxies())) << "the first lookup makes the folder";
    writeBytes(c.proxies() + "/" + entry, 10, 'a');
    // The lookup has to find a .jpg here although thumbnailPathForUMID names a .pct, so both
    // extensions belong to one thumbnail key.
    writeBytes(c.thumbnails() + "/" + CachedUMID + ".jpg", 10, 'j');
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), c.proxies() + "/" + entry);
    EXPECT_EQ(c.cache->cachedThumbnailForUMID(CachedUMID), c.thumbnails() + "/" + CachedUMID + ".jpg");

    // The entry in the old folder still exists after the setting changes. The lookup below must
    // miss it, which shows that the remembered folder is dropped as soon as the setting names
    // another.
    std::string const moved = c.folder.path() + "/moved proxies";
    c.defaults.setObject(Value(moved), "PersistentProxiesDirectory");
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), std::nullopt);
    writeBytes(moved + "/" + entry, 10, 'b');
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), moved + "/" + entry);

    // The setting still names this folder, so the remembered path matches but nothing is there.
    // The lookup must report no entry rather than fail, and the store after it has to make the
    // folder again.
    fs::remove_all(moved);
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), std::nullopt);
    std::string const proxy = c.folder.write("proxy.mov", std::string(10, 'c'));
    EXPECT_EQ(c.cache->storeProxyAtPath(proxy, CachedUMID), moved + "/" + entry);
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), moved + "/" + entry);

    std::string const blocked = c.folder.write("file", std::string("x"));
    c.defaults.setObject(Value(blocked + "/proxies"), "PersistentProxiesDirectory");
    std::optional<std::string> const scratch = c.settings.scratchDirectory();
    ASSERT_TRUE(scratch);
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), std::nullopt);
    writeBytes(*scratch + "/" + entry, 10, 'd');
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), *scratch + "/" + entry);
    // An empty entry is none.
    writeBytes(*scratch + "/" + entry, 0, 'd');
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), std::nullopt);
}

TEST(LumoPersistentCache, AProxyStoreReplacesTheEntryWholeAndPostsOnce)
{
    Cache c;
    Heard heard(kLumoCacheProxyStoredNotification);
    std::string const final = *c.cache->proxyPathForUMID(CachedUMID);
    writeBytes(final, 100, 'o');
    // The caller writes to the cache's own in-progress name in the proxies folder, so the store
    // can put the file in place without copying it. The lengths differ, 300 bytes over 100, so
    // leftovers of the old entry would show in the comparison.
    std::string const caller = *c.cache->temporaryProxyPathForUMID(CachedUMID);
    writeBytes(caller, 300, 'n');
    EXPECT_EQ(c.cache->storeProxyAtPath(caller, CachedUMID), final);
    EXPECT_EQ(readBytes(final), std::string(300, 'n'));
    EXPECT_FALSE(fs::exists(caller));
    EXPECT_EQ(heard.umids, std::vector<std::string>{CachedUMID});

    // A movie written by the cache itself, read back as a movie.
    EXPECT_EQ(c.cache->storeProxy(emptyMovie(), CachedUMID), final);
    // The list keeps growing across the stores: one UMID from the first, a second from this one.
    // The failed stores below must leave it at 2, as they post nothing.
    EXPECT_EQ(heard.umids.size(), 2u);
    EXPECT_NE(c.cache->proxyForUMID(CachedUMID), nullptr);
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), final);
    EXPECT_FALSE(fs::exists(caller));

    // A failed store leaves the entry and the caller's file as they were.
    EXPECT_EQ(c.cache->storeProxyAtPath(c.folder.path() + "/missing.mov", CachedUMID), std::nullopt);
    EXPECT_EQ(c.cache->storeProxy(nullptr, CachedUMID), std::nullopt);
    EXPECT_EQ(heard.umids.size(), 2u);
    EXPECT_NE(c.cache->proxyForUMID(CachedUMID), nullptr);

    c.cache->removeProxyForUMID(CachedUMID);
    EXPECT_FALSE(fs::exists(final));
    EXPECT_EQ(c.cache->proxyForUMID(CachedUMID), nullptr);
}

// A rename cannot cross file systems, so the data must first be copied into the proxies folder and
// then renamed there. The test needs /dev/shm on another device than the cache and is skipped
// otherwise.
TEST(LumoPersistentCache, AProxyFromAnotherFileSystemIsCopiedBesideTheEntryFirst)
{
    Cache c;
    // Shared memory is a file system of its own on most machines.
    struct stat shm, root;
    fs::create_directories(c.proxies());
    if (::stat("/dev/shm", &shm) != 0 || ::stat(c.proxies().c_str(), &root) != 0 || shm.st_dev == root.st_dev)
        GTEST_SKIP() << "no second file system to copy from";
    // The process ID in the name keeps test runs at the same time from using one another's file.
    // It lies outside the temporary folder, so its removal depends on the store taking it away.
    std::string const elsewhere = "/dev/shm/skiffa-proxy-" + std::to_string(::getpid()) + ".mov";
    writeBytes(elsewhere, 5000, 'x');
    EXPECT_EQ(c.cache->storeProxyAtPath(elsewhere, CachedUMID), c.cache->proxyPathForUMID(CachedUMID));
    EXPECT_EQ(readBytes(*c.cache->proxyPathForUMID(CachedUMID)), std::string(5000, 'x'));
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_FALSE(fs::exists(*c.cache->temporaryProxyPathForUMID(CachedUMID)));
}

TEST(LumoPersistentCache, OnlyAProxyTheReaderFindsNoMovieInIsDeleted)
{
    Cache c;
    std::string const final = *c.cache->storeProxy(emptyMovie(), CachedUMID);
    std::string const whole = readBytes(final);
    struct Case {
        char const* name;
        QuickTime::OSErr status;
        bool kept;
    };
    // The statuses fall into two groups. A file that could not be opened or read may be fine later
    // and stays; one that was read and holds no usable movie is deleted, so that it can be made
    // anew.
    Case const cases[] = {
        {"no permission", -54, true},
        {"input/output", QuickTime::ioErr, true},
        {"file not found", QuickTime::fnfErr, true},
        {"no movie", QuickTime::noMovieFound, false},
        {"damaged movie atom", QuickTime::badPublicMovieAtom, false},
    };
    for (Case const& cs : cases) {
        SCOPED_TRACE(cs.name);
        // Earlier cases may have deleted the entry, so each case writes the whole movie again. A
        // deletion can then come only from the status under test.
        writeBytes(final, 0, 0);
        std::ofstream(final, std::ios::binary) << whole;
        c.cache->setMovieOpener([&](std::string const& path, QuickTime::Movie* movie) {
            EXPECT_EQ(path, final);
            *movie = nullptr;
            return cs.status;
        });
        EXPECT_EQ(c.cache->proxyForUMID(CachedUMID), nullptr);
        EXPECT_EQ(fs::exists(final), cs.kept);
    }
    // The movie layer's own reader on a cut file.
    c.cache->setMovieOpener(nullptr);
    std::ofstream(final, std::ios::binary) << whole.substr(0, whole.size() / 2);
    EXPECT_EQ(c.cache->proxyForUMID(CachedUMID), nullptr);
    EXPECT_FALSE(fs::exists(final));
}

TEST(LumoPersistentCache, AStoreKilledAtAnyMomentLeavesTheOldProxyOrTheNewOne)
{
    Cache c;
    std::string const final = *c.cache->proxyPathForUMID(CachedUMID);
    std::string const beside = *c.cache->temporaryProxyPathForUMID(CachedUMID);
    // The two files differ in both length and fill byte, so a cut file or a mixture of the two
    // equals neither and fails the comparison.
    std::string const old = c.folder.write("old.mov", std::string(700000, 'o'));
    std::string const fresh = c.folder.write("new.mov", std::string(300000, 'n'));
    fs::copy_file(old, beside);
    // One completed store comes before the first round. Without it, a child killed early would
    // leave no entry at all and the comparison would fail for the wrong reason.
    ASSERT_TRUE(c.cache->storeProxyAtPath(beside, CachedUMID));
    // The fixed seed gives the same series of delays in each run, though where the child is when
    // it is killed still varies.
    std::mt19937 random(12345);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop, so it cannot return into the test framework and run
        // the remaining tests a second time. SIGKILL cannot be caught, so it gets no chance to
        // tidy up.
        if (child == 0) {
            // The caller's part and the cache's, again and again.
            for (int i = 0;; ++i) {
                // A kill may leave a half-written file under the in-progress name. The next child
                // must overwrite it, since copy_file would otherwise fail on an existing target.
                fs::copy_file(i % 2 ? old : fresh, beside, fs::copy_options::overwrite_existing);
                c.cache->storeProxyAtPath(beside, CachedUMID);
            }
        }
        // Waits less than 20 milliseconds, so the kill can fall in the copy, in the store or
        // before either has started.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        CommandOutput const compared =
            runCommand("cmp -s '" + final + "' '" + old + "' || cmp -s '" + final + "' '" + fresh + "'");
        EXPECT_EQ(compared.status, 0) << fs::file_size(final);
    }
}

TEST(LumoPersistentCache, ThumbnailsAreStored512WideAsJPEGAndAnUndecodableOneIsDropped)
{
    Cache c;
    Heard heard(kLumoCacheThumbnailStoredNotification);
    // The width is twice the stored one, so the height halves as well: 1024 by 300 becomes 512 by
    // 150.
    QImage wide(1024, 300, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    std::string const picture = *c.cache->thumbnailPathForUMID(CachedUMID);
    std::string const jpeg = c.thumbnails() + "/" + CachedUMID + ".jpg";
    // A stale picture-format file would hide the new thumbnail.
    writeBytes(picture, 10, 'p');
    QImage const stored = c.cache->storeThumbnail(wide, CachedUMID);
    EXPECT_EQ(stored.width(), 512);
    EXPECT_EQ(stored.height(), 150);
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_FALSE(fs::exists(*c.cache->temporaryThumbnailPathForUMID(CachedUMID)));
    EXPECT_EQ(heard.umids, std::vector<std::string>{CachedUMID});
    // The file is read by an outside program, which shows that the .jpg really holds JPEG data and
    // not merely the extension.
    CommandOutput const probe =
        runCommand("ffprobe -v error -show_entries stream=codec_name,width -of default=nw=1 '" + jpeg + "'");
    EXPECT_EQ(probe.lines, (std::vector<std::string>{"codec_name=mjpeg", "width=512"}));
    EXPECT_EQ(c.cache->cachedThumbnailForUMID(CachedUMID), jpeg);
    // An upper-case key must find the entry stored under the lower-case one. The cast to unsigned
    // char is needed because toupper is undefined for negative values.
    std::string upper = CachedUMID;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(c.cache->thumbnailForUMID(upper).width(), 512);

    EXPECT_TRUE(c.cache->storeThumbnail(QImage(), CachedUMID).isNull());
    // A picture narrower than 512 keeps its width and is not enlarged. This one is also fully
    // transparent, which JPEG cannot express, and must still be stored.
    QImage small(100, 50, QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    EXPECT_EQ(c.cache->storeThumbnail(small, CachedUMID).width(), 100);

    writeBytes(jpeg, 64, 'z');
    EXPECT_TRUE(c.cache->thumbnailForUMID(CachedUMID).isNull());
    EXPECT_FALSE(fs::exists(jpeg));

    c.cache->storeThumbnail(wide, CachedUMID);
    c.cache->removeThumbnailForUMID(CachedUMID);
    EXPECT_FALSE(fs::exists(jpeg));
}

TEST(LumoPersistentCache, DeviceIconsAreTIFF)
{
    Cache c;
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    c.cache->storeDeviceIcon(icon, "Disc 1");
    std::optional<std::string> const path = c.cache->cachedDeviceIconPathForDiscID("Disc 1");
    ASSERT_TRUE(path);
    EXPECT_EQ(QImage(QString::fromStdString(*path)).size(), QSize(32, 32));
    // A TIFF file begins with its byte order, "II" for little-endian and "MM" for big-endian, and
    // either is accepted. Reading the image back alone would not prove the format, since QImage
    // goes by content.
    std::string const order = readBytes(*path).substr(0, 2);
    EXPECT_TRUE(order == "II" || order == "MM") << order;
    testing::internal::CaptureStderr();
    c.cache->storeDeviceIcon(QImage(), "Disc 2");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to write device icon"), std::string::npos);
    EXPECT_FALSE(c.cache->cachedDeviceIconPathForDiscID("Disc 2"));
}

TEST(LumoPersistentCache, ThePurgeKeepsTheNewestWithinTheLimit)
{
    struct Case {
        std::vector<std::size_t> sizesNewestFirst;
        std::vector<bool> kept;
    };
    // Sizes are added from the newest on until the limit of 1000 would be passed. 600 and 300 make
    // 900 and stay; another 200 would make 1100 and goes. In the second case 500 goes, and so does
    // the older 100, although 600 and 100 would fit. Exactly 1000 is within the limit; 1001 is
    // not, so even the newest entry goes.
    Case const cases[] = {
        {{600, 300, 200}, {true, true, false}},
        {{600, 500, 100}, {true, false, false}},
        {{1000, 1}, {true, false}},
        {{1001, 1}, {false, false}},
        {{}, {}},
    };
    for (Case const& cs : cases) {
        SCOPED_TRACE(cs.sizesNewestFirst.size());
        Cache c;
        c.cache->setSpaceLimit([] { return std::uint64_t{1000}; });
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < cs.sizesNewestFirst.size(); ++i) {
            paths.push_back(c.proxies() + "/" + hexName(int(i), ".mov"));
            writeBytes(paths.back(), cs.sizesNewestFirst[i], 'x');
            // Each file is a minute older than the one before it, so index order is the order from
            // newest to oldest.
            setAccessTime(paths.back(), 2000000000 - std::time_t(i) * 60);
        }
        // Neither counted nor deleted.
        writeBytes(c.proxies() + "/.DS_Store", 5000, 'd');
        writeBytes(c.proxies() + "/InProgress-" + hexName(9, ".mov"), 5000, 'i');
        c.cache->purgePersistentCache();
        for (std::size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(fs::exists(paths[i]), cs.kept[i]) << i;
        EXPECT_TRUE(fs::exists(c.proxies() + "/.DS_Store"));
        EXPECT_TRUE(fs::exists(c.proxies() + "/InProgress-" + hexName(9, ".mov")));
    }

    // Equal seconds: the nanoseconds, then the name decide.
    Cache c;
    c.cache->setSpaceLimit([] { return std::uint64_t{1000}; });
    std::string const a = c.proxies() + "/0a.mov", b = c.proxies() + "/0b.mov", d = c.proxies() + "/0d.mov";
    for (std::string const& path : {a, b, d})
        writeBytes(path, 400, 'x');
    // The order becomes d with 9 nanoseconds, then a before b by name. Two files make 800 bytes
    // and stay; the third would make 1200, so b goes.
    setAccessTime(a, 2000000000, 5);
    setAccessTime(b, 2000000000, 5);
    setAccessTime(d, 2000000000, 9);
    c.cache->purgePersistentCache();
    EXPECT_TRUE(fs::exists(d));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));

    // Without a volume to measure nothing is purged.
    c.cache->setSpaceLimit([] { return std::nullopt; });
    writeBytes(b, 5000, 'x');
    c.cache->purgePersistentCache();
    EXPECT_TRUE(fs::exists(b));
}

TEST(LumoPersistentCache, PurgeAndClearTouchOnlyCacheEntriesAndFollowNoLink)
{
    Cache c;
    // With a limit of 0 no entry can stay, so whatever survives the purge was not counted as an
    // entry.
    c.cache->setSpaceLimit([] { return std::uint64_t{0}; });
    TemporaryFolder outside;
    // The file outside bears a valid entry name on purpose: a purge that went through the folder
    // link or the file link would take it for an entry and delete it.
    std::string const precious = outside.write(hexName(1, ".mov"), std::string(100, 'p'));
    std::string const entry = c.proxies() + "/" + hexName(2, ".mov");
    writeBytes(entry, 100, 'x');
    writeBytes(c.proxies() + "/notes.txt", 10, 'n');
    writeBytes(c.proxies() + "/sub/InProgress-" + hexName(3, ".mov"), 10, 'i');
    writeBytes(c.proxies() + "/sub/" + hexName(4, ".jpg"), 10, 'i');
    fs::create_directory_symlink(outside.path(), c.proxies() + "/outside");
    fs::create_symlink(precious, c.proxies() + "/" + hexName(5, ".mov"));
    writeBytes(c.thumbnails() + "/" + std::string(CachedUMID) + ".jpg", 10, 'j');

    c.cache->purgePersistentCache();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(c.proxies() + "/sub/" + hexName(4, ".jpg")));
    EXPECT_TRUE(fs::exists(c.proxies() + "/sub/InProgress-" + hexName(3, ".mov")));
    // The plain purge leaves unfinished files alone even in subfolders; this call is the one that
    // removes them, and it keeps the subfolder itself.
    c.cache->purgePersistentCacheInProgressItems();
    EXPECT_FALSE(fs::exists(c.proxies() + "/sub/InProgress-" + hexName(3, ".mov")));
    EXPECT_TRUE(fs::is_directory(c.proxies() + "/sub"));

    // The result is false because the notes and the two links keep the proxies folder from being
    // removed. The thumbnails folder holds nothing foreign and goes all the same.
    EXPECT_FALSE(c.cache->clear());
    EXPECT_TRUE(fs::exists(c.proxies() + "/notes.txt"));
    EXPECT_TRUE(fs::is_symlink(c.proxies() + "/outside"));
    EXPECT_TRUE(fs::is_symlink(c.proxies() + "/" + hexName(5, ".mov")));
    EXPECT_EQ(readBytes(precious), std::string(100, 'p'));
    EXPECT_FALSE(fs::exists(c.thumbnails()));

    // Once only entries are left, both folders go.
    Cache plain;
    writeBytes(plain.proxies() + "/" + hexName(1, ".mov"), 10, 'x');
    writeBytes(plain.proxies() + "/InProgress-" + hexName(1, ".mov"), 10, 'x');
    writeBytes(plain.thumbnails() + "/" + hexName(1, ".pct"), 10, 'x');
    EXPECT_TRUE(plain.cache->clear());
    EXPECT_FALSE(fs::exists(plain.proxies()));
    EXPECT_FALSE(fs::exists(plain.thumbnails()));
}

TEST(LumoPersistentCache, ASecondBackgroundPurgeStartsNoThread)
{
    Cache c;
    // Held by a shared pointer because the limit callback runs on the background thread and may
    // still use these objects when the test function has ended.
    struct Shared {
        std::promise<void> entered;
        std::promise<void> release;
        std::atomic<int> purges = 0;
    };
    auto const shared = std::make_shared<Shared>();
    // A shared future can be copied together with the lambda that captures it; a plain future can
    // only be moved.
    std::shared_future<void> const released = shared->release.get_future().share();
    c.cache->setSpaceLimit([shared, released] {
        // The first purge alone blocks. A later one must pass straight through, since setting the
        // promise a second time would throw.
        if (shared->purges++ == 0) {
            shared->entered.set_value();
            released.wait();
        }
        return std::optional<std::uint64_t>(1000);
    });
    ASSERT_TRUE(c.cache->purgePersistentCacheInBackground());
    // Waits until the background purge is inside the limit callback. The two calls below are then
    // certain to meet a running purge, with no timing involved.
    shared->entered.get_future().wait();
    EXPECT_FALSE(c.cache->purgePersistentCacheInBackground());
    c.cache->purgePersistentCache(); // returns at once
    EXPECT_EQ(shared->purges, 1);
    shared->release.set_value();
    // Once the running purge has ended, one on this thread runs again.
    for (int i = 0; i < 1000 && shared->purges < 2; ++i) {
        c.cache->purgePersistentCache();
        if (shared->purges < 2)
            std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(shared->purges, 2);
}

TEST(LumoPersistentCache, ReservationsAndTouches)
{
    Cache c;
    EXPECT_TRUE(c.cache->acquireProxyReservation(CachedUMID));
    EXPECT_FALSE(c.cache->acquireProxyReservation(CachedUMID));
    EXPECT_TRUE(c.cache->acquireProxyReservation(OtherUMID));
    c.cache->releaseProxyReservation(CachedUMID);
    EXPECT_TRUE(c.cache->acquireProxyReservation(CachedUMID));
    EXPECT_FALSE(c.cache->acquireProxyReservation(""));

    // Reading a proxy marks it read, not changed; touching marks both.
    std::string const proxy = *c.cache->proxyPathForUMID(CachedUMID);
    std::string const jpeg = c.thumbnails() + "/" + CachedUMID + ".jpg";
    writeBytes(proxy, 10, 'x');
    writeBytes(jpeg, 10, 'x');
    for (std::string const& path : {proxy, jpeg}) {
        // Both times are put far into the past, so any update by the cache stands out clearly from
        // the old value.
        struct timespec const old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    }
    // Taken before the calls under test; the comparisons allow five seconds of slack for coarse
    // file times.
    std::time_t const now = std::time(nullptr);
    EXPECT_EQ(c.cache->cachedProxyForUMID(CachedUMID), proxy);
    EXPECT_GE(timesOf(proxy, false).tv_sec, now - 5);
    EXPECT_EQ(timesOf(proxy, true).tv_sec, 1000000000);
    // The list mixes a stored key, one that is not hexadecimal and one without files. The last two
    // must be passed over without keeping the first from being touched.
    c.cache->touchPersistentCacheFiles({CachedUMID, "not hex", OtherUMID});
    EXPECT_GE(timesOf(proxy, true).tv_sec, now - 5);
    EXPECT_GE(timesOf(jpeg, true).tv_sec, now - 5);
    EXPECT_GE(timesOf(jpeg, false).tv_sec, now - 5);
    c.cache->purgeCacheEntriesForUMID(CachedUMID);
    EXPECT_FALSE(fs::exists(proxy));
    EXPECT_FALSE(fs::exists(jpeg));
}

TEST(LumoPersistentCache, VolumeFiguresAreThoseDfAndStatReport)
{
    Cache c;
    writeBytes(c.proxies() + "/" + hexName(1, ".mov"), 1234, 'x');
    writeBytes(c.proxies() + "/notes.txt", 10, 'x');
    writeBytes(c.proxies() + "/.hidden", 999, 'x');
    fs::create_directories(c.proxies() + "/sub");
    // Asks df for plain bytes and drops its heading line, leaving the size and the used amount of
    // the root's volume.
    CommandOutput const df = runCommand("df -B1 --output=size,used '" + c.root + "' | tail -1");
    ASSERT_EQ(df.status, 0);
    std::uint64_t size = 0, used = 0;
    ASSERT_EQ(std::sscanf(df.text.c_str(), "%lu %lu", &size, &used), 2) << df.text;
    for (double const percentage : {10.0, 0.5, 100.0}) {
        SCOPED_TRACE(percentage);
        c.settings.setPersistentSpaceLimitPercentage(percentage);
        EXPECT_EQ(c.cache->persistentSpaceLimit(), percentage);
        EXPECT_EQ(c.cache->persistentSpaceLimitAbsolute(), std::uint64_t(double(size) * percentage / 100.0));
        // The limit counts as exceeded when the free share of the volume is below the percentage.
        // With 95 percent used, 5 percent is free: exceeded for 10, not for 0.5.
        EXPECT_EQ(c.cache->persistentSpaceLimitExceeded(), double(size - used) / double(size) < percentage / 100.0);
    }
    // The shell's * leaves out names that begin with a dot, so .hidden is not in the sum, while
    // notes.txt and the size of the sub folder's own entry are. The cache's figure must follow the
    // same rule.
    CommandOutput const stat = runCommand("cd '" + c.proxies() + "' && stat -c %s -- *");
    std::uint64_t expected = 0;
    for (std::string const& line : stat.lines)
        expected += std::stoull(line);
    EXPECT_EQ(c.cache->persistentSpaceUsed(), expected);
}

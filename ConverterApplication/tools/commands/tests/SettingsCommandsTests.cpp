// skiffa-core's settings and cache commands as a user runs them, each run in
// a home folder of its own.
#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs skiffa-core as a process of its own for each step and checks its exit status, its lines and
// the files it leaves, so a value read back must have reached the disk in an earlier run. Each
// test keeps one temporary home from start to end, which carries the state between steps, so their
// order matters. The arguments go into the shell command as they stand, so callers put quotes
// around paths themselves.
CommandOutput core(TemporaryFolder const& home, std::string const& arguments)
{
    return runCommand(std::string(SKIFFA_CORE) + " --home '" + home.path() + "' " + arguments, true);
}

} // namespace

TEST(SkiffaCoreSettings, DefaultsArePrintedAndSetInTheHomeGiven)
{
    TemporaryFolder home;
    CommandOutput const all = core(home, "defaults");
    ASSERT_EQ(all.status, 0) << all.text;
    ASSERT_FALSE(all.lines.empty());
    EXPECT_EQ(all.lines.front(), "ImportDirectory\t~/Videos/Vorn Skiffa");
    // Of ScratchDirectory only the key and its tab are looked for, which leaves its value open.
    for (char const* line : {"ConvertProxyThreshold\t60", "OverwriteFiles\tNO", "ScratchDirectory\t",
                             "DefaultsVersion\t1", "ExampleOutputFilename\tClip Title_1.mov"})
        EXPECT_NE(all.text.find(line), std::string::npos) << line;

    CommandOutput const set = core(home, "defaults ConvertProxyThreshold 90");
    EXPECT_EQ(set.status, 0) << set.text;
    EXPECT_EQ(set.lines, std::vector<std::string>{"ConvertProxyThreshold\t90"});
    // Reading the file itself shows that the setting landed under the home given, which the
    // printed answer alone would not.
    std::ifstream file(home.path() + "/.config/com.vorn.quel.skiffa.plist");
    std::string const stored(std::istreambuf_iterator<char>(file), {});
    EXPECT_NE(stored.find("<key>ConvertProxyThreshold</key>"), std::string::npos) << stored;
    EXPECT_EQ(core(home, "defaults ConvertProxyThreshold").lines,
              std::vector<std::string>{"ConvertProxyThreshold\t90"});

    struct Refused {
        char const* arguments;
        int status;
    };
    // Status 1 is for a well-formed request that is refused, such as an unknown key or a bad
    // value; status 2 is for a wrong shape, here three arguments where at most KEY and VALUE fit.
    Refused const refused[] = {
        {"defaults NoSuchKey", 1},
        {"defaults OverwriteFiles maybe", 1},
        {"defaults ImportFormat 1.5", 1},
        {"defaults ImportDirectoryAlias x", 1},
        {"defaults a b c", 2},
    };
    for (Refused const& r : refused)
        EXPECT_EQ(core(home, r.arguments).status, r.status) << r.arguments;
    EXPECT_EQ(runCommand(std::string(SKIFFA_CORE) + " --home", true).status, 2);
}

TEST(SkiffaCoreSettings, TheCacheStoresListsAndPurgesToALimit)
{
    TemporaryFolder home;
    std::string const proxies = home.path() + "/.local/share/Vorn Skiffa/Proxies";
    struct Proxy {
        char const* umid;
        std::size_t size;
        std::time_t accessed;
    };
    Proxy const proxyFiles[] = {{"0a", 600, 2000000300}, {"0b", 300, 2000000200}, {"0c", 200, 2000000100}};
    for (Proxy const& proxy : proxyFiles) {
        std::string const file = home.write(std::string(proxy.umid) + ".source", std::string(proxy.size, 'x'));
        CommandOutput const stored = core(home, std::string("cache store ") + proxy.umid + " '" + file + "'");
        ASSERT_EQ(stored.status, 0) << stored.text;
        EXPECT_EQ(stored.lines, std::vector<std::string>{proxies + "/" + proxy.umid + ".mov"});
        EXPECT_TRUE(fs::exists(file));
        // Only the access time is set, UTIME_OMIT leaving the modification time alone, so the
        // order of use is fixed and does not hang on how fast the test runs.
        struct timespec const times[2] = {{proxy.accessed, 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (proxies + "/" + proxy.umid + ".mov").c_str(), times, 0), 0);
    }
    EXPECT_EQ(core(home, "cache list").lines,
              (std::vector<std::string>{"0a.mov\t600\t2033-05-18T03:38:20.000000000Z",
                                        "0b.mov\t300\t2033-05-18T03:36:40.000000000Z",
                                        "0c.mov\t200\t2033-05-18T03:35:00.000000000Z"}));
    // The three proxies hold 600 + 300 + 200 = 1100 bytes; dropping 0c, the one accessed longest
    // ago, leaves 900, which is within 1000.
    EXPECT_EQ(core(home, "cache purge --limit 1000").status, 0);
    CommandOutput const left = core(home, "cache list");
    ASSERT_EQ(left.lines.size(), 2u) << left.text;
    EXPECT_EQ(left.lines[0].substr(0, 7), "0a.mov\t");
    EXPECT_EQ(left.lines[1].substr(0, 7), "0b.mov\t");

    // The source file exists here, so it is the UMID with a path in it that is refused.
    EXPECT_EQ(core(home, "cache store ../x '" + home.path() + "/0a.source'").status, 1);
    EXPECT_EQ(core(home, "cache store 0d '" + home.path() + "/missing'").status, 1);
    // A store that fails must not leave its partly made file among the proxies.
    EXPECT_FALSE(fs::exists(proxies + "/InProgress-0d.mov"));
    EXPECT_EQ(core(home, "cache purge --limit lots").status, 2);
    EXPECT_EQ(core(home, "cache").status, 2);
    // This comes last because the setting stays in the home and makes the cache commands after it
    // fail.
    EXPECT_EQ(core(home, "defaults EnablePersistentCache NO").status, 0);
    EXPECT_EQ(core(home, "cache list").status, 1);
}

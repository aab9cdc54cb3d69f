#include "TestSupport/UserFolders.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

namespace TestSupport {

namespace {

std::string& isolatedHome()
{
    static std::string folder;
    return folder;
}

pid_t isolatedHomeOwner = 0;

void removeIsolatedHome()
{
    // Only by the process that made it: a forked child that exits must not
    // take its parent's folder away.
    if (isolatedHome().empty() || ::getpid() != isolatedHomeOwner)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(isolatedHome(), ignored);
}

constexpr char HomePrefix[] = "skiffa-test-home-";

// A test that aborts (a sanitizer's report, a failed check of the library)
// never reaches its exit handlers, and its home, with the media it copied
// into it, stays: enough of them fill the disk under every later test. Each
// new test program removes the homes of programs that ended, known by the
// process number in the name; a home is left while its process runs, and
// for ten minutes after it was made (another process namespace's numbers
// are not ours to read).
void removeHomesOfEndedTests(std::string const& base)
{
    std::error_code error;
    auto const now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator entry(base, error), end; !error && entry != end; entry.increment(error)) {
        std::string const name = entry->path().filename().string();
        if (!name.starts_with(HomePrefix))
            continue;
        char* rest = nullptr;
        long const pid = std::strtol(name.c_str() + sizeof HomePrefix - 1, &rest, 10);
        if (pid <= 0 || rest == nullptr || *rest != '-' || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        auto const made = std::filesystem::last_write_time(entry->path(), ignored);
        if (ignored || now - made < std::chrono::minutes(10))
            continue;
        std::filesystem::remove_all(entry->path(), ignored);
    }
}

constexpr std::pair<char const*, char const*> UserFolderVariables[] = {
    {"HOME", ""},
    {"XDG_CONFIG_HOME", "/.config"},
    {"XDG_DATA_HOME", "/.local/share"},
    {"XDG_CACHE_HOME", "/.cache"},
    {"XDG_STATE_HOME", "/.local/state"},
};

void makeUserFolders(std::string const& home)
{
    for (auto const& [variable, folder] : UserFolderVariables)
        std::filesystem::create_directories(home + folder);
}

// CTest runs several tests of a suite in one process: each still starts in
// an empty home, as it would in a process of its own (a cached movie, a
// catalogue or a settings file an earlier test left would change what the
// next one sees). The temporary folder is the tests' own to clean.
class FreshHomeForEachTest : public testing::EmptyTestEventListener {
public:
    explicit FreshHomeForEachTest(std::string home) : home_(std::move(home)) {}

    void OnTestEnd(testing::TestInfo const&) override
    {
        std::error_code error;
        for (std::filesystem::directory_iterator entry(home_, error), end; !error && entry != end;
             entry.increment(error)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry->path(), ignored);
        }
        makeUserFolders(home_);
    }

private:
    std::string home_;
};

} // namespace

std::string isolateUserFolders()
{
    if (!isolatedHome().empty())
        return isolatedHome() + "/home";
    char const* given = std::getenv("TMPDIR");
    std::string const base = given != nullptr && given[0] == '/' ? given : "/tmp";
    removeHomesOfEndedTests(base);
    std::string pattern = base + "/" + HomePrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make the test's home folder: " + std::string(std::strerror(errno)));
    isolatedHome() = pattern;
    isolatedHomeOwner = ::getpid();
    std::atexit(removeIsolatedHome);
    // The temporary folder lies beside the home, not in it: paths under the
    // home are shown with a tilde, and a test's temporary paths must read as
    // they would on a user's machine.
    std::string const home = pattern + "/home";
    makeUserFolders(home);
    for (auto const& [variable, folder] : UserFolderVariables)
        ::setenv(variable, (home + folder).c_str(), 1);
    std::filesystem::create_directories(pattern + "/tmp");
    ::setenv("TMPDIR", (pattern + "/tmp").c_str(), 1);
    // Open to other users as their own homes and the system's temporary
    // folder are, for the tests that look at a folder as someone else.
    using std::filesystem::perms;
    perms const readable = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                           perms::others_exec;
    std::filesystem::permissions(pattern, readable);
    std::filesystem::permissions(home, readable);
    std::filesystem::permissions(pattern + "/tmp", perms::all | perms::sticky_bit);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeForEachTest(home));
    return home;
}

} // namespace TestSupport

// Where a path of the medium leads once links are followed, and whether it
// stays in its folder: existing and absent names, links in and out, a link
// that leads nowhere, a name below a file; and an open descriptor's file.
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/VFS/VFSUtils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

using namespace ZENTCORE::VFS;

// Builds one small tree with links and runs a table of paths through resolveInside, where an empty
// optional means that the path is refused. The last part asks the same question of open
// descriptors.
TEST(ResolveInside, PathsInAndOutOfTheirFolder)
{
    TemporaryFolder folder;
    // The temporary folder may itself lie behind a link. Expected values are compared as text with
    // resolved paths, so they must start from the resolved folder.
    std::string const top = std::filesystem::canonical(folder.path()).string();
    std::filesystem::create_directories(top + "/disc/sub");
    folder.write("disc/sub/file", std::string("x"));
    folder.write("outside", std::string("y"));
    std::filesystem::create_symlink(top + "/outside", top + "/disc/out");
    // A relative target counts from the link's own folder, so this one leads to disc/sub/file and
    // stays inside.
    std::filesystem::create_symlink("sub/file", top + "/disc/in");
    std::filesystem::create_symlink(top + "/nowhere", top + "/disc/dangling");
    // This link leads to the parent of disc, so up/absent shows that a name need not exist to be
    // refused.
    std::filesystem::create_symlink(top, top + "/disc/up");
    std::string const disc = top + "/disc";
    struct Case {
        std::string path;
        std::optional<std::string> resolved;
    } const cases[] = {
        {disc, disc},
        {disc + "/sub/file", disc + "/sub/file"},
        {disc + "/in", disc + "/sub/file"},
        {disc + "/sub/new", disc + "/sub/new"},
        {disc + "/new/deeper", disc + "/new/deeper"},
        {disc + "/sub/../sub/file", disc + "/sub/file"},
        {disc + "/out", std::nullopt},
        {disc + "/up/outside", std::nullopt},
        {disc + "/up/absent", std::nullopt},
        {disc + "/dangling", std::nullopt},
        {disc + "/sub/file/below", std::nullopt},
        {disc + "/../outside", std::nullopt},
        {disc + "/../absent", std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(resolveInside(c.path, disc), c.resolved) << c.path;
    EXPECT_EQ(resolveInside(disc + "/sub/file", top + "/absent-folder"), std::nullopt);

    // open follows links, so the second descriptor belongs to top/outside although its path began
    // in disc.
    int const inside = ::open((disc + "/in").c_str(), O_RDONLY);
    int const outside = ::open((disc + "/out").c_str(), O_RDONLY);
    ASSERT_GE(inside, 0);
    ASSERT_GE(outside, 0);
    EXPECT_TRUE(descriptorInside(inside, disc));
    EXPECT_FALSE(descriptorInside(outside, disc));
    ::close(inside);
    ::close(outside);
}

// Paths from a medium's names and documents: exact names first, else the
// one name that matches ignoring case; nothing that leaves the root, by
// "..", by an absolute part or by links (dangling ones too).
#include "ConverterApplication/core/media/sources/LumoLayoutPaths.h"

#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(LumoLayoutPaths, NamesFoundInsideTheRootOnly)
{
    TemporaryFolder const folder;
    std::string const root = folder.path() + "/disc";
    for (char const* made : {"Clip", "Sub", "General/sub", "TWIN", "Twin"})
        fs::create_directories(root + "/" + made);
    for (char const* file : {"Clip/C0001.MXF", "Sub/C0001S01.MXF", "MEDIAPRO.XML"})
        std::ofstream(root + "/" + file) << "x";
    std::ofstream(folder.path() + "/canary") << "canary";
    fs::create_symlink(folder.path() + "/canary", root + "/General/link");
    fs::create_symlink("../../../canary", root + "/General/sub/up");
    fs::create_symlink(folder.path(), root + "/General/out");
    fs::create_symlink("../../home/u/.profile", root + "/General/dangling");
    fs::create_symlink("../Clip", root + "/General/clips");
    fs::create_symlink("loop2", root + "/General/loop1");
    fs::create_symlink("loop1", root + "/General/loop2");
    fs::create_symlink(root, folder.path() + "/linked");

    // Names a file system holds, but a path longer than the system takes.
    std::string deep;
    for (int i = 0; i < 20; ++i)
        deep += (i == 0 ? "" : "/") + std::string(250, 'd');

    struct Case {
        std::string relative;
        std::optional<std::string> expected; // under the root
    };
    Case const table[] = {
        {"Clip/C0001.MXF", "Clip/C0001.MXF"},
        {"CLIP/c0001.mxf", "Clip/C0001.MXF"},
        {"sub", "Sub"},
        {"mediapro.xml", "MEDIAPRO.XML"},
        // A uri counts from the root; what is not there keeps its name.
        {"/Clip/C0001M01.XML", "Clip/C0001M01.XML"},
        {"/etc/passwd", "etc/passwd"},
        {"clip/NEW/deeper", "Clip/NEW/deeper"},
        // Exact names win; two that match ignoring case are no match.
        {"Twin", "Twin"},
        {"twin", "twin"},
        // Links that stay inside.
        {"General/clips/C0001.MXF", "General/clips/C0001.MXF"},
        {"general/CLIPS", "General/clips"},
        // Nothing else.
        {"", std::nullopt},
        {"/", std::nullopt},
        {"//etc/passwd", std::nullopt},
        {"Clip/", std::nullopt},
        {"Clip//C0001.MXF", std::nullopt},
        {"./Clip", std::nullopt},
        {"Clip/../Sub", std::nullopt},
        {"../disc/Clip", std::nullopt},
        {"../../x", std::nullopt},
        {std::string("Clip\0/C0001.MXF", 15), std::nullopt},
        {"Clip/" + std::string(256, 'x'), std::nullopt},
        {"Clip/" + std::string(255, 'x'), "Clip/" + std::string(255, 'x')},
        {deep, std::nullopt},
        {"General/link", std::nullopt},
        {"General/sub/up", std::nullopt},
        {"General/out", std::nullopt},
        {"General/out/canary", std::nullopt},
        {"General/dangling", std::nullopt},
        {"General/loop1", std::nullopt},
    };
    for (Case const& c : table) {
        SCOPED_TRACE(c.relative);
        std::optional<std::string> const path = LumoLayoutPaths::resolve(root, c.relative);
        EXPECT_EQ(path, c.expected ? std::optional<std::string>(root + "/" + *c.expected) : std::nullopt);
    }
    // A root reached through a link answers under that path.
    EXPECT_EQ(LumoLayoutPaths::resolve(folder.path() + "/linked/", "clip"), folder.path() + "/linked/Clip");
    EXPECT_EQ(LumoLayoutPaths::resolve("", "Clip"), std::nullopt);
}

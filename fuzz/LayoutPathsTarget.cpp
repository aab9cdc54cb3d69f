// A path built from a medium's document: the input as a relative path (a
// layout name or a uri) resolved under a disc-like folder with links out of
// it, dangling links, a loop, names in other cases and a canary beside it.
// An answer lies under the folder's path, leads (its links followed) inside
// the folder, and never opens the canary.
#include "FuzzSupport.h"

#include "ConverterApplication/core/media/sources/LumoLayoutPaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string const canaryText = "canary!";

struct Folder {
    std::string folder;
    std::string root;

    Folder()
    {
        folder = fuzz::temporaryFolder("layout");
        root = folder + "/disc";
        std::ofstream(folder + "/canary") << canaryText;
        for (char const* made : {"Clip", "Sub", "Edit", "General/sub", "TWIN", "Twin"})
            fs::create_directories(root + "/" + made);
        for (char const* file : {"Clip/C0001.MXF", "Clip/C0001M01.XML", "Sub/C0001S01.MXF", "Edit/E0001E01.SMI",
                                 "MEDIAPRO.XML", "DISCMETA.XML", "General/sub/b.txt"})
            std::ofstream(root + "/" + file) << "x";
        fs::create_symlink(folder + "/canary", root + "/General/link");
        fs::create_symlink("../../../canary", root + "/General/sub/up");
        fs::create_symlink(folder, root + "/General/out");
        fs::create_symlink("../../new", root + "/General/dangling");
        fs::create_symlink("../Clip", root + "/General/clips");
        fs::create_symlink("loop2", root + "/General/loop1");
        fs::create_symlink("loop1", root + "/General/loop2");
    }
    ~Folder() { fs::remove_all(folder); }
};

bool liesInside(std::string const& path, std::string const& bound)
{
    std::error_code boundError, pathError;
    fs::path const inside = fs::canonical(bound, boundError);
    fs::path const resolved = fs::weakly_canonical(path, pathError);
    if (boundError || pathError)
        return false;
    return std::mismatch(inside.begin(), inside.end(), resolved.begin(), resolved.end()).first == inside.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static Folder const folder;
    std::string const relative(reinterpret_cast<char const*>(data), size);
    std::optional<std::string> const path = LumoLayoutPaths::resolve(folder.root, relative);
    if (!path)
        return 0;
    if (!path->starts_with(folder.root + "/"))
        fuzz::finding("an answer outside the folder's path");
    if (!liesInside(*path, folder.root))
        fuzz::finding("an answer that leads outside the folder");
    int const file = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        char buffer[16] = {};
        ssize_t const got = ::read(file, buffer, sizeof buffer);
        ::close(file);
        if (got > 0 && std::string(buffer, static_cast<std::size_t>(got)).starts_with(canaryText))
            fuzz::finding("an answer opens the canary");
    }
    return 0;
}

/*
 * Finds the installation's prefix once per process and builds each folder's path from it. The
 * running program's path is tried first, then that of the file holding this code; a path counts
 * only when its folder ends in one of the known ones, which is then cut off. The folder functions
 * join their name to the kept result, and answer an empty string when neither path matched.
 */
#include "Foundation/InstallLayout.h"

#include <dlfcn.h>

#include <filesystem>

namespace Foundation::InstallLayout {

namespace {

namespace fs = std::filesystem;

// The folders under the prefix; cmake/Layout.cmake names the same ones.
constexpr char const* ProgramsFolder = "bin";
constexpr char const* SupportProgramsFolder = "libexec/skiffa";
constexpr char const* LibrariesFolder = "lib/skiffa";
constexpr char const* ComponentsFolder = "lib/skiffa/components";
constexpr char const* PluginsFolder = "lib/skiffa/plugins";
constexpr char const* ResourcesFolder = "share/skiffa";
constexpr char const* ApplicationsFolder = "share/applications";
constexpr char const* DocumentationFolder = "share/doc/skiffa";

// The prefix above `file` when the folder holding it is `folder` under it.
std::optional<std::string> prefixAbove(std::string const& file, fs::path const& folder)
{
    fs::path const path = fs::path(file).lexically_normal();
    // A path ending in a slash names no file and is refused, as is a relative one.
    if (!path.is_absolute() || !path.has_filename())
        return std::nullopt;
    fs::path prefix = path.parent_path();
    fs::path const relative = folder;
    // Whole parts are compared from the last one up: for "/opt/x/lib/skiffa/liba.so" and
    // "lib/skiffa", first "skiffa" and then "lib" match and are dropped, leaving "/opt/x".
    for (auto part = relative.end(); part != relative.begin();) {
        --part;
        if (prefix.filename() != *part)
            return std::nullopt;
        prefix = prefix.parent_path();
    }
    return prefix.string();
}

// The file this code was loaded from: a library of ours, or the program
// itself when it was linked in.
std::string thisLibrary()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&prefixOfLibrary), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code error;
    // The loader's name for the file may be relative or a link, while prefixAbove takes absolute
    // paths only and follows no links.
    fs::path const canonical = fs::canonical(info.dli_fname, error);
    return error ? std::string() : canonical.string();
}

struct Located {
    std::string prefix;
    bool fromProgram = false;
};

Located const& located()
{
    // Initialised once even when several threads come first, so the reference that prefix() hands
    // on refers to a string that no longer changes.
    static Located const found = [] {
        Located result;
        if (std::optional<std::string> const prefix = prefixOfProgram(runningProgram())) {
            result.prefix = *prefix;
            result.fromProgram = true;
        } else if (std::optional<std::string> const above = prefixOfLibrary(thisLibrary())) {
            result.prefix = *above;
        }
        return result;
    }();
    return found;
}

std::string under(char const* folder)
{
    std::string const& base = prefix();
    // Joining to an empty base would give a relative path such as "bin", taken from the current
    // folder.
    return base.empty() ? std::string() : (fs::path(base) / folder).string();
}

} // namespace

std::string const& runningProgram()
{
    static std::string const executable = [] {
        std::error_code error;
        fs::path const path = fs::read_symlink("/proc/self/exe", error);
        return error ? std::string() : path.string();
    }();
    return executable;
}

std::optional<std::string> prefixOfProgram(std::string const& executable)
{
    if (std::optional<std::string> prefix = prefixAbove(executable, ProgramsFolder))
        return prefix;
    return prefixAbove(executable, SupportProgramsFolder);
}

std::optional<std::string> prefixOfLibrary(std::string const& library)
{
    // Only the folder directly around the library counts: a file in "lib/skiffa/plugins" gives
    // none.
    return prefixAbove(library, LibrariesFolder);
}

std::string const& prefix()
{
    return located().prefix;
}

bool isLayoutProgram()
{
    // Also false when the prefix was found through the library instead.
    return located().fromProgram;
}

std::string programsFolder()
{
    return under(ProgramsFolder);
}

std::string supportProgramsFolder()
{
    return under(SupportProgramsFolder);
}

std::string librariesFolder()
{
    return under(LibrariesFolder);
}

std::string componentsFolder()
{
    return under(ComponentsFolder);
}

std::string pluginsFolder()
{
    return under(PluginsFolder);
}

std::string resourcesFolder()
{
    return under(ResourcesFolder);
}

std::string applicationsFolder()
{
    return under(ApplicationsFolder);
}

std::string documentationFolder()
{
    return under(DocumentationFolder);
}

} // namespace Foundation::InstallLayout

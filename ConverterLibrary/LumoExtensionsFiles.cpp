// Queries and changes of the files and folders at a path.
#include "ConverterLibrary/LumoExtensions.h"

#include "Foundation/PathStrings.h"
#include "ConverterLibrary/UTF16Text.h"

#include "Foundation/Bundle.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace LumoExtensions {

namespace {

std::optional<struct stat> statOf(std::string const& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

// The first "%@" of a localised format replaced by the argument.
std::string formatted(std::string format, std::string const& argument)
{
    if (auto const at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, argument);
    return format;
}

// The real path of an item, or nothing when it cannot be resolved.
std::optional<std::string> realPath(std::string const& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool isStrictlyInside(std::string const& path, std::optional<std::string> const& folder)
{
    return folder && path.size() > folder->size() + 1 && path.starts_with(*folder)
        && path[folder->size()] == '/';
}

// The top folder of the mount that holds the (real) path: the last folder
// upwards that is still on the same device.
std::string mountTop(std::string const& path, dev_t device)
{
    std::string top = path;
    for (std::string up = PathStrings::deletingLastPathComponent(path); !up.empty();) {
        std::optional<struct stat> const info = statOf(up);
        if (!info || info->st_dev != device)
            break;
        top = up;
        if (up == "/")
            break;
        up = PathStrings::deletingLastPathComponent(up);
    }
    return top;
}

std::string userTrash()
{
    if (char const* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return PathStrings::appendingPathComponent(data, "Trash");
    char const* home = std::getenv("HOME");
    return home && *home ? PathStrings::appendingPathComponent(home, ".local/share/Trash") : std::string();
}

// No when a folder of the walk could not be opened or read to its end; the
// entries found are kept all the same.
bool addListing(std::string const& folder, int depth, std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    bool complete = false;
    if (DIR* directory = ::opendir(folder.c_str())) {
        errno = 0;
        while (dirent const* entry = ::readdir(directory)) {
            std::string_view const name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        complete = errno == 0;
        ::closedir(directory);
    }
    // readdir's order is the file system's, not stable from one run to the next.
    std::sort(names.begin(), names.end());
    for (std::string const& name : names) {
        std::string const path = PathStrings::appendingPathComponent(folder, name);
        if (depth > 0 && isDirectory(path))
            complete = addListing(path, depth - 1, paths) && complete;
        else
            paths.push_back(path);
    }
    return complete;
}

void makeRelative(std::string const& folder, std::vector<std::string>& paths)
{
    std::size_t const length = UTF16Text::length(folder);
    for (std::string& entry : paths)
        entry = UTF16Text::toUTF8(
            std::u16string_view(UTF16Text::fromUTF8(entry)).substr(std::min(length, UTF16Text::length(entry))));
}

} // namespace

std::optional<std::uint64_t> fileSize(std::string const& path)
{
    std::optional<struct stat> const info = statOf(path);
    if (!info)
        return std::nullopt;
    return static_cast<std::uint64_t>(info->st_size);
}

std::optional<Foundation::Date> fileModificationDate(std::string const& path)
{
    std::optional<struct stat> const info = statOf(path);
    if (!info)
        return std::nullopt;
    auto const since = std::chrono::seconds(info->st_mtim.tv_sec) + std::chrono::nanoseconds(info->st_mtim.tv_nsec);
    return Foundation::Date(std::chrono::duration_cast<Foundation::Date::duration>(since));
}

bool fileExists(std::string const& path)
{
    return statOf(path).has_value();
}

bool directoryExists(std::string const& path)
{
    std::optional<struct stat> const info = statOf(path);
    return info && S_ISDIR(info->st_mode);
}

bool isDirectory(std::string const& path)
{
    return directoryExists(path);
}

std::string displayName(std::string const& path)
{
    return PathStrings::lastPathComponent(path);
}

void createDirectories(std::string const& path)
{
    // Mostly the folder is there already: one look at it, not one at each
    // folder above it.
    if (path.starts_with('/') && directoryExists(path))
        return;
    std::string current = "/";
    for (std::string const& component : pathComponents(path)) {
        current = PathStrings::appendingPathComponent(current, component);
        if (fileExists(current))
            continue;
        // Another process may make the folder between the test and here.
        if (::mkdir(current.c_str(), 0777) != 0 && !(errno == EEXIST && directoryExists(current)))
            throwString(formatted(
                Foundation::Bundle::main().localizedString("<not localized - Failed to create directory at '%@'>"),
                current));
    }
}

bool isLocked(std::string const& path)
{
    std::optional<struct stat> const info = statOf(path);
    return info && (info->st_mode & S_IWUSR) == 0;
}

int setIsLocked(std::string const& path, bool locked)
{
    auto const status = [] {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return -43;
        case EPERM:
        case EACCES:
            return -54;
        default:
            return -36;
        }
    };
    std::optional<struct stat> const info = statOf(path);
    if (!info)
        return status();
    mode_t const mode = info->st_mode & 07777;
    if (::chmod(path.c_str(), locked ? mode & ~mode_t{S_IWUSR} : mode | S_IWUSR) != 0)
        return status();
    return 0;
}

bool isInTrash(std::string const& path)
{
    std::optional<std::string> const item = realPath(path);
    std::optional<struct stat> const info = item ? statOf(*item) : std::nullopt;
    if (!info)
        return false;
    if (isStrictlyInside(*item, realPath(userTrash())))
        return true;
    std::string const top = mountTop(*item, info->st_dev);
    std::string const uid = std::to_string(::getuid());
    return isStrictlyInside(*item, realPath(PathStrings::appendingPathComponent(top, ".Trash-" + uid)))
        || isStrictlyInside(*item, realPath(PathStrings::appendingPathComponent(top, ".Trash/" + uid)));
}

void setFinderInvisibilityFlag(std::string const&, bool)
{
}

bool selectInFinder(std::string const& path)
{
    if (!fileExists(path))
        return false;
    // An absolute folder: a relative one beginning with "-" would be read as
    // an option. Arguments go to the program as they are, through no shell.
    std::error_code error;
    std::string const folder =
        PathStrings::deletingLastPathComponent(std::filesystem::absolute(path, error).lexically_normal().string());
    if (error || folder.empty())
        return false;
    char program[] = "xdg-open";
    std::string argument = folder;
    char* arguments[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> renamePathTo(std::string const& path, std::string const& newName)
{
    // A name from users or media: it must not lead the item out of its folder.
    if (newName.find('/') != std::string::npos || newName.find('\0') != std::string::npos)
        return std::nullopt;
    std::string const name = UTF16Text::toUTF8(UTF16Text::prefix(UTF16Text::fromUTF8(newName), 255));
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    struct stat item {};
    if (path.empty() || ::lstat(path.c_str(), &item) != 0)
        return std::nullopt;
    if (PathStrings::lastPathComponent(path) == name)
        return name;
    std::string const target = PathStrings::appendingPathComponent(PathStrings::deletingLastPathComponent(path), name);
    // Never over another item of that name.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return name;
    if (errno != EINVAL && errno != ENOSYS)
        return std::nullopt;
    // A file system without the no-replace form.
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 || ::rename(path.c_str(), target.c_str()) != 0)
        return std::nullopt;
    return name;
}

std::vector<std::string> shallowDirectoryListing(std::string const& path, int depth, bool absolute)
{
    std::vector<std::string> paths;
    addListing(path, depth, paths);
    if (!absolute)
        makeRelative(path, paths);
    return paths;
}

std::optional<std::vector<std::string>> checkedDirectoryListing(std::string const& path, int depth, bool absolute)
{
    std::vector<std::string> paths;
    if (!addListing(path, depth, paths))
        return std::nullopt;
    if (!absolute)
        makeRelative(path, paths);
    return paths;
}

std::string fileURLString(std::string const& path, bool isFolder)
{
    return PathStrings::fileURL(path, isFolder);
}

} // namespace LumoExtensions

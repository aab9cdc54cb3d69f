#include "ConverterApplication/core/media/sources/LumoLayoutPaths.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Links followed in one resolution before giving up, as the kernel does.
constexpr int layoutLinkLimit = 40;

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    auto const lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

bool entryPresent(std::string const& path)
{
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0;
}

// The entry of the folder named `name`: exactly, else the only one that
// matches ignoring ASCII case, else `name` itself.
std::string layoutEntryNamed(std::string const& folder, std::string const& name)
{
    if (entryPresent(folder + "/" + name))
        return name;
    DIR* const listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return name;
    std::string found;
    int matches = 0;
    while (dirent const* entry = ::readdir(listing)) {
        std::string_view const candidate = entry->d_name;
        if (candidate != "." && candidate != ".." && sameNameIgnoringCase(candidate, name)) {
            found = candidate;
            ++matches;
        }
    }
    ::closedir(listing);
    return matches == 1 ? found : name;
}

// Where an absolute path leads: every link on it followed (a dangling one
// to where it points), ".." taken after the links before it; the part that
// does not exist is kept as written. Nothing for a loop of links.
std::optional<fs::path> layoutLedTo(fs::path const& path, int& links)
{
    fs::path result = "/";
    for (fs::path const& part : path.relative_path()) {
        if (part == "." || part.empty())
            continue;
        if (part == "..") {
            result = result.parent_path();
            continue;
        }
        fs::path const next = result / part;
        struct stat status{};
        if (::lstat(next.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            result = next;
            continue;
        }
        if (++links > layoutLinkLimit)
            return std::nullopt;
        std::vector<char> target(PATH_MAX + 1);
        ssize_t const length = ::readlink(next.c_str(), target.data(), target.size() - 1);
        if (length < 0)
            return std::nullopt;
        fs::path const to(std::string(target.data(), static_cast<std::size_t>(length)));
        std::optional<fs::path> const followed = layoutLedTo(to.is_absolute() ? to : result / to, links);
        if (!followed)
            return std::nullopt;
        result = *followed;
    }
    return result;
}

bool liesWithin(fs::path const& path, fs::path const& bound)
{
    return std::mismatch(bound.begin(), bound.end(), path.begin(), path.end()).first == bound.end();
}

} // namespace

std::optional<std::string> LumoLayoutPaths::resolve(std::string const& root, std::string_view relative)
{
    if (root.empty() || relative.empty() || relative.find('\0') != std::string_view::npos ||
        root.find('\0') != std::string::npos)
        return std::nullopt;
    if (relative.front() == '/')
        relative.remove_prefix(1);
    std::error_code error;
    fs::path const base = fs::absolute(root, error).lexically_normal();
    if (error)
        return std::nullopt;
    std::string path = base.string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::size_t start = 0;
    while (true) {
        std::size_t const slash = relative.find('/', start);
        std::string const name(relative.substr(start, slash == std::string_view::npos ? slash : slash - start));
        // A name no file system holds names nothing, and the system's calls
        // refuse it.
        if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX)
            return std::nullopt;
        // Appended in two steps: g++ 12 warns falsely (-Wrestrict) on a
        // literal put before a temporary string.
        std::string const entry = layoutEntryNamed(path, name);
        if (path != "/")
            path += '/';
        path += entry;
        if (path.size() >= PATH_MAX)
            return std::nullopt;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    int links = 0;
    std::optional<fs::path> const bound = layoutLedTo(base, links);
    links = 0;
    std::optional<fs::path> const led = layoutLedTo(path, links);
    if (!bound || !led || !liesWithin(*led, *bound))
        return std::nullopt;
    return path;
}

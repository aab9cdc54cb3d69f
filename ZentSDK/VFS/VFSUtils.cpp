#include "ZentSDK/VFS/VFSUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ZENTCORE::VFS {

namespace {

bool isDelimiter(wchar_t character)
{
    return character == L'/' || character == L'\\';
}

} // namespace

std::shared_ptr<std::vector<std::wstring>> tokenizePath(std::wstring const& path)
{
    auto components = std::make_shared<std::vector<std::wstring>>();
    std::size_t at = !path.empty() && isDelimiter(path.front()) ? 1 : 0;
    std::wstring component;
    for (; at < path.size(); ++at) {
        if (isDelimiter(path[at])) {
            components->push_back(std::move(component));
            component.clear();
        } else {
            component.push_back(path[at]);
        }
    }
    if (!component.empty())
        components->push_back(std::move(component));
    return components;
}

bool validateCharacters(std::wstring const& name, bool rejectDelimiters)
{
    static std::wstring const refused = L"\"*:<>?|\x7f";
    for (wchar_t const character : name) {
        if (static_cast<std::uint32_t>(character) < 0x20 || refused.find(character) != std::wstring::npos)
            return false;
        if (rejectDelimiters && isDelimiter(character))
            return false;
    }
    return true;
}

bool isTraversal(std::wstring const& component)
{
    return component == L"." || component == L"..";
}

namespace {

std::optional<std::string> realPath(std::string const& path)
{
    char* const resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool isWithin(std::string const& path, std::string const& folder)
{
    if (folder == "/")
        return true;
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

} // namespace

std::optional<std::string> resolveInside(std::string const& path, std::string const& folder)
{
    std::optional<std::string> const bound = realPath(folder);
    if (!bound || path.empty())
        return std::nullopt;
    std::optional<std::string> resolved = realPath(path);
    if (!resolved) {
        // Climb to the deepest name that exists; everything below it must be
        // absent (lstat: a link, dangling or not, is present), so it cannot
        // lead elsewhere.
        std::string existing = path;
        std::string rest;
        for (;;) {
            struct stat status;
            if (::lstat(existing.c_str(), &status) == 0 || errno != ENOENT)
                break;
            std::size_t const slash = existing.find_last_of('/');
            if (slash == std::string::npos)
                return std::nullopt;
            std::string const name = existing.substr(slash + 1);
            if (name == "." || name == "..")
                return std::nullopt;
            if (!name.empty())
                rest = "/" + name + rest;
            existing.erase(slash == 0 ? 1 : slash);
            if (existing == "/")
                break;
        }
        if (rest.empty())
            return std::nullopt;
        resolved = realPath(existing);
        if (!resolved)
            return std::nullopt;
        *resolved = (*resolved == "/" ? std::string() : *resolved) + rest;
    }
    if (!isWithin(*resolved, *bound))
        return std::nullopt;
    return resolved;
}

bool descriptorInside(int descriptor, std::string const& folder)
{
    char link[4096];
    std::string const self = "/proc/self/fd/" + std::to_string(descriptor);
    ssize_t const length = ::readlink(self.c_str(), link, sizeof link - 1);
    if (length <= 0)
        return true;
    return resolveInside(std::string(link, static_cast<std::size_t>(length)), folder).has_value();
}

} // namespace ZENTCORE::VFS

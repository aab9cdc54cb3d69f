/*
 * Splits, joins and encodes slash-separated paths purely as text, without touching the file
 * system. Most functions first trim trailing slashes, so "/a/b/" and "/a/b" give the same parts,
 * and the extension functions build on lastPathComponent so that a dot in a folder's name is not
 * taken for one.
 */
#include "Foundation/PathStrings.h"

#include <algorithm>
#include <cstring>

namespace PathStrings {

namespace {

// The path without the slashes that end it; the root keeps its one.
std::string_view trimmed(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string lastPathComponent(std::string_view path)
{
    path = trimmed(path);
    if (path == "/")
        return "/";
    auto const slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path)
{
    std::string const last = lastPathComponent(path);
    auto const dot = last.rfind('.');
    // A dot at index 0 marks a name such as ".profile", which has no extension.
    if (dot == std::string::npos || dot == 0)
        return {};
    return last.substr(dot + 1);
}

std::string deletingLastPathComponent(std::string_view path)
{
    path = trimmed(path);
    auto const slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    // Trimmed again because of doubled slashes: "/a//b" is cut to "/a/", then to "/a".
    return std::string(trimmed(path.substr(0, slash)));
}

std::string appendingPathComponent(std::string_view path, std::string_view component)
{
    std::string result(trimmed(path));
    if (!result.empty() && result.back() != '/' && !component.empty())
        result.push_back('/');
    result.append(component);
    return result;
}

std::string deletingPathExtension(std::string_view path)
{
    path = trimmed(path);
    std::string const last = lastPathComponent(path);
    auto const dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::string(path);
    // The last component ends where the trimmed path ends, so lengths count from the back:
    // "/a/b.txt" has 8 characters, "b.txt" 5 with its dot at 1, so 4 go and "/a/b" stays.
    return std::string(path.substr(0, path.size() - (last.size() - dot)));
}

std::string appendingPathExtension(std::string_view path, std::string_view extension)
{
    std::string result(trimmed(path));
    result.push_back('.');
    result.append(extension);
    return result;
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowered(x) == lowered(y); });
}

std::string fileURL(std::string_view path, bool isFolder)
{
    static char const kept[] = "-._~/!$&'()*+,;=:@";
    static char const hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        // strchr also matches the terminating NUL, so without the zero check a NUL byte would be
        // copied instead of becoming "%00".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr(kept, c))) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // The unsigned byte keeps both indexes within 0 to 15: 0xC3 gives "%C3".
            url += hex[c >> 4];
            url += hex[c & 0x0F];
        }
    }
    if (isFolder && url.back() != '/')
        url += '/';
    return url;
}

} // namespace PathStrings

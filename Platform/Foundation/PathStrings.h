// Path-string rules as the platform's string class applied them: trailing
// slashes do not make a component, the root stays "/", and an extension is
// what follows the last "." of the last component (a name that begins with
// its only "." has none).
#pragma once

#include <string>
#include <string_view>

namespace PathStrings {

std::string lastPathComponent(std::string_view path);
std::string pathExtension(std::string_view path);
// "/a/b" gives "/a", "/a" gives "/", "a" gives "".
std::string deletingLastPathComponent(std::string_view path);
std::string appendingPathComponent(std::string_view path, std::string_view component);
std::string deletingPathExtension(std::string_view path);
std::string appendingPathExtension(std::string_view path, std::string_view extension);

bool equalIgnoringASCIICase(std::string_view a, std::string_view b);
// "file://" and the path percent-encoded (RFC 3986's unreserved characters,
// the sub-delimiters, ":", "@" and "/" kept); a folder's ends in "/".
std::string fileURL(std::string_view path, bool isFolder = false);

} // namespace PathStrings

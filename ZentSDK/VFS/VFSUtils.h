// Splitting a virtual path into names, and the characters a name may hold.
#pragma once

#include "ZentSDK/API/ZentSDKAPI.h"

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::VFS {

// Splits at slash and backslash. One leading delimiter is skipped; every
// later one ends a component, kept even when empty ("Clip//X" gives Clip, ""
// and X); the last component is kept only when not empty ("Clip/" gives
// Clip). An empty path or a lone delimiter gives no component.
std::shared_ptr<std::vector<std::wstring>> tokenizePath(std::wstring const& path);

// False when the name holds a character below 0x20, one of " * : < > ? | or
// DEL; with `rejectDelimiters`, also a slash or a backslash. An empty name is
// valid. Exported for the library's clients; the volume uses it to decide
// whether an alias from the medium may become a file name.
ZENT_API bool validateCharacters(std::wstring const& name, bool rejectDelimiters);

// Whether a component of a client's path or pattern may name an entry: "."
// and ".." name none of the tree and would climb out of a real folder.
bool isTraversal(std::wstring const& component);

} // namespace ZENTCORE::VFS

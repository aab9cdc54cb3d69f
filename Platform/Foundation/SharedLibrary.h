// Shared libraries opened while the program runs, when a rarely used
// feature first needs them: what such a library pulls in would otherwise
// be loaded and bound at the start of every process that links its user.
#pragma once

#include <string>

namespace Foundation {

// Opens `file` with all its symbols bound at once and kept to itself; it is
// never closed. A plain name is searched where the system keeps its
// libraries (the callers' own search paths do not apply: give one of our
// libraries by its path). Null when it does not load, with the loader's
// reason in `failure`.
void* openSharedLibrary(std::string const& file, std::string& failure);

// The address of the symbol `name` in an opened library; null when it has
// none, with the reason in `failure`.
void* sharedLibrarySymbol(void* library, char const* name, std::string& failure);

} // namespace Foundation

/*
 * Wraps the system's loader so that a failure comes back as null with a reason; on success
 * `failure` is left as it was.
 */
#include "Foundation/SharedLibrary.h"

#include <dlfcn.h>

namespace Foundation {

namespace {

// The loader's last error, or the fallback when it keeps none.
std::string loaderError(std::string fallback)
{
    // dlerror clears its text once asked, so it is called a single time.
    char const* const reason = ::dlerror();
    return reason != nullptr ? std::string(reason) : std::move(fallback);
}

} // namespace

void* openSharedLibrary(std::string const& file, std::string& failure)
{
    void* const library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        failure = loaderError(file + ": cannot be loaded");
    return library;
}

void* sharedLibrarySymbol(void* library, char const* name, std::string& failure)
{
    ::dlerror();
    // The older error was discarded just above, so a reason read below belongs to this lookup.
    void* const symbol = ::dlsym(library, name);
    if (symbol == nullptr)
        failure = loaderError(std::string("no ") + name + " in the library");
    return symbol;
}

} // namespace Foundation

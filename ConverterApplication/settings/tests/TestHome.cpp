/*
 * Gives the test program a throwaway home folder for the life of the process, and lets a test
 * change one environment variable for a scope. Each ScopedEnvironment puts back what it found, so
 * nested ones on the same name must end in reverse order.
 */
#include "ConverterApplication/settings/tests/TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

// Made before main runs, so that nothing of the core has read the
// environment yet; removed when the program ends.
struct TemporaryHome {
    TemporaryHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "skiffa-home-XXXXXX").string();
        // Replaces the XXXXXX in place, so pattern then holds the real folder's path.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary home folder");
        path = pattern;
        ::setenv("HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (path + "/.local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (path + "/.cache").c_str(), 1);
    }
    ~TemporaryHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

TemporaryHome const& temporaryHome()
{
    // Made on first use, so a static initialiser elsewhere that calls testHome early still finds
    // it.
    static TemporaryHome const made;
    return made;
}

[[maybe_unused]] TemporaryHome const& madeAtStart = temporaryHome();

} // namespace

std::string const& testHome()
{
    return temporaryHome().path;
}

ScopedEnvironment::ScopedEnvironment(char const* name, std::optional<std::string> const& value) : name_(name)
{
    // Copied before the change below, which may invalidate the pointer getenv gave.
    if (char const* previous = std::getenv(name))
        previous_ = previous;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

#include "ConverterApplication/core/store/settings/tests/TestHome.h"

#include "TestSupport/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

// Made before main runs, so that nothing of the core has read the
// environment yet: the test program's own home (the main asks for the same
// one again), removed when the program ends.
struct TemporaryHome {
    TemporaryHome() : path(TestSupport::isolateUserFolders()) {}
    std::string path;
};

TemporaryHome const& temporaryHome()
{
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

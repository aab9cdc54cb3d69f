// The home folder of the core's tests: HOME and the XDG folders point into a
// temporary folder for the whole test program, so that no test reads or
// writes the settings, caches or data of the user who runs it.
#pragma once

#include <optional>
#include <string>

std::string const& testHome();

// Sets an environment variable (unsets it for nothing) for the life of the
// object, then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(char const* name, std::optional<std::string> const& value);
    ~ScopedEnvironment();
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

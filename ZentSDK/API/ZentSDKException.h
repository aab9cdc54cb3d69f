// The failures of the library's objects: one exception name, and the
// handler their factories and queries run their bodies under.
#pragma once

#include <exception>
#include <string>

namespace ZentSDKException {

inline constexpr char Name[] = "Zent SDK Exception";

// Raises Foundation::Exception named "Zent SDK Exception": reason "Exception
// <context>: <what>" for a standard exception, "Unknown exception <context>"
// for anything else (failure null).
[[noreturn]] void raise(char const* context, std::exception const* failure);

// Runs the body; whatever it throws is raised as above.
template <class Body>
decltype(auto) guarded(char const* context, Body&& body)
{
    try {
        return body();
    } catch (std::exception const& failure) {
        raise(context, &failure);
    } catch (...) {
        raise(context, nullptr);
    }
}

// The calling thread's last error message of the exported interface.
std::string lastErrorMessage();

} // namespace ZentSDKException

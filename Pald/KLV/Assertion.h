// Contract checks of the toolkit. A broken contract throws assertion_failure
// whose text names, in lower case, the condition that had to hold.
#pragma once

#include <exception>
#include <string>

namespace util {

class assertion_failure : public std::exception {
public:
    explicit assertion_failure(std::string const& text);
    ~assertion_failure() override = default;
    char const* what() const noexcept override;

private:
    std::string message_;
};

[[noreturn]] void assertion_fail(char const* text);

inline void assertion_check(bool const& condition, char const* text)
{
    if (!condition)
        assertion_fail(text);
}

} // namespace util

#include "KLV/Assertion.h"

namespace util {

assertion_failure::assertion_failure(std::string const& text)
    : message_("assertion failure: " + text)
{
}

char const* assertion_failure::what() const noexcept
{
    return message_.c_str();
}

void assertion_fail(char const* text)
{
    throw assertion_failure(text);
}

} // namespace util

/*
 * Builds the exception's full message once, in the constructor, so what() and detail() can return
 * pointers to strings the object owns, valid while it lives. AssertionCheck throws it with an
 * empty detail.
 */
#include "WexoFile/WexoException.h"

namespace nsWexoException {

WexoException::WexoException(std::string const& text, std::int32_t code, std::string const& detail)
    : code_(code), message_("Condition Failure- " + text), detail_(detail)
{
}

WexoException::~WexoException() = default;

char const* WexoException::what() const noexcept
{
    return message_.c_str();
}

char const* WexoException::detail() const noexcept
{
    return detail_.c_str();
}

void AssertionCheck(bool const& condition, char const* text, std::int32_t code)
{
    if (!condition)
        throw WexoException(text, code, "");
}

} // namespace nsWexoException

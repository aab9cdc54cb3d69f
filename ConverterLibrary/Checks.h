// Precondition checks of the engine's plain classes: a failed condition
// becomes a standard exception whose text names the condition. The contract
// check util::assertion_check is the toolkit's (KLV/Assertion.h).
#pragma once

#include <stdexcept>

namespace util {

// Raises std::runtime_error with the text when the condition does not hold.
inline void runtime_check(bool const& condition, char const* text)
{
    if (!condition)
        throw std::runtime_error(text);
}

// Raises std::logic_error with the text when the condition does not hold.
inline void logic_check(bool const& condition, char const* text)
{
    if (!condition)
        throw std::logic_error(text);
}

} // namespace util

/*
 * Raises a text as an exception and writes formatted lines to standard error.
 */
#include "Foundation/Exception.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace Foundation {

void throwString(std::string const& text)
{
    throw Exception(text, text);
}

void log(char const* format, ...)
{
    static std::mutex logMutex;
    std::va_list arguments;
    va_start(arguments, format);
    // Held over both writes, so lines from several threads do not mix.
    std::lock_guard<std::mutex> lock(logMutex);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
}

} // namespace Foundation

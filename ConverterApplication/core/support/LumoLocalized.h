// The application's texts: a key of the main bundle's strings, and a format
// whose one "%@" takes an argument.
#pragma once

#include "Foundation/Bundle.h"

#include <string>

inline std::string lumoLocalized(char const* key)
{
    return Foundation::Bundle::main().localizedString(key);
}

inline std::string lumoLocalized(char const* key, std::string const& argument)
{
    std::string text = lumoLocalized(key);
    if (std::size_t const at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

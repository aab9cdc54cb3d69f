// printf-style texts for the catalogue's messages (its formats are the
// system's own texts, with "%@" written "%s").
#pragma once

#include <cstdio>
#include <string>

namespace LumoCatalogueText {

template <class... Arguments>
std::string formatted(char const* pattern, Arguments... arguments)
{
    int const length = std::snprintf(nullptr, 0, pattern, arguments...);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, arguments...);
    return text;
}

} // namespace LumoCatalogueText

// Metadata fields keep no control or format characters (returns, tabs,
// zero-width spaces, direction marks): they would go into the clip's XML
// and its movie as they are.
#pragma once

#include <string>
#include <string_view>

namespace LumoControlCharacters {

// Unicode general categories Cc and Cf.
bool isControlCharacter(char32_t character);
bool hasControlCharacter(std::string_view utf8);
// Removes every control and format character; answers whether any went.
// Bytes that are not UTF-8 are kept as they are.
bool removeControlCharacters(std::string& utf8);

} // namespace LumoControlCharacters

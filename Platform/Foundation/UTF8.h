// Whether bytes are well-formed UTF-8, the one text encoding that documents
// and property lists carry here.
#pragma once

#include <string_view>

namespace Foundation {

// True when the bytes are UTF-8 throughout: no stray or missing
// continuation bytes, no overlong forms, no surrogates, nothing above
// U+10FFFF. (A NUL character is UTF-8.)
bool isUTF8(std::string_view bytes);

} // namespace Foundation

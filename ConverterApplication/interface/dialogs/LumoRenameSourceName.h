// The rules a proposed source name goes through while it is typed, and the
// names a rename refuses: plain functions, tested on their own.
#pragma once

#include <optional>
#include <string>

struct LumoRenameSourceValidation {
    std::optional<std::string> value;
    // Times the caret was put at 0 (once for each leading full stop removed).
    int caretResets = 0;
};

namespace LumoRenameSourceName {
// Leading full stops removed, then cut to 255 UTF-16 units without
// splitting a surrogate pair (a character of four UTF-8 bytes); none stays
// none.
LumoRenameSourceValidation validate(std::optional<std::string> value);
// A name that would name a path rather than a folder ("/" or NUL in it).
bool isRefused(std::string const& name);
} // namespace LumoRenameSourceName

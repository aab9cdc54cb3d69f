// What a bound column or field reads from a clip by its key path, and the
// text a "%@" format writes of such a value: the clips table's cells and
// the copy of its columns read the same values.
#pragma once

#include "Foundation/Value.h"

#include <optional>
#include <string>

class LumoMediaObject;

// Its display metadata ("displayMetadata." or "displayProperties."), or the
// clip's own display texts and flags; "arrangedObjects." and "selection."
// are dropped first. Nothing for no value or a key path it does not know.
std::optional<Foundation::Value> lumoClipValueAtKeyPath(LumoMediaObject& clip, std::string path);
// Texts as they are, numbers in decimal, Booleans 1 or 0; nothing else.
std::string lumoClipValueText(Foundation::Value const& value);

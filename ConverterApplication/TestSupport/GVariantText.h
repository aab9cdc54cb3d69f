// GVariant's text form, as gdbus prints answers and reads arguments, to and
// from property-list values: tuples and arrays become arrays, dictionaries
// dictionaries (keys as text), variants their content, byte strings and
// byte arrays data, every integer kind an integer. Type annotations
// ("@a{sv} {}", "int64 5", "objectpath '/a'") are read and dropped.
#pragma once

#include "Foundation/Value.h"

#include <string>

namespace TestSupport {

// Throws std::runtime_error, naming the place, on text it does not read.
Foundation::Value parseGVariantText(std::string const& text);

// A string literal of the text form: quoted, with backslash escapes.
std::string gvariantString(std::string const& text);

} // namespace TestSupport

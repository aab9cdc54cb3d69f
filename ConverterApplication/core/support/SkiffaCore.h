#pragma once

#include <string>

// What the core library says of itself; skiffa-core and the interface show it.
namespace SkiffaCore {

std::string version();

} // namespace SkiffaCore

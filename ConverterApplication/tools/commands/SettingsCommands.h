// The subcommands of skiffa-core over the settings and the persistent
// cache, and the option that gives a run a home folder of its own.
#pragma once

#include <span>
#include <string>

namespace SettingsCommands {

// HOME and the XDG configuration, data and cache folders under the folder
// (made when missing); no when it cannot be made.
bool useHome(std::string const& folder);

// defaults [KEY [VALUE]]: every registered key (and every other key of the
// application's that is set) with its value, one key's value, or a key set.
int defaults(std::span<char*> args);
// cache store UMID FILE | list | purge [--limit BYTES]
int cache(std::span<char*> args);

} // namespace SettingsCommands

// skiffa-core's "catalogue" subcommand: make a catalogue, check one, upgrade
// an old one after asking on the terminal.
#pragma once

#include <cstdio>
#include <span>

namespace LumoCatalogueCommand {

// "create FILE", "check FILE" or "upgrade FILE"; answers 0, 1 (failed) or
// 2 (usage).
int run(std::span<char*> args, std::FILE* in, std::FILE* out, std::FILE* err);

} // namespace LumoCatalogueCommand

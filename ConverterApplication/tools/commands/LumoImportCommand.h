// skiffa-core import: one import item for a clip of a source, run on the
// source's worker with its timecode, speed and progress printed (Ctrl-C
// cancels), then completed as the application completes an import: the
// movie moved to its final name and, with --xmeml, the interchange
// document written beside it. Prints the final paths.
#pragma once

#include <cstdio>
#include <span>

namespace LumoImportCommand {

// 0, 1 (failed or cancelled) or 2 (usage).
int import(std::span<char*> args, std::FILE* out, std::FILE* err);

} // namespace LumoImportCommand

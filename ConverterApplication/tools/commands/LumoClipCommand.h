// skiffa-core's "clip" subcommand: a clip of one MXF file as the browser
// keeps it. Reads the clip's metadata (from the catalogue when it knows the
// clip, else from the file), applies an edit of its title or reverts its
// edits, saves it to the catalogue, then prints what a fresh clip object
// reads back lazily from there.
#pragma once

#include <cstdio>
#include <span>

namespace LumoClipCommand {

// "FILE [--title TITLE] [--revert]". Answers 0, 1 (failed, or the title
// refused) or 2 (usage).
int run(std::span<char*> args, std::FILE* out, std::FILE* err);

} // namespace LumoClipCommand

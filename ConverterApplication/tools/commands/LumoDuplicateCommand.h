// skiffa-core duplicate SOURCE DEST: a folder's source duplicated by its
// worker as the browser does it, one "progress N" line for each whole
// percent reached; Ctrl-C cancels (the file being copied is removed, the
// ones before stay).
#pragma once

#include <cstdio>
#include <span>

namespace LumoDuplicateCommand {

// Answers 0, 1 (failed or cancelled) or 2 (usage).
int duplicate(std::span<char*> args, std::FILE* out, std::FILE* err);

} // namespace LumoDuplicateCommand

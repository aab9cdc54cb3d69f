// skiffa-core's "meta" subcommand: a clip's metadata package and display
// properties, as an XML property list.
#pragma once

#include <cstdio>
#include <span>

namespace LumoMetadataCommand {

// "FILE": an MXF file, a clip's non-real-time document (".XML") or a clip
// list (".SMI", read with its "M01.XML" beside it). Answers 0, 1 (failed)
// or 2 (usage).
int run(std::span<char*> args, std::FILE* out, std::FILE* err);

} // namespace LumoMetadataCommand

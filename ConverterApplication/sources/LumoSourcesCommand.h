// skiffa-core's folder-source subcommands: add folders as the browser does
// (a source from the factory, registered with the catalogue, synchronised),
// list the catalogue's folder sources (a folder that is gone rebuilt from
// the catalogue), synchronise one, rename or delete a clip, rename a source.
// Each clip is one tab-separated line: source, relative path, display name,
// size, modification time, locked, UMID; after adding or selecting a clip,
// once its background work is done, its duration, start timecode, cached
// thumbnail and cached proxy. While adding, each whole percent of a clip's
// preview is a line "progress", source, relative path, percent.
#pragma once

#include <cstdio>
#include <functional>
#include <span>

class LumoMediaObject;
class MXFFileSource;

namespace LumoSourcesCommand {

// Each answers 0, 1 (failed) or 2 (usage).
int add(std::span<char*> args, std::FILE* out, std::FILE* err);
int list(std::span<char*> args, std::FILE* out, std::FILE* err);
int sync(std::span<char*> args, std::FILE* out, std::FILE* err);
// The user selected the clip (a relative path or a file name without its
// extension): its work first, then its line.
int select(std::span<char*> args, std::FILE* out, std::FILE* err);
int renameClip(std::span<char*> args, std::FILE* out, std::FILE* err);
int deleteClip(std::span<char*> args, std::FILE* out, std::FILE* err);
int renameSource(std::span<char*> args, std::FILE* out, std::FILE* err);

// Runs the action on a clip (as `select` names it) of the folder's source,
// the listed one synchronised or else the folder added as `add` adds it,
// once the source's work is done; the catalogue is open meanwhile and
// failures are printed. Answers the action's status, or 1.
int withAddedClip(char const* folder, char const* name, std::FILE* err,
                  std::function<int(MXFFileSource&, LumoMediaObject&)> const& action);

} // namespace LumoSourcesCommand

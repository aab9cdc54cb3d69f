// skiffa-core's folder-source subcommands: add folders as the browser does
// (a source from the factory, registered with the catalogue, synchronised),
// list the catalogue's folder sources (a folder that is gone rebuilt from
// the catalogue), synchronise one, rename or delete a clip, rename a source.
// A disc source is first one line of its own: "source", its name, type,
// "online" or "offline", "writable" or "read-only" and its title. Each clip
// is one tab-separated line: source, relative path, display name,
// size, modification time, locked, UMID; after adding or selecting a clip,
// once its background work is done, its duration, start timecode, cached
// thumbnail and cached proxy. While adding, each whole percent of a clip's
// preview is a line "progress", source, relative path, percent.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>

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
// Runs the action on the clip of a listed source that is the file (an
// absolute path), with the catalogue open and the source's work done:
// nothing (no answer) when no listed source holds the file, so that one file
// never has a second row under another source.
std::optional<int> withListedFile(std::string const& file, std::FILE* err,
                                  std::function<int(MXFFileSource&, LumoMediaObject&)> const& action);
// Shows a folder as a mounted volume of a type ("glimmer", "udf") for the
// rest of the process; answers false when it cannot. The mount tables of a
// real drive cannot be made here: a program built with the test support
// installs one over fixture tables, for `add --mounted-as TYPE PATH` and
// `save-source`.
using VolumeShower = std::function<bool(std::string const& folder, std::string const& type)>;
void setVolumeShower(VolumeShower shower);
// Writes a disc source's edited display metadata back (KEY=VALUE each, the
// display metadata's keys), as saving all changes does; a disc layout is
// shown as a "glimmer" volume unless `--mounted-as` says another type.
int saveSource(std::span<char*> args, std::FILE* out, std::FILE* err);

} // namespace LumoSourcesCommand

// Replacing a file whole: the new bytes go to a file beside it, reach the
// disk, and are renamed over it, so that a reader or a crash meets the old
// file or the new one under the name, never a part.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Foundation {

// Writes every byte to the open file, going on after interruptions.
bool writeAll(int file, std::span<std::uint8_t const> bytes);

// Writes the bytes to `beside` (made or emptied; a link there is not
// followed), syncs it and renames it over `path`. On failure `beside` is
// removed, `path` stays as it was, and errno tells why. A file that can be
// made again, and whose readers take an empty or unreadable one for none,
// may skip the sync: the rename still keeps a part from any reader, and only
// a power cut can leave it empty.
enum class FileSync { toDisk, none };
bool replaceFile(std::string const& path, std::span<std::uint8_t const> bytes, std::string const& beside,
                 FileSync sync = FileSync::toDisk);

} // namespace Foundation

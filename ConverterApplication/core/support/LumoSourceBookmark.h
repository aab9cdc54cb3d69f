// A folder source's record in the catalogue: the alias record of its path
// followed by the folder's identity on its file system (device and inode),
// so that a folder renamed or moved near its old place is found again. A
// record without the identity (an older catalogue's alias record) resolves
// by its path alone.
#pragma once

#include "Foundation/Data.h"

#include <cstdint>
#include <optional>
#include <string>

namespace LumoSourceBookmark {

struct Recorded {
    std::string path;
    // Both zero for a plain alias record.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Nothing when nothing is at the path or its alias record cannot hold it.
std::optional<Foundation::Data> bookmark(std::string const& path);
// What a record says; nothing for a damaged one.
std::optional<Recorded> parse(Foundation::Data const& record);
// Where the folder is now: its recorded path while the same folder is there;
// else the folder of that identity among the entries, two levels deep, of
// the nearest folder above the old path that still exists (links not
// followed, other file systems not entered). Nothing when it is not found.
std::optional<std::string> resolve(Foundation::Data const& record);

} // namespace LumoSourceBookmark

// Alias records: the data of a file data reference ('alis'). Ours is the
// classic version-2 record of 150 fixed bytes (volume name, file name, the
// levels up from the movie and down to the target) followed by tagged
// records: the colon path with the volume name first (tag 2), the absolute
// POSIX path (tag 18), then the end tag. Other readers follow it by the
// levels and the last components of the colon path; this layer follows the
// POSIX path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace QuickTime {

// A record naming the absolute form of the path (made absolute against the
// working directory), not relative to any movie (both levels 0xFFFF).
// Empty when the path cannot be held (a component over 255 bytes, a path
// over 32767 bytes).
std::vector<std::uint8_t> NewAliasRecord(std::string const& path);

// The absolute path a record names; none for a damaged record or one
// without a path. Every length is checked against the bytes.
std::optional<std::string> AliasRecordPath(std::span<std::uint8_t const> record);

// The record of `target` as it is written into the movie file at
// `moviePath`: the levels say how many folders lie between them (up from
// the movie's folder, counting it, to the nearest folder both share; then
// the target's components below that folder).
std::vector<std::uint8_t> AliasRecordRelativeTo(std::string const& target, std::string const& moviePath);

// The levels of a record (from, to), for checking; none for damaged records.
std::optional<std::pair<std::uint16_t, std::uint16_t>> AliasRecordLevels(std::span<std::uint8_t const> record);

} // namespace QuickTime

// Who may call this process's objects, and what a peer's text may carry.
//
// Every object this process exports answers only connections of its own
// user: a bus that admits other users (a system-wide or shared bus) would
// otherwise let them read the user's media, write where the user may and
// quit the program. The bus daemon says who a connection is
// ("GetConnectionUnixUser" of the sender); the answer is kept per sender,
// as a unique name is never given twice on one bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Interapp {

inline constexpr char const* accessDeniedError = "org.freedesktop.DBus.Error.AccessDenied";
inline constexpr char const* accessDeniedMessage = "The caller is not this program's user";
inline constexpr char const* invalidArgsErrorName = "org.freedesktop.DBus.Error.InvalidArgs";

// The entries one request of a peer may carry (clips to convert or select,
// objects to import): what one request starts stays bounded, and a peer
// with more sends more requests.
inline constexpr std::size_t maximumRequestEntries = 1000;
// Raises a Foundation::Exception "InvalidArgs" that says so when `count`
// entries are more than `limit`.
void checkRequestEntries(std::size_t count, std::size_t limit = maximumRequestEntries);

// Whether a caller is admitted: the bus named its user (none: it could not
// say, or the call came over no bus) and that user is this process's.
bool admitsCaller(std::optional<std::uint32_t> callerUser, std::uint32_t ownUser);

// A name from a peer that will name a file, a title or a log line: each
// control character (C0, DEL, and C1 as UTF-8 encodes it) as `replacement`,
// so that no newline, escape sequence or terminal control reaches a folder
// listing or a terminal.
std::string withoutControlCharacters(std::string_view text, char replacement = '_');
// Whether the text holds one.
bool hasControlCharacters(std::string_view text);

} // namespace Interapp

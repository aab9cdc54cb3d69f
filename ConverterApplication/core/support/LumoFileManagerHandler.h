// File operations that stop at their first error and hand it to a handler,
// which keeps what failed ("Path", "Error" and, for a copy, "ToPath") so that
// the caller can tell the user the failing path and the system's message.
#pragma once

#include "Foundation/Value.h"

#include <optional>
#include <string>

class LumoFileManagerHandler {
public:
    // Keeps the error, replacing an earlier one, and answers no: the
    // operation stops.
    bool shouldProceedAfterError(Foundation::Dictionary error);
    // Nothing before an error.
    std::optional<std::string> path() const;
    std::optional<std::string> error() const;
    std::optional<std::string> toPath() const;

private:
    std::optional<std::string> text(char const* key) const;
    std::optional<Foundation::Dictionary> error_;
};

namespace LumoFileManager {
// Removes a file, a link (not what it names) or a whole folder tree. No, with
// the handler told, at the first entry that cannot be removed; what was
// removed before it stays removed. A path that is not there is an error.
bool removeItemAtPath(std::string const& path, LumoFileManagerHandler* handler);
// Copies a file or a folder tree (links as links, modes kept) to a
// destination that must not exist yet. No, with the handler told, at the
// first entry that cannot be copied.
bool copyItemAtPath(std::string const& from, std::string const& to, LumoFileManagerHandler* handler);
// Renames a file or tree to a destination that must not exist yet; onto
// another volume, copies it whole and then removes the original.
bool moveItemAtPath(std::string const& from, std::string const& to, LumoFileManagerHandler* handler);
} // namespace LumoFileManager

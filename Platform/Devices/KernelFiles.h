// Reading the small text files of procfs, sysfs and udev's database: shared
// by the readers of this library, not part of its interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Devices::KernelFiles {

// The file whole (procfs and sysfs files report no size, so they are read to
// their end); nothing when it cannot be read, is no regular file (it is
// never waited for) or holds more than the limit.
std::optional<std::string> read(std::string const& path, std::size_t limit);

// Without leading and trailing spaces, tabs and line ends.
std::string trimmed(std::string const& text);

// Every part between separators (an empty text is one empty part).
std::vector<std::string> split(std::string const& text, char separator);

// A plain decimal of at most nine digits; nothing for anything else.
std::optional<unsigned> decimal(std::string const& text);

} // namespace Devices::KernelFiles

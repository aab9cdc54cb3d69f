// The desktop's file manager, asked over the session bus to show items
// (their folders opened with the items selected).
#pragma once

#include "Interapp/Bus.h"

#include <chrono>
#include <string>
#include <vector>

namespace Interapp::FileManager {

inline constexpr char kService[] = "org.freedesktop.FileManager1";
inline constexpr char kPath[] = "/org/freedesktop/FileManager1";

// "ShowItems" with the absolute paths' file URLs and no start-up id; yes
// when a file manager answered within the timeout without an error. Paths
// that are not absolute are left out; no when none is left.
bool showItems(Bus const& bus, std::vector<std::string> const& paths,
               std::chrono::milliseconds timeout = std::chrono::seconds(2));
bool showItems(std::vector<std::string> const& paths);

} // namespace Interapp::FileManager

// The folder and application choosers, through the panel presenter (the Qt
// file dialog, or a test's script): a folder answered with the home folder
// shown as "~"; a cache folder chosen again until it is on a local volume
// and writable, or the chooser is cancelled; applications as the desktop
// entries of the applications folders.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace LumoOpenPanelUtilities {
// The first chosen folder, "~" for the home folder; none when cancelled.
std::optional<std::string> chooseDirectoryStartingAt(std::optional<std::string> const& start,
                                                     std::optional<std::string> const& message);
// The accepted folder, tilde expanded; none when cancelled. Starts in the
// cache root when no folder is given.
std::optional<std::string> chooseCacheDirectory(std::optional<std::string> const& message,
                                                std::optional<std::string> start);
// Whether a file can be made in the folder: ".ombracachetest" created
// there anew (never through a link of that name) and removed.
bool folderIsWritableForCache(std::string const& folder);
// The applications folders of the desktop ($XDG_DATA_HOME, then
// $XDG_DATA_DIRS, each with "/applications"), the first one first.
std::vector<std::string> applicationFolders();
// Desktop entries chosen; the callback gets the panel's answer (1 chosen,
// 0 cancelled) and the paths.
void chooseApplication(bool allowMultipleSelection, std::function<void(int, std::vector<std::string>)> didEnd);
} // namespace LumoOpenPanelUtilities

// Facts about the machine the application runs on: the system version, and
// where other applications are installed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace LumoMachineUtilities {

// By the system version the movie layer reports (10.6 here): Tiger is 10.4
// and earlier, Leopard anything later. Both no when it cannot be read.
bool runningOnTiger();
bool runningOnLeopard();

} // namespace LumoMachineUtilities

namespace LumoApplicationLocator {

// The "applications" folders of the XDG data folders, in XDG's order:
// $XDG_DATA_HOME (default ~/.local/share), then each of $XDG_DATA_DIRS
// (default /usr/local/share:/usr/share); then the running installation's own
// (share/applications of the install layout) when it is not among them, so
// that its programs find their application wherever it was installed.
std::vector<std::string> applicationFolders();

// The first "<folder>/<name>" that exists; else the first desktop entry
// named after it ("Skiffa.app" is "skiffa.desktop") that exists; else the
// first "<folder>/<bundleID>.desktop" that exists; else none (not
// installed).
std::optional<std::string> locateApplicationWithName(std::string const& name, std::string const& bundleID);
std::optional<std::string> locateApplicationWithName(std::string const& name, std::string const& bundleID,
                                                     std::vector<std::string> const& folders);

// The desktop entry of the desktop's default application for files of that
// MIME type, as `xdg-mime query default TYPE` names it, found in the
// application folders; none when the tool is missing, answers nothing
// within a second or names an entry that is not installed. The answer is an
// entry's file name, never a path: anything else is refused.
std::optional<std::string> defaultApplicationForType(std::string const& mimeType);
std::optional<std::string> desktopEntryOfAnswer(std::string const& answer, std::vector<std::string> const& folders);

} // namespace LumoApplicationLocator

// The desktop's view of applications: which are running, and opening a file
// with one. There is no list of launched applications here, so the list is
// empty unless a test sets one.
#pragma once

#include "Foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace Foundation::Workspace {

inline constexpr char kApplicationPathKey[] = "NSApplicationPath";
inline constexpr char kApplicationBundleIdentifierKey[] = "NSApplicationBundleIdentifier";

// The launch service's answers.
inline constexpr int kNoError = 0;
inline constexpr int kUnknownError = -10810;
inline constexpr int kApplicationNotFoundError = -10814;

// The running applications, each {"NSApplicationPath",
// "NSApplicationBundleIdentifier"}, in launch order.
std::vector<Dictionary> runningApplications();
// The list runningApplications answers from now on; nothing: none again.
void setRunningApplications(std::optional<std::vector<Dictionary>> applications);

// Starts the application (an executable file) with the file as its one
// argument, in a session of its own and not waited for: it outlives this
// process and is never its zombie. kApplicationNotFoundError when the
// application is empty or no executable file, kUnknownError when it could
// not be started, else kNoError.
int openFile(std::string const& file, std::string const& application);
// The same with no argument.
int launchApplication(std::string const& application);

} // namespace Foundation::Workspace

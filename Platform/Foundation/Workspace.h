// The desktop's view of applications: which are running, and opening a file
// with one. There is no list of launched applications here, so the list is
// empty unless a test sets one.
#pragma once

#include "Foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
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

// Starts the application with the file, in a session of its own and not
// waited for: it outlives this process and is never its zombie. The
// application is a desktop entry (a path ending in ".desktop", whose Exec
// line gives the arguments) or an executable file (run with the file as its
// one argument). Its standard input is /dev/null; output and error are this
// process's. kApplicationNotFoundError when the application is empty, no
// executable file, or an entry without a usable Exec line; kUnknownError
// when it could not be started; else kNoError.
int openFile(std::string const& file, std::string const& application);
// The same with no argument.
int launchApplication(std::string const& application);
// Starts arguments[0] (searched on PATH when it holds no "/") with the
// others, detached as above; the same answers, and the reason a start
// failed in `error` when given.
int launchDetached(std::vector<std::string> const& arguments, std::string* error = nullptr);

// --- desktop entries ---------------------------------------------------------------

// The Exec value of the entry's "[Desktop Entry]" group, its string escapes
// ("\s", "\n", "\t", "\r", "\\") undone; nothing when there is none, the
// text is not UTF-8-clean of NUL, or the group or key repeats.
std::optional<std::string> desktopEntryExecLine(std::string_view entry);
// Any key's value of that group, with the same rules.
std::optional<std::string> desktopEntryValue(std::string_view entry, std::string_view key);
// The entry's Name in the locale ("de_DE.UTF-8@euro" tries "Name[de_DE@euro]",
// "Name[de_DE]", "Name[de@euro]", "Name[de]"), else its plain Name; nothing
// when none is there or it is empty.
std::optional<std::string> desktopEntryName(std::string_view entry, std::string_view locale);
// The same for the entry file at the path, in the locale of LC_ALL,
// LC_MESSAGES or LANG; nothing for a file that is no regular file or is
// larger than an entry can be.
std::optional<std::string> desktopEntryNameAtPath(std::string const& path);
// The argument vector the Exec line gives for the file, split as the
// desktop entry rules say and never through a shell: arguments part at
// unquoted spaces and tabs; a double-quoted part is taken whole, "\" there
// escaping '"', '`', '$' and "\"; "%f" and "%F" are the file, "%u" and "%U"
// its file URL, "%%" is "%", "%i", "%c", "%k" (and the deprecated "%d",
// "%D", "%n", "%N", "%v", "%m") are dropped, an argument they leave empty
// with them; the file is appended when no code names it. Nothing (refused)
// for an unterminated quote, an unknown or cut field code, or no program.
std::optional<std::vector<std::string>> desktopEntryArguments(std::string_view exec, std::string const& file);

} // namespace Foundation::Workspace

// Where the parts of an installation lie. The build tree and an install
// prefix share one layout, so that both run the same way:
//   bin/                     the programs people run (skiffa, skiffa-core)
//   libexec/skiffa/          support programs the system starts
//   lib/skiffa/              the shared libraries of the programs
//   lib/skiffa/components/   component folders ("<Name>.component")
//   lib/skiffa/plugins/      plug-ins
//   share/skiffa/            the main bundle's resources
//   share/applications/      the desktop entry ("skiffa.desktop")
//   share/doc/skiffa/        the user guide ("user-guide.md")
// The prefix is found from the running program, never a fixed path: the
// folder above its "bin" or "libexec/skiffa"; for a program elsewhere (a
// test or benchmark program in the build tree) the folder above the
// "lib/skiffa" that holds this library.
#pragma once

#include <optional>
#include <string>

namespace Foundation::InstallLayout {

// The running program's executable (/proc/self/exe); empty when unknown.
std::string const& runningProgram();
// The prefix; empty when the program is in neither place.
std::string const& prefix();
// Whether the running program is itself one of the layout's programs (in its
// "bin" or "libexec/skiffa"), so that its resources are the layout's.
bool isLayoutProgram();

// The folders under the prefix; empty when there is no prefix.
std::string programsFolder();
std::string supportProgramsFolder();
std::string librariesFolder();
std::string componentsFolder();
std::string pluginsFolder();
std::string resourcesFolder();
std::string applicationsFolder();
std::string documentationFolder();
// The user guide's file in the documentation folder, which the Help menus open.
inline constexpr char UserGuideFile[] = "user-guide.md";

// The prefix of an executable at `executable` ("P/bin/x" or
// "P/libexec/skiffa/x" give "P"), and of a library of ours at `library`
// ("P/lib/skiffa/libx.so" gives "P"); none for any other place.
std::optional<std::string> prefixOfProgram(std::string const& executable);
std::optional<std::string> prefixOfLibrary(std::string const& library);

} // namespace Foundation::InstallLayout

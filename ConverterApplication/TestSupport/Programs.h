// Running other programs from tests without a shell: their output captured,
// their exit status answered. A program started here is killed when the
// thread that started it ends, so that a test that crashes leaves none
// running: start long-lived programs from the test's own thread.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

struct ProgramResult {
    // The exit status, or 128 + the signal that ended it; -1 when it did not
    // start or did not end in time (it is then killed).
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs the program (found on PATH when the name has no "/") with the
// environment of this process plus `environment`, and waits at most
// `timeout` for it.
ProgramResult runProgram(std::vector<std::string> const& arguments,
                         std::map<std::string, std::string> const& environment = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Starts a program with its standard output and error into files, and
// answers its process id (-1 when it could not be started).
pid_t startProgram(std::vector<std::string> const& arguments, std::map<std::string, std::string> const& environment,
                   std::string const& outputFile, std::string const& errorFile);

// Waits at most `timeout` for the child to end; answers its status as
// runProgram does, or -1 when it still runs.
int waitForExit(pid_t pid, std::chrono::milliseconds timeout);

// A new folder "<TMPDIR>/<prefix>XXXXXX" with mode 0700; throws when none
// can be made.
std::string makeTemporaryFolder(std::string const& prefix);

std::string readFile(std::string const& path);

} // namespace TestSupport

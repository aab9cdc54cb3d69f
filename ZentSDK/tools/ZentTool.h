// What zentcat and zentls share: their command line, the mount of the disc
// folder and the message of the calling thread's last error. Both see the
// library through its exported functions only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zenttool {

// Exit codes of both programs.
enum ExitCode { Succeeded = 0, Failed = 1, Usage = 2 };

// The last error's message as UTF-8.
std::string lastErrorMessage();

// Prints "<program>: <what>: <last error's message>" on standard error and
// returns Failed.
int fail(char const* program, std::string const& what);

// A program's run over "[options] DISC OPERAND": the command line parsed
// (the usage line and Usage when it is wrong), DISC mounted (a failure
// printed), then `body` with the volume handle and the operand, and the
// volume closed again. Returns the exit code.
int run(int argc, char** argv, char const* program, char const* usage, bool dataItem,
        std::function<int(std::int32_t volume, std::string const& operand)> const& body);

} // namespace zenttool

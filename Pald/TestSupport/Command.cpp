/*
 * Runs work in a child process and hands back what became of it, either a shell command with its
 * output and exit status or a function under a file size limit. Both report -1 when the child
 * could not be started or did not exit normally.
 */
#include "TestSupport/Command.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <array>
#include <cstdio>
#include <sstream>

CommandOutput runCommand(std::string const& command, bool joinErrors)
{
    CommandOutput output;
    // Grouped, so that the redirection covers the whole command line.
    FILE* const pipe = popen((joinErrors ? "{ " + command + "\n} 2>&1" : command).c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 4096> buffer;
    std::size_t got;
    // The pipe is read to its end before pclose waits, as a child blocked on a full pipe would
    // never exit.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.text.append(buffer.data(), got);
    int const status = pclose(pipe);
    output.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    output.lines = splitText(output.text, '\n');
    for (std::string& line : output.lines)
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    return output;
}

std::vector<std::string> splitText(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

int runWithFileSizeLimit(std::uint64_t limit, std::function<int()> const& body)
{
    pid_t const child = ::fork();
    if (child < 0)
        return -1;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child. _exit skips the exit handlers and stream buffers inherited from the parent.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit const size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

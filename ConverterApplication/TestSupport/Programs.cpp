/*
 * Starts child processes with fork and exec, captures what they write and turns the way they ended
 * into one number. spawn is the shared core: runProgram hands it pipes and reads them until both
 * end or time runs out, while startProgram hands it files and leaves the child running. Whoever
 * calls startProgram has to reap that child through waitForExit, and once a status has come back
 * the process id is spent.
 */
#include "ConverterApplication/TestSupport/Programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace TestSupport {
namespace {

// This process's environment with the given variables set over it.
std::vector<std::string> mergedEnvironment(std::map<std::string, std::string> const& environment)
{
    // The map holds one entry per name, so a given variable replaces the inherited one instead of
    // standing beside it. Only the first "=" splits: A=b=c gives A the value b=c.
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string const text(*entry);
        std::size_t const equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (auto const& [name, value] : environment)
        merged[name] = value;
    std::vector<std::string> out;
    for (auto const& [name, value] : merged)
        out.push_back(name + "=" + value);
    return out;
}

// The result points into texts, which has to outlive it and stay unresized; the closing null is
// the end mark that execve needs.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

int statusOf(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    // An end by SIGKILL, signal 9, gives 137; one by SIGTERM, signal 15, gives 143.
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

// The program's file: a name without "/" is looked for on PATH.
std::string located(std::string const& program)
{
    if (program.find('/') != std::string::npos)
        return program;
    char const* path = ::getenv("PATH");
    std::string const folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        // Without a further colon find gives npos, which min turns into the length. In
        // /usr/bin:/bin the folders end at 8 and 13; start then becomes 14, past the length, and
        // the loop ends.
        std::size_t const colon = std::min(folders.find(':', start), folders.size());
        std::string const candidate = folders.substr(start, colon - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = colon + 1;
    }
    return program;
}

// Starts the program with the given descriptors (or -1: /dev/null) as its
// standard streams. The child asks to be killed when the thread that starts
// it ends, so that a test that crashes leaves no program running; a failed
// exec comes back through a pipe as an error here.
pid_t spawn(std::vector<std::string> const& arguments, std::map<std::string, std::string> const& environment,
            std::array<int, 3> streams)
{
    // Lookup, merging and allocation come before the fork: after it, the child of a process with
    // several threads may only make async-signal-safe calls. arguments must not be empty, which
    // both callers check.
    std::vector<std::string> args = arguments;
    args.front() = located(args.front());
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    int const null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int status[2];
    if (null < 0 || ::pipe2(status, O_CLOEXEC) != 0) {
        if (null >= 0)
            ::close(null);
        return -1;
    }
    for (int& stream : streams)
        if (stream < 0)
            stream = null;
    pid_t const parent = ::getpid();
    pid_t const pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that ended before prctl took effect brings no death signal, so the child checks
        // for that and leaves by itself.
        if (::getppid() != parent)
            ::_exit(127);
        // dup2 clears close-on-exec on the copy, so streams 0 to 2 live through execve while the
        // originals close.
        for (int i = 0; i < 3; ++i)
            ::dup2(streams[static_cast<std::size_t>(i)], i);
        ::execve(argv[0], argv.data(), envp.data());
        int const error = errno;
        ssize_t const written = ::write(status[1], &error, sizeof error);
        (void)written;
        ::_exit(127);
    }
    ::close(status[1]);
    ::close(null);
    if (pid < 0) {
        ::close(status[0]);
        return -1;
    }
    int error = 0;
    ssize_t n;
    // A successful execve closes the child's write end and read gives 0; a positive count is the
    // child's errno. The parent's own write end has to be closed by now, or the read would never
    // end.
    do
        n = ::read(status[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    ::close(status[0]);
    if (n > 0) {
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

} // namespace

int waitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        pid_t const done = ::waitpid(pid, &raw, WNOHANG);
        if (done == pid)
            return statusOf(raw);
        // waitpid gives 0 while the child runs. An error, such as ECHILD for a child already
        // reaped, gives the same -1 as a timeout.
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ProgramResult runProgram(std::vector<std::string> const& arguments,
                         std::map<std::string, std::string> const& environment, std::chrono::milliseconds timeout)
{
    ProgramResult result;
    int out[2], err[2];
    if (arguments.empty() || ::pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    pid_t const pid = spawn(arguments, environment, {-1, out[1], err[1]});
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        result.errors = "cannot start " + arguments.front();
        return result;
    }
    // Both pipes are drained as the program writes, so that neither fills.
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open = 2;
    while (open > 0) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // poll skips a negative descriptor and clears its revents, so a pipe that has ended is
            // passed over while the other is still read.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            ssize_t const n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd const& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    // Even with no time left waitForExit looks once, so a program that has already ended keeps its
    // status.
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    result.status = waitForExit(pid, std::max(left, std::chrono::milliseconds(0)));
    if (result.status < 0) {
        ::kill(pid, SIGKILL);
        // Reaps the killed program; the answer is dropped so that status stays -1.
        waitForExit(pid, std::chrono::seconds(5));
    }
    return result;
}

pid_t startProgram(std::vector<std::string> const& arguments, std::map<std::string, std::string> const& environment,
                   std::string const& outputFile, std::string const& errorFile)
{
    if (arguments.empty())
        return -1;
    int const out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int const err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t const pid = out >= 0 && err >= 0 ? spawn(arguments, environment, {-1, out, err}) : -1;
    for (int fd : {out, err})
        if (fd >= 0)
            ::close(fd);
    return pid;
}

std::string makeTemporaryFolder(std::string const& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp writes over the six X's in place, so pattern then holds the new folder's path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    return pattern;
}

std::string readFile(std::string const& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace TestSupport

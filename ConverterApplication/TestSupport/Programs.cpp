#include "ConverterApplication/TestSupport/Programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

pid_t spawn(std::vector<std::string> const& arguments, std::map<std::string, std::string> const& environment,
            posix_spawn_file_actions_t const* actions)
{
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    pid_t pid = -1;
    int const failed = arguments.front().find('/') == std::string::npos
                           ? ::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data())
                           : ::posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data());
    return failed == 0 ? pid : -1;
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
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t const pid = spawn(arguments, environment, &actions);
    ::posix_spawn_file_actions_destroy(&actions);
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
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    result.status = waitForExit(pid, std::max(left, std::chrono::milliseconds(0)));
    if (result.status < 0) {
        ::kill(pid, SIGKILL);
        waitForExit(pid, std::chrono::seconds(5));
    }
    return result;
}

pid_t startProgram(std::vector<std::string> const& arguments, std::map<std::string, std::string> const& environment,
                   std::string const& outputFile, std::string const& errorFile)
{
    if (arguments.empty())
        return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t const pid = spawn(arguments, environment, &actions);
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string makeTemporaryFolder(std::string const& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    return pattern;
}

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace TestSupport

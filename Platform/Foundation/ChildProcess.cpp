#include "Foundation/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Foundation {

namespace {

int statusOf(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::launch(std::vector<std::string> const& arguments, std::string* error)
{
    auto const fail = [&](std::string reason) -> std::unique_ptr<ChildProcess> {
        if (error != nullptr)
            *error = std::move(reason);
        return nullptr;
    };
    if (arguments.empty() || arguments.front().empty())
        return fail("no program was given");
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return fail(std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    // Descriptors opened without close-on-exec (by a library, say) stay here.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A group of its own, every signal let through, and the signals a
    // program may have set aside (an application ignores SIGPIPE) back to
    // their defaults: caught ones are reset by the start anyway.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaults, signal);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<std::string> copies(arguments);
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int const started = ::posix_spawnp(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);
    if (started != 0) {
        ::close(pipe[0]);
        return fail(arguments.front() + ": " + std::strerror(started));
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pipe[0]));
}

ChildProcess::ChildProcess(pid_t pid, int output) : pid_(pid), output_(output) {}

ChildProcess::~ChildProcess()
{
    {
        std::lock_guard lock(mutex_);
        if (!status_)
            ::kill(-pid_, SIGKILL);
    }
    reap(true);
    if (output_ >= 0)
        ::close(output_);
}

std::optional<std::string> ChildProcess::read(std::chrono::milliseconds timeout)
{
    if (output_ < 0)
        return std::nullopt;
    pollfd ready{output_, POLLIN, 0};
    int const waited = ::poll(&ready, 1, timeout.count() < 0 ? -1 : static_cast<int>(timeout.count()));
    if (waited <= 0)
        return std::string();
    char buffer[ChunkSize];
    ssize_t const count = ::read(output_, buffer, sizeof buffer);
    if (count > 0)
        return std::string(buffer, static_cast<std::size_t>(count));
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return std::string();
    ::close(output_);
    output_ = -1;
    return std::nullopt;
}

void ChildProcess::terminate()
{
    // Until it is waited for, the ended child keeps its process id and its
    // group's, so the signal cannot reach another program that took them.
    std::lock_guard lock(mutex_);
    if (!status_ && ::kill(-pid_, SIGTERM) != 0)
        ::kill(pid_, SIGTERM);
}

int ChildProcess::waitUntilExit()
{
    reap(true);
    std::lock_guard lock(mutex_);
    return status_.value_or(-1);
}

bool ChildProcess::isRunning()
{
    return !reap(false);
}

std::optional<int> ChildProcess::terminationStatus() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

bool ChildProcess::reap(bool block)
{
    // Waits without taking the status, so that terminate is never blocked
    // meanwhile and never signals a process id already given back.
    if (block) {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
    }
    std::lock_guard lock(mutex_);
    if (status_)
        return true;
    int waitStatus = 0;
    pid_t const ended = ::waitpid(pid_, &waitStatus, WNOHANG);
    if (ended == pid_)
        status_ = statusOf(waitStatus);
    else if (ended < 0 && errno == ECHILD)
        status_ = -1; // taken by someone else: nothing is known of it
    return status_.has_value();
}

} // namespace Foundation

#include "Foundation/Workspace.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Foundation::Workspace {

namespace {

std::mutex applicationsMutex;
std::vector<Dictionary>& applications()
{
    static std::vector<Dictionary> list;
    return list;
}

bool isExecutableFile(std::string const& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::vector<Dictionary> runningApplications()
{
    std::lock_guard lock(applicationsMutex);
    return applications();
}

void setRunningApplications(std::optional<std::vector<Dictionary>> list)
{
    std::lock_guard lock(applicationsMutex);
    applications() = list.value_or(std::vector<Dictionary>{});
}

namespace {

// Starts arguments[0] with the others as its arguments.
int startDetached(std::vector<std::string> arguments)
{
    if (!isExecutableFile(arguments.front()))
        return kApplicationNotFoundError;
    // Everything the children need is made before they are: between fork
    // and exec only async-signal-safe calls are allowed.
    std::string const program = arguments.front();
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigset_t none;
    sigemptyset(&none);
    // The start's failure comes back on this pipe; a successful start closes
    // it unwritten (close-on-exec).
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return kUnknownError;

    // The application is the child of a short-lived child, which leaves it
    // to the system: it is never this process's to wait for.
    pid_t const middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return kUnknownError;
    }
    if (middle == 0) {
        ::setsid();
        pid_t const started = ::fork();
        if (started == 0) {
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
                ::sigaction(signal, &defaultAction, nullptr);
            int const input = ::open("/dev/null", O_RDONLY);
            if (input >= 0 && input != STDIN_FILENO) {
                ::dup2(input, STDIN_FILENO);
                ::close(input);
            }
            ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execve(program.c_str(), argv.data(), environ);
        }
        if (started > 0)
            ::_exit(0);
        // The second fork or the start failed.
        int const failure = errno;
        [[maybe_unused]] ssize_t const written = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int failure = 0;
    ssize_t count = 0;
    while ((count = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return count > 0 ? kUnknownError : kNoError;
}

} // namespace

int openFile(std::string const& file, std::string const& application)
{
    return startDetached({application, file});
}

int launchApplication(std::string const& application)
{
    return startDetached({application});
}

} // namespace Foundation::Workspace

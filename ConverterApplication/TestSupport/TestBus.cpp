#include "ConverterApplication/TestSupport/TestBus.h"

#include "ConverterApplication/TestSupport/Programs.h"

#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace TestSupport {
namespace {

// Whether the process still runs: a zombie that no one has reaped yet
// (where the process that adopts orphans is slow to) has ended.
bool running(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t const close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// The daemons running, for a test that aborts (a failed check of the
// sanitizers): it forked away from us, so only its process id ends it.
std::atomic<pid_t> runningDaemons[16];

void stopDaemonsAndAbort(int signal)
{
    for (std::atomic<pid_t>& daemon : runningDaemons)
        if (pid_t const pid = daemon.exchange(0); pid > 0)
            ::kill(pid, SIGTERM);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void remember(pid_t pid)
{
    static bool const installed = [] {
        ::signal(SIGABRT, stopDaemonsAndAbort);
        return true;
    }();
    (void)installed;
    for (std::atomic<pid_t>& daemon : runningDaemons) {
        pid_t free = 0;
        if (daemon.compare_exchange_strong(free, pid))
            return;
    }
}

void forget(pid_t pid)
{
    for (std::atomic<pid_t>& daemon : runningDaemons) {
        pid_t expected = pid;
        daemon.compare_exchange_strong(expected, 0);
    }
}

} // namespace

TestBus::TestBus(Admits admits)
{
    folder_ = makeTemporaryFolder("skiffa-bus-");
    bool const anyUser = admits == Admits::AnyUser;
    // Another user reaches the socket through the folder, never lists it.
    if (anyUser)
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);
    std::string const configuration = folder_ + "/bus.conf";
    {
        // No service folders: nothing is ever activated on this bus.
        std::ofstream out(configuration);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path="
            << folder_ << "/socket</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
            << (anyUser ? "    <allow user=\"*\"/>\n" : "")
            << "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }
    ProgramResult const started = runProgram(
        {"dbus-daemon", "--config-file=" + configuration, "--fork", "--print-address=1", "--print-pid=1"}, {},
        std::chrono::seconds(20));
    std::istringstream lines(started.output);
    long pid = -1;
    std::getline(lines, address_);
    lines >> pid;
    if (started.status != 0 || address_.empty() || pid <= 0) {
        std::filesystem::remove_all(folder_);
        throw std::runtime_error("dbus-daemon did not start (status " + std::to_string(started.status) +
                                 "): " + started.errors);
    }
    pid_ = static_cast<pid_t>(pid);
    remember(pid_);
    if (char const* previous = ::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        hadAddress_ = true;
        previousAddress_ = previous;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

TestBus::~TestBus()
{
    stop();
}

void TestBus::stop()
{
    if (pid_ > 0) {
        forget(pid_);
        // The daemon forked away from us: it is no child to wait for, so
        // its end is seen by its process id going.
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 200 && running(pid_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (running(pid_))
            ::kill(pid_, SIGKILL);
        pid_ = -1;
    }
    if (hadAddress_)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

} // namespace TestSupport
